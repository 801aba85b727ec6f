// A copy asked for on the canvas, read by another program on the real X server while the page is
// still being drawn: the program's request waits for the new picture (never what the clipboard
// held before) without the main thread waiting for it.
#include "capture/CaptureSession.h"
#include "platform/DeferredSelection.h"
#include "platform/DisplaySync.h"

#include "ExportFixture.h"
#include "PagesCanvas.h"
#include "TestEnv.h"
#include "X11ServerHeld.h"

#include <QClipboard>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>

using namespace ExportFixture;
using namespace SessionFixture;

class TestSessionExportX11 : public QObject
{
    Q_OBJECT

    QStringList steps;
    std::unique_ptr<PagesCanvas> canvas;

    CaptureSession *session()
    {
        auto *s = new CaptureSession({frame(QRect(0, 0, 400, 300), 1)}, std::nullopt, OverlayViewHost::Mode::Canvas);
        CaptureSession::setCurrentSession(s);
        QPointer<OverlayView> view = s->views()[0];
        CaptureSession::canvasOf = [this, view](OverlayView *v) -> SessionCanvas * {
            return v && v == view ? canvas.get() : nullptr;
        };
        s->commitArea(s->views()[0], QRectF(10, 10, 100, 80));
        canvas->pages = 1;
        return s;
    }

private slots:
    // As the app does from its start: windows are drawn, and the server's word about them taken
    // in, only while the server answers.
    void initTestCase()
    {
        DisplaySync::paintOnlyWhileAnswering();
        DisplaySync::windowEventsOnlyWhileAnswering();
    }
    void init()
    {
        CaptureSession::resetForTesting();
        canvas = std::make_unique<PagesCanvas>(&steps);
        canvas->rendered = RenderedPage{pattern(60, 40, 2), 1.0};
    }

    void cleanup()
    {
        CaptureSession::setExportGateForTesting({});
        CaptureSession::waitForExportsForTesting();
    }

    void pasteRightAfterReturnGetsTheNewPicture_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("png") << "image/png";
        QTest::newRow("tiff") << "image/tiff";
    }
    void pasteRightAfterReturnGetsTheNewPicture()
    {
        QFETCH(QString, type);
        QGuiApplication::clipboard()->setText(QStringLiteral("OLD TEXT"));
        QSemaphore go;
        CaptureSession::setExportGateForTesting([&go] { go.acquire(); });
        CaptureSession *s = session();
        s->copy();
        // Taken once the server has handed on the input made before the key (here, none).
        QTRY_VERIFY(!s->exportsHeld());

        QTemporaryDir dir;
        const QString out = dir.filePath("pasted");
        QProcess reader;
        reader.start(TestEnv::helperPath("export_helper_clipboardonce"), {out, type});
        QVERIFY(reader.waitForStarted(5000));
        // The request has come and waits; the main thread goes on meanwhile.
        QTRY_COMPARE_WITH_TIMEOUT(DeferredSelection::heldRequests(), 1, 10000);
        bool answered = false;
        QTimer::singleShot(0, this, [&answered] { answered = true; });
        QTRY_VERIFY(answered);
        QCOMPARE(reader.state(), QProcess::Running);

        go.release();
        QTRY_COMPARE_WITH_TIMEOUT(reader.state(), QProcess::NotRunning, 20000);
        QCOMPARE(reader.exitCode(), 0);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QImage pasted = QImage::fromData(file.readAll());
        QCOMPARE(pasted.convertToFormat(QImage::Format_RGB32), canvas->rendered.picture);
        QCOMPARE(DeferredSelection::heldRequests(), 0);
    }

    // Another program holds the server as the page's drawing ends: whether the clipboard is still
    // ours is the server's word, asked once it answers; the main thread goes on meanwhile, and
    // the picture is on the clipboard afterwards.
    void pageDrawnWhileTheServerIsHeld()
    {
        QSemaphore go;
        CaptureSession::setExportGateForTesting([&go] { go.acquire(); });
        CaptureSession *s = session();
        s->copy();
        QTRY_VERIFY(!s->exportsHeld());
        {
            ServerHeld hold;
            go.release();
            const int turns = hold.turnsWhileHeld();
            QVERIFY2(turns >= 30, qPrintable(QStringLiteral("%1 turns while held").arg(turns)));
        }
        QTemporaryDir dir;
        const QString out = dir.filePath("pasted");
        QProcess reader;
        reader.start(TestEnv::helperPath("export_helper_clipboardonce"), {out, QStringLiteral("image/png")});
        QVERIFY(reader.waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(reader.state(), QProcess::NotRunning, 20000);
        QCOMPARE(reader.exitCode(), 0);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QImage::fromData(file.readAll()).convertToFormat(QImage::Format_RGB32), canvas->rendered.picture);
    }
};

QUILLET_TEST_MAIN(TestSessionExportX11)
#include "tst_sessionexport_x11.moc"
