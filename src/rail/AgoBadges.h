#pragma once
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// The "ago" badges of earlier captures, worked out at every rebuild of the rail. Each turn of a
// time to local time reads the time zone again (a file check when TZ is unset), so the instant
// and the local day of each capture are kept from one rebuild to the next: a rebuild turns only
// the present time to local time. They are worked out again in another time zone (another zone
// or a new offset from UTC), where a local date may stand for another instant and an instant
// for another day.
class AgoBadges
{
public:
    // The relative date of a capture taken at date, seen at now.
    static QString text(const QDateTime &date, const QDateTime &now);

    // Starts a rebuild seen at now. Captures not asked for since the previous start are forgotten.
    void begin(const QDateTime &now);
    // The badge of capture id, taken at date: what text() gives for it.
    QString badge(const QString &id, const QDateTime &date);
    // How many times a capture's date has been turned to an instant or a local day.
    int conversionsForTest() const { return m_conversions; }

private:
    struct Dated
    {
        QDateTime date;
        qint64 ms = 0;            // the instant, in milliseconds since the epoch
        std::optional<QDate> day; // the local day
    };

    QDateTime m_now;
    qint64 m_nowMs = 0;
    QDate m_today;
    std::optional<int> m_offset;
    QByteArray m_zone; // the system time zone's name at the last rebuild
    QHash<QString, Dated> m_last;  // asked for by the previous rebuild
    QHash<QString, Dated> m_asked; // asked for by this one
    int m_conversions = 0;
};
