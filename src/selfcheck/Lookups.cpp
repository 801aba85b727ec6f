/*
 * Read-outs the self-check stages use to judge the canvas, the overlay and the history. They
 * filter a canvas's markup items by kind or by exact text, look up one item or an arrow's note by
 * id, sample one pixel of a picture, hit-test points on an overlay, and compare rail rows against
 * the history's entries. The history lookups read Recents::list() afresh on each call, so they see
 * entries added or removed since the last call. sortDates alone takes its list by non-const
 * reference and sorts it in place.
 */
#include "Lookups.h"

#include "Detail.h"

#include "canvas/CanvasController.h"
#include "capture/OverlayView.h"
#include "history/Recents.h"

#include <QPainter>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace Autopilot {
namespace {
// Keeps the items of one kind in their list order; an empty list gives an empty list.
QList<Item> ofKind(const ItemList &items, ItemKind kind)
{
    QList<Item> found;
    for (const Item &item : items)
        if (item.kind == kind)
            found.append(item);
    return found;
}

// The ids of the current history entries, collected into a set for membership tests and rebuilt on
// each call.
QSet<QString> historyIDs()
{
    QSet<QString> ids;
    for (const Recents::Entry &entry : Recents::list())
        ids.insert(entry.id);
    return ids;
}
} // namespace

// Reads the red, green and blue of pixel (x, y) by drawing only that source pixel into a fresh
// transparent 1×1 image. A null picture or a point outside it gives an empty list. Alpha is
// dropped, so a half-transparent pixel reads darker than its straight colour: red 255 at alpha 128
// reads about 128.
QList<int> pixel(const QImage &image, int x, int y)
{
    if (image.isNull() || x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return {};
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    // If the 1×1 image can't be made, the read gives an empty list rather than a wrong colour.
    if (one.isNull())
        return {};
    one.fill(Qt::transparent);
    {
        // The source rectangle is in the picture's pixels, whatever its pixel ratio (drawn at its
        // ratio, a picture of two pixels a point would put pixel (2x, 2y) there).
        QPainter painter(&one);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(QRectF(0, 0, 1, 1), image, QRectF(x, y, 1, 1));
    }
    const QRgb p = one.pixel(0, 0); // premultiplied, as drawn
    return {qRed(p), qGreen(p), qBlue(p)};
}

// Each view's top is mapped into in's coordinates through global space, and the first view whose
// span contains y, with both ends included, is returned. A y on the border between two rows goes
// to the earlier row in the list. Null views are skipped, and a null in gives nullptr.
QWidget *rowAt(const QList<QWidget *> &views, double y, QWidget *in)
{
    for (QWidget *view : views) {
        if (!view || !in)
            continue;
        const QPointF top = in->mapFromGlobal(view->mapToGlobal(QPointF(0, 0)));
        if (top.y() <= y && y <= top.y() + view->height())
            return view;
    }
    return nullptr;
}

// True when every x on line y lands on expected as a press would. Each point must lie inside the
// overlay's half-open bounds. It then hits the overlay itself, unless the overlay is at the canvas
// stage; there the deepest child under the point is the hit. An empty xs gives true.
bool allHit(const QList<double> &xs, double y, OverlayView *overlay, QWidget *expected)
{
    QWidget *superview = overlay->parentWidget();
    for (const double x : xs) {
        // Without a parent the point stays in the overlay's own coordinates, so the round trip
        // changes nothing.
        const QPointF inSuper = superview ? overlay->mapToParent(QPointF(x, y)) : QPointF(x, y);
        const QPointF back = superview ? overlay->mapFromParent(inSuper) : inSuper;
        // Inside the bounds as a press is: the right and bottom edges belong to the next view.
        if (back.x() < 0 || back.y() < 0 || back.x() >= overlay->width() || back.y() >= overlay->height())
            return false;
        QWidget *hit = overlay;
        if (overlay->stage() == OverlayView::Stage::Canvas) {
            QWidget *base = superview ? superview : overlay;
            // childAt takes whole points, so 10.6 rounds to 11; with no child there the base
            // widget itself is the hit.
            QWidget *deepest = base->childAt(inSuper.toPoint());
            hit = deepest ? deepest : base;
        }
        if (hit != expected)
            return false;
    }
    return true;
}

QList<Item> texts(const CanvasController *controller)
{
    return ofKind(controller->markup.items, ItemKind::text);
}

QList<Item> arrows(const ItemList &items) { return ofKind(items, ItemKind::arrow); }
QList<Item> redactions(const ItemList &items) { return ofKind(items, ItemKind::redaction); }

// Text items whose arrowID is set, in list order.
QList<Item> arrowComments(const ItemList &items)
{
    QList<Item> found;
    for (const Item &item : items)
        if (item.kind == ItemKind::text && item.arrowID)
            found.append(item);
    return found;
}

std::optional<Item> lastItem(const ItemList &items)
{
    return items.isEmpty() ? std::nullopt : std::optional<Item>(items.last());
}

// The first text item with exactly that string; a later duplicate is never returned.
std::optional<Item> plainClickText(const ItemList &items)
{
    for (const Item &item : items)
        if (item.kind == ItemKind::text && item.string == QLatin1String("a plain click makes text"))
            return item;
    return std::nullopt;
}

bool hasHereText(const ItemList &items)
{
    return std::any_of(items.begin(), items.end(), [](const Item &item) {
        return item.kind == ItemKind::text && item.string == QLatin1String("Here");
    });
}

QString noteText(const CanvasController *controller, const QUuid &arrowID)
{
    const std::optional<Item> note = controller->markup.note(arrowID);
    return note ? note->string : QStringLiteral("none");
}

// No id, or an id no longer in the markup, both read as "gone".
QString itemText(const CanvasController *controller, const std::optional<QUuid> &id)
{
    const std::optional<Item> item = id ? controller->markup.item(*id) : std::nullopt;
    return item ? item->string : QStringLiteral("gone");
}

QString describeItem(const std::optional<Item> &item)
{
    if (!item)
        return QStringLiteral("none at none");
    return item->string + QStringLiteral(" at ") + Detail::text(item->anchor);
}

bool itemGone(const CanvasController *controller, const QUuid &id)
{
    return !controller->markup.item(id).has_value();
}

// Recent ids of the rows that are recent captures, in row order; other rows are skipped.
QStringList recentIDs(const QList<RailRow> &rows)
{
    QStringList ids;
    for (const RailRow &row : rows)
        if (row.isRecent())
            ids.append(row.recent);
    return ids;
}

// An empty list holds at once; otherwise every id must be among the history's entries.
bool allInRecents(const QStringList &ids)
{
    if (ids.isEmpty())
        return true;
    const QSet<QString> known = historyIDs();
    return std::all_of(ids.begin(), ids.end(), [&known](const QString &id) { return known.contains(id); });
}

// True when none of the rows' recent ids is still shown by the canvas or still kept in the
// history.
bool noneInRecents(const QList<RailRow> &rows, const CanvasController *controller)
{
    const QStringList gone = recentIDs(rows);
    if (gone.isEmpty())
        return true;
    const QStringList shown = controller->recentShownIDs();
    const QSet<QString> known = historyIDs();
    return std::none_of(gone.begin(), gone.end(),
                        [&](const QString &id) { return shown.contains(id) || known.contains(id); });
}

void sortDates(QList<QDateTime> &dates)
{
    // The a > b comparison puts later dates first, and stable_sort keeps equal dates in their
    // order, so newestFirst can compare the result with its input.
    std::stable_sort(dates.begin(), dates.end(), [](const QDateTime &a, const QDateTime &b) { return a > b; });
}

bool allWidth(const QList<QRectF> &frames)
{
    // Widths are compared exactly with 96; an empty list gives true.
    return std::all_of(frames.begin(), frames.end(), [](const QRectF &frame) { return frame.width() == 96; });
}

} // namespace Autopilot
