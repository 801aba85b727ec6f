/*
 * Converts an entry's page document to and from its JSON text. Encoding writes the small values as
 * one compact object, then splices the markup's own JSON in as the last key, so a writer that
 * already holds the markup text can skip re-encoding it. Decoding parses the whole text at once.
 * It requires markup, pixelScale and created, and type-checks the optional scales, group and
 * order, treating null like absent. Dates travel as fractional seconds from a fixed reference
 * moment in UTC, through referenceSeconds and fromReferenceSeconds.
 */
#include "RecentsSaved.h"

#include "document/MarkupJson.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace Recents {
namespace {
// Built once on first use; every date conversion measures from this same moment.
const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

// About ±3000 years: far beyond any capture, well inside what a date can hold.
constexpr double maxReferenceSeconds = 1e11;

// Always answers false, so a caller can write `!ok && !fail(...)` and return in one condition. A
// null error pointer just drops the message.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// Rejects fractions, infinities, NaN and values at or past the bound, so the qint64 cast in decode
// gets an exact whole number.
bool isIntegral(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9007199254740992.0;
}
} // namespace

QString uuidText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

double referenceSeconds(const QDateTime &date)
{
    // Works in whole milliseconds and then divides. For example, a date 1500 ms after the
    // reference gives 1.5.
    return double(date.toMSecsSinceEpoch() - referenceDate().toMSecsSinceEpoch()) / 1000.0;
}

std::optional<QDateTime> fromReferenceSeconds(double seconds)
{
    // The range check comes before the multiplication, so the millisecond count cannot overflow.
    // Rounding is to the nearest millisecond, so 1.2345 seconds becomes 1235 ms.
    if (!std::isfinite(seconds) || std::fabs(seconds) > maxReferenceSeconds)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(referenceDate().toMSecsSinceEpoch()
                                              + qint64(std::llround(seconds * 1000.0)),
                                          Qt::UTC);
}

std::optional<QByteArray> Saved::encode(QString *error) const
{
    const std::optional<QByteArray> marks = MarkupJson::encode(markup, error);
    // A markup that fails to encode leaves in error whatever MarkupJson wrote there.
    return marks ? encodeWith(*marks, error) : std::nullopt;
}

std::optional<QByteArray> Saved::encodeWith(const QByteArray &markupText, QString *error) const
{
    if (!std::isfinite(pixelScale) && !fail(error, QStringLiteral("pixelScale is not finite")))
        return std::nullopt;
    QJsonObject o;
    o.insert(QStringLiteral("pixelScale"), pixelScale);
    if (scales) {
        QJsonObject s;
        for (auto it = scales->cbegin(); it != scales->cend(); ++it) {
            if (!std::isfinite(it.value()) && !fail(error, QStringLiteral("a scale is not finite")))
                return std::nullopt;
            s.insert(it.key(), it.value());
        }
        o.insert(QStringLiteral("scales"), s);
    }
    // An invalid date has no meaningful millisecond count, so it is refused rather than written.
    if (!created.isValid() && !fail(error, QStringLiteral("no creation date")))
        return std::nullopt;
    o.insert(QStringLiteral("created"), referenceSeconds(created));
    if (group)
        o.insert(QStringLiteral("group"), *group);
    if (order)
        o.insert(QStringLiteral("order"), *order);
    // The small values first (in the order of their keys), the marks last.
    QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // Compact output ends with the object's closing brace, which is cut here so the markup key can
    // be appended. The object always holds pixelScale and created, so the leading comma is valid.
    // QJsonObject keeps its keys sorted, which gives the key order.
    text.chop(1);
    // The extra bytes cover the inserted key text and the closing brace.
    text.reserve(text.size() + markupText.size() + 12);
    text.append(",\"markup\":").append(markupText).append('}');
    return text;
}

std::optional<Saved> Saved::decode(const QByteArray &json, QString *error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (!doc.isObject()) {
        // A text that parses but is not an object has no parser error, so it gets its own message.
        fail(error, parse.error != QJsonParseError::NoError ? parse.errorString()
                                                             : QStringLiteral("not an object"));
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    Saved s;
    QString markupError;
    // The markup is checked first, and its own error is kept behind a prefix.
    const auto markup = MarkupJson::markupFrom(o.value(QStringLiteral("markup")), &markupError);
    if (!markup) {
        fail(error, QStringLiteral("markup: ") + markupError);
        return std::nullopt;
    }
    s.markup = *markup;

    const QJsonValue scale = o.value(QStringLiteral("pixelScale"));
    if (!scale.isDouble() && !fail(error, QStringLiteral("pixelScale missing or not a number")))
        return std::nullopt;
    s.pixelScale = scale.toDouble();

    const QJsonValue created = o.value(QStringLiteral("created"));
    // A missing value, a non-number and an out-of-range number all end up as the same empty date.
    const auto date = created.isDouble() ? fromReferenceSeconds(created.toDouble()) : std::nullopt;
    if (!date && !fail(error, QStringLiteral("created missing or out of range")))
        return std::nullopt;
    s.created = *date;

    const QJsonValue scales = o.value(QStringLiteral("scales"));
    // An absent key and an explicit null both leave the optional unset.
    if (!scales.isUndefined() && !scales.isNull()) {
        if (!scales.isObject() && !fail(error, QStringLiteral("scales is not an object")))
            return std::nullopt;
        QHash<QString, double> map;
        const QJsonObject so = scales.toObject();
        for (auto it = so.constBegin(); it != so.constEnd(); ++it) {
            if (!it.value().isDouble() && !fail(error, QStringLiteral("a scale is not a number")))
                return std::nullopt;
            map.insert(it.key(), it.value().toDouble());
        }
        s.scales = map;
    }

    const QJsonValue group = o.value(QStringLiteral("group"));
    if (!group.isUndefined() && !group.isNull()) {
        if (!group.isString() && !fail(error, QStringLiteral("group is not a text")))
            return std::nullopt;
        s.group = group.toString();
    }

    const QJsonValue order = o.value(QStringLiteral("order"));
    if (!order.isUndefined() && !order.isNull()) {
        if (!isIntegral(order) && !fail(error, QStringLiteral("order is not an integer")))
            return std::nullopt;
        s.order = qint64(order.toDouble());
    }
    return s;
}

} // namespace Recents
