// The toolbar's keys: the bar and its overflow panel as stops of the keyboard, which move, press
// and give the keyboard back; the keys they do not use go on to the canvas.
#include "canvas/HoverTips.h"
#include "canvas/Toolbar.h"
#include "canvas/ToolbarOverflow.h"
#include "platform/WorkArea.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

void Toolbar::takeKeys(QWidget *control)
{
    // Given the keyboard by the bar only: a click leaves it where it is (with the canvas).
    control->setFocusPolicy(Qt::NoFocus);
    control->installEventFilter(this);
}

void Toolbar::watchKeyboard()
{
    // Where the keyboard comes to the bar from is where it goes back to.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const auto ours = [this](const QWidget *w) {
            return w && (w == this || keyStops(false).contains(w) || keyStops(true).contains(w));
        };
        if (ours(now) && old && !ours(old) && old->window() == window())
            m_keysFrom = old;
    });
}

QList<QWidget *> Toolbar::keyStops(bool panel) const
{
    const QWidget *container = panel ? static_cast<const QWidget *>(m_overflow) : this;
    QList<QWidget *> out;
    for (QWidget *c : m_controls)
        if (c != m_sizeLabel && c != m_dragOut && c->parentWidget() == container && !c->isHidden() && c->isEnabled())
            out.append(c);
    if (!panel && !m_more->isHidden())
        out.append(m_more);
    return out;
}

QWidget *Toolbar::keyboardControl() const
{
    if (m_overflow->isVisible() && m_panelStop)
        return m_panelStop;
    QWidget *f = QApplication::focusWidget();
    if (!f)
        return nullptr;
    return keyStops(false).contains(f) || keyStops(true).contains(f) ? f : nullptr;
}

void Toolbar::focusInEvent(QFocusEvent *event)
{
    // The bar's stop in the window's chain hands the keyboard on to a control. Given the keyboard
    // otherwise (its window was made active with nothing else to take it), the bar keeps it, and
    // passes every key on to the canvas.
    const bool tabbed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    const QList<QWidget *> stops = keyStops(false);
    if (stops.isEmpty() || !tabbed) {
        QWidget::focusInEvent(event);
        return;
    }
    QWidget *to = m_lastStop && stops.contains(m_lastStop) ? m_lastStop.data()
                  : event->reason() == Qt::BacktabFocusReason ? stops.last()
                                                              : stops.first();
    to->setFocus(event->reason());
}

void Toolbar::focusStop(bool panel, qsizetype index, Qt::FocusReason reason)
{
    const QList<QWidget *> stops = keyStops(panel);
    if (stops.isEmpty())
        return;
    QWidget *to = stops.at(std::clamp<qsizetype>(index, 0, stops.size() - 1));
    if (!panel) {
        to->setFocus(reason);
        return;
    }
    // The panel's controls are given the keyboard the way a menu gives it to its items: the
    // panel keeps the toolkit's focus and marks the one it means. (Taking the focus from the
    // canvas would make its scene forget which text was being edited.)
    m_panelStop = to;
    m_overflow->update();
    showPanelTip(to);
}

void Toolbar::showPanelTip(QWidget *control)
{
    QLabel *tip = m_overflow->tip();
    if (control->toolTip().isEmpty()) {
        tip->hide();
        return;
    }
    tip->setText(control->toolTip());
    tip->adjustSize();
    // Under the panel, where it hides none of the panel's controls, or over it where the free part
    // of the screen ends below it (a panel of the desktop along the bottom).
    constexpr int gap = 4;
    const QRect panel = m_overflow->geometry();
    QRect free = WorkArea::of(m_overflow->screen());
    if (free.isEmpty())
        free = m_overflow->screen()->geometry();
    int y = panel.bottom() + 1 + gap;
    if (y + tip->height() > free.bottom() + 1)
        y = panel.top() - gap - tip->height();
    y = std::clamp(y, free.top(), std::max(free.top(), free.bottom() + 1 - tip->height()));
    const int x = std::clamp(control->mapToGlobal(QPoint()).x(), free.left(), std::max(free.left(), free.right() + 1 - tip->width()));
    tip->move(x, y);
    tip->show();
    tip->raise();
}

bool Toolbar::controlKey(QWidget *control, QKeyEvent *key)
{
    if (typing && typing()) {
        // The keys of a text being edited are its own, whichever control holds the keyboard.
        if (control && control->parentWidget() != m_overflow) {
            passOn(key);
            return true;
        }
        return false;
    }
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool panel = !control || control->parentWidget() == m_overflow;
    const QList<QWidget *> stops = keyStops(panel);
    const qsizetype count = stops.size(), at = control ? stops.indexOf(control) : -1;
    const int k = key->key();
    if (k == Qt::Key_Tab || k == Qt::Key_Backtab) {
        const bool forward = k == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier);
        const Qt::FocusReason reason = forward ? Qt::TabFocusReason : Qt::BacktabFocusReason;
        if (count == 0)
            return false;
        if (at < 0) {
            // Into the open panel, which had no control with the keyboard.
            focusStop(panel, forward ? 0 : count - 1, reason);
            return true;
        }
        const qsizetype next = at + (forward ? 1 : -1);
        if (next >= 0 && next < count)
            focusStop(panel, next, reason);
        else if (panel)
            focusStop(true, forward ? 0 : count - 1, reason); // round the open panel
        else
            giveKeysBack();
        return true;
    }
    if (at < 0)
        return false;
    switch (k) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusStop(panel, (at + count - 1) % count, Qt::BacktabFocusReason);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        focusStop(panel, (at + 1) % count, Qt::TabFocusReason);
        return true;
    case Qt::Key_Home:
        focusStop(panel, 0, Qt::BacktabFocusReason);
        return true;
    case Qt::Key_End:
        focusStop(panel, count - 1, Qt::TabFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!key->isAutoRepeat())
            press(control);
        return true;
    case Qt::Key_Space:
        // On the bar a button presses itself; the panel's controls do not hold the focus.
        if (!panel)
            return false;
        if (!key->isAutoRepeat())
            press(control);
        return true;
    case Qt::Key_Escape:
        if (panel)
            m_overflow->close();
        else
            giveKeysBack();
        return true;
    default:
        return false;
    }
}

void Toolbar::press(QWidget *control)
{
    // A pull-down opens its menu once this key has been handled (the menu runs a loop of its own).
    if (auto *pullDown = qobject_cast<QToolButton *>(control);
        pullDown && pullDown->menu() && pullDown->popupMode() == QToolButton::InstantPopup) {
        // The panel's tip of the control is a window of its own: it goes while the menu is open
        // and comes back once the menu has closed with the keyboard still on the control.
        if (pullDown->parentWidget() == m_overflow) {
            m_overflow->tip()->hide();
            connect(
                pullDown->menu(), &QMenu::aboutToHide, this,
                [this, pullDown = QPointer<QToolButton>(pullDown)] {
                    QTimer::singleShot(0, this, [this, pullDown] {
                        if (pullDown && m_overflow->isVisible() && m_panelStop == pullDown
                            && !qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                            showPanelTip(pullDown);
                    });
                },
                Qt::SingleShotConnection);
        }
        QMetaObject::invokeMethod(pullDown, &QToolButton::showMenu, Qt::QueuedConnection);
        return;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->click();
}

void Toolbar::giveKeysBack()
{
    QWidget *had = keyboardControl();
    m_tips->hoverNow(nullptr);
    if (m_keysFrom && m_keysFrom->isVisible() && m_keysFrom->isEnabled() && m_keysFrom->window() == window()) {
        m_keysFrom->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Nowhere known: the window keeps the keyboard itself, and its keys reach the canvas from there.
    if (had)
        had->clearFocus();
}

void Toolbar::passOn(QKeyEvent *key)
{
    QWidget *top = window();
    QWidget *to = top->focusWidget();
    // A control of the bar that held the keyboard when the panel opened would take the key for
    // itself: the canvas is where the keyboard came to the bar from.
    if (!to || to == this || isAncestorOf(to))
        to = m_keysFrom && m_keysFrom->window() == top ? m_keysFrom.data() : top;
    // The toolkit told the canvas it lost the keyboard as the panel opened (or as a control of
    // the panel took it), and a scene then leaves its text being edited without keys: told it
    // has the keyboard back, it gives them to that text again.
    if (key->type() == QEvent::KeyPress) {
        QFocusEvent back(QEvent::FocusIn, Qt::PopupFocusReason);
        QCoreApplication::sendEvent(to, &back);
    }
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                   key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
    QCoreApplication::sendEvent(to, &copy);
}

bool Toolbar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_fontMenu)
        return event->type() == QEvent::KeyPress && fontMenuKey(static_cast<QKeyEvent *>(event));
    auto *control = qobject_cast<QWidget *>(watched);
    if (!control)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        return controlKey(control, static_cast<QKeyEvent *>(event));
    case QEvent::FocusIn:
        // The ring shows which control has the keyboard, and its tip what it does.
        update();
        m_lastStop = control;
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
            m_tips->hoverNow(control);
        break;
    case QEvent::FocusOut:
        update();
        if (m_tips->tipped() == control && !keyboardControl())
            m_tips->hoverNow(nullptr);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void Toolbar::paintKeyRing(QPainter &p, const QWidget *control)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(control->palette().color(QPalette::Highlight), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(control->geometry()).adjusted(-1, -1, 1, 1), 7, 7);
    p.restore();
}
