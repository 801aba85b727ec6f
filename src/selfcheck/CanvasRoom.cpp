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
// Where a shot's comment goes, as the rule for the note side puts it (the self-check's copy, not
// the note layout's constants): with `extra` kept under the shot besides 300 pt kept above and
// below it, a shot is shown at most at its own size and at least at 2 % of it; notes above leave
// it the canvas's width less 240 pt, a column beside it the width less 104 pt (times the text
// scale, at least the standard one), a column of 340 pt (times the text scale) and 8 pt. A shot
// at least 2.5 times as wide as high has its comment above it; any other goes beside its column
// unless that shows it at less than nine tenths of the size notes above would.
constexpr double extra = 60, keptAboveBelow = 300;
constexpr double aboveRoom = 240, column = 340, columnRoom = 104, columnEdge = 8;
constexpr double wideRatio = 2.5, nineTenths = 0.9, leastScale = 0.02;

double clampScale(double s)
{
    return std::max(leastScale, std::min(1.0, s));
}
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

bool BesideRule::besideChosen() const
{
    return !wide && beside >= nineTenths * above;
}

BesideRule besideRule(QSizeF room, QSizeF shot, double k)
{
    const double w = std::max(shot.width(), 1.0), h = std::max(shot.height(), 1.0);
    const double vertical = (room.height() - keptAboveBelow - extra) / h;
    BesideRule rule;
    rule.above = clampScale(std::min(vertical, (room.width() - aboveRoom) / w));
    rule.beside = clampScale(std::min(vertical, (room.width() - columnRoom * std::max(k, 1.0) - column * k - columnEdge) / w));
    rule.wide = shot.height() > 0 && shot.width() >= wideRatio * shot.height();
    return rule;
}

QString besideUnchecked(QSize screen, QSizeF shot, double k)
{
    const QRectF room = area(screen);
    const BesideRule rule = besideRule(room.size(), shot, k);
    if (rule.besideChosen())
        return {};
    const QString why = rule.wide ? QStringLiteral("it is at least 2.5 times as wide as high")
                                  : QStringLiteral("a column beside it shows it at %1 %, notes above at %2 %")
                                        .arg(Detail::text(std::round(rule.beside * 1000) / 10),
                                             Detail::text(std::round(rule.above * 1000) / 10));
    return QStringLiteral("not checked: a %1 x %2 pt screen leaves the canvas %3 x %4 pt, where a %5 x %6 pt shot has its "
                          "comment above it: %7")
        .arg(Detail::text(screen.width()), Detail::text(screen.height()), Detail::text(room.width()),
             Detail::text(room.height()), Detail::text(shot.width()), Detail::text(shot.height()), why);
}

} // namespace Autopilot::CanvasRoom
