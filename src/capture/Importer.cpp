#include "capture/Importer.h"

#include "capture/HeifDecoder.h"
#include "capture/ImageResolution.h"
#include "capture/PasteOffer.h"
#include "capture/SlowSign.h"

#include "app/ActivityLog.h"
#include "platform/PngChunks.h"
#include "platform/RegularFile.h"
#include "platform/WorkerPriority.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <numeric>
#include <unordered_map>

namespace Importer {

namespace {

// The picture in the one format pictures keep, converted in place where the toolkit can (a
// picture of 4 or more bytes a pixel whose only copy this is): a 16-bit picture then never has
// its 8-byte and its 4-byte pixels in memory at once.
QImage premultiplied(QImage image)
{
    if (image.isNull())
        return image;
    const QImage::Format wanted = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != wanted)
        image.convertTo(wanted);
    return image;
}

// Whether converting a picture of this format to the kept one reuses its pixels' memory.
bool convertsInPlace(QImage::Format format)
{
    return format != QImage::Format_Invalid && format > QImage::Format_Indexed8
        && QImage::toPixelFormat(format).bitsPerPixel() >= 32;
}

// Pixels per point from a picture's resolution: 72 dpi for each pixel per point (144 dpi is 2),
// as this app writes its pictures. Linux programs write 96 dpi for a logical pixel at scale 1
// (Qt's default for every picture), so 96 dpi and its multiples count by 96 instead (192 dpi is
// 2) unless they are also multiples of 72 (288 dpi is this app's 4). A scale outside 1 to 4
// counts as 1, and so does a picture that states no resolution.
double scaleFor(const QByteArray &data)
{
    const std::optional<double> dpi = ImageResolution::dotsPerInch(data);
    if (!dpi || *dpi <= 0)
        return 1;
    const auto multipleOf = [&](double base) {
        const double n = *dpi / base;
        return std::abs(n - std::round(n)) < 1e-6;
    };
    const double scale = multipleOf(96) && !multipleOf(72) ? *dpi / 96 : *dpi / 72;
    return scale < 1 || scale > 4 ? 1 : scale;
}

std::optional<Picture> fromImage(QImage decoded, double scale)
{
    if (decoded.isNull() || decoded.width() <= 3 || decoded.height() <= 3)
        return std::nullopt;
    Picture picture{premultiplied(std::move(decoded)), scale, std::nullopt};
    // The rail's copy of a wide picture is made here, with the decoding, off the main thread: made
    // as the picture joins a canvas, it held the main thread for a tenth of a second or more.
    if (picture.image.width() > smallWidth)
        picture.small = downscaled(picture.image, smallWidth);
    return picture;
}

std::optional<Picture> decodeHeif(const QByteArray &data)
{
    const HeifDecoder heif(data);
    const QSize size = heif.size();
    if (!heif.isValid() || !withinPixelLimit(size.width(), size.height()))
        return std::nullopt;
    return fromImage(heif.decode(), 1);
}

std::atomic<qint64> budgetUsed{0};

// Bytes taken from the budget for an opening while its files are decoded; what no picture holds
// by then is given back when the opening ends.
struct Reservation {
    qint64 held = 0;
    bool take(qint64 bytes)
    {
        qint64 used = budgetUsed.load();
        do {
            if (used + bytes > budgetBytes)
                return false;
        } while (!budgetUsed.compare_exchange_weak(used, used + bytes));
        held += bytes;
        return true;
    }
    ~Reservation() { budgetUsed -= held; }
};

// A decoded picture whose bytes stay in the budget while any copy of its image lives, or until
// they are given back: the image's pixels belong to this holder, deleted with the last copy.
struct HeldPixels {
    QImage image;
    qint64 pixels = 0; // bytes held, named for what they pay for
};

// Every holder alive, by the address of its pixels, so that a closing canvas can give its
// pictures' pixels back while copies are still about.
std::mutex heldLock;
std::unordered_map<const uchar *, HeldPixels *> &holders()
{
    static std::unordered_map<const uchar *, HeldPixels *> map;
    return map;
}

void releaseHeld(void *info)
{
    auto *held = static_cast<HeldPixels *>(info);
    {
        std::lock_guard guard(heldLock);
        holders().erase(held->image.constBits());
        budgetUsed -= held->pixels;
        held->pixels = 0;
    }
    delete held;
}

// Moves bytes of the reservation into the image, as many as its pixels take: they come back to
// the budget when the last copy of the returned image goes (a page removed, a canvas closed), not
// when the opening ends; the rest of what its decoding took comes back with the reservation.
QImage holdInBudget(QImage image, qint64 reserved, Reservation &reservation)
{
    const qint64 pixels = std::min<qint64>(reserved, image.sizeInBytes());
    if (image.isNull() || pixels <= 0)
        return image;
    auto *held = new HeldPixels{std::move(image), pixels};
    QImage &own = held->image;
    uchar *bits = own.bits(); // the only copy: no detaching
    QImage out(bits, own.width(), own.height(), own.bytesPerLine(), own.format(), releaseHeld, held);
    if (out.isNull()) {
        QImage plain = own;
        held->pixels = 0;
        releaseHeld(held);
        return plain;
    }
    out.setColorSpace(own.colorSpace());
    out.setDotsPerMeterX(own.dotsPerMeterX());
    out.setDotsPerMeterY(own.dotsPerMeterY());
    out.setDevicePixelRatio(own.devicePixelRatio());
    reservation.held -= pixels;
    std::lock_guard guard(heldLock);
    holders()[own.constBits()] = held;
    return out;
}

// What a picture's decoding takes from the budget: nothing when its header says no size or more
// than the single-picture limit (decode() refuses it then, as unreadable).
qint64 budgetCost(const QByteArray &data)
{
    const std::optional<DecodeCost> cost = decodeCost(data);
    return cost && cost->pixels <= maxPixels ? cost->decoding : 0;
}

void logRefused(const QString &what, qint64 bytes)
{
    activityLog(QStringLiteral("import: %1 is not opened: decoding it takes %2 MB, beyond what pictures may take at once (%3 MB, %4 MB of it in use)")
                    .arg(what)
                    .arg(bytes / 1000000)
                    .arg(budgetBytes / 1000000)
                    .arg(budgetUsed.load() / 1000000));
}

// Whether the file's name and first bytes make it a picture. Its head is read through
// RegularFile: the type database would open the file itself, and block on a FIFO.
bool isImageFile(const QString &path)
{
    const RegularFile::Contents head = RegularFile::head(path, maxBytes, 4096);
    if (!head.ok())
        return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(path, head.data);
    return type.name().startsWith(QLatin1String("image/"));
}

} // namespace

QStringList imageTypes()
{
    return {QStringLiteral("image/png"), QStringLiteral("image/tiff"), QStringLiteral("image/jpeg"),
            QStringLiteral("image/heic")};
}

std::optional<DecodeCost> decodeCost(const QByteArray &data)
{
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    qint64 decoderBytesPerPixel = 0; // a buffer of the decoder's own beside the picture
    if (HeifDecoder::looksLikeHeif(data)) {
        size = HeifDecoder(data).size();
        format = QImage::Format_RGBA8888;
        decoderBytesPerPixel = 4;
    } else {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        size = reader.size();
        format = reader.imageFormat();
    }
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    DecodeCost cost;
    cost.pixels = qint64(size.width()) * size.height();
    cost.kept = cost.pixels * 4;
    // A format the header does not tell counts as the widest a decoder gives (16 bits a channel).
    const qint64 decodedBytesPerPixel =
        format == QImage::Format_Invalid ? 8 : std::max(1, QImage::toPixelFormat(format).bitsPerPixel() / 8);
    cost.decoding = cost.pixels * (decodedBytesPerPixel + decoderBytesPerPixel);
    if (decoderBytesPerPixel > 0 || !convertsInPlace(format))
        cost.decoding += cost.kept;
    cost.decoding = std::max(cost.decoding, cost.kept);
    return cost;
}

bool withinPixelLimit(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= maxPixels / height;
}

std::optional<QByteArray> readFile(const QString &path)
{
    RegularFile::Contents contents = RegularFile::read(path, maxBytes);
    if (!contents.ok()) {
        activityLog(QStringLiteral("import: %1 is not read: %2").arg(ActivityLog::fileWords(path), contents.error));
        return std::nullopt;
    }
    return std::move(contents.data);
}

std::optional<Picture> decode(const std::optional<QByteArray> &data)
{
    if (!data || data->isEmpty() || data->size() > maxBytes)
        return std::nullopt;
    RegularFile::allowPicturesUpToTheCap();
    if (HeifDecoder::looksLikeHeif(*data))
        return decodeHeif(*data);

    QBuffer buffer;
    buffer.setData(*data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid() || !withinPixelLimit(size.width(), size.height()))
        return std::nullopt;
    if (PngChunks::damage(*data))
        return std::nullopt;
    QImage image;
    if (!reader.read(&image))
        return std::nullopt;
    // The header may have said less than the picture holds.
    if (!withinPixelLimit(image.width(), image.height()))
        return std::nullopt;
    return fromImage(std::move(image), scaleFor(*data));
}

QImage downscaled(const QImage &image, int width)
{
    if (image.isNull() || width <= 0 || image.width() <= width)
        return image;
    const int height = std::max(1, int(std::lround(double(width) * image.height() / image.width())));
    // A smooth shrink reads every pixel, seconds for the largest pictures: one more than
    // sampledAbove times as wide is first sampled down to sampledTo times the width (reading only
    // the pixels it keeps), and that is shrunk smoothly.
    constexpr int sampledAbove = 8, sampledTo = 4;
    QImage source = image;
    if (image.width() / sampledAbove > width)
        source = image.scaled(width * sampledTo, height * sampledTo, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage out = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out.isNull() ? image : premultiplied(out);
}

qint64 budgetInUse() { return budgetUsed.load(); }

Loaded load(const QList<QUrl> &urls)
{
    const int n = int(urls.size());
    if (n == 0)
        return {};
    // First, in file order: each file read and its size taken from its header, and admitted
    // while its pixels fit in the budget. Only admitted files are decoded, side by side.
    Loaded result;
    Reservation reservation;
    std::vector<std::optional<QByteArray>> data{size_t(n)};
    std::vector<qint64> reserved(size_t(n), 0);
    std::vector<int> admitted;
    for (int i = 0; i < n; ++i) {
        const QUrl &url = urls.at(i);
        data[size_t(i)] = url.isLocalFile() ? readFile(url.toLocalFile()) : std::nullopt;
        if (!data[size_t(i)])
            continue;
        // A picture beyond the single-picture limit is refused by decode() as unreadable.
        const qint64 cost = budgetCost(*data[size_t(i)]);
        if (cost > 0) {
            if (reservation.take(cost)) {
                reserved[size_t(i)] = cost;
            } else {
                data[size_t(i)].reset();
                result.refused << url.fileName();
                logRefused(ActivityLog::fileWords(url.toLocalFile()), cost);
                continue;
            }
        }
        admitted.push_back(i);
    }
    std::vector<std::optional<Picture>> filled(size_t(n), std::nullopt);
    std::vector<QString> why{size_t(n)};
    // An opening off the main thread decodes on the lowered pool; the main thread, when it
    // waits for the decoding itself, must not wait for lowered workers.
    const bool background = QThread::currentThread() != QCoreApplication::instance()->thread();
    QThreadPool *workers = background ? WorkerPriority::pool() : QThreadPool::globalInstance();
    QtConcurrent::blockingMap(workers, admitted, [&](int i) {
        if (background)
            WorkerPriority::lowerThisThread();
        std::optional<Picture> p = decode(data[size_t(i)]);
        if (!p)
            why[size_t(i)] = PngChunks::damage(*data[size_t(i)]).value_or(QStringLiteral("not a picture that can be decoded"));
        data[size_t(i)].reset();
        if (p && n > 1 && !p->small)
            p->small = p->image;
        filled[size_t(i)] = std::move(p);
    });
    for (int i : admitted) {
        std::optional<Picture> &slot = filled[size_t(i)];
        if (slot)
            slot->image = holdInBudget(std::move(slot->image), reserved[size_t(i)], reservation);
        else
            activityLog(QStringLiteral("import: %1 is not opened: %2").arg(ActivityLog::fileWords(urls.at(i).toLocalFile()), why[size_t(i)]));
    }
    for (auto &slot : filled)
        if (slot)
            result.pictures.append(std::move(*slot));
    result.failed = n - int(result.pictures.size()) - int(result.refused.size());
    return result;
}

void loadLater(const QList<QUrl> &urls, QObject *context, std::function<void(const Loaded &)> done)
{
    // A large picture takes seconds to decode: a toast says so meanwhile.
    runWithSign<Loaded>(context, QStringLiteral("Opening the picture…"), [urls] { return load(urls); }, std::move(done));
}

QString refusedMessage(const QStringList &names)
{
    return QStringLiteral("Not opened, too many pixels at once: ") + names.join(QStringLiteral(", "));
}

namespace {
// Decodes picture data within the budget: what its decoding takes is reserved from its header
// first, and what its picture keeps is held by the picture until it goes or is given back.
std::optional<Picture> decodeHeld(const QByteArray &data, const QString &label, Loaded *out)
{
    Reservation reservation;
    const qint64 cost = budgetCost(data);
    if (cost > 0 && !reservation.take(cost)) {
        out->refused << label;
        logRefused(label, cost);
        return std::nullopt;
    }
    std::optional<Picture> p = decode(data);
    if (p && cost > 0)
        p->image = holdInBudget(std::move(p->image), cost, reservation);
    return p;
}

// The offer's picture types in the order they are tried: the four known, then any other.
QStringList pictureTypes(PasteOffer &offer)
{
    const QStringList offered = offer.types();
    QStringList out;
    for (const QString &type : imageTypes())
        if (offered.contains(type))
            out << type;
    for (const QString &type : offered)
        if (type.startsWith(QLatin1String("image/")) && !out.contains(type))
            out << type;
    return out;
}
} // namespace

Loaded offerPicture(PasteOffer &offer, const QString &label)
{
    Loaded out;
    for (const QUrl &url : offer.fileUrls()) {
        Loaded one = load({url});
        if (!one.pictures.isEmpty())
            return {one.pictures, 0, {}};
        out.refused << one.refused;
    }
    for (const QString &type : pictureTypes(offer)) {
        if (offer.givenUp())
            break;
        const std::optional<QByteArray> bytes = offer.data(type);
        if (!bytes || bytes->isEmpty())
            continue;
        if (std::optional<Picture> p = decodeHeld(*bytes, label, &out))
            return {{*p}, 0, {}};
        if (!out.refused.isEmpty())
            return out; // the same pixels in another type would not fit either
    }
    if (out.refused.isEmpty())
        out.failed = 1;
    return out;
}

Loaded offerPictures(PasteOffer &offer, const QString &label)
{
    const QList<QUrl> urls = offer.fileUrls();
    if (!urls.isEmpty()) {
        Loaded loaded = load(urls);
        // Files the budget refused would be refused again one by one.
        if (!loaded.pictures.isEmpty() || !loaded.refused.isEmpty())
            return loaded;
    }
    return offerPicture(offer, label);
}

Loaded pictures(const QMimeData *data)
{
    MimeOffer offer(data);
    return offerPictures(offer);
}

std::optional<Picture> picture(const QMimeData *data)
{
    MimeOffer offer(data);
    Loaded loaded = offerPicture(offer);
    if (loaded.pictures.isEmpty())
        return std::nullopt;
    return loaded.pictures.first();
}

void giveBack(const QImage &image)
{
    if (image.isNull())
        return;
    std::lock_guard guard(heldLock);
    const auto it = holders().find(image.constBits());
    if (it == holders().end())
        return;
    budgetUsed -= it->second->pixels;
    it->second->pixels = 0;
}

bool offersPicture(const QStringList &types)
{
    return std::any_of(types.cbegin(), types.cend(), [](const QString &type) {
        return type == QLatin1String("text/uri-list") || type.startsWith(QLatin1String("image/"));
    });
}

bool canRead(const QMimeData *data)
{
    if (!data)
        return false;
    MimeOffer offer(data);
    for (const QUrl &url : offer.fileUrls())
        if (isImageFile(url.toLocalFile()))
            return true;
    for (const QString &type : imageTypes())
        if (data->hasFormat(type))
            return true;
    return false;
}

QString addedMessage(int added, int failed)
{
    QString text = added == 1 ? QStringLiteral("Added 1 picture") : QStringLiteral("Added %1 pictures").arg(added);
    if (failed < 1)
        return text;
    if (failed == 1)
        return text + QStringLiteral("; 1 file is not a picture Quillet™ can read");
    return text + QStringLiteral("; %1 files are not pictures Quillet™ can read").arg(failed);
}

} // namespace Importer
