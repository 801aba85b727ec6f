#include "rail/AgoBadges.h"

#include <QLocale>
#include <QTimeZone>

namespace {
// The badge of a capture seconds before the present; day and today (local days) are asked for
// only when it is a day or more old.
template <typename Day, typename Today>
QString agoFrom(double seconds, Day day, Today today)
{
    if (seconds < 60)
        return QStringLiteral("now");
    if (seconds < 3600)
        return QString::number(qint64(seconds / 60)) + QStringLiteral(" min ago");
    if (seconds < 86400)
        return QString::number(qint64(seconds / 3600)) + QStringLiteral(" h ago");
    const QDate taken = day();
    const qint64 days = taken.daysTo(today());
    if (days < 2)
        return QStringLiteral("yesterday");
    if (days > 6)
        return QLocale::system().toString(taken, QLocale::ShortFormat);
    return QString::number(days) + QStringLiteral(" days ago");
}
} // namespace

QString AgoBadges::text(const QDateTime &date, const QDateTime &now)
{
    return agoFrom(
        date.msecsTo(now) / 1000.0, [&] { return date.toLocalTime().date(); },
        [&] { return now.toLocalTime().date(); });
}

void AgoBadges::begin(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    m_now = now;
    m_nowMs = now.toMSecsSinceEpoch();
    m_today = local.date();
    // Another zone may give the same offset now and another when a capture was taken (summer
    // time), so both the zone and the present offset are compared.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    m_last = std::move(m_asked);
    m_asked.clear();
    if (m_offset && (*m_offset != local.offsetFromUtc() || m_zone != zone))
        m_last.clear();
    m_offset = local.offsetFromUtc();
    m_zone = zone;
}

QString AgoBadges::badge(const QString &id, const QDateTime &date)
{
    if (!date.isValid())
        return text(date, m_now);
    Dated dated;
    if (const auto asked = m_asked.constFind(id); asked != m_asked.cend() && asked->date == date) {
        dated = *asked;
    } else if (const auto last = m_last.constFind(id); last != m_last.cend() && last->date == date) {
        dated = *last;
    } else {
        dated.date = date;
        dated.ms = date.toMSecsSinceEpoch();
        ++m_conversions;
    }
    const QString out = agoFrom(
        double(m_nowMs - dated.ms) / 1000.0,
        [&] {
            if (!dated.day) {
                dated.day = date.toLocalTime().date();
                ++m_conversions;
            }
            return *dated.day;
        },
        [this] { return m_today; });
    m_asked.insert(id, dated);
    return out;
}
