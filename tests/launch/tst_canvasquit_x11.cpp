// Ctrl+Q in a canvas of the real application: the main menu's Quit, reached from the canvas,
// ends the application as any quit does, with the arrow just drawn kept in the history.
#include "../canvas/CanvasApp.h"
#include "RealApp.h"
#include "ScreenPixels.h"
#include "TestEnv.h"

#include "history/Recents.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {
constexpr uint32_t XK_Control_L = 0xffe3, XK_q = 0x71;
using CanvasApp::Desktop;
using CanvasApp::logCount;
} // namespace

class TestCanvasQuitX11 : public QObject
{
    Q_OBJECT

private slots:
    void controlQQuitsFromTheCanvasKeepingItsWork()
    {
        QVERIFY(RealApp::markWelcomed());
        XTestInput input;
        QVERIFY(input.isValid());
        // The canvas opens on the display under the pointer: the first one, whose pixels are read.
        input.moveTo(QPoint(400, 400));
        QTemporaryDir files;
        QImage picture(500, 320, QImage::Format_RGB32);
        picture.fill(qRgb(30, 140, 90));
        QVERIFY(picture.save(files.filePath(QStringLiteral("shot.png"))));

        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(AppUnderTest::appPath(), {files.filePath(QStringLiteral("shot.png"))});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(logCount("app.log", "canvas opened") == 1, 15000);
        Desktop desktop;
        xcb_window_t canvas = 0;
        QTRY_VERIFY_WITH_TIMEOUT((canvas = desktop.window(QStringLiteral("Quillet™"))) != 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(desktop.focus() == canvas, 10000);

        // An arrow across the picture, where the canvas shows it.
        QRect shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = ScreenPixels::find(qRgb(30, 140, 90), 100).bounds).width() > 200, 10000);
        input.drag(shown.center() + QPoint(-80, -40), shown.center() + QPoint(60, 50));
        input.chord({XK_Control_L}, XK_q);
        QVERIFY(app.state() == QProcess::NotRunning || app.waitForFinished(10000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(AppUnderTest::readFile(AppUnderTest::logDir() + QStringLiteral("/app.log")).contains(" quit\n"));

        const QList<Recents::Entry> kept = Recents::list();
        QCOMPARE(kept.size(), 1);
        const QJsonObject markup = QJsonDocument::fromJson(AppUnderTest::readFile(kept.first().folder + "/canvas.json"))
                                       .object()
                                       .value(QStringLiteral("markup"))
                                       .toObject();
        QStringList kinds;
        for (const QJsonValue &item : markup.value(QStringLiteral("items")).toArray())
            kinds << item.toObject().value(QStringLiteral("kind")).toString();
        QVERIFY2(kinds.contains(QStringLiteral("arrow")), qPrintable(kinds.join(u',')));
    }
};

QUILLET_TEST_MAIN(TestCanvasQuitX11)
#include "tst_canvasquit_x11.moc"
