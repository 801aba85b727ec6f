#pragma once
// The menus, the toast and the report windows of a run of tst_windowsfit_x11: each lies in the
// free part of its screen, and its last entry, line or control shows, or comes into view when the
// keyboard moves to it.
#include "FitScreen.h"

#include "app/Toast.h"
#include "launch/MainMenu.h"
#include "launch/Menus.h"
#include "launch/StatusMenu.h"
#include "launch/WindowMenus.h"
#include "platform/WindowFit.h"
#include "reports/Reports.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace FitPopups {

// The menu shows in the free part of its screen, in one column, and the keyboard brings its last
// entry into view.
inline void checkMenu(FitScreen &s, Faults &faults, const QString &name, QMenu *menu)
{
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000) || !QTest::qWaitForWindowExposed(menu)) {
        faults.add(name, QStringLiteral("not shown"));
        return;
    }
    s.checkUnframed(faults, name, menu);
    QAction *last = nullptr;
    int left = -1;
    for (QAction *item : menu->actions()) {
        if (!item->isVisible() || item->isSeparator())
            continue;
        const int x = menu->actionGeometry(item).left();
        if (left >= 0 && x != left) {
            faults.add(name, QStringLiteral("more than one column (\"%1\" at x %2, the first at %3)").arg(item->text()).arg(x).arg(left));
            break;
        }
        left = x;
        if (item->isEnabled())
            last = item;
    }
    if (!last) {
        faults.add(name, QStringLiteral("no entry to choose"));
        return;
    }
    // As tall as its entries, or where they do not fit, about as tall as the free part: not a
    // stub of a row or two that scrolls.
    const int room = int(s.free.height() / s.scale());
    const int slack = 3 * menu->actionGeometry(last).height();
    if (menu->height() < std::min(menu->sizeHint().height(), room) - slack)
        faults.add(name, QStringLiteral("%1 points high, for entries %2 high in a free part %3 high")
                             .arg(menu->height()).arg(menu->sizeHint().height()).arg(room));
    // Up from the top (or from nothing chosen) wraps round to the last entry.
    for (qsizetype i = 0; i < menu->actions().size() && menu->activeAction() != last; ++i)
        QTest::keyClick(menu, Qt::Key_Up);
    QCoreApplication::processEvents();
    const QRect at = menu->actionGeometry(last);
    if (menu->activeAction() != last || !menu->rect().contains(at))
        faults.add(name, QStringLiteral("the last entry \"%1\" at %2 is not in view in the menu (%3 points high)")
                             .arg(last->text(), rectText(at))
                             .arg(menu->height()));
}

// Opens the submenu of the entry from the open menu with the keyboard; none when it does not open.
inline QMenu *openSubmenu(QMenu *menu, QAction *entry)
{
    menu->setActiveAction(entry);
    QTest::keyClick(menu, Qt::Key_Right);
    QMenu *sub = entry->menu();
    return sub && QTest::qWaitFor([sub] { return sub->isVisible(); }, 5000) ? sub : nullptr;
}

inline void closeMenus()
{
    while (QWidget *open = QApplication::activePopupWidget())
        open->close();
}

// The tray menu where the pointer is, near the corner where a panel keeps the tray, and its
// Recent submenu beside it.
inline void trayMenu(FitScreen &s, Faults &faults, Menus &menus, const QString &where)
{
    const QRectF g = s.screen->geometry();
    const QPoint pointer(int(g.right()) - 12, int(g.bottom()) - 6);
    QMenu *menu = menus.statusMenu().menu();
    WindowFit::popUp(menu, pointer);
    const QString name = QStringLiteral("tray menu") + where;
    checkMenu(s, faults, name, menu);
    s.picture(QStringLiteral("tray-menu") + QString(where).remove(u' ').remove(u','));
    if (QMenu *recent = menu->isVisible() ? openSubmenu(menu, menus.statusMenu().recentItem()) : nullptr) {
        checkMenu(s, faults, QStringLiteral("Recent submenu") + where, recent);
        s.picture(QStringLiteral("recent") + QString(where).remove(u' ').remove(u','));
    } else {
        faults.add(QStringLiteral("Recent submenu") + where, QStringLiteral("did not open"));
    }
    closeMenus();
}

// The main menu where a right-click on a window pops it up, low on the right, and each of its
// menus (the Capture menu's Recent submenu too).
inline void mainMenu(FitScreen &s, Faults &faults, Menus &menus)
{
    const QRectF g = s.screen->geometry();
    WindowMenus::popUp(menus, QPoint(int(g.right()) - 40, int(g.bottom()) - 40));
    QMenu *menu = WindowMenus::popUpMenu(menus);
    checkMenu(s, faults, QStringLiteral("main menu"), menu);
    for (QAction *entry : menu->actions()) {
        if (!menu->isVisible())
            WindowMenus::popUp(menus, QPoint(int(g.right()) - 40, int(g.bottom()) - 40));
        const QString name = QStringLiteral("main menu, ") + entry->text();
        QMenu *sub = openSubmenu(menu, entry);
        if (!sub) {
            faults.add(name, QStringLiteral("did not open"));
            continue;
        }
        checkMenu(s, faults, name, sub);
        if (sub == menus.mainMenu().captureMenu()) {
            QAction *recent = menus.mainMenu().barRecentMenu()->menuAction();
            if (QMenu *inner = openSubmenu(sub, recent))
                checkMenu(s, faults, name + QStringLiteral(", Recent"), inner);
            else
                faults.add(name + QStringLiteral(", Recent"), QStringLiteral("did not open"));
            s.picture(QStringLiteral("main-menu-recent"));
        }
        sub->close();
    }
    closeMenus();
}

// A toast too long for one line across the screen wraps inside the free part, every word of it
// shown.
inline void longToast(FitScreen &s, Faults &faults)
{
    const QString text = Reports::sentWords(false, true) + QStringLiteral(" ") + Reports::sentWords(false, true);
    QCursor::setPos(s.screen, s.middle() + QPoint(s.screen->geometry().width() / 3, 0));
    toast(text, 30);
    QWidget *panel = Toast::current();
    if (!panel || !QTest::qWaitForWindowExposed(panel)) {
        faults.add(QStringLiteral("toast"), QStringLiteral("not shown"));
        return;
    }
    s.checkUnframed(faults, QStringLiteral("toast"), panel);
    const QLabel *label = panel->findChild<QLabel *>();
    const auto words = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
    if (!label || words(label->text()) != words(text))
        faults.add(QStringLiteral("toast"), QStringLiteral("shows \"%1\"").arg(label ? label->text() : QString()));
    else if (!QRect(QPoint(), panel->size()).contains(QRect(label->mapTo(panel, QPoint()), label->size()))
             || label->height() < label->sizeHint().height())
        faults.add(QStringLiteral("toast"), QStringLiteral("its lines are cut (%1 in a capsule of %2)")
                                                .arg(rectText(QRectF(label->geometry())), rectText(QRectF(panel->rect()))));
    s.picture(QStringLiteral("toast"));
    Toast::dismiss();
}

// Tabs from the control that has the keys to `last`, which comes into view whole.
inline void tabTo(FitScreen &s, Faults &faults, const QString &window, QWidget *last)
{
    QWidget *top = last->window();
    top->activateWindow();
    if (!QTest::qWaitForWindowActive(top)) {
        faults.add(window, QStringLiteral("never has the keyboard"));
        return;
    }
    for (int i = 0; i < 12 && QApplication::focusWidget() != last; ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            break;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    if (QApplication::focusWidget() != last) {
        faults.add(window, last->objectName() + QStringLiteral(" cannot be reached with Tab"));
        return;
    }
    QTest::qWait(50);
    s.checkWidget(faults, window, last);
}

// The crash window or the report window: its buttons in view at once, its last field once the
// keyboard is there; then the report view it shows, its buttons and its last line.
inline void reportWindow(FitScreen &s, Faults &faults, ReportWindowController::Mode mode)
{
    const bool crash = mode == ReportWindowController::Mode::crash;
    const QString name = crash ? QStringLiteral("crash") : QStringLiteral("report");
    if (crash)
        Reports::showWindow(mode, {Reports::makeReport(Report::Kind::crash, QStringLiteral("Crash"))});
    else
        Reports::reportProblem();
    ReportWindowController *controller = Reports::openWindow;
    QDialog *window = controller ? controller->window() : nullptr;
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        faults.add(name, QStringLiteral("not shown"));
        return;
    }
    s.checkFrame(faults, name, window->windowHandle());
    // It opens at its first words, with the keys in its comment field: the rows are not scrolled
    // past them.
    QTest::qWaitForWindowActive(window);
    QTest::qWait(50);
    if (QLabel *first = controller->labelsForTest.value(0); !first || shownPart(first) != first->rect())
        faults.add(name, QStringLiteral("opens scrolled past its first words"));
    for (QPushButton *button : {controller->showButton(), controller->cancelButton(), controller->sendButton()})
        s.checkWidget(faults, name, button);
    s.picture(name);
    controller->comment->setFocus();
    tabTo(s, faults, name, controller->always->parent() ? static_cast<QWidget *>(controller->always) : controller->email);
    if (crash) {
        controller->cancelButton()->click();
        return;
    }

    controller->showButton()->click();
    QDialog *details = controller->details;
    if (!details || !QTest::qWaitForWindowExposed(details)) {
        faults.add(QStringLiteral("report details"), QStringLiteral("not shown"));
    } else {
        s.checkFrame(faults, QStringLiteral("report details"), details->windowHandle());
        for (const char *button : {"copy", "save", "done"})
            s.checkWidget(faults, QStringLiteral("report details"), details->findChild<QWidget *>(QString::fromLatin1(button)));
        auto *text = details->findChild<QPlainTextEdit *>(QStringLiteral("detailsText"));
        text->setFocus();
        QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        if (!text->viewport()->rect().contains(text->cursorRect()))
            faults.add(QStringLiteral("report details"), QStringLiteral("the last line is not in view after Ctrl+End"));
        s.picture(QStringLiteral("report-details"));
        controller->closeDetails();
    }
    controller->cancelButton()->click();
}

} // namespace FitPopups
