/*
 * Tests how the Ctrl+Return send destination is read from the "send.to" preference, resolved
 * against installed apps and the app the user was last in, and shown on SendButton's tip, menu and
 * app chooser. Before each test, init installs a fresh FakeAppRegistry as the shared registry and
 * clears both send preferences, so every test starts from the same seven apps and no stored
 * choice. A test writes preferences through the helpers, builds a SendButton, sets its previous
 * callable where it needs one, and reads back the tip, the menu lines or the stored preferences. A
 * QSignalSpy on DestinationChanges::changed counts how often a pick is announced.
 */
#include "TestEnv.h"

#include "export/AppChooser.h"
#include "export/DestinationChanges.h"
#include "export/Destinations.h"
#include "export/SendButton.h"
#include "platform/fake/FakeAppRegistry.h"
#include "platform/KeyTable.h"
#include "platform/Preferences.h"

#include <QPushButton>
#include <QLineEdit>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

namespace {
// Stands for the app the user was in before; its bundle id matches one that init installs, so a
// "previous" destination resolves to it.
const RunningApp firefox{9, 1234, "Firefox Web Browser", "org.mozilla.firefox"};

void setSendTo(const QString &value)
{
    Preferences::shared().setValue("send.to", value);
}

void setExtras(const QStringList &ids)
{
    // Extras are stored as a JSON array of strings, the form that stringList("send.extraApps")
    // reads back in otherApp.
    Preferences::shared().setValue("send.extraApps", QJsonArray::fromStringList(ids));
}

// The menu as lines: separators "-", disabled items "[title]", marked items with "*" in front
// (and in bold).
QStringList menuLines(QMenu *menu)
{
    QStringList lines;
    for (QAction *a : menu->actions()) {
        // An item that is only checked or only bold gets "?", so a mismatch between the check mark
        // and the bold font yields a line no expected list contains.
        if (a->isSeparator())
            lines << QStringLiteral("-");
        else if (!a->isEnabled())
            lines << "[" + a->text() + "]";
        else
            lines << (a->isChecked() && a->font().bold() ? "*" : a->isChecked() || a->font().bold() ? "?" : "") + a->text();
    }
    return lines;
}

QAction *item(QMenu *menu, const QString &text)
{
    // Matching is exact, so "The app you were in" finds only the title that has no app name in
    // parentheses after it.
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}
} // namespace

class TestDestinations : public QObject
{
    Q_OBJECT
    std::shared_ptr<FakeAppRegistry> apps;

private slots:
    // QtTest runs this before every test function; listedApps relies on the order of the adds,
    // removing firefox and then GNOME Terminal as the first two entries.
    void init()
    {
        apps = std::make_shared<FakeAppRegistry>();
        AppRegistry::setShared(apps);
        apps->add("org.mozilla.firefox", "Firefox Web Browser");
        apps->add("org.gnome.Terminal", "Terminal", {"TerminalEmulator"});
        apps->add("org.kde.konsole", "Konsole", {"TerminalEmulator"}); // same row as Terminal
        apps->add("slack", "Slack");
        apps->add("code", "Visual Studio Code");
        apps->add("org.example.Editor", "Editor");
        apps->add("org.example.Shell", "Shell", {"TerminalEmulator"});
        // Without these removals a preference left by an earlier test would leak into the "unset"
        // and "empty" cases.
        Preferences::shared().remove("send.to");
        Preferences::shared().remove("send.extraApps");
    }

    // Stored text maps as follows: "clipboard" and any bundle id keep their text, and the empty
    // string reads as "previous"; bundleID gives the previous app's id only for previous, an
    // installed app's own id, and nothing for clipboard or an id that is not installed.
    void destinationFromStoredText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("withPrevious");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("id");
        QTest::newRow("clipboard") << "clipboard" << true << "clipboard" << "";
        QTest::newRow("previous") << "previous" << true << "previous" << "org.mozilla.firefox";
        QTest::newRow("previous, none") << "previous" << false << "previous" << "";
        QTest::newRow("empty is previous") << "" << true << "previous" << "org.mozilla.firefox";
        QTest::newRow("installed") << "code" << false << "code" << "code";
        // An id that is not installed keeps its text in stored() while bundleID yields nothing.
        QTest::newRow("gone") << "com.example.Gone" << true << "com.example.Gone" << "";
    }
    void destinationFromStoredText()
    {
        QFETCH(QString, stored);
        QFETCH(bool, withPrevious);
        QFETCH(QString, form);
        QFETCH(QString, id);
        const Destination destination(stored);
        QCOMPARE(destination.stored(), form);
        // value_or(QString()) turns nullopt into "", so an empty id column means no app to paste
        // into.
        QCOMPARE(destination.bundleID(withPrevious ? std::optional(firefox) : std::nullopt).value_or(QString()), id);
    }

    // Nothing is pasted into a window of no installed application, so nothing names it as where
    // Ctrl+Return goes: the menu's item reads as with no application before, with the back arrow.
    void previousWithoutAnEntryOnlyCopies()
    {
        // A running app whose bundle id is not in the registry.
        const RunningApp xterm{4, 55, "XTerm", "xterm"};
        QCOMPARE(Destination::previous().bundleID(xterm), std::nullopt);
        // An unregistered previous app gives the same action title as the clipboard destination.
        QCOMPARE(Destinations::actionTitle(xterm), QStringLiteral("copy only"));
        // The menu title and the icon are the same as when there is no previous app at all, so an
        // unknown app's name never reaches the menu.
        QCOMPARE(Destinations::menuTitle(Destination::previous(), xterm), QStringLiteral("The app you were in"));
        QCOMPARE(Destinations::menuTitle(Destination::previous(), std::nullopt), QStringLiteral("The app you were in"));
        QCOMPARE(Destinations::icon(Destination::previous(), xterm).cacheKey(),
                 Destinations::icon(Destination::previous(), std::nullopt).cacheKey());
    }

    void listedApps()
    {
        // Firefox is not suggested; Konsole loses to Terminal in their row; Slack is suggested and
        // added, so it stays in its suggested place; a gone extra is dropped.
        setExtras({"org.example.Editor", "slack", "com.example.Gone", "org.mozilla.firefox", "org.example.Editor"});
        // The three suggested apps come first in their own order, with Slack kept there even
        // though it is also an extra; then the extras follow in the given order, where Gone is
        // dropped and the second Editor is ignored.
        QCOMPARE(Destinations::listedApps(),
                 (QStringList{"org.gnome.Terminal", "slack", "code", "org.example.Editor", "org.mozilla.firefox"}));
        apps->apps.removeFirst(); // no firefox
        apps->apps.removeFirst(); // no GNOME Terminal: Konsole stands for the row
        // Only the first two are compared: with Terminal gone, Konsole, its row mate, takes the
        // row's place ahead of Slack.
        QCOMPARE(Destinations::listedApps().mid(0, 2), (QStringList{"org.kde.konsole", "slack"}));
    }

    void tipFollowsTheDestination_data()
    {
        // "-" leaves setSendTo uncalled, so the key stays removed as init left it.
        QTest::addColumn<QString>("sendTo"); // "-": unset
        QTest::addColumn<bool>("withPrevious");
        QTest::addColumn<QString>("tip");
        const QString end = QStringLiteral(". Click to choose where it goes");
        // An unset destination behaves as previous, so the tip names the previous app; with no
        // previous app it falls back to copy only.
        QTest::newRow("unset") << "-" << true << "Ctrl+Return: paste into Firefox Web Browser" + end;
        QTest::newRow("unset, no previous") << "-" << false << "Ctrl+Return: copy only" + end;
        QTest::newRow("clipboard") << "clipboard" << true << "Ctrl+Return: copy only" + end;
        QTest::newRow("app") << "org.gnome.Terminal" << true << "Ctrl+Return: paste into Terminal" + end;
        // A stored app that is not installed gives copy only rather than naming the id.
        QTest::newRow("gone app") << "com.example.Gone" << true << "Ctrl+Return: copy only" + end;
    }
    void tipFollowsTheDestination()
    {
        QFETCH(QString, sendTo);
        QFETCH(bool, withPrevious);
        QFETCH(QString, tip);
        if (sendTo != "-")
            setSendTo(sendTo);
        SendButton button;
        // The button asks this callable for the app to paste into when the destination is
        // previous.
        button.previous = [withPrevious]() -> std::optional<RunningApp> {
            return withPrevious ? std::optional(firefox) : std::nullopt;
        };
        // The button was built before previous was set, so refresh is what brings that app into
        // the tip.
        button.refresh();
        QCOMPARE(button.tip(), tip);
        // The toolbar's bubble shows the tip; a tool tip of the button's own would be a second one.
        QCOMPARE(button.toolTip(), QString());
        // Screen readers get the tip through the accessible description, because the tool tip is
        // left empty.
        QCOMPARE(button.accessibleDescription(), tip);
        QCOMPARE(button.text(), QStringLiteral("Ctrl+Return"));
    }

    void menuOrderAndMarks()
    {
        setExtras({"org.example.Shell", "org.example.Editor"});
        setSendTo("code");
        SendButton button;
        button.previous = [] { return std::optional(firefox); };
        // This stale action is not in the expected lines, which shows rebuildMenu clears the menu
        // before filling it.
        button.menu()->addAction("left over");
        button.rebuildMenu();
        // Expected layout: the send action, a disabled header, the clipboard and previous entries
        // with the previous app's name, the listed apps with terminal-kind ones showing their
        // paste keys, and "Other App…", with separators between groups; Code is both checked and
        // bold, so it reads "*", and Konsole is absent because Terminal takes their row.
        QCOMPARE(menuLines(button.menu()), (QStringList{
                                               "Send Now",
                                               "-",
                                               "[Ctrl+Return sends to]",
                                               "Clipboard only",
                                               "The app you were in (Firefox Web Browser)",
                                               "-",
                                               "Terminal  (pastes with Ctrl+Shift+V)",
                                               "Slack",
                                               "*Visual Studio Code",
                                               "Shell  (pastes with Ctrl+Shift+V)",
                                               "Editor",
                                               "-",
                                               "Other App…",
                                           }));
        QCOMPARE(item(button.menu(), "Send Now")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));

        setSendTo("com.example.Gone"); // marks nothing
        button.rebuildMenu();
        // Joining the lines lets a single contains test show that no item is both checked and
        // bold.
        QVERIFY(!menuLines(button.menu()).join(' ').contains('*'));
        setSendTo("clipboard");
        button.rebuildMenu();
        // The clipboard destination is shown by a check on its own item.
        QVERIFY(item(button.menu(), "Clipboard only")->isChecked());
    }

    void pickingStoresAndAnnounces()
    {
        SendButton button;
        SendButton other; // a second button (another canvas) follows as well
        // The spy watches the shared announcer that every SendButton listens to.
        QSignalSpy changes(&DestinationChanges::shared(), &DestinationChanges::changed);
        button.rebuildMenu();
        item(button.menu(), "Slack")->trigger();
        QCOMPARE(Preferences::shared().stringValue("send.to"), std::optional<QString>("slack"));
        QCOMPARE(changes.size(), 1);
        // other was never rebuilt or refreshed after the pick, yet its tip names Slack, so every
        // button follows the announcement.
        QCOMPARE(other.tip(), QStringLiteral("Ctrl+Return: paste into Slack. Click to choose where it goes"));
        // The menu is rebuilt before the second pick, so the item is looked up in a menu made
        // after the first change.
        button.rebuildMenu();
        // No previous app is set on this button, so the item's title has no app name in
        // parentheses.
        item(button.menu(), "The app you were in")->trigger();
        QCOMPARE(Preferences::shared().stringValue("send.to"), std::optional<QString>("previous"));
        // other has no previous callable assigned, and with "previous" stored its tip reads copy
        // only.
        QCOMPARE(other.tip(), QStringLiteral("Ctrl+Return: copy only. Click to choose where it goes"));
    }

    void otherApp_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("sendTo");
        QTest::addColumn<QStringList>("extras");
        // A suggested app becomes the destination without being added to the extras, since it is
        // already listed.
        QTest::newRow("suggested app") << QStringList{"code"} << "code" << QStringList{};
        // Choosing the same unsuggested app twice stores it once in the extras.
        QTest::newRow("same app twice") << QStringList{"org.example.Editor", "org.example.Editor"}
                                        << "org.example.Editor" << QStringList{"org.example.Editor"};
        // An id that is not installed changes neither preference and announces nothing.
        QTest::newRow("not installed") << QStringList{"stranger"} << "-" << QStringList{};
    }
    void otherApp()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QString, sendTo);
        QFETCH(QStringList, extras);
        SendButton button;
        QSignalSpy changes(&DestinationChanges::shared(), &DestinationChanges::changed);
        for (const QString &id : chosen)
            button.otherAppChosen(id);
        // value_or("-") maps a missing preference to the "-" of the data rows.
        QCOMPARE(Preferences::shared().stringValue("send.to").value_or("-"), sendTo);
        QCOMPARE(Preferences::shared().stringList("send.extraApps").value_or(QStringList()), extras);
        // Each accepted choice announces once, repeats included: two choices of Editor give two
        // signals.
        QCOMPARE(changes.size(), sendTo == "-" ? 0 : chosen.size());
    }

    // "Other App…" opens the chooser over the button's window; typing and Return choose.
    void otherAppChooser()
    {
        QWidget window;
        // The button is a child of the window, so findChild on the window reaches a chooser
        // created over it.
        auto *button = new SendButton(&window);
        window.show();
        button->otherApp();
        auto *chooser = window.findChild<AppChooser *>();
        QVERIFY(chooser);
        // QTRY_VERIFY polls while events run, since the chooser may become visible only after the
        // event loop turns.
        QTRY_VERIFY(chooser->isVisible());
        QCOMPARE(chooser->windowModality(), Qt::WindowModal);
        QCOMPARE(chooser->confirmButton()->text(), QStringLiteral("Paste Into This App"));
        QCOMPARE(chooser->findChild<QLabel *>("message")->text(),
                 QStringLiteral("Ctrl+Return will paste the picture into the app you choose."));
        QTest::keyClicks(chooser->search(), "edit");
        // "edit" leaves only Editor, so the filter ignores case, as the capital E in "Editor"
        // shows.
        QCOMPARE(chooser->shownNames(), QStringList{"Editor"});
        // Return picks the one shown app: it becomes the destination and, not being suggested, is
        // added to the extras.
        QTest::keyClick(chooser->search(), Qt::Key_Return);
        QCOMPARE(Preferences::shared().stringValue("send.to"), std::optional<QString>("org.example.Editor"));
        QCOMPARE(Preferences::shared().stringList("send.extraApps"), std::optional<QStringList>(QStringList{"org.example.Editor"}));
        // The chooser goes away after a choice, which is polled because its removal may be
        // deferred to the event loop.
        QTRY_VERIFY(!window.findChild<AppChooser *>());
    }

    void keysWhileTheMenuIsOpen()
    {
        int sent = 0;
        QList<int> offered;
        bool captureTakesIt = false;
        // A static hook that every SendButton offers its shortcut keys to; returning true claims
        // the key so the button does nothing with it.
        SendButton::shortcutKeyHook = [&](int keyCode, quint64) {
            offered << keyCode;
            return captureTakesIt;
        };
        SendButton button;
        button.onSend = [&sent] { ++sent; };
        button.show();
        // showMenu does not return until the menu closes, so the key press is sent from a zero
        // timer that fires inside the menu's loop.
        QTimer::singleShot(0, &button, [&] {
            QTRY_VERIFY(button.menu()->isVisible());
            QTest::keyClick(button.menu(), Qt::Key_Return, Qt::ControlModifier);
        });
        button.showMenu();
        QCOMPARE(sent, 1);
        // The hook was offered Return exactly once before the button sent.
        QCOMPARE(offered, QList<int>{KeyCode::Return});
        // Sending also closed the menu, which let showMenu return.
        QVERIFY(!button.menu()->isVisible());

        captureTakesIt = true;
        QTimer::singleShot(0, &button, [&] {
            QTRY_VERIFY(button.menu()->isVisible());
            QTest::keyClick(button.menu(), Qt::Key_Return, Qt::ControlModifier);
            // The claimed key neither sends nor closes the menu, so the timer closes it to let
            // showMenu return.
            button.menu()->close();
        });
        button.showMenu();
        QCOMPARE(sent, 1);
        // Resetting the static hook keeps it from reaching later tests.
        SendButton::shortcutKeyHook = nullptr;
    }
};

QUILLET_TEST_MAIN(TestDestinations)
#include "tst_destinations.moc"
