#include "platform/IdleServerSync.h"

#include "platform/DisplaySync.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace IdleServerSync {
namespace {

int asking = 0; // watchers whose question to the server has not been answered

class Watcher : public QObject
{
public:
    explicit Watcher(QWidget *widget)
        : QObject(widget)
        , m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~Watcher() override
    {
        if (m_asking)
            --asking;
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

    // The store's wait is for the server to have read the pixels sent: the server is asked to
    // answer once it has, and the loop goes on meanwhile (a large window's pixels keep the server
    // busy for tens of milliseconds on a loaded machine). Pixels sent again in between ask anew.
    void settle()
    {
        m_queued = false;
        if (!ready())
            return;
        if (m_asking) {
            m_askAgain = true;
            return;
        }
        m_asking = true;
        ++asking;
        DisplaySync::whenServerDone(this, [this] {
            m_asking = false;
            --asking;
            if (std::exchange(m_askAgain, false))
                settle();
            else
                paintSpot();
        });
    }

    // Whether the point can be painted on the window's store now.
    bool ready() const
    {
        QWidget *window = m_widget ? m_widget->window() : nullptr;
        if (!window || !window->isVisible() || !window->rect().contains(m_spot))
            return false;
        // Moved since (by a layout, or in a scroll area): the store may have moved the point's
        // pixels on the server only, and a paint there would take the stale ones for fresh.
        if (m_widget->mapTo(window, QPoint()) != m_origin)
            return false;
        QWindow *handle = window->windowHandle();
        QBackingStore *store = window->backingStore();
        if (!handle || !handle->isExposed() || handle->format().hasAlpha() || !store)
            return false;
        // A store not yet made, or due to be made again for another size or scale, is left to
        // the next repaint.
        QPaintDevice *device = store->paintDevice();
        return device && store->size() == window->size()
               && qFuzzyCompare(device->devicePixelRatioF(), window->devicePixelRatioF());
    }

    // Opens and closes a paint of the one point on the window's store. The store makes its wait
    // there, which the server, done with the pixels, answers at once; with no painter it leaves
    // the point's pixels as they are, and nothing is flushed.
    void paintSpot()
    {
        if (!ready())
            return;
        QBackingStore *store = m_widget->window()->backingStore();
        store->beginPaint(QRegion(m_spot));
        store->endPaint();
    }

    QPointer<QWidget> m_widget;
    QPointer<QWindow> m_window; // the handle whose exposes are watched
    QPoint m_origin; // the widget's place in the window at its last paint
    QRect m_spot;    // in the window's coordinates
    bool m_queued = false;
    bool m_asking = false;   // the server is asked; its answer has not come
    bool m_askAgain = false; // pixels were sent again after the question
};

} // namespace

int waiting()
{
    return asking;
}

void watch(QWidget *widget)
{
    if (!widget || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    new Watcher(widget);
}

} // namespace IdleServerSync
