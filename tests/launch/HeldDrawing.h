#pragma once
// The real application with a canvas of one green picture whose exported pictures are held with a
// file (QUILLET_EXPORT_GATE: none is drawn while it exists), saving into a folder of the test: the
// keys and drags that ask for a picture (Ctrl+S, Return, the drag-out handle, the current page's
// rail card dropped on another program), the roads of a quit, and what each leaves behind.
#include "../canvas/CanvasDragOut.h"
#include "CanvasHistory.h"
#include "CanvasOfAPicture.h"
#include "RealApp.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace HeldDrawing {
constexpr uint32_t XK_Control_L = 0xffe3, XK_Alt_L = 0xffe9, XK_q = 0x71, XK_s = 0x73, XK_Return = 0xff0d;
constexpr QRgb green = qRgb(30, 140, 90);

// A program that takes dropped files (tests/rail): prints "move N" for each position it takes,
// "file PATH" for each file dropped, then "done".
inline QString dropTargetPath()
{
    return AppUnderTest::binDir() + QStringLiteral("/../rail/rail_helper_droptarget");
}

// Where a colour shows inside a part of the desktop: the middle of its pixels there.
inline std::optional<QPoint> colourIn(const QRect &part, QRgb colour)
{
    const QImage shot = ScreenPixels::desktopPixels();
    const QPoint origin = QGuiApplication::primaryScreen()->virtualGeometry().topLeft();
    QRect found;
    for (int y = std::max(part.top(), 0); y <= part.bottom() && y < shot.height(); ++y)
        for (int x = std::max(part.left(), 0); x <= part.right() && x < shot.width(); ++x)
            if ((shot.pixel(x - origin.x(), y - origin.y()) & 0xffffff) == (colour & 0xffffff))
                found |= QRect(x, y, 1, 1);
    if (found.isEmpty())
        return std::nullopt;
    return found.center();
}

struct App
{
    QTemporaryDir dir;
    QString saves = dir.filePath(QStringLiteral("Shots"));
    QString gate = dir.filePath(QStringLiteral("gate"));
    CanvasOfAPicture c;
    XTestInput input;
    QProcess target; // the drop target, once a drag has begun

    // The preferences (welcomed, saving into `saves`), an earlier capture in the history when the
    // rail is to show, the gate closed, and the canvas open: the problem, or empty.
    QString start(bool rail, QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels)
    {
        // Each start begins with no history and an empty log (the rows of a table share a home).
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Vellum")).removeRecursively();
        QDir(AppUnderTest::logDir()).removeRecursively();
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillet");
        QDir().mkpath(config);
        QFile prefs(config + QStringLiteral("/preferences.json"));
        if (!prefs.open(QIODevice::WriteOnly)
            || prefs.write(QStringLiteral(R"({"onboarding.done": true, "export.folder": "%1"})").arg(saves).toUtf8()) <= 0)
            return QStringLiteral("no preferences");
        prefs.close();
        if (rail && !saveCanvasHistory(1, [](int) {
                QImage blue(300, 200, QImage::Format_RGB32);
                blue.fill(qRgb(40, 60, 200));
                return blue;
            }, 1))
            return QStringLiteral("no earlier capture");
        hold();
        if (!input.isValid())
            return QStringLiteral("no XTest");
        input.moveTo(QPoint(400, 400));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLET_EXPORT_GATE"), gate);
        c.app.setProcessEnvironment(env);
        return c.open(channels);
    }

    void hold()
    {
        QFile held(gate);
        held.open(QIODevice::WriteOnly);
    }
    void letGo() { QFile::remove(gate); }

    QByteArray log() const { return AppUnderTest::readFile(AppUnderTest::logDir() + QStringLiteral("/app.log")); }
    QStringList saved() const { return QDir(saves).entryList({QStringLiteral("*.png")}); }

    // Presses Ctrl+S or Return and waits until the application has taken it: its drawing has
    // come to the gate; false when it never did.
    bool ask(const QString &key)
    {
        QFile::remove(gate + QStringLiteral(".held"));
        if (key == QLatin1String("Ctrl+S"))
            input.chord({XK_Control_L}, XK_s);
        else
            input.chord({}, XK_Return);
        return QTest::qWaitFor([&] { return QFileInfo::exists(gate + QStringLiteral(".held")); }, 10000);
    }

    // Waits until a window other than the canvas has the keyboard (an alert of the application's).
    bool alertHasTheKeyboard()
    {
        return QTest::qWaitFor([&] { return c.desktop.focus() != c.canvas && c.desktop.focus() != 0; }, 10000);
    }

    // The canvas window's bounds on screen.
    QRect canvasBounds() const { return c.desktop.geometry(c.canvas); }

    // Starts the drop target on the second monitor, away from the canvas: false when it did not
    // come up.
    bool showTarget()
    {
        target.start(dropTargetPath(), {QStringLiteral("2100"), QStringLiteral("300"), QStringLiteral("300"),
                                         QStringLiteral("240")});
        return target.waitForReadyRead(10000) && target.readLine().trimmed() == "ready";
    }

    // Drags from `from` onto the drop target and lets go once the target has taken a position;
    // false when it never did.
    bool dropFrom(QPoint from)
    {
        QByteArray said;
        input.moveTo(from);
        input.buttonDown();
        for (int i = 1; i <= 4; ++i)
            input.moveTo(from + QPoint(2 * i, 2 * i));
        const QPoint start = from + QPoint(8, 8), to(2250, 420);
        for (int i = 1; i <= 20; ++i)
            input.moveTo(start + (to - start) * i / 20);
        const bool taken = QTest::qWaitFor(
            [&] {
                input.moveTo(to + QPoint(said.count("move") % 2, 0));
                said += target.readAll();
                return said.count("move ") >= 2;
            },
            10000);
        input.buttonUp();
        m_said = said;
        return taken;
    }

    // The drag-out handle dropped on the target.
    bool dropHandle()
    {
        std::optional<QPoint> hand;
        if (!QTest::qWaitFor([&] { return (hand = CanvasApp::symbolOnScreen(QStringLiteral("hand"), canvasBounds())).has_value(); },
                             5000))
            return false;
        return dropFrom(*hand);
    }

    // The current page's card in the rail (its picture, in the window's left part) dropped on the
    // target.
    bool dropRailCard()
    {
        const QRect window = canvasBounds();
        std::optional<QPoint> card;
        if (!QTest::qWaitFor([&] { return (card = colourIn(QRect(window.left(), window.top(), 220, 260), green)).has_value(); },
                             5000))
            return false;
        return dropFrom(*card);
    }

    // What the target said since the drag began: the files it was given ("file" lines), and
    // whether it is done.
    QByteArray targetSaid()
    {
        m_said += target.readAll();
        return m_said;
    }

    // Asks for the quit by one road: "Ctrl+Q", "SIGTERM" or "--quit" (the command runs in quitter).
    void quitBy(const QString &road, QProcess &quitter)
    {
        if (road == QLatin1String("Ctrl+Q"))
            input.chord({XK_Control_L}, XK_q);
        else if (road == QLatin1String("SIGTERM"))
            ::kill(pid_t(c.app.processId()), SIGTERM);
        else
            quitter.start(AppUnderTest::appPath(), {QStringLiteral("--quit")});
    }

    // Whether a note of unfinished work is there (of the application's process, or of any).
    bool noted(bool ofTheApp = true) const
    {
        const QStringList notes = QDir(AppUnderTest::logDir()).entryList({QStringLiteral("unfinished-*.json")});
        return ofTheApp ? notes.contains(QStringLiteral("unfinished-%1.json").arg(c.app.processId())) : !notes.isEmpty();
    }

    // The quit asked for by that road, and waiting for the picture; false when it never waited.
    bool quitWaits(const QString &road, QProcess &quitter)
    {
        quitBy(road, quitter);
        return QTest::qWaitFor([&] { return log().contains("quit: waiting for"); }, 20000);
    }

    bool ended(int ms = 30000) { return c.app.state() == QProcess::NotRunning || c.app.waitForFinished(ms); }

    // A quit by a signal waiting for `what`: its note is written (and `quillet --quit` says what it
    // finishes), the process is killed as at the session's end, and `quillet --quit` returns 0.
    // The problem, or empty.
    QString killedWhileNoted(const QString &road, QProcess &quitter, const QByteArray &what)
    {
        if (!QTest::qWaitFor([this] { return noted(); }, 10000))
            return QStringLiteral("no note of the unfinished work");
        QByteArray said;
        if (road == QLatin1String("--quit")
            && !QTest::qWaitFor([&] { return (said += quitter.readAllStandardOutput()).contains("It is finishing " + what); },
                                20000))
            return QStringLiteral("--quit did not say what is being finished: ") + QString::fromUtf8(said);
        c.app.kill();
        if (!ended())
            return QStringLiteral("the process did not end when killed");
        const bool quitterEnded = quitter.state() == QProcess::NotRunning || quitter.waitForFinished(20000);
        if (road == QLatin1String("--quit") && (!quitterEnded || quitter.exitCode() != 0))
            return QStringLiteral("--quit did not end with the process");
        return {};
    }

    // Starts the application again: it says what the last run did not finish (`what`), and the note
    // goes. The problem, or empty.
    QString nextStartTells(const QByteArray &what)
    {
        QProcess next;
        next.setProcessChannelMode(QProcess::ForwardedChannels);
        next.start(AppUnderTest::appPath(), {});
        const QByteArray told = "launch: the last quit left work unfinished: ";
        const bool said = QTest::qWaitFor([&] { return log().contains(told); }, 20000);
        const QByteArray text = log().mid(log().indexOf(told));
        AppUnderTest::stop(next);
        if (!said || !text.contains(what))
            return QStringLiteral("the next start did not tell of ") + QString::fromUtf8(what);
        if (noted(false))
            return QStringLiteral("the note stayed");
        return {};
    }

    ~App()
    {
        if (target.state() != QProcess::NotRunning) {
            target.kill();
            target.waitForFinished(3000);
        }
    }

private:
    QByteArray m_said;
};

} // namespace HeldDrawing
