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

#include <QPainter>
#include <QRandomGenerator>

#include <csignal>
#include <sched.h>

namespace {
constexpr uint32_t XK_Control_L = 0xffe3, XK_q = 0x71, XK_s = 0x73, XK_Return = 0xff0d, XK_Escape = 0xff1b;

QString readerPath()
{
    return AppUnderTest::binDir() + QStringLiteral("/../export/export_helper_clipboardonce");
}

// A welcomed user whose saves go into the folder.
bool savesInto(const QString &saves)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillet");
    QDir().mkpath(config);
    QFile prefs(config + QStringLiteral("/preferences.json"));
    return prefs.open(QIODevice::WriteOnly)
        && prefs.write(QStringLiteral(R"({"onboarding.done": true, "export.folder": "%1"})").arg(saves).toUtf8()) > 0;
}

// A 4K screen of small text and coloured blocks beside a green third, which the canvas finds.
QImage busyScreen()
{
    QImage picture(3840, 2160, QImage::Format_RGB32);
    picture.fill(qRgb(30, 140, 90));
    QPainter p(&picture);
    QRandomGenerator random(127);
    p.fillRect(QRect(1280, 0, 2560, 2160), Qt::white);
    for (int i = 0; i < 300; ++i)
        p.fillRect(QRect(1280 + random.bounded(2400), random.bounded(2000), random.bounded(300), random.bounded(200)),
                   QColor::fromRgb(random.generate() | 0xff000000));
    p.setPen(Qt::black);
    for (int y = 14; y < 2160; y += 16)
        p.drawText(1290, y, QString::number(random.generate64()).repeated(16));
    return picture;
}

// The processors the application and the busy loops share: two of this test's own.
cpu_set_t appCores()
{
    cpu_set_t mine;
    CPU_ZERO(&mine);
    sched_getaffinity(0, sizeof mine, &mine);
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &mine)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    return chosen;
}

// Runs start with this thread (and so what it starts) on the cores given, then as before.
template <typename Start>
void onCores(const cpu_set_t &cores, Start start)
{
    cpu_set_t before;
    sched_getaffinity(0, sizeof before, &before);
    sched_setaffinity(0, sizeof cores, &cores);
    start();
    sched_setaffinity(0, sizeof before, &before);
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
        QVERIFY(savesInto(saves));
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

    // A 4K page saved with Ctrl+S (its canvas closes) while the application's processors are
    // busy with four loops: the page is in the history a second after the saved file, whatever
    // ends the process then, and --quit ends it.
    void savedPageOnBusyCores_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("SIGKILL a second after the file") << QStringLiteral("SIGKILL");
        QTest::newRow("--quit") << QStringLiteral("--quit");
    }
    void savedPageOnBusyCores()
    {
        QFETCH(QString, then);
        QTemporaryDir dir;
        const QString saves = dir.filePath(QStringLiteral("Shots"));
        QVERIFY(savesInto(saves));
        QDir(Recents::folder()).removeRecursively();
        XTestInput input;
        QVERIFY(input.isValid());
        input.moveTo(QPoint(400, 400));
        const QImage screen = busyScreen();
        const cpu_set_t cores = appCores();
        std::vector<std::unique_ptr<QProcess>> loops;
        const auto stopLoops = qScopeGuard([&loops] {
            for (const auto &loop : loops) {
                loop->kill();
                loop->waitForFinished(5000);
            }
        });
        onCores(cores, [&] {
            for (int i = 0; i < 4; ++i) {
                loops.push_back(std::make_unique<QProcess>());
                loops.back()->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            }
        });
        for (const auto &loop : loops)
            QVERIFY(loop->waitForStarted());
        CanvasOfAPicture c;
        QString problem;
        onCores(cores, [&] { problem = c.open(screen); });
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        c.drawArrow(input);
        input.chord({XK_Control_L}, XK_s);
        QTRY_VERIFY_WITH_TIMEOUT(QDir(saves).exists() && !QDir(saves).entryList({QStringLiteral("*.png")}).isEmpty(),
                                 120000);
        if (then == "SIGKILL") {
            QTest::qWait(1000);
            ::kill(pid_t(c.app.processId()), SIGKILL);
            QVERIFY(c.app.waitForFinished(10000));
        } else {
            QProcess quitter;
            quitter.start(AppUnderTest::appPath(), {QStringLiteral("--quit")});
            QVERIFY(quitter.waitForFinished(120000));
            QCOMPARE(quitter.exitCode(), 0);
            QVERIFY(c.app.state() == QProcess::NotRunning || c.app.waitForFinished(10000));
            QCOMPARE(c.app.exitCode(), 0);
        }
        // What the next start reads: the page, arrow and all.
        const std::optional<QStringList> kinds = keptKinds();
        QVERIFY(kinds);
        QVERIFY2(kinds->contains(QStringLiteral("arrow")), qPrintable(kinds->join(u',')));
        QVERIFY(Recents::load(Recents::list().first().id));
    }
};

QUILLET_TEST_MAIN(TestPendingWorkX11)
#include "tst_pendingwork_x11.moc"
