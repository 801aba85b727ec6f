// DropIntake on X11: a native event filter that notes each XdndEnter (the source and the types it
// names) and takes XdndDrop on a routed window before Qt sees it. The drop message is then handed
// on to Qt as XdndLeave, so that Qt ends the drag without asking the source for anything, and
// the handler reads the data on a connection of its own.
#include "platform/DropIntake.h"

#include "platform/linux/X11Props.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

namespace {

class Intake : public QAbstractNativeEventFilter
{
public:
    struct Route {
        QPointer<QWidget> window;
        DropIntake::Handler handler;
    };
    QHash<quint32, Route> routes;     // by our top-level X window
    QHash<quint32, SelectionReader::Drop> entered; // the drag now over each of them

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        auto *m = reinterpret_cast<xcb_client_message_event_t *>(event);
        if (m->format != 32)
            return false;
        // Every window's drags are noted: a window may be routed while a drag is over it.
        if (m->type == X11Props::atom("XdndEnter"))
            enter(m);
        else if (m->type == X11Props::atom("XdndLeave"))
            entered.remove(m->window);
        else if (m->type == X11Props::atom("XdndDrop") && routes.contains(m->window))
            drop(m);
        return false;
    }

private:
    void enter(const xcb_client_message_event_t *m)
    {
        SelectionReader::Drop d;
        d.target = m->window;
        d.source = m->data.data32[0];
        d.version = int(m->data.data32[1] >> 24);
        d.moreTypes = m->data.data32[1] & 1;
        for (int i = 2; i < 5; ++i) {
            if (m->data.data32[i] != XCB_ATOM_NONE)
                d.types << m->data.data32[i];
        }
        entered.insert(m->window, d);
    }

    void drop(xcb_client_message_event_t *m)
    {
        const auto known = entered.constFind(m->window);
        const Route route = routes.value(m->window);
        if (!route.window) {
            routes.remove(m->window);
            return; // Qt handles it as usual
        }
        if (known == entered.cend() || known->source != m->data.data32[0])
            return; // a drop without its drag: Qt ignores it too
        SelectionReader::Drop d = *known;
        d.time = m->data.data32[2];
        entered.erase(known);
        // Qt ends the drag as if it had left, and never asks the source for data.
        m->type = X11Props::atom("XdndLeave");
        if (!route.handler || !route.handler(d))
            refuse(d);
    }

    static void refuse(const SelectionReader::Drop &d)
    {
        xcb_connection_t *c = X11Props::connection();
        if (!c)
            return;
        xcb_client_message_event_t finished{};
        finished.response_type = XCB_CLIENT_MESSAGE;
        finished.format = 32;
        finished.window = d.source;
        finished.type = X11Props::atom("XdndFinished");
        finished.data.data32[0] = d.target;
        xcb_send_event(c, false, d.source, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&finished));
        xcb_flush(c);
    }
};

Intake *intake()
{
    static Intake *filter = [] {
        auto *f = new Intake;
        QCoreApplication::instance()->installNativeEventFilter(f);
        return f;
    }();
    return filter;
}

} // namespace

namespace DropIntake {

void route(QWidget *window, Handler handler)
{
    if (!window || !QCoreApplication::instance() || !X11Props::connection())
        return;
    QWidget *top = window->window();
    const auto id = quint32(top->winId());
    Intake *f = intake();
    f->routes.insert(id, {top, std::move(handler)});
}

} // namespace DropIntake
