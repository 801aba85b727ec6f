#pragma once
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
// The picture shrunk to `width` pixels wide (never enlarged). Any thread.
QImage shrunk(const QImage &picture, int width);
// The kept copy of the entry when it is at least `width` wide and the entry has not been saved
// again since; else a null image.
QImage take(const QString &id, int width);
// Keeps `small` as the entry's copy at `version` (`whole`: the picture itself, not shrunk), and
// returns it.
QImage keep(const QString &id, const QString &version, const QImage &small, bool whole);
// Keeps the picture shrunk to `width` as the entry's copy, and returns the copy.
QImage put(const QString &id, const QString &version, const QImage &picture, int width);
// Drops the copies of every entry not in `ids` (entries removed, or no longer listed).
void keepOnly(const QStringList &ids);
// How many copies are kept, and their bytes (read-outs for tests).
int count();
qint64 bytes();
} // namespace RailPictureShelf
