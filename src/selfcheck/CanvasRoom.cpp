#include "CanvasRoom.h"

#include "app/PreferenceReaders.h"
#include "capture/OverlayView.h"
#include "document/NoteLayout.h"
#include "export/TextLayout.h"
#include "platform/WindowFrame.h"

#include <algorithm>
#include <cmath>

namespace Autopilot::CanvasRoom {
namespace {
// What every caller of the layout holds back from an area's height.
constexpr double heldBack = 60;
} // namespace

QSizeF area(QSize screen)
{
    // The self-check's overlay covers the staged screen, and its canvas is fitted to it. The area
    // is the same whatever shot the canvas opens with.
    const QRectF whole(QPointF(0, 0), QSizeF(screen));
    const OverlayView::CanvasFrames frames =
        OverlayView::canvasLayout(QRectF(0, 0, 1, 1), whole, whole, WindowFrame::titleBarHeight(),
                                  OverlayView::openingRailSetting(), Prefs::railThumb());
    return frames.area.size();
}

double besideWidth(double k)
{
    return 104 * std::max(k, 1.0) + NoteLayout::narrowestColumn * k + 8;
}

double aboveWidth()
{
    return 240;
}

double shotHeightIn(double areaHeight, double kept)
{
    return std::max(areaHeight - 300 - heldBack, std::min(areaHeight - kept - heldBack, NoteLayout::shortRoom));
}

double inset(double areaWidth, double k)
{
    return std::min(0.04 * areaWidth, NoteLayout::largestInset * k);
}

double keptForAbove(double areaWidth, double k)
{
    return std::ceil(inset(areaWidth, k) + 80 * k) + 1 + NoteLayout::leastRoomBelowAbove;
}

double textHeight(const QString &text, const QString &font, double k, double width)
{
    Item item;
    item.kind = ItemKind::text;
    item.string = text;
    item.font = font;
    item.width = width;
    item.side = TextSide::right;
    item.size = Item::defaultSize;
    return TextLayout(item, k).frame().height();
}

double lineHeight(const QString &font, double k)
{
    Item item;
    item.kind = ItemKind::text;
    item.font = font;
    return TextLayout::lineHeight(TextLayout::font(item, k));
}

} // namespace Autopilot::CanvasRoom
