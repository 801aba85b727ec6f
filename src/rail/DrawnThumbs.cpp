/*
 * Keeps drawn thumbnails by key for the whole process and drops the least recently used once their
 * bytes pass a budget. find moves a hit to the back of the use list. keep replaces any image under
 * the same key, then evicts from the front.
 */
#include "rail/DrawnThumbs.h"

#include <QHash>
#include <QList>

namespace DrawnThumbs {
namespace {
// A single image over a quarter of this (1.5 MiB) is never kept.
constexpr qint64 byteBudget = 6 * 1024 * 1024;

struct Store {
    QHash<Key, QImage> drawn;
    QList<Key> used; // least recently used first
    qint64 bytes = 0;
};

Store &store()
{
    static Store s;
    return s;
}
} // namespace

size_t qHash(const Key &key, size_t seed)
{
    return qHashMulti(seed, key.badge, key.picture, key.card.width(), key.card.height(), key.pixels.width(), key.pixels.height(), key.ratio, key.accent,
                      key.current, key.picked, key.hovered, key.hoverRing);
}

QImage find(const Key &key)
{
    Store &s = store();
    const auto it = s.drawn.constFind(key);
    if (it == s.drawn.cend())
        return {};
    // removeOne scans the whole list; a hit moves to the back as the newest.
    s.used.removeOne(key);
    s.used.append(key);
    return *it;
}

void keep(const Key &key, const QImage &drawn)
{
    Store &s = store();
    if (drawn.isNull() || drawn.sizeInBytes() > byteBudget / 4)
        return;
    // The old image's bytes come off first, so the total counts each key once.
    if (const auto it = s.drawn.constFind(key); it != s.drawn.cend()) {
        s.bytes -= it->sizeInBytes();
        s.used.removeOne(key);
    }
    s.drawn.insert(key, drawn);
    s.used.append(key);
    s.bytes += drawn.sizeInBytes();
    // The new image is at most a quarter of the budget, so eviction stops before reaching the key
    // just kept.
    while (s.bytes > byteBudget && !s.used.isEmpty()) {
        const Key oldest = s.used.takeFirst();
        s.bytes -= s.drawn.value(oldest).sizeInBytes();
        s.drawn.remove(oldest);
    }
}

int count()
{
    return int(store().drawn.size());
}

void clear()
{
    store() = Store{};
}
} // namespace DrawnThumbs
