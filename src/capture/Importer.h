#pragma once
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class PasteOffer;
class QMimeData;
class QObject;

// Turns picture files and clipboard or drop data into decoded pictures with their pixel scale,
// within fixed limits on file size and pixel count, and words the message shown after pictures
// were added. Sizes and pixel counts are checked before anything is read or decoded.
namespace Importer {

struct Picture
{
    QImage image;           // full size, Format_ARGB32_Premultiplied or Format_RGB32
    double pixelScale = 1;  // pixels per point, from the file's own resolution (1 to 4, else 1)
    // At most 720 pixels wide: made with the decoding for a wider picture, and the picture itself
    // for a narrower one when several files come at once.
    std::optional<QImage> small;
};

struct Loaded
{
    QList<Picture> pictures;
    int failed = 0;
    // Files left unopened because their decoding did not fit in the budget (their names); they
    // are not counted in failed.
    QStringList refused;
};

constexpr qint64 maxBytes = 314572800;    // 300 MiB
constexpr qint64 maxPixels = 150000000;
constexpr int smallWidth = 720;
// The bytes the pictures opened from files may take at once, those being decoded and those open
// in canvases: a small file can hold a huge picture, and several of them would otherwise fill the
// memory. A picture being decoded counts what its decoding takes at the most (a 16-bit picture
// decodes to 8 bytes a pixel before it becomes 4, a grey one to 1 or 2 with the 4 of its copy in
// colour beside it); an opened one counts its 4 bytes a pixel until the last copy of its image goes.
constexpr qint64 budgetBytes = 1000000000;

// The clipboard image types known, in the order they are tried.
QStringList imageTypes();

// Whether an offer of these types may hold pictures: a URL list (its files are looked at only
// when it is dropped) or picture data. Decided from the names alone: a drag is answered on every
// move, and its source is not asked for anything before the drop.
bool offersPicture(const QStringList &types);
// Whether the data holds a local picture file (its name and first bytes say so) or picture data
// of a known type. Reads no whole file, and never blocks on a FIFO.
bool canRead(const QMimeData *data);
// The offer's pictures: its files when any of them is a picture, else its first readable
// picture (offerPicture()); ([], 1) when it has none. Every picture, from a file or from the
// offer's data, takes its bytes from the budget first: one that does not fit is named in
// refused, by `label` for data that has no file name.
Loaded offerPictures(PasteOffer &offer, const QString &label = QString());
// The first picture that can be read from the offer: its files one by one, then the four known
// types, then any other picture type it offers; each within the budget.
Loaded offerPicture(PasteOffer &offer, const QString &label = QString());
// The same over Qt's data, read on the calling thread.
Loaded pictures(const QMimeData *data);
std::optional<Picture> picture(const QMimeData *data);
// Decodes the files in parallel; pictures in file order, failed = files that gave none. Files
// are admitted in their order while their decoding (its bytes from the header's size and pixel
// format, before decoding) fits in what is left of the budget; the others are refused. The
// pictures' images keep their bytes in the budget for as long as they (or copies sharing their
// pixels) live.
Loaded load(const QList<QUrl> &urls);
// The same on a worker thread; done runs on context's thread afterwards (not when context is
// gone by then).
void loadLater(const QList<QUrl> &urls, QObject *context, std::function<void(const Loaded &)> done);
// The bytes of the budget in use now.
qint64 budgetInUse();
// What decoding picture data takes at the most and what its picture keeps, in bytes, from its
// header alone; nothing when the header says no size.
struct DecodeCost
{
    qint64 pixels = 0;
    qint64 decoding = 0;
    qint64 kept = 0;
};
std::optional<DecodeCost> decodeCost(const QByteArray &data);
// Gives the budget back the bytes of a picture it handed out (a canvas that held it has closed),
// at once, whoever still holds copies of the image; nothing for any other image.
void giveBack(const QImage &image);
// The message for files refused by the budget, naming them (also one that alone takes more than
// the budget holds).
QString refusedMessage(const QStringList &names);
std::optional<Picture> decode(const std::optional<QByteArray> &data);
QImage downscaled(const QImage &image, int width);
QString addedMessage(int added, int failed);

// The contents of a local regular file of at most maxBytes; nothing for anything else
// (a directory, a FIFO, a device, a larger file, a read error). Never blocks on a FIFO.
std::optional<QByteArray> readFile(const QString &path);
// Whether a picture of this size may be decoded.
bool withinPixelLimit(qint64 width, qint64 height);

} // namespace Importer
