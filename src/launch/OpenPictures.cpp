// The openers: picture files, the open dialog, the clipboard and reopened captures, each ending in
// a canvas (a new one, or pages of the one open).
#include "AppDelegate.h"

#include "launch/DispatchSupport.h"
#include "launch/MenuDialogs.h"
#include "launch/ReopenedCanvas.h"

#include "app/ActivityLog.h"
#include "app/Toast.h"
#include "capture/CaptureSession.h"
#include "capture/ClipboardImport.h"
#include "capture/ScreenFreezer.h"
#include "capture/SessionCanvas.h"
#include "document/NoteLayout.h"
#include "history/Recents.h"
#include "platform/PointerPosition.h"
#include "platform/ScreenSource.h"
#include "platform/WorkerPriority.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

namespace {
// The screen under the pointer, else the primary screen, else the first.
std::optional<ScreenInfo> screenForPictures(const QList<ScreenInfo> &screens)
{
    if (screens.isEmpty())
        return std::nullopt;
    const QPoint pointer = PointerPosition::global().toPoint();
    for (const ScreenInfo &s : screens)
        if (s.geometry.contains(pointer))
            return s;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        for (const ScreenInfo &s : screens)
            if (s.geometry == primary->geometry())
                return s;
    return screens.first();
}

SessionCanvas *canvasOf(CaptureSession *session)
{
    if (!session || !session->active() || !CaptureSession::canvasOf)
        return nullptr;
    return CaptureSession::canvasOf(session->active());
}
} // namespace

void AppDelegate::openPictures(const QList<Importer::Picture> &pictures, int failed, bool sayOutcome)
{
    if (pictures.isEmpty()) {
        if (failed >= 1 && sayOutcome)
            toast(QStringLiteral("Quillet™ cannot read that image"), 0.9);
        return;
    }
    // A freeze under way becomes the current session moments later: the pictures wait for it (a
    // word said now could be in the frozen picture).
    if (m_capturing) {
        QTimer::singleShot(capturingAgainMs, this, [this, pictures, failed, sayOutcome] {
            openPictures(pictures, failed, sayOutcome);
        });
        return;
    }
    // A canvas being reopened takes the pictures once it is open.
    if (m_reopening) {
        m_afterReopen.append([this, pictures, failed, sayOutcome] { openPictures(pictures, failed, sayOutcome); });
        return;
    }
    CaptureSession *current = CaptureSession::currentSession();
    if (!current) {
        const QList<ScreenInfo> screens = m_freezer->source()->screens();
        const std::optional<ScreenInfo> screen = screenForPictures(screens);
        if (!screen) {
            activityLog(QStringLiteral("import: no screen to open the pictures on"));
            return;
        }
        const Importer::Picture &first = pictures.first();
        const double scale = first.pixelScale > 0 ? first.pixelScale : 1;
        const double w = first.image.width() / scale, h = first.image.height() / scale;
        const double sw = screen->geometry.width(), sh = screen->geometry.height();
        const QRectF shot((sw - w) * 0.5, (sh - h) * 0.5, w, h);
        const QRectF shown = NoteLayout::fit(shot, QRectF(0, 0, sw, sh), 60, 1);
        const double unit = shown.width() > 0 ? w / shown.width() : 1;
        const Markup markup = Markup::single(QRectF(0, 0, w, h), QSizeF(w, h), unit);
        ShotImages images;
        images.insert(markup.shots.first().id, ShotImage{first.image, scale});
        auto *session = new CaptureSession(markup, images, std::nullopt, DispatchSupport::frontmostApp(), screens);
        CaptureSession::setCurrentSession(session);
        session->show();
        if (pictures.size() > 1) {
            if (SessionCanvas *canvas = canvasOf(session))
                canvas->addPictures(pictures.mid(1), false);
        }
    } else if (current->mode() == OverlayViewHost::Mode::Canvas && !current->child() && canvasOf(current)) {
        current->bringForward();
        canvasOf(current)->addPictures(pictures, true);
    } else {
        // An area is being chosen: the pictures would take its place. Not opened, and said so.
        activityLog(QStringLiteral("import: %1 picture(s) not opened, a capture is under way").arg(pictures.size()));
        toast(QStringLiteral("Not opened: finish the capture first, then open the picture again"), 0.9);
        return;
    }
    if (sayOutcome && (pictures.size() != 1 || failed != 0))
        toast(Importer::addedMessage(int(pictures.size()), failed), 0.9);
}

void AppDelegate::openFiles(const QStringList &files)
{
    QList<QUrl> urls;
    for (const QString &f : files) {
        const QUrl url = f.contains(QStringLiteral("://")) ? QUrl(f) : QUrl::fromLocalFile(f);
        urls.append(url);
    }
    // Read and decoded off the main thread: a small file may be a huge picture.
    const qsizetype count = files.size();
    Importer::loadLater(urls, this, [this, count](const Importer::Loaded &loaded) {
        activityLog(QStringLiteral("import: %1 file(s) opened, %2 picture(s), %3 unreadable")
                        .arg(count)
                        .arg(loaded.pictures.size())
                        .arg(loaded.failed));
        openLoaded(loaded);
    });
}

void AppDelegate::openLoaded(const Importer::Loaded &loaded)
{
    // One toast for what the budget refused, in place of any other.
    const bool refused = !loaded.refused.isEmpty();
    openPictures(loaded.pictures, loaded.failed, !refused);
    if (!refused)
        return;
    const QString text = Importer::refusedMessage(loaded.refused);
    if (loaded.pictures.isEmpty()) {
        toast(text, 2.5);
        return;
    }
    // With pictures opened it waits until the canvas window has come up. Made in the same moment
    // the toast's window held the main thread in round trips to the X server while the server
    // took the new window's whole picture (at 3840 x 2160 for 150 ms and more, where opening the
    // same pictures with no toast stood it still for 40 to 60 ms).
    QTimer::singleShot(toastAfterCanvasMs, this, [text] { toast(text, 2.5); });
}

void AppDelegate::openImage()
{
    const QList<QUrl> urls = MenuDialogs::chooseImages();
    if (urls.isEmpty())
        return;
    Importer::loadLater(urls, this, [this](const Importer::Loaded &loaded) { openLoaded(loaded); });
}

void AppDelegate::markUpClipboard()
{
    // Read on a worker: the clipboard's owner may take its time, or never answer.
    ClipboardImport::readClipboard(ClipboardImport::Want::picture, this, [this](const ClipboardImport::Result &read) {
        const Importer::Loaded &loaded = read.loaded;
        if (read.noAnswer)
            toast(ClipboardImport::noAnswerMessage(), 2.5);
        else if (!loaded.refused.isEmpty())
            toast(Importer::refusedMessage(loaded.refused), 2.5);
        else if (loaded.pictures.isEmpty())
            toast(QStringLiteral("No image on the clipboard"), 0.9);
        else
            openPictures(loaded.pictures, loaded.failed);
    });
}

void AppDelegate::reopen(const QString &id, bool orAnOlderOne)
{
    // One canvas at a time: with one open, that one comes forward instead (the user may have
    // hidden it, and would otherwise see nothing at all).
    if (CaptureSession *current = CaptureSession::currentSession()) {
        if (!current->child() && current->canvasWindow())
            current->bringForward();
        return;
    }
    if (m_capturing || m_reopening)
        return;
    // The entry and the other pages of its canvas are read on a worker: thirty pages take
    // seconds to decode on a loaded machine, and the shortcuts and menus answer meanwhile.
    m_reopening = true;
    const std::optional<RunningApp> front = DispatchSupport::frontmostApp();
    const QPointer<AppDelegate> self(this);
    static QThreadPool *readers = WorkerPriority::processPool("app.quillet.reopen", 1, WorkerPriority::AtExit::drop);
    readers->start([self, id, front, orAnOlderOne] {
        QStringList ids{id};
        if (orAnOlderOne) {
            // A damaged newest entry (its picture gone bad, a FIFO or a device in its place, its
            // document past its cap) does not hide the captures behind it.
            for (const Recents::Entry &entry : Recents::list()) {
                if (entry.id != id && !ids.contains(entry.id))
                    ids << entry.id;
            }
        }
        auto read = std::make_shared<std::optional<ReopenedCanvas::Read>>(ReopenedCanvas::readNewest(ids));
        QMetaObject::invokeMethod(
            qApp,
            [self, id, front, read] {
                if (self)
                    self->reopenRead(id, front, std::move(*read));
            },
            Qt::QueuedConnection);
    });
}

void AppDelegate::reopenRead(const QString &id, const std::optional<RunningApp> &front,
                             std::optional<ReopenedCanvas::Read> read)
{
    m_reopening = false;
    const QList<std::function<void()>> waiting = std::exchange(m_afterReopen, {});
    if (!read) {
        toast(QStringLiteral("That capture is gone"), 0.9);
    } else if (CaptureSession *current = CaptureSession::currentSession()) {
        // A capture the user began meanwhile has the canvas.
        if (!current->child() && current->canvasWindow())
            current->bringForward();
    } else if (m_capturing) {
        activityLog(QStringLiteral("reopen: not opened, a capture began meanwhile"));
    } else {
        const QString opened = read->id.isEmpty() ? id : read->id;
        // Told only once it opens: a capture begun meanwhile keeps the canvas.
        if (!read->skipped.isEmpty()) {
            activityLog(QStringLiteral("reopen: %1 cannot be opened; opened %2, the newest that can")
                            .arg(read->skipped.join(QStringLiteral(", ")), read->id));
            toast(read->skipped.size() == 1
                      ? QStringLiteral("The newest capture cannot be opened: opened the one before it")
                      : QStringLiteral("The %1 newest captures cannot be opened: opened the one before them")
                            .arg(read->skipped.size()),
                  2.5);
        }
        ReopenedCanvas::keepGroup(opened, std::move(read->group));
        auto *session = new CaptureSession(read->entry.markup, read->entry.images, opened, front,
                                           m_freezer->source()->screens());
        CaptureSession::setCurrentSession(session);
        session->show();
    }
    // Pictures opened while the canvas was read become its pages, as they would have had it
    // opened at once.
    for (const std::function<void()> &open : waiting)
        open();
}
