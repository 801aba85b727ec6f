// The tray icon's glyph follows the panel that shows it, under a real X server with trayer (an
// XEmbed tray) tinted dark and then light: light on the dark panel and dark on the light one, as
// the icon is drawn and as it shows on screen; in the colour a tray names for its symbolic icons;
// and it follows a tray that starts again elsewhere with another colour.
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
#include <QSystemTrayIcon>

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

    void cleanupTestCase() { stopTray(); }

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
        startTray(QStringLiteral("0x202020"), QStringLiteral("right"));
        HotKeyCenter hotKeys(grabber, store);
        Menus menus(hotKeys, MenuActions(), {});
        QSystemTrayIcon *icon = menus.statusMenu().statusItem();
        TrayGlyph *glyph = menus.statusMenu().glyph();
        QTRY_VERIFY_WITH_TIMEOUT(!icon->geometry().isEmpty(), 10000);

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
        glyph->look();
        QCOMPARE(glyph->colour().name(), QStringLiteral("#ff8000"));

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
};

QUILLET_TEST_MAIN(TestTrayGlyphX11)
#include "tst_trayglyph_x11.moc"
