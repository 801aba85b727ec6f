// The overlay view once the chosen area has become the canvas: building the first document,
// turning the overlay's window into the canvas window, and what the view does for the canvas it
// hosts (keys that reach it, resizing, cursors for the edge resizer, dropped pictures, closing).
#include "capture/OverlayView.h"

#include "app/ActivityLog.h"
#include "app/ChromeViews.h"
#include "app/PreferenceReaders.h"
#include "app/SelfCheckFlag.h"
#include "capture/OverlayCanvas.h"
#include "capture/OverlayOpenSteps.h"
#include "capture/OverlayPool.h"
#include "capture/OverlayWindow.h"
#include "document/Item.h"
#include "document/NoteLayout.h"
#include "document/RailGrid.h"
#include "platform/DisplaySync.h"
#include "platform/FocusHandOver.h"
#include "platform/NativePaint.h"
#include "platform/WindowFrame.h"
#include "platform/WorkArea.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

OverlayCanvas::Make OverlayCanvas::make;
std::function<bool()> OverlayCanvas::historyHasEntry;
std::function<double(double, double)> OverlayCanvas::wrappedToolbar;

namespace {
constexpr double sidebarWidth = 228;
constexpr double oneColumnRail = 184;
constexpr double canvasRoom = 520;
constexpr double windowInset = 50;
constexpr double fitExtra = 60;

// The text-size scale of new comments: the remembered size, else the standard one.
double textScale()
{
    const int index = Prefs::remembersStyle() ? Prefs::styleSizeIndex() : 2;
    return Item::sizeScales[std::size_t(std::clamp(index, 0, 3))];
}

// The command sidebar takes its room when a one-column rail and a 520 pt canvas fit beside it.
double sidebarFor(double width)
{
    return width - sidebarWidth - oneColumnRail >= canvasRoom ? sidebarWidth : 0;
}

double railFor(double railSetting, double thumb, double room)
{
    return railSetting > 0 ? RailGrid::columns(railSetting, thumb, room).width : 0;
}

// The shot's frame in the area between the rail and the sidebar, with the rows the canvas's
// toolbar wraps to in an area that narrow, and the side its comments were given room on.
struct Fitted
{
    QRectF area;
    QRectF shot;
    bool notesBeside = false;
};

Fitted fitInto(const QRectF &shot, double rail, double width, double height, double k)
{
    const double wrapped = OverlayCanvas::wrappedToolbar ? OverlayCanvas::wrappedToolbar(width, height) : 0;
    const QRectF area(rail, 0, width, height);
    return {area, NoteLayout::fit(shot, area, fitExtra, k, wrapped),
            NoteLayout::side(shot.size(), area.size(), fitExtra, k, wrapped) == NoteLayout::Side::beside};
}

// Whether the window is an overlay over a whole screen, as the pool keeps them.
bool coversAScreen(const OverlayWindow *w)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return std::any_of(screens.cbegin(), screens.cend(), [&](const QScreen *s) { return s->geometry() == w->frame(); });
}

// A canvas window whose monitor goes away is fitted into the one it lands on, as a canvas opened
// there would be: the window system leaves it at its pixels, which on a monitor of another scale
// are another size in points, and may leave it off every monitor.
void refitWhenScreenGoes(OverlayWindow *window)
{
    static const char *const followed = "quilletRefitsWhenScreenGoes";
    if (window->property(followed).toBool())
        return;
    window->setProperty(followed, true);
    QPointer<OverlayWindow> w(window);
    QObject::connect(qApp, &QGuiApplication::screenRemoved, window, [w](QScreen *gone) {
        if (!w || !w->isTitled() || !w->windowHandle() || w->windowHandle()->screen() != gone)
            return;
        // Qt moves the window to a screen that stays once every receiver has seen the removal.
        QTimer::singleShot(0, w, [w] {
            if (!w || !w->isTitled())
                return;
            const QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
            if (!screen)
                return;
            w->placeCanvas(OverlayView::canvasContent(QRectF(WorkArea::of(screen)),
                                                      WindowFrame::titleBarHeight(screen))
                               .toRect());
        });
    });
}

} // namespace

// The canvas is light whatever the desktop's theme is.
QPalette OverlayView::canvasPalette()
{
    QPalette p(QColor(236, 236, 236), Qt::white);
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, QColor(28, 28, 30));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(245, 245, 247));
    p.setColor(QPalette::Text, QColor(28, 28, 30));
    p.setColor(QPalette::ButtonText, QColor(28, 28, 30));
    p.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 64));
    p.setColor(QPalette::ToolTipBase, Qt::white);
    p.setColor(QPalette::ToolTipText, QColor(28, 28, 30));
    p.setColor(QPalette::Highlight, Prefs::accentColor());
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

QRectF OverlayView::canvasContent(const QRectF &visible, double titleBar)
{
    // The visible frame less 50 pt all round; the title bar takes the top of that.
    const QRectF r = visible.adjusted(windowInset, windowInset, -windowInset, -windowInset);
    return QRectF(r.x(), r.y() + titleBar, r.width(), r.height() - titleBar).toAlignedRect();
}

OverlayView::CanvasFrames OverlayView::canvasLayout(const QRectF &shot, const QRectF &old, const QRectF &visible,
                                                    double titleBar, double railSetting, double thumb)
{
    const QRectF content = canvasContent(visible, titleBar);
    const double sidebar = sidebarFor(content.width());
    const double rail = railFor(railSetting, thumb, content.width() - sidebar);
    // The chosen rectangle in the content's coordinates.
    const QRectF moved = shot.translated(old.x() - content.x(), old.y() - content.y());
    const Fitted fitted = fitInto(moved, rail, content.width() - rail - sidebar, content.height(), textScale());
    return {content, fitted.shot, fitted.area, fitted.notesBeside};
}

double OverlayView::openingRailSetting()
{
    return OverlayCanvas::historyHasEntry && OverlayCanvas::historyHasEntry() ? Prefs::railWidth() : 0;
}

QRectF OverlayView::becomeCanvasWindow(const QRectF &rect, const std::function<void(const QRectF &)> &beforeShown)
{
    m_showsFrozen = false;
    m_dimOpacity = 0;
    m_appear->stop();
    update();
    const double railSetting = openingRailSetting();
    auto *w = qobject_cast<OverlayWindow *>(window());
    if (!w) {
        const QRectF b(QWidget::rect());
        const double sidebar = sidebarFor(b.width());
        const double rail = railFor(railSetting, Prefs::railThumb(), b.width() - sidebar);
        const QRectF shot = fitInto(rect, rail, b.width() - rail - sidebar, b.height(), 1.0).shot;
        if (beforeShown)
            beforeShown(shot);
        return shot;
    }
    const QRectF old = w->geometry();
    const QScreen *screen = w->screen();
    // A self-check's overlay covers the screen it staged, whatever monitors the display has: its
    // canvas is fitted to that screen, which has no panels, so that every run lays its canvases
    // out alike.
    const QRectF visible = SelfCheckFlag::isSet() || !screen ? old : QRectF(WorkArea::of(screen));
    const CanvasFrames frames =
        canvasLayout(rect, old, visible, WindowFrame::titleBarHeight(screen), railSetting, Prefs::railThumb());
    const QRect content = frames.content.toRect();
    OverlayWindow *canvasWindow = w;
    OverlayPool &pool = OverlayPool::shared();
    OverlayWindow *kept = !w->isTitled() && pool.enabled && coversAScreen(w) ? pool.takeCanvas(content) : nullptr;
    // The canvas is built before its window is shown where the frozen screen is up meanwhile:
    // shown first, the window showed blank until the canvas was made (up to a second and more on
    // a loaded machine). It is built in a shown window all the same, as its views lay themselves
    // out when they are shown.
    const bool overlayUp = w->isVisible();
    if (kept) {
        // The view moves into the canvas window of an earlier canvas, mapped beneath the overlay
        // (standing by since the overlay came up, or now); the overlay's window goes out of sight
        // once the canvas is built, and the session gives it back to the pool. (Without one the
        // overlay turns into the canvas window in place.)
        canvasWindow = kept;
        kept->standBy();
        w->releaseContentView();
        canvasWindow->setContentView(this);
    } else if (overlayUp) {
        // The view takes the canvas's size now: the canvas is built at it while the overlay still
        // shows the frozen screen.
        resize(content.size());
    }
    const bool buildFirst = kept || overlayUp;
    if (buildFirst && beforeShown)
        beforeShown(frames.shot);
    if (kept) {
        // The canvas is drawn in its window beneath the overlay, which the server keeps: it shows
        // as the overlay goes, with no wait for the window to be exposed and drawn then (tens of
        // milliseconds on a loaded machine).
        canvasWindow->repaint();
        // The keyboard goes straight from the overlay to the canvas window beneath it. Let go
        // with the overlay, it would fall back to the root, and the window manager would give it
        // to the window the user was in before the capture, at times after the canvas took it.
        // A canvas opened the moment the capture began (F at once) waits a little for the window
        // manager to have mapped the window, with the overlay still up and the event loop going:
        // the overlay goes once the canvas has the keyboard (the session gives it back to the
        // pool then too).
        FocusHandOver::handOver(w->windowHandle(), canvasWindow->windowHandle(), FocusHandOver::mapWaitMs,
                                [overlay = QPointer<OverlayWindow>(w)](bool) {
                                    if (overlay)
                                        overlay->orderOut();
                                });
    }
    if (OverlayViewHost *host = session())
        host->canvasOpening();
    canvasWindow->becomeCanvas(content);
    if (kept) {
        // Once the canvas is on screen the server need not keep a copy of it any more.
        QTimer::singleShot(1000, canvasWindow, [canvasWindow] {
            if (!canvasWindow->standingBy())
                NativePaint::keepWhileCovered(canvasWindow->windowHandle(), false);
        });
    }
    refitWhenScreenGoes(canvasWindow);
    OverlayOpenSteps::mark("shown");
    if (OverlayViewHost *host = session())
        host->canvasOpened();
    OverlayOpenSteps::mark("opened");
    QPointer<OverlayView> self(this);
    canvasWindow->onUserClose = [self] {
        if (self)
            self->canvasClosedByUser();
    };
    // A window that was not on screen (pictures opened from files or the history) has nothing to
    // show meanwhile: its canvas is built once it is shown.
    if (!buildFirst && beforeShown)
        beforeShown(frames.shot);
    return frames.shot;
}

OverlayCanvas *OverlayView::attachCanvas(const Markup &markup, const ShotImages &images, const QRectF &shotFrame)
{
    if (m_canvas)
        return m_canvas.get();
    setPalette(canvasPalette());
    if (!OverlayCanvas::make) {
        activityLog(QStringLiteral("capture: the canvas is not in this build; the chosen area is not opened"));
        return nullptr;
    }
    m_canvas = OverlayCanvas::make(*this, images, markup, shotFrame);
    if (!m_canvas)
        return nullptr;
    takeDrops();
    // The canvas's views keep the keyboard: a click on the chrome around them (the toolbar, the
    // sidebar, the rail) no longer hands it to the host, which has no keys of its own now.
    setFocusPolicy(Qt::NoFocus);
    // The size chip and labels stay above the canvas's views.
    m_passive->raise();
    if (QWidget *doc = m_canvas->documentWidget())
        doc->setFocus(Qt::OtherFocusReason);
    return m_canvas.get();
}

void OverlayView::revealCanvas()
{
    m_showsFrozen = false;
    m_dimOpacity = 0;
    update();
    if (m_canvas)
        m_canvas->reveal();
    // The debug line fades in with the canvas.
    const bool shown = !m_debugLabel->text().isEmpty();
    m_debugLabel->setVisible(shown);
    if (shown) {
        auto *effect = new QGraphicsOpacityEffect(m_debugLabel);
        effect->setOpacity(0);
        m_debugLabel->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", m_debugLabel);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(250);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void OverlayView::openCanvas(const QRectF &chosen, const QImage &windowPicture, double scale)
{
    // A copy: the chosen rectangle may be the selection, which is cleared below.
    const QRectF rect = chosen;
    OverlayOpenSteps::start();
    m_stage = Stage::Canvas;
    // The canvas opens once the display server answers: the toolkit waits for its answer as it
    // activates, grabs and shows windows, and as it paints over what it last sent, and a server
    // another program holds (a grab) would hold this thread that long. A free server answers at
    // once and the canvas opens now; a held one leaves the overlay as it is, taking no input and
    // drawing nothing, until it is let go.
    // A capture that ended meanwhile (a quit) opens nothing: its overlay may be another capture's
    // by then.
    QWidget *overlay = window();
    overlay->setUpdatesEnabled(false);
    // An overlay staged without a capture (the self-check's) opens its canvas all the same.
    const QPointer<QObject> asked = m_session;
    const bool hadSession = !asked.isNull();
    DisplaySync::whenServerAnswers(this, [this, rect, windowPicture, scale, asked, hadSession,
                                          overlay = QPointer<QWidget>(overlay)] {
        if (overlay)
            overlay->setUpdatesEnabled(true);
        if (hadSession && (!asked || m_session != asked))
            return;
        if (const OverlayViewHost *host = session(); host && host->ended())
            return;
        openCanvasNow(rect, windowPicture, scale);
    });
}

void OverlayView::openCanvasNow(const QRectF &rect, const QImage &windowPicture, double scale)
{
    if (OverlayViewHost *host = session())
        host->commitArea(this, rect);
    OverlayOpenSteps::mark("commit");
    m_chip->hide();
    setSelection(std::nullopt);
    // The picture's own extent, not the view's rounded size: a crop can reach the last pixel and
    // never a pixel past it.
    const QSizeF bounds = pictureBounds().size();
    bool attached = false;
    becomeCanvasWindow(rect, [&](const QRectF &shotFrame) {
        OverlayOpenSteps::mark("window");
        Markup markup;
        ShotImages images;
        if (windowPicture.isNull()) {
            // The whole frozen display is the picture; the chosen rectangle cuts the shot out of it.
            markup = Markup::single(rect, bounds, rect.width() / std::max(shotFrame.width(), 1e-9));
            images.insert(markup.shots.first().id, ShotImage{m_frozen, m_pixelScale});
        } else {
            const Shot shot(QUuid::createUuid(), rect.topLeft(), rect.size(), rect);
            markup = Markup({shot}, rect.width() / std::max(shotFrame.width(), 1.0), {});
            images.insert(shot.id, ShotImage{windowPicture, scale > 0 ? scale : 1.0});
        }
        if (!attachCanvas(markup, images, shotFrame))
            return;
        attached = true;
        OverlayOpenSteps::mark("controller");
        revealCanvas();
        OverlayOpenSteps::mark("reveal");
        m_canvas->openNoteForNewShot();
        m_canvas->setEditingPlaceholder(QStringLiteral("Enter text"));
        OverlayOpenSteps::mark("note");
    });
    if (attached)
        takeInShownViews();
}

void OverlayView::openPicturesCanvas(const Markup &markup, const ShotImages &images, const std::optional<QRectF> &at)
{
    m_stage = Stage::Canvas;
    m_chip->hide();
    setSelection(std::nullopt);
    const QSizeF first = markup.shots.isEmpty() ? QSizeF() : markup.shots.first().rect.size();
    const QRectF rect = at ? *at : QRectF(QPointF((width() - first.width()) / 2, (height() - first.height()) / 2), first);
    bool attached = false;
    becomeCanvasWindow(rect, [&](const QRectF &shotFrame) {
        if (!attachCanvas(markup, images, shotFrame))
            return;
        attached = true;
        revealCanvas();
    });
    if (attached)
        takeInShownViews();
}

void OverlayView::takeInShownViews()
{
    // Every view shown leaves a request to repaint it in the event queue, and the queue hands
    // those on only after the window's first frame is drawn: the whole window would then be
    // drawn a second time, when the window manager shows it. Taken now, they join the first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

void OverlayView::canvasClosedByUser()
{
    cancel();
}

QCursor OverlayView::cursorAt(QPoint windowPoint) const
{
    if (m_stage == Stage::Selecting || !m_canvas)
        return Qt::ArrowCursor;
    const QPoint p = mapFrom(window(), windowPoint);
    if (!rect().contains(p))
        return Qt::ArrowCursor;
    QWidget *hit = childAt(p);
    if (!hit)
        return Qt::ArrowCursor;
    return m_canvas->cursorOver(hit).value_or(QCursor(Qt::ArrowCursor));
}
