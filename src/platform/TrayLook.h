#pragma once
#include <QColor>
#include <QRect>

#include <optional>

// What the tray around our icon looks like, so that the icon's glyph is drawn in a colour that
// reads there. On X11 with an XEmbed tray: the colour the tray asks symbolic icons to take
// (_NET_SYSTEM_TRAY_COLORS, which GNOME's, Xfce's and MATE's trays set), else the panel's own
// colour as it shows on screen around the icon. Main thread only.
namespace TrayLook {
// The foreground colour the tray gives its symbolic icons; nothing when it names none (or no
// XEmbed tray runs).
std::optional<QColor> symbolicColour();
// The colour of the panel around an icon shown at icon (global, device-independent pixels): the
// most common colour of the panel's pixels beside it on screen, the icon's own left out; nothing
// when nothing around it can be read.
std::optional<QColor> panelColour(const QRect &icon);
// The glyph colour that reads on a background: light on a dark one, dark on a light one.
QColor glyphOn(const QColor &background);
} // namespace TrayLook
