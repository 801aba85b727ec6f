#include "platform/IconTheme.h"

#include "platform/BoundedWorkers.h"
#include "platform/DesktopEntry.h"
#include "platform/PlatformLog.h"
#include "platform/PngChunks.h"
#include "platform/RegularFile.h"
#include "platform/StalledPaths.h"
#include "platform/WorkerAnswer.h"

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
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QApplication>
#include <QXmlStreamReader>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <memory>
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
    QStringList areas; // the search path of each root: a stalled one is passed over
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
// in each folder looked into (listing a folder reads no file). Its lock is never held while a
// folder is read: a folder on a mount that stopped answering holds up only the thread reading it,
// and once it has for StalledPaths::stallMs its search path is passed over by the others.
class Knowledge
{
public:
    // Notes the theme and folders the main thread goes by: the toolkit's theme settings are the
    // main thread's to read, and workers look where it looked last.
    void note()
    {
        const std::lock_guard hold(m_lock);
        noteLocked();
    }

    // The file for name at side pixels; empty when there is none, or when a stalled folder was
    // passed over (*stalled is then set).
    QString find(const QString &name, int side, bool *stalled)
    {
        QStringList paths;
        const QList<Theme> themes = current(&paths, stalled);
        for (const Theme &theme : themes) {
            QString closest;
            int best = INT_MAX;
            for (const Folder &folder : theme.folders) {
                for (qsizetype r = 0; r < theme.roots.size(); ++r) {
                    const QString dir = theme.roots[r] + u'/' + folder.path;
                    const QSet<QString> inside = names(dir, theme.areas[r], stalled);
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
            const QSet<QString> inside = names(dir, dir, stalled);
            for (const QString &ext : extensions)
                if (inside.contains(name + ext))
                    return dir + u'/' + name + ext;
        }
        return {};
    }

    void forget()
    {
        const std::lock_guard hold(m_lock);
        m_name.clear();
        m_paths.clear();
        m_themes.clear();
        m_listings.clear();
        m_age.invalidate();
        m_wantedName.clear();
        m_wantedPaths.clear();
        ++m_serial;
        m_renewing = false;
        m_renewed.notify_all();
    }

private:
    void noteLocked()
    {
        m_wantedName = QIcon::themeName();
        if (m_wantedName.isEmpty())
            m_wantedName = QStringLiteral("hicolor");
        m_wantedPaths = searchPaths();
    }

    // The themes, read again when they are older than renewAfterMs or the main thread has moved
    // to another theme. One thread reads them; the others wait for it, up to stallMs, and then go
    // by what was known before (and one of them reads them again, passing the stalled folders).
    QList<Theme> current(QStringList *paths, bool *stalled)
    {
        std::unique_lock l(m_lock);
        if (m_wantedName.isEmpty() || onMainThread())
            noteLocked();
        const bool fresh = m_age.isValid() && m_age.elapsed() < m_renewAfter && m_name == m_wantedName
            && m_paths == m_wantedPaths;
        if (!fresh) {
            if (m_renewing && m_renewStarted.elapsed() < StalledPaths::stallMs) {
                const qint64 left = StalledPaths::stallMs - m_renewStarted.elapsed();
                if (!m_renewed.wait_for(l, std::chrono::milliseconds(std::max<qint64>(left, 1)), [this] { return !m_renewing; }))
                    *stalled = true;
            }
            const bool stillFresh = m_age.isValid() && m_age.elapsed() < m_renewAfter && m_name == m_wantedName
                && m_paths == m_wantedPaths;
            if (!stillFresh && (!m_renewing || m_renewStarted.elapsed() >= StalledPaths::stallMs)) {
                m_renewing = true;
                m_renewStarted.start();
                const quint64 serial = ++m_serial;
                const QString name = m_wantedName;
                const QStringList wanted = m_wantedPaths;
                l.unlock();
                bool passedOver = false;
                QList<Theme> built = build(name, wanted, &passedOver);
                l.lock();
                *stalled = *stalled || passedOver;
                // A reading overtaken by a later one (it was stalled) keeps nothing.
                if (serial == m_serial) {
                    m_name = name;
                    m_paths = wanted;
                    m_themes = std::move(built);
                    m_listings.clear();
                    // What a stalled folder kept out is looked for again soon.
                    m_age.start();
                    m_renewAfter = passedOver ? StalledPaths::stallMs : renewAfterMs;
                    m_renewing = false;
                    m_renewed.notify_all();
                }
            }
        }
        *paths = m_paths;
        return m_themes;
    }

    // The names in a folder, listed once; nothing (and *stalled set) when its area is stalled.
    QSet<QString> names(const QString &folder, const QString &area, bool *stalled)
    {
        {
            const std::lock_guard hold(m_lock);
            if (const auto it = m_listings.constFind(folder); it != m_listings.constEnd())
                return *it;
        }
        QStringList entries;
        {
            const StalledPaths::Attempt attempt(area);
            if (!attempt) {
                *stalled = true;
                return {};
            }
            entries = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
        }
        const QSet<QString> found(entries.cbegin(), entries.cend());
        const std::lock_guard hold(m_lock);
        m_listings.insert(folder, found);
        return found;
    }

    static std::optional<Theme> loadTheme(const QString &name, const QStringList &paths, QStringList *inherits,
                                          bool *stalled)
    {
        Theme theme;
        std::optional<DesktopEntry> index;
        for (const QString &path : paths) {
            const StalledPaths::Attempt attempt(path);
            if (!attempt) {
                *stalled = true;
                continue;
            }
            const QString root = path + u'/' + name;
            if (!QFileInfo(root).isDir())
                continue;
            theme.roots << root;
            theme.areas << path;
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

    static QList<Theme> build(const QString &name, const QStringList &paths, bool *stalled)
    {
        QList<Theme> themes;
        QStringList queue{name};
        QSet<QString> seen;
        while (!queue.isEmpty() && seen.size() < maxInherited) {
            const QString next = queue.takeFirst();
            if (seen.contains(next))
                continue;
            seen.insert(next);
            QStringList inherits;
            if (std::optional<Theme> theme = loadTheme(next, paths, &inherits, stalled))
                themes << *theme;
            queue << inherits;
            if (queue.isEmpty() && !seen.contains(QStringLiteral("hicolor")))
                queue << QStringLiteral("hicolor");
        }
        return themes;
    }

    std::mutex m_lock;
    std::condition_variable m_renewed;
    QString m_wantedName;
    QStringList m_wantedPaths;
    QString m_name;
    QStringList m_paths;
    QList<Theme> m_themes;
    QHash<QString, QSet<QString>> m_listings;
    QElapsedTimer m_age;
    qint64 m_renewAfter = renewAfterMs;
    quint64 m_serial = 0;
    bool m_renewing = false;
    QElapsedTimer m_renewStarted;
};

Knowledge &knowledge()
{
    static Knowledge k;
    return k;
}

QString bareName(QString name)
{
    for (const QString &ext : extensions)
        if (name.endsWith(ext))
            name.chop(ext.size());
    return name;
}

// The file for name (or the absolute path itself) at side pixels, when it is one that can be read.
QString readablePath(const QString &nameOrPath, int side, bool *stalled)
{
    const QString path = QDir::isAbsolutePath(nameOrPath) ? nameOrPath : knowledge().find(bareName(nameOrPath), side, stalled);
    if (path.isEmpty())
        return {};
    const StalledPaths::Attempt attempt(path);
    if (!attempt) {
        *stalled = true;
        return {};
    }
    return RegularFile::check(path, fileCap) == RegularFile::Status::ok ? path : QString();
}

std::mutex hookLock;
std::function<void(const QString &)> &readHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// Says once for each file why it is not drawn (a file is read at several sizes).
void tellOnce(const QString &path, const QString &why)
{
    static std::mutex lock;
    static QSet<QString> told;
    {
        const std::lock_guard hold(lock);
        if (told.contains(path) || told.size() > 1000)
            return;
        told.insert(path);
    }
    PlatformLog::line(QStringLiteral("icons: an icon is not drawn (%1): %2").arg(why, path));
}

// Why an SVG file cannot be drawn safely: the SVG reader opens the files its pictures name with
// blocking reads of its own (a FIFO there would hold the reading thread for good). Only pictures
// within the file itself (data: addresses) and references inside it (#name) are drawn.
std::optional<QString> outsideReference(const QByteArray &svg)
{
    if (svg.startsWith("\x1f\x8b"))
        return QStringLiteral("a compressed SVG file is not read");
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"a")
            continue;
        for (const QXmlStreamAttribute &attribute : xml.attributes()) {
            if (attribute.name() != u"href")
                continue;
            const QStringView value = attribute.value().trimmed();
            if (!value.startsWith(u'#') && !value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
                return QStringLiteral("its <%1> names a file outside it (%2)")
                    .arg(xml.name().toString(), value.left(200).toString());
        }
    }
    if (xml.hasError())
        return QStringLiteral("not well-formed SVG (%1)").arg(xml.errorString());
    return std::nullopt;
}

// The SVG reader's warnings about a file being drawn on this thread: they go to the activity log
// with the file's name, not to standard error without it.
thread_local QStringList *svgWarnings = nullptr;
QtMessageHandler handlerBefore = nullptr;

void keepSvgWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (svgWarnings && context.category && QByteArrayView(context.category).startsWith("qt.svg")) {
        if (svgWarnings->size() < 50)
            svgWarnings->append(message);
        return;
    }
    if (handlerBefore)
        handlerBefore(type, context, message);
}

void catchSvgWarnings()
{
    static std::once_flag once;
    std::call_once(once, [] { handlerBefore = qInstallMessageHandler(keepSvgWarnings); });
}

// ---- Icons drawn for the main thread ------------------------------------------------------------

// A picture read on a worker for the main thread, which may wait for it a moment.
struct Read
{
    QImage image;
    bool found = false; // for lookups: whether a readable file is there
};
using Reading = WorkerAnswer<Read>;

// What the icons of the process have drawn and are reading, by side and source (main thread).
struct Drawn
{
    QHash<QString, QPixmap> pixmaps;
    QHash<QString, std::shared_ptr<Reading>> reading;
    QHash<QString, bool> found;
    QHash<QString, std::shared_ptr<Reading>> looking;
    QHash<QString, qint64> retryAt; // keys passed over while stalled: tried again from then
    QElapsedTimer clock;
    bool repaintAsked = false;

    qint64 now()
    {
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    }
};

Drawn &drawn()
{
    static Drawn d;
    return d;
}

// The windows are painted again once, after pictures landed.
void repaintSoon()
{
    Drawn &d = drawn();
    if (d.repaintAsked || !QCoreApplication::instance())
        return;
    d.repaintAsked = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        drawn().repaintAsked = false;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                window->update();
        }
    });
}

QString keyOf(const QString &source, int side)
{
    return QString::number(side) + u'|' + source;
}

// Takes in what a reading brought, on the main thread: at once when it was waited for, else as
// it lands (or is given up: nothing is shown, and the picture lands later when the read ends).
void settle(const QString &key, const std::shared_ptr<Reading> &r)
{
    Drawn &d = drawn();
    if (d.reading.value(key) != r)
        return;
    std::unique_lock l(r->lock);
    if (!r->done) {
        // Given up: nothing is drawn for now; the reading lands when it ends.
        d.pixmaps.insert(key, QPixmap());
        return;
    }
    const QImage image = r->value.image;
    const bool stalled = r->stalled;
    l.unlock();
    d.reading.remove(key);
    const bool had = !d.pixmaps.value(key).isNull();
    d.pixmaps.insert(key, QPixmap::fromImage(image));
    if (stalled && image.isNull())
        d.retryAt.insert(key, d.now() + StalledPaths::stallMs);
    else
        d.retryAt.remove(key);
    if (!image.isNull() || had)
        repaintSoon();
}

std::shared_ptr<Reading> readFor(const QString &source, int side)
{
    Drawn &d = drawn();
    const QString key = keyOf(source, side);
    if (const auto it = d.reading.constFind(key); it != d.reading.constEnd())
        return *it;
    auto r = std::make_shared<Reading>();
    d.reading.insert(key, r);
    noteTheme();
    workers().run(
        QCoreApplication::instance(),
        [r, source, side] {
            bool stalled = false;
            QImage picture = image(source, side, &stalled);
            r->fill({std::move(picture), true}, stalled);
        },
        [key, r](bool) { settle(key, r); }, [key, r] { settle(key, r); });
    return r;
}

// Whether the theme has a readable file for source; unknown (nothing) when that is not found out
// within a moment.
std::optional<bool> hasFile(const QString &source)
{
    Drawn &d = drawn();
    if (const auto it = d.found.constFind(source); it != d.found.constEnd())
        return *it;
    std::shared_ptr<Reading> r = d.looking.value(source);
    if (!r) {
        r = std::make_shared<Reading>();
        d.looking.insert(source, r);
        noteTheme();
        const auto take = [source, r] {
            Drawn &d = drawn();
            if (d.looking.value(source) != r)
                return;
            const std::lock_guard hold(r->lock);
            if (!r->done)
                return;
            d.looking.remove(source);
            if (!r->stalled)
                d.found.insert(source, r->value.found);
        };
        workers().run(
            QCoreApplication::instance(),
            [r, source] {
                bool stalled = false;
                const bool found = !readablePath(source, 64, &stalled).isEmpty();
                r->fill({{}, found}, stalled);
            },
            [take](bool) { take(); }, take);
    }
    if (!r->waitBriefly())
        return std::nullopt;
    const std::lock_guard hold(r->lock);
    d.looking.remove(source);
    if (!r->stalled)
        d.found.insert(source, r->value.found);
    return r->value.found;
}

// Draws the icon's files on request, read on the icon workers: the best file for each size asked,
// read once for the whole process. A size asked for the first time is waited for a moment; one
// that takes longer shows nothing until it lands, when the windows are painted again.
class Engine : public QIconEngine
{
public:
    explicit Engine(QString nameOrPath) : m_source(std::move(nameOrPath)) { }

    QIconEngine *clone() const override { return new Engine(m_source); }
    QString key() const override { return QStringLiteral("QuilletIconTheme"); }
    QString iconName() override { return m_source; }
    // Unknown counts as null: a caller with an icon of its own to fall back on takes that.
    bool isNull() override { return !hasFile(m_source).value_or(false); }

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
    QPixmap at(int side)
    {
        side = std::clamp(side, 1, sideCap);
        Drawn &d = drawn();
        const QString key = keyOf(m_source, side);
        if (const auto it = d.pixmaps.constFind(key); it != d.pixmaps.constEnd()) {
            const auto retry = d.retryAt.constFind(key);
            if (retry == d.retryAt.constEnd() || d.now() < *retry)
                return *it;
        }
        const std::shared_ptr<Reading> r = readFor(m_source, side);
        if (r->waitBriefly())
            settle(key, r);
        return d.pixmaps.value(key);
    }

    QString m_source;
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
    bool stalled = false;
    return knowledge().find(bareName(name), side, &stalled);
}

void noteTheme()
{
    knowledge().note();
}

QImage image(const QString &nameOrPath, int side, bool *stalled)
{
    bool passedOver = false;
    QImage out;
    if (!nameOrPath.trimmed().isEmpty()) {
        side = std::clamp(side, 1, sideCap);
        const QString path = readablePath(nameOrPath, side, &passedOver);
        if (!path.isEmpty())
            out = readFile(path, side, &passedOver);
    }
    if (stalled)
        *stalled = passedOver;
    return out;
}

QImage readFile(const QString &path, int side, bool *stalled)
{
    RegularFile::Contents contents;
    {
        const StalledPaths::Attempt attempt(path);
        if (!attempt) {
            if (stalled)
                *stalled = true;
            return {};
        }
        std::function<void(const QString &)> hook;
        {
            const std::lock_guard hold(hookLock);
            hook = readHook();
        }
        if (hook)
            hook(path);
        contents = RegularFile::read(path, fileCap, RegularFile::Links::follow);
    }
    if (!contents.ok()) {
        if (contents.status != RegularFile::Status::missing)
            tellOnce(path, contents.error);
        return {};
    }
    QBuffer buffer;
    buffer.setData(contents.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLatin1());
    reader.setDecideFormatFromContent(true);
    const bool vector = reader.format().startsWith("svg");
    if (vector) {
        if (const std::optional<QString> why = outsideReference(contents.data)) {
            tellOnce(path, *why);
            return {};
        }
    } else if (const std::optional<QString> why = PngChunks::damage(contents.data)) {
        tellOnce(path, *why);
        return {};
    }
    QStringList warnings;
    if (vector) {
        catchSvgWarnings();
        svgWarnings = &warnings;
    }
    const auto done = qScopeGuard([] { svgWarnings = nullptr; });
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    if (vector)
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    else if (size.width() > sideCap || size.height() > sideCap)
        return {};
    QImage image;
    const bool read = reader.read(&image);
    if (!warnings.isEmpty())
        tellOnce(path, QStringLiteral("the SVG reader says: %1%2")
                           .arg(warnings.first())
                           .arg(warnings.size() > 1 ? QStringLiteral(" (and %1 more)").arg(warnings.size() - 1) : QString()));
    if (!read)
        return {};
    // Drawn, scaled and made a pixmap in full colour: a palette of 1 bit kept as it was read is
    // dithered to black and white on the way, and grey with alpha loses its alpha.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

BoundedWorkers &workers()
{
    // Made on the main thread, where it takes its callers' answers.
    static BoundedWorkers *pool = new BoundedWorkers("app.quillet.icons", 2, StalledPaths::stallMs);
    return *pool;
}

void setReadHook(std::function<void(const QString &path)> hook)
{
    const std::lock_guard hold(hookLock);
    readHook() = std::move(hook);
}

void forget()
{
    knowledge().forget();
    Drawn &d = drawn();
    d.pixmaps.clear();
    d.found.clear();
    d.retryAt.clear();
}

} // namespace IconTheme
