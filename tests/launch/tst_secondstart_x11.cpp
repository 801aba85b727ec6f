// A second start's "--settings" and "--welcome" do in the running copy what they do at a first
// start: its staged windows come up (and no earlier capture opens in their place), an unseen one
// without taking the keyboard from the canvas. However the start spells the display and whatever
// runtime folder its shell has, it finds the one copy running there: it hands over, "--demo" is
// refused and "--quit" ends that copy, and no second copy starts. A running copy that cannot
// answer in time is handed nothing: the start says so, and trying again does it once.
#include "AppUnderTest.h"
#include "ProcessWindows.h"
#include "RealApp.h"
#include "ShellStart.h"
#include "TestEnv.h"
#include "WindowManagerView.h"

#include "platform/InstanceMark.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <csignal>

namespace {
QByteArray appLog() { return AppUnderTest::readFile(AppUnderTest::logDir() + "/app.log"); }

QString titleOf(xcb_connection_t *c, xcb_window_t w)
{
    const xcb_atom_t name = ProcessWindows::detail::atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = ProcessWindows::detail::atom(c, "UTF8_STRING");
    auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, utf8, 0, 256), nullptr);
    const QString title = r && r->format == 8 ? QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(r)),
                                                                  xcb_get_property_value_length(r))
                                              : QString();
    std::free(r);
    return title;
}

// Whether the window is a utility window (the settings window's mascot riding above it).
bool isUtility(xcb_connection_t *c, xcb_window_t w)
{
    const xcb_atom_t type = ProcessWindows::detail::atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t utility = ProcessWindows::detail::atom(c, "_NET_WM_WINDOW_TYPE_UTILITY");
    auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, type, XCB_ATOM_ATOM, 0, 16), nullptr);
    const auto *atoms = r ? static_cast<const xcb_atom_t *>(xcb_get_property_value(r)) : nullptr;
    const bool is = atoms && xcb_get_property_value_length(r) >= 4 && atoms[0] == utility;
    std::free(r);
    return is;
}

// The titles of the process's windows the window manager shows now, those riding on another
// left out.
QStringList shownTitles(qint64 pid)
{
    return ProcessWindows::detail::onConnection<QStringList>([pid](xcb_connection_t *c, xcb_window_t, xcb_atom_t) {
        QStringList titles;
        for (xcb_window_t w : ProcessWindows::managedShown(pid))
            if (!isUtility(c, w))
                titles << titleOf(c, w);
        titles.removeAll(QString());
        titles.sort();
        return titles;
    });
}

// The title of the window that holds the keyboard focus.
QString focusedTitle()
{
    return ProcessWindows::detail::onConnection<QString>([](xcb_connection_t *c, xcb_window_t, xcb_atom_t) {
        auto *r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t w = r ? r->focus : 0;
        std::free(r);
        return titleOf(c, w);
    });
}

// A later start with these arguments on the display spelt so, run to its end: its exit status.
int laterStart(const QStringList &arguments, const QByteArray &display = qgetenv("DISPLAY"))
{
    QProcess later;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    later.setProcessEnvironment(environment);
    later.setProcessChannelMode(QProcess::ForwardedChannels);
    later.start(AppUnderTest::appPath(), arguments);
    if (!later.waitForFinished(15000) || later.exitStatus() != QProcess::NormalExit)
        return -1;
    return later.exitCode();
}

using ShellStart::Run;
using ShellStart::run;
using ShellStart::shell;

// The process that holds the display's mark (0: none).
qint64 markHolder()
{
    const std::optional<InstanceMark::Holder> holder = InstanceMark::holderOnDisplay();
    return holder ? holder->pid : 0;
}

// The display's number, when DISPLAY names it ":N".
std::optional<int> displayNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    bool isNumber = false;
    const int number = display.mid(1).toInt(&isNumber);
    if (!display.startsWith(':') || !isNumber)
        return std::nullopt;
    return number;
}

// The word about a missing tray is said once for an X server: this forgets it, as a new desktop
// session does.
void forgetTheTrayWord()
{
    const QByteArray name = "_QUILLET_NOTE_NO_TRAY_U" + QByteArray::number(qulonglong(::geteuid()));
    ProcessWindows::detail::onConnection<bool>([&name](xcb_connection_t *c, xcb_window_t root, xcb_atom_t) {
        xcb_delete_property(c, root, ProcessWindows::detail::atom(c, name.constData()));
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // done before it returns
        return true;
    });
}
} // namespace

class TestSecondStartX11 : public QObject
{
    Q_OBJECT
    QProcess app;

private slots:
    void init()
    {
        TestEnv::prepare();
        forgetTheTrayWord();
        QVERIFY(RealApp::markWelcomed());
        QVERIFY(ShellStart::makeFolders());
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(AppUnderTest::appPath(), {});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains("launch: started"), 20000);
    }

    void cleanup()
    {
        app.terminate();
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished();
        }
    }

    void stagedWindowsComeUp_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("settings") << QStringList{"--settings", "about"} << QStringList{"Quillet™ Settings (about)"};
        QTest::newRow("two settings windows, below the others")
            << QStringList{"--settings", "shortcuts+general:melt", "--unseen"}
            << QStringList{"Quillet™ Settings (general:melt)", "Quillet™ Settings (shortcuts)"};
        QTest::newRow("welcome") << QStringList{"--welcome", "done"} << QStringList{"Welcome to Quillet™"};
    }
    void stagedWindowsComeUp()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, titles);
        QCOMPARE(shownTitles(app.processId()), QStringList());
        QProcess later;
        later.start(AppUnderTest::appPath(), arguments);
        QVERIFY(later.waitForFinished(15000));
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(app.processId()), titles, 15000);
        QVERIFY(appLog().contains("launch: a second start handed over " + arguments.join(' ').toUtf8()));
        QVERIFY(!appLog().contains("canvas opened"));
        QCOMPARE(app.state(), QProcess::Running);
    }

    // One copy for each runtime folder a later start's shell may have: each spelling of the
    // display hands a second start over to it and refuses "--demo", and "--quit" ends it. No start
    // leaves a second copy, and the copy keeps the display's mark. The word about the missing tray
    // comes once for the X server: a copy started next, spelt and placed as that shell has it,
    // does not say it again.
    void oneCopyAnswersEveryStart_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QString>("quitSpelling"); // %1: the display's number
        QTest::newRow("the copy's runtime folder") << "the copy's" << "unix/:%1";
        QTest::newRow("no runtime folder") << "unset" << ":%1.0";
        QTest::newRow("another runtime folder") << "another" << "unix:%1";
    }
    void oneCopyAnswersEveryStart()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, quitSpelling);
        const std::optional<int> number = displayNumber();
        if (!number)
            QSKIP("the test's display is not named \":N\"");
        const qint64 copy = app.processId();
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains("launch: told that there is no tray icon"), 15000);
        QCOMPARE(markHolder(), copy);

        int handed = 0;
        for (const char *spelling : {":%1", ":%1.0", "unix:%1", "unix/:%1"}) {
            const QProcessEnvironment env = shell(QString::fromLatin1(spelling).arg(*number), runtime);
            const Run demo = run({"--demo"}, env);
            QCOMPARE(demo.status, 1);
            QVERIFY2(demo.err.contains("--demo takes effect only when it starts"), demo.err.constData());
            const Run second = run({"--settings", "about"}, env);
            QVERIFY2(second.status == 0, second.err.constData());
            ++handed;
            QTRY_COMPARE_WITH_TIMEOUT(appLog().count("launch: a second start handed over --settings about"), handed,
                                      15000);
            QCOMPARE(RealApp::runningCopies(), QList<qint64>{copy});
            QCOMPARE(markHolder(), copy);
        }
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(copy), QStringList{"Quillet™ Settings (about)"}, 15000);

        const QProcessEnvironment env = shell(quitSpelling.arg(*number), runtime);
        const Run quit = run({"--quit"}, env);
        QCOMPARE(quit.status, 0);
        QVERIFY2(quit.out.contains(QByteArray("(process ") + QByteArray::number(copy) + "): asking it to quit"),
                 quit.out.constData());
        QTRY_COMPARE_WITH_TIMEOUT(app.state(), QProcess::NotRunning, 15000);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(markHolder(), 0);

        QProcess next;
        next.setProcessEnvironment(env);
        next.start(AppUnderTest::appPath(), {});
        QTRY_COMPARE_WITH_TIMEOUT(appLog().count("launch: started"), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains("launch: the missing tray was told of already"), 15000);
        QCOMPARE(appLog().count("launch: told that there is no tray icon"), 1);
        QCOMPARE(markHolder(), next.processId());
        AppUnderTest::stop(next);
    }

    // A copy whose socket is gone (its runtime folder emptied under it) still holds the display:
    // a start says it cannot reach it and does not start beside it, and "--quit" still ends it.
    void aCopyThatCannotBeReachedIsNotJoined()
    {
        const qint64 copy = app.processId();
        QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        const QStringList sockets = runtime.entryList({"quillet-*.sock"}, QDir::System);
        QCOMPARE(sockets.size(), 1);
        QVERIFY(runtime.remove(sockets.first()));

        const Run later = run({"--settings", "about"}, QProcessEnvironment::systemEnvironment());
        QCOMPARE(later.status, 1);
        QVERIFY2(later.err.startsWith(QByteArray("Quillet™ runs on this display (process ") + QByteArray::number(copy)
                                      + ") but cannot be reached: its socket "),
                 later.err.constData());
        QVERIFY2(later.err.endsWith("is gone. Quit it (quillet --quit), then start it again.\n"), later.err.constData());
        QCOMPARE(RealApp::runningCopies(), QList<qint64>{copy});
        QCOMPARE(markHolder(), copy);
        QVERIFY(!appLog().contains("handed over"));

        const Run quit = run({"--quit"}, QProcessEnvironment::systemEnvironment());
        QCOMPARE(quit.status, 0);
        QVERIFY2(quit.out.contains("asking it to quit"), quit.out.constData());
        QTRY_COMPARE_WITH_TIMEOUT(app.state(), QProcess::NotRunning, 15000);
        QCOMPARE(app.exitCode(), 0);
    }

    // An unseen settings window handed to a copy with a canvas open comes up below, and the
    // keyboard stays with the canvas.
    void anUnseenWindowLeavesTheKeyboardAlone()
    {
        const QString picture = TestEnv::home() + QStringLiteral("/picture.png");
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture));
        QCOMPARE(laterStart({picture}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(focusedTitle(), QStringLiteral("Quillet™"), 15000);

        QCOMPARE(laterStart({"--settings", "about", "--unseen"}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(shownTitles(app.processId()).contains("Quillet™ Settings (about)"), 15000);
        WindowManagerView wm;
        QVERIFY(wm.caughtUp());
        QCOMPARE(focusedTitle(), QStringLiteral("Quillet™"));
    }

    // The running copy stopped (as a busy machine may hold it): the start gives up after its wait,
    // says so in one line and exits 1. Running again, the copy reads what it was left and drops
    // it; the user's second try opens the window once.
    void aCopyThatDoesNotAnswerActsOnceOnTheRetry()
    {
        const QStringList arguments{"--settings", "about"};
        const auto copy = pid_t(app.processId());
        QCOMPARE(::kill(copy, SIGSTOP), 0);
        QProcess later;
        later.start(AppUnderTest::appPath(), arguments);
        const bool ended = later.waitForFinished(30000);
        ::kill(copy, SIGCONT);
        QVERIFY(ended);
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 1);
        const QByteArray said = later.readAllStandardError();
        QCOMPARE(said.count('\n'), 1);
        QVERIFY2(said.contains("did not answer") && said.contains("will not be carried out"), said.constData());
        QVERIFY(later.readAllStandardOutput().isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains("gave up before its hand-over was read"), 15000);
        QCOMPARE(shownTitles(app.processId()), QStringList());
        QVERIFY(!appLog().contains("launch: a second start handed over"));

        QProcess again;
        again.start(AppUnderTest::appPath(), arguments);
        QVERIFY(again.waitForFinished(15000));
        QCOMPARE(again.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(app.processId()), QStringList{"Quillet™ Settings (about)"}, 15000);
        QCOMPARE(appLog().count("launch: a second start handed over"), 1);
    }
};

QUILLET_TEST_MAIN(TestSecondStartX11)
#include "tst_secondstart_x11.moc"
