#include "canvas/ToolbarOverflow.h"

#include "canvas/Toolbar.h"
#include "platform/Compositing.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QToolTip>

#include <algorithm>
#include <cmath>

OverflowPanel::OverflowPanel(Toolbar *bar)
    : QWidget(bar, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_bar(bar)
{
    setObjectName(QStringLiteral("toolbarOverflow"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

bool OverflowPanel::event(QEvent *event)
{
    // Every key comes here: the toolkit's focus stays on the panel itself.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_bar->controlKey(m_bar->panelStop(), key))
            return true;
        if (key->matches(QKeySequence::Cancel)) {
            close();
            return true;
        }
        m_bar->passOn(key);
        return true;
    }
    if (event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A Space that pressed a control is not the canvas's.
        if (!(key->key() == Qt::Key_Space && m_bar->panelStop()))
            m_bar->passOn(key);
        return true;
    }
    if (event->type() == QEvent::Hide) {
        m_bar->m_panelStop = nullptr;
        if (m_tip)
            m_tip->hide();
    }
    if (event->type() == QEvent::Hide || event->type() == QEvent::Show)
        m_bar->update(); // the bar's ring shows only while the panel is closed
    return QWidget::event(event);
}

QLabel *OverflowPanel::tip()
{
    if (!m_tip) {
        m_tip = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
        m_tip->setObjectName(QStringLiteral("toolbarOverflowTip"));
        m_tip->setPalette(QToolTip::palette());
        m_tip->setFont(QToolTip::font());
        m_tip->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_tip->setMargin(3);
        m_tip->setAutoFillBackground(true);
    }
    return m_tip;
}

void OverflowPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A window over whatever lies beneath (the canvas's hint line, another program): nearly
    // opaque where it can be see-through at all, so that little of that shows through.
    const bool composited = Compositing::isActive();
    if (!composited) {
        // Without a compositing manager every pixel the window's shape leaves shows as painted,
        // and a see-through one as black: the pill's soft edge and whatever the shape's steps
        // take in beyond it (at a fractional scale they fall between the points) are the face.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    Toolbar::paintPill(p, QRectF(rect()), palette(), composited ? 0.95 : 1.0);
    if (QWidget *c = m_bar->panelStop())
        Toolbar::paintKeyRing(p, c);
}

void OverflowPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    shape();
}

void OverflowPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    shape();
}

void OverflowPanel::shape()
{
    if (Compositing::isActive()) {
        clearMask();
        return;
    }
    // Row by row, as wide as the pill is anywhere in the row: every point the pill touches is in
    // the shape (a polygon rounded to whole points cut into its ends, by a pixel or two at a
    // fractional scale). The pill's soft edge in there is painted on the face.
    const double radius = std::min(height() / 2.0, 20.5);
    QRegion shape;
    for (int y = 0; y < height(); ++y) {
        const double rise = std::max({radius - (y + 1), y - (height() - radius), 0.0});
        const int inset = int(std::floor(radius - std::sqrt(std::max(radius * radius - rise * rise, 0.0))));
        shape += QRect(inset, y, width() - 2 * inset, 1);
    }
    setMask(shape);
}
