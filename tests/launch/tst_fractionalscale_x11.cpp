// The real application on a monitor of 2560 x 1440 pixels at 150 %, set as a desktop sets it:
// nothing but "Xft.dpi: 144" in the X resources. Qt makes the screen 1707 x 960 points
// (2560 / 1.5 = 1706.67, rounded), yet every picture that leaves the application is the screen's
// own pixels, at 108 dpi: the whole display and an area out to the last row and column, by the
// clipboard capture, the canvas's Return and Ctrl+S, and in the history. The screen shows the
// root window's background, laid down by a plain xcb client, whose colour tells each pixel's
// place; the overlay shows those pixels one for one while an area is chosen.
#include "../canvas/CanvasApp.h"
#include "../capture/RawPattern.h"
#include "PatternRoot.h"
#include "PositionPattern.h"
#include "PrivateDisplay.h"
#include "RealApp.h"
#include "TestEnv.h"

#include "history/Recents.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <vector>

using namespace AppUnderTest;
using CanvasApp::Desktop;

namespace {
constexpr uint32_t XK_Control_L = 0xffe3, XK_Shift_L = 0xffe1, XK_Super_L = 0xffeb, XK_2 = 0x32,
                   XK_Return = 0xff0d, XK_s = 0x73, XK_f = 0x66;

const QSize screenSize(2560, 1440);
// 72 dpi times the scale, in the dots per metre a PNG states.
const int densityPerMetre = qRound(72 * 1.5 / 0.0254);
// An area from a pixel to the screen's last pixel of its last row.
const QRect corner(1759, 1039, 801, 401);

// The pattern's pixels of an area of the screen.
QImage expected(const QRect &area)
{
    return PositionPattern::image(screenSize).copy(area);
}

// The first pixel where a picture is not the expected one, with its size and density; empty
// when it is the screen's own.
QString fault(const QImage &picture, const QImage &want)
{
    if (picture.isNull())
        return QStringLiteral("no picture");
    if (picture.dotsPerMeterX() != densityPerMetre || picture.dotsPerMeterY() != densityPerMetre)
        return QStringLiteral("%1 x %2 dots per metre, not %3")
            .arg(picture.dotsPerMeterX()).arg(picture.dotsPerMeterY()).arg(densityPerMetre);
    return RawPattern::firstDifference(picture.convertToFormat(QImage::Format_RGB32), want);
}
} // namespace

class TestFractionalScaleX11 : public QObject
{
    Q_OBJECT

    PrivateDisplay display;
    xcb_connection_t *background = nullptr;
    std::unique_ptr<XTestInput> input;
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<QProcess> app;
    xcb_window_t clipboardHolder = 0;

    int closed() const { return CanvasApp::logCount("app.log", "canvas closed"); }

    // Another client takes the clipboard, so that only a picture put there afterwards is read.
    void takeClipboard()
    {
        xcb_connection_t *c = background;
        if (!clipboardHolder) {
            clipboardHolder = xcb_generate_id(c);
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            xcb_create_window(c, 0, clipboardHolder, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, 0, 0, nullptr);
        }
        xcb_set_selection_owner(c, clipboardHolder, desktop->atom("CLIPBOARD"), XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    QImage clipboardPicture() const
    {
        return QImage::fromData(CanvasApp::clipboardBytes(QStringLiteral("image/png")), "png");
    }

    // The capture's shortcut and the overlay up, holding the keyboard.
    bool overlayFor(const QList<uint32_t> &modifiers)
    {
        const int captures = CanvasApp::logCount("capture.log", "\n");
        input->chord(modifiers, XK_2);
        return QTest::qWaitFor([&] { return CanvasApp::logCount("capture.log", "\n") > captures; }, 30000)
            && QTest::qWaitFor([&] { return desktop->keyboardTaken(); }, 30000);
    }

    // F, or a drag from the area's first pixel to its last; while the button is held, the
    // overlay shows the screen's pixels inside the area (away from its border, handles and size
    // chip) one for one. Returns where it did not, or nothing.
    QString choose(const QRect &area)
    {
        if (area == QRect(QPoint(), screenSize)) {
            input->chord({}, XK_f);
            return {};
        }
        input->moveTo(area.topLeft());
        input->buttonDown();
        for (int i = 1; i <= 10; ++i)
            input->moveTo(area.topLeft() + (area.bottomRight() - area.topLeft()) * i / 10);
        // Once the overlay has drawn the drag; the last difference seen when it never shows them.
        const QRect inside(area.x() + 30, area.y() + 30, area.width() - 60, area.height() / 2 - 60);
        QString shown;
        const bool drawn = QTest::qWaitFor([&] {
            shown = RawPattern::firstDifference(PatternRoot::screenPixels(background, inside), expected(inside));
            return shown.isEmpty();
        }, 30000);
        input->buttonUp();
        return drawn ? QString() : QStringLiteral("the overlay: ") + shown;
    }

    // The canvas window up with the keyboard (not one of the hidden canvas windows of the same
    // title kept mapped while an area is chosen).
    bool canvasUp() { return focusedCanvas(*desktop) != 0; }

private slots:
    void initTestCase()
    {
        const QString why = display.start(screenSize, "Xft.dpi: 144\n");
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        background = PatternRoot::patternTheRoot();
        QVERIFY(background);
        input = std::make_unique<XTestInput>();
        QVERIFY(input->isValid());
        desktop = std::make_unique<Desktop>();
        QVERIFY(RealApp::markWelcomed());

        app = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_SCALE_FACTOR_ROUNDING_POLICY",
                                 "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI"})
            env.remove(QString::fromLatin1(name));
        app->setProcessEnvironment(env);
        app->setProcessChannelMode(QProcess::ForwardedChannels);
        app->start(appPath(), {});
        QVERIFY(app->waitForStarted());
        QVERIFY(QTest::qWaitFor([] { return readFile(logDir() + "/app.log").contains("launch: started"); }, 10000));
        QTest::qWait(500);
    }

    void cleanupTestCase()
    {
        if (app && app->state() != QProcess::NotRunning) {
            ::kill(pid_t(app->processId()), SIGTERM);
            if (!app->waitForFinished(10000)) {
                app->kill();
                app->waitForFinished();
            }
        }
        desktop.reset();
        input.reset();
        if (background)
            xcb_disconnect(background);
        display.stop();
    }

    void clipboardCaptureIsTheScreen_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::newRow("F") << QRect(QPoint(), screenSize);
        QTest::newRow("drag into the corner") << corner;
    }
    void clipboardCaptureIsTheScreen()
    {
        QFETCH(QRect, area);
        takeClipboard();
        QVERIFY(overlayFor({XK_Control_L, XK_Shift_L, XK_Super_L}));
        const QString shown = choose(area);
        QVERIFY(QTest::qWaitFor([&] { return !desktop->keyboardTaken(); }, 5000));
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        const QString wrong = fault(clipboardPicture(), expected(area));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The canvas's Return puts the page on the clipboard; Ctrl+S saves it to the desktop folder.
    // Either way the canvas of one page closes and its page goes to the history.
    void canvasPictureIsTheScreen_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("save");
        QTest::newRow("F, Return") << QRect(QPoint(), screenSize) << false;
        QTest::newRow("drag into the corner, Return") << corner << false;
        QTest::newRow("F, Ctrl+S") << QRect(QPoint(), screenSize) << true;
        QTest::newRow("drag into the corner, Ctrl+S") << corner << true;
    }
    void canvasPictureIsTheScreen()
    {
        QFETCH(QRect, area);
        QFETCH(bool, save);
        const QDir saved(Paths::desktopDir());
        const QStringList before = saved.entryList({QStringLiteral("*.png")}, QDir::Files);
        const int closedBefore = closed();
        QStringList known;
        for (const Recents::Entry &e : Recents::list())
            known << e.id;
        QVERIFY(overlayFor({XK_Control_L, XK_Shift_L}));
        const QString shown = choose(area);
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        QVERIFY(canvasUp());
        takeClipboard();
        if (save)
            input->chord({XK_Control_L}, XK_s);
        else
            input->chord({}, XK_Return);
        QVERIFY(QTest::qWaitFor([&] { return closed() > closedBefore; }, 10000));

        QImage picture;
        if (save) {
            QStringList added;
            QVERIFY(QTest::qWaitFor([&] {
                added = saved.entryList({QStringLiteral("*.png")}, QDir::Files);
                for (const QString &name : before)
                    added.removeAll(name);
                return added.size() == 1;
            }, 10000));
            picture = QImage(saved.filePath(added.first()));
        } else {
            picture = clipboardPicture();
        }
        QString wrong = fault(picture, expected(area));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

        // The history's picture of the shot, with the scale it keeps for it.
        std::optional<Recents::Loaded> kept;
        QVERIFY(QTest::qWaitFor([&] {
            for (const Recents::Entry &e : Recents::list()) {
                if (!known.contains(e.id) && QFile::exists(e.folder + QStringLiteral("/rail.png")))
                    kept = Recents::load(e.id);
            }
            return kept && kept->images.size() == 1;
        }, 10000));
        const ShotImage history = *kept->images.cbegin();
        QCOMPARE(history.pixelScale, 1.5);
        wrong = RawPattern::firstDifference(history.image.convertToFormat(QImage::Format_RGB32), expected(area));
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("history: ") + wrong));
    }
};

QUILLET_TEST_MAIN(TestFractionalScaleX11)
#include "tst_fractionalscale_x11.moc"
