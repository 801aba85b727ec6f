#pragma once
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

class QScreen;

// One screen as the capture code sees it: its display id, where it lies in Qt's global logical
// coordinates (points), how many device pixels make one point, and the monitor's own pixels.
//
// Qt keeps a screen's top-left corner in root pixels and divides only its size by the scale,
// rounded to whole points: a monitor of 2560 pixels at 1.5 is 1706.67 points wide, and Qt calls
// it 1707. The monitor's pixels are therefore never rebuilt from the geometry; pixelRect holds
// them as the window system states them, and pixelScale is the screen's own scale.
struct ScreenInfo
{
    // The X11 display id: the RandR output id of the monitor, or the atom of the monitor's name
    // when the monitor has no output (a monitor made with xrandr --setmonitor ... none). 0 when
    // the screen cannot be tied to a monitor.
    quint32 displayId = 0;
    QString name;          // QScreen::name()
    QRect geometry;        // logical geometry (points), Qt's global coordinates
    qreal pixelScale = 1;  // QScreen::devicePixelRatio()
    // The monitor in root-window pixels; empty when not known (then pixelSize() and the
    // conversions below fall back on geometry × pixelScale).
    QRect pixelRect;

    bool operator==(const ScreenInfo &) const = default;

    // The Qt screen with this name (or, failing that, this geometry); null when it is gone.
    QScreen *qscreen() const;

    // The monitor's size in pixels: pixelRect's when known, else the geometry times the scale,
    // halves rounded away from zero.
    QSize pixelSize() const;
    // The monitor's rectangle in root pixels (pixelRect, or the one made from the geometry).
    QRect pixels() const;
    // The screen's picture in points: its pixels divided by its scale, from the screen's corner.
    // Up to a pixel off Qt's rounded geometry size either way.
    QSizeF pointSize() const;
    // A point or rectangle in root pixels in Qt's global points, as seen from this screen.
    QPointF toPoints(QPointF rootPixels) const;
    QRectF toPoints(const QRectF &rootPixels) const;

    // The screen as the window system has it now: its monitor's pixels and display id matched
    // by the monitor's name (else by corner and size). Null screens give an empty info.
    static ScreenInfo of(const QScreen *screen);
    // Every screen of the application, in Qt's order, asked of the window system once.
    static QList<ScreenInfo> all();
    // The screen whose monitor holds a point in root pixels, from a list; null when none does.
    static const ScreenInfo *atPixel(const QList<ScreenInfo> &screens, QPoint rootPixel);
};
