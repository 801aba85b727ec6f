// The welcome window on a 1366 x 768 screen of its own (a private Xvfb server with openbox): with
// each step open in turn, and with the tallest state of the shortcut step, its frame as the
// window manager has it (_NET_FRAME_EXTENTS included) lies inside the screen's available area,
// also under a panel that takes the top 32 pixels.
#include "WelcomeFixture.h"

#include "TestEnv.h"

#include "EarlyDisplay.h"
#include "PlainXClient.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace {
using Step = WelcomeModel::Step;

bool displayStarted = false;

// A panel along the top edge of the 1366 px screen that keeps windows out of its pixels.
xcb_window_t topPanel(PlainXClient &x, int height)
{
    return x.panel(QRect(0, 0, 1366, height), {0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, 1365, 0, 0});
}
} // namespace

class TestWelcomeFit : public QObject
{
    Q_OBJECT
    std::unique_ptr<WelcomeFixture> f;

    // Opens each step in turn and checks the frame after each has settled.
    void checkEveryStep(const QRect &area)
    {
        PlainXClient x;
        const xcb_window_t w = xcb_window_t(f->window().winId());
        QTRY_VERIFY_WITH_TIMEOUT(!x.frame(w).isEmpty(), 5000);
        QQuickItem *root = f->window().rootObject();
        for (int step = 0; step < WelcomeModel::stepCount; ++step) {
            f->model().setChosen(Step(step));
            QTRY_COMPARE(f->window().height(), qRound(root->implicitHeight()));
            // As the X server has it once the window manager has followed the last resize.
            QRect frame, client;
            QTRY_VERIFY_WITH_TIMEOUT(!(frame = x.frame(w, &client)).isEmpty() && client == f->window().geometry(), 5000);
            QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("step %1: frame %2,%3 %4x%5 outside %6,%7 %8x%9")
                                                          .arg(step).arg(frame.x()).arg(frame.y()).arg(frame.width())
                                                          .arg(frame.height()).arg(area.x()).arg(area.y())
                                                          .arg(area.width()).arg(area.height())));
        }
    }

private slots:
    void initTestCase()
    {
        if (!displayStarted)
            QSKIP("no private X server (Xvfb and openbox are needed)");
        QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1366, 768));
    }
    void init() { f = std::make_unique<WelcomeFixture>(); }
    void cleanup() { f.reset(); }

    void fits_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<bool>("takeOver");
        QTest::newRow("1366 x 768") << 0 << false;
        // The shortcut step at its tallest: the desktop has the keys, the take-over is offered.
        QTest::newRow("take-over offered") << 0 << true;
        QTest::newRow("under a panel") << 32 << false;
        QTest::newRow("under a panel, take-over offered") << 32 << true;
    }
    void fits()
    {
        QFETCH(int, panel);
        QFETCH(bool, takeOver);
        PlainXClient x;
        const xcb_window_t bar = panel ? topPanel(x, panel) : 0;
        QScreen *screen = QGuiApplication::primaryScreen();
        QTRY_COMPARE_WITH_TIMEOUT(screen->availableGeometry().top(), panel, 5000);
        if (takeOver)
            f->center->setShortcut(Shortcut{KeyCode::Digit3, Shortcut::Command | Shortcut::Shift, QStringLiteral("3")},
                                   CaptureAction::areaToCanvas);
        f->make();
        f->controller->show();
        QVERIFY(QTest::qWaitForWindowExposed(&f->window()));
        QCOMPARE(f->model().statusKind(), takeOver ? QStringLiteral("system") : QStringLiteral("active"));
        // Nothing of the window or its header is drawn outside the window: it is the frame.
        QCOMPARE(f->window().flags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
        checkEveryStep(screen->availableGeometry());
        // The header shrinks only where the window would not fit otherwise.
        QCOMPARE(f->model().headerScale() < 1, takeOver || panel > 0);
        f->window().close();
        if (bar)
            x.destroy(bar);
    }
};

QUILLET_TEST_MAIN_EARLY_DISPLAY(TestWelcomeFit, QSize(1366, 768), displayStarted)

#include "tst_welcomefit_x11.moc"
