#pragma once
#include <QProxyStyle>

class QScreen;

// The style every menu of ours is built on: a menu taller than the free part of its screen
// scrolls, one column, instead of breaking into columns that run off the screen; and it keeps
// out of the panels. A menu lays itself out in the area Qt gives for its screen, which on X11 is
// the whole monitor, panels and all, as soon as there are several monitors: the style keeps the
// menu as far from that area's edges as it takes to keep it in the free part (WorkArea).
class MenuFitStyle : public QProxyStyle
{
public:
    // Over the desktop's own style, or over `base` (which the style then owns).
    explicit MenuFitStyle(QStyle *base = nullptr);

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

    // How far a menu must keep from the edges of the area Qt lays it out in on the screen so as to
    // lie in the free part: the most that area reaches past the free part on any side (0 where
    // they agree, as on one monitor).
    static int inset(const QRect &qtArea, const QRect &free);
    static int inset(const QScreen *screen);
    // The margin for that menu as it pops up.
    static int menuInset(const QWidget *menu);
    // Where a menu on the screen lies: Qt's area for it less the menu's margin, inside the free part.
    static QRect area(const QScreen *screen, const QWidget *menu);

    // One style for the menus that have none of their own (made on first use, kept).
    static MenuFitStyle *shared();
};
