// The sign of slow work (decoding a large picture, waiting for the clipboard): a toast once the
// work has taken a moment, taken away when it ends, but a newer toast that replaced it stays.
#include "capture/SlowSign.h"

#include "SessionFixture.h"
#include "TestEnv.h"

#include "app/Toast.h"

class TestSlowSign : public QObject
{
    Q_OBJECT

private slots:
    void shownWhileTheWorkLasts()
    {
        QObject context;
        const std::shared_ptr<SlowSign> sign = SlowSign::start(QStringLiteral("Opening the picture…"), &context);
        QVERIFY(!sign->wasShown());
        QTRY_COMPARE(toastText(), QStringLiteral("Opening the picture…"));
        QVERIFY(sign->wasShown());
        sign->finish();
        QVERIFY(!Toast::current());
    }

    // Long work says how far it has got, in whole percents, never 100 before it ends.
    void saysHowFar()
    {
        QObject context;
        const std::shared_ptr<SlowSign> sign = SlowSign::start(QStringLiteral("Preparing the picture…"), &context);
        sign->progress(0.128);
        QTRY_COMPARE(toastText(), QStringLiteral("Preparing the picture… 12%"));
        sign->progress(0.5);
        QCOMPARE(toastText(), QStringLiteral("Preparing the picture… 50%"));
        sign->progress(1);
        QCOMPARE(toastText(), QStringLiteral("Preparing the picture… 99%"));
        sign->finish();
        QVERIFY(!Toast::current());
        sign->progress(0.4);
        QVERIFY(!Toast::current());
    }

    void aNewerToastStays()
    {
        QObject context;
        const std::shared_ptr<SlowSign> sign = SlowSign::start(QStringLiteral("Reading the clipboard…"), &context);
        QTRY_VERIFY(sign->wasShown());
        toast(QStringLiteral("Copied to clipboard"));
        sign->progress(0.3);
        QCOMPARE(toastText(), QStringLiteral("Copied to clipboard"));
        sign->finish();
        QCOMPARE(toastText(), QStringLiteral("Copied to clipboard"));
        Toast::dismiss();
    }
};

QUILLET_TEST_MAIN(TestSlowSign)
#include "tst_slowsign.moc"
