#pragma once
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

// The first item named so in the tree below item (item itself included), or none.
inline QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *hit = findItem(child, name))
            return hit;
    return nullptr;
}

// The item's rectangle in its window's coordinates.
inline QRectF sceneRectOf(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Whether the item shows whole: inside its window and inside every scrolling view it lies in
// (not scrolled out of one).
inline bool shownWhole(const QQuickItem *item)
{
    const QRectF r = sceneRectOf(item).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!item->window() || !QRectF(QPointF(0, 0), item->window()->size()).contains(r))
        return false;
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem())
        if (up->inherits("QQuickFlickable") && !sceneRectOf(up).contains(r))
            return false;
    return true;
}
