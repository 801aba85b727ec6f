#include "CanvasRoom.h"

#include "Detail.h"

#include "app/PreferenceReaders.h"
#include "capture/OverlayView.h"
#include "document/NoteLayout.h"
#include "platform/WindowFrame.h"

#include <cmath>

namespace Autopilot::CanvasRoom {

QString besideUnchecked(QSize screen, QSizeF shot)
{
    // The self-check's overlay covers the staged screen, and its canvas is fitted to it.
    const QRectF whole(QPointF(0, 0), QSizeF(screen));
    const OverlayView::CanvasFrames frames =
        OverlayView::canvasLayout(QRectF(QPointF(0, 0), shot), whole, whole, WindowFrame::titleBarHeight(),
                                  OverlayView::openingRailSetting(), Prefs::railThumb());
    if (frames.notesBeside)
        return {};
    const QString why =
        NoteLayout::isWide(shot.width(), shot.height())
            ? QStringLiteral("it is at least 2.5 times as wide as high")
            : QStringLiteral("there it is shown at %1 %")
                  .arg(Detail::text(std::round(frames.shot.width() / std::max(shot.width(), 1.0) * 1000) / 10));
    return QStringLiteral("not checked: a %1 x %2 pt screen leaves the canvas %3 x %4 pt, where a %5 x %6 pt shot has its "
                          "comment above it: %7")
        .arg(Detail::text(screen.width()), Detail::text(screen.height()), Detail::text(frames.area.width()),
             Detail::text(frames.area.height()), Detail::text(shot.width()), Detail::text(shot.height()), why);
}

} // namespace Autopilot::CanvasRoom
