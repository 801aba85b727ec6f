/*
 * Drives the rail's edge with scripted mouse presses, moves and releases on the overlay window,
 * and after each step checks the rail's width, column count, pointer shape, saved width and where
 * the canvas sits. railColumns makes sure there is a controller, an overlay host and a window,
 * builds one Stage holding them, the folder and the window's middle height, and runs the edge,
 * grid and pinch steps in that order on it. Later steps rely on what earlier ones leave behind:
 * the row order kept in the Stage, and a rail set to three columns at 484 points. newCanvasLayout
 * works from fixed frames alone, without the window.
 */
#include "RailColumns.h"

#include "Autopilot.h"
#include "ClickThrough.h"
#include "Detail.h"
#include "Lookups.h"
#include "PageSteps.h"
#include "RailMeasures.h"
#include "ScriptedInput.h"

#include "app/PreferenceReaders.h"
#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "capture/OverlayView.h"
#include "platform/ReduceMotion.h"
#include "rail/PageRail.h"
#include "rail/RailEdge.h"

#include <QSet>

namespace Autopilot {
namespace {
using namespace Detail;
using namespace RailMeasures;

// The widget under (x, y) in the host, after x, for the detail of a failed check.
QString hitAt(QWidget *host, double x, double y)
{
    return text(x) + QStringLiteral(": ") + describe(widgetAt(host, QPointF(x, y)));
}

// Steps 8–11: the edge dragged from 181 to 521, five points at a time.
void dragToThreeColumns(Stage &s)
{
    CanvasController *c = s.c;
    QWidget *host = s.host;
    QList<double> widths;
    QList<int> columns;
    QList<int> glides;
    // The press at 181 lands on the edge 3 points left of the rail's 184-point right end, so each
    // move at x should give a rail x + 3 wide: 246 gives 249, 521 gives 524.
    sendMouse(c->railEdge, host, QEvent::MouseButtonPress, QPointF(181, s.y));
    // 68 moves, from 186 to 521.
    for (int x = 186; x <= 521; x += 5) {
        // Kept so that a change in column count on this move can be seen, and the gliding count
        // read just after it.
        const int before = c->rail->shape.columns;
        sendMouse(c->railEdge, host, QEvent::MouseMove, QPointF(x, s.y));
        widths.append(c->rail->width());
        columns.append(c->rail->shape.columns);
        if (c->rail->shape.columns != before)
            glides.append(c->rail->glidingCount());
        // The move that gives a rail 249 wide, past one column's width but short of two.
        if (x == 246) {
            const double firstX = c->rail->thumbFrames().isEmpty() ? -1 : c->rail->thumbFrames().first().x();
            check(QStringLiteral("halfway to two columns the rail is as wide as dragged, its one column centred"),
                  c->rail->width() == 249 && grid(c, 1, 132) && firstX == 48 && scrollFrame(c, host).x() == 249
                      && clearOfRail(c, host),
                  [&] { return text(c->rail->thumbFrames()) + QLatin1Char(' ') + text(scrollFrame(c, host)); });
            PageSteps::writeSettledPicture(c, host, QStringLiteral("8c-rail-between-columns"));
        }
    }
    sendMouse(c->railEdge, host, QEvent::MouseButtonRelease, QPointF(521, s.y));

    // A drag that follows the pointer grows the width by exactly 5 on each move, so every other
    // step is collected here, and no width may repeat.
    QList<double> off;
    bool steady = widths.size() >= 51;
    for (int i = 1; i < widths.size(); ++i)
        if (widths.at(i) - widths.at(i - 1) != 5)
            off.append(widths.at(i) - widths.at(i - 1));
    steady = steady && off.isEmpty() && QSet<double>(widths.begin(), widths.end()).size() == widths.size();
    check(QStringLiteral("the edge follows the pointer point by point, never jumping to a whole column"), steady, [&] {
        return text(widths.mid(0, 8)) + QStringLiteral(" \u2026 ") + text(off);
    });

    // Column counts in the order they first appear, so {1, 2, 3} means one came first, then two,
    // then three.
    QList<int> distinct;
    for (const int n : columns)
        if (!distinct.contains(n))
            distinct.append(n);
    // The column count recorded at a given width, or -1 when no move gave that width. 334 (pointer
    // at 331) must already show two columns and 329 (pointer at 326) still one.
    const auto columnsAt = [&](double width) {
        const qsizetype i = widths.indexOf(width);
        return i < 0 ? -1 : columns.at(i);
    };
    check(QStringLiteral("columns come one at a time as they fit: one, two, three"),
          distinct == QList<int>{1, 2, 3} && columnsAt(334) == 2 && columnsAt(329) == 1,
          [&] { return text(distinct); });
    // Exactly two changes of column count, each with more than 3 thumbnails gliding. With reduced
    // motion turned on, the check passes whatever the glides were.
    const bool glided = glides.size() == 2 && glides.at(0) > 3 && glides.at(1) > 3;
    check(QStringLiteral("and the thumbnails glide to their new places when they do"),
          ReduceMotion::isOn() || glided, [&] { return text(glides); });
}

// Step 19: two new canvases laid out beside rails of 184 and 517 points.
void newCanvasLayout()
{
    // The same shot, starting at x 60, is laid out beside each rail width. A narrower rail must
    // leave it further left than the wider one, and the wider rail must leave it whole at 600
    // points.
    const QRectF screen(0, 0, 1728, 1117);
    const QRectF shot(60, 300, 600, 400);
    const OverlayView::CanvasFrames first = OverlayView::canvasLayout(shot, screen, screen, 28, 184, 132);
    const OverlayView::CanvasFrames second = OverlayView::canvasLayout(shot, screen, screen, 28, 517, 132);
    check(QStringLiteral("a new canvas places its shot clear of the wider rail, at full size"),
          second.shot.x() >= 541 && second.shot.width() == 600 && second.shot.right() <= second.content.width()
              && first.shot.x() >= 184 && second.shot.x() > first.shot.x(),
          [&] {
              return text(first.content) + QLatin1Char(' ') + text(first.shot) + QLatin1Char(' ') + text(second.content)
                     + QLatin1Char(' ') + text(second.shot);
          });
}
} // namespace

void railEdgeSteps(Stage &s)
{
    CanvasController *c = s.c;
    OverlayView *host = s.host;
    // The next check expects this reset size: one column, 184 wide.
    c->resetRailSize();
    // The drag below ends at 524, so the window must leave at least that much room.
    const double r = room(host);
    check(QStringLiteral("the window has room for a rail of three columns and some"), r >= 524 && r >= 148,
          [host] { return text(host->width()); });
    if (!c->pages.isEmpty() && c->currentPage != 0)
        PageSteps::show(c, 0);
    PageSteps::writeSettledPicture(c, host, QStringLiteral("8b-rail-one-column"));
    // Row order and picture keys before the drag. The order is compared after it and again in the
    // grid steps; the keys show whether any picture was made again.
    s.rows0 = c->railRowIDs();
    s.pictures0 = pictureKeys(c);

    // The edge must reach left of 174 and right of 184, be at least 20 points wide and run the
    // full height of the host.
    const QRectF edge = edgeFrame(c, host);
    check(QStringLiteral("the rail starts one column wide, with an edge to drag"),
          c->rail->shape.columns == 1 && c->rail->width() == 184 && !c->railEdge->isHidden() && edge.left() < 174
              && edge.right() > 184 && edge.width() >= 20 && edge.height() == host->height(),
          [&] {
              return text(c->rail->shape.columns) + QLatin1Char(' ') + text(railFrame(c, host)) + QLatin1Char(' ')
                     + text(edge);
          });
    // 154 must fall outside the edge, and 204 on the canvas's scroll view or its viewport.
    QWidget *at154 = widgetAt(host, QPointF(154, s.y));
    QWidget *at204 = widgetAt(host, QPointF(204, s.y));
    const bool document = at204 == c->scrollView || at204 == c->scrollView->viewport();
    check(QStringLiteral("the edge takes the press from the gap and from a few points either side of it"),
          allHit({172, 179, 184, 190}, s.y, host, c->railEdge) && at154 != c->railEdge && document, [&] {
              QStringList hits;
              for (const double x : {172.0, 179.0, 184.0, 190.0, 154.0, 204.0})
                  hits.append(hitAt(host, x, s.y));
              return hits.join(QStringLiteral(", "));
          });
    // At 181 the pointer must show the two-way column arrows; over the canvas at 204 it must not.
    const std::optional<CursorKind> at181 = c->cursorKindOver(widgetAt(host, QPointF(181, s.y)));
    const std::optional<CursorKind> over204 = c->cursorKindOver(at204);
    check(QStringLiteral("and the pointer shows the column arrows there, both ways while it can go either way"),
          at181 == CursorKind::columnResize && over204 != CursorKind::columnResize,
          [&] { return cursorName(at181) + QStringLiteral(", ") + cursorName(over204); });

    dragToThreeColumns(s);
    // 524 is the rail width reached by the release at 521.
    check(QStringLiteral("the width is remembered"), Prefs::railWidth() == 524 && c->railAsked == 524,
          [] { return text(Prefs::railWidth()); });
    check(QStringLiteral("the thumbnails are a grid of three, centred, in the same order"),
          grid(c, 3, 132) && c->railRowIDs() == s.rows0 && c->rail->count() == c->pages.size(),
          [c] { return text(c->rail->thumbFrames()); });
    const QRectF scroll = scrollFrame(c, host);
    // A sidebar is counted only when the window, less the sidebar and a one-column rail, still
    // leaves the canvas its room. The scroll view must then end where the sidebar begins, or at
    // the window's edge when there is none.
    const bool sidebar = host->width() - CanvasController::sidebarWidth - CanvasController::oneColumnRail
                         >= CanvasController::canvasRoom;
    const double end = host->width() - (sidebar ? CanvasController::sidebarWidth : 0);
    check(QStringLiteral("the canvas gives up the room, and the shot is still in view"),
          scroll.x() == 524 && scroll.right() == end && clearOfRail(c, host),
          [&] { return text(scroll) + QLatin1Char(' ') + text(PageSteps::shotInHost(c)); });
    check(QStringLiteral("no page's picture is made again for that"), pictureKeys(c) == s.pictures0);
    PageSteps::writeSettledPicture(c, host, QStringLiteral("8d-rail-three-columns"));

    // Pressed 10 points inside the rail's right end and dragged to the window's right edge,
    // further than the canvas allows. The rail must stop at the room left, never below 148, with
    // the canvas kept 520 wide.
    clickThrough(host, QPointF(514, s.y), QPointF(host->width(), s.y), false);
    const double wanted = std::max(room(host), 148.0);
    check(QStringLiteral("the edge stops where the canvas keeps its room, and the arrows then point left only"),
          c->rail->width() == wanted && c->scrollView->width() == 520 && edgeCursor(c) == CursorKind::columnResizeLeft,
          [&] { return text(railFrame(c, host)) + QLatin1Char(' ') + text(scrollFrame(c, host)); });

    // Pressed 3 points inside the right end and dragged to x 20. The rail must stop at 148, one
    // column of 96-point thumbnails.
    clickThrough(host, QPointF(c->rail->width() - 3, s.y), QPointF(20, s.y), false);
    check(QStringLiteral("dragged far left it is one column of thumbnails made narrower to fit, the arrows pointing "
                         "right only"),
          c->rail->width() == 148 && c->rail->shape.columns == 1 && c->railThumb == 96
              && allWidth(c->rail->thumbFrames()) && edgeCursor(c) == CursorKind::columnResizeRight
              && clearOfRail(c, host),
          [&] { return text(railFrame(c, host)) + QLatin1Char(' ') + text(c->railThumb); });

    c->resetRailSize();
    // The grid steps start from this three-column rail, and the window check there expects 484 to
    // be the saved width.
    c->setRailWidth(484, true);
    check(QStringLiteral("dragged to three columns' width it is three columns with nothing to spare"),
          c->rail->shape.columns == 3 && c->rail->width() == 484 && grid(c, 3, 132) && clearOfRail(c, host),
          [&] { return text(c->rail->shape.columns) + QLatin1Char(' ') + text(railFrame(c, host)); });
    newCanvasLayout();
}

void railColumns(CanvasController *c, QWidget *host, const QString &folder)
{
    auto *overlay = qobject_cast<OverlayView *>(host);
    // A missing controller, a host that is not an overlay, or no window ends the run with one
    // failed check. Its detail says "no canvas" only when the controller is missing.
    if (!c || !overlay || !PageSteps::hasWindow(host)) {
        check(QStringLiteral("the rail can be made wider"), false,
              [c] { return c ? QStringLiteral("no window") : QStringLiteral("no canvas"); });
        return;
    }
    // The host's middle height is the pointer's y for every press on the rail and its edge.
    Stage stage{c, overlay, folder, QRectF(host->rect()).center().y(), {}, {}, {}};
    railEdgeSteps(stage);
    railGridSteps(stage);
    railPinchSteps(stage);
}

} // namespace Autopilot
