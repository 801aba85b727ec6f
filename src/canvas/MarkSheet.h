#pragma once
#include "document/Item.h"

#include <QList>
#include <QUuid>

class MarkSheetItem;
class QGraphicsItem;
class ShapeLayers;

// Who paints the arrows and boxes of a page: their own items while the page has few, else the
// sheet (MarkSheetItem), one picture of them all drawn on workers and patched where they change,
// their items then kept out of sight. An item costs the painting thread up to a few milliseconds
// a frame (its antialiased outline is rasterised whole), so a page of a thousand held every frame
// for seconds; the sheet costs one picture a frame however many marks there are.
class MarkSheet
{
public:
    // 150 unless a test changes it.
    static int &threshold();

    explicit MarkSheet(QGraphicsItem *container);
    ~MarkSheet();
    MarkSheet(const MarkSheet &) = delete;
    MarkSheet &operator=(const MarkSheet &) = delete;

    struct Mark {
        QUuid id;
        ShapeLayers *layers = nullptr;
        bool changed = false; // its drawing changed since the last sync, or it is new
        Item item;            // the mark as the page holds it
    };
    // The page's arrows and boxes, bottom first, after their items were brought up to date; unit:
    // the page's base length.
    void sync(const QList<Mark> &marks, double unit);

    // Whether the sheet paints the marks, and whether what it paints is the marks as they are,
    // with no picture still to come (tests, benchmarks).
    bool active() const { return m_active; }
    bool settled() const;
    const MarkSheetItem *item() const { return m_item; }

private:
    QGraphicsItem *m_container;
    MarkSheetItem *m_item;
    bool m_active = false;
};
