/*
 * Reads a file only when it is a regular file within a byte cap, and decodes pictures within caps
 * on pixels and on width and height. check, head and read all open the file through openRegular.
 * openRegular checks the file's type and size on the open descriptor, and FdCloser closes that
 * descriptor on every return. readImage reads the bytes and hands them to decodeImage. decodeImage
 * checks the header's size and the memory it will take, walks the PNG chunks, decodes, and then
 * checks the decoded size again.
 */
#include "RegularFile.h"

#include "PngChunks.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {
namespace {
// The refusal carries only a status and a reason, with no data.
Contents refused(Status status, const QString &error)
{
    Contents c;
    c.status = status;
    c.error = error;
    return c;
}

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Fewer calls for ordinary files, never more than the cap plus one chunk in memory.
constexpr qint64 chunk = 256 * 1024;

// A descriptor of -1 means there is nothing to close.
struct FdCloser {
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens path for reading when it is a regular file of at most maxBytes: the descriptor in
// *closer and its status in *st, else a refusal. Non-blocking, so that opening a FIFO with no
// writer returns at once; the type is checked on the open descriptor, so a swap between a check
// and the open cannot fool it.
Contents openRegular(const QString &path, qint64 maxBytes, Links links, FdCloser *closer, struct stat *st)
{
    // O_NOFOLLOW is set only when links are refused. Opening a link then fails with ELOOP, which
    // is reported as notRegular.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        const int code = errno;
        if (code == ELOOP && links == Links::refuse)
            return refused(Status::notRegular, QStringLiteral("a link"));
        return refused(code == ENOENT ? Status::missing : Status::failed, systemError(code));
    }
    // The descriptor is stored before fstat so that any refusal below still closes it.
    closer->fd = fd;
    if (::fstat(fd, st) != 0)
        return refused(Status::failed, systemError(errno));
    if (!S_ISREG(st->st_mode))
        return refused(Status::notRegular, QStringLiteral("not a regular file"));
    // The size here is what fstat reports. read() checks it again while reading, because the file
    // can grow.
    if (st->st_size > maxBytes)
        return refused(Status::tooLarge, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    Contents c;
    c.status = Status::ok;
    return c;
}
} // namespace

Status check(const QString &path, qint64 maxBytes, Links links, QString *error)
{
    FdCloser closer;
    struct stat st;
    const Contents opened = openRegular(path, maxBytes, links, &closer, &st);
    if (error)
        *error = opened.error;
    return opened.status;
}

Contents head(const QString &path, qint64 maxBytes, qint64 headBytes, Links links)
{
    FdCloser closer;
    struct stat st;
    if (Contents opened = openRegular(path, maxBytes, links, &closer, &st); !opened.ok())
        return opened;
    // The buffer is at most headBytes long, and shorter for a short file. For example, headBytes
    // 16 on a 10-byte file gives a 10-byte buffer.
    QByteArray data(qsizetype(std::min<qint64>(headBytes, st.st_size)), Qt::Uninitialized);
    qsizetype at = 0;
    while (at < data.size()) {
        const ssize_t n = ::read(closer.fd, data.data() + at, size_t(data.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refused(Status::failed, systemError(errno));
        // If the file shrank, the loop stops early and the buffer is cut to the bytes that came.
        if (n == 0)
            break;
        at += n;
    }
    data.resize(at);
    Contents c;
    c.status = Status::ok;
    c.data = std::move(data);
    return c;
}

Contents read(const QString &path, qint64 maxBytes, Links links)
{
    FdCloser closer;
    struct stat before;
    if (Contents opened = openRegular(path, maxBytes, links, &closer, &before); !opened.ok())
        return opened;
    const int fd = closer.fd;

    QByteArray data;
    // Reserving the size fstat reported means an ordinary file's buffer does not have to grow.
    data.reserve(qsizetype(before.st_size));
    for (;;) {
        // At most one byte past the cap is ever held. For example, with maxBytes 10 and 10 bytes
        // held, room is 1, and reading that byte makes 11 bytes, which is tooLarge.
        const qint64 room = std::min<qint64>(chunk, maxBytes + 1 - data.size());
        const qsizetype at = data.size();
        data.resize(at + qsizetype(room));
        const ssize_t n = ::read(fd, data.data() + at, size_t(room));
        if (n < 0) {
            // The buffer is cut back before retrying so that no uninitialized bytes stay in it.
            data.resize(at);
            if (errno == EINTR)
                continue;
            return refused(Status::failed, systemError(errno));
        }
        data.resize(at + n);
        if (n == 0)
            break;
        if (data.size() > maxBytes)
            return refused(Status::tooLarge, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    }
    struct stat after;
    if (::fstat(fd, &after) != 0)
        return refused(Status::failed, systemError(errno));
    // If the size changed during the read, or the bytes read differ from the size now, the result
    // is changed. For example, a file that grows from 100 to 120 bytes mid-read gives this.
    // Preferences retries on it.
    if (after.st_size != before.st_size || qint64(data.size()) != qint64(after.st_size))
        return refused(Status::changed, QStringLiteral("it changed while it was read"));
    Contents c;
    c.status = Status::ok;
    c.data = std::move(data);
    return c;
}

void allowPicturesUpToTheCap()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // This is picturePixelCap pixels at 8 bytes each, in megabytes. Because of call_once, only
        // the first call acts, and the limit is only ever raised.
        const double megabytes = double(picturePixelCap) * 8 / (1024.0 * 1024.0);
        if (QImageReader::allocationLimit() < megabytes)
            QImageReader::setAllocationLimit(int(std::ceil(megabytes)));
    });
}

QImage decodeImage(const QByteArray &data, qint64 maxPixels, QSize maxSize, QString *error)
{
    allowPicturesUpToTheCap();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    const auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return QImage();
    };
    if (maxSize.isValid()) {
        if (!size.isValid())
            return refuse(QStringLiteral("it gives no size"));
        if (size.width() > maxSize.width() || size.height() > maxSize.height())
            return refuse(QStringLiteral("damaged: %1 x %2 pixels, larger than it is written")
                              .arg(size.width())
                              .arg(size.height()));
    }
    // Dividing instead of multiplying keeps the check from overflowing. For example, with
    // maxPixels 100, a 10 x 11 picture gives 10 > 100/11 = 9, so it is refused.
    if (size.isValid() && (size.width() <= 0 || size.height() <= 0 || size.width() > maxPixels / size.height()))
        return refuse(QStringLiteral("more than %1 pixels").arg(maxPixels));
    // A picture of up to maxPixels is one of 4 bytes a pixel: one that decodes wider (16 bits a
    // channel) takes up to twice the memory that allows.
    if (size.isValid()) {
        const int bits = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
        // For example, with maxPixels 1,000,000, a 1000 x 1000 picture at 64 bits a pixel needs
        // 8,000,000 bytes. That is more than 4,000,000, so it is refused.
        if (bits > 32 && qint64(size.width()) * size.height() * (bits / 8) > maxPixels * 4)
            return refuse(QStringLiteral("%1 bits a pixel at %2 x %3 take more memory than %4 pixels may")
                              .arg(bits).arg(size.width()).arg(size.height()).arg(maxPixels));
    }
    // This runs before the decoder so that damaged PNG gets a reason here. Data that is not PNG
    // passes through.
    if (const std::optional<QString> damaged = PngChunks::damage(data))
        return refuse(*damaged);
    QImage image;
    if (!reader.read(&image))
        return refuse(reader.errorString());
    // The size is checked again after decoding, since the header's size may not match what
    // decodes.
    if (qint64(image.width()) * image.height() > maxPixels
        || (maxSize.isValid() && (image.width() > maxSize.width() || image.height() > maxSize.height())))
        return refuse(QStringLiteral("larger than its header said"));
    return image;
}

QImage readImage(const QString &path, Links links, QString *error, qint64 maxBytes, qint64 maxPixels)
{
    const Contents contents = read(path, maxBytes, links);
    if (!contents.ok()) {
        if (error)
            *error = contents.error;
        return QImage();
    }
    // Only the byte and pixel caps apply here, with no limit on width or height.
    return decodeImage(contents.data, maxPixels, QSize(), error);
}

QImage readImage(const QString &path, Links links, QSize maxSize, QString *error)
{
    const Contents contents = read(path, pictureCap, links);
    if (!contents.ok()) {
        if (error)
            *error = contents.error;
        return QImage();
    }
    // The pixel cap is the area of maxSize, and the header must also fit within maxSize.
    return decodeImage(contents.data, qint64(maxSize.width()) * maxSize.height(), maxSize, error);
}

} // namespace RegularFile
