// The keyboard comes back to the comment being typed after the user picks something in a menu of
// the canvas's toolbar: the letters typed after choosing where Ctrl+Return sends go on into the
// comment, and the comment is kept with all of them.
#include "CanvasApp.h"
#include "CanvasDragOut.h"
#include "TestEnv.h"

#include "../launch/ProcessWindows.h"
#include "history/Recents.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace CanvasApp;

namespace {
constexpr uint32_t XK_Escape = 0xff1b, XK_Down = 0xff54, XK_a = 0x61;

// A pop-up of the application (a menu): a mapped window of its own out of the window manager's
// hands, smaller than the screen.
bool popupShown(qint64 pid)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QList<ProcessWindows::TopWindow> windows = ProcessWindows::of(pid);
    return std::any_of(windows.cbegin(), windows.cend(), [&](const ProcessWindows::TopWindow &w) {
        return w.mapped && w.overrideRedirect && w.geometry != screen && w.geometry.width() > 40;
    });
}

void type(XTestInput &input, const QString &letters)
{
    for (QChar ch : letters)
        input.chord({}, XK_a + (ch.unicode() - 'a'));
}
} // namespace

class TestKeyboardBackX11 : public QObject
{
    Q_OBJECT

    Session session;

private slots:
    void initTestCase() { QVERIFY(session.start()); }
    void cleanup() { QVERIFY(session.recover()); }

    // Typing, then a menu item or a click on the toolbar between its controls, then typing on.
    void typingGoesOn_data()
    {
        QTest::addColumn<QString>("between");
        QTest::newRow("send menu: Clipboard only") << QStringLiteral("send menu");
        QTest::newRow("click beside the toolbar's controls") << QStringLiteral("toolbar");
    }
    void typingGoesOn()
    {
        QFETCH(QString, between);
        XTestInput input;
        Desktop desktop;
        const xcb_window_t canvas = session.openCanvas(input, desktop);
        QVERIFY(canvas);
        const qint64 pid = session.app->processId();
        std::optional<QPoint> hand;
        QVERIFY(QTest::qWaitFor([&] { return (hand = symbolOnScreen(QStringLiteral("hand"), desktop.geometry(canvas))).has_value(); }, 5000));
        const QHash<QString, QPoint> controls = toolbarOffsets();
        type(input, QStringLiteral("abc"));

        if (between == QLatin1String("send menu")) {
            input.moveTo(*hand + controls.value(QStringLiteral("send")));
            input.buttonDown();
            input.buttonUp();
            QTRY_VERIFY_WITH_TIMEOUT(popupShown(pid), 5000);
            // Send Now, then Clipboard only (past the heading).
            input.chord({}, XK_Down);
            input.chord({}, XK_Down);
            input.chord({}, XK_Return);
            QTRY_VERIFY_WITH_TIMEOUT(!popupShown(pid), 5000);
        } else {
            // The toolbar's own margin, left of its first button (30 points wide).
            input.moveTo(*hand + controls.value(QStringLiteral("arrow")) - QPoint(15 + 7, 0));
            input.buttonDown();
            input.buttonUp();
        }
        QCOMPARE(desktop.focus(), canvas);
        type(input, QStringLiteral("def"));

        // Escape ends the comment, a second closes the canvas; the page is kept with its comment.
        const int closed = logCount("app.log", "canvas closed");
        input.chord({}, XK_Escape);
        input.chord({}, XK_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(logCount("app.log", "canvas closed"), closed + 1, 10000);
        const auto newestText = [] {
            const QList<Recents::Entry> entries = Recents::list();
            const auto page = entries.isEmpty() ? std::nullopt : Recents::load(entries.first().id);
            return page && page->markup.items.size() == 1 ? page->markup.items.first().string : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(newestText(), QStringLiteral("abcdef"), 10000);
        if (between == QLatin1String("send menu")) {
            const QString prefs = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillet/preferences.json");
            QCOMPARE(QJsonDocument::fromJson(readFile(prefs)).object().value(QStringLiteral("send.to")).toString(),
                     QStringLiteral("clipboard"));
        }
    }
};

QUILLET_TEST_MAIN(TestKeyboardBackX11)
#include "tst_keyboardback_x11.moc"
