#include "CanvasRoom.h"

#include "Detail.h"

#include "app/PreferenceReaders.h"
#include "capture/OverlayView.h"
#include "document/Item.h"
#include "document/RailGrid.h"
#include "history/Recents.h"
#include "platform/WindowFrame.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace Autopilot::CanvasRoom {
namespace {
// The window's columns beside the canvas area: the command sidebar, shown when a one-column
// rail and 520 pt of canvas fit next to it.
constexpr double sidebar = 228, oneColumnRail = 184, leastCanvas = 520;
// The room a comment column beside a shot takes, in the canvas's own measures (the self-check's
// copy, not the note layout's constants): 300 pt kept above the shot and 60 below it, at least
// 240 pt of height left to the shot (a lower canvas fits its shots by other measures), and a
// column of 340 pt with 104 pt and 8 pt around the shot and the column. A shot that the column
// leaves at nine tenths of the size the height allows it, or more, is shown beside its column.
constexpr double keptAboveBelow = 360, leastShotHeight = 240;
constexpr double column = 340, columnRoom = 104, columnEdge = 8;
constexpr double nineTenths = 0.9;
} // namespace

QRectF area(QSize screen)
{
    const QRectF content =
        OverlayView::canvasContent(QRectF(QPointF(0, 0), QSizeF(screen)), WindowFrame::titleBarHeight());
    const double side = content.width() - sidebar - oneColumnRail >= leastCanvas ? sidebar : 0;
    const double rail = Recents::list().isEmpty()
                            ? 0
                            : RailGrid::columns(Prefs::railWidth(), Prefs::railThumb(), content.width() - side).width;
    return QRectF(rail, 0, content.width() - rail - side, content.height());
}

double textScale()
{
    const int index = Prefs::remembersStyle() ? Prefs::styleSizeIndex() : 2;
    return Item::sizeScales[std::size_t(std::clamp(index, 0, 3))];
}

QString besideUnchecked(QSize screen, QSizeF shot, double k)
{
    const QRectF room = area(screen);
    const double kk = std::max(k, 1.0);
    const double height = room.height() - keptAboveBelow;
    const double shown = std::min(1.0, height / std::max(shot.height(), 1.0));
    const double across = std::ceil(nineTenths * shown * shot.width() + (columnRoom + column) * kk + columnEdge);
    if (height >= leastShotHeight && room.width() >= across)
        return {};
    return QStringLiteral("not checked: a %1 x %2 pt screen leaves the canvas %3 x %4 pt, and a %5 x %6 pt shot with "
                          "a comment column beside it needs %7 x %8 pt")
        .arg(Detail::text(screen.width()), Detail::text(screen.height()), Detail::text(room.width()),
             Detail::text(room.height()), Detail::text(shot.width()), Detail::text(shot.height()), Detail::text(across),
             Detail::text(keptAboveBelow + leastShotHeight));
}

} // namespace Autopilot::CanvasRoom
