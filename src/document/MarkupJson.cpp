/*
 * Turns a Markup, a Shot or an Item into a JSON object and back, and a whole document into bytes
 * and back. Each reader and writer takes one Errors value that keeps only the first failure, named
 * by its place, such as items[3].tail. Readers carry on after a failure with default values; the
 * public functions then return nothing and hand the message out. Writing refuses non-finite
 * numbers, which JSON cannot hold. Reading demands every item field except arrowID, clamps colour
 * and size into range, and accepts either a shots array or an older single shot given by a shot
 * rect and an imageSize.
 */
#include "MarkupJson.h"

#include "MarkupJsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace MarkupJson {
namespace {

// The first failure of a read or a write, with the place it happened. The place is put into
// words only when something fails.
struct Errors {
    QString message;
    const char *object = "document"; // what is read or written when not in a list
    const char *list = nullptr; // "items" or "shots" while reading their elements
    // Meaningful only while list is set.
    qsizetype index = -1;

    bool failed() const { return !message.isEmpty(); }
    // Later failures are ignored, so consequences of the first cannot replace its message.
    // Examples: list items, index 3, key tail gives "items[3].tail: not a finite number"; no list
    // with key unit gives "document.unit: ..."; a null key names the element alone, as in
    // "shots[1]: not an object".
    void fail(const char *key, const QString &problem)
    {
        if (failed())
            return;
        QString where = list ? QStringLiteral("%1[%2]").arg(QLatin1StringView(list)).arg(index)
                             : QString::fromLatin1(object);
        if (key)
            where += u'.' + QLatin1StringView(key);
        message = QStringLiteral("%1: %2").arg(where, problem);
    }
};

void report(const Errors &errors, QString *error)
{
    // Copied even when empty, so a caller's error string is cleared on success.
    if (error)
        *error = errors.message;
}

// --- Writing objects

QJsonValue number(double v, const char *key, Errors &errors)
{
    // The value is still returned; the recorded failure makes writeValue discard the whole object.
    if (!std::isfinite(v))
        errors.fail(key, QStringLiteral("not a finite number"));
    return v;
}

QJsonArray pair(double a, double b, const char *key, Errors &errors)
{
    return {number(a, key, errors), number(b, key, errors)};
}

QJsonArray rect(const QRectF &r, const char *key, Errors &errors)
{
    // Written as [[x, y], [width, height]], the form readRect expects.
    return {pair(r.x(), r.y(), key, errors), pair(r.width(), r.height(), key, errors)};
}

QJsonObject writeShot(const Shot &shot, Errors &errors)
{
    QJsonObject o;
    // uuidText gives the unbraced form that isUuidText accepts on reading.
    o.insert(u"id", uuidText(shot.id));
    o.insert(u"origin", pair(shot.origin.x(), shot.origin.y(), "origin", errors));
    o.insert(u"imageSize", pair(shot.imageSize.width(), shot.imageSize.height(), "imageSize", errors));
    o.insert(u"rect", rect(shot.rect, "rect", errors));
    return o;
}

QJsonObject writeItem(const Item &item, Errors &errors)
{
    QJsonObject o;
    // Every field is written whatever the kind, because readItem requires them all; only an unset
    // arrowID is left out.
    o.insert(u"id", uuidText(item.id));
    o.insert(u"kind", item.kind.name());
    o.insert(u"color", item.color);
    o.insert(u"size", item.size);
    o.insert(u"tail", pair(item.tail.x(), item.tail.y(), "tail", errors));
    o.insert(u"head", pair(item.head.x(), item.head.y(), "head", errors));
    o.insert(u"flipped", item.flipped);
    o.insert(u"string", item.string);
    o.insert(u"anchor", pair(item.anchor.x(), item.anchor.y(), "anchor", errors));
    o.insert(u"side", item.side.name());
    o.insert(u"width", number(item.width, "width", errors));
    o.insert(u"font", item.font);
    if (item.arrowID)
        o.insert(u"arrowID", uuidText(*item.arrowID));
    o.insert(u"rect", rect(item.rect, "rect", errors));
    return o;
}

QJsonObject writeMarkup(const Markup &markup, Errors &errors)
{
    QJsonArray shots;
    // list and index are set during element writes so a bad coordinate names its place, e.g.
    // shots[0].origin.
    errors.list = "shots";
    for (errors.index = 0; errors.index < markup.shots.size(); ++errors.index)
        shots.append(writeShot(markup.shots.at(errors.index), errors));
    const ItemList &all = markup.items;
    QJsonArray items;
    errors.list = "items";
    for (errors.index = 0; errors.index < all.size(); ++errors.index)
        items.append(writeItem(all.at(errors.index), errors));
    // Cleared before unit, so a bad unit reads as document.unit rather than the last item's place.
    errors.list = nullptr;
    QJsonObject o;
    o.insert(u"shots", shots);
    o.insert(u"unit", number(markup.unit, "unit", errors));
    o.insert(u"items", items);
    return o;
}

// --- Reading. After a failure a reader returns a default value; callers check errors.

QJsonValue required(const QJsonObject &o, const char *key, Errors &errors)
{
    // A null counts as missing, like an absent key; the value is still returned, and the type
    // failure the reader then reports is dropped since the first failure stands.
    const QJsonValue v = o.value(QLatin1StringView(key));
    if (v.isUndefined() || v.isNull())
        errors.fail(key, QStringLiteral("missing"));
    return v;
}

double readNumber(const QJsonValue &v, const char *key, Errors &errors)
{
    // A non-number yields 0; any JSON number passes, JSON having no NaN or infinity.
    if (!v.isDouble()) {
        errors.fail(key, QStringLiteral("not a number"));
        return 0;
    }
    return v.toDouble();
}

int readInteger(const QJsonValue &v, const char *key, Errors &errors)
{
    // A JSON number stands for an integer when it is whole and within a 64-bit integer's range;
    // beyond the range of int it is held at int's limit (indices are clamped later anyway).
    const double d = v.toDouble();
    if (!v.isDouble() || !std::isfinite(d) || std::trunc(d) != d || d < -9.223372036854775808e18
        || d >= 9.223372036854775808e18) {
        errors.fail(key, QStringLiteral("not an integer"));
        return 0;
    }
    // Example: 3e9 becomes int's maximum, -3e9 its minimum, and 2.5 fails as not whole.
    return int(std::clamp(d, double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

QString readString(const QJsonValue &v, const char *key, Errors &errors)
{
    if (!v.isString())
        errors.fail(key, QStringLiteral("not a string"));
    // On failure toString gives an empty string, which serves as the default.
    return v.toString();
}

bool readBool(const QJsonValue &v, const char *key, Errors &errors)
{
    if (!v.isBool())
        errors.fail(key, QStringLiteral("not true or false"));
    return v.toBool();
}

std::pair<double, double> readPair(const QJsonValue &v, const char *key, Errors &errors)
{
    // Converting before the check does no harm: a non-array gives an empty array, and the check
    // fails on it.
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != 2) {
        errors.fail(key, QStringLiteral("not an array of two numbers"));
        return {0, 0};
    }
    // Each element must be a number, reported under the same key.
    return {readNumber(a.at(0), key, errors), readNumber(a.at(1), key, errors)};
}

QPointF readPoint(const QJsonValue &v, const char *key, Errors &errors)
{
    const auto [x, y] = readPair(v, key, errors);
    return QPointF(x, y);
}

QSizeF readSize(const QJsonValue &v, const char *key, Errors &errors)
{
    const auto [w, h] = readPair(v, key, errors);
    return QSizeF(w, h);
}

QRectF readRect(const QJsonValue &v, const char *key, Errors &errors)
{
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != 2) {
        errors.fail(key, QStringLiteral("not a rectangle ([[x, y], [width, height]])"));
        return QRectF();
    }
    // Example: [[10, 20], [30, 40]] gives a rectangle at (10, 20), 30 wide and 40 high; negative
    // sizes pass as they are.
    return QRectF(readPoint(a.at(0), key, errors), readSize(a.at(1), key, errors));
}

bool isUuidText(QStringView text)
{
    // Only the plain form: 36 characters, hyphens at places 8, 13, 18 and 23, hex digits of either
    // case elsewhere; a braced form, 38 characters long, fails.
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')
            || (c >= u'A' && c <= u'F');
        if (hyphen ? c != u'-' : !hex)
            return false;
    }
    return true;
}

QUuid readUuid(const QJsonValue &v, const char *key, Errors &errors)
{
    const QString text = readString(v, key, errors);
    // After a string failure the UUID check is skipped and the null UUID returned.
    if (errors.failed())
        return QUuid();
    // Checked first because QUuid::fromString turns malformed text into the null UUID instead of
    // failing.
    if (!isUuidText(text)) {
        errors.fail(key, QStringLiteral("not a UUID"));
        return QUuid();
    }
    return QUuid::fromString(text);
}

QJsonObject objectOf(const QJsonValue &v, Errors &errors)
{
    // No key, so the message names the element itself, e.g. items[2]: not an object.
    if (!v.isObject())
        errors.fail(nullptr, QStringLiteral("not an object"));
    return v.toObject();
}

Shot readShot(const QJsonValue &value, Errors &errors)
{
    const QJsonObject o = objectOf(value, errors);
    if (errors.failed())
        return Shot();
    Shot shot;
    // Fields are read without checks between them; a later failure cannot replace an earlier
    // message.
    shot.id = readUuid(required(o, "id", errors), "id", errors);
    shot.origin = readPoint(required(o, "origin", errors), "origin", errors);
    shot.imageSize = readSize(required(o, "imageSize", errors), "imageSize", errors);
    shot.rect = readRect(required(o, "rect", errors), "rect", errors);
    return shot;
}

template<typename Enum>
Enum readName(const QJsonValue &v, const char *key, Errors &errors)
{
    const QString name = readString(v, key, errors);
    // If the string read failed, the empty name is unknown as well, but that second failure is not
    // kept.
    const auto value = Enum::fromName(name);
    if (!value) {
        errors.fail(key, QStringLiteral("unknown name \"%1\"").arg(name));
        return Enum();
    }
    return *value;
}

Item readItem(const QJsonValue &value, Errors &errors)
{
    const QJsonObject o = objectOf(value, errors);
    if (errors.failed())
        return Item();
    auto field = [&](const char *key) { return required(o, key, errors); };

    const QUuid id = readUuid(field("id"), "id", errors);
    const ItemKind kind = readName<ItemKind>(field("kind"), "kind", errors);
    const int color = readInteger(field("color"), "color", errors);
    const int size = readInteger(field("size"), "size", errors);
    // The constructor taking an id keeps the stored one instead of minting a new one; colour and
    // size stay as read, clamped only in readMarkup.
    Item item(id, kind, color, size);
    item.tail = readPoint(field("tail"), "tail", errors);
    item.head = readPoint(field("head"), "head", errors);
    item.flipped = readBool(field("flipped"), "flipped", errors);
    // Kept whole, however long: the canvas and the picture show a long text cut, and a save
    // writes it back as it was read.
    item.string = readString(field("string"), "string", errors);
    item.anchor = readPoint(field("anchor"), "anchor", errors);
    item.side = readName<TextSide>(field("side"), "side", errors);
    item.width = readNumber(field("width"), "width", errors);
    item.font = readString(field("font"), "font", errors);
    const QJsonValue arrow = o.value(QLatin1StringView("arrowID"));
    // arrowID alone is optional: absent or null makes the item free text.
    if (!arrow.isUndefined() && !arrow.isNull())
        item.arrowID = readUuid(arrow, "arrowID", errors);
    item.rect = readRect(field("rect"), "rect", errors);
    return item;
}

Markup readMarkup(const QJsonValue &value, Errors &errors)
{
    const QJsonObject o = objectOf(value, errors);
    if (errors.failed())
        return Markup();
    // unit and the items array are checked before any item is read.
    const double unit = readNumber(required(o, "unit", errors), "unit", errors);
    const QJsonValue itemsValue = required(o, "items", errors);
    if (!errors.failed() && !itemsValue.isArray())
        errors.fail("items", QStringLiteral("not an array"));
    if (errors.failed())
        return Markup();

    const QJsonArray itemArray = itemsValue.toArray();
    ItemList items;
    items.reserve(itemArray.size());
    errors.list = "items";
    // Stops at the first failing item; the index then moves one past it, but the message already
    // holds the failing index.
    for (errors.index = 0; errors.index < itemArray.size() && !errors.failed(); ++errors.index) {
        Item item = readItem(itemArray.at(errors.index), errors);
        // Example: a colour of 9 becomes 5 and -1 becomes 0; a size of 7 becomes 3.
        item.color = std::clamp(item.color, 0, Item::colorCount - 1);
        item.size = std::clamp(item.size, 0, int(Item::sizeScales.size()) - 1);
        items.append(item);
    }
    if (errors.failed())
        return Markup();
    // Cleared so failures below name document-level keys, e.g. document.shot.
    errors.list = nullptr;

    const QJsonValue shotsValue = o.value(QLatin1StringView("shots"));
    // A present shots array, even an empty one, selects the current form; only an absent or null
    // shots falls back to the older one.
    if (!shotsValue.isUndefined() && !shotsValue.isNull()) {
        if (!shotsValue.isArray()) {
            errors.fail("shots", QStringLiteral("not an array"));
            return Markup();
        }
        const QJsonArray shotArray = shotsValue.toArray();
        QList<Shot> shots;
        shots.reserve(shotArray.size());
        errors.list = "shots";
        for (errors.index = 0; errors.index < shotArray.size() && !errors.failed(); ++errors.index)
            shots.append(readShot(shotArray.at(errors.index), errors));
        // Items are read before shots, so an item failure is the one reported when both are bad.
        return errors.failed() ? Markup() : Markup(shots, unit, items);
    }

    // The older form: one shot, described by its rect and picture size.
    const QRectF rect = readRect(required(o, "shot", errors), "shot", errors);
    const QSizeF imageSize = readSize(required(o, "imageSize", errors), "imageSize", errors);
    if (errors.failed())
        return Markup();
    // single puts the one shot at origin (0, 0).
    return Markup::single(rect, imageSize, unit, items);
}

template<typename T, typename Reader>
std::optional<T> readValue(const QJsonValue &value, const char *object, QString *error,
                           Reader reader)
{
    Errors errors;
    errors.object = object;
    T result = reader(value, errors);
    report(errors, error);
    if (errors.failed())
        return std::nullopt;
    return result;
}

template<typename T, typename Writer>
std::optional<QJsonObject> writeValue(const T &value, const char *object, QString *error,
                                      Writer writer)
{
    Errors errors;
    errors.object = object;
    QJsonObject o = writer(value, errors);
    report(errors, error);
    if (errors.failed())
        return std::nullopt;
    return o;
}

} // namespace

QString uuidText(const QUuid &id)
{
    // Braces dropped and hex digits upper-cased: 36 characters with hyphens.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QJsonObject> toJson(const Markup &markup, QString *error)
{
    return writeValue(markup, "document", error, writeMarkup);
}

std::optional<QJsonObject> toJson(const Shot &shot, QString *error)
{
    return writeValue(shot, "shot", error, writeShot);
}

std::optional<QJsonObject> toJson(const Item &item, QString *error)
{
    return writeValue(item, "item", error, writeItem);
}

std::optional<Markup> markupFrom(const QJsonValue &value, QString *error)
{
    return readValue<Markup>(value, "document", error, readMarkup);
}

std::optional<Shot> shotFrom(const QJsonValue &value, QString *error)
{
    return readValue<Shot>(value, "shot", error, readShot);
}

std::optional<Item> itemFrom(const QJsonValue &value, QString *error)
{
    return readValue<Item>(value, "item", error, readItem);
}

std::optional<QByteArray> encode(const Markup &markup, QString *error)
{
    // Byte encoding is handed to MarkupJsonText::write; decode below parses with QJsonDocument
    // instead.
    return MarkupJsonText::write(markup, error);
}

std::optional<Markup> decode(const QByteArray &json, QString *error)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    // A syntax error reports Qt's message and the byte offset; nothing of the document is read
    // then.
    if (parse.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("not JSON: %1 at offset %2")
                         .arg(parse.errorString())
                         .arg(parse.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("document: not an object");
        return std::nullopt;
    }
    // markupFrom sets error to the first failure's message, or clears it on success.
    return markupFrom(document.object(), error);
}

} // namespace MarkupJson
