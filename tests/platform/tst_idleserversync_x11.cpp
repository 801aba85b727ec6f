// A watched widget's repaint, or an expose of its window, leaves the toolkit's wait for the X
// server to the event loop's next turn: the repaint after it starts painting without a round
// trip, and the window's pixels on the server stay those the widgets paint, a scroll beside the
// widget included. At scale 1.5.
#include "TestEnv.h"

#include "platform/IdleServerSync.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <thread>
#include <utility>

namespace {
const bool scaled = [] {
    qputenv("QT_SCALE_FACTOR", "1.5");
    return true;
}();

std::atomic<int> roundTrips{0};
} // namespace

// The toolkit's wait for the X server is a GetInputFocus round trip: the ones the main thread
// makes are counted (the executable's definition comes before the library's).
extern "C" xcb_get_input_focus_reply_t *xcb_get_input_focus_reply(xcb_connection_t *c,
                                                                  xcb_get_input_focus_cookie_t cookie,
                                                                  xcb_generic_error_t **error)
{
    using Reply = xcb_get_input_focus_reply_t *(*)(xcb_connection_t *, xcb_get_input_focus_cookie_t,
                                                   xcb_generic_error_t **);
    static const auto real = reinterpret_cast<Reply>(dlsym(RTLD_NEXT, "xcb_get_input_focus_reply"));
    if (qApp && QThread::currentThread() == qApp->thread())
        ++roundTrips;
    return real(c, cookie, error);
}

namespace {
// A plain opaque widget filled with one colour.
class Patch : public QWidget
{
public:
    explicit Patch(QColor colour, QWidget *parent = nullptr) : QWidget(parent), colour(colour) {}
    QColor colour;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.fillRect(event->rect(), colour);
    }
};

// Stripes a scroll moves: a blit of the store, not a repaint.
class Stripes : public QWidget
{
public:
    Stripes()
    {
        setFixedSize(160, 1200);
        setAttribute(Qt::WA_OpaquePaintEvent); // moved by a blit of the store when scrolled
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        for (int y = 0; y < height(); y += 10)
            p.fillRect(QRect(0, y, width(), 10).intersected(event->rect()), QColor::fromHsv((y * 7) % 360, 200, 220));
    }
};

// Counts the paints of the widgets and the exposes of the windows it watches.
class PaintCount : public QObject
{
public:
    int count = 0;
    int exposes = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint || event->type() == QEvent::Expose)
            ++count;
        if (event->type() == QEvent::Expose)
            ++exposes;
        return false;
    }
};

// Another client's window shown over the widget and taken away again: the X server exposes what
// it covered.
void coverAndUncover(const QWidget &widget)
{
    const QRect r(widget.mapToGlobal(QPoint(20, 20)) * widget.devicePixelRatioF(),
                  QSize(120, 90) * widget.devicePixelRatioF());
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t cover = xcb_generate_id(c);
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, screen->root, int16_t(r.x()), int16_t(r.y()),
                      uint16_t(r.width()), uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, cover);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_destroy_window(c, cover);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// The window's pixels as the X server holds them, read by another client.
QImage serverPixels(WId window, QSize size)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(window), 0, 0,
                                          uint16_t(size.width()), uint16_t(size.height()), ~0u),
                            nullptr),
        &std::free);
    QImage image;
    if (reply && xcb_get_image_data_length(reply.get()) >= size.width() * size.height() * 4)
        image = QImage(xcb_get_image_data(reply.get()), size.width(), size.height(), QImage::Format_RGB32).copy();
    xcb_disconnect(c);
    return image;
}

// A window of 400 x 300 with a patch over it, watched or not.
struct PatchedWindow
{
    QWidget window;
    Patch over{Qt::darkCyan, &window};
    PaintCount seen; // paints of both, exposes of the window

    explicit PatchedWindow(bool watched)
    {
        window.setAutoFillBackground(true);
        window.resize(400, 300);
        over.setGeometry(30, 20, 300, 200);
        if (watched)
            IdleServerSync::watch(&over);
        window.show();
        window.installEventFilter(&seen);
        over.installEventFilter(&seen);
    }

    // The window manager's framing can still expose the window after it first showed, and the
    // toolkit answers an expose by sending the exposed pixels again without painting: the patch
    // is painted again after each, and the loop turns until a turn has neither painted nor
    // exposed anything and the server has answered every watched send. Every send's wait has then
    // been taken, and only the test's own repaints send pixels.
    bool atRest()
    {
        if (QWindow *handle = window.windowHandle(); handle && !std::exchange(seenExposes, true))
            handle->installEventFilter(&seen);
        for (int turn = 0; turn < 100; ++turn) {
            seen.count = 0;
            QCoreApplication::processEvents();
            if (!QTest::qWaitFor([] { return IdleServerSync::waiting() == 0; }))
                return false;
            if (seen.count == 0)
                return true;
            over.repaint();
        }
        return false;
    }

private:
    bool seenExposes = false;
};

// The window's device size.
QSize deviceSize(const QWidget &w)
{
    return (QSizeF(w.size()) * w.devicePixelRatioF()).toSize();
}
} // namespace

class TestIdleServerSyncX11 : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(scaled); }

    void repaintStartsAtOnce_data()
    {
        QTest::addColumn<bool>("watched");
        QTest::addColumn<bool>("exposed");
        QTest::addColumn<int>("expected");
        // Unwatched, the toolkit waits before painting over what it has just sent: the count
        // below can see that wait.
        QTest::newRow("unwatched") << false << false << 1;
        QTest::newRow("watched") << true << false << 0;
        // Last sent by the toolkit's answer to an expose, not by a repaint.
        QTest::newRow("unwatched, after an expose") << false << true << 1;
        QTest::newRow("watched, after an expose") << true << true << 0;
    }
    void repaintStartsAtOnce()
    {
        QFETCH(bool, watched);
        QFETCH(bool, exposed);
        QFETCH(int, expected);
        PatchedWindow shown(watched);
        QWidget &window = shown.window;
        Patch &over = shown.over;
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        for (int round = 0; round < 3; ++round) {
            over.colour = round % 2 ? Qt::darkCyan : Qt::darkMagenta;
            over.repaint();
            QVERIFY(shown.atRest()); // the next turns of the event loop
            if (exposed) {
                shown.seen.exposes = 0;
                coverAndUncover(over);
                QTRY_VERIFY(shown.seen.exposes > 0);
                for (int turn = 0; turn < 3; ++turn) // the turn after the expose, with a margin
                    QCoreApplication::processEvents();
                QTRY_COMPARE(IdleServerSync::waiting(), 0);
            }
            roundTrips = 0;
            over.colour = round % 2 ? Qt::darkMagenta : Qt::darkCyan;
            over.repaint();
            QVERIFY2(roundTrips.load() == expected,
                     qPrintable(QStringLiteral("round %1: %2 round trips").arg(round).arg(roundTrips.load())));
            QCoreApplication::processEvents();
        }
    }

    // The server is held by another client (as a busy server is held by its work) while a
    // watched widget's pixels wait to be read: the event loop goes on turning, and the wait is
    // taken once the server is free again. The other client lets the server go once the loop has
    // turned ten times, or after five seconds.
    void loopTurnsWhileTheServerIsHeld()
    {
        PatchedWindow shown(true);
        QWidget &window = shown.window;
        Patch &over = shown.over;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(shown.atRest());

        xcb_connection_t *holder = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(holder));
        xcb_grab_server(holder);
        std::free(xcb_get_input_focus_reply(holder, xcb_get_input_focus(holder), nullptr));

        std::atomic<int> turns{0};
        std::atomic<bool> letGo{false}, letGoForTurns{false};
        std::thread other([&] {
            for (int i = 0; i < 500 && turns.load() < 10; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            letGoForTurns = turns.load() >= 10;
            xcb_ungrab_server(holder);
            xcb_flush(holder);
            letGo = true;
        });
        QTimer tick;
        tick.setInterval(2);
        QObject::connect(&tick, &QTimer::timeout, [&] { ++turns; });
        tick.start();
        over.colour = Qt::darkMagenta;
        over.repaint();
        const bool freed = QTest::qWaitFor([&] { return letGo.load(); }, 10000);
        other.join();
        xcb_disconnect(holder);
        QVERIFY(freed);
        QVERIFY2(letGoForTurns.load(), "the loop stood still while the server was held");
        QTRY_COMPARE(IdleServerSync::waiting(), 0);
        QCoreApplication::processEvents();
        roundTrips = 0;
        over.colour = Qt::darkCyan;
        over.repaint();
        QCOMPARE(roundTrips.load(), 0);
    }

    // The wait paints nothing: after repaints, exposes, a scroll of the area beside the watched
    // widget before the loop turns, and more repaints, the server shows what the widgets paint.
    void pixelsStayThoseTheWidgetsPaint()
    {
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(420, 300);
        Patch over(Qt::darkCyan, &window);
        over.setGeometry(10, 10, 200, 200);
        QScrollArea area(&window);
        area.setGeometry(230, 10, 180, 280);
        area.setWidget(new Stripes);
        IdleServerSync::watch(&over);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        PaintCount exposes;
        window.windowHandle()->installEventFilter(&exposes);
        const QList<QColor> colours{Qt::darkMagenta, Qt::darkYellow, Qt::darkBlue, Qt::darkGreen};
        for (int round = 0; round < 4; ++round) {
            over.colour = colours.at(round);
            over.repaint();
            area.verticalScrollBar()->setValue(area.verticalScrollBar()->value() + 38); // 57 device rows: whole, so the store blits them
            QCoreApplication::processEvents();
            over.update(QRect(20, 20, 50, 50));
            QCoreApplication::processEvents();
            if (round % 2) { // the wait after an expose, then a scroll and a repaint
                exposes.exposes = 0;
                coverAndUncover(over);
                QTRY_VERIFY(exposes.exposes > 0);
                area.verticalScrollBar()->setValue(area.verticalScrollBar()->value() + 38);
                QCoreApplication::processEvents();
            }
        }
        QCoreApplication::processEvents();

        const QImage expected = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage shown;
        QTRY_VERIFY((shown = serverPixels(window.winId(), deviceSize(window))) == expected);
        QCOMPARE(shown.size(), QSize(630, 450));
    }
};

QUILLET_TEST_MAIN(TestIdleServerSyncX11)
#include "tst_idleserversync_x11.moc"
