#pragma once
#include <QColor>
#include <QList>
#include <QRect>

#include <optional>

// What the tray around our icon looks like, so that the icon's glyph is drawn in a colour that
// reads there. On X11 with an XEmbed tray: the colour the tray asks symbolic icons to take
// (_NET_SYSTEM_TRAY_COLORS, which GNOME's, Xfce's and MATE's trays set), else the panel's own
// colour as it shows on screen around the icon.
namespace TrayLook {
// The tray at one look.
struct Seen
{
    QRect icon;          // where the icon shows, in the root window's pixels; empty when nowhere
    bool looked = false; // the colours below were read
    // The foreground colour the tray gives its symbolic icons; nothing when it names none (or no
    // XEmbed tray runs).
    std::optional<QColor> symbolic;
    // The colour of the panel around the icon: the most common colour of the panel's pixels beside
    // it on screen, the icon's own left out; nothing when nothing around it can be read.
    std::optional<QColor> panel;
    // A window of ours lay over the panel beside the icon (a capture's overlay, say): the panel's
    // colour could not be read, and panel is empty for that reason.
    bool oursOver = false;
};

// Where the icon's window (its native id; 0 for none) shows; and, when look is set or the icon
// is no longer where lastSeen says, the tray's colours around it. ownWindows are our top-level
// windows, whose pixels are never taken for the panel's. Makes blocking round trips to the window
// system, on a connection of the calling thread's own: call it from a worker thread.
Seen see(quint32 iconWindow, const QList<quint32> &ownWindows, const QRect &lastSeen, bool look);

// The glyph colour that reads on a background: light on a dark one, dark on a light one.
QColor glyphOn(const QColor &background);
} // namespace TrayLook
