/*
 * Decides which toolbar control's tip the bubble shows and when, by watching the bar, each added
 * control and every event of the application. Pointer positions from the bar's mouse moves, the
 * controls' hover events and StillPointer all go into update. It maps a point to a control with
 * controlAt, then either shows the tip at once or arms a scheduler timer for delay. m_tipped,
 * m_showing, m_left and m_hiddenAt are the state these paths share. A click, key or wheel sets
 * m_hiddenAt to the distant past, so the next tip waits the full delay.
 */
#include "canvas/HoverTips.h"

#include "app/StillPointer.h"
#include "canvas/TipBubble.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <limits>

namespace {
// With m_hiddenAt here, now minus m_hiddenAt is infinite, so the quick follow-up after a hidden
// tip cannot apply until a tip has been hidden by the pointer moving off.
constexpr double distantPast = -std::numeric_limits<double>::infinity();
}

// Returned by reference so tests can swap the pointer; the static is set to the system scheduler
// on the first call.
Scheduler *&HoverTips::scheduler()
{
    static Scheduler *s = &Scheduler::system();
    return s;
}

HoverTips::HoverTips(QWidget *bar) : QObject(bar), m_bar(bar), m_bubble(new TipBubble), m_hiddenAt(distantPast)
{
    // Mouse tracking gives the bar MouseMove events with no button held; the application-wide
    // filter sees clicks, keys and wheels anywhere, and every widget's hover events.
    m_bar->setMouseTracking(true);
    m_bar->installEventFilter(this);
    qApp->installEventFilter(this);
    // Controls move under a still pointer when the bar is laid out again or the window changes
    // size: the tip goes with the control under the pointer then too.
    StillPointer::follow(bar, [this](QPoint global) {
        // m_left lets a still pointer outside the bar send update(nullopt) only once per leave.
        if (StillPointer::over(m_bar, global)) {
            m_left = false;
            update(QPointF(m_bar->mapFromGlobal(global)));
        } else if (!m_left) {
            m_left = true;
            update(std::nullopt);
        }
    });
}

HoverTips::~HoverTips()
{
    cancelTimer();
    qApp->removeEventFilter(this);
    delete m_bubble;
}

void HoverTips::add(QWidget *control, std::function<QString()> text)
{
    for (Entry &tip : m_tips)
        if (tip.control == control) {
            tip.text = std::move(text);
            return;
        }
    m_tips.append({control, std::move(text)});
    control->setAttribute(Qt::WA_Hover);
    control->installEventFilter(this);
}

QWidget *HoverTips::controlAt(QPointF point) const
{
    for (const Entry &tip : m_tips) {
        QWidget *c = tip.control;
        if (!c || c->isHidden() || !m_bar->isAncestorOf(c))
            continue;
        // A 20×20 control at (30, 4) in the bar gets the zone x 29 to 51, y −2 to 30, so points
        // just above or below a control still count for it.
        const QRectF zone = QRectF(QRectF(c->rect()).translated(c->mapTo(m_bar, QPoint()))).adjusted(-1, -6, 1, 6);
        if (zone.contains(point))
            return c;
    }
    return nullptr;
}

bool HoverTips::bubbleShowing() const
{
    // m_showing alone is not enough: the bubble may have been destroyed, lost its parent or been
    // hidden elsewhere.
    return m_showing && m_bubble && m_bubble->parentWidget() && !m_bubble->isHidden();
}

void HoverTips::hideBubble()
{
    m_showing = false;
    if (m_bubble)
        m_bubble->hide();
}

void HoverTips::cancelTimer()
{
    if (m_timer)
        scheduler()->cancel(m_timer);
    m_timer = 0;
}

void HoverTips::update(std::optional<QPointF> point)
{
    QWidget *control = point ? controlAt(*point) : nullptr;
    // Moves within one control, or between spots over no control, leave a pending timer running.
    if (control == m_tipped)
        return;
    m_tipped = control;
    cancelTimer();
    if (!control) {
        if (bubbleShowing()) {
            // Only a hide caused by the pointer moving off is stamped, so a tip reached within
            // recent shows without waiting.
            m_hiddenAt = scheduler()->now();
            hideBubble();
        }
        return;
    }
    if (bubbleShowing() || scheduler()->now() - m_hiddenAt < recent) {
        show(control);
        return;
    }
    QPointer<HoverTips> self(this);
    QPointer<QWidget> target(control);
    // The QPointers let a late timer find this object or the control gone; the m_tipped check
    // drops the show if the pointer moved on meanwhile.
    m_timer = scheduler()->after(delay, [self, target] {
        if (!self)
            return;
        self->m_timer = 0;
        if (target && self->m_tipped == target)
            self->show(target);
    });
}

void HoverTips::show(QWidget *control)
{
    QWidget *host = m_bar->parentWidget();
    if (!host || !m_bubble || !control || !m_bar->isAncestorOf(control))
        return;
    for (const Entry &tip : std::as_const(m_tips)) {
        if (tip.control != control)
            continue;
        const QString text = tip.text ? tip.text() : QString();
        // An empty text shows nothing for this control.
        if (text.isEmpty())
            return;
        const QPoint left = control->mapTo(host, QPoint());
        // The control's horizontal span in host coordinates with the bar's full height, so the
        // bubble sits above the bar over the control.
        const QRectF anchor(left.x(), m_bar->y(), control->width(), m_bar->height());
        m_bubble->show(text, host, anchor);
        m_showing = true;
        return;
    }
}

void HoverTips::hoverNow(QWidget *control)
{
    if (!control || !m_bar->isAncestorOf(control)) {
        update(std::nullopt);
        return;
    }
    // update may only arm the timer, or return early for the control already tipped; the lines
    // below then show the tip without waiting.
    update(QRectF(QRectF(control->rect()).translated(control->mapTo(m_bar, QPoint()))).center());
    if (!bubbleShowing()) {
        cancelTimer();
        show(control);
    }
}

std::optional<QString> HoverTips::textFor(const QWidget *control) const
{
    for (const Entry &tip : m_tips)
        if (control && tip.control == control)
            return tip.text ? tip.text() : QString();
    return std::nullopt;
}

std::optional<std::pair<QString, QRect>> HoverTips::shown() const
{
    if (!bubbleShowing())
        return std::nullopt;
    return std::make_pair(m_bubble->text(), m_bubble->geometry());
}

void HoverTips::inputSeen()
{
    cancelTimer();
    if (bubbleShowing()) {
        m_hiddenAt = distantPast;
        hideBubble();
    }
}

bool HoverTips::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto button = static_cast<QMouseEvent *>(event)->button();
        // Other buttons, such as the middle one, leave the tip as it is.
        if (button == Qt::LeftButton || button == Qt::RightButton)
            inputSeen();
        break;
    }
    case QEvent::KeyPress:
    case QEvent::Wheel:
        inputSeen();
        break;
    case QEvent::ParentChange:
        // Moved to another window: whatever showed is gone.
        if (watched == m_bar) {
            cancelTimer();
            if (bubbleShowing()) {
                m_hiddenAt = distantPast;
                hideBubble();
            }
            // Cleared so the next hover in the new window is not taken for the control already
            // tipped.
            m_tipped = nullptr;
        }
        break;
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // Every hover-enabled widget of the application passes here; only the toolbar's own
        // controls can be mapped into it.
        if (watched != m_bar && watched->isWidgetType()) {
            const auto *w = static_cast<QWidget *>(watched);
            if (!m_bar->isAncestorOf(w))
                break;
            if (event->type() == QEvent::HoverEnter)
                m_left = false;
            // Until a HoverEnter or the bar's Enter clears m_left, stray hover moves are ignored.
            if (!m_left)
                update(QPointF(w->mapTo(m_bar, static_cast<QHoverEvent *>(event)->position().toPoint())));
        }
        break;
    case QEvent::MouseMove:
    case QEvent::Enter:
        if (watched == m_bar) {
            const QPointF at = event->type() == QEvent::MouseMove
                                   ? static_cast<QMouseEvent *>(event)->position()
                                   : static_cast<QEnterEvent *>(event)->position();
            m_left = false;
            update(at);
        }
        break;
    case QEvent::Leave:
        if (watched == m_bar) {
            m_left = true;
            update(std::nullopt);
        }
        break;
    default:
        break;
    }
    // No event is consumed; every one still reaches its target.
    return false;
}
