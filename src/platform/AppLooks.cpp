#include "platform/AppLooks.h"

#include "platform/AppRegistry.h"
#include "platform/BoundedWorkers.h"
#include "platform/WorkerAnswer.h"
#include "platform/IconTheme.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QIconEngine>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace AppLooks {
namespace {
// A menu asks for the icon at the screen's ratio; one drawn at 1 and at 2 serves every ratio up to
// 2 without the theme's other sizes.
constexpr qreal ratios[] = {1.0, 2.0};

// An icon's pictures by size in points, one per ratio (null where none could be drawn).
using Drawn = QHash<int, QList<QImage>>;

// What a worker drew, filled on its thread; the main thread may wait a moment for it.
using Drawing = WorkerAnswer<Drawn>;

// An icon being drawn on a worker; filled on the main thread when the worker is done, or with the
// placeholder when it was given up (and then again when it ends after all).
struct Landing
{
    quint64 serial = 0;
    QList<int> points;
    QHash<int, QIcon> icons;
    bool landed = false;
    bool drawnInFull = false; // landed with what the worker drew
    std::shared_ptr<Drawing> drawing;
};

struct Entry
{
    std::optional<InstalledApp> app;
    QHash<int, QIcon> icons;
    QSet<int> placeholders; // sizes whose icon stands in for one still being read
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

// A worker: reads the icon's files and draws them; *stalled when a hanging read was passed over.
Drawn draw(const QString &iconName, const QList<int> &points, bool *stalled)
{
    Drawn drawn;
    for (const int p : points) {
        QList<QImage> images;
        for (const qreal ratio : ratios) {
            // A file smaller than the scale's pixels is drawn up to them: marked for the scale as
            // it is, it would show smaller than the size asked (a 16-pixel file at 2, 8 points).
            const int side = qRound(p * ratio);
            bool passedOver = false;
            QImage image = IconTheme::image(iconName, side, &passedOver);
            *stalled = *stalled || passedOver;
            if (!image.isNull() && std::max(image.width(), image.height()) < side)
                image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            images << image;
        }
        drawn.insert(p, images);
    }
    return drawn;
}

// For an application whose icon could not be read in time (its file hangs): a plain window, so
// that its row still shows where the icon goes.
QList<QImage> placeholder(int points)
{
    QList<QImage> images;
    for (const qreal ratio : ratios) {
        QImage image(QSize(points, points) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = points / 16.0;
        const QRectF card(1.5 * s, 2.5 * s, 13 * s, 11 * s);
        p.setPen(QPen(QColor(0, 0, 0, 110), s));
        p.setBrush(QColor(236, 236, 240));
        p.drawRoundedRect(card, 2 * s, 2 * s);
        p.fillRect(QRectF(card.left(), card.top(), card.width(), 3 * s), QColor(150, 150, 160));
        p.end();
        images << image;
    }
    return images;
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
        it = c.entries.insert(id, Entry{AppRegistry::shared().find(id), {}, {}, {}});
    }
    return *it;
}

// Main thread, when a worker is done: the icons handed out meanwhile get its pictures, and the
// windows are painted again so that they show them. The entry keeps them, unless the registry or
// the theme changed meanwhile (the entry is another one then). A worker given up lands the
// placeholder; its pictures replace it if it ends after all.
void land(const QString &id, quint64 serial, bool givenUp)
{
    Cache &c = cache();
    const std::shared_ptr<Landing> landing = c.landings.value(serial).lock();
    if (!landing || landing->drawnInFull)
        return;
    Drawn drawn;
    bool stalled = false;
    {
        const std::lock_guard hold(landing->drawing->lock);
        if (!landing->drawing->done && !givenUp)
            return;
        if (landing->drawing->done) {
            drawn = landing->drawing->value;
            stalled = landing->drawing->stalled;
        }
    }
    const bool full = !drawn.isEmpty();
    for (const int p : std::as_const(landing->points)) {
        // Nothing readable because a read hung (now or earlier): the placeholder, not nothing.
        const QList<QImage> images = drawn.value(p);
        const bool blank = std::none_of(images.cbegin(), images.cend(), [](const QImage &i) { return !i.isNull(); });
        landing->icons.insert(p, iconOf(full && !(blank && stalled) ? images : placeholder(p)));
    }
    landing->landed = true;
    if (full) {
        landing->drawnInFull = true;
        c.landings.remove(serial);
    }
    const auto entry = c.entries.find(id);
    if (entry != c.entries.end() && entry->warming == landing) {
        if (full)
            entry->warming.reset();
        for (auto it = landing->icons.cbegin(); it != landing->icons.cend(); ++it) {
            if (!entry->icons.contains(it.key()) || entry->placeholders.contains(it.key())) {
                entry->icons.insert(it.key(), it.value());
                if (full && !stalled)
                    entry->placeholders.remove(it.key());
                else
                    entry->placeholders.insert(it.key());
            }
        }
    }
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            window->update();
    }
}

// Has the icon drawn at those sizes on the icon workers; the landing that will hold it.
std::shared_ptr<Landing> startDrawing(const QString &id, Entry &entry, const QList<int> &points)
{
    ++cache().drawings;
    // The workers look in the theme the main thread goes by.
    IconTheme::noteTheme();
    static quint64 serials = 0;
    auto landing = std::make_shared<Landing>();
    landing->serial = ++serials;
    landing->points = points;
    landing->drawing = std::make_shared<Drawing>();
    entry.warming = landing;
    cache().landings.insert(landing->serial, landing);
    // The worker holds no icon: what it hands back is only pictures, made into icons here.
    IconTheme::workers().run(
        QCoreApplication::instance(),
        [drawing = landing->drawing, iconName = entry.app->icon, points] {
            bool stalled = false;
            Drawn drawn = draw(iconName, points, &stalled);
            drawing->fill(std::move(drawn), stalled);
        },
        [id, serial = landing->serial](bool inTime) { land(id, serial, !inTime); },
        [id, serial = landing->serial] { land(id, serial, false); });
    return landing;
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
    // Being drawn already: never waits for that worker; the icon shows its pictures once they land.
    if (entry.warming && entry.warming->points.contains(points)) {
        const std::shared_ptr<Landing> landing = entry.warming;
        return QIcon(new LandingEngine(landing, points));
    }
    // Drawn on a worker, never here: it is waited for a moment, and lands later when it takes
    // longer.
    const std::shared_ptr<Landing> landing = startDrawing(id, entry, {points});
    if (landing->drawing->waitBriefly())
        land(id, landing->serial, false);
    const Entry &now = entryFor(id);
    if (const auto it = now.icons.constFind(points); it != now.icons.constEnd())
        return *it;
    return QIcon(new LandingEngine(landing, points));
}

void warm(const QString &id)
{
    if (id.isEmpty())
        return;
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
    startDrawing(id, entry, missing);
}

QThreadPool *workers()
{
    return IconTheme::workers().pool();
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
