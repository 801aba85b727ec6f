#include "platform/IdleServerSync.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace IdleServerSync {
namespace {

class Watcher : public QObject
{
public:
    explicit Watcher(QWidget *widget)
        : QObject(widget)
        , m_widget(widget)
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            const QRegion painted = static_cast<QPaintEvent *>(event)->region();
            if (!painted.isEmpty()) {
                // One point the repaint covered: the store's wait ends the toolkit's whole record
                // of pixels the server may still read, wherever they are.
                m_origin = m_widget->mapTo(m_widget->window(), QPoint());
                m_spot = QRect(m_origin + painted.begin()->topLeft(), QSize(1, 1));
                watchWindow();
                queueSettle();
            }
        } else if (watched == m_window && event->type() == QEvent::Expose && m_spot.isValid()) {
            // The toolkit answers an expose (a window over this one went away) by sending the
            // exposed pixels again without painting. The store waits only for a paint over pixels
            // it has sent: one point sent where the widget lies, whose pixels are the widget's as
            // last painted (anything repainted beneath it repaints the widget too).
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            const QRegion sent = static_cast<QExposeEvent *>(event)->region()
                & QRect(m_origin, m_widget->size());
            QT_WARNING_POP
            if (!sent.isEmpty()) {
                m_spot = QRect(sent.begin()->topLeft(), QSize(1, 1));
                queueSettle();
            }
        }
        return false;
    }

private:
    // Exposes come to the window's handle, which can be made again.
    void watchWindow()
    {
        QWindow *handle = m_widget->window()->windowHandle();
        if (handle == m_window)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = handle;
        if (handle)
            handle->installEventFilter(this);
    }
    void queueSettle()
    {
        if (m_queued)
            return;
        m_queued = true;
        QMetaObject::invokeMethod(this, &Watcher::settle, Qt::QueuedConnection);
    }

    // Opens and closes a paint of the one point on the window's store. The store waits for the
    // server there (the point was just sent) and, with no painter, leaves the point's pixels as
    // they are; nothing is flushed.
    void settle()
    {
        m_queued = false;
        QWidget *window = m_widget ? m_widget->window() : nullptr;
        if (!window || !window->isVisible() || !window->rect().contains(m_spot))
            return;
        // Moved since (by a layout, or in a scroll area): the store may have moved the point's
        // pixels on the server only, and a paint there would take the stale ones for fresh.
        if (m_widget->mapTo(window, QPoint()) != m_origin)
            return;
        QWindow *handle = window->windowHandle();
        QBackingStore *store = window->backingStore();
        if (!handle || !handle->isExposed() || handle->format().hasAlpha() || !store)
            return;
        // A store not yet made, or due to be made again for another size or scale, is left to
        // the next repaint.
        QPaintDevice *device = store->paintDevice();
        if (!device || store->size() != window->size()
            || !qFuzzyCompare(device->devicePixelRatioF(), window->devicePixelRatioF()))
            return;
        store->beginPaint(QRegion(m_spot));
        store->endPaint();
    }

    QPointer<QWidget> m_widget;
    QPointer<QWindow> m_window; // the handle whose exposes are watched
    QPoint m_origin; // the widget's place in the window at its last paint
    QRect m_spot;    // in the window's coordinates
    bool m_queued = false;
};

} // namespace

void watch(QWidget *widget)
{
    if (!widget || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    new Watcher(widget);
}

} // namespace IdleServerSync
