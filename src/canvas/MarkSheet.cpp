#include "canvas/MarkSheet.h"

#include "canvas/MarkSheetItem.h"
#include "canvas/ShapeLayers.h"

#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QSet>

namespace {
// A mark's items drawn in their place among the page's marks, or out of the scene altogether: a
// page of tens of thousands would otherwise keep as many items in the scene, every one of them
// looked at by every paint and by every change of the layer's children.
void drawnByItems(ShapeLayers *layers, QGraphicsItem *container, double z)
{
    for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(layers->halo()), static_cast<QGraphicsItem *>(layers->fill())}) {
        if (item->parentItem() != container)
            item->setParentItem(container);
        item->setZValue(z);
    }
}

void outOfScene(ShapeLayers *layers)
{
    if (!layers->hasMarkItems())
        return;
    for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(layers->halo()), static_cast<QGraphicsItem *>(layers->fill())}) {
        if (QGraphicsScene *scene = item->scene())
            scene->removeItem(item);
    }
}
} // namespace

int &MarkSheet::threshold()
{
    static int marks = 150;
    return marks;
}

MarkSheet::MarkSheet(QGraphicsItem *container)
    : m_container(container)
    , m_item(new MarkSheetItem(container))
{
}

MarkSheet::~MarkSheet()
{
    delete m_item;
}

void MarkSheet::sync(const QList<Mark> &marks, double unit)
{
    if (marks.size() < threshold()) {
        // The sheet keeps its picture: the same marks back (an undone removal) show at once.
        m_item->clearMarks();
        for (qsizetype i = 0; i < marks.size(); ++i)
            drawnByItems(marks.at(i).layers, m_container, double(i));
        m_active = false;
        return;
    }
    MarkSheetItem::Marks drawn;
    drawn.reserve(marks.size());
    QSet<QUuid> changed;
    for (const Mark &m : marks) {
        // A mark's items are out of the scene while the sheet paints (new marks' items never come
        // into it): those of a page that had few marks leave it as the sheet takes over.
        if (!m_active)
            outOfScene(m.layers);
        if (m.changed || !m_active)
            changed.insert(m.id);
        drawn.append({m.id, MarkDrawing::of(*m.layers), m.item, m.layers->outline});
    }
    m_active = true;
    m_item->setMarks(std::move(drawn), changed, unit);
}

bool MarkSheet::settled() const
{
    return !m_active || m_item->settled();
}
