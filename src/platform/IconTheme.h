#pragma once
#include <QIcon>
#include <QImage>
#include <QString>

#include <functional>

// Icons of the freedesktop icon themes, found and read by our own code rather than by Qt's theme
// loader: the icon folders (~/.local/share/icons and the like) and the files that desktop entries
// name are places any program of the user may write to, and Qt opens what it finds there with a
// blocking open. Here every icon file is read through RegularFile (a FIFO, a device, a link to
// one, or a file beyond fileCap is passed over without blocking) and decoded within a size cap;
// an SVG file that names other files (which the SVG reader would open itself) is not drawn.
// Folders and files are read on the icon workers only, never on the main thread: a read that
// hangs (a mount that stopped answering) is given up after a bound and its folder passed over
// while it lasts (StalledPaths), and the icons after it are drawn by other workers.
class BoundedWorkers;

namespace IconTheme {

constexpr qint64 fileCap = 4 * 1024 * 1024;
// A raster icon larger than this on either side is refused (icons are drawn at 16 to 256 pixels).
constexpr int sideCap = 2048;

// The icon for a theme name (looked up in the current theme, the themes it inherits, "hicolor",
// then the pixmaps folders) or for an absolute file path; its files are read on the workers when
// a size is first drawn, and waited for a moment (BoundedWorkers::briefWaitLeftMs): one that
// takes longer is drawn once it lands, when the windows are painted again. Null when no readable
// file is found (or none within that moment). Main thread.
QIcon icon(const QString &nameOrPath);

// The file the theme would give for name at side pixels; empty when none (tests; not on the main
// thread otherwise: it lists folders).
QString lookup(const QString &name, int side);

// The icon for a theme name or a file path drawn at most side pixels on its longer side, from the
// file the theme gives for that size, read safely; null when there is none, and *stalled set when
// a stalled folder or file was passed over to say so. Reads files: a worker looks in the theme and
// folders the main thread noted last (noteTheme).
QImage image(const QString &nameOrPath, int side, bool *stalled = nullptr);
// Notes the current theme and icon folders for lookups on workers (main thread; cheap).
void noteTheme();

// An icon file read safely and decoded at most side pixels on its longer side (vector files are
// drawn at that size); null when it is refused or cannot be decoded (the reason goes to the
// activity log, once a file). Not on the main thread.
QImage readFile(const QString &path, int side, bool *stalled = nullptr);

// The workers icons are read and drawn on (AppLooks draws on them too). Main thread.
BoundedWorkers &workers();

// Runs just before each icon file is read, on the thread reading it (tests hold a read there).
void setReadHook(std::function<void(const QString &path)> hook);

// Forgets what was learnt of the icon folders and drawn (tests; the knowledge of the folders is
// also renewed every few seconds). Main thread.
void forget();

} // namespace IconTheme
