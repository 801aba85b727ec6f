#include "capture/OverlayPool.h"

#include "capture/OverlayView.h"
#include "capture/OverlayWindow.h"
#include "app/SelfCheckFlag.h"
#include "platform/DisplaySync.h"
#include "platform/WindowFrame.h"
#include "platform/WorkArea.h"

#include <QApplication>
#include <QBackingStore>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <cmath>

namespace {
// How often a window kept waiting for a popup to close looks again.
constexpr int popupWaitMs = 250;

// Writes black into a band of rows (in points) of a backing store's picture, row by row on this
// thread. A QPainter would hand a fill of that many rows out to Qt's global pool in pieces and
// wait for them: under load the main thread stood still until the pool's threads got a turn.
void fillBlack(QPaintDevice *device, const QRect &band, double ratio)
{
    auto *image = dynamic_cast<QImage *>(device);
    if (!image || image->depth() != 32) {
        QPainter painter(device);
        painter.fillRect(band, Qt::black);
        return;
    }
    const int top = std::clamp(int(std::floor(band.top() * ratio)), 0, image->height());
    const int bottom = std::clamp(int(std::ceil((band.bottom() + 1) * ratio)), top, image->height());
    const int left = std::clamp(int(std::floor(band.left() * ratio)), 0, image->width());
    const int right = std::clamp(int(std::ceil((band.right() + 1) * ratio)), left, image->width());
    const QRgb black = qRgb(0, 0, 0); // opaque black, the same in every 32-bit format of a store
    for (int y = top; y < bottom; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image->scanLine(y));
        std::fill(line + left, line + right, black);
    }
}

QList<QRect> screenFrames()
{
    QList<QRect> frames;
    for (const QScreen *s : QGuiApplication::screens())
        frames << s->geometry();
    return frames;
}

using Windows = QList<QPointer<OverlayWindow>>;

bool holds(const Windows &windows, const QRect &frame)
{
    return std::any_of(windows.cbegin(), windows.cend(),
                       [&](const QPointer<OverlayWindow> &w) { return w && w->frame() == frame; });
}

// The kept window of that frame, taken out of the list; none when there is none or when it can
// no longer serve (its native window went away, or it was made for the other side of the
// self-check), which goes.
OverlayWindow *takeOut(Windows &windows, const QRect &frame)
{
    windows.removeAll(nullptr);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        OverlayWindow *w = windows[i];
        if (w->frame() != frame)
            continue;
        windows.removeAt(i);
        const bool bottom = w->windowFlags().testFlag(Qt::WindowStaysOnBottomHint);
        if (w->windowHandle() && w->testAttribute(Qt::WA_WState_Created) && bottom == SelfCheckFlag::isSet())
            return w;
        w->deleteLater();
        return nullptr;
    }
    return nullptr;
}

QList<OverlayWindow *> alive(const Windows &windows)
{
    QList<OverlayWindow *> out;
    for (const auto &w : windows)
        if (w)
            out << w.data();
    return out;
}

// Drops the windows whose frame is not among frames.
void dropOthers(Windows &windows, const QList<QRect> &frames)
{
    for (const auto &w : std::as_const(windows)) {
        if (w && !frames.contains(w->frame()))
            w->deleteLater();
    }
    windows.removeIf([&](const QPointer<OverlayWindow> &w) { return !w || !frames.contains(w->frame()); });
}
} // namespace

OverlayPool &OverlayPool::shared()
{
    static OverlayPool *pool = new OverlayPool;
    return *pool;
}

OverlayPool::OverlayPool()
{
    const auto follow = [this](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, &OverlayPool::screensChanged);
    };
    for (QScreen *s : QGuiApplication::screens())
        follow(s);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, follow](QScreen *s) {
        follow(s);
        screensChanged();
    });
    // A panel that comes or goes moves where canvas windows open.
    connect(&WorkArea::shared(), &WorkArea::changed, this, &OverlayPool::screensChanged);
    connect(qApp, &QGuiApplication::screenRemoved, this, &OverlayPool::screensChanged);
}

QList<OverlayWindow *> OverlayPool::kept() const
{
    return alive(m_kept);
}

QList<OverlayWindow *> OverlayPool::keptCanvases() const
{
    return alive(m_canvases);
}

QList<QRect> OverlayPool::canvasFrames()
{
    QList<QRect> frames;
    for (const QScreen *s : QGuiApplication::screens())
        frames << OverlayView::canvasContent(QRectF(WorkArea::of(s)), WindowFrame::titleBarHeight(s)).toRect();
    return frames;
}

OverlayWindow *OverlayPool::make(const QRect &frame, OverlayWindow::Kind kind)
{
    ++m_created;
    auto *w = new OverlayWindow(frame, kind);
    connect(w, &OverlayWindow::becameCanvas, this, &OverlayPool::windowBecameCanvas);
    return w;
}

// A screen whose overlay became the canvas itself gets a new one, made once the canvas is up so
// that a capture over the canvas is as quick as any.
void OverlayPool::windowBecameCanvas()
{
    warmLater(300);
}

OverlayWindow *OverlayPool::take(const QRect &frame)
{
    if (OverlayWindow *w = takeOut(m_kept, frame))
        return w;
    return make(frame);
}

OverlayWindow *OverlayPool::takeCanvas(const QRect &content)
{
    return takeOut(m_canvases, content);
}

void OverlayPool::standBy()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QPointer<OverlayWindow> &canvas : std::as_const(m_canvases)) {
        if (!canvas || canvas->isVisible())
            continue;
        const bool overlayUp = std::any_of(windows.cbegin(), windows.cend(), [&](QWidget *widget) {
            const auto *w = qobject_cast<OverlayWindow *>(widget);
            return w && !w->isTitled() && w->isVisible() && w->frame().contains(canvas->frame());
        });
        if (overlayUp)
            canvas->standBy();
    }
}

void OverlayPool::give(OverlayWindow *window)
{
    if (!window)
        return;
    // Taken down once the display server answers: as a window goes whose view had the pointer
    // last, the toolkit asks the server where the pointer is now, and a server another program
    // holds (a grab) would hold this thread as long. A session ended meanwhile by something other
    // than the user's input (a signal's quit, a picture finished on a worker) leaves its windows
    // as they are until then: nobody sees the screen change while the server is held.
    if (!m_giving.isEmpty() || !DisplaySync::serverAnswers()) {
        m_giving.removeAll(nullptr);
        if (!m_giving.contains(window))
            m_giving << window;
        if (m_givingAsked)
            return;
        m_givingAsked = true;
        DisplaySync::whenServerAnswers(this, [this] {
            m_givingAsked = false;
            const QList<QPointer<OverlayWindow>> windows = std::exchange(m_giving, {});
            for (const QPointer<OverlayWindow> &w : windows)
                if (w)
                    giveNow(w);
        });
        return;
    }
    giveNow(window);
}

void OverlayPool::giveNow(OverlayWindow *window)
{
    if (!window->isTitled()) {
        for (const QPointer<OverlayWindow> &canvas : std::as_const(m_canvases)) {
            if (canvas && canvas->standingBy() && window->frame().contains(canvas->frame()))
                canvas->orderOut();
        }
    }
    window->orderOut();
    window->resetForPool();
    const bool canvas = window->isTitled();
    Windows &kept = canvas ? m_canvases : m_kept;
    kept.removeAll(nullptr);
    const QRect frame = window->frame();
    // A canvas window the user maximised or made full-screen opens no canvas as it was made.
    const bool plain = !canvas || window->windowState() == Qt::WindowNoState;
    const bool wanted = enabled && plain && (canvas ? canvasFrames() : screenFrames()).contains(frame)
                        && !holds(kept, frame);
    if (!wanted) {
        window->deleteLater();
        return;
    }
    kept << window;
    // The user may have resized the canvas window: its store is written again at its frame's size.
    if (canvas && window->backingStore() && window->backingStore()->size() != frame.size())
        prepare(window);
}

void OverlayPool::warm()
{
    m_warmPending = false;
    if (!enabled)
        return;
    // Made once the display server answers: the toolkit waits for its answer as it makes a
    // window, and a server another program holds (a grab) would hold this thread as long.
    if (m_warmAsked)
        return;
    m_warmAsked = true;
    DisplaySync::whenServerAnswers(this, [this] {
        m_warmAsked = false;
        warmNow();
    });
}

void OverlayPool::warmNow()
{
    if (!enabled)
        return;
    m_kept.removeAll(nullptr);
    for (const QRect &frame : screenFrames()) {
        if (holds(m_kept, frame))
            continue;
        OverlayWindow *w = make(frame);
        prepare(w);
        m_kept << w;
    }
    // A canvas window kept for a frame that changed goes.
    const QList<QRect> canvases = canvasFrames();
    dropOthers(m_canvases, canvases);
    // Each screen gets a canvas window ahead of its first canvas, unless one is open there now:
    // turning the overlay itself into the canvas would make a new native window at that moment.
    for (const QRect &content : canvases) {
        if (holds(m_canvases, content) || canvasOpenAt(content))
            continue;
        OverlayWindow *w = make(content, OverlayWindow::Kind::canvas);
        prepare(w);
        m_canvases << w;
    }
}

bool OverlayPool::canvasOpenAt(const QRect &content)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [&](QWidget *widget) {
        const auto *w = qobject_cast<OverlayWindow *>(widget);
        return w && w->isVisible() && w->isTitled() && w->frame() == content;
    });
}

void OverlayPool::warmLater(int delayMs)
{
    if (m_warmPending || !enabled)
        return;
    m_warmPending = true;
    QTimer::singleShot(delayMs, this, [this] { warm(); });
}

// Writes every page of the window's backing store once at the window's size, without showing
// it, and has the X server read it once: the first capture on the window paints into memory the
// process already has, and the server shows it from memory it has mapped. (The system makes each
// new page on first touch, and at 4K that costs more than the whole paint.) The store is written
// a band at a time, one band in each turn of the event loop.
void OverlayPool::prepare(OverlayWindow *window)
{
    QBackingStore *store = window->backingStore();
    if (!store)
        return;
    store->resize(window->size());
    // A hidden widget keeps its geometry to itself: the native window gets it now, not at the show.
    if (QWindow *handle = window->windowHandle())
        handle->setGeometry(window->geometry());
    m_preparing.removeIf([&](const Preparing &p) { return p.window == window; });
    m_preparing.append({window, 0});
    if (!m_prepareQueued) {
        m_prepareQueued = true;
        QTimer::singleShot(0, this, &OverlayPool::prepareNext);
    }
}

void OverlayPool::prepareNext()
{
    m_prepareQueued = false;
    // Only a window still in the pool is written: one taken out shows what its capture paints.
    m_preparing.removeIf([this](const Preparing &p) {
        return !p.window || !(m_kept.contains(p.window) || m_canvases.contains(p.window)) || !p.window->backingStore();
    });
    if (m_preparing.isEmpty())
        return;
    Preparing &next = m_preparing.first();
    QBackingStore *store = next.window->backingStore();
    const QSize size = store->size();
    const double ratio = next.window->devicePixelRatioF();
    const qint64 rowBytes = std::max<qint64>(1, qint64(std::ceil(size.width() * ratio)) * 4 * qint64(std::ceil(ratio)));
    const int rows = int(std::clamp<qint64>(prepareBandBytes / rowBytes, 1, std::max(size.height(), 1)));
    const QRect band(0, next.row, size.width(), std::min(rows, size.height() - next.row));
    if (!band.isEmpty()) {
        store->beginPaint(band);
        if (QPaintDevice *device = store->paintDevice())
            fillBlack(device, band, ratio);
        store->endPaint();
    }
    next.row += std::max(band.height(), 1);
    if (next.row >= size.height() && QApplication::activePopupWidget()) {
        // Showing a window closes every popup of the application (a menu the user has open, the
        // toolbar's panel): the mapping waits until none is open.
        m_prepareQueued = true;
        QTimer::singleShot(popupWaitMs, this, &OverlayPool::prepareNext);
        return;
    }
    if (next.row >= size.height()) {
        // The X server maps the store's shared memory on its first read, page by page, and at
        // 4K that took longer than the rest of showing the window. A scroll by nothing makes it
        // read the whole store now, into the window's server-side copy.
        store->scroll(QRegion(QRect(QPoint(), size)), 0, 0);
        next.window->mapOutOfSight();
        m_preparing.removeFirst();
    }
    if (!m_preparing.isEmpty()) {
        m_prepareQueued = true;
        QTimer::singleShot(0, this, &OverlayPool::prepareNext);
    }
}

bool OverlayPool::preparing(const OverlayWindow *window) const
{
    return std::any_of(m_preparing.cbegin(), m_preparing.cend(), [&](const Preparing &p) {
        return p.window == window && (m_kept.contains(p.window) || m_canvases.contains(p.window));
    });
}

void OverlayPool::screensChanged()
{
    dropOthers(m_kept, screenFrames());
    dropOthers(m_canvases, canvasFrames());
    warmLater(200);
}

void OverlayPool::clear()
{
    for (const auto &w : std::as_const(m_kept) + std::as_const(m_canvases) + std::as_const(m_giving)) {
        if (w)
            w->deleteLater();
    }
    m_kept.clear();
    m_canvases.clear();
    m_giving.clear();
}
