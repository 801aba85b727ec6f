/*
 * Tests ShortcutRecorder against a real window and the fake key grabber: keys and clicks are sent
 * to the window, and the test reads the recorder's title, recording state and the callbacks it
 * makes. init gives each test a fresh window and a recorder holding Ctrl+Shift+2, whose onRecord,
 * onRefuse, onStart and onEnd callbacks feed the lists and counters below, while beep is counted
 * for the whole run. cleanup destroys the recorder and checks that no suspension of the grabber is
 * left behind.
 */
#include "settings/ShortcutRecorder.h"
#include "app/ShortcutTakeover.h"
#include "platform/KeyTable.h"
#include "platform/fake/FakeKeyGrabber.h"

#include "TestEnv.h"

#include <QMouseEvent>
#include <QWindow>

// Registers std::optional<Shortcut> with Qt's meta-type system so QVariant can hold it.
Q_DECLARE_METATYPE(std::optional<Shortcut>)

class TestShortcutRecorder : public QObject
{
    Q_OBJECT
    FakeKeyGrabber grabber;
    std::unique_ptr<QWindow> window;
    std::unique_ptr<ShortcutRecorder> recorder;
    // One entry per onRecord call; a cleared shortcut arrives as an empty optional.
    QList<std::optional<Shortcut>> recorded;
    QStringList refusals;
    int beeps = 0;
    int starts = 0;
    int ends = 0;

    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyPress(window.get(), Qt::Key(key), mods);
    }
    void release(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyRelease(window.get(), Qt::Key(key), mods);
    }

private slots:
    void initTestCase()
    {
        // The fake grabber becomes the shared one so the recorder's suspensions can be read back
        // through isSuspended.
        GlobalKeyGrabber::setShared(&grabber);
        // Refusals beep by counting instead of making a sound; the lambda uses this test object,
        // which lives for the whole run.
        ShortcutRecorder::beep = [this] { ++beeps; };
    }
    void init()
    {
        window = std::make_unique<QWindow>();
        window->resize(300, 200);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Created after the window is exposed and attached to it; the counters are zeroed after
        // the callbacks are set.
        recorder = std::make_unique<ShortcutRecorder>();
        recorder->setWindow(window.get());
        recorder->setShortcut(Shortcut{KeyCode::Digit2, Shortcut::Command | Shortcut::Shift, "2"});
        recorder->onRecord = [this](std::optional<Shortcut> s) { recorded << s; };
        recorder->onRefuse = [this](const QString &text) { refusals << text; };
        recorder->onStart = [this] { ++starts; };
        recorder->onEnd = [this] { ++ends; };
        recorded.clear();
        refusals.clear();
        beeps = starts = ends = 0;
    }
    void cleanup()
    {
        // Destroying the recorder, even mid-recording, must release its suspension: the shared
        // count is back to zero and the grabber active.
        recorder.reset();
        QCOMPARE(ShortcutRecorder::suspensions(), 0);
        QVERIFY(!grabber.isSuspended());
    }

    void titlesFollowTheHeldModifiers()
    {
        QCOMPARE(recorder->title(), QStringLiteral("Ctrl+Shift+2"));
        recorder->toggle();
        QVERIFY(recorder->isRecording());
        QCOMPARE(starts, 1);
        QVERIFY(grabber.isSuspended());
        QCOMPARE(recorder->title(), QStringLiteral("Type shortcut"));
        // The title builds from the held modifiers, Ctrl+ then Ctrl+Shift+, and returns to Type
        // shortcut once both are released, still recording.
        press(Qt::Key_Control, Qt::ControlModifier);
        QCOMPARE(recorder->title(), QStringLiteral("Ctrl+"));
        press(Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(recorder->title(), QStringLiteral("Ctrl+Shift+"));
        QCOMPARE(recorder->heldModifiers(), Shortcut::Command | Shortcut::Shift);
        release(Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
        release(Qt::Key_Control, Qt::ControlModifier);
        QCOMPARE(recorder->title(), QStringLiteral("Type shortcut"));
        QVERIFY(recorder->isRecording());
    }

    // Each row: keys typed while recording; what the recorder holds and reports afterwards.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("stillRecording");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("reports"); // onRecord calls
        QTest::addColumn<bool>("refused");

        // Modifiers are kept as ints because the mods column is int.
        const int ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
        QTest::newRow("alt A taken") << int(Qt::Key_A) << alt << false << "Alt+A" << 1 << false;
        // Shift alone is not enough, and a bare letter or space is refused, while F5 is taken
        // without modifiers.
        QTest::newRow("shift A refused") << int(Qt::Key_A) << shift << true << "Type shortcut" << 0 << true;
        QTest::newRow("A alone refused") << int(Qt::Key_A) << 0 << true << "Type shortcut" << 0 << true;
        QTest::newRow("space refused") << int(Qt::Key_Space) << 0 << true << "Type shortcut" << 0 << true;
        // A key the key table has no code for cannot be grabbed: refused with the same reason.
        QTest::newRow("volume key refused") << int(Qt::Key_VolumeUp) << 0 << true << "Type shortcut" << 0 << true;
        QTest::newRow("ctrl volume key refused") << int(Qt::Key_VolumeUp) << ctrl << true << "Type shortcut" << 0 << true;
        QTest::newRow("F5 taken") << int(Qt::Key_F5) << 0 << false << "F5" << 1 << false;
        // Escape alone stops recording and keeps the old shortcut with no report; Backspace or
        // Delete stop and report an empty shortcut.
        QTest::newRow("escape keeps") << int(Qt::Key_Escape) << 0 << false << "Ctrl+Shift+2" << 0 << false;
        QTest::newRow("delete clears") << int(Qt::Key_Backspace) << 0 << false << "Record shortcut" << 1 << false;
        QTest::newRow("forward delete clears") << int(Qt::Key_Delete) << 0 << false << "Record shortcut" << 1 << false;
        QTest::newRow("ctrl escape recorded") << int(Qt::Key_Escape) << ctrl << false
                                              << QString::fromUtf8("Ctrl+⎋") << 1 << false;
        // Shift+2 arrives as @, but the title names the unshifted digit: Ctrl+Shift+2.
        QTest::newRow("ctrl shift digit named unshifted")
            << int(Qt::Key_At) << (ctrl | shift) << false << "Ctrl+Shift+2" << 1 << false;
        QTest::newRow("ctrl letter not a control character")
            << int(Qt::Key_K) << ctrl << false << "Ctrl+K" << 1 << false;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(bool, stillRecording);
        QFETCH(QString, title);
        QFETCH(int, reports);
        QFETCH(bool, refused);
        recorder->startRecording();
        QTest::keyClick(window.get(), Qt::Key(key), Qt::KeyboardModifiers(mods));
        QCOMPARE(recorder->isRecording(), stillRecording);
        QCOMPARE(recorder->title(), title);
        QCOMPARE(recorded.size(), reports);
        QCOMPARE(refusals.size(), refused ? 1 : 0);
        // A refusal beeps once and passes the fixed reason to onRefuse.
        QCOMPARE(beeps, refused ? 1 : 0);
        if (refused)
            QCOMPARE(refusals.first(), QStringLiteral("Add Ctrl, Super or Alt, or use a function key."));
        QCOMPARE(ends, stillRecording ? 0 : 1);
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            QCOMPARE(recorded.first(), std::optional<Shortcut>());
            QVERIFY(!recorder->shortcut());
        }
        // The grabber stays suspended exactly while recording goes on.
        QCOMPARE(grabber.isSuspended(), stillRecording);
    }

    void refusalThenAcceptedCombination()
    {
        recorder->startRecording();
        // A refused Shift+A leaves recording on, so the next Alt+A is recorded as Shortcut{A,
        // Option}.
        press(Qt::Key_A, Qt::ShiftModifier);
        QVERIFY(recorder->isRecording());
        press(Qt::Key_A, Qt::AltModifier);
        QVERIFY(!recorder->isRecording());
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first(), (std::optional<Shortcut>(Shortcut{KeyCode::A, Shortcut::Option, "A"})));
    }

    void clicksOutsideTheAreaStopAndPass()
    {
        // The area spans x 10 to 110 and y 10 to 40, so (50, 20) is inside and (200, 150) outside.
        recorder->setArea(QRectF(10, 10, 100, 30));
        recorder->startRecording();
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(50, 20));
        QVERIFY(recorder->isRecording()); // inside: the click is for whatever toggles it
        int seen = 0;
        // Counts presses that reach a window without consuming them, to show the outside click was
        // passed on.
        struct Counter : QObject {
            int *n;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::MouseButtonPress && o->isWindowType())
                    ++*n;
                return false;
            }
        } counter;
        counter.n = &seen;
        window->installEventFilter(&counter);
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(200, 150));
        QVERIFY(!recorder->isRecording());
        QCOMPARE(seen, 1); // passed on
        // Stopping by an outside click keeps the old shortcut.
        QCOMPARE(recorder->title(), QStringLiteral("Ctrl+Shift+2"));
    }

    void twoRecordersSuspendOnce()
    {
        ShortcutRecorder other;
        recorder->startRecording();
        other.startRecording();
        // Each recording recorder adds one suspension; the grabber resumes only when the count
        // drops to zero.
        QCOMPARE(ShortcutRecorder::suspensions(), 2);
        recorder->stopRecording();
        // The other one still records: the desktop's keys stay away from our grabs.
        QVERIFY(grabber.isSuspended());
        other.stopRecording();
        QVERIFY(!grabber.isSuspended());
    }

    void losingTheFocusStops()
    {
        recorder->startRecording();
        // Going inactive stops recording; the active state is emitted again so later tests run as
        // usual.
        QGuiApplicationPrivate_setState(Qt::ApplicationInactive);
        QVERIFY(!recorder->isRecording());
        QGuiApplicationPrivate_setState(Qt::ApplicationActive);
    }

private:
    // Emits the application-state signal directly instead of changing the real state.
    static void QGuiApplicationPrivate_setState(Qt::ApplicationState state)
    {
        emit qApp->applicationStateChanged(state);
    }
};

QUILLET_TEST_MAIN(TestShortcutRecorder)
#include "tst_shortcutrecorder.moc"
