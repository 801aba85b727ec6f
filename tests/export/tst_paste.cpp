/*
 * Tests the paste that follows a copy, using fake front-application, key-synthesis, app-registry
 * and scheduler objects. The paste brings the target app forward, either by activating a running
 * window or by launching an installed entry. It then polls on the fake clock until that app is in
 * front and no modifier is held, and presses the app's chord: Ctrl+V, or Ctrl+Shift+V for
 * terminals. Each test moves time with clock->advance and checks the fakes' recorded activations,
 * launches and presses, the toast and the activity log. init installs fresh fakes as the shared
 * instances, so no test sees another's state.
 */
#include "TestEnv.h"

#include "app/ActivityLog.h"
#include "app/Toast.h"
#include "export/Destinations.h"
#include "platform/fake/FakeAppRegistry.h"
#include "platform/fake/FakeFrontApplication.h"
#include "platform/fake/FakeKeySynth.h"
#include "platform/fake/FakeScheduler.h"
#include "platform/KeyTable.h"
#include "ToastText.h"

#include <QLabel>

namespace {
// Builds a running window whose process id is 100 more than its window, so running("xterm", 11)
// has process 111; the name falls back to the id when none is given.
RunningApp running(const QString &id, quint32 window, const QString &name = {})
{
    return RunningApp{window, 100 + window, name.isEmpty() ? id : name, id};
}


// Returns an empty string when there is no log file, which init removes before each test.
QString logText()
{
    QFile file(ActivityLog::logPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The log line written whenever a paste ends without pressing a key.
const QString gaveUp = QStringLiteral("paste: the app did not come to the front, nothing pressed");
} // namespace

class TestPaste : public QObject
{
    Q_OBJECT
    std::shared_ptr<FakeFrontApplication> front;
    std::shared_ptr<FakeKeySynth> keys;
    std::shared_ptr<FakeAppRegistry> apps;
    // Replaced in every init, so callbacks still pending from an earlier test are deleted with the
    // old clock rather than fired.
    FakeScheduler *clock = nullptr;

private slots:
    void init()
    {
        front = std::make_shared<FakeFrontApplication>();
        keys = std::make_shared<FakeKeySynth>();
        apps = std::make_shared<FakeAppRegistry>();
        FrontApplication::setShared(front);
        KeySynth::setShared(keys);
        AppRegistry::setShared(apps);
        delete clock;
        clock = new FakeScheduler;
        apps->add("org.gnome.Terminal", "Terminal", {"System", "TerminalEmulator"});
        apps->add("com.slack.Slack", "Slack");
        apps->add("org.example.Shell", "Shell", {"TerminalEmulator"});
        // Closes a toast left by the last test, so toastText() reads only this test's message.
        if (QWidget *t = Toast::current())
            t->close();
        // The log is closed before its file is removed, so the next entry starts a new file.
        ActivityLog::closeForTesting();
        QFile::remove(ActivityLog::logPath());
    }
    void cleanupTestCase() { delete clock; }

    void pastesWithTheAppsChordAfterItIsInFront_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("name");
        QTest::newRow("terminal by id") << "org.gnome.Terminal" << true << "Terminal";
        QTest::newRow("terminal by category") << "org.example.Shell" << true << "Shell";
        QTest::newRow("other app") << "com.slack.Slack" << false << "Slack";
    }
    // Each row's expected name is the registry's name for the id, and shift is true only for the
    // terminal rows (by id, or by the TerminalEmulator category).
    void pastesWithTheAppsChordAfterItIsInFront()
    {
        QFETCH(QString, id);
        QFETCH(bool, shift);
        QFETCH(QString, name);
        const RunningApp app = running(id, 7);
        front->running = {running("other", 3), app};
        Destinations::pasteInto(id, std::nullopt, clock);
        QCOMPARE(front->activations, QList<RunningApp>{app});
        QVERIFY(keys->presses.isEmpty());

        // The times fit polls every 0.05 s and a press 0.2 s after the poll that finds the app in
        // front: that poll is at 0.15, so at 0.34 nothing is pressed and at 0.36 the key is down.
        clock->advance(0.1); // two polls go by before it comes forward
        front->front = app;
        clock->advance(0.05);
        clock->advance(0.19);
        QVERIFY(keys->presses.isEmpty());
        clock->advance(0.02);
        QCOMPARE(keys->presses.size(), 1);
        QCOMPARE(keys->presses[0].keysym, 0x76u);
        QCOMPARE(keys->presses[0].modifiers,
                 shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::KeyboardModifiers(Qt::ControlModifier));
        QCOMPARE(toastText(), "Pasted into " + name);
        // Nothing is still scheduled once the key has been pressed.
        QCOMPARE(clock->pendingCount(), 0);
    }

    void waitsForHeldModifiersToBeReleased()
    {
        const RunningApp app = running("com.slack.Slack", 5);
        front->running = {app};
        front->front = app;
        // Until 0.98 s, each poll sees Shift held and waits.
        keys->held = EventFlag::Shift | (1ull << 16); // other bits (Caps Lock) do not count
        Destinations::pasteInto(app.identifier, std::nullopt, clock);
        clock->advance(0.98);
        keys->held = 1ull << 16;
        clock->advance(0.21);
        QVERIFY(keys->presses.isEmpty());
        clock->advance(0.02); // the poll at 1.0 s finds it idle; pressed 0.2 s later
        QCOMPARE(keys->presses.size(), 1);
    }

    void givesUpAtTheEightiethAttempt()
    {
        const RunningApp app = running("org.gnome.Terminal", 5);
        front->running = {app};
        front->front = app;
        // Command is held throughout, so every poll waits. Eighty polls 0.05 s apart end at 4.0 s,
        // which is why the log has nothing at 3.95 s and the give-up line just after 4.0 s.
        keys->held = EventFlag::Command;
        Destinations::pasteInto(app.identifier, std::nullopt, clock);
        clock->advance(3.95);
        QVERIFY(!logText().contains(gaveUp));
        clock->advance(0.051);
        QVERIFY(logText().contains(gaveUp));
        // When the app was not pasted into, the toast tells the user the app's own chord.
        QCOMPARE(toastText(), QStringLiteral("Copied. Press Ctrl+Shift+V in Terminal."));
        QCOMPARE(clock->pendingCount(), 0);
        QVERIFY(keys->presses.isEmpty());
    }

    // Another program came forward while the paste settled: no keys, also where the watch has not
    // had the answer about that change yet (the last look before the keys asks for it).
    void givesUpWhenTheFrontIsLostWhileSettling_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("change answered") << true;
        QTest::newRow("change not answered yet") << false;
    }
    void givesUpWhenTheFrontIsLostWhileSettling()
    {
        QFETCH(bool, answered);
        const RunningApp app = running("com.slack.Slack", 5);
        front->running = {app};
        front->front = app;
        Destinations::pasteInto(app.identifier, std::nullopt, clock);
        clock->advance(0.1);
        // The other program takes the front between the poll that found the app and the press that
        // was due 0.2 s later.
        front->front = running("other", 9);
        // With heard left on the app, only the direct look taken just before the keys can see the
        // change.
        if (!answered)
            front->heard = app;
        clock->advance(0.2);
        QVERIFY(keys->presses.isEmpty());
        QVERIFY(logText().contains(gaveUp));
        QCOMPARE(toastText(), QStringLiteral("Copied. Press Ctrl+V in Slack."));
    }

    void previousAppWithoutAnEntryIsPastedIntoByItsWindow()
    {
        const RunningApp previous = running("xterm", 11, "XTerm");
        // Both windows belong to an app with no registry entry; passing previous makes window 11,
        // not 12, the one activated.
        front->running = {running("xterm", 12, "XTerm"), previous};
        front->front = previous;
        Destinations::pasteInto("xterm", previous, clock);
        QCOMPARE(front->activations, QList<RunningApp>{previous});
        clock->advance(0.25);
        QCOMPARE(keys->presses.size(), 1);
        QCOMPARE(toastText(), QStringLiteral("Pasted into XTerm"));
    }

    void launchesAnInstalledAppAndPastesOnce()
    {
        // The app only runs once launched; at 0.5 s it is still starting and not yet in front.
        apps->onLaunch = [this](const QString &id) { front->running = {running(id, 21)}; };
        Destinations::pasteInto("com.slack.Slack", std::nullopt, clock);
        QCOMPARE(apps->launches, QStringList{"com.slack.Slack"});
        clock->advance(0.5); // still starting
        front->front = running("com.slack.Slack", 21);
        clock->advance(1.0);
        QCOMPARE(keys->presses.size(), 1);
        // More time after the press brings no second one: each call presses at most once.
        clock->advance(5);
        QCOMPARE(keys->presses.size(), 1);
    }

    // A launched program whose windows name themselves otherwise than its entry (a launcher script,
    // another WM_CLASS) is known by its process, now and on the next send.
    void launchedAppIsKnownByItsProcess()
    {
        apps->add("org.example.Chat", "Chat");
        apps->launchPid = 777;
        // The window's names do not match the entry, but its process is the one the launch
        // reported (777).
        const RunningApp window{31, 777, "chat-bin", "chat-bin"};
        apps->onLaunch = [&](const QString &) { front->running = {window}; };
        Destinations::pasteInto("org.example.Chat", std::nullopt, clock);
        clock->advance(0.5);
        front->front = window;
        clock->advance(1.0);
        QCOMPARE(keys->presses.size(), 1);
        QCOMPARE(toastText(), QStringLiteral("Pasted into Chat"));

        front->front = running("other", 3);
        // The second send finds the running window by that process, so it activates it instead of
        // launching again.
        Destinations::pasteInto("org.example.Chat", std::nullopt, clock);
        QCOMPARE(apps->launches, QStringList{"org.example.Chat"}); // not launched again
        QCOMPARE(front->activations, QList<RunningApp>{window});
        front->front = window;
        clock->advance(1.0);
        QCOMPARE(keys->presses.size(), 2);
    }

    void launchThatFailsStillEndsTheChain()
    {
        // A failed launch must still end with the give-up log line and no pending press.
        apps->launchFails = true;
        Destinations::pasteInto("com.slack.Slack", std::nullopt, clock);
        clock->advance(5);
        QVERIFY(keys->presses.isEmpty());
        QVERIFY(logText().contains(gaveUp));
    }

    void neitherRunningNorInstalledOnlyCopies()
    {
        // An id that is neither running nor in the registry gets only the copy: nothing is
        // scheduled, launched or activated.
        Destinations::pasteInto("com.example.Gone", std::nullopt, clock);
        QCOMPARE(toastText(), QStringLiteral("Copied"));
        QCOMPARE(clock->pendingCount(), 0);
        QVERIFY(apps->launches.isEmpty());
        QVERIFY(front->activations.isEmpty());
    }

    // A key press that cannot be made is never reported as a paste.
    void keysThatCannotBeSentAreNeverReportedAsPasted_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("log");
        QTest::newRow("no XTEST") << false
                                  << "Copied. Press Ctrl+V in Slack. To paste for you, Quillet™ needs the XTEST extension."
                                  << "paste: the X server has no XTEST extension";
        QTest::newRow("press failed") << true << "Copied. Press Ctrl+V in Slack."
                                      << "paste: the keystroke could not be sent, nothing pressed";
    }
    void keysThatCannotBeSentAreNeverReportedAsPasted()
    {
        QFETCH(bool, trusted);
        QFETCH(QString, toast);
        QFETCH(QString, log);
        // With trusted false the key synthesizer reports no XTEST; in both rows the press itself
        // fails.
        keys->isTrusted = trusted;
        keys->fails = true;
        const RunningApp app = running("com.slack.Slack", 5);
        front->running = {app};
        front->front = app;
        // Sending twice lets the log count show that the missing extension is logged once, while a
        // failed press is logged on each send.
        for (int send = 0; send < 2; ++send) {
            Destinations::pasteInto(app.identifier, std::nullopt, clock);
            clock->advance(0.3);
            QCOMPARE(toastText(), toast);
        }
        QVERIFY(logText().contains(log));
        QCOMPARE(logText().count(log), trusted ? 2 : 1); // the missing extension is logged once
    }
};

QUILLET_TEST_MAIN(TestPaste)
#include "tst_paste.moc"
