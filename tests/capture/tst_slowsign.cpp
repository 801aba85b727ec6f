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

    void aNewerToastStays()
    {
        QObject context;
        const std::shared_ptr<SlowSign> sign = SlowSign::start(QStringLiteral("Reading the clipboard…"), &context);
        QTRY_VERIFY(sign->wasShown());
        toast(QStringLiteral("Copied to clipboard"));
        sign->finish();
        QCOMPARE(toastText(), QStringLiteral("Copied to clipboard"));
        Toast::dismiss();
    }
};

QUILLET_TEST_MAIN(TestSlowSign)
#include "tst_slowsign.moc"
