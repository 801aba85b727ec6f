#include "CanvasRoom.h"

#include "Detail.h"

#include "app/PreferenceReaders.h"
#include "capture/OverlayCanvas.h"
#include "capture/OverlayView.h"
#include "document/Item.h"
#include "document/NoteLayout.h"
#include "document/RailGrid.h"
#include "history/Recents.h"
#include "platform/WindowFrame.h"

#include <QGuiApplication>

#include <algorithm>

namespace Autopilot::CanvasRoom {
namespace {
// The window's columns beside the canvas area: the command sidebar, shown when a one-column
// rail and 520 pt of canvas fit next to it.
constexpr double sidebar = 228, oneColumnRail = 184, leastCanvas = 520;
constexpr double fitExtra = 60;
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

bool besideFits(QSizeF shot, const QRectF &room, double k)
{
    const double wrapped = OverlayCanvas::wrappedToolbar ? OverlayCanvas::wrappedToolbar(room.width()) : 0;
    return NoteLayout::side(shot, room.size(), fitExtra, k, wrapped) == NoteLayout::Side::beside;
}

QString tooSmallForBeside(QSizeF shot, const QRectF &room)
{
    return QStringLiteral("not checked: a canvas area of %1 x %2 pt is too small for a comment column beside a "
                          "%3 x %4 pt shot")
        .arg(Detail::text(room.width()), Detail::text(room.height()), Detail::text(shot.width()),
             Detail::text(shot.height()));
}

} // namespace Autopilot::CanvasRoom
