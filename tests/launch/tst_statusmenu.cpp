/*
 * Checks the tray's status menu and the menu bar built by Menus, row by row, through a
 * HotKeyCenter that registers shortcuts with a FakeKeyGrabber and a MemoryShortcutStore. Recorder
 * hands Menus a MenuActions whose callbacks only note what was asked, so a test triggers items and
 * compares the notes. rows() flattens a menu into strings, so most checks are one comparison
 * against an expected list. init() clears the preferences, the Recents folder, the grabber's taken
 * combinations and the recorder before each test, so every build() starts from fresh preferences
 * and an empty history.
 */
#include "TestEnv.h"

#include "app/HotKeyCenter.h"
#include "app/Updates.h"
#include "history/Recents.h"
#include "launch/MainMenu.h"
#include "launch/MenuBarIcon.h"
#include "app/MenuKeyEquivalents.h"
#include "launch/MenuKeyStyle.h"
#include "launch/MenuTracking.h"
#include "launch/Menus.h"
#include "launch/RecentMenu.h"
#include "launch/RecentThumbs.h"
#include "launch/StatusMenu.h"
#include "platform/KeyTable.h"
#include "platform/Preferences.h"
#include "platform/fake/FakeKeyGrabber.h"
#include "platform/fake/MemoryShortcutStore.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QMenuBar>
#include <QSystemTrayIcon>

#include <memory>

namespace {
// With key code 19 these flags show as "Ctrl+Shift+2": Command is spelled Ctrl in these menus.
constexpr quint64 ctrlShift = EventFlag::Command | EventFlag::Shift;
// Control is spelled Super, so this is the "Ctrl+Shift+Super+2" of "Capture area to clipboard".
constexpr quint64 ctrlShiftSuper = ctrlShift | EventFlag::Control;

// One line per row: "---" for a separator, "[title]" for a section, "title" for an item;
// "(hidden)" marks a hidden row, "*" a disabled one, and the key equivalent follows a "|".
QStringList rows(const QMenu *menu)
{
    // Each part is appended in a fixed order (title, " *", " | key", " (hidden)"), which the
    // expected lists rely on.
    QStringList out;
    for (const QAction *item : menu->actions()) {
        QString row;
        if (item->isSeparator())
            row = item->text().isEmpty() ? QStringLiteral("---") : "[" + item->text() + "]";
        else
            row = item->text();
        // Separators are never marked disabled, so "---" and "[title]" rows stay bare.
        if (!item->isSeparator() && !item->isEnabled())
            row += QStringLiteral(" *");
        // The shortcut goes through respelled in the same tab-prefixed form that an item's key
        // column has, and mid(1) drops the tab again.
        if (!item->shortcut().isEmpty())
            row += " | " + MenuKeyStyle::respelled(QStringLiteral("\t") + item->shortcut().toString(QKeySequence::NativeText)).mid(1);
        // An empty, disabled, hidden item comes out as " * (hidden)", as the shortcut problem row
        // does when nothing is wrong.
        if (!item->isVisible())
            row += QStringLiteral(" (hidden)");
        out << row;
    }
    return out;
}

// Looks only at the menu's own actions, not those of its submenus, and returns the first one whose
// text matches exactly, or nullptr.
QAction *find(const QMenu *menu, const QString &text)
{
    for (QAction *item : menu->actions())
        if (item->text() == text)
            return item;
    return nullptr;
}

// Every command filled except those of windows that are not built (settings, welcome, reports).
// Hide Others needs a window manager, which the offscreen platform lacks: it is disabled here.
struct Recorder {
    // Every callback of actions() that records appends here in the order it ran.
    QStringList calls;
    QList<bool> menuOpen;
    // Menus gets the address of this member, so a test may set the hook after build() and Menus
    // sees it; init() assigns a fresh Recorder into the same object, so the address stays good.
    std::function<bool(int, quint64)> hook;
    QPointer<QMenu> tracked;
    // All callbacks capture this, so they write into the recorder of the test object however often
    // Menus is rebuilt.
    MenuActions actions()
    {
        MenuActions a;
        auto note = [this](const QString &name) { return [this, name] { calls << name; }; };
        // The call is noted with the action's raw value, for example "capture fullScreenToCanvas".
        a.capture = [this](CaptureAction action) { calls << "capture " + CaptureActions::rawValue(action); };
        a.openApp = note("openApp");
        a.openImage = note("openImage");
        a.reopen = [this](const QString &id) { calls << "reopen " + id; };
        a.togglePause = note("togglePause");
        a.clearHistory = note("clearHistory");
        a.showHistoryFolder = note("showHistoryFolder");
        a.fixShortcuts = note("fixShortcuts");
        // This one flips the real preference instead of noting a call, so a test can check the dev
        // item's tick after triggering it.
        a.toggleDevMode = [this] {
            Preferences::shared().setValue("dev.captureSelf",
                                           !Preferences::shared().boolValue("dev.captureSelf").value_or(false));
        };
        a.toggleDock = note("toggleDock");
        a.checkForUpdates = note("checkForUpdates");
        a.showReleaseNotes = note("showReleaseNotes");
        a.restart = note("restart");
        a.quit = note("quit");
        a.statusMenuOpen = [this](bool open) { menuOpen << open; };
        a.shortcutKeyHook = &hook;
        a.trackedMenu = &tracked;
        return a;
    }
};

// Writes a history entry folder named by id, holding canvas.json and its shot, plus a thumbnail
// when withThumb is set, and dates canvas.json to date.
void writeEntry(const QString &id, const QDateTime &date, bool withThumb)
{
    const QString folder = Recents::folder() + "/" + id;
    QVERIFY(QDir().mkpath(folder));
    QFile canvas(folder + "/canvas.json");
    QVERIFY(canvas.open(QIODevice::WriteOnly));
    // One shot with its picture: an entry opens only with a shot file it can read.
    Recents::Saved saved;
    saved.created = date;
    saved.markup = Markup::single(QRectF(0, 0, 20, 10), QSizeF(20, 10), 1);
    // The same key names both the shot's scale and its file "shot-<key>.png".
    const QString key = Recents::uuidText(saved.markup.shots.first().id);
    saved.scales = QHash<QString, double>{{key, 1.0}};
    // If encoding fails, an empty canvas.json is written.
    canvas.write(saved.encode().value_or(QByteArray()));
    canvas.close();
    QImage shot(20, 10, QImage::Format_RGB32);
    shot.fill(Qt::white);
    QVERIFY(shot.save(folder + "/shot-" + key + ".png"));
    if (withThumb) {
        QImage thumb(216, 108, QImage::Format_RGB32);
        thumb.fill(Qt::darkCyan);
        QVERIFY(thumb.save(folder + "/thumb.png"));
    }
    // The file is opened again only to set its time, which is the last thing done to canvas.json
    // so that no later write moves it.
    QVERIFY(canvas.open(QIODevice::ReadWrite));
    QVERIFY(canvas.setFileTime(date, QFileDevice::FileModificationTime));
}
} // namespace

class TestStatusMenu : public QObject
{
    Q_OBJECT

    FakeKeyGrabber grabber;
    MemoryShortcutStore store;
    std::unique_ptr<HotKeyCenter> hotKeys;
    Recorder recorder;

    // A fresh HotKeyCenter is built and registered each time, so any combination in
    // grabber.heldByOthers must be added before this call to show up as a problem.
    std::unique_ptr<Menus> build(MenuOptions options = {})
    {
        hotKeys = std::make_unique<HotKeyCenter>(grabber, store);
        hotKeys->registerAll();
        return std::make_unique<Menus>(*hotKeys, recorder.actions(), options);
    }

private slots:
    void init()
    {
        // Removing these keys brings back the defaults the "fresh preferences" lists expect.
        for (const char *key : {"history.paused", "dev.captureSelf", "dock.hidden"})
            Preferences::shared().remove(key);
        for (CaptureAction action : CaptureActions::all)
            Preferences::shared().remove(HotKeyCenter::preferenceKey(action));
        QDir(Recents::folder()).removeRecursively();
        grabber.heldByOthers.clear();
        recorder = Recorder();
    }

    void statusMenuRowsWithFreshPreferences()
    {
        // A fresh build: default shortcuts registered, no history, no settings, welcome or report
        // windows.
        auto menus = build();
        const QString version = Updates::versionLine();
        // Items of windows that are not built end in " *"; the hidden problem row comes after the
        // second separator, and the version line closes the menu, disabled.
        const QStringList expected = {
            "Open Quillet™",
            "Change Hotkey… *",
            "---",
            "[Capture]",
            "Capture area | Ctrl+Shift+2",
            "Capture full screen",
            "Capture area to clipboard | Ctrl+Shift+Super+2",
            "Capture last area again",
            "---",
            "[Mark up]",
            "Reopen last capture",
            "Mark up clipboard image",
            "Open Image… | Ctrl+O",
            "---",
            "Recent",
            "---",
            " * (hidden)",
            "No capture yet *",
            "---",
            "Dev Mode: Capture Quillet™ Itself",
            "Hide App from taskbar",
            "Onboarding… *",
            "Report a Problem… *",
            "Settings… * | Ctrl+,",
            "Restart Quillet™",
            "Quit Quillet™ | Ctrl+Q",
            "---",
            version + " *",
        };
        QCOMPARE(rows(menus->statusMenu().menu()), expected);
        // The theme here has no keyboard icon: ours stands in.
        QVERIFY(!menus->statusMenu().menu()->actions().at(1)->icon().isNull());

        StatusMenu &status = menus->statusMenu();
        // Menus and StatusMenu hand out the same last item.
        QCOMPARE(menus->lastItem(), status.lastItem());
        QCOMPARE(status.menu()->actions().constLast()->toolTip(), Updates::buildLine());
        QCOMPARE(status.dockItem()->toolTip(),
                 "Quillet™ normally stays in the taskbar while it runs. With this on it lives in "
                 "the tray, and shows in the taskbar only while a canvas window is open.");
        QCOMPARE(status.statusItem()->toolTip(), "Quillet");
        QVERIFY(status.statusItem()->icon().isMask());
        QVERIFY(status.menu()->toolTipsVisible());
        // An item's data holds its action's raw value; triggering reads it back to choose the
        // capture.
        QCOMPARE(status.actionItems().at(CaptureAction::repeatLastArea)->data().toString(),
                 "repeatLastArea");
        QVERIFY(status.recentItem()->menu() == status.recentMenu());
        QCOMPARE(status.recentMenu()->title(), "Recent");
    }

    void mainMenuRowsWithFreshPreferences()
    {
        // The menu bar's top-level titles are checked first, then each menu's rows.
        auto menus = build();
        MainMenu &main = menus->mainMenu();
        QStringList titles;
        for (QAction *item : main.menuBar()->actions())
            titles << item->text();
        QCOMPARE(titles, QStringList({"Quillet", "Capture", "Settings", "Hotkeys", "Help"}));

        QCOMPARE(rows(main.appMenu()),
                 QStringList({"About Quillet™ *", "Report a Problem… *", "---",
                              "Settings… * | Ctrl+,", "---", "Hide Quillet™ | Ctrl+H",
                              "Hide Others * | Ctrl+Alt+H", "Show All", "---", "Restart Quillet™",
                              "Quit Quillet™ | Ctrl+Q", "---", Updates::versionLine() + " *"}));
        QCOMPARE(rows(main.captureMenu()),
                 QStringList({"Capture area | Ctrl+Shift+2", "Capture full screen",
                              "Capture area to clipboard | Ctrl+Shift+Super+2",
                              "Capture last area again", "---", "Reopen last capture",
                              "Mark up clipboard image", "Open Image… | Ctrl+O", "---", "Recent"}));
        QCOMPARE(rows(main.settingsMenu()),
                 QStringList({"Shortcuts *", "Canvas *", "General *", "Permissions *",
                              "Problem Reports *", "Contact *", "Legal *", "About *", "---",
                              "Hide App from taskbar", "Dev Mode: Capture Quillet™ Itself"}));
        // Every hotkey row is disabled and shows the combination after two spaces, or "not set".
        QCOMPARE(rows(main.hotkeysMenu()),
                 QStringList({"Change Hotkey… *", " * (hidden)", "---",
                              "Capture area:  Ctrl+Shift+2 *", "Capture full screen:  not set *",
                              "Capture area to clipboard:  Ctrl+Shift+Super+2 *",
                              "Capture last area again:  not set *",
                              "Reopen last capture:  not set *",
                              "Mark up clipboard image:  not set *"}));
        QCOMPARE(main.hotkeyItems().at(CaptureAction::areaToClipboard)->toolTip(),
                 "Select an area; it goes straight to the clipboard.");
        QCOMPARE(rows(main.helpMenu()),
                 QStringList({"Onboarding… *", "---", "Report a Problem… *", "Contact… *"}));
    }

    // A taken combination loses its key column in the capture rows, gets ", not working" in the
    // Hotkeys menu, and the problem line counts the failures: one is singular, two plural.
    void shortcutProblems_data()
    {
        QTest::addColumn<bool>("areaTaken");
        QTest::addColumn<bool>("clipboardTaken");
        QTest::addColumn<QString>("areaRow");
        QTest::addColumn<QString>("areaHotkey");
        QTest::addColumn<QString>("problem");
        QTest::newRow("fresh") << false << false << "Capture area | Ctrl+Shift+2"
                               << "Capture area:  Ctrl+Shift+2" << QString();
        QTest::newRow("taken by another application")
            << true << false << "Capture area" << "Capture area:  Ctrl+Shift+2, not working"
            << "A shortcut does not work. Fix it…";
        QTest::newRow("two problems") << true << true << "Capture area"
                                      << "Capture area:  Ctrl+Shift+2, not working"
                                      << "2 shortcuts do not work. Fix them…";
    }

    void shortcutProblems()
    {
        QFETCH(bool, areaTaken);
        QFETCH(bool, clipboardTaken);
        QFETCH(QString, areaRow);
        QFETCH(QString, areaHotkey);
        QFETCH(QString, problem);
        if (areaTaken)
            grabber.heldByOthers.append({19, ctrlShift});
        if (clipboardTaken)
            grabber.heldByOthers.append({19, ctrlShiftSuper});
        auto menus = build();
        // Row 4 is the first capture item of the status menu, after the two top items, a separator
        // and the "[Capture]" section.
        QCOMPARE(rows(menus->statusMenu().menu()).at(4), areaRow);
        QCOMPARE(rows(menus->mainMenu().captureMenu()).at(0), areaRow);
        QCOMPARE(menus->mainMenu().hotkeyItems().at(CaptureAction::areaToCanvas)->text(), areaHotkey);
        for (QAction *item :
             {menus->statusMenu().problemItem(), menus->mainMenu().barProblemItem()}) {
            QCOMPARE(item->text(), problem);
            QCOMPARE(item->isVisible(), !problem.isEmpty());
            // A visible problem line is enabled; a hidden one is disabled as well.
            QCOMPARE(item->isEnabled(), item->isVisible()); // a hidden item is disabled too
        }
        // The taken clipboard shortcut shows no key column in its text either.
        if (clipboardTaken)
            QCOMPARE(menus->statusMenu().actionItems().at(CaptureAction::areaToClipboard)->text(),
                     "Capture area to clipboard");

        // The problem line runs the fix.
        menus->statusMenu().problemItem()->trigger();
        // Unlike a capture, the fix is noted at once, before any event loop runs.
        QCOMPARE(recorder.calls, QStringList({"fixShortcuts"}));
    }

    // A shortcut on a key of more than one character (F5, Space) is no key equivalent of the
    // item, yet shows in the menu's key column (after the tab), spelled as everywhere else.
    void shortcutWithoutOneCharacterKeyIsShownInTheKeyColumn()
    {
        // The shortcuts are set one by one and never registered; key code 96 shows as F5 and 49 as
        // Space.
        hotKeys = std::make_unique<HotKeyCenter>(grabber, store);
        hotKeys->setShortcut(Shortcut{96, {}, "F5"}, CaptureAction::areaToCanvas);
        hotKeys->setShortcut(Shortcut{49, Shortcut::Command, "Space"}, CaptureAction::reopenLast);
        hotKeys->setShortcut(Shortcut{49, Shortcut::Control, "Space"}, CaptureAction::repeatLastArea);
        Menus menus(*hotKeys, recorder.actions(), {});
        QAction *area = menus.statusMenu().actionItems().at(CaptureAction::areaToCanvas);
        QCOMPARE(area->text(), "Capture area\tF5");
        // A key of more than one character gets no QKeySequence: the spelling lives only in the
        // text after the tab.
        QVERIFY(area->shortcut().isEmpty());
        QCOMPARE(menus.mainMenu().barActionItems().at(CaptureAction::reopenLast)->text(),
                 "Reopen last capture\tCtrl+Space");
        QAction *again = menus.statusMenu().actionItems().at(CaptureAction::repeatLastArea);
        // Shortcut::Control is spelled Super and Shortcut::Command Ctrl, as in the default rows.
        QCOMPARE(again->text(), "Capture last area again\tSuper+Space");
        QVERIFY(again->shortcut().isEmpty());
        // respelled leaves text that is already spelled this way unchanged.
        QCOMPARE(MenuKeyStyle::respelled(again->text()), again->text());
        QCOMPARE(MenuKeyStyle::respelled(area->text()), area->text());
        QCOMPARE(menus.mainMenu().hotkeyItems().at(CaptureAction::areaToCanvas)->text(),
                 "Capture area:  F5");
    }

    void openingACaptureMenuRegistersAgain()
    {
        auto menus = build();
        QVERIFY(grabber.holds(19, ctrlShift));
        // Another client takes the combination while the menus are closed: the next opening
        // of the status menu, "Capture" or "Hotkeys" finds out and says so.
        hotKeys.reset(new HotKeyCenter(grabber, store));
        grabber.heldByOthers.append({19, ctrlShift});
        hotKeys->registerAll();
        menus = std::make_unique<Menus>(*hotKeys, recorder.actions(), MenuOptions{});
        // Clearing the list before the menu opens lets the next registration succeed, which is
        // what aboutToShow is checked to find out.
        grabber.heldByOthers.clear();
        QVERIFY(menus->statusMenu().problemItem()->isVisible());
        // Emitting aboutToShow stands for opening the menu; no window is shown.
        emit menus->mainMenu().hotkeysMenu()->aboutToShow();
        QVERIFY(!menus->statusMenu().problemItem()->isVisible());
        QCOMPARE(menus->mainMenu().hotkeyItems().at(CaptureAction::areaToCanvas)->text(),
                 "Capture area:  Ctrl+Shift+2");

        QMenu *status = menus->statusMenu().menu();
        // Set after the menus are built, so only the refresh on opening can tick the dock item.
        Preferences::shared().setValue("dock.hidden", true);
        emit status->aboutToShow();
        QVERIFY(menus->statusMenu().dockItem()->isChecked());
        emit status->aboutToHide();
        // The status menu reports opening and closing: true on show, then false on hide.
        QCOMPARE(recorder.menuOpen, QList<bool>({true, false}));
    }

    void captureItemRunsTheCaptureAfterTheMenuCloses()
    {
        auto menus = build();
        // The capture runs after the menu closes, so nothing is noted yet and QTRY waits for it.
        menus->mainMenu().barActionItems().at(CaptureAction::fullScreenToCanvas)->trigger();
        QVERIFY(recorder.calls.isEmpty()); // not at once: the menu closes first
        QTRY_COMPARE(recorder.calls, QStringList({"capture fullScreenToCanvas"}));

        // An item whose data names no action does nothing.
        QAction *item = menus->statusMenu().actionItems().at(CaptureAction::areaToCanvas);
        // Data naming no capture action makes the trigger a no-op.
        item->setData(QStringLiteral("nothing"));
        item->trigger();
        // Long enough for a queued capture to have been noted if one had been started.
        QTest::qWait(250);
        QCOMPARE(recorder.calls.size(), 1);

        // The dev item runs toggleDevMode, which flips the preference from its default false to
        // true.
        menus->statusMenu().devItem()->trigger();
        QVERIFY(Preferences::shared().boolValue("dev.captureSelf").value_or(false));
        QVERIFY(menus->statusMenu().devItem()->isChecked());
    }

    void recentMenu_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QStringList>("statusRows");
        // Every Recent submenu ends with these history commands, paused or not.
        const QStringList tail = {"---", "Pause History", "Clear History…",
                                  "Show in the File Manager"};
        QTest::newRow("empty") << 0 << false << (QStringList{"No captures yet *"} + tail);
        QTest::newRow("empty and paused") << 0 << true << (QStringList{"History is paused *"} + tail);
        // Entries take Ctrl+1, Ctrl+2 and Ctrl+3 in menu order; T0 to T2 stand for titles known
        // only when the entries are written.
        QTest::newRow("three entries")
            << 3 << false << (QStringList{"T0 | Ctrl+1", "T1 | Ctrl+2", "T2 | Ctrl+3"} + tail);
        QTest::newRow("three entries, paused")
            << 3 << true << (QStringList{"T0 | Ctrl+1", "T1 | Ctrl+2", "T2 | Ctrl+3"} + tail);
    }

    void recentMenu()
    {
        QFETCH(int, entries);
        QFETCH(bool, paused);
        QFETCH(QStringList, statusRows);
        Preferences::shared().setValue("history.paused", paused);
        const QDateTime now = QDateTime::currentDateTime();
        QStringList ids, titles;
        for (int i = 0; i < entries; ++i) {
            // Newest first; the second has no thumbnail.
            const QDateTime date = now.addSecs(-600 * (i + 1));
            // For i = 0 this gives "20261200-101010-AAAA".
            ids << QStringLiteral("2026120%1-101010-AAAA").arg(i);
            writeEntry(ids.last(), date, i != 1);
            // The title is built from the modification time read back from canvas.json, the same
            // time the menu works from.
            titles << RecentMenu::title(QFileInfo(Recents::folder() + "/" + ids.last() + "/canvas.json").lastModified(), now);
        }
        // Replace each placeholder with the title written for that entry.
        for (int i = 0; i < entries; ++i)
            statusRows.replaceInStrings(QStringLiteral("T%1").arg(i), titles.at(i));

        auto menus = build();
        QMenu *recent = menus->statusMenu().recentMenu();
        emit recent->aboutToShow();
        // Waits for the thumbnail reads, so the icons are in place before rows and icons are
        // checked.
        RecentThumbs::waitForReads();
        QCOMPARE(rows(recent), statusRows);
        QCOMPARE(find(recent, "Pause History")->isChecked(), paused);
        for (int i = 0; i < entries; ++i) {
            QAction *item = recent->actions().at(i);
            QCOMPARE(item->data().toString(), ids.at(i));
            // Entry 1 was written without a thumbnail, so only its icon is null.
            QCOMPARE(item->icon().isNull(), i == 1);
            if (i != 1) {
                // A 216 by 108 thumbnail is asked for at 108 by 54 and comes back at that
                // device-independent size.
                const QPixmap thumb = item->icon().pixmap(QSize(108, 54));
                QCOMPARE(thumb.deviceIndependentSize().toSize(), QSize(108, 54));
            }
        }
        // The menu bar's twin has no keys.
        QMenu *barRecent = menus->mainMenu().barRecentMenu();
        emit barRecent->aboutToShow();
        for (QAction *item : barRecent->actions())
            QVERIFY(item->shortcut().isEmpty());
        // The bar's Recent menu has the same rows, only without keys.
        QCOMPARE(barRecent->actions().size(), recent->actions().size());
        // Painting rows with thumbnails works and leaves room for them.
        QVERIFY(!recent->grab().isNull());
        // With entries, the first row is at least as tall as a 54-pixel thumbnail.
        if (entries)
            QVERIFY(recent->actionGeometry(recent->actions().at(0)).height() >= 54);

        find(recent, "Clear History…")->trigger();
        QCOMPARE(recorder.calls, QStringList({"clearHistory"}));
        if (entries) {
            // Index 2 is the oldest entry; reopening is queued, so QTRY waits for the note.
            recent->actions().at(2)->trigger();
            QTRY_COMPARE(recorder.calls.last(), "reopen " + ids.at(2));
        }
        // Filling again does not pile rows up.
        emit recent->aboutToShow();
        // A second aboutToShow rebuilds the rows instead of adding to them.
        QCOMPARE(recent->actions().size(), statusRows.size());
    }

    void recentTitles()
    {
        // A fixed locale and now make the titles exact: the same day shows only the time, the day
        // before "Yesterday", older dates the full date with its year.
        const QLocale locale(QLocale::English, QLocale::UnitedStates);
        const QDateTime now(QDate(2026, 3, 4), QTime(15, 0));
        QCOMPARE(RecentMenu::title(QDateTime(QDate(2026, 3, 4), QTime(9, 5)), now, locale), "9:05 AM");
        QCOMPARE(RecentMenu::title(QDateTime(QDate(2026, 3, 3), QTime(14, 30)), now, locale),
                 "Yesterday, 2:30 PM");
        QCOMPARE(RecentMenu::title(QDateTime(QDate(2025, 12, 24), QTime(8, 0)), now, locale),
                 "Dec 24, 2025, 8:00 AM");
    }

    void options_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::addColumn<bool>("updater");
        QTest::newRow("plain") << false << false;
        QTest::newRow("demo") << true << false;
        QTest::newRow("updater") << false << true;
    }

    void options()
    {
        QFETCH(bool, demo);
        QFETCH(bool, updater);
        // MenuOptions is brace-initialised, demo first and the updater second.
        auto menus = build({demo, updater});
        const QStringList status = rows(menus->statusMenu().menu());
        // The demo row, when there is one, follows the "No capture yet" row directly.
        const qsizetype last = status.indexOf("No capture yet *");
        QCOMPARE(status.at(last + 1) == "Demo mode: made-up screen *", demo);
        QCOMPARE(status.contains("Check for Updates…"), updater);
        QCOMPARE(status.contains("What’s New…"), updater);
        // "What’s New…" sits right after "Check for Updates…".
        if (updater)
            QCOMPARE(status.indexOf("What’s New…"), status.indexOf("Check for Updates…") + 1);
        QCOMPARE(rows(menus->mainMenu().appMenu()).contains("Check for Updates…"), updater);
        QCOMPARE(rows(menus->mainMenu().helpMenu()).contains("What’s New…"), updater);
    }

    void settingsSectionsOnceTheSettingsExist()
    {
        hotKeys = std::make_unique<HotKeyCenter>(grabber, store);
        // With openSettingsSection set, the settings rows are enabled and each names its section,
        // for example "Problem Reports" opens "reports".
        MenuActions actions = recorder.actions();
        actions.openSettingsSection = [this](const QString &section) {
            recorder.calls << "section " + section;
        };
        Menus menus(*hotKeys, actions, {});
        QMenu *settings = menus.mainMenu().settingsMenu();
        find(settings, "Problem Reports")->trigger();
        find(settings, "Legal")->trigger();
        find(menus.mainMenu().helpMenu(), "Contact…")->trigger();
        QCOMPARE(recorder.calls,
                 QStringList({"section reports", "section legal", "section contact"}));
        for (QAction *item : settings->actions())
            QVERIFY(item->isSeparator() || item->isEnabled());

        // The ticks follow the preferences each time the menu opens.
        QAction *dock = find(settings, "Hide App from taskbar");
        QVERIFY(!dock->isChecked());
        Preferences::shared().setValue("dock.hidden", true);
        emit settings->aboutToShow();
        QVERIFY(dock->isChecked());
    }

    void keyEquivalents()
    {
        auto menus = build();
        int hookCalls = 0;
        // The hook stands for the capture shortcuts: it claims only key 19 with Ctrl+Shift and
        // counts how often it is asked.
        recorder.hook = [&](int keyCode, quint64 flags) {
            ++hookCalls;
            return keyCode == 19 && flags == ctrlShift;
        };
        QMenu *capture = menus->mainMenu().captureMenu();
        QMenu *status = menus->statusMenu().menu();

        // Asked of "Capture" with no menu tracked: the item answers, the hook is not asked and
        // is back in its slot afterwards.
        QCOMPARE(menus->menuHasKeyEquivalent(capture, 19, ctrlShift),
                 menus->mainMenu().barActionItems().at(CaptureAction::areaToCanvas));
        QCOMPARE(hookCalls, 0);
        // After the lookup the hook is still set, not left empty.
        QVERIFY(bool(recorder.hook));
        // Asked of the status menu: the capture shortcut wins.
        QCOMPARE(menus->menuHasKeyEquivalent(status, 19, ctrlShift), nullptr);
        QCOMPARE(hookCalls, 1);
        // While a menu is tracked, the main menu asks the hook too.
        recorder.tracked = capture;
        QCOMPARE(menus->menuHasKeyEquivalent(capture, 19, ctrlShift), nullptr);
        QCOMPARE(hookCalls, 2);
        recorder.tracked = nullptr;

        // Plain matching: other bits ignored, every modifier bit compared, disabled rows skipped.
        QCOMPARE(matchKeyEquivalent(capture, 31, EventFlag::Command | (1ull << 16), {}),
                 find(capture, "Open Image…"));
        // Adding Shift makes the modifiers differ, so nothing matches.
        QCOMPARE(matchKeyEquivalent(capture, 31, EventFlag::Command | EventFlag::Shift, {}), nullptr);
        QCOMPARE(matchKeyEquivalent(capture, 19, ctrlShiftSuper, {}),
                 menus->mainMenu().barActionItems().at(CaptureAction::areaToClipboard));
        QAction *settings = find(status, "Settings…");
        // "Settings…" has Ctrl+, but stays disabled until a test enables it.
        QCOMPARE(matchKeyEquivalent(status, 43, EventFlag::Command, {}), nullptr); // disabled
        settings->setEnabled(true);
        QCOMPARE(matchKeyEquivalent(status, 43, EventFlag::Command, {}), settings);
        // Items of submenus do not answer for their parent.
        emit menus->statusMenu().recentMenu()->aboutToShow();
        QCOMPARE(matchKeyEquivalent(status, 18, EventFlag::Command, {}), nullptr);
    }

    // With our menu open, the keys go through the menus first: a capture shortcut starts the
    // capture and chooses no item, an item's own key runs it once and closes the menu.
    void keysWhileTheStatusMenuIsOpen()
    {
        auto menus = build();
        // MenuTracking keeps recorder.tracked pointing at the open menu and empties it when the
        // menu closes.
        MenuTracking tracking(recorder.tracked);
        int hookCalls = 0;
        recorder.hook = [&](int keyCode, quint64 flags) {
            ++hookCalls;
            return keyCode == 19 && flags == ctrlShift;
        };
        QMenu *status = menus->statusMenu().menu();
        QAction *settings = find(status, "Settings…");
        // Enabled so that its own Ctrl+, can choose it.
        settings->setEnabled(true);
        QSignalSpy chosen(settings, &QAction::triggered);

        status->popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(status));
        QCOMPARE(recorder.tracked.data(), status);
        // Ctrl+Shift+2 goes to the hook once and triggers no item; the menu stays open.
        QTest::keyClick(status, Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(hookCalls, 1);
        QCOMPARE(chosen.size(), 0);

        // The item's own key triggers it exactly once and closes the menu.
        QTest::keyClick(status, Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(chosen.size(), 1);
        QTRY_VERIFY(!status->isVisible());
        QVERIFY(recorder.tracked.isNull());

        status->popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(status));
        // Escape closes the menu without choosing anything, and tracking ends again.
        QTest::keyClick(status, Qt::Key_Escape);
        QTRY_VERIFY(!status->isVisible());
        QCOMPARE(chosen.size(), 1);
        QVERIFY(recorder.tracked.isNull());
    }

    void trayIcon()
    {
        // Our own picture from the resources; the drawing when the resource is missing.
        const QImage resource = MenuBarIcon::image(2.0);
        // At a scale of 2 the icon image is 36 by 36 pixels, from the resource, and differs from
        // the drawing.
        QCOMPARE(resource.size(), QSize(36, 36));
        QVERIFY(resource != MenuBarIcon::drawn(2.0));
        QVERIFY(qAlpha(resource.pixel(2, 8)) > 0); // the frame's left edge

        // A path to a missing file makes image() fall back to the drawing; the empty path
        // afterwards brings the resource back for later tests.
        MenuBarIcon::setResourcePathForTesting(QDir::temp().filePath("no-such-icon.svg"));
        const QImage drawn = MenuBarIcon::image(2.0);
        MenuBarIcon::setResourcePathForTesting({});
        QCOMPARE(drawn, MenuBarIcon::drawn(2.0));
        QCOMPARE(drawn.size(), QSize(36, 36));
        QCOMPARE(drawn.pixelColor(0, 35).alpha(), 0);          // outside every stroke
        QCOMPARE(drawn.pixelColor(3, 12), QColor(Qt::black));  // the frame's left side
        QCOMPARE(drawn.pixelColor(20, 20), QColor(Qt::black)); // the arrow head
        QCOMPARE(drawn.pixelColor(30, 30), QColor(Qt::black)); // the arrow's shaft
        // The tray icon is a mask, like the status item's icon.
        QVERIFY(MenuBarIcon::icon().isMask());
    }
};

QUILLET_TEST_MAIN(TestStatusMenu)
#include "tst_statusmenu.moc"
