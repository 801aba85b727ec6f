/*
 * Builds the application's menu bar from the MenuActions callbacks and the MenuOptions flags, and
 * keeps the menus and items its owner later retitles or shows. Each menu comes from addMenu, which
 * parents it to the bar, so the bar held in m_bar owns every menu and item. The capture and
 * Hotkeys menus record one item per CaptureAction in maps that the header's accessors expose. The
 * static hide and show commands work on the application's ordinary top-level windows and hand
 * other programs' windows to OtherWindows.
 */
#include "MainMenu.h"

#include "CaptureItems.h"
#include "MenuItems.h"
#include "MenuTexts.h"
#include "RecentMenu.h"

#include "app/ActivityLog.h"
#include "platform/OtherWindows.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

namespace {
// The settings sections in menu order: title and raw name.
const std::pair<const char *, const char *> sections[] = {
    {"Shortcuts", "shortcuts"}, {"Canvas", "canvas"},           {"General", "general"},
    {"Permissions", "permissions"}, {"Problem Reports", "reports"}, {"Contact", "contact"},
    {"Legal", "legal"},         {"About", "about"},
};

// A command that opens one settings section; empty when the settings cannot be opened.
std::function<void()> sectionOpener(const MenuActions &actions, const QString &section)
{
    // Returning an empty function keeps the command empty, instead of wrapping a callback that has
    // nothing to call.
    if (!actions.openSettingsSection)
        return {};
    // The callback and the section are captured by value, so the command does not depend on
    // actions once the menus are built.
    return [open = actions.openSettingsSection, section] { open(section); };
}

// The application's own ordinary windows (not menus, tooltips, the tray icon or the capture
// overlays, which no window manager keeps).
QList<QWindow *> ownWindows()
{
    QList<QWindow *> windows;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // Only plain windows and dialogs count; windows that bypass the window manager are left
        // out even when their type would pass.
        const Qt::WindowType type = window->type();
        if ((type == Qt::Window || type == Qt::Dialog) && !(window->flags() & Qt::X11BypassWindowManagerHint))
            windows.append(window);
    }
    return windows;
}

// The window of ours the user is in: the one with the keyboard, or the one a menu popped up from
// holds it (the menu itself has the focus while it is open, and is no window the window manager
// could bring forward); none when the user is in another program.
QWindow *frontWindow()
{
    const QList<QWindow *> own = ownWindows();
    // While a popup has the focus, its transient parent is the window it came from, so the chain
    // is climbed until one of our own windows is reached.
    for (QWindow *window = QGuiApplication::focusWindow(); window; window = window->transientParent())
        if (own.contains(window))
            return window;
    // This falls back to the widget layer's active window when the focus chain holds none of ours,
    // for example when no window has keyboard focus.
    if (QWidget *active = QApplication::activeWindow(); active && own.contains(active->windowHandle()))
        return active->windowHandle();
    return nullptr;
}
} // namespace

MainMenu::MainMenu(const MenuActions &actions, const MenuOptions &options, QObject *parent)
    : QObject(parent), m_bar(new QMenuBar)
{
    // addMenu appends, so this call order is the left-to-right order of the menus on the bar.
    buildAppMenu(actions, options);
    buildCaptureMenu(actions);
    buildSettingsMenu(actions);
    buildHotkeysMenu(actions);
    buildHelpMenu(actions, options);
}

MainMenu::~MainMenu() = default;

QMenu *MainMenu::addMenu(const QString &title)
{
    // The bar is the parent, so the menu is deleted with m_bar.
    QMenu *menu = MenuItems::withTooltips(new QMenu(title, m_bar.get()));
    m_bar->addMenu(menu);
    return menu;
}

void MainMenu::hideApplication()
{
    // Windows that are hidden or already minimised are skipped.
    for (QWindow *window : ownWindows())
        if (window->isVisible() && window->windowState() != Qt::WindowMinimized)
            window->showMinimized();
}

void MainMenu::showApplication()
{
    // The front window is read before any minimised window is restored, and it is then passed to
    // OtherWindows::showHidden.
    QWindow *front = frontWindow();
    for (QWindow *window : ownWindows())
        if (window->isVisible() && window->windowState() == Qt::WindowMinimized)
            window->showNormal();
    OtherWindows::showHidden(front);
}

void MainMenu::hideOthers()
{
    // The log line reports the count that hideOthers returns.
    const int hidden = OtherWindows::hideOthers();
    activityLog(QStringLiteral("hide others: asked the window manager to minimise %1 window(s)").arg(hidden));
}

void MainMenu::buildAppMenu(const MenuActions &actions, const MenuOptions &options)
{
    using namespace MenuItems;
    QMenu *menu = m_appMenu = addMenu(QStringLiteral("Quillet"));
    command(menu, QStringLiteral("About Quillet™"), actions.openAbout);
    command(menu, QStringLiteral("Report a Problem…"), actions.reportProblem);
    menu->addSeparator();
    command(menu, QStringLiteral("Settings…"), actions.openSettings, ctrl(Qt::Key_Comma));
    // The update item exists only when the update agent runs an updater, and the same holds for
    // "What's New…" in the Help menu.
    if (options.hasUpdater)
        command(menu, QStringLiteral("Check for Updates…"), actions.checkForUpdates);
    menu->addSeparator();
    command(menu, QStringLiteral("Hide Quillet™"), &MainMenu::hideApplication, ctrl(Qt::Key_H));
    // Other programs' windows are asked of the window manager, which only X11 has.
    command(menu, QStringLiteral("Hide Others"),
            OtherWindows::available() ? std::function<void()>(&MainMenu::hideOthers) : std::function<void()>(),
            ctrl(Qt::Key_H, Qt::AltModifier));
    command(menu, QStringLiteral("Show All"), &MainMenu::showApplication);
    menu->addSeparator();
    command(menu, QStringLiteral("Restart Quillet™"), actions.restart, {}, MenuTexts::restartTip);
    command(menu, QStringLiteral("Quit Quillet™"), actions.quit, ctrl(Qt::Key_Q));
    menu->addSeparator();
    versionLine(menu);
}

void MainMenu::buildCaptureMenu(const MenuActions &actions)
{
    QMenu *menu = m_captureMenu = addMenu(QStringLiteral("Capture"));
    for (CaptureAction action : CaptureActions::all) {
        // A separator is placed before the reopen item, splitting the actions in the order of
        // CaptureActions::all.
        if (action == CaptureAction::reopenLast)
            menu->addSeparator();
        // Each item is kept by action so that the owner can retitle it later.
        m_barActionItems[action] = CaptureItems::add(menu, action, actions, this);
    }
    MenuItems::command(menu, QStringLiteral("Open Image…"), actions.openImage,
                       MenuItems::ctrl(Qt::Key_O));
    menu->addSeparator();
    m_barRecentMenu = RecentMenu::create(menu);
    menu->addMenu(m_barRecentMenu);
}

void MainMenu::buildSettingsMenu(const MenuActions &actions)
{
    using namespace MenuItems;
    QMenu *menu = m_settingsMenu = addMenu(QStringLiteral("Settings"));
    // Each entry opens its section by raw name, for example "Problem Reports" opens "reports".
    for (const auto &[title, raw] : sections)
        command(menu, QString::fromUtf8(title), sectionOpener(actions, QString::fromUtf8(raw)));
    menu->addSeparator();
    toggle(menu, MenuTexts::dockTitle, MenuTexts::dockTip, QStringLiteral("dock.hidden"),
           actions.toggleDock);
    toggle(menu, MenuTexts::devTitle, MenuTexts::devTip, QStringLiteral("dev.captureSelf"),
           actions.toggleDevMode);
    // The ticks follow the preferences, which the settings window changes too.
    connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction *item : menu->actions())
            if (item->isCheckable())
                syncToggle(item);
    });
}

void MainMenu::buildHotkeysMenu(const MenuActions &actions)
{
    using namespace MenuItems;
    QMenu *menu = m_hotkeysMenu = addMenu(QStringLiteral("Hotkeys"));
    command(menu, QStringLiteral("Change Hotkey…"), actions.openShortcutSettings, {},
            MenuTexts::changeHotkeyTip);
    // The problem item starts with no text and stays hidden; the owner fills it in through
    // barProblemItem.
    m_barProblemItem = command(menu, QString(), actions.fixShortcuts);
    m_barProblemItem->setVisible(false);
    menu->addSeparator();
    // Every action's item opens the shortcut settings; only its title and tooltip differ.
    for (CaptureAction action : CaptureActions::all)
        m_hotkeyItems[action] = command(menu, CaptureActions::title(action),
                                        actions.openShortcutSettings, {},
                                        CaptureItems::hotkeyTooltip(action));
}

void MainMenu::buildHelpMenu(const MenuActions &actions, const MenuOptions &options)
{
    using namespace MenuItems;
    QMenu *menu = m_helpMenu = addMenu(QStringLiteral("Help"));
    command(menu, QStringLiteral("Onboarding…"), actions.openWelcome);
    if (options.hasUpdater)
        command(menu, QStringLiteral("What’s New…"), actions.showReleaseNotes);
    menu->addSeparator();
    command(menu, QStringLiteral("Report a Problem…"), actions.reportProblem);
    // This uses the same "contact" opener as the Settings menu, so it is empty whenever that one
    // is.
    command(menu, QStringLiteral("Contact…"), sectionOpener(actions, QStringLiteral("contact")));
}
