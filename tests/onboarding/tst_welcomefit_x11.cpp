// The welcome window on a 1366 x 768 screen of its own (a private Xvfb server with openbox): with
// each step open in turn, and with the tallest state of the shortcut step, its frame as the
// window manager has it (_NET_FRAME_EXTENTS included) lies inside the screen's available area,
// also under a panel that takes the top 32 pixels.
#include "WelcomeFixture.h"

#include "TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cerrno>
#include <fcntl.h>
#include <vector>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {
using Step = WelcomeModel::Step;

// An X server of one 1366 x 768 screen with openbox, started before the application connects.
class PrivateDisplay
{
public:
    bool start()
    {
        int n = 150;
        while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            ++n;
        name = ":" + QByteArray::number(n);
        if (!spawn({"Xvfb", name.constData(), "-screen", "0", "1366x768x24", "-nolisten", "tcp", "-noreset"}, &xvfb))
            return false;
        xcb_connection_t *c = nullptr;
        for (int i = 0; i < 200; ++i) {
            c = xcb_connect(name.constData(), nullptr);
            if (!xcb_connection_has_error(c))
                break;
            xcb_disconnect(c);
            c = nullptr;
            usleep(25000);
        }
        if (!c)
            return false;
        xcb_disconnect(c);
        qputenv("DISPLAY", name);
        qunsetenv("XAUTHORITY");
        // Openbox takes windows in once it runs its startup command: a window mapped before
        // then can be lost (it stays unmapped and unmanaged).
        const QByteArray ready = "/tmp/quillet-openbox" + name.mid(1) + ".ready";
        const QByteArray touch = "touch " + ready;
        ::unlink(ready.constData());
        if (!spawn({"openbox", "--sm-disable", "--startup", touch.constData()}, &wm))
            return false;
        for (int i = 0; i < 800 && ::access(ready.constData(), F_OK) != 0; ++i)
            usleep(25000);
        return ::unlink(ready.constData()) == 0;
    }
    ~PrivateDisplay()
    {
        for (pid_t pid : {wm, xvfb}) {
            if (pid <= 0)
                continue;
            ::kill(pid, SIGTERM);
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    QByteArray name;

private:
    static bool spawn(std::initializer_list<const char *> args, pid_t *pid)
    {
        std::vector<char *> argv;
        for (const char *a : args)
            argv.push_back(const_cast<char *>(a));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const bool ok = posix_spawnp(pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&quiet);
        return ok;
    }
    pid_t xvfb = 0;
    pid_t wm = 0;
};

PrivateDisplay *display = nullptr;
bool displayStarted = false;

// The test's own connection, as other programs see our window.
class X
{
public:
    X() : c(xcb_connect(nullptr, nullptr)), root(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root) {}
    ~X() { xcb_disconnect(c); }

    xcb_atom_t atom(const char *name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
        return r ? r->atom : 0;
    }
    QList<uint32_t> cardinals(xcb_window_t w, const char *name) const
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(name), XCB_ATOM_CARDINAL, 0, 64), nullptr),
            &std::free);
        QList<uint32_t> values;
        if (r && r->format == 32) {
            const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r.get()));
            for (int i = 0; i < xcb_get_property_value_length(r.get()) / 4; ++i)
                values << v[i];
        }
        return values;
    }
    // The window's frame on the root window, the window manager's borders included; empty until
    // the manager has framed it.
    QRect frame(xcb_window_t w, QRect *client = nullptr) const
    {
        const QList<uint32_t> extents = cardinals(w, "_NET_FRAME_EXTENTS");
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> t(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr), &std::free);
        if (extents.size() != 4 || !g || !t)
            return {};
        if (client)
            *client = QRect(t->dst_x, t->dst_y, g->width, g->height);
        return QRect(t->dst_x - int(extents[0]), t->dst_y - int(extents[2]), g->width + int(extents[0] + extents[1]),
                     g->height + int(extents[2] + extents[3]));
    }
    // A panel along the top edge that keeps windows out of its pixels.
    xcb_window_t panel(int height)
    {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 1366, uint16_t(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
        const uint32_t strut[12] = {0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, 1365, 0, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
        xcb_map_window(c, w);
        xcb_flush(c);
        return w;
    }
    void destroy(xcb_window_t w)
    {
        xcb_destroy_window(c, w);
        xcb_flush(c);
    }

private:
    xcb_connection_t *c;
    xcb_window_t root;
};
} // namespace

class TestWelcomeFit : public QObject
{
    Q_OBJECT
    std::unique_ptr<WelcomeFixture> f;

    // Opens each step in turn and checks the frame after each has settled.
    void checkEveryStep(const QRect &area)
    {
        X x;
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
        X x;
        const xcb_window_t bar = panel ? x.panel(panel) : 0;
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

int main(int argc, char **argv)
{
    TestEnv::prepare();
    display = new PrivateDisplay;
    displayStarted = display->start();
    qputenv("QT_QUICK_BACKEND", "software");
    int status = 0;
    {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        TestWelcomeFit tc;
        QTEST_SET_MAIN_SOURCE_PATH
        status = QTest::qExec(&tc, argc, argv);
    }
    delete display;
    return status;
}

#include "tst_welcomefit_x11.moc"
