// The user's last press as the front application tells it, with input given by XTest on the
// test's X server: a key or a mouse button going down counts; letting a key go, moving the
// pointer, turning the wheel and a modifier key on its own do not. The answer is read off what
// the watch has heard, also while another client holds the server.
#include "TestEnv.h"
#include "X11ServerHeld.h"
#include "XTestInput.h"

#include "platform/linux/X11FrontApplication.h"

#include <QWidget>

namespace {
constexpr uint32_t keyA = 0x61, shiftL = 0xffe1, controlR = 0xffe4;

enum class Input { keyDown, buttonDown, keyUp, motion, wheel, modifier };
} // namespace

Q_DECLARE_METATYPE(Input)

class TestPressWatchX11 : public QObject
{
    Q_OBJECT

    XTestInput input;
    X11FrontApplication apps;
    QWidget target; // under the pointer, so that clicks and the wheel go to a window of ours

    void give(Input what)
    {
        switch (what) {
        case Input::keyDown:
            input.keyDown(keyA);
            input.keyUp(keyA);
            break;
        case Input::buttonDown:
            input.buttonDown(1);
            input.buttonUp(1);
            break;
        case Input::keyUp:
            input.keyUp(keyA);
            break;
        case Input::motion:
            input.moveTo(target.geometry().center() + QPoint(30, 20));
            input.moveTo(target.geometry().center());
            break;
        case Input::wheel:
            input.buttonDown(4);
            input.buttonUp(4);
            break;
        case Input::modifier:
            for (uint32_t key : {shiftL, controlR}) {
                input.keyDown(key);
                input.keyUp(key);
            }
            break;
        }
        // The server has sent the watch the input's events once it answers.
        input.sync();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(input.isValid());
        target.setGeometry(200, 200, 300, 300);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        input.moveTo(target.geometry().center());
        apps.startWatching();
        // Nothing pressed since the watch began: as long ago as can be.
        QVERIFY(apps.secondsSinceLastInput() > 3600);
    }

    void counts_data()
    {
        QTest::addColumn<Input>("what");
        QTest::addColumn<bool>("counts");
        QTest::newRow("a key going down") << Input::keyDown << true;
        QTest::newRow("a mouse button going down") << Input::buttonDown << true;
        QTest::newRow("a key let go") << Input::keyUp << false;
        QTest::newRow("the pointer moving") << Input::motion << false;
        QTest::newRow("the wheel") << Input::wheel << false;
        QTest::newRow("Shift and Ctrl alone") << Input::modifier << false;
    }
    void counts()
    {
        QFETCH(Input, what);
        QFETCH(bool, counts);
        // A press to measure from.
        give(Input::keyDown);
        QVERIFY(apps.secondsSinceLastInput() < 5);
        // Time passes, as the server tells it, before the input under test.
        const double before = apps.secondsSinceLastInput();
        QTRY_VERIFY(apps.secondsSinceLastInput() >= before + 0.3);
        give(what);
        const double after = apps.secondsSinceLastInput();
        if (counts)
            QVERIFY2(after < before + 0.3, qPrintable(QString::number(after)));
        else
            QVERIFY2(after >= before + 0.3, qPrintable(QString::number(after)));
    }

    // Another app comes forward just after a canvas opened, while the server is held: the time
    // since the press that brought it comes without waiting for the server, and keeps going up.
    void answeredWhileServerHeld()
    {
        give(Input::keyDown);
        const double pressed = apps.secondsSinceLastInput();
        QVERIFY(pressed < 5);
        QTest::qWait(300);
        ServerHeld held;
        const double later = apps.secondsSinceLastInput();
        QVERIFY2(!held.released, "the answer waited for the server");
        QVERIFY2(later >= pressed + 0.25 && later < pressed + 5, qPrintable(QString::number(later)));
        QVERIFY(held.loopTurnsWhileHeld());
        held.release();
        // Presses after the server lets go count as before.
        give(Input::buttonDown);
        QVERIFY(apps.secondsSinceLastInput() < 0.25);
    }
};

QUILLET_TEST_MAIN(TestPressWatchX11)
#include "tst_presswatch_x11.moc"
