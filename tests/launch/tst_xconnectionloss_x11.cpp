// The X server goes away under the real application while a canvas holds an edit not yet
// autosaved: the edit is in the history all the same, and the activity log says why the
// application ended.
#include "../canvas/CanvasApp.h"
#include "PrivateDisplay.h"
#include "RealApp.h"
#include "TestEnv.h"

#include "history/Recents.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {
constexpr uint32_t XK_Control_L = 0xffe3, XK_s = 0x73;
using CanvasApp::Desktop;
using CanvasApp::logCount;

// The kinds of the marks of every entry in the history.
QStringList storedKinds()
{
    QStringList kinds;
    for (const Recents::Entry &entry : Recents::list()) {
        const QJsonObject markup = QJsonDocument::fromJson(AppUnderTest::readFile(entry.folder + "/canvas.json"))
                                       .object()
                                       .value(QStringLiteral("markup"))
                                       .toObject();
        for (const QJsonValue &item : markup.value(QStringLiteral("items")).toArray())
            kinds << item.toObject().value(QStringLiteral("kind")).toString();
    }
    return kinds;
}
} // namespace

class TestXConnectionLoss : public QObject
{
    Q_OBJECT

private slots:
    void anEditIsKeptWhenTheServerGoes()
    {
        PrivateDisplay display;
        const QString problem = display.start(QSize(1280, 800), {});
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));

        // Welcomed, and saving pictures into a folder of the test's.
        QTemporaryDir saved;
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillet");
        QDir().mkpath(config);
        QFile prefs(config + QStringLiteral("/preferences.json"));
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write(QJsonDocument(QJsonObject{{"onboarding.done", true}, {"export.folder", saved.path()}}).toJson());
        prefs.close();

        // Two pictures: a canvas of two pages, which stays open when a page is saved as a file.
        QTemporaryDir files;
        QStringList pictures;
        for (int i = 0; i < 2; ++i) {
            QImage picture(500, 320, QImage::Format_RGB32);
            picture.fill(qRgb(30, 140, 90 + i));
            pictures << files.filePath(QStringLiteral("shot-%1.png").arg(i));
            QVERIFY(picture.save(pictures.last()));
        }
        XTestInput input;
        QVERIFY(input.isValid());
        input.moveTo(QPoint(640, 400));
        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(AppUnderTest::appPath(), pictures);
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(logCount("app.log", "canvas opened") == 1, 20000);
        Desktop desktop;
        xcb_window_t canvas = 0;
        QTRY_VERIFY_WITH_TIMEOUT((canvas = desktop.window(QStringLiteral("Quillet™"))) != 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(desktop.focus() == canvas, 10000);
        const QRect window = desktop.geometry(canvas);

        // An arrow, then Ctrl+S: once its file is there, the app has handled the arrow (its events
        // come in order), and its autosave is still a second away.
        input.setPace(5);
        input.drag(window.center() + QPoint(-60, -30), window.center() + QPoint(40, 30));
        input.chord({XK_Control_L}, XK_s);
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(saved.path()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty(), 10000);

        display.stop();
        QVERIFY(app.state() == QProcess::NotRunning || app.waitForFinished(20000));
        QVERIFY2(storedKinds().contains(QStringLiteral("arrow")), qPrintable(storedKinds().join(u',')));
        QCOMPARE(logCount("app.log", "quit: the X server went away"), 1);
    }
};

QUILLET_TEST_MAIN(TestXConnectionLoss)
#include "tst_xconnectionloss_x11.moc"
