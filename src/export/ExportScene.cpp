/*
 * Builds the value an export renders from, in two ways. fromPage samples colours itself: it makes
 * one sampler per shot picture, stacks the shots into a CanvasGeometry over white, and lets
 * addMark record, for each item, its text layout, any plate and outline colour found against that
 * geometry, and the rect the item covers. ofCanvas instead copies the colours, layouts and frames
 * the canvas already shows, and computes only what is missing. Both drop blank texts and end by
 * removing null rects from bounds. drawable and exactScale decide which shots count and the
 * density an exact render uses.
 */
#include "export/ExportScene.h"

#include "document/CanvasGeometry.h"
#include "document/Palette.h"
#include "export/ShapeRules.h"

#include <QSet>

#include <cmath>

namespace {
// The longest side, in pixels, handed to PixelSampler::make for each shot's sampler.
constexpr int samplerSide = 1280;
constexpr double plateSideGrow = 7; // stroke units left and right of a comment's text
constexpr double plateTopGrow = 3; // stroke units above and below it

bool isBlankText(const Item &item)
{
    // A text of only whitespace is blank and is never drawn.
    return item.kind == ItemKind::text && item.string.trimmed().isEmpty();
}

PixelView viewOf(const QImage &image)
{
    // Tagged bgra; makeSamplers converts every picture to one of the two 32-bit formats before
    // building a view.
    return PixelView{image.width(), image.height(), image.bytesPerLine(), image.constBits(), PixelView::bgra};
}
} // namespace

bool ExportScene::drawable(const Shot &shot) const
{
    const auto it = images.constFind(shot.id);
    // A shot needs a non-null picture with a finite, positive pixel scale; other shots are skipped
    // by exactScale, frame and the redaction pass.
    return it != images.constEnd() && !it->image.isNull() && std::isfinite(it->pixelScale) && it->pixelScale > 0;
}

double ExportScene::exactScale(bool halfSize) const
{
    // Stays 0 when no shot is drawable. Shots at pixel scales 2 and 1 give 2, or 1 under halfSize.
    double u = 0;
    for (const Shot &shot : markup.shots) {
        if (drawable(shot))
            u = std::max(u, images.value(shot.id).pixelScale);
    }
    return halfSize ? u / 2 : u;
}

ExportScene::Samplers ExportScene::makeSamplers(const Markup &markup, const ShotImages &images)
{
    Samplers out;
    for (const Shot &shot : markup.shots) {
        const auto it = images.constFind(shot.id);
        // A shot id that appears twice gets a single sampler.
        if (it == images.constEnd() || it->image.isNull() || out.contains(shot.id))
            continue;
        QImage picture = it->image;
        // Other formats are converted so that their bytes match the layout viewOf describes.
        if (picture.format() != QImage::Format_ARGB32_Premultiplied && picture.format() != QImage::Format_RGB32)
            picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (auto sampler = PixelSampler::make(viewOf(picture), samplerSide))
            out.insert(shot.id, sampler);
    }
    return out;
}

namespace {
CanvasGeometry geometryOf(const Markup &markup, const ExportScene::Samplers &samplers)
{
    QList<CanvasGeometry::Layer> layers;
    for (const Shot &shot : markup.shots)
        layers << CanvasGeometry::Layer{shot.rect, shot.frame(), samplers.value(shot.id)};
    return CanvasGeometry(layers, RGB::white());
}
} // namespace

void ExportScene::addMark(const Item &item, const CanvasGeometry &geometry)
{
    // The item's stroke unit, which scales the plate's growth: at w = 2 a plate reaches 14 points
    // past the text on each side and 6 above and below.
    const double w = item.scaled(markup.unit);
    switch (item.kind) {
    case ItemKind::text: {
        if (isBlankText(item))
            break;
        auto layout = std::make_shared<const TextLayout>(item, w);
        texts << layout;
        const QRectF r = layout->textRect();
        // A plate is recorded only when the geometry finds a colour for it behind the text; only
        // then do the bounds grow to hold it.
        if (const auto plate = geometry.outline(Palette::color(item.color), r)) {
            plates.insert(item.id, *plate);
            bounds << r.adjusted(-plateSideGrow * w, -plateTopGrow * w, plateSideGrow * w, plateTopGrow * w);
        } else {
            bounds << r;
        }
        break;
    }
    case ItemKind::arrow:
    case ItemKind::box: {
        // The outline, when there is one, is passed to extent so the covered area includes it.
        const auto outline = ShapeRules::outlineColor(item, geometry);
        if (outline)
            outlines.insert(item.id, *outline);
        bounds << ShapeRules::extent(item, outline, w);
        break;
    }
    case ItemKind::redaction:
        bounds << markup.visibleRect(item);
        break;
    }
}

ExportScene ExportScene::fromPage(const Markup &markup, const ShotImages &images,
                                  const std::optional<Samplers> &samplers)
{
    ExportScene scene;
    scene.images = images;
    scene.markup = markup;
    // Samplers are made here only when the caller gave none.
    const CanvasGeometry geometry = geometryOf(scene.markup, samplers ? *samplers : makeSamplers(markup, images));
    for (const Item &item : std::as_const(scene.markup.items))
        scene.addMark(item, geometry);
    // Keeps bounds free of null rects, as the header promises.
    scene.bounds.removeIf([](const QRectF &r) { return r.isNull(); });
    return scene;
}

ExportScene ExportScene::ofCanvas(const CanvasParts &parts)
{
    ExportScene scene;
    scene.markup = parts.markup;
    // Blank texts leave the markup itself, so texts lines up with the remaining text items.
    scene.markup.items.removeIf(isBlankText);
    scene.images = parts.images;
    scene.outlines = parts.outlines;
    scene.plates = parts.plates;
    for (const Item &item : std::as_const(scene.markup.items)) {
        const auto layout = item.kind == ItemKind::text ? parts.texts.value(item.id) : nullptr;
        if (item.kind == ItemKind::text)
            scene.texts << (layout ? layout : std::make_shared<const TextLayout>(item, item.scaled(scene.markup.unit)));
        QRectF frame = parts.frames.value(item.id);
        // An arrow or box covers its drawing with its outline, as on the canvas.
        if (frame.isNull() && (item.kind == ItemKind::arrow || item.kind == ItemKind::box)) {
            const auto outline = scene.outlines.constFind(item.id);
            frame = ShapeRules::extent(item, outline != scene.outlines.constEnd() ? std::optional<RGB>(*outline) : std::nullopt,
                                       item.scaled(scene.markup.unit));
        }
        // A text the canvas has not laid out yet covers what its layout does.
        if (frame.isNull() && item.kind == ItemKind::text)
            frame = scene.texts.last()->textRect();
        if (!frame.isNull())
            scene.bounds << frame;
    }
    // A frame can still be null, for example an empty extent, so null rects are removed once more.
    scene.bounds.removeIf([](const QRectF &r) { return r.isNull(); });
    return scene;
}
