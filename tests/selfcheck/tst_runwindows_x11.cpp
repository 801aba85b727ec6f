// A self-check's overlay and canvas windows on a real X server with a window manager, watched by
// the stacking watcher through every step that maps, restacks or turns one of them: none of them
// comes above a window of the user's, not for a moment, and none is drawn on the screen (the
// root, painted a colour, shows through them, and the pointer over them is over the root), though
// each is drawn and can be read. A window raised on purpose is seen.
#include "app/SelfCheckFlag.h"
#include "capture/OverlayWindow.h"
#include "platform/Compositing.h"
#include "platform/UnseenWindows.h"
#include "platform/linux/X11Props.h"

#include "RealCompositor.h"
#include "TestEnv.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {
// Every request of ours has reached the X server, and every event it made is out.
void settle()
{
    QCoreApplication::processEvents();
    xcb_connection_t *c = X11Props::connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

using Steps = std::function<void(const QRect &screen)>;
} // namespace

class TestRunWindowsX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(X11Props::connection());
        SelfCheckFlag::set(true);
        // As the self-check's start does: no window of the run is drawn on the screen.
        QVERIFY(UnseenWindows::keepAllOffScreen());
    }

    // A window of the run is mapped, exposed and drawn as any other, and what it shows can be
    // read from it; the screen keeps showing what it showed where the window stands: the painted
    // root, or, with a compositing manager painting the screen, its background as in a corner
    // the window leaves free; and the pointer there is over the root, not over the window.
    void drawnButNotShown_data()
    {
        QTest::addColumn<bool>("composited");
        QTest::newRow("the X server draws the screen") << false;
        QTest::newRow("a compositing manager paints it") << true;
    }
    void drawnButNotShown()
    {
        QFETCH(bool, composited);
        xcb_connection_t *c = X11Props::connection();
        const xcb_window_t root = X11Props::root();
        const uint32_t colour = 0x2d5f8b;
        xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(c, 0, root, 0, 0, 0, 0);
        std::unique_ptr<RealCompositor> compositor;
        if (composited) {
            compositor = std::make_unique<RealCompositor>();
            if (!compositor->problem().isEmpty())
                QSKIP(qPrintable(compositor->problem()));
            QTRY_VERIFY(Compositing::isActive());
        }
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        auto *w = new OverlayWindow(screen);
        const auto gone = qScopeGuard([w] { delete w; });
        w->becomeCanvas(screen.adjusted(100, 80, -100, -80)); // a white canvas window
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const auto pixel = [c](xcb_window_t window, int x, int y) {
            std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
                xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1, 1, ~0u),
                                    nullptr),
                &std::free);
            return image && xcb_get_image_data_length(image.get()) >= 4
                       ? *reinterpret_cast<const uint32_t *>(xcb_get_image_data(image.get())) & 0xffffff
                       : 0x1000000u;
        };
        const qreal scale = w->devicePixelRatioF();
        const QPoint middle = w->geometry().center() * scale;
        QTRY_COMPARE(pixel(xcb_window_t(w->winId()), int(w->width() * scale / 2), int(w->height() * scale / 2)), 0xffffffu);
        // A red square of another client's mapped after it in a corner the window leaves free: once
        // the screen shows it, what changed before it has been painted too.
        const xcb_window_t marker = xcb_generate_id(c);
        const uint32_t red = 0xff0000;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, marker, root, 4, 4, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          std::array<uint32_t, 2>{red, 1}.data());
        xcb_map_window(c, marker);
        const auto unmark = qScopeGuard([c, marker] { xcb_destroy_window(c, marker); xcb_flush(c); });
        settle();
        QTRY_COMPARE(pixel(root, 10, 10), red);
        const uint32_t background = composited ? pixel(root, 40, 40) : colour;
        QVERIFY(background < 0x1000000u);
        QCOMPARE(pixel(root, middle.x(), middle.y()), background);
        // Nor does the pointer there reach it: it is over the root.
        xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, int16_t(middle.x()), int16_t(middle.y()));
        std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
            xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr), &std::free);
        QVERIFY(pointer);
        QCOMPARE(pointer->child, xcb_window_t(XCB_NONE));
    }

    void staysUnderTheUsersWindows_data()
    {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<bool>("above");
        QTest::newRow("an overlay shown") << Steps([](const QRect &screen) {
            auto *w = new OverlayWindow(screen);
            w->orderFrontRegardless();
            settle();
            w->orderFrontRegardless();
        }) << false;
        QTest::newRow("an overlay shown turns into the canvas window") << Steps([](const QRect &screen) {
            auto *w = new OverlayWindow(screen);
            w->orderFrontRegardless();
            settle();
            w->becomeCanvas(screen.adjusted(100, 80, -100, -80));
        }) << false;
        QTest::newRow("an overlay never shown turns into the canvas window") << Steps([](const QRect &screen) {
            auto *w = new OverlayWindow(screen);
            w->becomeCanvas(screen.adjusted(100, 80, -100, -80));
        }) << false;
        QTest::newRow("a canvas window made ahead stands by under an overlay and opens")
            << Steps([](const QRect &screen) {
                   const QRect content = screen.adjusted(100, 80, -100, -80);
                   auto *canvas = new OverlayWindow(content, OverlayWindow::Kind::canvas);
                   auto *overlay = new OverlayWindow(screen);
                   overlay->orderFrontRegardless();
                   canvas->standBy();
                   OverlayWindow::raiseOverlays();
                   settle();
                   canvas->becomeCanvas(content);
                   overlay->orderOut();
               })
            << false;
        QTest::newRow("a canvas window ordered out and brought forward again") << Steps([](const QRect &screen) {
            auto *w = new OverlayWindow(screen);
            w->becomeCanvas(screen.adjusted(100, 80, -100, -80));
            settle();
            w->orderOut();
            settle();
            w->makeKeyAndOrderFront();
        }) << false;
        // The watch's own check: a window of the run raised for a moment is seen.
        QTest::newRow("a canvas window raised for a moment") << Steps([](const QRect &screen) {
            auto *w = new OverlayWindow(screen);
            w->becomeCanvas(screen.adjusted(100, 80, -100, -80));
            w->raise();
            w->lower();
        }) << true;
    }
    void staysUnderTheUsersWindows()
    {
        QFETCH(Steps, steps);
        QFETCH(bool, above);
        QTemporaryDir dir;
        const QString report = dir.filePath("stacking"), done = dir.filePath("done");
        QFile(done).open(QIODevice::WriteOnly);
        const QString watch = TestEnv::helperPath("selfcheck_helper_stackwatch");
        QProcess watcher;
        watcher.setProcessChannelMode(QProcess::ForwardedChannels);
        watcher.start(watch, {report, "--run", QString::number(QCoreApplication::applicationPid()), "--", watch,
                              "--wait-for", done, "done"});
        // The report is made once the user's windows are up and the watch follows the root.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(report) || watcher.state() == QProcess::NotRunning, 30000);
        QVERIFY(watcher.state() == QProcess::Running);

        steps(QGuiApplication::primaryScreen()->geometry());
        settle();
        {
            QFile file(done);
            QVERIFY(file.open(QIODevice::Append));
            file.write("done\n");
        }
        QVERIFY(watcher.waitForFinished(30000));
        QCOMPARE(watcher.exitCode(), 0);
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray said = file.readAll();
        const QList<QByteArray> lines = said.trimmed().split('\n');
        QVERIFY2(lines.last().startsWith("seen ") && !lines.last().startsWith("seen 0 run windows"), said.constData());
        const auto seen = [&](const char *what) {
            return std::any_of(lines.cbegin(), lines.cend(), [what](const QByteArray &l) { return l.startsWith(what); });
        };
        QVERIFY2(seen("above ") == above, said.constData());
        QVERIFY2(!seen("listed "), said.constData());
        QVERIFY2(!seen("root "), said.constData());
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<OverlayWindow *>(w))
                delete w;
    }
};

QUILLET_TEST_MAIN(TestRunWindowsX11)
#include "tst_runwindows_x11.moc"
