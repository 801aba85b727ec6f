#include "canvas/ToolbarOverflow.h"

#include "canvas/Toolbar.h"
#include "platform/Compositing.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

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
    Toolbar::paintPill(p, QRectF(rect()), palette(), Compositing::isActive() ? 0.95 : 1.0);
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
    QPainterPath pill;
    const double radius = std::min(height() / 2.0, 20.5);
    pill.addRoundedRect(QRectF(rect()), radius, radius);
    setMask(QRegion(pill.toFillPolygon().toPolygon()));
}
