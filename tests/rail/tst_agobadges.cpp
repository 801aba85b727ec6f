#include "TestEnv.h"

#include "rail/AgoBadges.h"

#include <QTest>
#include <QTimeZone>

// The badges of earlier captures keep each capture's instant and local day between rebuilds, and
// still say what the relative date of each is.
class TestAgoBadges : public QObject
{
    Q_OBJECT

    QByteArray m_tz;

    // Captures 30 s, 5 min, 3 h, about 1, 3 and 9 days before now, in local time.
    static QList<QDateTime> takenBefore(const QDateTime &now)
    {
        QList<QDateTime> dates;
        for (qint64 s : {30LL, 300LL, 3LL * 3600, 26LL * 3600, 3LL * 86400 + 100, 9LL * 86400})
            dates << now.addSecs(-s).toLocalTime();
        return dates;
    }

private slots:
    void init() { m_tz = qgetenv("TZ"); }
    void cleanup()
    {
        if (m_tz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_tz);
    }

    // Each rebuild gives what the text of each date says then; the second turns no date to a
    // local day or instant again, the first ones only once each.
    void badgesAcrossRebuilds()
    {
        AgoBadges badges;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QList<QDateTime> dates = takenBefore(now);
        for (const QDateTime &later : {now, now.addSecs(3600), now.addDays(2)}) {
            badges.begin(later);
            for (qsizetype i = 0; i < dates.size(); ++i)
                QCOMPARE(badges.badge(QString::number(i), dates.at(i)), AgoBadges::text(dates.at(i), later));
            // the instants of all, the local days of those a day or more old at the first rebuild
            if (later == now)
                QCOMPARE(badges.conversionsForTest(), 6 + 3);
        }
        // two days on, the three younger ones are old enough for a local day too
        QCOMPARE(badges.conversionsForTest(), 6 + 3 + 3);

        // a capture whose date changed, and one left out of a rebuild, are worked out again
        badges.begin(now);
        QCOMPARE(badges.badge(QStringLiteral("0"), dates.at(4)), AgoBadges::text(dates.at(4), now));
        badges.begin(now);
        QCOMPARE(badges.badge(QStringLiteral("1"), dates.at(1)), AgoBadges::text(dates.at(1), now));
        QCOMPARE(badges.conversionsForTest(), 12 + 2 + 1);
        // a date that is not one says what the text says of it
        QCOMPARE(badges.badge(QStringLiteral("2"), QDateTime()), AgoBadges::text(QDateTime(), now));
    }

    // In another time zone a capture's local date stands for another instant and day: the
    // badge follows, as the text does.
    void anotherTimeZone()
    {
        qputenv("TZ", "UTC0");
        const QDateTime now(QDate(2026, 3, 10), QTime(1, 0), QTimeZone::utc());
        const QDateTime taken(QDate(2026, 3, 9), QTime(2, 0)); // local
        AgoBadges badges;
        badges.begin(now);
        QCOMPARE(badges.badge(QStringLiteral("a"), taken), QStringLiteral("23 h ago"));

        qputenv("TZ", "JST-9"); // now is 10:00 on the 10th, and the capture 02:00 on the 9th
        badges.begin(now);
        QCOMPARE(badges.badge(QStringLiteral("a"), taken), AgoBadges::text(taken, now));
        QCOMPARE(badges.badge(QStringLiteral("a"), taken), QStringLiteral("yesterday"));
    }
};

QTEST_GUILESS_MAIN(TestAgoBadges)
#include "tst_agobadges.moc"
