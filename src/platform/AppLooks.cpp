#include "platform/AppLooks.h"

#include "platform/AppRegistry.h"
#include "platform/IconTheme.h"
#include "platform/WorkerPriority.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace AppLooks {
namespace {
// A menu asks for the icon at the screen's ratio; one drawn at 1 and at 2 serves every ratio up to
// 2 without the theme's other sizes.
constexpr qreal ratios[] = {1.0, 2.0};

// An icon's pictures by size in points, one per ratio (null where none could be drawn).
using Drawn = QHash<int, QList<QImage>>;

// An icon being drawn on a worker; filled on the main thread when the worker is done.
struct Landing
{
    quint64 serial = 0;
    QList<int> points;
    QHash<int, QIcon> icons;
    bool landed = false;
};

struct Entry
{
    std::optional<InstalledApp> app;
    QHash<int, QIcon> icons;
    std::shared_ptr<Landing> warming; // while its worker draws
};

struct Cache
{
    QHash<QString, Entry> entries;
    // Every icon still being drawn, by serial: also those of entries dropped since, whose icons
    // handed out meanwhile still show the pictures once they land.
    QHash<quint64, std::weak_ptr<Landing>> landings;
    quint64 generation = 0;
    QString theme;
    bool valid = false;
    int lookups = 0;
    int drawings = 0;
};

Cache &cache()
{
    static Cache c;
    return c;
}

// Any thread: reads the icon's files and draws them.
Drawn draw(const QString &iconName, const QList<int> &points)
{
    Drawn drawn;
    for (const int p : points) {
        QList<QImage> images;
        for (const qreal ratio : ratios) {
            // A file smaller than the scale's pixels is drawn up to them: marked for the scale as
            // it is, it would show smaller than the size asked (a 16-pixel file at 2, 8 points).
            const int side = qRound(p * ratio);
            QImage image = IconTheme::image(iconName, side);
            if (!image.isNull() && std::max(image.width(), image.height()) < side)
                image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            images << image;
        }
        drawn.insert(p, images);
    }
    return drawn;
}

QIcon iconOf(const QList<QImage> &images)
{
    QIcon icon;
    for (qsizetype i = 0; i < images.size() && i < qsizetype(std::size(ratios)); ++i) {
        if (images[i].isNull())
            continue;
        QPixmap pixmap = QPixmap::fromImage(images[i]);
        pixmap.setDevicePixelRatio(ratios[i]);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// An icon asked for while its worker still draws it: blank until the pictures land, then theirs.
class LandingEngine : public QIconEngine
{
public:
    LandingEngine(std::shared_ptr<Landing> landing, int points) : m_landing(std::move(landing)), m_points(points) {}

    QIcon landed() const { return m_landing->landed ? m_landing->icons.value(m_points) : QIcon(); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        landed().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const QIcon icon = landed();
        if (!icon.isNull())
            return icon.pixmap(size, scale, mode, state);
        QPixmap blank(size * scale);
        blank.setDevicePixelRatio(scale);
        blank.fill(Qt::transparent);
        return blank;
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new LandingEngine(m_landing, m_points); }
    bool isNull() override { return m_landing->landed && landed().isNull(); }

private:
    std::shared_ptr<Landing> m_landing;
    int m_points;
};

// Drops what is kept when the registry has read its folders again or the theme changed.
void check()
{
    Cache &c = cache();
    const quint64 generation = AppRegistry::shared().generation();
    const QString theme = QIcon::themeName();
    if (c.valid && generation == c.generation && theme == c.theme)
        return;
    c.entries.clear();
    c.generation = generation;
    c.theme = theme;
    c.valid = true;
}

Entry &entryFor(const QString &id)
{
    check();
    Cache &c = cache();
    auto it = c.entries.find(id);
    if (it == c.entries.end()) {
        ++c.lookups;
        it = c.entries.insert(id, Entry{AppRegistry::shared().find(id), {}, {}});
    }
    return *it;
}

// Main thread, when a worker is done: the icons handed out meanwhile get its pictures, and the
// windows are painted again so that they show them. The entry keeps them, unless the registry or
// the theme changed meanwhile (the entry is another one then).
void land(const QString &id, quint64 serial, const Drawn &drawn)
{
    Cache &c = cache();
    const std::shared_ptr<Landing> landing = c.landings.take(serial).lock();
    if (!landing)
        return;
    for (auto it = drawn.cbegin(); it != drawn.cend(); ++it)
        landing->icons.insert(it.key(), iconOf(it.value()));
    landing->landed = true;
    const auto entry = c.entries.find(id);
    if (entry != c.entries.end() && entry->warming == landing) {
        entry->warming.reset();
        for (auto it = landing->icons.cbegin(); it != landing->icons.cend(); ++it) {
            if (!entry->icons.contains(it.key()))
                entry->icons.insert(it.key(), it.value());
        }
    }
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            window->update();
    }
}
} // namespace

std::optional<InstalledApp> app(const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    return entryFor(id).app;
}

QIcon icon(const QString &id, int points)
{
    if (id.isEmpty())
        return {};
    Entry &entry = entryFor(id);
    if (const auto it = entry.icons.constFind(points); it != entry.icons.constEnd())
        return *it;
    if (!entry.app)
        return {};
    // Never waits for the worker: the icon shows its pictures once they land.
    if (entry.warming && entry.warming->points.contains(points))
        return QIcon(new LandingEngine(entry.warming, points));
    ++cache().drawings;
    const QIcon made = iconOf(draw(entry.app->icon, {points}).value(points));
    entry.icons.insert(points, made);
    return made;
}

void warm(const QString &id)
{
    if (id.isEmpty())
        return;
    // The worker looks in the theme the main thread goes by.
    IconTheme::noteTheme();
    Entry &entry = entryFor(id);
    if (!entry.app || entry.warming)
        return;
    QList<int> missing;
    for (const int p : warmedPoints) {
        if (!entry.icons.contains(p))
            missing << p;
    }
    if (missing.isEmpty())
        return;
    ++cache().drawings;
    // The worker holds no icon: what it hands back is only pictures, made into icons here.
    static quint64 serials = 0;
    entry.warming = std::make_shared<Landing>();
    entry.warming->serial = ++serials;
    entry.warming->points = missing;
    cache().landings.insert(serials, entry.warming);
    workers()->start([id, serial = serials, iconName = entry.app->icon, missing] {
        Drawn drawn = draw(iconName, missing);
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [id, serial, drawn = std::move(drawn)] { land(id, serial, drawn); }, Qt::QueuedConnection);
    });
}

QThreadPool *workers()
{
    static QThreadPool *pool = WorkerPriority::processPool("app.quillet.app-looks", 1, WorkerPriority::AtExit::drop);
    return pool;
}

void forget()
{
    Cache &c = cache();
    c.entries.clear();
    c.valid = false;
}

int registryLookups()
{
    return cache().lookups;
}

int iconDrawings()
{
    return cache().drawings;
}

} // namespace AppLooks
