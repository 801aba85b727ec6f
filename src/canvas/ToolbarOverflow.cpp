#include "canvas/ToolbarOverflow.h"

#include "canvas/Toolbar.h"
#include "platform/Compositing.h"

#include <QKeyEvent>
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
        QToolTip::hideText();
    }
    if (event->type() == QEvent::Hide || event->type() == QEvent::Show)
        m_bar->update(); // the bar's ring shows only while the panel is closed
    return QWidget::event(event);
}

void OverflowPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Toolbar::paintPill(p, QRectF(rect()), palette(), !Compositing::isActive());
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
