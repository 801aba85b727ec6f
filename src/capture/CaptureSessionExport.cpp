// The canvas's picture leaving the application: copy (Return), send (Ctrl+Return) and save
// (Ctrl+S), and the clipboard result of a clipboard capture.
//
// The page is taken once the input made before the key has reached the canvas (at once, unless
// a window manager holds a press back) and drawn on a worker: a page of tens of thousands of
// marks takes seconds to draw, and the canvas keeps answering meanwhile. What follows the drawing
// (the clipboard, the file, the tick, the close) comes back to the main thread in the order the
// keys were pressed, also when the canvas was closed in between.
#include "capture/CaptureSession.h"

#include "app/ActivityLog.h"
#include "app/PreferenceReaders.h"
#include "app/Toast.h"
#include "capture/ClipboardPicture.h"
#include "capture/SessionCanvas.h"
#include "capture/SlowSign.h"
#include "platform/AskedWork.h"
#include "platform/DisplaySync.h"
#include "platform/InputCatchUp.h"
#include "platform/Preferences.h"
#include "platform/SystemBeep.h"
#include "platform/WorkerPriority.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace {
const QString copiedText = QStringLiteral("Copied to clipboard");
const QString notCopiedText = QStringLiteral("Could not copy the picture");
const QString tooLargeText = QStringLiteral("The picture is too large to export");
const QString drawingText = QStringLiteral("Preparing the picture…");
constexpr double toastSeconds = 0.9;
// How long a key's page waits for the input made before the key.
constexpr int inputWaitMs = 5000;

// Runs before each exported page is drawn: a test's hold. A test of the whole application holds
// the drawings with a file: none is drawn while the file QUILLET_EXPORT_GATE names exists, and a
// file beside it, named with ".held" added, says that one is held.
std::function<void()> &exportGate()
{
    static std::function<void()> gate = []() -> std::function<void()> {
        const QString path = qEnvironmentVariable("QUILLET_EXPORT_GATE");
        if (path.isEmpty())
            return {};
        return [path] {
            if (QFileInfo::exists(path))
                QFile(path + QStringLiteral(".held")).open(QIODevice::WriteOnly);
            while (QFileInfo::exists(path))
                QThread::msleep(20);
        };
    }();
    return gate;
}

// The worker that draws exported pages and writes saved files: one, so that they finish in the
// order the keys were pressed. Not lowered: the user waits for it.
QThreadPool &exportWorker()
{
    static QThreadPool *pool = WorkerPriority::processPool("app.quillet.export", 1);
    return *pool;
}

// Hands the result of work on the export worker to the main thread.
template <typename Done>
void onMainThread(Done done)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(done), Qt::QueuedConnection);
}

bool halfSize()
{
    return Preferences::shared().boolValue(QStringLiteral("export.halfSize")).value_or(false);
}

// The scale recorded with the picture: pixels per point, halved under half size but never
// below 1.
double recordedScale(double exportScale, bool half)
{
    const double s = std::isfinite(exportScale) && exportScale > 0 ? exportScale : 1;
    return half ? std::max(s * 0.5, 1.0) : s;
}

void notCopied()
{
    SystemBeep::play();
    toast(notCopiedText, toastSeconds);
}

void notTaken()
{
    SystemBeep::play();
    toast(ClipboardPicture::takenText, 2);
}

// A folder's name as the file manager shows it.
QString shownFolder(const QString &folder)
{
    const QString name = QFileInfo(folder).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(folder) : name;
}

// The name of the folder that holds a file.
QString folderName(const QString &file)
{
    return shownFolder(QFileInfo(file).absolutePath());
}
} // namespace

enum class CaptureSession::Finish { copy, send, save };

// What the clipboard's bytes, once made, are followed by: known in full only when the page is
// drawn (whether the canvas stays) or when the send key is pressed (its target).
struct CaptureSession::CopyOutcome {
    QUuid page;
    bool copies = false;
    bool sends = false;
    bool stays = false;
    std::optional<QString> sendTarget; // where a send pastes, as it was when its key was pressed
};

// One page taken for export and being drawn, with what the keys pressed for it ask to be done
// with the picture. Main thread only; the worker has its own copy of the drawing.
struct CaptureSession::PendingExport {
    PageExport taken;
    bool saves = false;
    std::shared_ptr<CopyOutcome> copy = std::make_shared<CopyOutcome>();
    // The clipboard, taken as the first copy or send key was pressed.
    std::shared_ptr<ClipboardPicture::PendingOffer> offer;
    QString saveFolder;
    std::shared_ptr<SlowSign> sign;
    // A quit waits until the picture is where the keys asked for it: one for each kind of key.
    QList<AskedWork::Token> work;
};

void CaptureSession::setExportGateForTesting(std::function<void()> gate)
{
    exportGate() = std::move(gate);
}

void CaptureSession::passExportGate()
{
    if (const std::function<void()> gate = exportGate())
        gate();
}

void CaptureSession::waitForExportsForTesting()
{
    // A drawing's end hands work to the main thread, which may hand more to the worker (a saved
    // file) and to the clipboard's encoders.
    for (int round = 0; round < 3; ++round) {
        exportWorker().waitForDone();
        QCoreApplication::sendPostedEvents();
        ClipboardPicture::waitForEncodingForTesting();
        QCoreApplication::sendPostedEvents();
    }
}

bool CaptureSession::exporting() const
{
    return m_export != nullptr;
}

void CaptureSession::copy(bool waitForInput)
{
    exportPage(Finish::copy, waitForInput);
}

void CaptureSession::send(bool waitForInput)
{
    exportPage(Finish::send, waitForInput);
}

void CaptureSession::save(bool waitForInput)
{
    exportPage(Finish::save, waitForInput);
}

// Adds what a key asks of a page being drawn. A copy or send takes the clipboard at once, so a
// paste from now on gets this picture, never what the clipboard held before; false (the user
// told) when it could not be taken.
bool CaptureSession::addFinish(const std::shared_ptr<PendingExport> &job, Finish finish)
{
    if (finish == Finish::save) {
        if (!job->saves)
            job->work << AskedWork::begin(QStringLiteral("the picture being saved to ") + shownFolder(job->saveFolder));
        job->saves = true;
        return true;
    }
    if (!job->offer) {
        // The outcome, not the job: the clipboard keeps its offer as long as it holds it.
        job->offer = ClipboardPicture::offerPending(
            [self = QPointer<CaptureSession>(this), copy = job->copy](ClipboardPicture::Outcome outcome) {
                copyMade(self, copy, outcome);
            });
        if (!job->offer) {
            notCopied();
            return false;
        }
    }
    if (finish == Finish::copy) {
        if (!job->copy->copies && !job->copy->sends)
            job->work << AskedWork::begin(QStringLiteral("the picture being copied to the clipboard"));
        job->copy->copies = true;
    } else if (!job->copy->sends) {
        job->work << AskedWork::begin(QStringLiteral("the picture being copied and pasted into another application"));
        job->copy->sends = true;
        if (sendTarget)
            job->copy->sendTarget = sendTarget(m_previousApp);
    }
    return true;
}

void CaptureSession::exportPage(Finish finish, bool waitForInput)
{
    if (!canvas()) {
        SystemBeep::play();
        return;
    }
    if (!waitForInput && m_held.empty()) {
        takePage(finish);
        return;
    }
    const quint64 id = m_nextHeld++;
    m_held.push_back({id, finish});
    QPointer<CaptureSession> self(this);
    const InputCatchUp::Ticket ticket = InputCatchUp::shared().whenCaughtUp(inputWaitMs, [self, id](bool caughtUp) {
        if (self)
            self->inputCaughtUp(id, caughtUp);
    });
    for (HeldExport &held : m_held)
        if (held.id == id)
            held.ticket = ticket;
}

void CaptureSession::inputCaughtUp(quint64 id, bool caughtUp)
{
    const auto it = std::find_if(m_held.begin(), m_held.end(), [id](const HeldExport &h) { return h.id == id; });
    if (it == m_held.end())
        return;
    const Finish finish = it->finish;
    m_held.erase(it);
    if (caughtUp) {
        takePage(finish);
    } else {
        // Nothing is taken that may lack the user's last edit.
        activityLog(QStringLiteral("export: the input made before the key did not reach the canvas within %1 s; "
                                   "no picture was taken")
                        .arg(inputWaitMs / 1000));
        SystemBeep::play();
        const QString what = finish == Finish::save   ? QStringLiteral("Not saved")
                             : finish == Finish::send ? QStringLiteral("Not sent")
                                                      : QStringLiteral("Not copied");
        toast(what + QStringLiteral(": your last mouse or key input has not reached Quillet™ yet. Try again."), 3.2);
    }
    if (m_held.empty()) {
        for (const std::function<void()> &work : std::exchange(m_afterHeld, {}))
            work();
    }
}

void CaptureSession::afterHeldExports(std::function<void()> work)
{
    if (m_held.empty())
        work();
    else
        m_afterHeld.push_back(std::move(work));
}

// The canvas closes while keys wait for the input before them: their pages are taken as the
// canvas shows them now, as the close does.
void CaptureSession::takeHeldExports()
{
    while (!m_held.empty()) {
        const HeldExport held = m_held.front();
        InputCatchUp::shared().cancel(held.ticket);
        inputCaughtUp(held.id, true);
    }
}

void CaptureSession::takePage(Finish finish)
{
    SessionCanvas *c = canvas();
    if (!c) {
        SystemBeep::play();
        return;
    }
    c->endEditing();
    PageExport taken = c->exportCurrentPage(halfSize());
    if (!taken.render) {
        SystemBeep::play();
        return;
    }
    // The same page, unchanged, is drawn once: a key pressed while it is drawn joins the drawing
    // (a repeated key adds nothing; a save after a copy writes that picture; a send after a copy
    // pastes it too).
    if (m_export && m_export->taken.page == taken.page && m_export->taken.halfSize == taken.halfSize
        && m_export->taken.markup == taken.markup) {
        addFinish(m_export, finish);
        return;
    }
    auto job = std::make_shared<PendingExport>();
    job->copy->page = taken.page;
    job->saveFolder = Prefs::exportFolder();
    if (!addFinish(job, finish))
        return;
    job->sign = SlowSign::start(drawingText, this);
    std::function<RenderedPage()> render = std::move(taken.render);
    job->taken = std::move(taken);
    m_export = job;
    QPointer<CaptureSession> self(this);
    exportWorker().start([self, job, render = std::move(render)]() mutable {
        passExportGate();
        // The sign says how far a long drawing has got, at each whole percent.
        const PageDrawingProgress told([job, percent = -1](double done) mutable {
            if (int(done * 100) == percent)
                return;
            percent = int(done * 100);
            onMainThread([job, done] { job->sign->progress(done); });
        });
        RenderedPage page = render();
        render = nullptr; // the page's copy goes here, not on the main thread
        onMainThread([self, job, page] { exportDrawn(self, job, page); });
    });
    // A canvas that closes once its picture is out goes into the history from now, beside the
    // drawing, not only as it closes: its page is on disk by the time the picture is (a kill soon
    // after the file, a quit waiting for the history).
    if (keepPages && !canvasStays(self, c))
        keepPages(*this, *c);
}

void CaptureSession::exportDrawn(QPointer<CaptureSession> self, std::shared_ptr<PendingExport> job, RenderedPage page)
{
    job->sign->finish();
    if (self && self->m_export == job)
        self->m_export.reset();
    if (page.picture.isNull()) {
        if (job->offer)
            job->offer->fail();
        SystemBeep::play();
        if (page.tooLarge)
            toast(tooLargeText, toastSeconds);
        return;
    }
    page.scale = recordedScale(page.scale, job->taken.halfSize);
    // Whether the clipboard is still ours is the display server's word: asked once it answers,
    // so that one another program holds as a long page is drawn does not hold this thread.
    if (job->offer)
        DisplaySync::whenServerAnswers(QCoreApplication::instance(),
                                       [self, job, page] { offerDrawn(self, job, page); });
    if (job->saves)
        saveDrawn(self, job, page);
}

// The canvas of a session still open, else none (it was closed while its page was drawn).
SessionCanvas *CaptureSession::openCanvas(const QPointer<CaptureSession> &self)
{
    return self && !self->m_ended ? self->canvas() : nullptr;
}

// Whether the canvas stays open after its page went out: it has other pages, or a further shot
// is being taken for it (that capture is never ended by an export).
bool CaptureSession::canvasStays(const QPointer<CaptureSession> &self, SessionCanvas *canvas)
{
    return canvas && (canvas->pageCount() >= 2 || self->child());
}

// Fills the clipboard's offer with the drawn page; its bytes are made from now. A canvas of one
// page closes at once; one closed meanwhile gets the picture all the same.
void CaptureSession::offerDrawn(QPointer<CaptureSession> self, std::shared_ptr<PendingExport> job,
                                const RenderedPage &page)
{
    SessionCanvas *c = openCanvas(self);
    // The clipboard left us while the page was drawn: nothing is copied (a later copy of ours says
    // so itself), and the canvas stays for the user to copy it again.
    if (const ClipboardPicture::Outcome standing = job->offer->standing();
        standing != ClipboardPicture::Outcome::copied) {
        job->offer->fail();
        if (standing == ClipboardPicture::Outcome::taken) {
            activityLog(QStringLiteral("export: another program took the clipboard while the picture was drawn"));
            notTaken();
        }
        return;
    }
    job->copy->stays = canvasStays(self, c);
    if (!job->offer->fill(page.picture, page.scale)) {
        notCopied();
        return;
    }
    const bool pastes = job->copy->sends && job->copy->sendTarget && pasteInto;
    if (c && !job->copy->stays)
        self->end(!pastes);
}

// The clipboard's bytes are made (or could not be): a canvas that stays gets the page ticked
// (and, for a copy, the copy row flashed), and the toast says it is copied; a send pastes then,
// into its target. A failed encoding beeps and says so instead.
void CaptureSession::copyMade(const QPointer<CaptureSession> &self, const std::shared_ptr<CopyOutcome> &copy,
                              ClipboardPicture::Outcome outcome)
{
    switch (outcome) {
    case ClipboardPicture::Outcome::copied:
        break;
    case ClipboardPicture::Outcome::failed:
        notCopied();
        return;
    case ClipboardPicture::Outcome::taken:
        // Nothing of ours is on the clipboard to paste, nor to tell of as copied.
        notTaken();
        return;
    case ClipboardPicture::Outcome::replaced:
        return; // the later copy tells
    }
    if (copy->stays) {
        if (SessionCanvas *open = openCanvas(self)) {
            open->markPageDone(copy->page);
            if (copy->copies)
                open->flashCopyRow(copiedText);
        }
    }
    // The target reads the clipboard as it is pasted into: the bytes are there by now, so the
    // main thread never waits for them.
    if (copy->sends && copy->sendTarget && pasteInto)
        pasteInto(*copy->sendTarget);
    else
        toast(copiedText, toastSeconds);
}

// Writes the page as a PNG file into the save folder on the worker; then the toast, the tick and
// the close of a canvas of one page.
void CaptureSession::saveDrawn(QPointer<CaptureSession> self, std::shared_ptr<PendingExport> job,
                               const RenderedPage &page)
{
    auto write = savePicture;
    exportWorker().start([self, job, page, write] {
        QString error = QStringLiteral("saving is not available");
        const QString path = write ? write(page.picture, job->saveFolder, page.scale, &error) : QString();
        onMainThread([self, job, path, error] {
            if (path.isEmpty()) {
                SystemBeep::play();
                toast(QStringLiteral("Could not save: ") + error, toastSeconds);
                return;
            }
            if (SessionCanvas *c = openCanvas(self)) {
                if (!c->markPageDone(job->taken.page) && !canvasStays(self, c))
                    self->end(true);
            }
            toast(QStringLiteral("Saved to ") + folderName(path), toastSeconds);
        });
    });
}
