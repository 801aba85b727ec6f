#pragma once
#include <QProxyStyle>

// The style of a menu whose items carry picture thumbnails: the pictures are shown 54 points
// high with their own aspect (up to twice as wide), left of the titles, or lower where the menu
// would not fit its screen otherwise. The menu stays one column: what still does not fit scrolls.
class ThumbnailMenuStyle : public QProxyStyle
{
public:
    static constexpr int fullHeight = 54;
    // The lowest thumbnails a menu is given to fit its screen: about a row of text.
    static constexpr int leastHeight = 22;

    ThumbnailMenuStyle();

    // The height of the thumbnails, and their widest (twice that).
    int thumbHeight() const { return m_thumbHeight; }
    int thumbWidth() const { return 2 * m_thumbHeight; }
    // Takes effect as the menu lays its items out again (any change of an item does that).
    void setThumbHeight(int height) { m_thumbHeight = height; }

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

private:
    // The room the base style leaves for a square icon, and the room a wide thumbnail needs.
    int squareRoom() const { return m_thumbHeight + 4; }
    int wideRoom() const { return thumbWidth() + 8; }

    int m_thumbHeight = fullHeight;
};
