#include "EntryFacts.h"

#include "JsonScan.h"
#include "RecentsState.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <mutex>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Recents::detail {
namespace {
bool isIntegral(double d) { return std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9007199254740992.0; }

// The values both layouts may hold beside the marks, as Saved::decode takes them.
struct Found {
    EntryFacts facts;
    bool created = false;
    bool pixelScale = false;
    bool shots = false;
};

// Reads the value of one known key of the document (others are passed over); false when it is
// not what the decoder would take.
bool readMember(JsonScan &scan, const QString &key, Found &found)
{
    EntryFacts &f = found.facts;
    if (key == QLatin1String("created")) {
        const std::optional<double> seconds = scan.number();
        const auto date = seconds ? fromReferenceSeconds(*seconds) : std::nullopt;
        if (!date)
            return false;
        f.created = *date;
        found.created = true;
    } else if (key == QLatin1String("pixelScale")) {
        const std::optional<double> scale = scan.number();
        if (!scale)
            return false;
        f.pixelScale = *scale;
        found.pixelScale = true;
    } else if (key == QLatin1String("group")) {
        if (scan.null()) {
            f.group.reset();
            return true;
        }
        f.group = scan.string();
        return f.group.has_value();
    } else if (key == QLatin1String("order")) {
        if (scan.null()) {
            f.order.reset();
            return true;
        }
        const std::optional<double> order = scan.number();
        if (!order || !isIntegral(*order))
            return false;
        f.order = qint64(*order);
    } else if (key == QLatin1String("scales")) {
        if (scan.null()) {
            f.scales.reset();
            return true;
        }
        if (!scan.take('{'))
            return false;
        QHash<QString, double> scales;
        if (!scan.take('}')) {
            do {
                const std::optional<QString> name = scan.string();
                const std::optional<double> scale = name && scan.take(':') ? scan.number() : std::nullopt;
                if (!scale)
                    return false;
                scales.insert(*name, *scale);
            } while (scan.take(','));
            if (!scan.take('}'))
                return false;
        }
        f.scales = scales;
    } else {
        return scan.skipValue();
    }
    return true;
}

// The shots array at the place reached: the first shot's id is taken, the rest passed over.
bool readShots(JsonScan &scan, Found &found)
{
    if (!scan.take('['))
        return false;
    found.shots = true;
    if (scan.take(']'))
        return true;
    if (!scan.take('{'))
        return false;
    std::optional<QUuid> id;
    if (!scan.take('}')) {
        do {
            const std::optional<QString> key = scan.string();
            if (!key || !scan.take(':'))
                return false;
            if (*key == QLatin1String("id")) {
                const std::optional<QString> text = scan.string();
                if (!text)
                    return false;
                const QUuid uuid(*text);
                if (uuid.isNull())
                    return false;
                id = uuid;
            } else if (!scan.skipValue()) {
                return false;
            }
        } while (scan.take(','));
        if (!scan.take('}'))
            return false;
    }
    if (!id)
        return false;
    found.facts.firstShot = id;
    while (scan.take(','))
        if (!scan.skipValue())
            return false;
    return scan.take(']');
}

// The members left in an object, up to and with its closing brace.
bool readRest(JsonScan &scan, Found &found)
{
    while (scan.take(',')) {
        const std::optional<QString> key = scan.string();
        if (!key || !scan.take(':') || !readMember(scan, *key, found))
            return false;
    }
    return scan.take('}');
}

// The last place in the text where a key "shots" with an array begins (at its '['), or null.
// A quote inside a JSON string is always escaped, so a quote before "shots" that is not escaped
// opens that key.
const char *lastShotsKey(const QByteArray &text)
{
    static const QByteArray key("\"shots\"");
    for (qsizetype at = text.lastIndexOf(key); at >= 0; at = at > 0 ? text.lastIndexOf(key, at - 1) : -1) {
        qsizetype slashes = 0;
        for (qsizetype b = at - 1; b >= 0 && text[b] == '\\'; --b)
            ++slashes;
        if (slashes % 2)
            continue;
        JsonScan scan(text.constData() + at + key.size(), text.constData() + text.size());
        if (scan.take(':') && scan.take('['))
            return scan.at() - 1;
    }
    return nullptr;
}

std::optional<EntryFacts> complete(const Found &found)
{
    if (!found.created || !found.pixelScale || !found.shots)
        return std::nullopt;
    return found.facts;
}
} // namespace

QStringList EntryFacts::shotFiles() const
{
    QStringList files;
    if (scales) {
        for (auto it = scales->keyBegin(); it != scales->keyEnd(); ++it)
            files << QStringLiteral("shot-") + *it + QStringLiteral(".png");
    } else if (firstShot) {
        files << QStringLiteral("shot.png");
    }
    return files;
}

EntryFacts EntryFacts::of(const Saved &saved)
{
    EntryFacts f;
    f.created = saved.created;
    f.group = saved.group;
    f.order = saved.order;
    f.pixelScale = saved.pixelScale;
    f.scales = saved.scales;
    if (!saved.markup.shots.isEmpty())
        f.firstShot = saved.markup.shots.first().id;
    return f;
}

namespace {
// The facts, and where the marks' value begins in the head and ends in the tail (offsets; the
// end is the tail's size when the marks run to the document's closing brace).
struct Scanned {
    EntryFacts facts;
    qsizetype marksBegin = 0;
    qsizetype marksEnd = 0;
};

std::optional<Scanned> scan(const QByteArray &head, const QByteArray &tail)
{
    Found found;
    JsonScan scan(head);
    if (!scan.take('{'))
        return std::nullopt;
    qsizetype marksBegin = 0;
    for (bool first = true;; first = false) {
        if (!first && !scan.take(','))
            return std::nullopt; // the document ended (or broke off) before its marks
        const std::optional<QString> key = scan.string();
        if (!key || !scan.take(':'))
            return std::nullopt;
        if (*key != QLatin1String("markup")) {
            if (!readMember(scan, *key, found))
                return std::nullopt;
            continue;
        }
        if (!scan.take('{'))
            return std::nullopt;
        marksBegin = scan.at() - 1 - head.constData();
        const std::optional<QString> inner = scan.string();
        if (!inner || !scan.take(':'))
            return std::nullopt;
        if (*inner == QLatin1String("shots")) {
            // The marks come last: all the rest was before them.
            if (!readShots(scan, found) || !complete(found))
                return std::nullopt;
            // They end with their last mark, then close, and the document closes: a text cut
            // short is left to the decoder.
            qsizetype end = tail.size();
            const auto last = [&]() -> char {
                while (end > 0 && (tail[end - 1] == ' ' || tail[end - 1] == '\n' || tail[end - 1] == '\r'
                                   || tail[end - 1] == '\t'))
                    --end;
                return end > 0 ? tail[--end] : 0;
            };
            if (last() != '}')
                return std::nullopt;
            const qsizetype marksEnd = end;
            if (last() != '}' || last() != ']')
                return std::nullopt;
            return Scanned{found.facts, marksBegin, marksEnd};
        }
        break;
    }
    // The marks come first: the shots and the other values follow them, at the end.
    const char *shots = lastShotsKey(tail);
    if (!shots)
        return std::nullopt;
    JsonScan end(shots, tail.constData() + tail.size());
    if (!readShots(end, found) || !readRest(end, found))
        return std::nullopt;
    const qsizetype marksEnd = end.at() - tail.constData();
    if (!readRest(end, found) || !end.atEnd() || !complete(found))
        return std::nullopt;
    return Scanned{found.facts, marksBegin, marksEnd};
}
} // namespace

std::optional<EntryFacts> scanFacts(const QByteArray &head, const QByteArray &tail)
{
    const std::optional<Scanned> scanned = scan(head, tail);
    return scanned ? std::optional(scanned->facts) : std::nullopt;
}

std::optional<std::pair<EntryFacts, QByteArray>> scanWhole(const QByteArray &text)
{
    const std::optional<Scanned> scanned = scan(text, text);
    if (!scanned || scanned->marksEnd <= scanned->marksBegin)
        return std::nullopt;
    return std::pair(scanned->facts, text.mid(scanned->marksBegin, scanned->marksEnd - scanned->marksBegin));
}

namespace {
FileIdentity identityOf(const struct stat &info)
{
    return {QStringLiteral("%1:%2:%3.%4:%5")
                .arg(qulonglong(info.st_dev))
                .arg(qulonglong(info.st_ino))
                .arg(qlonglong(info.st_mtim.tv_sec))
                .arg(qlonglong(info.st_mtim.tv_nsec))
                .arg(qlonglong(info.st_size))};
}

bool readAt(int fd, QByteArray &into, qint64 offset, qsizetype bytes)
{
    into.resize(bytes);
    qsizetype done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(fd, into.data() + done, size_t(bytes - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// The facts scanned from the two ends of the file, with the identity of the file they came from;
// none when it is not a regular file within the cap or changed while it was read.
std::optional<std::pair<FileIdentity, std::optional<EntryFacts>>> scanFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat before {};
    struct stat after {};
    QByteArray head;
    QByteArray tail;
    bool ok = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode) && before.st_size <= RegularFile::documentCap;
    if (ok) {
        const qint64 size = before.st_size;
        if (size <= 2 * factsWindow) {
            ok = readAt(fd, head, 0, qsizetype(size));
            tail = head;
        } else {
            ok = readAt(fd, head, 0, factsWindow) && readAt(fd, tail, size - factsWindow, factsWindow);
        }
    }
    ok = ok && ::fstat(fd, &after) == 0;
    ::close(fd);
    if (!ok)
        return std::nullopt;
    const FileIdentity identity = identityOf(before);
    if (!(identityOf(after) == identity))
        return std::nullopt;
    return std::pair(identity, scanFacts(head, tail));
}

struct Kept {
    std::mutex lock;
    QHash<QString, std::pair<FileIdentity, std::optional<EntryFacts>>> facts; // entry id -> (identity, facts)
};
Kept &kept()
{
    static Kept *k = new Kept; // never destroyed: workers may read at exit
    return *k;
}
} // namespace

std::optional<EntryFacts> entryFacts(const QString &id)
{
    if (!isEntryName(id))
        return std::nullopt;
    const QByteArray path = QFile::encodeName(entryFolder(id) + QLatin1Char('/') + canvasFile);
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode)) {
        const FileIdentity identity = identityOf(info);
        Kept &k = kept();
        {
            std::lock_guard hold(k.lock);
            const auto it = k.facts.constFind(id);
            if (it != k.facts.cend() && it->first == identity)
                return it->second;
        }
        if (const auto scanned = scanFile(path)) {
            std::optional<EntryFacts> facts = scanned->second;
            // A document in another layout is decoded whole, once for this file.
            if (!facts) {
                if (const std::optional<Saved> saved = readSaved(id))
                    facts = EntryFacts::of(*saved);
            }
            std::lock_guard hold(k.lock);
            k.facts.insert(id, {scanned->first, facts});
            return facts;
        }
    }
    // Not a regular file, past the cap or changing: the reader says why (once); missing is no entry.
    if (const std::optional<Saved> saved = readSaved(id))
        return EntryFacts::of(*saved);
    return std::nullopt;
}

} // namespace Recents::detail
