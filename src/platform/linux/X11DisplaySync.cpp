#include "platform/DisplaySync.h"

#include "platform/linux/X11Asked.h"
#include "platform/linux/X11Props.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <utility>

#include <cstdlib>
#include <xcb/xcb.h>

namespace DisplaySync {
namespace {
// Holds back the drawing of windows while the server does not answer, and asks for it again once
// it does. A window's deletion waits too: its picture's memory is given back to the server with a
// round trip.
class PaintGate : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::UpdateRequest) {
            if (!watched->isWidgetType() && !watched->isWindowType())
                return false;
        } else if (type == QEvent::DeferredDelete) {
            const auto *widget = watched->isWidgetType() ? static_cast<QWidget *>(watched) : nullptr;
            // (A window closed may have let its native window go and kept its picture.)
            if (!widget || !widget->isWindow()
                || (!widget->testAttribute(Qt::WA_WState_Created) && !widget->backingStore()))
                return false;
        } else {
            return false;
        }
        if (waiting() && m_since.elapsed() > paintGiveUpMs) {
            // The server is taken for gone: what waited goes on as it may.
            goOn();
            return false;
        }
        if (!waiting() && X11Asked::answersNow(paintLookMs))
            return false;
        const bool first = !waiting();
        QList<QPointer<QObject>> &list = type == QEvent::UpdateRequest ? m_drawings : m_deletions;
        if (!list.contains(watched))
            list << QPointer<QObject>(watched);
        if (first) {
            m_since.start();
            X11Asked::whenAnswered(this, [this] { goOn(); }, {}, paintGiveUpMs);
        }
        return true;
    }

private:
    bool waiting() const { return !m_drawings.isEmpty() || !m_deletions.isEmpty(); }

    void goOn()
    {
        const QList<QPointer<QObject>> drawings = std::exchange(m_drawings, {});
        const QList<QPointer<QObject>> deletions = std::exchange(m_deletions, {});
        for (const QPointer<QObject> &w : drawings)
            if (w)
                QCoreApplication::postEvent(w, new QEvent(QEvent::UpdateRequest));
        for (const QPointer<QObject> &w : deletions)
            if (w)
                w->deleteLater();
    }

    QList<QPointer<QObject>> m_drawings;
    QList<QPointer<QObject>> m_deletions;
    QElapsedTimer m_since;
};
} // namespace

void paintOnlyWhileAnswering()
{
    static QPointer<PaintGate> gate;
    if (gate || !X11Props::connection() || !QCoreApplication::instance())
        return;
    gate = new PaintGate;
    gate->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gate);
}

bool waitForServer()
{
    // A reply comes after the server has handled everything sent before its request; looking for
    // it also sends what is still queued. The toolkit's own events stay queued for its loop.
    return !X11Props::connection() || X11Asked::answersNow(waitBoundMs);
}

bool serverAnswers()
{
    return !X11Props::connection() || X11Asked::answersNow(X11Asked::boundMs);
}

void whenServerDone(QObject *context, std::function<void()> done)
{
    if (!context || !done)
        return;
    if (!X11Props::connection()) {
        QTimer::singleShot(0, context, std::move(done));
        return;
    }
    X11Asked::whenAnswered(context, std::move(done), {}, 2000);
}

void whenServerAnswers(QObject *context, std::function<void()> done, int giveUpMs)
{
    if (!context || !done)
        return;
    xcb_connection_t *c = X11Props::connection();
    if (!c) {
        done();
        return;
    }
    if (X11Asked::answersNow(briefMs)) {
        done();
        return;
    }
    // Held: the rest waits for the server's answer in the event loop.
    // Run once, by the answer or by the bound; never as the context goes.
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    const auto run = [once, alive = QPointer<QObject>(context)] {
        if (alive && *once)
            std::exchange(*once, {})();
    };
    X11Asked::whenAnswered(context, run, run, giveUpMs);
}

} // namespace DisplaySync
