#pragma once
#include "platform/MenuFitStyle.h"

// The style of our menus (one column, in the free part of the screen): the key column shows each item's keys spelled as the titles and the
// settings spell them ("Ctrl+Shift+Super+2").
class MenuKeyStyle : public MenuFitStyle
{
public:
    MenuKeyStyle();

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

    // The row text of a menu item ("Title\tKeys") with its keys in our spelling.
    static QString respelled(const QString &text);
};
