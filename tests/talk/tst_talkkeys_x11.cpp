/*
 * Checks on a real X server, with XTest key events, which keys begin and end a talk hold and that
 * the window still receives keys typed during a hold. One TalkController, built on a FakeCanvas
 * whose keyWindow is the test window, serves every slot. Each hold gets a FakeListener from
 * makeSpeechListener, recorded in listeners so slots can tell whether the hold stopped it or
 * cancelled it. Before each slot, init resets the talk key, the listeners and the typed keys and
 * reactivates the window; a second window is used to take the focus away.
 */
#include "FakeTalk.h"
#include "TestEnv.h"
#include "XTestInput.h"
#include "app/PreferenceReaders.h"
#include "platform/Preferences.h"
#include "talk/TalkController.h"

#include <QKeyEvent>

namespace {
constexpr quint32 ctrlR = 0xffe4, shiftL = 0xffe1, superL = 0xffeb, altL = 0xffe9, altR = 0xffea,
                  letterA = 0x61;

// A window that counts the keys it is given.
class KeyWindow final : public QWidget {
public:
    // Text of each key press that has any; modifier presses alone add nothing.
    QStringList typed;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!event->text().isEmpty())
            typed << event->text();
    }
};
} // namespace

// The talk key held for real on an X server: X11 key events of the canvas window reach the
// hold, and the window still gets every key.
class TalkKeysTest : public QObject {
    Q_OBJECT

    KeyWindow *window = nullptr;
    KeyWindow *other = nullptr;
    FakeCanvas *canvas = nullptr;
    TalkController *talk = nullptr;
    QList<std::shared_ptr<FakeListener>> listeners;
    XTestInput input;

    void hold(quint32 keysym, double seconds)
    {
        input.keyDown(keysym);
        QTest::qWait(int(seconds * 1000));
        input.keyUp(keysym);
        // The short wait lets the release be delivered before the caller looks at the hold.
        QTest::qWait(50);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(input.isValid());
        makeSpeechListener = [this] {
            auto l = std::make_shared<FakeListener>();
            listeners << l;
            return l;
        };
        TalkController::toastHook = [](const QString &, double) {};
        other = new KeyWindow;
        other->setGeometry(700, 100, 200, 200);
        other->show();
        window = new KeyWindow;
        window->setGeometry(100, 100, 400, 300);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        canvas = new FakeCanvas;
        canvas->keyWindow = window;
        // Built only after keyWindow is set; cleanup deletes it before the canvas it was built
        // from.
        talk = new TalkController(*canvas);
    }

    void init()
    {
        // With talk.key removed the default applies, which the rows with an empty talkKey rely on.
        Prefs::store().remove("talk.key");
        listeners.clear();
        window->typed.clear();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    void cleanupTestCase()
    {
        delete talk;
        delete canvas;
        delete window;
        delete other;
    }

    void heldKeys_data()
    {
        QTest::addColumn<QString>("talkKey");
        QTest::addColumn<QList<quint32>>("before"); // held first, let go after
        QTest::addColumn<quint32>("key");
        QTest::addColumn<bool>("begins");
        QTest::newRow("right Ctrl, the default") << "" << QList<quint32>{} << ctrlR << true;
        QTest::newRow("Super for control") << "control" << QList<quint32>{} << superL << true;
        QTest::newRow("right Ctrl is not control") << "control" << QList<quint32>{} << ctrlR << false;
        QTest::newRow("right Alt") << "rightOption" << QList<quint32>{} << altR << true;
        // Right Alt still begins a hold with left Alt already down, while a Shift held first (the
        // last row) prevents one.
        QTest::newRow("right Alt with left Alt down") << "rightOption" << QList<quint32>{altL} << altR << true;
        QTest::newRow("left Alt is not right Alt") << "rightOption" << QList<quint32>{} << altL << false;
        QTest::newRow("not with Shift down") << "" << QList<quint32>{shiftL} << ctrlR << false;
    }
    void heldKeys()
    {
        QFETCH(QString, talkKey);
        QFETCH(QList<quint32>, before);
        QFETCH(quint32, key);
        QFETCH(bool, begins);
        if (!talkKey.isEmpty())
            Prefs::store().setValue("talk.key", talkKey);
        for (quint32 k : before)
            input.keyDown(k);
        input.keyDown(key);
        // A key that begins a hold is waited for; one that must not is given the time a
        // delivered key takes before the hold is looked at.
        if (begins)
            QTRY_VERIFY(talk->isHolding());
        else
            QTest::qWait(100);
        QCOMPARE(talk->isHolding(), begins);
        // Keeps a begun hold going for a while so that its release ends a real hold.
        QTest::qWait(300);
        input.keyUp(key);
        for (quint32 k : before)
            input.keyUp(k);
        QTRY_VERIFY(!talk->isHolding());
        // A begun hold makes exactly one listener and a plain release stops it; a key that doesn't
        // begin a hold makes none.
        QCOMPARE(listeners.size(), begins ? 1 : 0);
        if (begins)
            QVERIFY(listeners.first()->stopped);
    }

    // Shift pressed and released during a hold must not end it; only the talk key's release does,
    // stopping the listener.
    void shiftInsideAHold()
    {
        input.keyDown(ctrlR);
        QTRY_VERIFY(talk->isHolding());
        input.keyDown(shiftL);
        input.keyUp(shiftL);
        QTest::qWait(300);
        QVERIFY(talk->isHolding());
        input.keyUp(ctrlR);
        QTRY_VERIFY(!talk->isHolding());
        QVERIFY(listeners.first()->stopped);
    }

    void letterInterruptsAndReachesTheWindow()
    {
        input.keyDown(ctrlR);
        QTRY_VERIFY(talk->isHolding());
        input.keyDown(letterA);
        input.keyUp(letterA);
        input.keyUp(ctrlR);
        QTRY_VERIFY(!talk->isHolding());
        // A letter ends the hold by cancelling the listener, not stopping it.
        QVERIFY(listeners.first()->cancelled);
        // Ctrl was down: the window saw Ctrl+A, which has a control character as its text.
        QTRY_COMPARE(window->typed.size(), 1);
        hold(letterA, 0.05);
        QTRY_COMPARE(window->typed.size(), 2);
        // A plain "a" typed afterwards arrives as its own text, so the window got both keys.
        QCOMPARE(window->typed.last(), QStringLiteral("a"));
    }

    void focusLossReleases()
    {
        input.keyDown(ctrlR);
        QTRY_VERIFY(talk->isHolding());
        QTest::qWait(300);
        other->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(other));
        // Activating the other window ends the hold at once, stopping the listener, even with the
        // key still down.
        QVERIFY(!talk->isHolding());
        QVERIFY(listeners.first()->stopped);
        input.keyUp(ctrlR);
        // Keys of another window never hold.
        hold(ctrlR, 0.3);
        // While the other window is active, holding the key makes no new listener.
        QCOMPARE(listeners.size(), 1);
    }
};

QUILLET_TEST_MAIN(TalkKeysTest)
#include "tst_talkkeys_x11.moc"
