#include "Recents.h"
#include "RecentsState.h"
#include "EntryFacts.h"
#include "document/Plane.h"

#include "platform/RegularFile.h"
#include "platform/WorkerPriority.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace Recents {
using namespace detail;

namespace {
// Numbers read from disk that would divide by zero or turn into nonsense pixels make the shot
// unreadable.
bool usable(const Shot &shot, double scale)
{
    return std::isfinite(scale) && scale > 0 && Plane::isFinite(shot.origin)
        && Plane::isFinite(shot.imageSize) && Plane::isFinite(shot.rect) && shot.rect.width() > 0
        && shot.rect.height() > 0 && shot.imageSize.width() > 0 && shot.imageSize.height() > 0;
}

QImage readPicture(const QString &id, const QString &name, QString *error)
{
    QImage image = RegularFile::readImage(entryFolder(id) + QLatin1Char('/') + name,
                                          RegularFile::Links::refuse, error);
    if (image.isNull())
        return image;
    return WorkerPriority::converted(image, image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                    : QImage::Format_RGB32);
}

// The shots of one entry that cannot be shown, told in one line however many there are: an entry
// that lists thousands of shots without their pictures would otherwise fill the activity log.
struct LeftOut {
    qsizetype count = 0;
    QString first; // what is wrong with the first of them

    void add(const QString &why)
    {
        if (count++ == 0)
            first = why;
    }
    // The line for an entry that opens with its other shots.
    void report(const QString &id, qsizetype shots) const
    {
        if (count == 0)
            return;
        reportDamage(id, count == 1 ? QStringLiteral("entry %1: %2").arg(id, first)
                                    : QStringLiteral("entry %1: %2 of its %3 shots cannot be shown; the first: %4")
                                          .arg(id).arg(count).arg(shots).arg(first));
    }
    // The line for an entry that does not open: none of its shots can be shown.
    void reportNone(const QString &id) const
    {
        if (count == 0)
            reportDamage(id, QStringLiteral("entry %1 has no shot that can be shown").arg(id));
        else if (count == 1)
            reportDamage(id, QStringLiteral("entry %1 has no shot that can be shown: %2").arg(id, first));
        else
            reportDamage(id, QStringLiteral("entry %1 has no shot that can be shown (%2 shots); the first: %3")
                                 .arg(id).arg(count).arg(first));
    }
};

struct ShotFile {
    QString name;
    double scale;
};

// The file name and pixel scale of the document's i-th shot; none for a shot an older entry
// (one picture) has no file for.
std::optional<ShotFile> shotFile(const Saved &saved, qsizetype i)
{
    const QString key = uuidText(saved.markup.shots.at(i).id);
    if (saved.scales)
        return ShotFile{QStringLiteral("shot-") + key + QStringLiteral(".png"), saved.scales->value(key, saved.pixelScale)};
    if (i == 0)
        return ShotFile{QStringLiteral("shot.png"), saved.pixelScale}; // older entries: one picture
    return std::nullopt;
}

bool newerFirst(const QDateTime &a, const QString &idA, const QDateTime &b, const QString &idB)
{
    return a != b ? a > b : idA > idB;
}
} // namespace

std::optional<Loaded> load(const QString &id)
{
    // Taken first: a save that swaps the entry while it is read makes the page count as changed.
    const QString before = version(id);
    const auto saved = readSaved(id);
    if (!saved)
        return std::nullopt;
    Loaded loaded;
    loaded.markup = saved->markup;
    QList<Shot> shots;
    LeftOut leftOut;
    for (qsizetype i = 0; i < saved->markup.shots.size(); ++i) {
        const Shot &shot = saved->markup.shots.at(i);
        const QString key = uuidText(shot.id);
        const std::optional<ShotFile> found = shotFile(*saved, i);
        if (!found)
            continue;
        const QString &file = found->name;
        const double scale = found->scale;
        if (!usable(shot, scale)) {
            leftOut.add(QStringLiteral("shot %1 has unusable sizes").arg(key));
            continue;
        }
        QString error;
        const QImage image = readPicture(id, file, &error);
        if (image.isNull()) {
            leftOut.add(QStringLiteral("%1 is unreadable (%2)").arg(file, error));
            continue;
        }
        loaded.images.insert(shot.id, ShotImage{image, scale});
        shots.append(shot);
    }
    if (shots.isEmpty()) {
        leftOut.reportNone(id);
        return std::nullopt;
    }
    leftOut.report(id, saved->markup.shots.size());
    loaded.markup.shots = shots;
    // A mark that cannot be drawn would leave the page without any picture; the rest still shows.
    if (const qsizetype dropped = loaded.markup.removeUnreachable())
        reportDamage(id, QStringLiteral("entry %1: %2 of its marks cannot be drawn (a coordinate not a finite number or "
                                        "more than %3 points from its shots) and were left out")
                             .arg(id).arg(dropped).arg(Markup::reach));
    rememberRead(id, ReadPage{loaded.markup, saved->group, saved->order, before});
    return loaded;
}

bool unchangedSinceLoad(const QString &id, const Markup &markup, const std::optional<QString> &group,
                        std::optional<qint64> order)
{
    const std::optional<ReadPage> read = cached(&State::readPages, id);
    if (!read || read->group != group || (order && read->order != order) || read->version.isEmpty())
        return false;
    if (!(read->markup == markup)) {
        // A save leaves out comments that are only white space.
        Markup trimmed = read->markup;
        if (!trimmed.items.removeIf(
                [](const Item &item) { return item.kind == ItemKind::text && item.string.trimmed().isEmpty(); })
            || !(trimmed == markup))
            return false;
    }
    return version(id) == read->version;
}

bool isReadable(const QString &id)
{
    const std::optional<EntryFacts> facts = entryFacts(id);
    if (!facts)
        return false;
    // The document alone is not enough: a page opens only with a picture of one of its shots,
    // so at least one shot file must be a regular file the reader would take.
    QString error;
    for (const QString &file : facts->shotFiles()) {
        const RegularFile::Status status = RegularFile::check(entryFolder(id) + QLatin1Char('/') + file,
                                                              RegularFile::pictureCap, RegularFile::Links::refuse, &error);
        if (status == RegularFile::Status::ok)
            return true;
    }
    reportDamage(id, QStringLiteral("entry %1 has no shot file that can be read%2")
                         .arg(id, error.isEmpty() ? QString() : QStringLiteral(" (") + error + QLatin1Char(')')));
    return false;
}

QString version(const QString &id)
{
    if (!isEntryName(id))
        return {};
    struct stat info;
    const QByteArray path = QFile::encodeName(entryFolder(id) + QLatin1Char('/') + canvasFile);
    if (::stat(path.constData(), &info) != 0)
        return {};
    return QStringLiteral("%1:%2:%3.%4")
        .arg(qulonglong(info.st_dev))
        .arg(qulonglong(info.st_ino))
        .arg(qlonglong(info.st_mtim.tv_sec))
        .arg(qlonglong(info.st_mtim.tv_nsec));
}

QImage smallPicture(const QString &id)
{
    // Written at most railMaxWidth x railMaxHeight and 216 x 108: a file that says it is larger is
    // damaged, and is refused before it is decoded.
    static const QSize railMax(railMaxWidth, railMaxHeight);
    static const QSize thumbMax(216, 108);
    const std::pair<const char *, QSize> files[] = {{"rail.png", railMax}, {"thumb.png", thumbMax}};
    QImage picture;
    QStringList damaged;
    for (const auto &[name, maxSize] : files) {
        const QString path = entryFolder(id) + QLatin1Char('/') + QLatin1String(name);
        QString error;
        picture = RegularFile::readImage(path, RegularFile::Links::refuse, maxSize, &error);
        if (!picture.isNull())
            break;
        if (RegularFile::check(path, RegularFile::pictureCap, RegularFile::Links::refuse) != RegularFile::Status::missing)
            damaged << QStringLiteral("%1 is unreadable (%2)").arg(QLatin1String(name), error);
    }
    if (!damaged.isEmpty())
        reportDamage(id, QStringLiteral("entry %1: %2").arg(id, damaged.join(QStringLiteral("; "))));
    return picture;
}

GroupLookup group(const QString &id)
{
    const std::optional<EntryFacts> facts = entryFacts(id);
    if (!facts || !facts->group)
        return {std::nullopt, {id}};
    struct Page {
        QString id;
        QDateTime created;
        std::optional<qint64> order;
    };
    QList<Page> pages;
    for (const Entry &entry : list()) {
        const std::optional<EntryFacts> other = entryFacts(entry.id);
        if (other && other->group == facts->group)
            pages.append({entry.id, other->created, other->order});
    }
    const bool allOrdered =
        std::all_of(pages.cbegin(), pages.cend(), [](const Page &p) { return p.order.has_value(); });
    std::sort(pages.begin(), pages.end(), [&](const Page &a, const Page &b) {
        if (allOrdered && *a.order != *b.order)
            return *a.order < *b.order;
        return newerFirst(a.created, a.id, b.created, b.id);
    });
    GroupLookup result{facts->group, {}};
    for (const Page &p : pages)
        result.ids.append(p.id);
    if (!result.ids.contains(id))
        result.ids = QStringList{id};
    return result;
}

GroupPages groupPages(const QString &id, const Markup &markup, const ShotImages &images)
{
    const GroupLookup lookup = group(id);
    GroupPages out{lookup.group, {}};
    if (lookup.ids.size() < 2)
        return out;
    // The other pages are read side by side: decoding a page's pictures takes tens of
    // milliseconds, and the canvas (with the application's shortcuts) waits for all of them. They
    // are all read before the canvas takes them, so that the pages stand in their order as any
    // save writes them.
    std::vector<std::optional<SavedPage>> read(size_t(lookup.ids.size()));
    std::atomic<qsizetype> next = 0;
    const auto readSome = [&] {
        for (qsizetype i = next++; i < lookup.ids.size(); i = next++) {
            const QString &page = lookup.ids.at(i);
            if (page == id)
                read[size_t(i)] = SavedPage{id, markup, images, QImage()};
            else if (const std::optional<Loaded> loaded = load(page))
                read[size_t(i)] = SavedPage{page, loaded->markup, loaded->images, smallPicture(page)};
        }
    };
    const qsizetype helpers = std::min<qsizetype>(std::max(QThread::idealThreadCount(), 1), lookup.ids.size()) - 1;
    std::vector<std::thread> threads;
    for (qsizetype i = 0; i < helpers; ++i)
        threads.emplace_back(readSome);
    readSome();
    for (std::thread &thread : threads)
        thread.join();
    for (std::optional<SavedPage> &page : read)
        if (page)
            out.pages.append(std::move(*page));
    return out;
}

std::optional<QDateTime> created(const QString &id)
{
    const auto date = savedCreated(id);
    if (date)
        cache(&State::createdCache, id, *date);
    return date;
}

QList<std::pair<Entry, QDateTime>> datedEntries()
{
    QList<std::pair<Entry, QDateTime>> dated;
    for (const Entry &entry : list())
        dated.append({entry, created(entry.id).value_or(entry.date)});
    std::sort(dated.begin(), dated.end(), [](const auto &a, const auto &b) {
        return newerFirst(a.second, a.first.id, b.second, b.first.id);
    });
    return dated;
}

bool anyEntry(const QSet<QString> &except)
{
    QDirIterator names(folder(), QDir::Dirs | QDir::NoDotAndDotDot);
    while (names.hasNext()) {
        const QString path = names.next();
        if (except.contains(names.fileName()))
            continue;
        if (!QFileInfo(path).isSymLink() && QFileInfo(path + QLatin1Char('/') + canvasFile).isFile())
            return true;
    }
    return false;
}

std::optional<QUuid> firstShotID(const QString &id)
{
    if (const auto first = cached(&State::firstShotCache, id))
        return first;
    const std::optional<EntryFacts> facts = entryFacts(id);
    if (!facts || !facts->firstShot)
        return std::nullopt;
    cache(&State::firstShotCache, id, *facts->firstShot);
    return facts->firstShot;
}

} // namespace Recents
