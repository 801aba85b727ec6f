#include "platform/IconTheme.h"

#include "platform/DesktopEntry.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <climits>
#include <mutex>

namespace IconTheme {
namespace {
// How long what was learnt of the icon folders is trusted.
constexpr qint64 renewAfterMs = 10000;
constexpr int maxInherited = 12;
const QStringList extensions{QStringLiteral(".png"), QStringLiteral(".svg"), QStringLiteral(".xpm")};

// One folder of a theme, as its index.theme describes it.
struct Folder {
    enum class Type { fixed, scalable, threshold };
    QString path; // below the theme's folder
    int size = 0;
    int scale = 1;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    Type type = Type::threshold;

    bool matches(int side) const
    {
        if (scale != 1)
            return false;
        switch (type) {
        case Type::fixed: return side == size;
        case Type::scalable: return minSize <= side && side <= maxSize;
        case Type::threshold: return size - threshold <= side && side <= size + threshold;
        }
        return false;
    }
    int distance(int side) const
    {
        const int low = (type == Type::threshold ? size - threshold : minSize) * scale;
        const int high = (type == Type::threshold ? size + threshold : maxSize) * scale;
        if (type == Type::fixed)
            return std::abs(size * scale - side);
        if (side < low)
            return low - side;
        if (side > high)
            return side - high;
        return 0;
    }
};

struct Theme {
    QStringList roots; // the theme's folder in each search path that has one
    QList<Folder> folders;
};

int number(const DesktopEntry &index, const QString &group, const char *key, int fallback)
{
    bool ok = false;
    const int n = index.raw(group, QLatin1String(key)).value_or(QString()).toInt(&ok);
    return ok ? n : fallback;
}

QStringList commaList(const DesktopEntry &index, const QString &group, const char *key)
{
    QStringList out;
    for (const QString &item : index.raw(group, QLatin1String(key)).value_or(QString()).split(u','))
        if (!item.trimmed().isEmpty())
            out << item.trimmed();
    return out;
}

QStringList searchPaths()
{
    QStringList paths;
    for (const QString &p : QIcon::themeSearchPaths())
        if (!p.startsWith(u':')) // our own resources hold no themes
            paths << p;
    return paths;
}

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

QStringList pixmapFolders()
{
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList out;
    for (const QString &d : dirs.split(u':', Qt::SkipEmptyParts))
        out << QDir::cleanPath(d) + QStringLiteral("/pixmaps");
    out.removeDuplicates();
    return out;
}

// What was learnt of the icon folders: the themes in the order they are searched, and the names
// in each folder looked into (listing a folder reads no file).
struct Knowledge {
    QString themeName;
    QStringList paths;
    QList<Theme> themes;
    QHash<QString, QSet<QString>> listings;
    QElapsedTimer age;

    const QSet<QString> &names(const QString &folder)
    {
        auto it = listings.find(folder);
        if (it == listings.end()) {
            const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
            it = listings.insert(folder, QSet<QString>(entries.cbegin(), entries.cend()));
        }
        return *it;
    }

    std::optional<Theme> loadTheme(const QString &name, QStringList *inherits)
    {
        Theme theme;
        std::optional<DesktopEntry> index;
        for (const QString &path : std::as_const(paths)) {
            const QString root = path + u'/' + name;
            if (!QFileInfo(root).isDir())
                continue;
            theme.roots << root;
            if (!index)
                index = DesktopEntry::read(root + QStringLiteral("/index.theme"), QStringLiteral("Icon Theme"));
        }
        if (!index)
            return std::nullopt;
        QStringList folders = commaList(*index, QStringLiteral("Icon Theme"), "Directories");
        folders << commaList(*index, QStringLiteral("Icon Theme"), "ScaledDirectories");
        folders.removeDuplicates();
        for (const QString &f : std::as_const(folders)) {
            Folder folder;
            folder.path = f;
            folder.size = number(*index, f, "Size", 0);
            if (folder.size <= 0)
                continue;
            folder.scale = std::max(1, number(*index, f, "Scale", 1));
            folder.minSize = number(*index, f, "MinSize", folder.size);
            folder.maxSize = number(*index, f, "MaxSize", folder.size);
            folder.threshold = number(*index, f, "Threshold", 2);
            const QString type = index->raw(f, QStringLiteral("Type")).value_or(QString());
            folder.type = type == u"Fixed"      ? Folder::Type::fixed
                          : type == u"Scalable" ? Folder::Type::scalable
                                                : Folder::Type::threshold;
            theme.folders << folder;
        }
        *inherits = commaList(*index, QStringLiteral("Icon Theme"), "Inherits");
        return theme;
    }

    // The theme and folders the main thread saw last: a worker goes by them, as the toolkit's
    // theme settings are the main thread's to read.
    QString wantedName;
    QStringList wantedPaths;

    void note()
    {
        wantedName = QIcon::themeName();
        if (wantedName.isEmpty())
            wantedName = QStringLiteral("hicolor");
        wantedPaths = searchPaths();
    }

    void renew()
    {
        if (wantedName.isEmpty() || onMainThread())
            note();
        const QString name = wantedName;
        const QStringList nowPaths = wantedPaths;
        if (age.isValid() && age.elapsed() < renewAfterMs && name == themeName && nowPaths == paths)
            return;
        themeName = name;
        paths = nowPaths;
        themes.clear();
        listings.clear();
        age.start();
        QStringList queue{name};
        QSet<QString> seen;
        while (!queue.isEmpty() && seen.size() < maxInherited) {
            const QString next = queue.takeFirst();
            if (seen.contains(next))
                continue;
            seen.insert(next);
            QStringList inherits;
            if (std::optional<Theme> theme = loadTheme(next, &inherits))
                themes << *theme;
            queue << inherits;
            if (queue.isEmpty() && !seen.contains(QStringLiteral("hicolor")))
                queue << QStringLiteral("hicolor");
        }
    }

    QString find(const QString &name, int side)
    {
        renew();
        for (const Theme &theme : std::as_const(themes)) {
            QString closest;
            int best = INT_MAX;
            for (const Folder &folder : theme.folders) {
                for (const QString &root : theme.roots) {
                    const QString dir = root + u'/' + folder.path;
                    const QSet<QString> &inside = names(dir);
                    for (const QString &ext : extensions) {
                        if (!inside.contains(name + ext))
                            continue;
                        if (folder.matches(side))
                            return dir + u'/' + name + ext;
                        if (const int d = folder.distance(side); d < best) {
                            best = d;
                            closest = dir + u'/' + name + ext;
                        }
                    }
                }
            }
            if (!closest.isEmpty())
                return closest;
        }
        QStringList loose = paths;
        loose << pixmapFolders();
        for (const QString &dir : std::as_const(loose)) {
            const QSet<QString> &inside = names(dir);
            for (const QString &ext : extensions)
                if (inside.contains(name + ext))
                    return dir + u'/' + name + ext;
        }
        return {};
    }
};

Knowledge &knowledge()
{
    static Knowledge k;
    return k;
}

// Guards knowledge(): the icon of an application may be read on a worker while the main thread
// looks up another.
std::mutex &knowledgeLock()
{
    static std::mutex m;
    return m;
}

QString bareName(QString name);

// The file for name (or the absolute path itself) at side pixels, when it is one that can be read.
QString readablePath(const QString &nameOrPath, int side)
{
    QString path;
    if (QDir::isAbsolutePath(nameOrPath)) {
        path = nameOrPath;
    } else {
        const std::lock_guard<std::mutex> hold(knowledgeLock());
        path = knowledge().find(bareName(nameOrPath), side);
    }
    return !path.isEmpty() && RegularFile::check(path, fileCap) == RegularFile::Status::ok ? path : QString();
}

QString bareName(QString name)
{
    for (const QString &ext : extensions)
        if (name.endsWith(ext))
            name.chop(ext.size());
    return name;
}

// Draws the icon's files on request: the best file for each size asked, read safely once.
class Engine : public QIconEngine
{
public:
    explicit Engine(QString nameOrPath) : m_source(std::move(nameOrPath)) { }

    QIconEngine *clone() const override { return new Engine(m_source); }
    QString key() const override { return QStringLiteral("QuilletIconTheme"); }
    QString iconName() override { return m_source; }
    bool isNull() override { return pathFor(64).isEmpty(); }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const QPixmap p = at(std::max(size.width(), size.height()));
        return p.isNull() ? QSize() : p.size().scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // size is in device pixels: the toolkit asks for the size in points times scale (at scale 2,
    // a file of twice the pixels needed was read and then scaled down).
    QPixmap scaledPixmap(const QSize &pixels, QIcon::Mode, QIcon::State, qreal scale) override
    {
        QPixmap p = at(std::max(pixels.width(), pixels.height()));
        if (p.isNull())
            return p;
        if (p.width() > pixels.width() || p.height() > pixels.height())
            p = p.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.setDevicePixelRatio(scale);
        return p;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap p = scaledPixmap(rect.size() * ratio, mode, state, ratio);
        if (p.isNull())
            return;
        const QSize shown = p.deviceIndependentSize().toSize();
        painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                                          (rect.height() - shown.height()) / 2),
                                  shown),
                            p);
    }

private:
    QString pathFor(int side) const { return readablePath(m_source, side); }

    QPixmap at(int side)
    {
        side = std::clamp(side, 1, sideCap);
        if (const auto it = m_drawn.constFind(side); it != m_drawn.constEnd())
            return *it;
        const QString path = pathFor(side);
        const QImage image = path.isEmpty() ? QImage() : readFile(path, side);
        const QPixmap p = QPixmap::fromImage(image);
        m_drawn.insert(side, p);
        return p;
    }

    QString m_source;
    QHash<int, QPixmap> m_drawn;
};
} // namespace

QIcon icon(const QString &nameOrPath)
{
    if (nameOrPath.trimmed().isEmpty())
        return {};
    QIcon made(new Engine(nameOrPath));
    return made.isNull() ? QIcon() : made;
}

QString lookup(const QString &name, int side)
{
    const std::lock_guard<std::mutex> hold(knowledgeLock());
    return knowledge().find(bareName(name), side);
}

void noteTheme()
{
    const std::lock_guard<std::mutex> hold(knowledgeLock());
    knowledge().note();
}

QImage image(const QString &nameOrPath, int side)
{
    if (nameOrPath.trimmed().isEmpty())
        return {};
    side = std::clamp(side, 1, sideCap);
    const QString path = readablePath(nameOrPath, side);
    return path.isEmpty() ? QImage() : readFile(path, side);
}

QImage readFile(const QString &path, int side)
{
    const RegularFile::Contents contents = RegularFile::read(path, fileCap, RegularFile::Links::follow);
    if (!contents.ok())
        return {};
    QBuffer buffer;
    buffer.setData(contents.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLatin1());
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    const bool vector = reader.format().startsWith("svg");
    if (!size.isValid() || size.isEmpty())
        return {};
    if (vector)
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    else if (size.width() > sideCap || size.height() > sideCap)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    // Drawn, scaled and made a pixmap in full colour: a palette of 1 bit kept as it was read is
    // dithered to black and white on the way, and grey with alpha loses its alpha.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

void forget()
{
    const std::lock_guard<std::mutex> hold(knowledgeLock());
    knowledge() = Knowledge();
}

} // namespace IconTheme
