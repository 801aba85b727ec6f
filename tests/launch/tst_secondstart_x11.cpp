// A second start's "--settings" and "--welcome" do in the running copy what they do at a first
// start: its staged windows come up (and no earlier capture opens in their place), an unseen one
// without taking the keyboard from the canvas. However the start spells the display, it hands over
// to the copy running there. A running copy that cannot answer in time is handed nothing: the start
// says so, and trying again does it once.
#include "AppUnderTest.h"
#include "ProcessWindows.h"
#include "RealApp.h"
#include "TestEnv.h"
#include "WindowManagerView.h"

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
} // namespace

class TestSecondStartX11 : public QObject
{
    Q_OBJECT
    QProcess app;

private slots:
    void init()
    {
        TestEnv::prepare();
        QVERIFY(RealApp::markWelcomed());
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

    // A display named otherwise than the copy's ":N": by its screen and by the local socket's name
    // the start finds the copy's socket at once; by a spelling only the X server can match (a
    // protocol before the host), through the copy's mark on the server. The start hands over and
    // ends either way, and the copy opens the window.
    void anySpellingOfTheDisplayHandsOver_data()
    {
        QTest::addColumn<QString>("spelling"); // %1: the display's number
        QTest::addColumn<bool>("byMark");
        QTest::newRow("with its screen") << ":%1.0" << false;
        QTest::newRow("the local socket by name") << "unix:%1" << false;
        QTest::newRow("a protocol and a host") << "unix/elsewhere:%1" << true;
    }
    void anySpellingOfTheDisplayHandsOver()
    {
        QFETCH(QString, spelling);
        QFETCH(bool, byMark);
        const QByteArray display = qgetenv("DISPLAY");
        bool isNumber = false;
        const int number = display.mid(1).toInt(&isNumber);
        if (!display.startsWith(':') || !isNumber)
            QSKIP("the test's display is not named \":N\"");
        QCOMPARE(laterStart({"--settings", "about"}, spelling.arg(number).toLocal8Bit()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(app.processId()), QStringList{"Quillet™ Settings (about)"}, 15000);
        QCOMPARE(appLog().count("launch: a second start handed over"), 1);
        QCOMPARE(appLog().contains("listens under another name"), byMark);
        QCOMPARE(app.state(), QProcess::Running);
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
