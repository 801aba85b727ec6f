#include "capture/Importer.h"

#include "capture/HeifDecoder.h"
#include "capture/ImageResolution.h"
#include "capture/PasteOffer.h"
#include "capture/SlowSign.h"

#include "app/ActivityLog.h"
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

QImage premultiplied(QImage image)
{
    if (image.isNull())
        return image;
    if (!image.hasAlphaChannel())
        return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    return image.format() == QImage::Format_ARGB32_Premultiplied
               ? image
               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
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

std::optional<Picture> fromImage(const QImage &decoded, double scale)
{
    if (decoded.isNull() || decoded.width() <= 3 || decoded.height() <= 3)
        return std::nullopt;
    Picture picture{premultiplied(decoded), scale, std::nullopt};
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

// Pixels taken from the budget for an opening while its files are decoded; what no picture
// holds by then is given back when the opening ends.
struct Reservation {
    qint64 held = 0;
    bool take(qint64 pixels)
    {
        qint64 used = budgetUsed.load();
        do {
            if (used + pixels > budgetPixels)
                return false;
        } while (!budgetUsed.compare_exchange_weak(used, used + pixels));
        held += pixels;
        return true;
    }
    ~Reservation() { budgetUsed -= held; }
};

// A decoded picture whose pixels stay in the budget while any copy of its image lives, or until
// they are given back: the image's pixels belong to this holder, deleted with the last copy.
struct HeldPixels {
    QImage image;
    qint64 pixels = 0;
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

// Moves pixels of the reservation into the image: they come back to the budget when the last
// copy of the returned image goes (a page removed, a canvas closed), not when the opening ends.
QImage holdInBudget(QImage image, qint64 pixels, Reservation &reservation)
{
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

// The pixels a picture's header says it has; 0 when it says nothing (decode() refuses it then).
qint64 headerPixels(const QByteArray &data)
{
    if (HeifDecoder::looksLikeHeif(data)) {
        const QSize size = HeifDecoder(data).size();
        return qint64(std::max(size.width(), 0)) * std::max(size.height(), 0);
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    return size.isValid() ? qint64(size.width()) * size.height() : 0;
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

bool withinPixelLimit(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= maxPixels / height;
}

std::optional<QByteArray> readFile(const QString &path)
{
    RegularFile::Contents contents = RegularFile::read(path, maxBytes);
    if (!contents.ok()) {
        if (contents.status != RegularFile::Status::missing)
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
    QImage image;
    if (!reader.read(&image))
        return std::nullopt;
    // The header may have said less than the picture holds.
    if (!withinPixelLimit(image.width(), image.height()))
        return std::nullopt;
    return fromImage(image, scaleFor(*data));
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
    std::vector<qint64> pixels(size_t(n), 0);
    std::vector<int> admitted;
    for (int i = 0; i < n; ++i) {
        const QUrl &url = urls.at(i);
        data[size_t(i)] = url.isLocalFile() ? readFile(url.toLocalFile()) : std::nullopt;
        if (!data[size_t(i)])
            continue;
        // A picture beyond the single-picture limit is refused by decode() as unreadable.
        const qint64 count = headerPixels(*data[size_t(i)]);
        if (count > 0 && count <= maxPixels) {
            if (reservation.take(count)) {
                pixels[size_t(i)] = count;
            } else {
                data[size_t(i)].reset();
                result.refused << url.fileName();
                activityLog(QStringLiteral("import: %1 is not opened: its %2 megapixels are beyond what may be open at once")
                                .arg(ActivityLog::fileWords(url.toLocalFile()))
                                .arg(count / 1000000));
                continue;
            }
        }
        admitted.push_back(i);
    }
    std::vector<std::optional<Picture>> filled(size_t(n), std::nullopt);
    // An opening off the main thread decodes on the lowered pool; the main thread, when it
    // waits for the decoding itself, must not wait for lowered workers.
    const bool background = QThread::currentThread() != QCoreApplication::instance()->thread();
    QThreadPool *workers = background ? WorkerPriority::pool() : QThreadPool::globalInstance();
    QtConcurrent::blockingMap(workers, admitted, [&](int i) {
        if (background)
            WorkerPriority::lowerThisThread();
        std::optional<Picture> p = decode(data[size_t(i)]);
        data[size_t(i)].reset();
        if (p && n > 1 && !p->small)
            p->small = p->image;
        filled[size_t(i)] = std::move(p);
    });
    for (int i : admitted) {
        std::optional<Picture> &slot = filled[size_t(i)];
        if (slot)
            slot->image = holdInBudget(std::move(slot->image), pixels[size_t(i)], reservation);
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
// Decodes picture data within the budget: its pixels are reserved from its header first, and
// held by the picture until it goes or is given back.
std::optional<Picture> decodeHeld(const QByteArray &data, const QString &label, Loaded *out)
{
    Reservation reservation;
    const qint64 count = headerPixels(data);
    if (count > 0 && count <= maxPixels && !reservation.take(count)) {
        out->refused << label;
        activityLog(QStringLiteral("import: %1 is not opened: its %2 megapixels are beyond what may be open at once")
                        .arg(label)
                        .arg(count / 1000000));
        return std::nullopt;
    }
    std::optional<Picture> p = decode(data);
    if (p && count > 0 && count <= maxPixels)
        p->image = holdInBudget(std::move(p->image), count, reservation);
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
