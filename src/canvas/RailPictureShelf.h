#pragma once
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

// Earlier captures' pictures at the size the rail shows them (a few tens of KB each), kept for the
// life of the process by history id with the entry's version when read: a canvas shows its
// earlier captures from here at once, where each would otherwise read and decode its rail.png
// and shrink it on the main thread. Main thread only, except shrunk().
namespace RailPictureShelf {
// The pixel width a copy needs for thumbnails `thumb` points wide at `pixelRatio`, with room
// for a picture that fills its card a little past its sides.
int widthFor(double thumb, double pixelRatio);
// The picture shrunk to `width` pixels wide (never enlarged), premultiplied. Any thread; on a
// worker it uses that thread alone.
QImage shrunk(const QImage &picture, int width);
// The kept copy of the entry when it is at least `width` wide and the entry has not been saved
// again since; else a null image.
QImage take(const QString &id, int width);
// The kept copy of the entry whatever its width and version (what its card showed last), or a
// null image: shown until the copy take() refuses is made again.
QImage last(const QString &id);
// The entries whose kept copy is at least `width` wide (or whole), with the version it is of.
QHash<QString, QString> keptVersions(int width);
// Whether the kept copy is of the entry as it is now (not saved again since).
bool current(const QString &id);
// A clear picture `width` pixels wide of the shape of the entry's small picture, told from the
// file's header without decoding it; a null image when that cannot be told. A card shows it, at
// the height the picture will have, until the picture is read.
QImage standIn(const QString &id, int width);
// Keeps `small` as the entry's copy at `version` (`whole`: the picture itself, not shrunk), and
// returns it.
QImage keep(const QString &id, const QString &version, const QImage &small, bool whole);
// Drops the copies of every entry not in `ids` (entries removed, or no longer listed).
void keepOnly(const QStringList &ids);
// How many copies are kept, and their bytes (read-outs for tests).
int count();
qint64 bytes();
} // namespace RailPictureShelf
