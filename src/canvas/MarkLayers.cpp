// The drawings of the canvas's items: marks, comment texts and the plates behind comments, kept in
// step with the document, and what they cover.
#include "canvas/CanvasController.h"

#include "canvas/DisplayImages.h"
#include "canvas/DocumentView.h"
#include "canvas/MarkSheet.h"
#include "canvas/ShapeLayers.h"
#include "canvas/TextItemView.h"
#include "document/Palette.h"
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

QRectF plateRect(const QRectF &text, double u)
{
    return text.adjusted(-plateSide * u, -plateEnd * u, plateSide * u, plateEnd * u);
}
} // namespace

void CanvasController::removeStaleItems()
{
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
            if (!shelved)
                shelvedShapes.clear();
            shelved = true;
            shelvedShapes[it->first] = ShelvedShape{*drawn, markup.unit, std::move(it->second)};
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
    // The outline colours of many marks to draw, worked out side by side.
    QHash<QUuid, std::optional<RGB>> outlines;
    {
        QList<const Item *> toDraw;
        for (const Item &item : markup.items) {
            if (item.kind != ItemKind::arrow && item.kind != ItemKind::box)
                continue;
            const auto last = rendered.constFind(item.id);
            if (force || ((last == rendered.constEnd() || !(*last == item)) && onShelf(item) == shelvedShapes.end()))
                toDraw << &item;
        }
        if (toDraw.size() >= outlinesSideBySide) {
            const QList<std::optional<RGB>> found = QtConcurrent::blockingMapped<QList<std::optional<RGB>>>(
                toDraw, [&geometry](const Item *item) { return ShapeLayers::outlineColor(*item, geometry); });
            outlines.reserve(toDraw.size());
            for (qsizetype i = 0; i < toDraw.size(); ++i)
                outlines.insert(toDraw.at(i)->id, found.at(i));
        }
    }
    const auto noteMark = [&](const Item &item, bool changed) {
        if (item.kind != ItemKind::arrow && item.kind != ItemKind::box)
            return;
        if (const auto found = shapes.find(item.id); found != shapes.end())
            marks.append({item.id, found->second.get(), changed, item});
    };
    for (const Item &item : markup.items) {
        if (!force) {
            const auto last = rendered.constFind(item.id);
            if (last != rendered.constEnd() && *last == item) {
                noteMark(item, false);
                continue;
            }
        }
        rendered.insert(item.id, item);
        if (const auto shelved = onShelf(item); shelved != shelvedShapes.end()) {
            shapes[item.id] = std::move(shelved->second.layers);
            shelvedShapes.erase(shelved);
            noteMark(item, true);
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
        auto found = shapes.find(item.id);
        const bool made = found == shapes.end();
        ShapeLayers *layers = made ? makeShapeLayers(item) : found->second.get();
        const auto outline = outlines.constFind(item.id);
        const bool changed = layers->update(item, markup, geometry, mosaicImages,
                                            outline != outlines.constEnd() ? &*outline : nullptr);
        noteMark(item, made || changed);
    }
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
                found->second->mosaic->setZValue(double(i));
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
