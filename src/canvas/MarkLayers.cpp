// The drawings of the canvas's items: marks, comment texts and the plates behind comments, kept in
// step with the document, and what they cover.
#include "canvas/CanvasController.h"

#include "canvas/DisplayImages.h"
#include "canvas/DocumentView.h"
#include "canvas/MarkSheet.h"
#include "canvas/ShapeLayers.h"
#include "canvas/TextItemView.h"
#include "document/Palette.h"
#include "document/Plane.h"
#include "export/ShapeRules.h"

#include <QGraphicsPathItem>
#include <QPen>
#include <QtConcurrent/QtConcurrentMap>

namespace {
constexpr double textsZ = 4; // above the four containers
// The stacking step between two items' texts and plates: a document of 64,000 items stays under
// textsZ + 1.
constexpr double textStep = 1e-6;
constexpr double plateSide = 7;
constexpr double plateEnd = 3;
constexpr double plateRadius = 6;
constexpr double plateAlpha = 0.9;
// From this many marks to draw at once, their outline colours (each read from the pixels under the
// mark) are worked out on several threads before the marks are drawn.
constexpr qsizetype outlinesSideBySide = 256;

// Whether two lists hold the very same items (shared, so unchanged) in the same order.
bool sameItems(const ItemList &a, const ItemList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (&a.at(i) != &b.at(i))
            return false;
    return true;
}

QRectF plateRect(const QRectF &text, double u)
{
    return text.adjusted(-plateSide * u, -plateEnd * u, plateSide * u, plateEnd * u);
}
} // namespace

void CanvasController::removeStaleItems()
{
    // The items last drawn, every one unchanged: none has left.
    if (sameItems(m_drawnItems, std::as_const(markup.items)))
        return;
    m_markFramesBounds.reset();
    m_hitIndex.reset();
    QSet<QUuid> ids;
    ids.reserve(markup.items.size());
    for (const Item &item : markup.items)
        ids.insert(item.id);
    // Marks the sheet paints have their items out of the scene: they wait on the shelf for an undo.
    const MarkSheet *sheet = docView->markSheet();
    const bool shelving = sheet && sheet->active();
    bool shelved = false;
    for (auto it = shapes.begin(); it != shapes.end();) {
        if (ids.contains(it->first)) {
            ++it;
            continue;
        }
        const auto drawn = rendered.constFind(it->first);
        if (shelving && drawn != rendered.constEnd()
            && (drawn->kind == ItemKind::arrow || drawn->kind == ItemKind::box)) {
            if (!shelved) {
                shelvedShapes.clear();
                // Room for every mark the removal may take, made once (a page of thousands
                // emptied by Ctrl+A, Delete would otherwise be hashed again and again).
                shelvedShapes.reserve(shapes.size());
            }
            shelved = true;
            shelvedShapes.insert_or_assign(it->first, ShelvedShape{*drawn, markup.unit, std::move(it->second)});
        }
        rendered.remove(it->first);
        it = shapes.erase(it);
    }
    for (auto it = texts.begin(); it != texts.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        TextItemView *view = it.value();
        if (editing == view || view->isEditing()) {
            if (editing == view)
                editing = nullptr;
            delete view;
        } else {
            docView->removeItem(view);
            shelveText(view);
        }
        if (const auto plate = plates.constFind(it.key()); plate != plates.constEnd()) {
            delete plate->layer;
            plates.erase(plate);
        }
        rendered.remove(it.key());
        it = texts.erase(it);
    }
}

void CanvasController::updateItemLayers(bool force, const CanvasGeometry &geometry, const ShotImages &mosaicImages)
{
    // The items last drawn, every one unchanged (a refresh for the selection, the tool, the view):
    // their drawings, the sheet, the hit list and the stacking stand.
    if (!force && sameItems(m_drawnItems, std::as_const(markup.items)))
        return;
    m_markFramesBounds.reset();
    m_hitIndex.reset();
    // The arrows and boxes in their order, for the sheet that paints a page of many.
    QList<MarkSheet::Mark> marks;
    // Every mark drawn again: what lies under the marks or the shots changed, and the shelf's
    // drawings are of the page as it was.
    if (force)
        shelvedShapes.clear();
    // A mark back as the shelf holds its drawing (an undone removal).
    const auto onShelf = [this](const Item &item) {
        const auto shelved = shelvedShapes.find(item.id);
        const bool same = shelved != shelvedShapes.end() && shapes.find(item.id) == shapes.end()
            && shelved->second.item == item && shelved->second.unit == markup.unit;
        return same ? shelved : shelvedShapes.end();
    };
    // The drawings of many arrows and boxes to draw, worked out side by side (each outline colour
    // is read from the pixels under its mark). A mark forced to be drawn again but itself unchanged
    // keeps its drawing when its outline colour is the same.
    struct ToDraw {
        const Item *item;
        std::optional<std::optional<RGB>> kept; // the outline of an unchanged mark
    };
    struct Worked {
        bool same = false; // an unchanged mark whose outline stays
        ShapeLayers::Drawn drawn;
    };
    QList<ToDraw> toDraw;
    QList<Worked> worked;
    // Each item as the first pass found it, for the second: unchanged since last drawn, or back
    // from the shelf.
    enum class Found : quint8 { unknown, unchanged, changed, shelved };
    QList<Found> found(markup.items.size(), Found::unknown);
    // An item still the one drawn at its place (shared, so never changed) needs no drawing unless
    // every item is drawn again.
    const ItemList &items = std::as_const(markup.items);
    const auto kept = [&](qsizetype i) {
        return !force && i < m_drawnItems.size() && &m_drawnItems.at(i) == &items.at(i);
    };
    for (qsizetype i = 0; i < markup.items.size(); ++i) {
        const Item &item = items.at(i);
        if (item.kind != ItemKind::arrow && item.kind != ItemKind::box)
            continue;
        if (kept(i)) {
            found[i] = Found::unchanged;
            continue;
        }
        const auto last = rendered.constFind(item.id);
        const bool unchanged = last != rendered.constEnd() && *last == item;
        found[i] = unchanged ? Found::unchanged : Found::changed;
        if (unchanged && !force)
            continue;
        if (!unchanged && onShelf(item) != shelvedShapes.end()) {
            found[i] = Found::shelved;
            continue;
        }
        ToDraw entry{&item, std::nullopt};
        if (unchanged)
            if (const auto found = shapes.find(item.id);
                found != shapes.end() && found->second->drawnUnit() == markup.unit)
                entry.kept = found->second->outline;
        toDraw << entry;
    }
    if (toDraw.size() >= outlinesSideBySide) {
        const double unit = markup.unit;
        worked = QtConcurrent::blockingMapped<QList<Worked>>(toDraw, [&geometry, unit](const ToDraw &entry) {
            Worked out;
            const std::optional<RGB> outline = ShapeLayers::outlineColor(*entry.item, geometry);
            out.same = entry.kept && *entry.kept == outline;
            if (!out.same)
                out.drawn = ShapeLayers::drawnFor(*entry.item, unit, geometry, &outline);
            return out;
        });
    } else {
        toDraw.clear();
    }
    if (rendered.isEmpty())
        rendered.reserve(markup.items.size());
    if (shapes.empty())
        shapes.reserve(std::size_t(markup.items.size()));
    // What hit tests look at, made as the items are gone through.
    HitIndex hits;
    hits.items = markup.items.size();
    QList<ShapeLayers *> drawnLayers(markup.items.size(), nullptr);
    const auto noteMark = [&](qsizetype i, const Item &item, ShapeLayers *layers, bool changed) {
        if (!layers)
            return;
        drawnLayers[i] = layers;
        if (layers->hitPath)
            hits.marks << HitIndex::Mark{i, layers->hitPath->controlPointRect(), layers};
        if (item.kind == ItemKind::arrow || item.kind == ItemKind::box)
            marks.append({item.id, layers, changed, item});
    };
    const auto layersOf = [this](const QUuid &id) {
        const auto found = shapes.find(id);
        return found != shapes.end() ? found->second.get() : nullptr;
    };
    qsizetype next = 0; // in toDraw
    for (qsizetype i = 0; i < markup.items.size(); ++i) {
        const Item &item = items.at(i);
        if (item.kind == ItemKind::text)
            hits.texts << i;
        if (kept(i)) {
            noteMark(i, item, m_drawnLayers.at(i), false);
            continue;
        }
        Worked *done = nullptr;
        if (next < toDraw.size() && toDraw.at(next).item->id == item.id)
            done = &worked[next++];
        bool unchanged = found.at(i) == Found::unchanged;
        if (found.at(i) == Found::unknown) {
            const auto last = rendered.constFind(item.id);
            unchanged = last != rendered.constEnd() && *last == item;
        }
        if (unchanged && !force) {
            if (item.kind != ItemKind::text)
                noteMark(i, item, layersOf(item.id), false);
            continue;
        }
        if (!unchanged)
            rendered.insert(item.id, item);
        // Found on the shelf by the first pass, which nothing since has changed.
        const auto shelved = found.at(i) == Found::shelved ? shelvedShapes.find(item.id)
            : found.at(i) == Found::unknown               ? onShelf(item)
                                                          : shelvedShapes.end();
        if (shelved != shelvedShapes.end()) {
            ShapeLayers *layers = shelved->second.layers.get();
            shapes[item.id] = std::move(shelved->second.layers);
            shelvedShapes.erase(shelved);
            noteMark(i, item, layers, true);
            continue;
        }
        ++itemDrawsForTest;
        if (item.kind == ItemKind::text) {
            const double scale = item.scaled(markup.unit);
            TextItemView *view = texts.value(item.id);
            if (!view) {
                view = takeShelvedText(item, scale);
                if (!view) {
                    view = new TextItemView(item, nullptr, layOutTextsLater);
                    view->setZValue(textsZ);
                    // A text laid out on a worker gets its plate once its lines are there (when
                    // it is still on the page shown, not shelved).
                    view->onLaidOut = [this, view] {
                        if (texts.value(view->itemID()) != view)
                            return;
                        updatePlate(view->item(), view, canvasGeometry());
                        updateChrome();
                        markPictureStale();
                    };
                    ++textViewsMadeForTest;
                }
                docView->addItem(view);
                texts.insert(item.id, view);
            }
            view->apply(item, scale);
            updatePlate(item, view, geometry);
            continue;
        }
        ShapeLayers *layers = layersOf(item.id);
        const bool made = !layers;
        if (made)
            layers = makeShapeLayers(item);
        bool changed = false;
        if (!done)
            changed = layers->update(item, markup, geometry, mosaicImages);
        else if (!done->same)
            changed = layers->apply(std::move(done->drawn));
        noteMark(i, item, layers, made || changed);
    }
    m_hitIndex = std::move(hits);
    m_drawnItems = markup.items;
    m_drawnLayers = std::move(drawnLayers);
    docView->markSheet(shapesLayer)->sync(marks, markup.unit);
    stackItems();
}

// What shares a layer is stacked in the document's order, as the exported picture draws it:
// redactions among redactions, and each comment's plate right under its own text (a later
// comment's plate covers an earlier comment's text), texts among texts, a text made again (after
// an undo, a page shown) where it belongs, not over the texts made before it.
void CanvasController::stackItems()
{
    for (qsizetype i = 0; i < markup.items.size(); ++i) {
        const Item &item = markup.items.at(i);
        if (item.kind == ItemKind::redaction) {
            if (const auto found = shapes.find(item.id); found != shapes.end())
                found->second->mosaic()->setZValue(double(i));
        } else if (item.kind == ItemKind::text) {
            const double z = textsZ + double(i) * textStep;
            if (TextItemView *view = texts.value(item.id))
                view->setZValue(z);
            if (const auto plate = plates.constFind(item.id); plate != plates.constEnd())
                plate->layer->setZValue(z - textStep / 2);
        }
    }
}

void CanvasController::shelveText(TextItemView *view)
{
    const QUuid id = view->itemID();
    if (TextItemView *older = shelvedTexts.take(id)) {
        shelfOrder.removeOne(id);
        delete older;
    }
    shelvedTexts.insert(id, view);
    shelfOrder.append(id);
    while (shelfOrder.size() > shelvedTextsMost)
        delete shelvedTexts.take(shelfOrder.takeFirst());
}

TextItemView *CanvasController::takeShelvedText(const Item &item, double scale)
{
    TextItemView *view = shelvedTexts.take(item.id);
    if (!view)
        return nullptr;
    shelfOrder.removeOne(item.id);
    if (view->item() == item && view->scale() == scale)
        return view;
    delete view;
    return nullptr;
}

void CanvasController::updatePlate(const Item &item, TextItemView *view, const CanvasGeometry &geometry)
{
    const double u = item.scaled(markup.unit);
    const QRectF r = textRectOf(view);
    std::optional<RGB> answer;
    if (!item.string.isEmpty() && view->isLaidOut())
        answer = geometry.outline(Palette::color(item.color), r);
    const auto found = plates.find(item.id);
    if (!answer) {
        if (found != plates.end()) {
            delete found->layer;
            plates.erase(found);
        }
        return;
    }
    QGraphicsPathItem *layer = found != plates.end() ? found->layer : nullptr;
    if (!layer) {
        // Beside the texts, each right under its own (stackItems).
        layer = new QGraphicsPathItem();
        layer->setPen(Qt::NoPen);
        docView->addItem(layer);
        if (const auto index = markup.itemIndex(item.id))
            layer->setZValue(textsZ + double(*index) * textStep - textStep / 2);
    }
    QPainterPath path;
    path.addRoundedRect(plateRect(r, u), plateRadius * u, plateRadius * u);
    layer->setPath(path);
    layer->setBrush(ShapeRules::qColor(*answer, plateAlpha));
    plates.insert(item.id, Plate{layer, *answer});
}

ShapeLayers *CanvasController::makeShapeLayers(const Item &item)
{
    auto layers = std::make_unique<ShapeLayers>();
    // An arrow's or box's items go into the shapes layer only while the page's marks are drawn by
    // their items (MarkSheet); a redaction's pieces always lie in the redaction layer.
    if (item.kind == ItemKind::redaction)
        layers->addTo(redactionLayer);
    ShapeLayers *made = layers.get();
    shapes[item.id] = std::move(layers);
    return made;
}

CanvasGeometry CanvasController::canvasGeometry() const
{
    QList<CanvasGeometry::Layer> layers;
    layers.reserve(markup.shots.size());
    for (const Shot &shot : markup.shots)
        layers << CanvasGeometry::Layer{shot.rect, shot.frame(), samplers.value(shot.id)};
    return CanvasGeometry(layers, RGB{1, 1, 1});
}

QRectF CanvasController::itemFrame(const Item &item) const
{
    if (item.kind == ItemKind::text) {
        const TextItemView *view = texts.value(item.id);
        if (!view || !view->isLaidOut())
            return {};
        const QRectF r = textRectOf(view);
        return plates.contains(item.id) ? plateRect(r, item.scaled(markup.unit)) : r;
    }
    if (const auto found = shapes.find(item.id); found != shapes.end())
        return found->second->drawnBounds;
    return {};
}

namespace {
// Grows bounds by a frame, leaving out what has no area (as the content bounds do).
void addFrame(QRectF &bounds, const QRectF &frame)
{
    if (Plane::isNull(frame) || Plane::isEmpty(frame))
        return;
    bounds = bounds.isNull() ? frame.normalized() : bounds.united(frame.normalized());
}
} // namespace

QRectF CanvasController::itemFramesBounds() const
{
    if (!m_markFramesBounds) {
        QRectF marks;
        for (const Item &item : markup.items)
            if (item.kind != ItemKind::text)
                addFrame(marks, itemFrame(item));
        m_markFramesBounds = marks;
    }
    QRectF bounds = *m_markFramesBounds;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        if (const auto index = markup.itemIndex(it.key()))
            addFrame(bounds, itemFrame(markup.items.at(*index)));
    return bounds;
}

ShotImages CanvasController::redactionImages() const
{
    ShotImages out = images;
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (const auto full = display->fullCopy(it.key()))
            it->image = *full;
    }
    return out;
}

QRectF CanvasController::textRectOf(const TextItemView *view)
{
    const QRectF r = view->textRect();
    return view->parentItem() ? view->parentItem()->mapRectToScene(r) : r;
}
