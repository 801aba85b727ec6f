#include "RecentMenu.h"

#include "MenuActions.h"
#include "MenuItems.h"
#include "RecentThumbs.h"
#include "ThumbnailMenuStyle.h"
#include "app/PreferenceReaders.h"
#include "app/StillPointer.h"
#include "history/Recents.h"
#include "platform/MenuFitStyle.h"
#include "platform/PointerPosition.h"
#include "platform/Preferences.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int openDelayMs = 150;

// The screen a menu opens on: its parent menu's when that is open (a submenu opens beside it),
// else the pointer's.
QScreen *screenOf(const QMenu *menu)
{
    if (const QWidget *parent = menu->parentWidget(); parent && parent->isVisible()) {
        if (QScreen *screen = QGuiApplication::screenAt(parent->geometry().center()))
            return screen;
    }
    if (QScreen *screen = QGuiApplication::screenAt(PointerPosition::global().toPoint()))
        return screen;
    return menu->screen();
}

// Lowers the rows' thumbnails (never below the style's least height) until the menu fits the
// height a menu has on its screen (in the free part of it); a menu that still does not fit scrolls.
void fitScreen(QMenu *menu, const QList<QAction *> &rows)
{
    auto *style = dynamic_cast<ThumbnailMenuStyle *>(menu->style());
    QScreen *screen = screenOf(menu);
    if (!style || !screen || rows.isEmpty())
        return;
    const int room = MenuFitStyle::area(screen, menu).height();
    // Each row gives up an equal share; rows that reach the height of their text give up less
    // than their share, so it is measured again (a few times at most).
    for (int tries = 0; tries < 4; ++tries) {
        const int tall = menu->sizeHint().height();
        const int height = style->thumbHeight();
        if (tall <= room || height <= ThumbnailMenuStyle::leastHeight)
            return;
        const int each = std::max(1, (tall - room + int(rows.size()) - 1) / int(rows.size()));
        const int lower = std::max(int(ThumbnailMenuStyle::leastHeight), height - each);
        style->setThumbHeight(lower);
        // The icons fit their pictures to the new height; set again, the rows are laid out anew.
        for (QAction *item : rows)
            item->setIcon(item->icon());
    }
}

// The date in the locale's medium style: its long style without the weekday (and the separators
// that go with it) and with the month's short name ("Mar 3, 2026", "3. März 2026").
QString mediumDate(const QDate &date, const QLocale &locale)
{
    static const QRegularExpression weekday(
        QStringLiteral("^[^dMy]*dddd[^dMy]*|[^dMy]*dddd[^dMy]*$"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}
} // namespace

namespace RecentMenu {

QMenu *create(QWidget *parent)
{
    auto *menu = MenuItems::withTooltips(new QMenu(QStringLiteral("Recent"), parent));
    auto *style = new ThumbnailMenuStyle;
    // Over the style that keeps menus in the free part of their screen.
    style->setBaseStyle(new MenuFitStyle);
    style->setParent(menu);
    menu->setStyle(style);
    // Its rows scroll under the pointer: the highlight follows them.
    StillPointer::start();
    return menu;
}

QString title(const QDateTime &date, const QDateTime &now, const QLocale &locale)
{
    const QString time = locale.toString(date.time(), QLocale::ShortFormat);
    const QDate day = date.date();
    if (day == now.date())
        return time;
    if (day == now.date().addDays(-1))
        return QStringLiteral("Yesterday, ") + time;
    return mediumDate(day, locale) + QStringLiteral(", ") + time;
}

void fill(QMenu *menu, bool numbered, const MenuActions &actions, QObject *context)
{
    menu->clear();
    // An entry whose document cannot be read could only say "That capture is gone": it stays on
    // disk (reported once) but is not offered.
    QList<Recents::Entry> entries = Recents::list();
    entries.removeIf([](const Recents::Entry &e) { return !Recents::isReadable(e.id); });
    const bool paused = Prefs::store().boolValue(QStringLiteral("history.paused")).value_or(false);
    if (entries.isEmpty()) {
        MenuItems::info(menu, paused ? QStringLiteral("History is paused")
                                     : QStringLiteral("No captures yet"));
    }
    const QDateTime now = QDateTime::currentDateTime();
    const std::function<void(const QString &)> reopen = actions.reopen;
    auto *style = dynamic_cast<ThumbnailMenuStyle *>(menu->style());
    if (style)
        style->setThumbHeight(ThumbnailMenuStyle::fullHeight);
    const QList<QIcon> thumbs = RecentThumbs::icons(entries, menu);
    QList<QAction *> rows;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Recents::Entry &entry = entries.at(i);
        QAction *item = menu->addAction(title(entry.date.toLocalTime(), now));
        item->setData(entry.id);
        item->setIcon(thumbs.value(i));
        rows.append(item);
        if (numbered && i < 9)
            item->setShortcut(MenuItems::ctrl(Qt::Key(Qt::Key_1 + i)));
        item->setEnabled(bool(reopen));
        QObject::connect(item, &QAction::triggered, context, [item, reopen, context] {
            const QVariant id = item->data();
            if (id.typeId() != QMetaType::QString)
                return;
            QTimer::singleShot(openDelayMs, context, [reopen, id = id.toString()] { reopen(id); });
        });
    }
    menu->addSeparator();
    MenuItems::toggle(menu, QStringLiteral("Pause History"), {}, QStringLiteral("history.paused"),
                      actions.togglePause);
    MenuItems::command(menu, QStringLiteral("Clear History…"), actions.clearHistory);
    MenuItems::command(menu, QStringLiteral("Show in Finder"), actions.showHistoryFolder);
    fitScreen(menu, rows);
}

} // namespace RecentMenu
