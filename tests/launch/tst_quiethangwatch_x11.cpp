// The real application's hang watch on the ordinary paths that used to hold its main thread for
// seconds: a first start, which shows the welcome window, and a quit with a canvas of 30 large
// pages open, whose saves take their time. Neither is a hang: no hang is recorded for the next
// problem report, and the quit keeps every page.
#include "AppUnderTest.h"
#include "CanvasHistory.h"
#include "RealApp.h"
#include "ScreenPixels.h"
#include "TestEnv.h"
#include "history/Recents.h"
#include "platform/WindowList.h"

#include <QDir>
#include <QProcess>

#include <utility>
#include <QRandomGenerator>

#include <csignal>

using namespace AppUnderTest;

namespace {
QString env(const char *name) { return QString::fromLocal8Bit(qgetenv(name)); }

QStringList hangRecords()
{
    return QDir(env("XDG_DATA_HOME") + QStringLiteral("/Vellum/Reports/diagnostics")).entryList(QDir::Files);
}

// A picture like a busy screen: flat areas, and a band of fine noise that makes it costly to save.
QImage busyPicture(int seed)
{
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(240, 240, 236));
    QRandomGenerator random{quint32(seed)};
    for (int y = 200; y < 560; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xff000000 | (random.generate() & 0x3f3f3f);
    }
    return image;
}

// The hang records made since `before`, whole: the main thread's stack tells where it stood.
QString hangsSince(const QStringList &before)
{
    QString text = QStringLiteral("hang records since the start:");
    const QString folder = env("XDG_DATA_HOME") + QStringLiteral("/Vellum/Reports/diagnostics");
    for (const QString &name : hangRecords()) {
        if (before.contains(name))
            continue;
        QFile file(folder + QLatin1Char('/') + name);
        text += QLatin1Char('\n') + name + QLatin1Char('\n')
            + (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(unreadable)"));
    }
    return text;
}

void clearState()
{
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        QDir(env(var)).removeRecursively();
}
} // namespace

class TestQuietHangWatchX11 : public QObject
{
    Q_OBJECT

    QProcess app;

    void stopApp()
    {
        if (app.state() == QProcess::NotRunning)
            return;
        app.terminate();
        if (!app.waitForFinished(30000))
            app.kill();
        app.waitForFinished(5000);
    }

private slots:
    void init() { clearState(); }
    void cleanup() { stopApp(); }

    // A user who has never been welcomed: the welcome window comes up at once.
    void firstStartRecordsNoHang()
    {
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(appPath(), {});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readFile(logDir() + "/app.log").contains("launch: started"), 30000);
        // The welcome window is on screen and drawn (its background shows): whatever held the
        // main thread while it was made and first shown is over.
        const qint64 pid = app.processId();
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     for (const WindowListEntry &w : WindowList::shared().onScreenWindows())
                                         if (w.pid == pid && w.bounds && w.bounds->width() >= 600)
                                             return true;
                                     return false;
                                 }()),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(ScreenPixels::find(qRgb(0x1F, 0x1F, 0x23)).count > 600 * 100, 30000);
        QCOMPARE(hangRecords(), QStringList());
        QVERIFY(!readFile(logDir() + "/app.log").contains(", 1 hang"));
        stopApp();
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(hangRecords(), QStringList());
    }

    // Reopening a canvas of 30 pages at launch reads them on a worker, and the quit saves all 30
    // and waits for them to be on disk: neither is a hang.
    void reopenAndQuitWithALargeCanvasRecordNoHang()
    {
        QVERIFY(RealApp::markWelcomed());
        QVERIFY(saveCanvasHistory(30, busyPicture, 2));
        QCOMPARE(Recents::list().size(), 30);
        const QStringList before = hangRecords();
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(appPath(), {QStringLiteral("--reopen")});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readFile(logDir() + "/app.log").contains("launch: started"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(readFile(logDir() + "/app.log").contains("canvas opened"), 60000);
        // A stall is recorded once it has lasted the hang watch's threshold (2 s of the process's
        // run time): the canvas stays open that long before the quit.
        QTest::qWait(3000);
        const qsizetype loggedBefore = readFile(logDir() + "/app.log").count(", 1 hang");
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(120000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        const QByteArray log = readFile(logDir() + "/app.log");
        QVERIFY(log.contains(" quit\n"));
        QVERIFY2(log.count(", 1 hang") == loggedBefore && hangRecords() == before, qPrintable(hangsSince(before)));
        QCOMPARE(Recents::list().size(), 30);
    }
};

QUILLET_TEST_MAIN(TestQuietHangWatchX11)
#include "tst_quiethangwatch_x11.moc"
