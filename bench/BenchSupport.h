#pragma once
#include "BenchApp.h"
#include "ShotBackdrop.h"
#include "XTestInput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

// What several benchmarks share besides BenchApp.

// The number given after `option` on a benchmark's command line (never below 0), taken out of
// args; `fallback` when the option is not there.
inline int takeNumberOption(QStringList &args, const QString &option, int fallback)
{
    const qsizetype at = args.indexOf(option);
    if (at < 0 || at + 1 >= args.size())
        return fallback;
    const int value = std::max(0, args.at(at + 1).toInt());
    args.remove(at, 2);
    return value;
}

// Points HOME and the XDG folders into a temporary folder kept for the process's life, for a
// benchmark that runs the application in its own process: nothing of the user's own settings,
// history or log is read or written, and a program it starts inherits the same places. Windows
// made with Qt Quick draw in software, as on a machine without a GPU. Call before the
// application object is made.
inline void usePrivateHome()
{
    static QTemporaryDir home;
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(var, home.path().toLocal8Bit() + "/" + var);
    qputenv("QT_QUICK_BACKEND", "software");
}

// The application a benchmark runs: the first argument left, else the one built beside it.
inline QString quilletPath(const QStringList &args)
{
    return !args.isEmpty() ? args.first() : QCoreApplication::applicationDirPath() + QStringLiteral("/../src/quillet");
}

// Without a tray host the application shows a notice after its first start in a desktop session,
// and a capture while it shows waits for the windows beneath to draw themselves again. A desktop
// with a tray, or a later start, shows none: marks it said for the app's home.
inline void markNoTrayNoticeSaid(const BenchApp &app)
{
    const QString runtime = QDir(app.logDir() + QStringLiteral("/../../XDG_RUNTIME_DIR")).absolutePath();
    QFile mark(runtime + QStringLiteral("/quillet-no-tray-") + qEnvironmentVariable("DISPLAY").remove(QLatin1Char('/')));
    if (mark.open(QIODevice::WriteOnly))
        mark.close();
}

// The press of "2" with Ctrl and Shift held (the shortcut of "Capture area") until the backdrop is
// dimmed by an overlay, in ms; -1 when it was not within 8 s. The keys are let go after.
inline double shortcutToOverlay(XTestInput &input, ShotBackdrop &backdrop)
{
    constexpr uint32_t XK_Shift_L = 0xffe1, XK_Control_L = 0xffe3, XK_2 = 0x32;
    // Windows closed over the backdrop left its own colour where they were.
    backdrop.repaint();
    input.setPace(30);
    input.keyDown(XK_Control_L);
    input.keyDown(XK_Shift_L);
    input.setPace(0);
    input.keyDown(XK_2);
    const double up = ShotBackdrop::waitFor([&] { return backdrop.dimmed(); }, 8000);
    input.setPace(30);
    input.keyUp(XK_2);
    input.keyUp(XK_Shift_L);
    input.keyUp(XK_Control_L);
    return up;
}

// Presses the button at a quarter into the block (root coordinates) and drags to three quarters
// of it, as a user chooses an area, and holds it there 150 ms; the button is still down. Returns
// the area chosen.
inline QRect pressAndDragAcross(XTestInput &input, const QRect &b)
{
    const QPoint from(b.x() + b.width() / 4, b.y() + b.height() / 4), to(b.x() + b.width() * 3 / 4, b.y() + b.height() * 3 / 4);
    input.setPace(20);
    input.moveTo(from);
    input.buttonDown();
    for (int i = 1; i <= 10; ++i)
        input.moveTo(from + (to - from) * i / 10);
    QThread::msleep(150);
    return QRect(from, to).normalized();
}

// Notes the first paint of the widgets it is installed on.
class PaintSeen : public QObject
{
public:
    bool seen = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            seen = true;
        return false;
    }
};
