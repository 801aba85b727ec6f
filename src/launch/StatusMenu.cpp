/*
 * Builds the tray icon and its menu once and hands the owner the items it later changes. The
 * constructor fills the menu first, then makes the tray icon, attaches the glyph that colours it,
 * gives it the menu and opens the menu on a plain click as well. The menu belongs to a unique
 * pointer with no Qt parent, and the icon is a child of this object, so the destructor deletes the
 * icon explicitly while the menu still exists. The capture, recent, problem, last, dev and dock
 * items are kept as pointers for the owner.
 */
#include "StatusMenu.h"

#include "CaptureItems.h"
#include "MenuBarIcon.h"
#include "MenuItems.h"
#include "MenuTexts.h"
#include "RecentMenu.h"
#include "TrayGlyph.h"

#include "platform/IconTheme.h"
#include "platform/PointerPosition.h"
#include "platform/WindowFit.h"

#include <QAction>
#include <QImageReader>
#include <QPainter>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {
// Tooltip of the bold "Open" item at the top of the menu.
const QString openTip = QStringLiteral(
    "The canvas window if one is open, otherwise your latest capture with the recent ones beside "
    "it.");
// The desktop's keyboard icon; where its theme has none, our own in the menu's text colour.
QIcon keyboardIcon(const QMenu *menu)
{
    // A null icon means the desktop's theme has no icon by that name, so a tinted one is drawn
    // instead.
    const QIcon themed = IconTheme::icon(QStringLiteral("input-keyboard"));
    if (!themed.isNull())
        return themed;
    QIcon own;
    // One pixmap at 16 and one at 32 pixels, so the icon has a sharp picture at normal and at
    // double pixel density.
    for (int side : {16, 32}) {
        QImageReader reader(QStringLiteral(":/keyboard.svg")); // registered with the tray icon's picture
        reader.setScaledSize(QSize(side, side));
        QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        // SourceIn keeps the picture's alpha and replaces its colour with the fill, so the
        // keyboard's shape comes out wholly in the menu's text colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), menu->palette().color(QPalette::Text));
        p.end();
        own.addPixmap(QPixmap::fromImage(image));
    }
    return own;
}
} // namespace

StatusMenu::StatusMenu(const MenuActions &actions, const MenuOptions &options, QObject *parent)
    : QObject(parent), m_menu(MenuItems::withTooltips(new QMenu))
{
    build(actions, options);
    m_statusItem = new QSystemTrayIcon(this);
    // Drawn in the colour that reads on the panel, and again when the panel changes.
    m_glyph = new TrayGlyph(m_statusItem, [](const QColor &glyph) { return MenuBarIcon::icon(glyph); });
    m_statusItem->setToolTip(QStringLiteral("Quillet"));
    m_statusItem->setContextMenu(m_menu.get());
    // A click opens the menu too, as a right click does.
    connect(m_statusItem, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Trigger is a plain click. The visibility check keeps a second click from popping
                // the menu up again while it is already open.
                if (reason == QSystemTrayIcon::Trigger && !m_menu->isVisible())
                    WindowFit::popUp(m_menu.get(), PointerPosition::global().toPoint());
            });
}

// Without this delete the icon, a Qt child, would only go in the base destructor, after the menu
// member it shows had already been destroyed.
StatusMenu::~StatusMenu()
{
    // The icon goes before the menu it shows.
    delete m_statusItem;
}

void StatusMenu::build(const MenuActions &actions, const MenuOptions &options)
{
    using namespace MenuItems;
    QMenu *menu = m_menu.get();

    QAction *open = command(menu, QStringLiteral("Open Quillet™"), actions.openApp, {}, openTip);
    QFont semibold = open->font();
    // The demi-bold weight marks this item as the main command among the others.
    semibold.setWeight(QFont::DemiBold);
    open->setFont(semibold);
    // Shown at the menus' 16-point icon size, in the menu's text colour.
    open->setIcon(MenuBarIcon::icon(menu->palette().color(QPalette::Text)));
    QAction *hotkey = command(menu, QStringLiteral("Change Hotkey…"), actions.openShortcutSettings,
                              {}, MenuTexts::changeHotkeyTip);
    hotkey->setIcon(keyboardIcon(menu));
    menu->addSeparator();

    menu->addSection(QStringLiteral("Capture"));
    // The menu's order follows CaptureActions::all. A separator and the "Mark up" section go in
    // just before reopenLast, so it and every action after it land under "Mark up". Each item is
    // stored by its action, so a repeated action would keep only its last item.
    for (CaptureAction action : CaptureActions::all) {
        if (action == CaptureAction::reopenLast)
            menu->addSeparator(), menu->addSection(QStringLiteral("Mark up"));
        m_actionItems[action] = CaptureItems::add(menu, action, actions, this);
    }
    // Added after the loop, so it ends the last section the capture actions opened.
    command(menu, QStringLiteral("Open Image…"), actions.openImage, ctrl(Qt::Key_O));
    menu->addSeparator();

    // The recent captures are a submenu. The action that holds it is kept apart from the submenu
    // itself, so the owner can hide or retitle the entry and fill its contents separately.
    m_recentMenu = RecentMenu::create(menu);
    m_recentItem = menu->addMenu(m_recentMenu);
    menu->addSeparator();

    // The problem item starts with an empty title and hidden, until the owner gives it a title and
    // shows it.
    m_problemItem = command(menu, QString(), actions.fixShortcuts);
    m_problemItem->setVisible(false);
    m_lastItem = info(menu, QStringLiteral("No capture yet"));
    // The demo line is not kept: it never changes once built.
    if (options.demo)
        info(menu, QStringLiteral("Demo mode: made-up screen"));
    menu->addSeparator();

    m_devItem = toggle(menu, MenuTexts::devTitle, MenuTexts::devTip,
                       QStringLiteral("dev.captureSelf"), actions.toggleDevMode);
    m_dockItem = toggle(menu, MenuTexts::dockTitle, MenuTexts::dockTip,
                        QStringLiteral("dock.hidden"), actions.toggleDock);
    command(menu, QStringLiteral("Onboarding…"), actions.openWelcome);
    // The update and release-notes commands exist only where an updater is present.
    if (options.hasUpdater) {
        command(menu, QStringLiteral("Check for Updates…"), actions.checkForUpdates);
        command(menu, QStringLiteral("What’s New…"), actions.showReleaseNotes);
    }
    command(menu, QStringLiteral("Report a Problem…"), actions.reportProblem, {},
            MenuTexts::reportTip);
    command(menu, QStringLiteral("Settings…"), actions.openSettings, ctrl(Qt::Key_Comma));
    command(menu, QStringLiteral("Restart Quillet™"), actions.restart, {}, MenuTexts::restartTip);
    command(menu, QStringLiteral("Quit Quillet™"), actions.quit, ctrl(Qt::Key_Q));
    menu->addSeparator();
    // The version line closes the menu, after its own separator.
    versionLine(menu);
}
