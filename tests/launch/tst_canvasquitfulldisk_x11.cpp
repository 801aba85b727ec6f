// Ctrl+Q in a canvas of the real application whose history is on a full disk, or `quillet --quit`
// from a second start: the canvas cannot be saved, so the application keeps running with the canvas
// and says so (the second start at once, with the reason, not after waiting for it in vain).
// Quitting again once there is room saves the canvas and quits; quitting again on the full disk,
// after the notice, lets the canvas go, and the run is not called a clean quit.
#include "CanvasOfAPicture.h"
#include "FullDisk.h"
#include "ProcessWindows.h"
#include "RealApp.h"
#include "TestEnv.h"

#include "launch/AppDelegate.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

namespace {
constexpr uint32_t XK_Control_L = 0xffe3, XK_q = 0x71;
using CanvasApp::logCount;

// Whether a pop-up of the process (a toast) is on the screen.
bool popupShown(qint64 pid)
{
    const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    for (const ProcessWindows::TopWindow &w : ProcessWindows::of(pid))
        if (w.mapped && w.overrideRedirect && screen.intersects(w.geometry))
            return true;
    return false;
}
} // namespace

class TestCanvasQuitFullDiskX11 : public QObject
{
    Q_OBJECT

private slots:
    void quitKeepsWhatItCannotSave_data()
    {
        QTest::addColumn<bool>("roomMade");
        QTest::addColumn<bool>("secondStart");
        QTest::newRow("Ctrl+Q; room made, quit again") << true << false;
        QTest::newRow("Ctrl+Q; still full, quit again") << false << false;
        QTest::newRow("--quit; room made, quit again") << true << true;
        QTest::newRow("--quit; still full, quit again") << false << true;
    }
    void quitKeepsWhatItCannotSave()
    {
        QFETCH(bool, roomMade);
        QFETCH(bool, secondStart);
        // Quits as the row does; the second start's output when it is one.
        const auto quit = [&](XTestInput &input) -> QString {
            if (!secondStart) {
                input.chord({XK_Control_L}, XK_q);
                return QString();
            }
            QProcess quitter;
            quitter.start(AppUnderTest::appPath(), {QStringLiteral("--quit")});
            // It answers once the copy has quit or turned the quit down (a copy it waits for in
            // vain would hold it a minute).
            if (!quitter.waitForFinished(30000)) {
                AppUnderTest::stop(quitter);
                return QStringLiteral("still waiting");
            }
            return QString::number(quitter.exitCode()) + u' ' + QString::fromUtf8(quitter.readAllStandardError());
        };
        FullDisk disk(8 * 1024 * 1024);
        if (!disk.isValid())
            QSKIP(qPrintable(disk.skipReason()));
        // The history (and the rest of the application's data) on the small disk.
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(disk.path()));
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });
        QVERIFY(RealApp::markWelcomed());
        XTestInput input;
        QVERIFY(input.isValid());
        input.moveTo(QPoint(400, 400));
        const int refused = logCount("app.log", "quit: the canvas could not be saved");
        const int cleanQuits = logCount("app.log", " quit\n");
        const int unsavedQuits = logCount("app.log", "quit without saving the canvas: ");
        CanvasOfAPicture c;
        const QString problem = c.open();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        QVERIFY(disk.fill());
        c.drawArrow(input);
        const QString answer = quit(input);
        QTRY_VERIFY_WITH_TIMEOUT(logCount("app.log", "quit: the canvas could not be saved") > refused, 15000);
        if (secondStart) {
            QVERIFY2(answer.startsWith(QStringLiteral("1 ")) && answer.contains(QStringLiteral("did not quit"))
                         && answer.contains(QStringLiteral("No space left on device")),
                     qPrintable(answer));
        }
        // Still running, with the canvas and a notice.
        QTRY_VERIFY_WITH_TIMEOUT(popupShown(c.app.processId()), 5000);
        QCOMPARE(c.app.state(), QProcess::Running);
        QCOMPARE(c.desktop.window(QStringLiteral("Quillet™")), c.canvas);
        QTRY_VERIFY_WITH_TIMEOUT(c.desktop.focus() == c.canvas, 10000);

        if (roomMade)
            disk.free();
        else // past the held key's repeats
            QTest::qWait(int(AppDelegate::quitRepeatSeconds * 1000) + 300);
        const QString second = quit(input);
        if (secondStart)
            QVERIFY2(second.startsWith(QStringLiteral("0 ")), qPrintable(second));
        QVERIFY(c.app.state() == QProcess::NotRunning || c.app.waitForFinished(15000));
        QCOMPARE(c.app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(c.app.exitCode(), 0);
        QCOMPARE(logCount("app.log", " quit\n") - cleanQuits, roomMade ? 1 : 0);
        QCOMPARE(logCount("app.log", "quit without saving the canvas: ") - unsavedQuits, roomMade ? 0 : 1);
        if (!roomMade)
            return;
        const std::optional<QStringList> kinds = keptKinds();
        QVERIFY(kinds);
        QVERIFY2(kinds->contains(QStringLiteral("arrow")), qPrintable(kinds->join(u',')));
    }
};

QUILLET_TEST_MAIN(TestCanvasQuitFullDiskX11)
#include "tst_canvasquitfulldisk_x11.moc"
