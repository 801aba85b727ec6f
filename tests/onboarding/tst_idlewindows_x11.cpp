// The Settings window and the welcome window open side by side on an X server, over the session's
// own permissions: 20 seconds of their once-a-second refreshes (driven by their schedulers) send
// no request to the X server on the application's connection, where a request that waits for its
// reply would hold the main thread for as long as the server takes.
#include "WelcomeFixture.h"
#include "../settings/SettingsFixture.h"

#include "platform/linux/SystemPermissions.h"

#include "TestEnv.h"

#include <QGuiApplication>
#include <QQuickView>

#include <xcb/xcb.h>

namespace {
xcb_connection_t *appConnection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The sequence number of the next request on the connection: a request that needs no reply
// (NoOperation) is sent to read it; it is one of the requests counted between two readings.
unsigned nextRequest(xcb_connection_t *c)
{
    const unsigned sequence = xcb_no_operation(c).sequence;
    xcb_flush(c);
    return sequence + 1;
}
} // namespace

class TestIdleWindows : public QObject
{
    Q_OBJECT

private slots:
    void refreshesAskTheServerNothing()
    {
        xcb_connection_t *c = appConnection();
        QVERIFY2(c, "the test runs on the xcb platform");
        SettingsFixture settings;
        WelcomeFixture welcome;
        // The session's own answers, not the fixtures' fakes.
        Permissions::setShared(nullptr);
        settings.make().show();
        welcome.make().show();
        QVERIFY(QTest::qWaitForWindowExposed(settings.controller->window()));
        QVERIFY(QTest::qWaitForWindowExposed(&welcome.window()));
        // Both windows have asked once; the server's answers come in on a thread of their own.
        QTRY_VERIFY_WITH_TIMEOUT(SystemPermissions::answered(), 10000);
        QCOMPARE(Permissions::shared().screen().allowed, true);
        QCOMPARE(Permissions::shared().access().allowed, true);
        QTest::qWait(200); // the first frames are drawn

        const unsigned before = nextRequest(c);
        for (int second = 0; second < 20; ++second) {
            // Each window's refresh falls due within the second.
            for (FakeScheduler *scheduler : {&settings.scheduler, &welcome.scheduler}) {
                QVERIFY(scheduler->nextDue() >= 0 && scheduler->nextDue() <= 1.0);
                scheduler->advance(1.0);
            }
        }
        // Only the NoOperation of the reading itself.
        QCOMPARE(nextRequest(c) - before, 1u);
    }
};

QUILLET_QUICK_TEST_MAIN(TestIdleWindows)

#include "tst_idlewindows_x11.moc"
