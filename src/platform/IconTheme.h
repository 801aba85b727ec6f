#pragma once
#include <QIcon>
#include <QImage>
#include <QString>

// Icons of the freedesktop icon themes, found and read by our own code rather than by Qt's theme
// loader: the icon folders (~/.local/share/icons and the like) and the files that desktop entries
// name are places any program of the user may write to, and Qt opens what it finds there with a
// blocking open. Here every icon file is read through RegularFile (a FIFO, a device, a link to
// one, or a file beyond fileCap is passed over without blocking) and decoded within a size cap.
// Main thread only.
namespace IconTheme {

constexpr qint64 fileCap = 4 * 1024 * 1024;
// A raster icon larger than this on either side is refused (icons are drawn at 16 to 256 pixels).
constexpr int sideCap = 2048;

// The icon for a theme name (looked up in the current theme, the themes it inherits, "hicolor",
// then the pixmaps folders) or for an absolute file path; its files are read when a size is first
// drawn. Null when no readable file is found.
QIcon icon(const QString &nameOrPath);

// The file the theme would give for name at side pixels; empty when none (tests).
QString lookup(const QString &name, int side);

// The icon for a theme name or a file path drawn at most side pixels on its longer side, from the
// file the theme gives for that size, read safely; null when there is none. Any thread: a worker
// looks in the theme and folders the main thread noted last (noteTheme, or its own lookups).
QImage image(const QString &nameOrPath, int side);
// Notes the current theme and icon folders for lookups on workers (main thread; cheap).
void noteTheme();

// An icon file read safely and decoded at most side pixels on its longer side (vector files are
// drawn at that size); null when it is refused or cannot be decoded.
QImage readFile(const QString &path, int side);

// Forgets what was learnt of the icon folders (tests; the knowledge is also renewed every few
// seconds).
void forget();

} // namespace IconTheme
