// The tray icon's glyph follows the panel that shows it, under a real X server with trayer (an
// XEmbed tray) tinted dark and then light: light on the dark panel and dark on the light one, as
// the icon is drawn and as it shows on screen; in the colour a tray names for its symbolic icons;
// and it follows a tray that starts again elsewhere with another colour. A window of ours over the
// panel (a capture's dimmed overlay) is never taken for the panel, and following the icon makes
// no round trip to the X server on the main thread.
#include "TestEnv.h"

#include "app/HotKeyCenter.h"
#include "launch/Menus.h"
#include "launch/StatusMenu.h"
#include "launch/TrayGlyph.h"
#include "platform/TrayLook.h"
#include "platform/linux/X11Props.h"
#include "platform/fake/FakeKeyGrabber.h"
#include "platform/fake/MemoryShortcutStore.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>

namespace {
double lightness(QRgb c)
{
    return QColor(c).lightnessF();
}

// How many pixels of the icon's place on screen are light (above 0.75) and how many dark
// (below 0.25).
std::pair<int, int> lightAndDark(const QRect &place)
{
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, place.x(), place.y(), place.width(), place.height())
                            .toImage();
    int light = 0, dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const double l = lightness(shot.pixel(x, y));
            light += l > 0.75;
            dark += l < 0.25;
        }
    return {light, dark};
}
} // namespace

// Our menus, with the status icon and its glyph.
struct Docked
{
    Docked(FakeKeyGrabber &grabber, MemoryShortcutStore &store)
        : hotKeys(grabber, store), menus(hotKeys, MenuActions(), {}), icon(menus.statusMenu().statusItem()),
          glyph(menus.statusMenu().glyph())
    {
    }
    HotKeyCenter hotKeys;
    Menus menus;
    QSystemTrayIcon *icon;
    TrayGlyph *glyph;
};

class TestTrayGlyphX11 : public QObject
{
    Q_OBJECT

    QProcess trayer;
    FakeKeyGrabber grabber;
    MemoryShortcutStore store;

    void startTray(const QString &tint, const QString &align)
    {
        trayer.setProgram(QStringLiteral("trayer"));
        trayer.setArguments({"--edge", "top", "--align", align, "--widthtype", "request", "--height", "24",
                             "--SetDockType", "true", "--transparent", "true", "--alpha", "0", "--tint", tint});
        trayer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        trayer.start();
        QVERIFY2(trayer.waitForStarted(5000), qPrintable(trayer.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }

    // A tray of that tint at that end of the screen, and our menus with the icon docked in it;
    // null when the icon did not show there within 10 s. (Until the tray has taken it in, the
    // icon's window stands at the screen's corner.)
    std::unique_ptr<Docked> dock(const QString &tint, const QString &align)
    {
        startTray(tint, align);
        auto docked = std::make_unique<Docked>(grabber, store);
        const auto inTray = [&] {
            const QRect place = docked->icon->geometry();
            return !place.isEmpty() && place.topLeft() != QPoint(0, 0);
        };
        if (!QTest::qWaitFor(inTray, 10000))
            return nullptr;
        return docked;
    }

    void stopTray()
    {
        if (trayer.state() == QProcess::NotRunning)
            return;
        trayer.terminate();
        if (!trayer.waitForFinished(3000)) {
            trayer.kill();
            trayer.waitForFinished(3000);
        }
    }

private slots:
    void initTestCase()
    {
        // No status-notifier host here: the icon goes to the XEmbed tray.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // A case that failed halfway leaves no tray running for the next.
    void cleanup() { stopTray(); }

    // The rule without a screen: the tray's own colour first, then the panel, then the scheme.
    void rule()
    {
        const QColor dark(0x20, 0x20, 0x20), light(0xf0, 0xf0, 0xf0), grey(0x80, 0x80, 0x80);
        QCOMPARE(TrayGlyph::choose(QColor(Qt::red), dark, light), QColor(Qt::red));
        QCOMPARE(TrayGlyph::choose(std::nullopt, dark, light), QColor(Qt::white));
        QVERIFY(TrayGlyph::choose(std::nullopt, light, dark).lightnessF() < 0.2);
        QCOMPARE(TrayGlyph::choose(std::nullopt, std::nullopt, dark), QColor(Qt::white));
        // A middle grey (luminance 0.22) reads better with a dark glyph.
        QVERIFY(TrayLook::glyphOn(grey).lightnessF() < 0.2);
    }

    void glyphFollowsThePanel()
    {
        const auto docked = dock(QStringLiteral("0x202020"), QStringLiteral("right"));
        QVERIFY(docked);
        QSystemTrayIcon *icon = docked->icon;
        TrayGlyph *glyph = docked->glyph;

        // On the dark panel: a light glyph, and light pixels where the icon shows.
        QTRY_COMPARE_WITH_TIMEOUT(glyph->colour(), QColor(Qt::white), 5000);
        const QImage drawn = icon->icon().pixmap(18, 18).toImage();
        QCOMPARE(drawn.pixelColor(1, 7).rgb(), QColor(Qt::white).rgb()); // the frame's left side
        QTRY_VERIFY_WITH_TIMEOUT(lightAndDark(icon->geometry()).first >= 30, 5000);

        // A tray that names the colour of its symbolic icons has it.
        const auto selection = X11Props::atom("_NET_SYSTEM_TRAY_S0");
        auto *owner = xcb_get_selection_owner_reply(X11Props::connection(),
                                                    xcb_get_selection_owner(X11Props::connection(), selection), nullptr);
        QVERIFY(owner && owner->owner);
        const quint32 colours[12] = {0xffff, 0x8000, 0, 0xffff, 0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0};
        xcb_change_property(X11Props::connection(), XCB_PROP_MODE_REPLACE, owner->owner,
                            X11Props::atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 32, 12, colours);
        std::free(owner);
        // The look reads the tray on a connection of its own: the change has to reach the server first.
        std::free(xcb_get_input_focus_reply(X11Props::connection(), xcb_get_input_focus(X11Props::connection()), nullptr));
        glyph->look();
        QTRY_COMPARE_WITH_TIMEOUT(glyph->colour().name(), QStringLiteral("#ff8000"), 5000);

        // The tray starts again at the other end of the screen, light: a dark glyph there.
        const QRect before = icon->geometry();
        stopTray();
        startTray(QStringLiteral("0xf0f0f0"), QStringLiteral("left"));
        QTRY_VERIFY_WITH_TIMEOUT(!icon->geometry().isEmpty() && icon->geometry() != before, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(glyph->colour().lightnessF() < 0.2, 5000);
        QVERIFY(icon->icon().pixmap(18, 18).toImage().pixelColor(1, 7).lightnessF() < 0.2);
        QTRY_VERIFY_WITH_TIMEOUT(lightAndDark(icon->geometry()).second >= 30, 5000);
        stopTray();
    }

    // A look while a window of ours covers the light panel (as an overlay's dim does during a
    // capture) keeps the glyph's colour; once the window has gone, a look reads the panel again.
    void ownWindowIsNotThePanel()
    {
        const auto docked = dock(QStringLiteral("0xf0f0f0"), QStringLiteral("right"));
        QVERIFY(docked);
        QSystemTrayIcon *icon = docked->icon;
        TrayGlyph *glyph = docked->glyph;
        QSignalSpy looked(glyph, &TrayGlyph::looked);
        // The tray host draws its panel some moments after it docked the icon (later on a loaded
        // machine): looks are taken until one finds it.
        QElapsedTimer drawn;
        drawn.start();
        do {
            QTRY_VERIFY(!glyph->looking());
            glyph->look();
            QVERIFY(looked.wait(5000));
        } while (glyph->colour().lightnessF() >= 0.2 && drawn.elapsed() < 5000);
        QVERIFY(glyph->colour().lightnessF() < 0.2);
        const QColor onPanel = glyph->colour();
        const QRect around = icon->geometry().adjusted(-20, 0, 20, 0);

        QWidget dim(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
        dim.setStyleSheet("background: #141414");
        dim.setGeometry(QGuiApplication::primaryScreen()->geometry());
        dim.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dim));
        QTRY_VERIFY_WITH_TIMEOUT(lightAndDark(around).first == 0, 5000);
        // The next answer is to a look asked now.
        QTRY_VERIFY(!glyph->looking());
        glyph->look();
        QVERIFY(looked.wait(5000));
        QCOMPARE(glyph->colour(), onPanel);

        // The next look, with the window gone, sees the panel.
        dim.hide();
        QTRY_VERIFY_WITH_TIMEOUT(lightAndDark(around).first > 0, 5000);
        QTRY_VERIFY(!glyph->looking());
        glyph->look();
        QVERIFY(looked.wait(5000));
        QCOMPARE(glyph->colour(), onPanel);
    }

    // Polls, a look among them, send nothing on Qt's own connection to the X server.
    void pollsAskNothingOfTheMainConnection()
    {
        const auto docked = dock(QStringLiteral("0x202020"), QStringLiteral("right"));
        QVERIFY(docked);
        TrayGlyph *glyph = docked->glyph;
        xcb_connection_t *c = X11Props::connection();
        const unsigned int before = xcb_no_operation(c).sequence;
        for (int i = 0; i < TrayGlyph::lookEveryPolls; ++i)
            glyph->poll();
        const unsigned int after = xcb_no_operation(c).sequence;
        xcb_flush(c);
        QCOMPARE(after - before, 1u);
        QTRY_COMPARE_WITH_TIMEOUT(glyph->colour(), QColor(Qt::white), 5000);
    }
};

QUILLET_TEST_MAIN(TestTrayGlyphX11)
#include "tst_trayglyph_x11.moc"
