#pragma once
#include <QPointF>

class QImage;
class QPainter;

// A picture made at the screen's scale (its pixel ratio that of the painter) is drawn one picture
// pixel to one device pixel. The raster engine still takes its scaling path for it at a fractional
// scale, which works out where each pixel comes from: at 1.5, three times as long as a copy of the
// rows. Drawn through here, it is copied as rows instead, moved to the device pixel its corner
// falls on (rounded as the engine rounds it).
namespace DevicePixelCopy {
// Draws picture with its top left corner at at, in painter's coordinates, within the painter's
// clip and at its opacity and composition mode. A painter that does more than scale by the
// picture's pixel ratio and move, or that does not paint to pixels, draws it as drawImage does.
void draw(QPainter &painter, const QPointF &at, const QImage &picture);
} // namespace DevicePixelCopy
