#pragma once
// An X server of the test's own, started in main() before the application connects, so that the
// test's own windows are on it: Xvfb with one screen of the given size (RandR on, so that monitors
// can be set on it with xrandr) and openbox. DISPLAY names it from then on. Made without Qt, which
// does not run yet.
#include "TestEnv.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QString>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

class EarlyDisplay
{
public:
    EarlyDisplay() = default;
    EarlyDisplay(const EarlyDisplay &) = delete;
    EarlyDisplay &operator=(const EarlyDisplay &) = delete;

    // Whether the server and its window manager are up.
    bool start(QSize size)
    {
        int n = 150;
        while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            ++n;
        name = ":" + QByteArray::number(n);
        const QByteArray screen = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height()) + "x24";
        if (!spawn({"Xvfb", name.constData(), "-screen", "0", screen.constData(), "-nolisten", "tcp", "-noreset",
                    "+extension", "RANDR"},
                   &m_xvfb))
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
        const QByteArray tmp = qEnvironmentVariableIsEmpty("TMPDIR") ? QByteArray("/tmp") : qgetenv("TMPDIR");
        const QByteArray ready = tmp + "/quillet-openbox" + name.mid(1) + ".ready";
        const QByteArray touch = "touch " + ready;
        ::unlink(ready.constData());
        if (!spawn({"openbox", "--sm-disable", "--startup", touch.constData()}, &m_wm))
            return false;
        for (int i = 0; i < 800 && ::access(ready.constData(), F_OK) != 0; ++i)
            usleep(25000);
        return ::unlink(ready.constData()) == 0;
    }

    ~EarlyDisplay()
    {
        for (pid_t pid : {m_wm, m_xvfb}) {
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
    pid_t m_xvfb = 0;
    pid_t m_wm = 0;
};

// The main() of a test on a display of its own of the given size (a QSize), started before the
// application connects; started (a bool of the test's) tells whether it came up. Qt Quick draws
// in software there.
#define QUILLET_TEST_MAIN_EARLY_DISPLAY(TestObject, size, started)                                 \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        TestEnv::prepare();                                                                        \
        auto display = std::make_unique<EarlyDisplay>();                                           \
        started = display->start(size);                                                            \
        qputenv("QT_QUICK_BACKEND", "software");                                                   \
        int status = 0;                                                                            \
        {                                                                                          \
            QApplication app(argc, argv);                                                          \
            app.setAttribute(Qt::AA_Use96Dpi, true);                                               \
            TestObject tc;                                                                         \
            QTEST_SET_MAIN_SOURCE_PATH                                                             \
            status = QTest::qExec(&tc, argc, argv);                                                \
        }                                                                                          \
        return status;                                                                             \
    }
