#include "platform/AppLooks.h"

#include "platform/AppRegistry.h"
#include "platform/IconTheme.h"
#include "platform/WorkerPriority.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace AppLooks {
namespace {
// A menu asks for the icon at the screen's ratio; one drawn at 1 and at 2 serves every ratio up to
// 2 without the theme's other sizes.
constexpr qreal ratios[] = {1.0, 2.0};

// An icon's pictures by size in points, one per ratio (null where none could be drawn).
using Drawn = QHash<int, QList<QImage>>;

struct Entry
{
    std::optional<InstalledApp> app;
    QHash<int, QIcon> icons;
    QFuture<Drawn> warming; // drawn on a worker, not taken in yet
};

struct Cache
{
    QHash<QString, Entry> entries;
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

void takeIn(Entry &entry)
{
    if (!entry.warming.isValid())
        return;
    // Usually long done: the worker started when the application was noted in front.
    entry.warming.waitForFinished();
    const Drawn drawn = entry.warming.resultCount() > 0 ? entry.warming.result() : Drawn();
    entry.warming = {};
    for (auto it = drawn.cbegin(); it != drawn.cend(); ++it) {
        if (!entry.icons.contains(it.key()))
            entry.icons.insert(it.key(), iconOf(it.value()));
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
    takeIn(entry);
    if (const auto it = entry.icons.constFind(points); it != entry.icons.constEnd())
        return *it;
    if (!entry.app)
        return {};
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
    if (!entry.app || entry.warming.isValid())
        return;
    QList<int> missing;
    for (const int p : warmedPoints) {
        if (!entry.icons.contains(p))
            missing << p;
    }
    if (missing.isEmpty())
        return;
    ++cache().drawings;
    static QThreadPool *pool = WorkerPriority::processPool("app.quillet.app-looks", 1, WorkerPriority::AtExit::drop);
    auto promise = std::make_shared<QPromise<Drawn>>();
    entry.warming = promise->future();
    pool->start([promise, iconName = entry.app->icon, missing] {
        promise->start();
        promise->addResult(draw(iconName, missing));
        promise->finish();
    });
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
