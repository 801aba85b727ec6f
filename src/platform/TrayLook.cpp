#include "platform/TrayLook.h"

#include <cmath>

namespace TrayLook {

QColor glyphOn(const QColor &background)
{
    // Relative luminance of sRGB (the panel colours are sRGB): half way is the turning point.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double y = 0.2126 * linear(background.redF()) + 0.7152 * linear(background.greenF())
                     + 0.0722 * linear(background.blueF());
    // White and the near-black below contrast alike with a background of luminance 0.2.
    return y < 0.2 ? QColor(Qt::white) : QColor(0x1e, 0x1e, 0x1e);
}

} // namespace TrayLook
