#include "capture/CaptureSession.h"

#include "app/ActivityLog.h"
#include "app/SelfCheckFlag.h"
#include "app/Toast.h"
#include "capture/ClipboardPicture.h"
#include "capture/OverlayWindow.h"
#include "capture/OverlayPool.h"
#include "capture/SessionCanvas.h"
#include "document/Selection.h"
#include "platform/DisplaySync.h"
#include "platform/FocusHandOver.h"
#include "platform/FrontApplication.h"
#include "platform/InputCatchUp.h"
#include "platform/PointerPosition.h"
#include "platform/Preferences.h"
#include "platform/SystemBeep.h"
#include "platform/WindowList.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
CaptureSession *current = nullptr;
Scheduler *schedulerOverride = nullptr;

constexpr double minWindowSide = 40;  // smaller windows are not offered for picking
constexpr double minAreaSide = 8;     // a smaller remembered area is no choice

// Once the closed capture's windows, views and pictures have gone (they go on later turns of the
// event loop), hands the memory the allocator keeps from them back to the system: screen-sized
// pictures freed in pieces otherwise stay with the process.
void giveBackFreedMemory()
{
#ifdef __GLIBC__
    QTimer::singleShot(1000, qApp, [] {
        if (!current)
            malloc_trim(0);
    });
#endif
}
} // namespace

std::optional<CaptureSession::LastArea> CaptureSession::lastArea;
std::function<void()> CaptureSession::sessionEndedHook;
std::function<SessionCanvas *(OverlayView *)> CaptureSession::canvasOf;
std::function<void(CaptureSession &, SessionCanvas &, bool)> CaptureSession::writePages;
std::function<std::optional<QString>(CaptureSession &, SessionCanvas &)> CaptureSession::keepPages;
std::function<QString(const QImage &, const QString &, double, QString *)> CaptureSession::savePicture;
std::function<std::optional<QString>(const std::optional<RunningApp> &)> CaptureSession::sendTarget;
std::function<void(const QString &)> CaptureSession::pasteInto;
OverlayView::WindowCapture CaptureSession::windowCapture;
std::function<void(CaptureSession &, OverlayView *, const Markup &, const QHash<QUuid, ShotImage> &,
                   const std::optional<QString> &)>
    CaptureSession::openPictures;

CaptureSession::CaptureSession(const QList<FrozenFrame> &frames, std::optional<RunningApp> previousApp, Mode mode)
    : m_mode(mode), m_previousApp(std::move(previousApp))
{
    // The account of the user's input, which a key's page waits on, is kept from before the
    // canvas takes any input.
    InputCatchUp::shared();
    for (const FrozenFrame &frame : frames) {
        // The screen's own scale: the picture is the monitor's pixels and the geometry in points
        // is rounded, so their quotient is not the scale (2560 px / 1707 pt).
        const QRect f = frame.screen.geometry;
        const double scale = frame.screen.pixelScale > 0 ? frame.screen.pixelScale
                             : f.width() > 0             ? double(frame.image.width()) / f.width()
                                                         : 1.0;
        addOverlay(frame.screen, frame.image, scale);
    }
    connect(qApp, &QGuiApplication::screenRemoved, this, &CaptureSession::screenRemoved);
}

CaptureSession::CaptureSession(const Markup &markup, const QHash<QUuid, ShotImage> &images,
                               const std::optional<QString> &historyId, std::optional<RunningApp> previousApp,
                               const QList<ScreenInfo> &screens)
    : m_mode(Mode::Canvas), m_previousApp(std::move(previousApp))
{
    // The account of the user's input, which a key's page waits on, is kept from before the
    // canvas takes any input.
    InputCatchUp::shared();
    QList<ScreenInfo> all = screens;
    if (all.isEmpty() && QGuiApplication::primaryScreen())
        all << ScreenInfo::of(QGuiApplication::primaryScreen());
    const auto first = markup.shots.isEmpty() ? images.constEnd() : images.constFind(markup.shots.first().id);
    const auto picture = first != images.constEnd() ? first : images.constBegin();
    if (all.isEmpty() || picture == images.constEnd()) {
        closeWithoutCanvas(QStringLiteral("capture: nothing to open"));
        return;
    }
    const QPoint p = PointerPosition::global().toPoint();
    const QScreen *primary = QGuiApplication::primaryScreen();
    auto chosen = std::find_if(all.cbegin(), all.cend(), [&](const ScreenInfo &s) { return s.geometry.contains(p); });
    if (chosen == all.cend() && primary)
        chosen = std::find_if(all.cbegin(), all.cend(), [&](const ScreenInfo &s) { return s.name == primary->name(); });
    const ScreenInfo &screen = chosen == all.cend() ? all.first() : *chosen;
    addOverlay(screen, picture->image, picture->pixelScale);
    m_active = m_views.first();
    if (!openPictures) {
        closeWithoutCanvas(QStringLiteral("capture: the canvas is not in this build; the pictures are not opened"));
        return;
    }
    openPictures(*this, m_active, markup, images, historyId);
}

void CaptureSession::addOverlay(const ScreenInfo &screen, const QImage &picture, double pixelScale)
{
    const QRect frame = screen.geometry;
    auto *view = new OverlayView(frame.size(), picture, pixelScale);
    view->setSession(this);
    if (windowCapture)
        view->setWindowCapture(windowCapture);
    OverlayWindow *window = OverlayPool::shared().take(frame);
    window->setContentView(view);
    m_windows << window;
    m_views << view;
    m_displays << std::optional<quint32>(screen.displayId);
    m_pixelOrigins << screen.pixels().topLeft();
}

void CaptureSession::screenRemoved(QScreen *gone)
{
    bool dropped = false;
    bool keyDropped = false;
    for (qsizetype i = m_windows.size() - 1; i >= 0; --i) {
        OverlayWindow *w = m_windows[i];
        if (!w || w->isTitled() || !w->windowHandle() || w->windowHandle()->screen() != gone)
            continue;
        keyDropped = keyDropped || w->isKey();
        if (i < m_views.size() && m_views[i] == m_active)
            m_active = nullptr;
        OverlayPool::shared().give(w);
        m_windows.removeAt(i);
        if (i < m_views.size())
            m_views.removeAt(i);
        if (i < m_displays.size())
            m_displays.removeAt(i);
        if (i < m_pixelOrigins.size())
            m_pixelOrigins.removeAt(i);
        dropped = true;
    }
    if (!dropped)
        return;
    const bool overlayLeft = std::any_of(m_windows.cbegin(), m_windows.cend(),
                                         [](const QPointer<OverlayWindow> &w) { return w && w->isVisible(); });
    if (!overlayLeft) {
        stopChoosing();
        return;
    }
    if (keyDropped) {
        const int under = windowIndexUnderPointer();
        for (int i = under < 0 ? 0 : under; i < m_windows.size(); ++i) {
            if (m_windows[i] && m_windows[i]->isVisible()) {
                m_windows[i]->makeKeyAndOrderFront();
                break;
            }
        }
    }
}

// A session whose canvas cannot open says so and ends once its maker has stored it, so that it
// does not hold the current-session slot with nothing on screen.
void CaptureSession::closeWithoutCanvas(const QString &what)
{
    activityLog(what);
    QTimer::singleShot(0, this, [this] { end(true); });
}

// The chain of further-shot sessions goes one after another, not by recursion.
CaptureSession::~CaptureSession()
{
    releaseWindows();
    CaptureSession *next = m_child;
    m_child = nullptr;
    while (next) {
        CaptureSession *after = next->m_child;
        next->m_child = nullptr;
        next->deleteLater();
        next = after;
    }
}

CaptureSession *CaptureSession::currentSession()
{
    return current;
}

void CaptureSession::setCurrentSession(CaptureSession *session)
{
    CaptureSession *old = current;
    current = session;
    if (old && old != session)
        old->deleteLater();
}

void CaptureSession::setChild(CaptureSession *session)
{
    if (m_child && m_child != session)
        m_child->deleteLater();
    m_child = session;
    if (session)
        session->m_parent = this;
}

QList<OverlayWindow *> CaptureSession::windows() const
{
    QList<OverlayWindow *> out;
    for (const auto &w : m_windows)
        out << w.data();
    return out;
}

QList<OverlayView *> CaptureSession::views() const
{
    QList<OverlayView *> out;
    for (const auto &v : m_views)
        out << v.data();
    return out;
}

SessionCanvas *CaptureSession::canvas() const
{
    return m_active && canvasOf ? canvasOf(m_active) : nullptr;
}

void CaptureSession::activateApplication(OverlayWindow *window) const
{
    if (window && !SelfCheckFlag::isSet())
        window->activateWindow();
}

// Orders every window out and forgets it: the pool keeps it for the next capture or deletes it
// once control is back in the event loop, and its view goes then too, since a view may be what
// called.
void CaptureSession::releaseWindows()
{
    for (const auto &w : std::as_const(m_windows)) {
        if (w)
            OverlayPool::shared().give(w);
    }
    m_windows.clear();
    m_views.clear();
    m_displays.clear();
    m_pixelOrigins.clear();
}

int CaptureSession::windowIndexUnderPointer() const
{
    const QPointF p = PointerPosition::global();
    for (int i = 0; i < m_windows.size(); ++i) {
        if (m_windows[i] && QRectF(m_windows[i]->geometry()).contains(p))
            return i;
    }
    return -1;
}

void CaptureSession::show()
{
    // Shown once the display server answers: the toolkit waits for its answer as it shows a
    // window, activates it and grabs the keyboard, and where the pointer is is a question too; a
    // server another program holds (a grab) would hold this thread that long. A free server
    // answers at once and the overlays show now.
    // A session ended meanwhile (Escape, a quit) shows nothing.
    DisplaySync::whenServerAnswers(this, [this] {
        if (!m_ended)
            showNow();
    });
}

void CaptureSession::showNow()
{
    for (const auto &w : std::as_const(m_windows)) {
        if (w)
            w->orderFrontRegardless();
    }
    if (m_windows.isEmpty())
        return;
    const QPointF p = PointerPosition::global();
    const int under = windowIndexUnderPointer();
    OverlayWindow *key = m_windows[under < 0 ? 0 : under];
    if (key) {
        activateApplication(key);
        key->makeKeyAndOrderFront();
    }
    for (int i = 0; i < m_windows.size() && i < m_views.size(); ++i) {
        if (!m_windows[i] || !m_views[i])
            continue;
        const bool inside = QRectF(m_windows[i]->geometry()).contains(p);
        m_views[i]->trackPointer(inside, m_views[i]->mapFromGlobal(p));
    }
    // Once the overlays are drawn, the application in front is noted for the canvas and the
    // canvas windows made ahead are mapped beneath them, while the user chooses an area.
    if (m_mode == Mode::Canvas && canvasOf) {
        QPointer<CaptureSession> self(this);
        QTimer::singleShot(canvasStandByDelayMs, this, [self] {
            if (!self || self->canvasWindow())
                return;
            self->noteFrontApp();
            OverlayPool::shared().standBy();
        });
    }
}

void CaptureSession::loadWindowList()
{
    // The window list is the X server's to tell: asked once it answers, as the overlays are shown.
    DisplaySync::whenServerAnswers(this, [this] {
        if (!m_ended)
            loadWindowListNow();
    });
}

void CaptureSession::loadWindowListNow()
{
    const bool captureSelf = Preferences::shared().boolValue(QStringLiteral("dev.captureSelf")).value_or(false);
    const qint64 own = captureSelf ? -1 : QCoreApplication::applicationPid();
    QList<WindowListEntry> kept;
    for (const WindowListEntry &w : WindowList::shared().onScreenWindows()) {
        if (w.layer != 0 || (own > 0 && w.pid == own) || (w.alpha && *w.alpha <= 0.01) || !w.bounds)
            continue;
        if (w.bounds->width() < minWindowSide || w.bounds->height() < minWindowSide)
            continue;
        kept << w;
    }
    for (int i = 0; i < m_windows.size() && i < m_views.size(); ++i) {
        if (!m_windows[i] || !m_views[i])
            continue;
        const QPointF origin = m_windows[i]->geometry().topLeft();
        const QRectF bounds = m_views[i]->pictureBounds();
        const double scale = m_views[i]->pixelScale();
        QList<QRectF> rects;
        QList<quint32> ids;
        for (const WindowListEntry &w : std::as_const(kept)) {
            // From the window's pixels at this view's own scale where they are known: Qt's
            // global points jump between monitors of different scales, so a window across the
            // border has a rectangle in each view.
            const QRectF whole = w.pixels && i < m_pixelOrigins.size()
                                     ? Selection::fromPixels(QRectF(*w.pixels), m_pixelOrigins[i], scale)
                                     : w.bounds->translated(-origin);
            const QRectF cut = whole & bounds;
            if (cut.width() >= minWindowSide && cut.height() >= minWindowSide) {
                rects << cut;
                // A window cut by the display's edge is taken from this display's frozen
                // picture (id 0): its own picture would bring the part on the other display.
                ids << (cut == whole ? w.number : 0);
            }
        }
        m_views[i]->setWindows(rects, ids);
    }
}

void CaptureSession::chooseFullScreen()
{
    const int under = windowIndexUnderPointer();
    const int i = under < 0 ? 0 : under;
    if (i < m_views.size() && m_views[i])
        m_views[i]->finish(m_views[i]->pictureBounds());
}

void CaptureSession::repeatLastArea()
{
    if (!lastArea || m_views.isEmpty())
        return;
    int index = 0;
    if (lastArea->display) {
        const int found = m_displays.indexOf(lastArea->display);
        index = found < 0 ? 0 : found;
    }
    OverlayView *view = m_views[index];
    if (!view)
        return;
    const QRectF cut = lastArea->rect & view->pictureBounds();
    if (cut.width() >= minAreaSide && cut.height() >= minAreaSide)
        view->finish(cut);
}

void CaptureSession::commitArea(OverlayView *view, const QRectF &rect)
{
    m_active = view;
    const int i = m_views.indexOf(view);
    if (i >= 0)
        lastArea = LastArea{m_displays.value(i), rect};
    OverlayWindow *chosen = nullptr;
    for (int k = 0; k < m_windows.size(); ++k) {
        if (!m_windows[k])
            continue;
        if (k < m_views.size() && m_views[k] == view) {
            chosen = m_windows[k];
        } else if (m_mode == Mode::Canvas && canvasOf) {
            // The other screens' windows go back to the pool now, not when the canvas closes,
            // so that the pool never holds a second window for their screens.
            OverlayPool::shared().give(m_windows[k]);
            m_windows[k] = nullptr;
        } else {
            m_windows[k]->orderOut();
        }
    }
    if (chosen)
        chosen->makeKeyAndOrderFront();
    // Without a canvas editor the chosen area has nowhere to open: say so and let the screen go
    // once the view has finished handing the area over.
    if (m_mode == Mode::Canvas && !canvasOf)
        closeWithoutCanvas(QStringLiteral("capture: the canvas is not in this build; the chosen area is not opened"));
}

void CaptureSession::copyArea(OverlayView *view, const QRectF &rect)
{
    const QImage picture = view ? view->croppedImage(rect) : QImage();
    if (picture.isNull()) {
        SystemBeep::play();
        return;
    }
    copyWindowImage(picture, view->pixelScale());
}

void CaptureSession::copyWindowImage(const QImage &image, double scale)
{
    // The clipboard is offered at once and the session ends without waiting for the bytes; the
    // toast comes when they are made. A picture that cannot be offered keeps the overlay.
    const QSize size = image.size();
    const bool offered = ClipboardPicture::put(image, scale, [size](ClipboardPicture::Outcome outcome) {
        switch (outcome) {
        case ClipboardPicture::Outcome::copied:
            toast(QStringLiteral("Copied  %1 × %2").arg(size.width()).arg(size.height()), 0.9);
            return;
        case ClipboardPicture::Outcome::failed:
            SystemBeep::play();
            toast(QStringLiteral("Could not copy the picture"), 0.9);
            return;
        case ClipboardPicture::Outcome::taken:
            SystemBeep::play();
            toast(ClipboardPicture::takenText, 0.9);
            return;
        case ClipboardPicture::Outcome::replaced:
            return; // the later copy tells
        }
    });
    if (!offered) {
        SystemBeep::play();
        return;
    }
    end(true);
}

void CaptureSession::addAreaShot(OverlayView *view, const QRectF &rect)
{
    if (!view)
        return;
    const QImage picture = view->frozen();
    const double scale = view->pixelScale();
    QPointer<CaptureSession> parent = m_parent;
    backToParent();
    if (!parent)
        return;
    if (SessionCanvas *c = parent->canvas())
        c->addShotPage(picture, scale, rect);
}

void CaptureSession::addWindowShot(const QImage &image, double scale)
{
    QPointer<CaptureSession> parent = m_parent;
    backToParent();
    if (!parent)
        return;
    const double s = scale > 0 ? scale : 1.0;
    if (SessionCanvas *c = parent->canvas())
        c->addShotPage(image, s, QRectF(0, 0, image.width() / s, image.height() / s));
}

// Ends the choosing of an area: another shot's overlays go and its canvas comes forward again; a
// capture of its own ends.
void CaptureSession::stopChoosing()
{
    if (m_mode != Mode::AddShot) {
        end(true);
        return;
    }
    backToParent();
}

// Another shot's canvas comes forward before this session's overlays go, and the keyboard goes
// straight from the overlay to the canvas window: let go with the overlay, it would fall back to
// the root, and the window manager would give it to the program the user was in before the
// canvas, at times after the canvas took it back.
void CaptureSession::backToParent()
{
    QPointer<CaptureSession> parent = m_parent;
    if (parent)
        parent->bringForward();
    OverlayWindow *canvas = parent ? parent->canvasWindow() : nullptr;
    QWindow *from = nullptr;
    for (const auto &w : std::as_const(m_windows)) {
        if (canvas && w && w->windowHandle() && canvas->windowHandle()
            && QGuiApplication::focusWindow() == w->windowHandle())
            from = w->windowHandle();
    }
    if (!from) {
        hideOverlays();
        return;
    }
    // The overlays go once the canvas has the keyboard, the event loop going on meanwhile. This
    // session lets go of them now: it goes as the canvas comes forward.
    const QList<QPointer<OverlayWindow>> windows = std::exchange(m_windows, {});
    hideOverlays();
    FocusHandOver::handOver(from, canvas->windowHandle(), FocusHandOver::mapWaitMs, [windows](bool) {
        for (const auto &w : windows) {
            if (w)
                OverlayPool::shared().give(w);
        }
    });
}

bool CaptureSession::cancelSelection()
{
    if (m_child && m_child->cancelSelection())
        return true;
    if (m_windows.isEmpty())
        return false;
    if (m_active && m_active->stage() == OverlayView::Stage::Canvas)
        return false;
    stopChoosing();
    return true;
}

void CaptureSession::bringForward()
{
    setChild(nullptr);
    OverlayWindow *window = m_active ? qobject_cast<OverlayWindow *>(m_active->window()) : nullptr;
    if (!window)
        return;
    window->orderFrontRegardless();
    activateApplication(window);
    window->makeKeyAndOrderFront();
    if (SessionCanvas *c = canvas())
        c->focusDocument();
    watchFrontApp();
}

void CaptureSession::hideForCapture()
{
    if (SessionCanvas *c = canvas())
        c->endEditing();
    for (const auto &w : std::as_const(m_windows)) {
        if (w)
            w->orderOut();
    }
}

void CaptureSession::hideOverlays()
{
    releaseWindows();
}

void CaptureSession::end(bool reactivate)
{
    if (m_ending)
        return;
    const QScopedValueRollback ending(m_ending, true);
    takeHeldExports();
    cancelAutosave();
    if (SessionCanvas *c = canvas()) {
        c->saveCurrentPage();
        if (keepPages) {
            if (const std::optional<QString> reason = keepPages(*this, *c)) {
                // Nothing is lost without the user's word: the canvas stays, and only a second
                // close after being told lets it go unkept.
                activityLog(QStringLiteral("canvas: not kept in the history: ") + *reason);
                // A close repeated at once (a held or doubled key) is not the user's answer yet.
                const double now = scheduler().now();
                if (m_closeUnkept && now - *m_closeUnkept < unkeptCloseSeconds)
                    return;
                if (!m_closeUnkept) {
                    m_closeUnkept = now;
                    SystemBeep::play();
                    // On the next turn: a caller's own toast (copied, saved) would replace it.
                    const QString text =
                        QStringLiteral("Could not keep this canvas in the history: %1. Close it again to discard it.")
                            .arg(*reason);
                    QTimer::singleShot(0, this, [text] { toast(text, 5); });
                    return;
                }
            } else {
                m_saveTrouble.reset();
            }
        } else if (writePages) {
            writePages(*this, *c, false);
        }
        // The canvas's opened pictures leave the pixel budget now, not when the last copy goes
        // (the history writes them for seconds yet).
        for (const SessionPage &page : c->pagesForSaving())
            for (const ShotImage &shot : page.images)
                Importer::giveBack(shot.image);
    }
    m_ended = true;
    releaseWindows();
    // Only the session in the slot empties it: a session that ends after another took its place
    // leaves the newer one alone.
    if (current == this)
        setCurrentSession(nullptr);
    else if (!m_parent)
        deleteLater();
    if (!current) {
        activityLog(QStringLiteral("canvas closed"));
        updateDockIcon();
        stepBackInAppSwitcher();
        giveBackFreedMemory();
    }
    forgetCanvasCameUp();
    if (reactivate)
        giveFrontBack();
    if (sessionEndedHook)
        sessionEndedHook();
}

void CaptureSession::dragOutFinished(bool dropped)
{
    const auto backToNormal = [this] {
        for (const auto &w : std::as_const(m_windows)) {
            if (!w)
                continue;
            w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            if (QWindow *window = w->windowHandle())
                window->setFlag(Qt::WindowTransparentForInput, false);
            w->setWindowOpacity(1.0);
        }
    };
    if (!dropped) {
        backToNormal();
        if (OverlayWindow *w = m_active ? qobject_cast<OverlayWindow *>(m_active->window()) : nullptr)
            w->makeKeyAndOrderFront();
        return;
    }
    SessionCanvas *c = canvas();
    const bool stays = c && c->markCurrentPageDone();
    if (stays)
        backToNormal();
    else
        end(true);
    // "Dropped" is told by the dragged file once the receiver has it.
}

void CaptureSession::setDebugText(const QString &text)
{
    for (const auto &v : std::as_const(m_views)) {
        if (v)
            v->setDebugText(text);
    }
}

Scheduler &CaptureSession::scheduler()
{
    return schedulerOverride ? *schedulerOverride : Scheduler::system();
}

void CaptureSession::setSchedulerForTesting(Scheduler *scheduler)
{
    schedulerOverride = scheduler;
}

void CaptureSession::cancelAutosave()
{
    scheduler().cancel(m_autosaveTicket);
    m_autosaveTicket = 0;
}

void CaptureSession::scheduleAutosave()
{
    if (m_mode != Mode::Canvas || m_autosaveTicket)
        return;
    QPointer<CaptureSession> self(this);
    m_autosaveTicket = scheduler().after(1.0, [self] {
        if (self) {
            self->m_autosaveTicket = 0;
            self->autosave(false);
        }
    });
}

std::optional<QString> CaptureSession::autosave(bool sync)
{
    cancelAutosave();
    SessionCanvas *c = canvas();
    if (!c || m_windows.isEmpty())
        return std::nullopt;
    m_waitedTrouble.reset();
    if (writePages)
        writePages(*this, *c, sync);
    return sync ? m_waitedTrouble : std::nullopt;
}

void CaptureSession::noteWaitedWrite(const std::optional<QString> &failure)
{
    m_waitedTrouble = failure;
    if (failure)
        m_saveTrouble = failure;
}

void CaptureSession::noteSaveFailed(const QString &id, const QString &reason)
{
    m_written.remove(id);
    m_saveTrouble = reason;
    m_closeUnkept.reset();
    // Told once while the canvas is open; the close's own write says the rest.
    if (m_ended) {
        toast(QStringLiteral("The canvas just closed could not be kept in the history: ") + reason, 3);
        return;
    }
    if (m_toldSaveTrouble)
        return;
    m_toldSaveTrouble = true;
    toast(QStringLiteral("Could not keep this canvas in the history: ") + reason, 3);
}

void CaptureSession::forgetWritten(const QStringList &ids)
{
    for (const QString &id : ids)
        m_written.remove(id);
}
