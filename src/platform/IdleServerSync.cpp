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
                if (!m_queued) {
                    m_queued = true;
                    QMetaObject::invokeMethod(this, &Watcher::settle, Qt::QueuedConnection);
                }
            }
        }
        return false;
    }

private:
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
