// Work the user asked for that is still being drawn when something else happens, in the real
// application: its drawing held with a file (QUILLET_EXPORT_GATE) while Ctrl+S, Return or
// Ctrl+Return is pressed on a canvas and then the application is quit (Ctrl+Q, --quit, SIGTERM)
// or the canvas closed (Escape). The quit waits, the application answering a second start
// meanwhile (which, during a quit, waits to take its place); once the drawing goes on the file is
// written or the paste gets the picture, and a quit then ends the process.
#include "CanvasOfAPicture.h"
#include "RealApp.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {
constexpr uint32_t XK_Control_L = 0xffe3, XK_q = 0x71, XK_s = 0x73, XK_Return = 0xff0d, XK_Escape = 0xff1b;

QString readerPath()
{
    return AppUnderTest::binDir() + QStringLiteral("/../export/export_helper_clipboardonce");
}
} // namespace

class TestPendingWorkX11 : public QObject
{
    Q_OBJECT

private slots:
    void heldDrawingThenAnEnd_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("then");
        for (const char *key : {"Ctrl+S", "Return", "Ctrl+Return"})
            for (const char *then : {"Ctrl+Q", "--quit", "SIGTERM", "Escape"})
                QTest::addRow("%s, %s", key, then) << QString::fromLatin1(key) << QString::fromLatin1(then);
    }
    void heldDrawingThenAnEnd()
    {
        QFETCH(QString, key);
        QFETCH(QString, then);
        QTemporaryDir dir;
        const QString saves = dir.filePath(QStringLiteral("Shots"));
        const QString gate = dir.filePath(QStringLiteral("gate"));
        {
            const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillet");
            QDir().mkpath(config);
            QFile prefs(config + QStringLiteral("/preferences.json"));
            QVERIFY(prefs.open(QIODevice::WriteOnly));
            prefs.write(QStringLiteral(R"({"onboarding.done": true, "export.folder": "%1"})").arg(saves).toUtf8());
        }
        QFile held(gate);
        QVERIFY(held.open(QIODevice::WriteOnly));
        held.close();

        XTestInput input;
        QVERIFY(input.isValid());
        input.moveTo(QPoint(400, 400));
        CanvasOfAPicture c;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLET_EXPORT_GATE"), gate);
        c.app.setProcessEnvironment(env);
        const QString problem = c.open();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        if (key == "Ctrl+S")
            input.chord({XK_Control_L}, XK_s);
        else if (key == "Return")
            input.chord({}, XK_Return);
        else
            input.chord({XK_Control_L}, XK_Return);
        // The key is taken before what follows (a signal would otherwise overtake it).
        QTest::qWait(300);
        // The copy owns the clipboard from the key on: a paste asked now waits for the picture.
        QProcess reader;
        const QString pasted = dir.filePath(QStringLiteral("pasted"));
        if (key != "Ctrl+S") {
            reader.start(readerPath(), {pasted});
            QVERIFY(reader.waitForReadyRead(10000));
        }

        QProcess quitter;
        const bool quits = then != "Escape";
        if (then == "Ctrl+Q")
            input.chord({XK_Control_L}, XK_q);
        else if (then == "--quit")
            quitter.start(AppUnderTest::appPath(), {QStringLiteral("--quit")});
        else if (then == "SIGTERM")
            ::kill(pid_t(c.app.processId()), SIGTERM);
        else
            input.chord({}, XK_Escape);

        // While the drawing is held the application waits, and answers a second start: one that
        // quits tells it so, and the start waits to take its place.
        QTest::qWait(700);
        QCOMPARE(c.app.state(), QProcess::Running);
        QVERIFY(!QDir(saves).exists() || QDir(saves).entryList({QStringLiteral("*.png")}).isEmpty());
        const QString log = AppUnderTest::logDir() + QStringLiteral("/app.log");
        const qsizetype started = AppUnderTest::readFile(log).count("launch: started");
        const qsizetype waited = AppUnderTest::readFile(log).count("launch: a second start waits for this copy to quit");
        QProcess second;
        const auto stopSecond = qScopeGuard([&second] { AppUnderTest::stop(second); });
        second.start(AppUnderTest::appPath(), {});
        if (quits) {
            QTRY_COMPARE_WITH_TIMEOUT(AppUnderTest::readFile(log).count("launch: a second start waits for this copy to quit"),
                                      waited + 1, 20000);
        } else {
            QVERIFY(second.waitForFinished(20000));
            QCOMPARE(second.exitCode(), 0);
        }

        QFile::remove(gate);
        if (key == "Ctrl+S") {
            QTRY_VERIFY_WITH_TIMEOUT(QDir(saves).exists() && !QDir(saves).entryList({QStringLiteral("*.png")}).isEmpty(),
                                     20000);
            const QString file = QDir(saves).filePath(QDir(saves).entryList({QStringLiteral("*.png")}).first());
            QTRY_VERIFY_WITH_TIMEOUT(!QImage(file).isNull(), 10000);
        } else {
            QVERIFY(reader.waitForFinished(30000));
            QCOMPARE(reader.exitCode(), 0);
            QFile bytes(pasted);
            QVERIFY(bytes.open(QIODevice::ReadOnly));
            QVERIFY(!QImage::fromData(bytes.readAll(), "png").isNull());
        }
        if (quits) {
            QVERIFY(c.app.state() == QProcess::NotRunning || c.app.waitForFinished(20000));
            QCOMPARE(c.app.exitStatus(), QProcess::NormalExit);
            QCOMPARE(c.app.exitCode(), 0);
            if (then == "--quit") {
                QVERIFY(quitter.state() == QProcess::NotRunning || quitter.waitForFinished(20000));
                QCOMPARE(quitter.exitCode(), 0);
            }
            QTRY_COMPARE_WITH_TIMEOUT(AppUnderTest::readFile(log).count("launch: started"), started + 1, 20000);
            QCOMPARE(second.state(), QProcess::Running);
        } else {
            QCOMPARE(c.app.state(), QProcess::Running);
            AppUnderTest::stop(c.app);
        }
    }
};

QUILLET_TEST_MAIN(TestPendingWorkX11)
#include "tst_pendingwork_x11.moc"
