/*
 * Small overlay widgets that ignore the mouse, plus a PNG snapshot of any widget. GlassLabel
 * stacks a GlassPlate, a content widget and a QLabel, and each setText or resize runs layoutParts
 * to centre the label on the plate. PointerLabel paints its own dark rounded box behind a white
 * label. Both labels get their fonts from digitsFont, which sizes them through points at the
 * screen's logical resolution.
 */
#include "ChromeViews.h"

#include "app/PngWriter.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {
// A translucent rounded plate whose tint and hairline border depend on dark. GlassLabel creates
// one and repaints it when dark changes.
class GlassPlate : public QWidget
{
public:
    using QWidget::QWidget;
    bool dark = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half the 0.5 pen width, so the stroke, which is centred on the path, stays
        // inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        // Round ends on one line; on more, corners as round as those ends.
        const qreal radius = std::min(r.height() / 2, 14.0);
        p.setPen(QPen(dark ? QColor(255, 255, 255, 56) : QColor(0, 0, 0, 40), 0.5));
        p.setBrush(dark ? QColor(28, 28, 30, 215) : QColor(250, 250, 252, 225));
        p.drawRoundedRect(r, radius, radius);
    }
};

QFont digitsFont(qreal pixelSize, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // One point is one logical pixel. A pixel size would round to whole pixels, so the size is
    // given in the font's points at the logical resolution, which keeps 10.5 and 22 × scale.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    // At 96 dpi a 12-pixel size gives 12 × 72 / 96 = 9 points. Sizes below 0.5 are raised to 0.5,
    // and a missing screen or a dpi of zero counts as 96.
    f.setPointSizeF(qMax<qreal>(0.5, pixelSize) * 72.0 / (dpi > 0 ? dpi : 96.0));
    f.setWeight(weight);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

void makeClickThrough(QWidget *w)
{
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
}
} // namespace

FlippedView::FlippedView(QWidget *parent)
    : QWidget(parent)
{
    makeClickThrough(this);
}

FlippedView::FlippedView(const QRect &frame, QWidget *parent)
    : FlippedView(parent)
{
    setGeometry(frame);
}

GlassLabel::GlassLabel(const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_glass(new GlassPlate(this))
    , m_content(new QWidget(m_glass))
    , m_label(new QLabel(m_content))
{
    makeClickThrough(this);
    setAttribute(Qt::WA_TranslucentBackground);
    m_label->setFont(digitsFont(12, QFont::DemiBold));
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, QColor(20, 20, 22));
    m_label->setPalette(pal);
    setGeometry(frame);
    layoutParts();
}

void GlassLabel::setDark(bool dark)
{
    // m_glass is always the GlassPlate built in the constructor, so this cast holds.
    static_cast<GlassPlate *>(m_glass)->dark = dark;
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(20, 20, 22));
    m_label->setPalette(pal);
    m_glass->update();
}

void GlassLabel::setText(const QString &text)
{
    m_label->setText(text);
    m_label->adjustSize();
    // Adds 13 pixels on each side of the text. The fixed height of 28 matches the plate's 14-pixel
    // end radius.
    resize(int(std::ceil(m_label->width())) + 26, 28);
    layoutParts();
}

void GlassLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void GlassLabel::layoutParts()
{
    m_glass->setGeometry(rect());
    m_content->setGeometry(m_glass->rect());
    const auto half = [](double v) { return int(std::lround(v)); }; // halves away from zero
    // A width of 100 around a 45-wide label gives 27.5, which becomes 28.
    m_label->move(half((width() - m_label->width()) / 2.0),
                  half((height() - m_label->height()) / 2.0));
}

PointerLabel::PointerLabel(const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    makeClickThrough(this);
    setAttribute(Qt::WA_TranslucentBackground);
    m_label->setFont(digitsFont(10.5, QFont::Medium));
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(pal);
    setGeometry(frame);
}

void PointerLabel::setText(const QString &text)
{
    m_label->setText(text);
    m_label->adjustSize();
    // Adds 6 pixels left and right and 2 above and below, matching the move to (6, 2).
    resize(m_label->width() + 12, m_label->height() + 4);
    m_label->move(6, 2);
}

void PointerLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(QColor(255, 255, 255, 64), 0.5));
    p.setBrush(QColor::fromRgbF(0.08, 0.08, 0.08, 0.78));
    p.drawRoundedRect(r, 5, 5);
}

QByteArray pngSnapshot(QWidget *view)
{
    // A missing or zero-sized view returns an empty byte array rather than an encoded empty image.
    if (!view || view->width() <= 0 || view->height() <= 0)
        return QByteArray();
    const QPixmap pixmap = view->grab();
    if (pixmap.isNull())
        return QByteArray();
    return PngWriter::encode(pixmap.toImage());
}
