#include "platform/MenuFitStyle.h"

#include "platform/WorkArea.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>

#include <algorithm>

MenuFitStyle::MenuFitStyle(QStyle *base) : QProxyStyle(base) {}

int MenuFitStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                            QStyleHintReturn *returnData) const
{
    if (hint == SH_Menu_Scrollable)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int MenuFitStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    // The margin a menu keeps from the edges of the area it is laid out in.
    if (metric == PM_MenuDesktopFrameWidth && qobject_cast<const QMenu *>(widget))
        return base + menuInset(widget);
    return base;
}

int MenuFitStyle::menuInset(const QWidget *menu)
{
    // Qt lays a menu out on the screen of the point it pops up at, which the style is not told:
    // it is the screen Qt gave the menu, unless the menu was made for another window's screen
    // (a menu bar's); a submenu's opens beside its parent menu, which is open; a menu the user
    // opens is where the pointer is. The margin is the one that keeps it in on any of them.
    int most = inset(menu->screen());
    if (const QWidget *open = QApplication::activePopupWidget(); open && open != menu && open->isVisible())
        most = std::max(most, inset(QGuiApplication::screenAt(open->geometry().center())));
    return std::max(most, inset(QGuiApplication::screenAt(QCursor::pos())));
}

int MenuFitStyle::inset(const QRect &qtArea, const QRect &free)
{
    if (qtArea.isEmpty() || free.isEmpty())
        return 0;
    return std::max({0, free.left() - qtArea.left(), free.top() - qtArea.top(), qtArea.right() - free.right(),
                     qtArea.bottom() - free.bottom()});
}

int MenuFitStyle::inset(const QScreen *screen)
{
    if (!screen)
        return 0;
    return inset(screen->availableGeometry(), WorkArea::of(screen));
}

QRect MenuFitStyle::area(const QScreen *screen, const QWidget *menu)
{
    if (!screen)
        return {};
    const int margin = std::max(inset(screen), menuInset(menu));
    return screen->availableGeometry().marginsRemoved(QMargins(margin, margin, margin, margin)) & WorkArea::of(screen);
}

MenuFitStyle *MenuFitStyle::shared()
{
    static QPointer<MenuFitStyle> style;
    if (!style) {
        style = new MenuFitStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}
