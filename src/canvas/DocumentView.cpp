/*
 * Implements the scene behind the canvas: it grows its scene rectangle around new content, keeps a
 * byte-bounded cache of shrunk shot pictures evicted by a use clock, sorts each pointer position
 * into canvas, editing text or neither before handing it to the controller, and pans the view
 * while a drag sits near the viewport edge. Every event goes through the weak controller pointer
 * and is dropped when that is null. Edge panning starts in mouseDragged via edgeCheck, then runs
 * on a timer that reads live pointer state until the button is up or the step falls to zero;
 * mouseUp stops it first.
 */
#include "canvas/DocumentView.h"

#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/MarkSheet.h"
#include "canvas/TextItemView.h"
#include "capture/EdgeResizer.h"
#include "capture/OverlayWindow.h"
#include "platform/PointerButtons.h"
#include "platform/PointerPosition.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

namespace {
// Edge band width in viewport pixels; a view of width 800 pans when x is below 28 or above 772.
constexpr double edgeBand = 28;
// Deepest distance into the band that still speeds up the pan; further out the step stays at 24 ×
// 0.6 = 14.4 per tick.
constexpr double edgeDeepest = 24;
constexpr double edgeRate = 0.6;
constexpr int edgeTickMs = 16;

// The canvas views that the pointer may be over.
CanvasScrollView *scrollViewOf(const DocumentView *doc)
{
    // Only the first attached view counts; with none, or one of another class, callers get null
    // and skip their view work.
    const auto views = doc->views();
    return views.isEmpty() ? nullptr : qobject_cast<CanvasScrollView *>(views.first());
}
} // namespace

LayerItem::LayerItem(QGraphicsItem *parent) : QGraphicsItem(parent)
{
    // The scene skips painting this item; it only groups children.
    setFlag(QGraphicsItem::ItemHasNoContents);
}

DocumentView::DocumentView(QSizeF size, double span, QObject *parent)
    : QGraphicsScene(parent)
    , m_reach(2 * size.width(), 2 * size.height())
{
    // With size 800×600 and span 3 the rectangle is (-800, -600, 2400, 1800), so (0, 0, 800, 600)
    // sits in its middle.
    setSceneRect(-size.width() * (span - 1) / 2, -size.height() * (span - 1) / 2, size.width() * span,
                 size.height() * span);
    // Without an index, each items() query, as in pointerTarget, walks every item.
    setItemIndexMethod(QGraphicsScene::NoIndex);
}

DocumentView::~DocumentView() = default;

MarkSheet *DocumentView::markSheet(QGraphicsItem *container)
{
    // Made on first call only; container is ignored on later calls.
    if (!m_markSheet)
        m_markSheet = std::make_unique<MarkSheet>(container);
    return m_markSheet.get();
}

DocumentView::LiveInput &DocumentView::liveInput()
{
    // A single static shared by every document; tests overwrite its functions in place.
    static LiveInput input{
        [] { return PointerButtons::leftButtonDown(); },
        [] { return PointerPosition::global().toPoint(); },
        [] { return QGuiApplication::queryKeyboardModifiers(); },
    };
    return input;
}

void DocumentView::include(const QRectF &rect)
{
    // isNull means zero width and height; non-finite values would spread into the scene rectangle.
    if (rect.isNull() || !std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width())
        || !std::isfinite(rect.height()))
        return;
    // With reach 1600×1200, rect (0, 0, 100, 100) becomes (-1600, -1200, 3300, 2500).
    const QRectF g = rect.adjusted(-m_reach.width(), -m_reach.height(), m_reach.width(), m_reach.height());
    const QRectF bounds = sceneRect();
    if (bounds.contains(g))
        return;
    CanvasScrollView *view = scrollViewOf(this);
    // The origin is read before the rectangle changes and set back afterwards at the same
    // magnification, so what is on screen does not move.
    const std::optional<QPointF> origin = view ? std::optional(view->origin()) : std::nullopt;
    setSceneRect(bounds.united(g));
    if (view && origin)
        view->setView(view->magnification(), *origin);
}

QImage DocumentView::shrunkCopy(qint64 pictureKey, QSize size)
{
    // Linear scan; a hit needs both the key and the exact size, and refreshes its use stamp.
    for (Shrunk &kept : m_shrunk) {
        if (kept.pictureKey == pictureKey && kept.copy.size() == size) {
            kept.used = ++m_shrunkClock;
            return kept.copy;
        }
    }
    return {};
}

void DocumentView::keepShrunkCopy(qint64 pictureKey, const QImage &copy)
{
    if (copy.isNull())
        return;
    // An older copy with the same key and size is dropped first so it is not counted twice.
    m_shrunk.removeIf([&](const Shrunk &kept) { return kept.pictureKey == pictureKey && kept.copy.size() == copy.size(); });
    m_shrunk.append({pictureKey, copy, ++m_shrunkClock});
    qint64 held = shrunkBytes();
    // The newest copy has the highest stamp, so it is never the one evicted; it stays even when it
    // alone exceeds the budget.
    while (held > shrunkBudget && m_shrunk.size() > 1) {
        const auto oldest = std::min_element(m_shrunk.cbegin(), m_shrunk.cend(),
                                             [](const Shrunk &a, const Shrunk &b) { return a.used < b.used; });
        held -= oldest->copy.sizeInBytes();
        m_shrunk.erase(oldest);
    }
}

qint64 DocumentView::shrunkBytes() const
{
    qint64 held = 0;
    for (const Shrunk &kept : m_shrunk)
        held += kept.copy.sizeInBytes();
    return held;
}

DocumentView::Target DocumentView::pointerTarget(QWidget *view, QPoint windowPoint) const
{
    QWidget *window = view ? view->window() : nullptr;
    if (!window)
        return {};
    // On a resize zone of the canvas window the window's edge handling owns the pointer.
    if (auto *w = qobject_cast<OverlayWindow *>(window); w && w->edges && EdgeResizer::edgeAt(w, windowPoint))
        return {};
    QWidget *hit = window->childAt(windowPoint);
    CanvasScrollView *scroll = scrollViewOf(this);
    // A child widget lying over the canvas, or no scroll view, also yields neither.
    if (!hit || !scroll || (hit != scroll->viewport() && hit != scroll))
        return {};
    // Over the document's own view: a comment's text or the canvas surface.
    const QPointF p = scroll->documentPoint(QPointF(scroll->viewport()->mapFrom(window, windowPoint)));
    // A comment takes the pointer only while it is being typed; over any other the pointer is on
    // the canvas, which lights the comment up. A comment's shape is its bounds; by bounds, the
    // marks under the pointer are not stroked to find their shapes on every move.
    for (QGraphicsItem *item : items(p, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder)) {
        // Any editing comment under the point, not just the topmost item, gives the pointer to
        // text.
        if (const auto *text = dynamic_cast<TextItemView *>(item); text && text->isEditing())
            return {false, true};
    }
    return {true, false};
}

void DocumentView::hover(QWidget *view, QPoint windowPoint, QPointF point, bool wake)
{
    CanvasController *c = controller;
    if (!c)
        return;
    const Target t = pointerTarget(view, windowPoint);
    // The point goes to whichever slot the target chose; the other gets none.
    c->pointerMoved(t.onCanvas ? std::optional(point) : std::nullopt, t.onText ? std::optional(point) : std::nullopt,
                    wake);
}

void DocumentView::mouseMoved(QWidget *view, QPoint windowPoint, QPointF point)
{
    hover(view, windowPoint, point, true);
}

void DocumentView::mouseEntered(QWidget *view, QPoint windowPoint, QPointF point)
{
    hover(view, windowPoint, point, false);
}

void DocumentView::mouseExited()
{
    // Both slots empty tell the controller the pointer is on nothing.
    if (CanvasController *c = controller)
        c->pointerMoved(std::nullopt, std::nullopt, true);
}

void DocumentView::mouseDown(Qt::KeyboardModifiers flags, int clickCount, QPointF point)
{
    if (CanvasController *c = controller)
        c->mouseDown(flags, clickCount, point);
}

void DocumentView::mouseDragged(Qt::KeyboardModifiers flags, QPointF point, QPointF viewPoint)
{
    m_lastDrag = viewPoint;
    if (CanvasController *c = controller)
        c->mouseDragged(flags, point);
    // The controller sees the drag before the edge check may start the timer.
    edgeCheck(viewPoint);
}

void DocumentView::mouseUp(Qt::KeyboardModifiers flags, QPointF point)
{
    // Stopped first so no tick can send a drag after the controller has seen the release.
    stopEdgeTimer();
    if (CanvasController *c = controller)
        c->mouseUp(flags, point);
}

bool DocumentView::keyDown(QKeyEvent *event)
{
    CanvasController *c = controller;
    return c && c->keyDown(event);
}

bool DocumentView::holdsKey(QKeyEvent *event, QWidget *receiver)
{
    CanvasController *c = controller;
    return c && c->holdsKey(event, receiver);
}

void DocumentView::keyUp(QKeyEvent *event)
{
    if (CanvasController *c = controller)
        c->keyUp(event);
}

void DocumentView::flagsChanged(Qt::KeyboardModifiers flags)
{
    if (CanvasController *c = controller)
        c->flagsChanged(flags);
}

// ---- edge panning ----

QPointF DocumentView::edgeDepth(QPointF p, QSizeF size)
{
    const auto depth = [](double v, double max) {
        // Left or top: v = 10 gives 18.
        if (v < edgeBand)
            return edgeBand - v;
        if (v > max - edgeBand)
            return (max - edgeBand) - v;
        return 0.0;
    };
    return {depth(p.x(), size.width()), depth(p.y(), size.height())};
}

QPointF DocumentView::edgeStep(QPointF p, QSizeF size)
{
    const auto step = [](double v, double max) {
        // At v = 10 the step is min(18, 24) × 0.6 = 10.8; past the view, at v = −20, it is capped
        // at 14.4.
        if (v < edgeBand)
            return std::min(edgeBand - v, edgeDeepest) * edgeRate;
        if (v > max - edgeBand) {
            const double d = v - (max - edgeBand);
            // Width 800, v = 795: d = 23, step −13.8; v = 810: d = 38, step −14.4.
            return d > edgeDeepest ? -edgeDeepest * edgeRate : -edgeRate * d;
        }
        return 0.0;
    };
    return {step(p.x(), size.width()), step(p.y(), size.height())};
}

bool DocumentView::edgeTimerRunning() const
{
    return m_edgeTimer && m_edgeTimer->isActive();
}

void DocumentView::edgeCheck(QPointF viewPoint)
{
    CanvasScrollView *view = scrollViewOf(this);
    if (!view)
        return;
    QPointF d = edgeDepth(viewPoint, QSizeF(view->viewport()->size()));
    if (CanvasController *c = controller)
        d = c->edgePanStep(d.x(), d.y());
    if (d.x() != 0 || d.y() != 0) {
        if (!edgeTimerRunning()) {
            // Created once, owned by the scene, and deleted with it.
            if (!m_edgeTimer) {
                m_edgeTimer = new QTimer(this);
                m_edgeTimer->setInterval(edgeTickMs);
                connect(m_edgeTimer, &QTimer::timeout, this, &DocumentView::edgeTick);
            }
            m_edgeTimer->start();
        }
    } else {
        stopEdgeTimer();
    }
}

void DocumentView::stopEdgeTimer()
{
    if (m_edgeTimer)
        m_edgeTimer->stop();
}

void DocumentView::edgeTick()
{
    CanvasScrollView *view = scrollViewOf(this);
    const LiveInput &live = liveInput();
    // A release that never reached mouseUp, or a view or window that went away, ends panning here.
    if (!view || !view->window() || !live.leftButtonDown()) {
        stopEdgeTimer();
        return;
    }
    // The pointer is read live because a still pointer sends no move events while the content
    // slides.
    const QPointF p = QPointF(view->viewport()->mapFromGlobal(live.pointer()));
    QPointF step = edgeStep(p, QSizeF(view->viewport()->size()));
    CanvasController *c = controller;
    if (c)
        step = c->edgePanStep(step.x(), step.y());
    // A step the controller has zeroed ends panning.
    if (step.x() != 0 || step.y() != 0)
        view->pan(step.x(), step.y());
    else
        stopEdgeTimer();
    // The gesture follows the content that slides under the still pointer.
    if (c)
        c->mouseDragged(live.modifiers(), view->documentPoint(p));
}
