/*
 * Reads what a paste offers, either local file URLs from a URI list or text from the first text
 * type present, over three sources: a live mime data object, a snapshot copied once, and a
 * selection reader asked lazily. Each type has a byte cap: 1 MiB for URI lists, 16 MiB for text,
 * and the importer's limit for anything else. SnapshotOffer::take copies at most a URI list, one
 * picture type and one text type up front. SelectionOffer caches each answer, so each type goes to
 * the reader once.
 */
#include "capture/PasteOffer.h"

#include "capture/Importer.h"

#include <QMimeData>

namespace {
constexpr qint64 uriListCap = 1024 * 1024;
// A pasted comment keeps 65,536 characters; more than this is not worth fetching.
constexpr qint64 textCap = 16 * 1024 * 1024;

// Any type that is neither the URI list nor a text type, pictures included, is held to the
// importer's own byte limit.
qint64 capFor(const QString &type)
{
    if (type == PasteOffer::uriListType)
        return uriListCap;
    if (PasteOffer::textTypes().contains(type))
        return textCap;
    return Importer::maxBytes;
}

// The picture type the importer would read first: the four it knows in their order, then any
// other picture type (what the platform would make a picture of).
std::optional<QString> firstPictureType(const QStringList &types)
{
    for (const QString &known : Importer::imageTypes())
        if (types.contains(known))
            return known;
    for (const QString &type : types)
        if (type.startsWith(QLatin1String("image/")))
            return type;
    return std::nullopt;
}
} // namespace

const QString PasteOffer::uriListType = QStringLiteral("text/uri-list");

QStringList PasteOffer::textTypes()
{
    return {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain"),
            QStringLiteral("STRING"), QStringLiteral("TEXT")};
}

QList<QUrl> PasteOffer::fileUrls()
{
    QList<QUrl> out;
    if (!has(uriListType))
        return out;
    const std::optional<QByteArray> list = data(uriListType);
    if (!list)
        return out;
    for (const QByteArray &line : list->split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // Lines starting with '#' are URI-list comments; trimming also strips the '\r' of CRLF
        // lines, so blank lines drop out here.
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(trimmed);
        // URLs with any other scheme are dropped, so a list of only remote URLs yields an empty
        // result.
        if (url.isLocalFile())
            out.append(url);
    }
    return out;
}

std::optional<QString> PasteOffer::text()
{
    const QStringList offered = types();
    // The first offered type in textTypes order decides. If its bytes cannot be had, the result is
    // nullopt and later types are not tried.
    for (const QString &type : textTypes()) {
        if (!offered.contains(type))
            continue;
        const std::optional<QByteArray> bytes = data(type);
        if (!bytes)
            return std::nullopt;
        // STRING is decoded as Latin-1; every other text type, TEXT included, is decoded as UTF-8.
        return type == QLatin1String("STRING") ? QString::fromLatin1(*bytes) : QString::fromUtf8(*bytes);
    }
    return std::nullopt;
}

QStringList MimeOffer::types()
{
    return m_data ? m_data->formats() : QStringList();
}

std::optional<QByteArray> MimeOffer::data(const QString &type)
{
    if (!m_data || !m_data->hasFormat(type))
        return std::nullopt;
    return m_data->data(type);
}

SnapshotOffer SnapshotOffer::take(const QMimeData *data, bool withPictures, bool withText)
{
    SnapshotOffer out;
    if (!data)
        return out;
    out.m_types = data->formats();
    QStringList wanted;
    if (withPictures && out.m_types.contains(uriListType))
        wanted << uriListType;
    if (const std::optional<QString> picture = firstPictureType(out.m_types); withPictures && picture)
        wanted << *picture;
    if (withText)
        for (const QString &type : textTypes())
            if (out.m_types.contains(type)) {
                wanted << type;
                break;
            }
    for (const QString &type : std::as_const(wanted)) {
        const QByteArray bytes = data->data(type);
        // An over-cap type still appears in m_types but not in m_bytes, so data answers nullopt
        // for it.
        if (bytes.size() <= capFor(type))
            out.m_bytes.insert(type, bytes);
    }
    return out;
}

std::optional<QByteArray> SnapshotOffer::data(const QString &type)
{
    const auto it = m_bytes.constFind(type);
    if (it == m_bytes.constEnd())
        return std::nullopt;
    return *it;
}

QStringList SelectionOffer::types()
{
    return m_reader->types().value_or(QStringList());
}

std::optional<QByteArray> SelectionOffer::data(const QString &type)
{
    // A cached nullopt is returned as well, so a read that failed is not asked again.
    if (const auto it = m_asked.constFind(type); it != m_asked.constEnd())
        return *it;
    const std::optional<QByteArray> bytes = m_reader->data(type, capFor(type));
    m_asked.insert(type, bytes);
    return bytes;
}
