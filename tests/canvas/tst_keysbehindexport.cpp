// Keys read while a copy waits for the input made before its key (a press and a drag that the
// window manager has not let go yet) wait behind the copy: a tool key, a page key or Escape read
// then acts only once the page is taken, in the order the keys came.
#include "CanvasFixture.h"
#include "SmallScreenCanvas.h"

#include "OffscreenScreens.h"
#include "TestEnv.h"

#include "platform/WindowFrame.h"
#include "platform/fake/FakeInputCatchUp.h"

#include <QScreen>

class TestKeysBehindExport : public QObject
{
    Q_OBJECT

    FakeInputCatchUp input;
    quint64 serverTime = 1000;

    // A key as the display server sends it: with its time stamp.
    void click(QWidget *to, Qt::Key key, const QString &text)
    {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, text);
            event.setTimestamp(++serverTime);
            QApplication::sendEvent(to, &event);
        }
    }

    CanvasController *openCanvas()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen || !SmallScreenCanvas::open(screen, QRectF(0.3, 0.3, 0.4, 0.4), true))
            return nullptr;
        return dynamic_cast<CanvasController *>(CaptureSession::currentSession()->views().first()->canvas());
    }

private slots:
    void initTestCase()
    {
        WindowFrame::setTitleBarHeightForTesting(20);
        CanvasController::install();
        InputCatchUp::setShared(&input);
    }
    void cleanupTestCase() { InputCatchUp::setShared(nullptr); }
    void cleanup()
    {
        input.letThrough();
        CaptureSession::waitForExportsForTesting();
        CaptureSession::resetForTesting();
    }

    void keysWaitBehindTheCopy()
    {
        QPointer<CanvasController> c = openCanvas();
        QVERIFY(c);
        QPointer<CaptureSession> session = CaptureSession::currentSession();
        click(c->scrollView, Qt::Key_Tab, "\t"); // the new shot's comment ends its edit
        QVERIFY(!c->editing);
        input.held = true;
        click(c->scrollView, Qt::Key_Return, "\r");
        QVERIFY(session->exportsHeld());
        click(c->scrollView, Qt::Key_B, "b");
        click(c->scrollView, Qt::Key_R, "r");
        // Read, not yet acted on: no tool is armed, and the page is not taken.
        QVERIFY(!c->armed);
        QVERIFY(!session->exporting());
        input.letThrough();
        // The page was taken first, then the keys acted in their order ("b" armed the redaction,
        // "r" then the box).
        QVERIFY(session->exporting() || CaptureSession::currentSession() != session);
        QVERIFY(c);
        QCOMPARE(c->armed, std::optional<Tool>(Tool::box));
        QVERIFY(!session->exportsHeld());
        // Later keys go straight on.
        click(c->scrollView, Qt::Key_A, "a");
        QVERIFY(!c->armed);
    }

    // The wait runs out: the user is told, nothing is taken, and the keys behind still act.
    void keysActAfterAWaitThatRanOut()
    {
        QPointer<CanvasController> c = openCanvas();
        QVERIFY(c);
        QPointer<CaptureSession> session = CaptureSession::currentSession();
        click(c->scrollView, Qt::Key_Tab, "\t");
        input.held = true;
        click(c->scrollView, Qt::Key_Return, "\r");
        click(c->scrollView, Qt::Key_B, "b");
        input.runOut();
        QVERIFY(!session->exporting());
        QCOMPARE(CaptureSession::currentSession(), session.data());
        QCOMPARE(c->armed, std::optional<Tool>(Tool::redaction));
    }
};

QUILLET_OFFSCREEN_TEST_MAIN(TestKeysBehindExport, (QList<OffscreenScreens::Panel>{{"panel", 1280, 800, 1}}))

#include "tst_keysbehindexport.moc"
