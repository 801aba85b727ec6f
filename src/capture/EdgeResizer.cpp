/*
 * Lets an overlay window be resized by dragging its edges and corners, and grown to the screen's
 * work area by double-clicking one. handleEvent starts a drag on a left press over an edge band,
 * then consumes the moves and the left release until endResize. Whenever no drag runs,
 * updateCursor keeps the pointer shape matching the edge under it. The geometry comes from the
 * shared Edge rules, which work in a y-up frame, so rectangles pass through up on the way in and
 * down on the way out. Frame margins convert between frame and client geometry, and m_shown
 * records the edge cursor last set so the view's cursor is restored only once.
 */
#include "capture/EdgeResizer.h"

#include "app/SelfCheckFlag.h"
#include "capture/OverlayWindow.h"
#include "platform/PointerPosition.h"
#include "platform/WorkArea.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace {
// The pure edge rules count y upwards; Qt counts it downwards. Flipping the sign of y turns one
// into the other for screen frames; a point in a window is measured from the window's bottom.
QRectF up(const QRectF &r)
{
    // Example: a rect at y 100 with height 50 spans 100..150 downwards and becomes y -150 with
    // height 50, so its bottom edge is now its lowest y.
    return QRectF(r.x(), -(r.y() + r.height()), r.width(), r.height());
}

QRect down(const QRectF &r)
{
    // toAlignedRect rounds outward to whole pixels, so a fractional result is never cut below what
    // the rule computed.
    return QRectF(r.x(), -(r.y() + r.height()), r.width(), r.height()).toAlignedRect();
}

// Opposite corners share a diagonal: top-left and bottom-right use the falling one, top-right and
// bottom-left the rising one.
Qt::CursorShape cursorFor(WindowEdge edge)
{
    switch (edge) {
    case WindowEdge::left:
    case WindowEdge::right:
        return Qt::SizeHorCursor;
    case WindowEdge::top:
    case WindowEdge::bottom:
        return Qt::SizeVerCursor;
    case WindowEdge::topLeft:
    case WindowEdge::bottomRight:
        return Qt::SizeFDiagCursor;
    case WindowEdge::topRight:
    case WindowEdge::bottomLeft:
        return Qt::SizeBDiagCursor;
    }
    return Qt::ArrowCursor;
}

bool resizable(const OverlayWindow *window)
{
    // A window whose minimum equals its maximum cannot change size, so it gets no edges; untitled
    // or full-screen windows get none either.
    return window->isTitled() && window->minimumSize() != window->maximumSize() && !window->isFullScreen();
}

bool hasModalChild(const OverlayWindow *window)
{
    const QWidget *modal = QApplication::activeModalWidget();
    // True only for a modal dialog parented inside this window; a modal in another window leaves
    // these edges active.
    return modal && modal != window && modal->parentWidget() && modal->parentWidget()->window() == window;
}

QScreen *screenOf(const OverlayWindow *window)
{
    if (QScreen *screen = window->screen())
        return screen;
    // May still be null with no screens, which callers check.
    return QGuiApplication::primaryScreen();
}
} // namespace

std::optional<WindowEdge> EdgeResizer::edgeAt(const OverlayWindow *window, QPointF p)
{
    if (!resizable(window) || SelfCheckFlag::isSet() || hasModalChild(window))
        return std::nullopt;
    const QSizeF size = window->size();
    // EdgeGrab measures y from the window's bottom: a point 10 px below the top of a 400 px tall
    // window is passed as y 390.
    return EdgeGrab::edge(QPointF(p.x(), size.height() - p.y()), size, EdgeGrab::canvas());
}

QRect EdgeResizer::innerRect(const QWidget *view, const QRect &rect)
{
    const auto *window = qobject_cast<const OverlayWindow *>(view->window());
    if (!window || !resizable(window))
        return rect;
    const EdgeGrab grab = EdgeGrab::canvas();
    const QRectF inner = EdgeGrab::innerRect(window->size(), grab.inside, grab.top);
    // y up in the window: the bottom band is below inner, the top band above it.
    const QRect innerDown(int(inner.x()), int(grab.top), int(inner.width()), int(inner.height()));
    // Mapped into the view's own coordinates, so the clipped rectangle can be used by the view
    // directly.
    const QRect inView(view->mapFrom(window, innerDown.topLeft()), innerDown.size());
    const QRect cut = rect & inView;
    // An empty intersection becomes a 0x0 rect at the origin.
    return cut.isEmpty() ? QRect(0, 0, 0, 0) : cut;
}

bool EdgeResizer::handleEvent(QEvent *event, OverlayWindow *window)
{
    const QEvent::Type type = event->type();
    if (m_resizing) {
        // The cast is used only in the mouse cases below; the default returns without touching it.
        auto *mouse = static_cast<QMouseEvent *>(event);
        switch (type) {
        case QEvent::MouseMove:
            // Holding Alt resizes about the centre.
            dragTo(window, mouse->globalPosition(), mouse->modifiers() & Qt::AltModifier);
            return true;
        case QEvent::MouseButtonRelease:
            if (mouse->button() == Qt::LeftButton)
                endResize(window);
            return true;
        case QEvent::MouseButtonPress:
            return false; // a second press during the resize is not ours
        // Ends the drag, then falls through so the double-click is handled below as one that
        // starts nothing yet, possibly extending to the screen.
        case QEvent::MouseButtonDblClick:
            endResize(window);
            break;
        default:
            return false;
        }
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPointF p = mouse->position();
    const std::optional<WindowEdge> edge = edgeAt(window, p);
    if (!edge)
        return false;
    // A press outside the window's rect is left to others even when edgeAt found an edge for it.
    if (!QRectF(QPointF(0, 0), QSizeF(window->size())).contains(p))
        return false;
    if (!window->isActiveWindow()) {
        window->raise();
        window->activateWindow();
    }
    if (type == QEvent::MouseButtonDblClick)
        extendToScreen(window, *edge);
    else
        beginResize(window, *edge, mouse->globalPosition());
    return true;
}

void EdgeResizer::beginResize(OverlayWindow *window, WindowEdge edge, QPointF globalStart)
{
    m_edge = edge;
    m_start = globalStart;
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    m_startFrame = frame;
    // Frame minus client on each side: a 30 px title bar with no borders gives (0, 30, 0, 0).
    // Adding these to the minimum client size lets the frame-level rules respect it.
    m_margins = QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                         frame.bottom() - client.bottom());
    const QSize min = window->minimumSize();
    m_minimum = QSize(min.width() + m_margins.left() + m_margins.right(),
                      min.height() + m_margins.top() + m_margins.bottom());
    QScreen *screen = screenOf(window);
    m_noLimit = !screen;
    // The work area's top flipped into the y-up frame (a top at 25 gives -25) is Edge::resize's
    // limit; with no screen, m_noLimit is set instead.
    m_limit = screen ? -double(WorkArea::of(screen).top()) : 0;
    m_resizing = true;
    showEdgeCursor(window, edge);
}

void EdgeResizer::dragTo(OverlayWindow *window, QPointF global, bool fromCentre)
{
    // Measured from the press point and the starting frame, not the last move; y is negated, so
    // dragging 20 px down gives delta y -20.
    const QPointF delta(global.x() - m_start.x(), -(global.y() - m_start.y()));
    const QRectF next = Edge::resize(m_edge, fromCentre, m_limit, m_noLimit, up(QRectF(m_startFrame)), delta,
                                     QSizeF(m_minimum));
    const QRect client = down(next).marginsRemoved(m_margins);
    // Geometry is set only when it changes, sparing a request per unchanged move.
    if (client != window->geometry())
        window->setGeometry(client);
    showEdgeCursor(window, m_edge);
}

void EdgeResizer::endResize(OverlayWindow *window)
{
    m_resizing = false;
    // The pointer may no longer be over an edge once the drag ends, so the cursor is worked out
    // afresh.
    setCursor(window);
}

void EdgeResizer::extendToScreen(OverlayWindow *window, WindowEdge edge)
{
    QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    // The work area is flipped too, so both rectangles reach Edge::extend in the same y-up frame.
    const QRectF grown = Edge::extend(edge, up(QRectF(frame)), up(QRectF(WorkArea::of(screen))));
    window->setGeometry(down(grown).marginsRemoved(margins));
    setCursor(window);
}

void EdgeResizer::setCursor(OverlayWindow *window)
{
    const QPoint p = window->mapFromGlobal(PointerPosition::global().toPoint());
    if (const auto edge = edgeAt(window, p)) {
        showEdgeCursor(window, *edge);
        return;
    }
    // Cleared before choosing the view or arrow cursor, so updateCursor knows no edge cursor is
    // showing.
    m_shown.reset();
    if (window->rect().contains(p))
        showViewCursor(window, p);
    else if (window->windowHandle())
        window->windowHandle()->setCursor(Qt::ArrowCursor);
}

void EdgeResizer::updateCursor(QEvent *event, OverlayWindow *window)
{
    const QEvent::Type type = event->type();
    const bool leftUp = type == QEvent::MouseButtonRelease
                        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    if (!(leftUp || type == QEvent::MouseMove || type == QEvent::Enter || type == QEvent::Leave))
        return;
    // During a drag, dragTo keeps the edge cursor; changing it here would flicker.
    if (m_resizing)
        return;
    // Where the event says the pointer is: asking the X server is a round trip, which waits
    // behind whatever the server has still to do (a freshly shown window's whole picture at
    // 4K). Only a Leave says nothing.
    const QPoint global = event->isSinglePointEvent()
                              ? static_cast<QSinglePointEvent *>(event)->globalPosition().toPoint()
                              : PointerPosition::global().toPoint();
    const QPoint p = window->mapFromGlobal(global);
    const bool inside = window->rect().contains(p);
    // An active window keeps edge cursors tracking even when the pointer is outside its rect, and
    // then falls back to the arrow.
    const bool key = window->isActiveWindow();
    if (inside || key) {
        if (const auto edge = edgeAt(window, p)) {
            showEdgeCursor(window, *edge);
            return;
        }
        // No edge cursor was set, so the view's own cursor is already in place and nothing needs
        // resetting.
        if (!m_shown)
            return;
        m_shown.reset();
        if (inside) {
            showViewCursor(window, p);
            return;
        }
    } else {
        if (!m_shown)
            return;
        m_shown.reset();
    }
    if (key && window->windowHandle())
        window->windowHandle()->setCursor(Qt::ArrowCursor);
}

void EdgeResizer::showEdgeCursor(OverlayWindow *window, WindowEdge edge)
{
    m_shown = edge;
    if (window->windowHandle())
        window->windowHandle()->setCursor(cursorFor(edge));
}

// Back to the cursor of the view under the pointer.
void EdgeResizer::showViewCursor(OverlayWindow *window, QPoint point)
{
    // The cursor of the deepest child under the point, else the window's own.
    const QWidget *view = window->childAt(point);
    if (window->windowHandle())
        window->windowHandle()->setCursor(view ? view->cursor() : window->cursor());
}
