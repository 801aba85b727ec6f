#pragma once
#include "document/RGB.h"

#include <QAbstractButton>
#include <QImage>
#include <QTransform>

// One colour of the toolbar's palette: a dot of the colour, ringed when it is the current one.
// The toolbar lies over the canvas, so every page switch repaints its swatches; the engine would
// hand each ring's many small spans out to Qt's pool and wait. So a swatch keeps its look as a
// picture in the device pixels it is shown at, painted once per look, and lays it over.
class SwatchButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SwatchButton(QWidget *parent = nullptr);

    RGB rgb{1, 1, 1};
    bool isChosen = false;

    QSize sizeHint() const override { return {30, 30}; }

    // Paints the swatch's look with p, in its own coordinates.
    static void paintLook(QPainter &p, QSizeF size, RGB rgb, bool chosen, const QColor &ring);
    // How many pictures of its look it painted (tests read it).
    int looksPainted() const { return m_looksPainted; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Look
    {
        RGB rgb;
        bool chosen = false;
        QRgb ring = 0;
        QSize size;
        QTransform device; // the scale and the fraction of a pixel it is shown at
        bool operator==(const Look &) const = default;
    };
    Look m_look;
    QImage m_picture;
    int m_looksPainted = 0;
};
