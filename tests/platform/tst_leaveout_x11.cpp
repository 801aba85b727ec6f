// Our windows are left out of a grab while another client holds the X server: where they are and
// what lies beneath them is asked off the main thread, which goes on meanwhile, and the grab may
// go ahead once the server lets go.
#include "TestEnv.h"
#include "X11ServerHeld.h"

#include "platform/linux/X11ScreenSource.h"

#include <QCoreApplication>
#include <QWidget>

class TestLeaveOutX11 : public QObject
{
    Q_OBJECT

private slots:
    void ownWindowsLeftOutWhileServerHeld()
    {
        QWidget ours;
        ours.setGeometry(100, 100, 300, 200);
        ours.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ours));
        X11ScreenSource source;
        QFuture<std::shared_ptr<void>> leftOut;
        {
            ServerHeld held;
            leftOut = source.leaveOut({QCoreApplication::applicationPid()});
            QVERIFY(held.loopTurnsWhileHeld());
            QVERIFY(!leftOut.isFinished());
        }
        QVERIFY(QTest::qWaitFor([&] { return leftOut.isFinished(); }, 10000));
        QCOMPARE(leftOut.resultCount(), 1);
    }
};

QUILLET_TEST_MAIN(TestLeaveOutX11)
#include "tst_leaveout_x11.moc"
