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

    // In another time zone a capture's local date stands for another instant, and an instant for
    // another day even where the present offset is the same: the badge follows, as the text does.
    void anotherTimeZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("taken");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // now is 10:00 on the 10th there, and the capture (a local date) 02:00 on the 9th
        QTest::newRow("another offset")
            << QByteArray("JST-9") << QDateTime(QDate(2026, 3, 10), QTime(1, 0), QTimeZone::utc())
            << QDateTime(QDate(2026, 3, 9), QTime(2, 0)) << QStringLiteral("23 h ago")
            << QStringLiteral("yesterday");
        // in December both zones are at UTC; in July the capture was 00:30 on the 10th there
        const QLocale locale = QLocale::system();
        QTest::newRow("same offset now, summer time then")
            << QByteArray("GMT0BST,M3.5.0/1,M10.5.0")
            << QDateTime(QDate(2026, 12, 1), QTime(12, 0), QTimeZone::utc())
            << QDateTime(QDate(2026, 7, 9), QTime(23, 30), QTimeZone::utc())
            << locale.toString(QDate(2026, 7, 9), QLocale::ShortFormat)
            << locale.toString(QDate(2026, 7, 10), QLocale::ShortFormat);
    }
    void anotherTimeZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, taken);
        QFETCH(QString, before);
        QFETCH(QString, after);
        qputenv("TZ", "UTC0");
        AgoBadges badges;
        badges.begin(now);
        QCOMPARE(badges.badge(QStringLiteral("a"), taken), before);

        qputenv("TZ", zone);
        badges.begin(now);
        QCOMPARE(badges.badge(QStringLiteral("a"), taken), AgoBadges::text(taken, now));
        QCOMPARE(badges.badge(QStringLiteral("a"), taken), after);
    }
};

QTEST_GUILESS_MAIN(TestAgoBadges)
#include "tst_agobadges.moc"
