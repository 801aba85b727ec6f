/*
 * Drives the rail's pinch gesture directly, as a run of pinch steps with a factor at a point
 * followed by one ending call, and checks how the thumbnails grow and shrink. The pinches start
 * from the two-column rail, 334 wide, that the menu step leaves. They check that a pinch out grows
 * the first thumbnail a little at a time, that a pinch in keeps the thumbnail under the fingers
 * there, that growing past one column widens the rail, and that shrinking to the smallest size
 * brings back the dragged width. railPinchSteps then drags the edge back to one column and resets
 * the rail's size.
 */
#include "RailColumns.h"

#include "Autopilot.h"
#include "ClickThrough.h"
#include "Detail.h"
#include "Lookups.h"
#include "PageSteps.h"
#include "RailMeasures.h"

#include "app/PreferenceReaders.h"
#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "capture/OverlayView.h"
#include "rail/PageRail.h"
#include "rail/RailThumb.h"

#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <limits>

namespace Autopilot {
namespace {
using namespace Detail;
using namespace RailMeasures;

// 0 when the rail shows no thumbnails.
double firstWidth(const CanvasController *c)
{
    const QList<QRectF> frames = c->rail->thumbFrames();
    return frames.isEmpty() ? 0 : frames.first().width();
}

// Each step pinches by factor at the point and then runs after, when it is given; the final call
// with true and 1.0 ends the gesture.
void pinchSteps(CanvasController *c, int count, double factor, QPointF at, const std::function<void()> &after = {})
{
    for (int k = 0; k < count; ++k) {
        c->rail->pinch(false, factor, at);
        if (after)
            after();
    }
    c->rail->pinch(true, 1.0, at);
}

// A thumbnail's card where the rail lays it out, in host coordinates. A thumbnail still gliding
// to that place from the grid before (the pinch out just now changed the columns) is seen short
// of it for a moment; the rail keeps what is under the fingers in its layout, not in a glide's
// passing frame.
QRectF cardInHost(const RailThumb *thumb, const QWidget *host)
{
    const QRectF card = thumb->cardFrame();
    const QPointF topLeft = host->mapFromGlobal(thumb->parentWidget()->mapToGlobal(card.topLeft()));
    return QRectF(topLeft, card.size());
}

// The first thumbnail whose card spans the height y of the host.
RailThumb *thumbAt(const CanvasController *c, double y, const QWidget *host)
{
    // Searched in the rail's order, so where cards overlap the earlier thumbnail wins.
    for (RailThumb *thumb : c->rail->order()) {
        const QRectF card = cardInHost(thumb, host);
        if (card.top() <= y && y <= card.bottom())
            return thumb;
    }
    return nullptr;
}

// The height y of the host, or, when it falls between two rows of thumbnails, the middle of the
// nearest card: the fingers are on a thumbnail.
double onAThumbnail(const CanvasController *c, double y, const QWidget *host)
{
    if (thumbAt(c, y, host))
        return y;
    double nearest = y, best = std::numeric_limits<double>::max();
    for (const RailThumb *thumb : c->rail->order()) {
        const QRectF card = cardInHost(thumb, host);
        // The distance to the nearer of the card's top and bottom edges.
        const double d = std::min(std::abs(card.top() - y), std::abs(card.bottom() - y));
        if (d < best) {
            best = d;
            nearest = card.center().y();
        }
    }
    return nearest;
}

int scrolledBy(const CanvasController *c) { return c->rail->scrollArea()->verticalScrollBar()->value(); }

// Steps 28–32: pinching out, under the fingers, past one column, and in to the smallest.
void pinches(Stage &s)
{
    CanvasController *c = s.c;
    QWidget *host = s.host;
    PageSteps::show(c, 0);
    // Scrolled to the top so that the third thumbnail's centre, taken next, is where the fingers
    // are.
    c->rail->scrollTo(0);
    const QList<RailThumb *> order = c->rail->order();
    // Nine thumbnails are needed, so the rail has rows to scroll once the thumbnails grow.
    if (order.size() < 9) {
        check(QStringLiteral("a pinch out grows the thumbnails smoothly, a few points at a time"), false,
              [&] { return text(int(order.size())) + QStringLiteral(" thumbnails"); });
        return;
    }
    const QPointF third = c->rail->centerOfThumb(order.at(2));
    QList<double> widths;
    pinchSteps(c, 40, 1.025, third, [&] { widths.append(firstWidth(c)); });
    QList<double> growths;
    // After 40 steps of 1.025 the first thumbnail must be at least 340 wide, each step growing it
    // by no more than 3.5 in a hundred and never shrinking it.
    bool smooth = !widths.isEmpty() && widths.last() >= 340;
    for (int i = 1; i < widths.size(); ++i) {
        const double g = widths.at(i) / widths.at(i - 1) - 1;
        growths.append(g);
        smooth = smooth && g >= 0 && g <= 0.035;
    }
    check(QStringLiteral("a pinch out grows the thumbnails smoothly, a few in a hundred at a time"), smooth, [&] {
        QList<int> permille;
        for (const double g : growths)
            permille.append(int(g * 1000));
        return text(widths.value(0)) + QStringLiteral(" \u2026 ") + text(widths.value(widths.size() - 1))
               + QStringLiteral(", steps ") + text(permille);
    });

    // Scrolled down 500 so there are rows above the fingers. The point is the rail's middle, at
    // the window's middle height moved onto a card, then mapped into the rail's parent for the
    // pinch.
    c->rail->scrollTo(500);
    const QRectF rail = railFrame(c, host);
    const QPointF p(rail.center().x(), onAThumbnail(c, s.y, host));
    const QPointF pInRail = c->rail->parentWidget()->mapFromGlobal(host->mapToGlobal(p));
    RailThumb *t = thumbAt(c, p.y(), host);
    bool stayed = t != nullptr;
    double drift = 0;
    pinchSteps(c, 12, 0.98, pInRail, [&] {
        if (!t)
            return;
        const QRectF card = cardInHost(t, host);
        // The card may move at most 1 point off the fingers; drift, the largest distance of its
        // centre from them, is only reported.
        stayed = stayed && card.top() - 1 <= p.y() && p.y() <= card.bottom() + 1;
        drift = std::max(drift, std::abs(card.center().y() - p.y()));
    });
    check(QStringLiteral("and the thumbnail under the fingers stays under them"), stayed && scrolledBy(c) > 0, [&] {
        return QStringLiteral(" drift ") + text(drift) + QStringLiteral(" scrolled ") + text(scrolledBy(c));
    });

    // Twelve steps of 1/0.98 undo the twelve of 0.98 just made, so the pinch out starts from the
    // larger size grown before.
    pinchSteps(c, 12, 1 / 0.98, pInRail);
    check(QStringLiteral("past one column of them the rail widens with them, and the size is remembered"),
          c->rail->shape.columns == 1 && c->rail->width() == firstWidth(c) + 52 && c->rail->width() > 334
              && Prefs::railThumb() == c->railThumb && c->railAsked == 334,
          [&] {
              return text(railFrame(c, host)) + QLatin1Char(' ') + text(c->rail->shape.columns) + QLatin1Char(' ')
                     + text(Prefs::railThumb());
          });
    PageSteps::writeSettledPicture(c, host, QStringLiteral("8e-rail-pinched"));

    // Sixty steps of 0.97 take the thumbnails to their 96-point floor, and the rail back to 334
    // with two columns.
    pinchSteps(c, 60, 0.97, third);
    check(QStringLiteral("a pinch in shrinks them to the smallest, more columns fitting, and the rail is back to the "
                         "width it was dragged to"),
          c->railThumb == 96 && c->rail->width() == 334 && c->rail->shape.columns == 2 && firstWidth(c) == 96, [&] {
              return text(c->railThumb) + QLatin1Char(' ') + text(railFrame(c, host)) + QLatin1Char(' ')
                     + text(c->rail->shape.columns);
          });
    c->scaleRailThumbnails(132 / c->railThumb, true);
}
} // namespace

void railPinchSteps(Stage &s)
{
    CanvasController *c = s.c;
    QWidget *host = s.host;
    pinches(s);

    // Pressed 3 points inside the 334-point rail's right end and dragged to 181, for a 184-point
    // rail of one column. The rows must match those kept in the third-column step.
    clickThrough(host, QPointF(331, s.y), QPointF(181, s.y), false);
    check(QStringLiteral("dragging the edge back gives one column again"),
          c->rail->shape.columns == 1 && c->rail->width() == 184 && Prefs::railWidth() == 184
              && scrollFrame(c, host).x() == 184 && clearOfRail(c, host) && c->railRowIDs() == s.rows1,
          [&] {
              return text(c->rail->shape.columns) + QLatin1Char(' ') + text(railFrame(c, host)) + QLatin1Char(' ')
                     + text(scrollFrame(c, host)) + QLatin1Char(' ') + text(PageSteps::shotInHost(c));
          });
    // The size is reset so that what follows does not start from this drag.
    c->resetRailSize();
}

} // namespace Autopilot
