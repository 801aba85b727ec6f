// The real application's picture leaving it right after an edit: the edit's last input (the
// release that ends a redaction, an arrow or a box, a letter typed into a comment, Ctrl+Z) and the
// key that takes the picture out (Return, Ctrl+S, Ctrl+Return, a drag of the drag-out hand) reach
// it in one go, as from a quick user or while the app is busy: the app is stopped while they are
// sent, and reads them all at once when it goes on. The picture that goes out always has the edit.
// Also with the whole drag in that go while a window manager holds its press (click to focus):
// the pointer's input is held in the server until the manager lets the press go, and the key,
// not held, reaches the app before it.
#include "CanvasDragOut.h"
#include "TestEnv.h"

#include "document/Palette.h"
#include "history/Recents.h"

#include <QClipboard>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>

using namespace CanvasApp;

namespace {
constexpr uint32_t XK_Tab = 0xff09, XK_b = 0x62, XK_r = 0x72, XK_z = 0x7a, XK_W = 0x57;

// The palette's red, the colour new marks take.
QColor markRed()
{
    const RGB red = Palette::color(0);
    return QColor::fromRgbF(float(red.r), float(red.g), float(red.b));
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A window manager's click to focus, slow to let the press go: a synchronous grab of the first
// button on the root window (found before the manager's own on the window) freezes the pointer at
// the press; the pointer's later input waits in the server, keys go on. letGo() hands the press
// on, and what came after it, and takes the grab away.
class HeldPresses
{
public:
    HeldPresses() : m_c(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        xcb_grab_button(m_c, 0, m_root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_ASYNC,
                        XCB_NONE, XCB_NONE, 1, XCB_MOD_MASK_ANY);
        roundTrip();
    }
    ~HeldPresses()
    {
        letGo();
        xcb_disconnect(m_c);
    }
    HeldPresses(const HeldPresses &) = delete;
    HeldPresses &operator=(const HeldPresses &) = delete;

    void letGo()
    {
        // No later press is held once the first is let go.
        xcb_ungrab_button(m_c, 1, m_root, XCB_MOD_MASK_ANY);
        xcb_allow_events(m_c, XCB_ALLOW_REPLAY_POINTER, XCB_CURRENT_TIME);
        roundTrip();
    }
    // Whether the press came to the grab (the pointer is frozen at it).
    bool holds()
    {
        roundTrip();
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
            m_held |= (e->response_type & 0x7f) == XCB_BUTTON_PRESS;
            std::free(e);
        }
        return m_held;
    }

private:
    void roundTrip() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
    bool m_held = false;
};

// The process stopped while its input is sent, and let go once the X server has queued all of it.
class Stopped
{
public:
    Stopped(const QProcess &app, XTestInput &input) : m_pid(pid_t(app.processId())), m_input(input)
    {
        m_input.setPace(0);
        if (!qEnvironmentVariableIsSet("NOSTOP"))
            ::kill(m_pid, SIGSTOP);
    }
    ~Stopped()
    {
        m_input.sync();
        if (!qEnvironmentVariableIsSet("NOSTOP"))
            ::kill(m_pid, SIGCONT);
        m_input.setPace(30);
    }
    Stopped(const Stopped &) = delete;
    Stopped &operator=(const Stopped &) = delete;

private:
    pid_t m_pid;
    XTestInput &m_input;
};
} // namespace

class TestExportBurstX11 : public QObject
{
    Q_OBJECT

    Session session;
    DropTarget target;
    QString desktopFolder;

    int closed() const { return logCount("app.log", "canvas closed"); }

    QStringList savedFiles() const { return QDir(desktopFolder).entryList({QStringLiteral("*.png")}, QDir::Files); }

    // The raw pattern's pixel at a point of the shot.
    QRgb raw(QPoint inShot) const { return patternAt(session.patternArea, chosenArea.topLeft() + inShot) & 0xffffff; }

    // The last steps of the edit and the key, sent while the app is stopped; the drag-out's first
    // moves go with them, the rest of its drag once the app runs again.
    void finish(XTestInput &input, const QString &key, const QRect &window, const std::function<void()> &lastInput,
                HeldPresses *held = nullptr)
    {
        std::optional<QPoint> hand;
        if (key == QLatin1String("drag-out")) {
            hand = symbolOnScreen(QStringLiteral("hand"), window);
            QVERIFY(hand);
        }
        const int answered = target.answers;
        {
            Stopped stopped(*session.app, input);
            lastInput();
            if (key == QLatin1String("Return")) {
                input.chord({}, XK_Return);
            } else if (key == QLatin1String("Ctrl+S")) {
                input.chord({XK_Control_L}, XK_s);
            } else if (key == QLatin1String("Ctrl+Return")) {
                input.chord({XK_Control_L}, XK_Return);
            } else {
                input.moveTo(*hand);
                input.buttonDown();
                for (int i = 1; i <= 3; ++i)
                    input.moveTo(*hand + QPoint(0, -2 * i));
            }
            // The pointer goes on moving: a move the app reads after the others overtakes them.
            // Not while the press is held: the server then reports the held release where the
            // pointer is when it lets go.
            if (key != QLatin1String("drag-out") && !held)
                input.moveTo(window.topLeft() + QPoint(window.width() - 40, 40));
        }
        if (held) {
            // The app has been given the key, and goes on before the pointer's input comes.
            QVERIFY2(held->holds(), "the window manager's grab did not hold the press");
            held->letGo();
        }
        if (key == QLatin1String("drag-out")) {
            const QPoint start = *hand + QPoint(0, -6), to = target.geometry().center();
            for (int i = 1; i <= 20; ++i)
                input.moveTo(start + (to - start) * i / 20);
            QVERIFY(QTest::qWaitFor([&] { return target.answers > answered; }, 10000));
            input.moveTo(to);
            input.buttonUp();
        }
    }

    // The picture the key took out, once the canvas has closed.
    QImage takenOut(const QString &key, int closedBefore, const QStringList &filesBefore, int dropsBefore)
    {
        if (!QTest::qWaitFor([&] { return closed() > closedBefore; }, 20000)) {
            qWarning("the canvas did not close");
            return {};
        }
        if (key == QLatin1String("Return") || key == QLatin1String("Ctrl+Return"))
            return QImage::fromData(clipboardBytes(QStringLiteral("image/png")), "png");
        if (key == QLatin1String("Ctrl+S")) {
            QString made;
            QTest::qWaitFor([&] {
                for (const QString &name : savedFiles())
                    if (!filesBefore.contains(name))
                        made = name;
                return !made.isEmpty();
            }, 10000);
            const QImage saved(QDir(desktopFolder).filePath(made));
            QFile::remove(QDir(desktopFolder).filePath(made));
            return saved;
        }
        if (!QTest::qWaitFor([&] { return target.drops.size() > dropsBefore; }, 10000))
            return {};
        return QImage(target.drops.last().value(0).toLocalFile());
    }

private slots:
    void initTestCase()
    {
        desktopFolder = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0);
        QVERIFY(!desktopFolder.isEmpty() && desktopFolder.startsWith(QDir::homePath()));
        QVERIFY(target.showAwayFromShot());
        // A user's history of 30 captures: the canvas opens with its rail.
        for (int i = 0; i < 30; ++i) {
            QImage picture(240, 160, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 12, 120, 220));
            const Markup page = Markup::single(QRectF(0, 0, 240, 160), QSizeF(240, 160), 1);
            QVERIFY(Recents::save(page, {{page.shots.first().id, ShotImage{picture, 1}}}, picture, std::nullopt, {}, {},
                                  QDateTime::currentDateTime().addSecs(i - 100), true));
        }
        QVERIFY(session.start());
    }
    void cleanup()
    {
        if (QTest::currentTestFailed())
            QVERIFY(session.recover());
    }

    void lastEditIsInThePicture_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("pressHeld");
        for (const char *edit : {"redaction", "arrow", "box", "typed letter", "undo"})
            for (const char *key : {"Return", "Ctrl+S", "Ctrl+Return", "drag-out"})
                QTest::addRow("%s, %s", edit, key) << QString::fromLatin1(edit) << QString::fromLatin1(key) << false;
        for (const char *edit : {"redaction", "arrow", "box"})
            for (const char *key : {"Return", "Ctrl+S", "Ctrl+Return"})
                QTest::addRow("%s, %s, press held by the window manager", edit, key)
                    << QString::fromLatin1(edit) << QString::fromLatin1(key) << true;
    }
    void lastEditIsInThePicture()
    {
        QFETCH(QString, edit);
        QFETCH(QString, key);
        QFETCH(bool, pressHeld);
        const int rounds = qEnvironmentVariableIntValue("ROUNDS") > 0 ? qEnvironmentVariableIntValue("ROUNDS") : 2;
        for (int round = 0; round < rounds; ++round) {
            XTestInput input;
            Desktop desktop;
            const xcb_window_t canvas = session.openCanvas(input, desktop);
            QVERIFY(canvas);
            const QRect window = desktop.geometry(canvas);
            const QRect shot = session.shotOnScreen(desktop, canvas);
            QVERIFY(!shot.isEmpty());
            const QPoint at = shot.topLeft();
            // The new shot's comment, untouched, goes.
            input.chord({}, XK_Tab);
            QTest::qWait(300);
            QGuiApplication::clipboard()->setText(QStringLiteral("not the picture"));
            const int closedBefore = closed();
            const QStringList filesBefore = savedFiles();
            const int dropsBefore = int(target.drops.size());

            // A mark dragged from a to b: its press and first move before, the rest in the burst;
            // or the whole drag in the burst, its press held by the window manager.
            const auto dragged = [&](QPoint a, QPoint b) {
                input.moveTo(at + a);
                if (pressHeld) {
                    HeldPresses held;
                    finish(input, key, window, [&] {
                        input.buttonDown();
                        input.moveTo(at + a + (b - a) / 5);
                        input.moveTo(at + b);
                        input.buttonUp();
                    }, &held);
                    return;
                }
                input.buttonDown();
                input.moveTo(at + a + (b - a) / 5);
                QTest::qWait(200);
                finish(input, key, window, [&] {
                    input.moveTo(at + b);
                    input.buttonUp();
                });
            };
            const QPoint tail(30, 120), head(170, 40);
            if (edit == QLatin1String("redaction")) {
                input.chord({}, XK_b);
                dragged(QPoint(40, 30), QPoint(160, 110));
            } else if (edit == QLatin1String("arrow")) {
                dragged(tail, head);
            } else if (edit == QLatin1String("box")) {
                input.chord({}, XK_r);
                dragged(QPoint(30, 30), QPoint(150, 120));
            } else if (edit == QLatin1String("typed letter")) {
                input.moveTo(at + QPoint(40, 60));
                input.buttonDown();
                input.buttonUp();
                QTest::qWait(400);
                finish(input, key, window, [&] { input.chord({XK_Shift_L}, XK_W); });
            } else {
                input.drag(at + tail, at + head);
                QTest::qWait(300);
                input.chord({}, XK_Tab);
                QTest::qWait(300);
                finish(input, key, window, [&] { input.chord({XK_Control_L}, XK_z); });
            }
            if (QTest::currentTestFailed())
                return;

            const QImage out = takenOut(key, closedBefore, filesBefore, dropsBefore).convertToFormat(QImage::Format_RGB32);
            QVERIFY2(!out.isNull(), "no picture went out");
            QCOMPARE(out.size(), chosenArea.size());
            const auto along = [&](double t) { return tail + (head - tail) * t; };
            if (edit == QLatin1String("redaction")) {
                // Pixelated all over: a cell's average matches the raw pixel at no more than a
                // point or so of each cell.
                int same = 0, all = 0;
                for (int y = 34; y < 106; ++y)
                    for (int x = 44; x < 156; ++x, ++all)
                        same += (out.pixel(x, y) & 0xffffff) == raw(QPoint(x, y));
                QVERIFY2(same * 10 < all, qPrintable(QStringLiteral("%1 of %2 pixels raw").arg(same).arg(all)));
            } else if (edit == QLatin1String("arrow") || edit == QLatin1String("undo")) {
                const bool drawn = edit == QLatin1String("arrow");
                for (double t : {0.3, 0.55, 0.75}) {
                    const QColor seen = out.pixelColor(along(t));
                    QVERIFY2(near(seen, markRed(), 24) == drawn, qPrintable(QStringLiteral("%1 at %2").arg(seen.name()).arg(t)));
                }
            } else if (edit == QLatin1String("box")) {
                for (const QPoint p : {QPoint(149, 75), QPoint(90, 119), QPoint(149, 100)}) // just inside its far edges
                    QVERIFY2(near(out.pixelColor(p), markRed(), 24), qPrintable(out.pixelColor(p).name()));
            } else {
                int red = 0;
                for (int y = 40; y < 95; ++y)
                    for (int x = 25; x < 160; ++x)
                        red += near(out.pixelColor(x, y), markRed(), 12);
                QVERIFY2(red > 10, "the letter is in the picture");
            }
        }
    }
};

QTEST_MAIN(TestExportBurstX11)
#include "tst_exportburst_x11.moc"
