// DeferredSelection on X11: a native event filter that takes SelectionRequest events of a held
// selection before Qt sees them, and later sends each one back to its owner window, where Qt
// reads it as if it had just come and answers it (in pieces, with INCR, when the data is large).
#include "platform/DeferredSelection.h"

#include "platform/AskedWork.h"
#include "platform/linux/X11Props.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QTimer>

#include <xcb/xcb.h>

#include <array>
#include <cstring>

namespace {

using Request = xcb_selection_request_event_t;

bool sameRequest(const Request &a, const Request &b)
{
    return a.owner == b.owner && a.requestor == b.requestor && a.selection == b.selection && a.target == b.target
        && a.property == b.property && a.time == b.time;
}

class Deferral : public QAbstractNativeEventFilter
{
public:
    std::array<int, 2> holds{};
    QList<Request> held;
    // Requests sent back to ourselves and not yet seen again, each with the work it stands for.
    QList<std::pair<Request, AskedWork::Token>> replayed;

    static xcb_atom_t atomOf(DeferredSelection::Selection which)
    {
        return X11Props::atom(which == DeferredSelection::Selection::clipboard ? "CLIPBOARD" : "XdndSelection");
    }

    bool isHeld(xcb_atom_t selection) const
    {
        for (const auto which : {DeferredSelection::Selection::clipboard, DeferredSelection::Selection::drag}) {
            if (holds[int(which)] > 0 && atomOf(which) == selection)
                return true;
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return false;
        const Request request = *reinterpret_cast<const Request *>(event);
        // One of ours coming back: Qt answers it right after this returns.
        for (qsizetype i = 0; i < replayed.size(); ++i) {
            if ((event->response_type & 0x80) && sameRequest(replayed[i].first, request)) {
                AskedWork::Token answered = std::move(replayed[i].second);
                replayed.removeAt(i);
                if (isHeld(request.selection))
                    break; // held again: a newer picture is being made
                QTimer::singleShot(0, QCoreApplication::instance(), [answered] {});
                return false;
            }
        }
        if (!isHeld(request.selection))
            return false;
        if (request.target == X11Props::atom("TARGETS") || request.target == X11Props::atom("TIMESTAMP"))
            return false;
        held.append(request);
        return true;
    }

    void release(DeferredSelection::Selection which)
    {
        if (--holds[int(which)] > 0)
            return;
        xcb_connection_t *c = X11Props::connection();
        const xcb_atom_t selection = atomOf(which);
        QList<Request> waiting;
        held.removeIf([&](const Request &r) {
            if (r.selection != selection)
                return false;
            waiting.append(r);
            return true;
        });
        if (!c || waiting.isEmpty())
            return;
        for (const Request &r : std::as_const(waiting)) {
            // Sent with an empty mask, the event goes to the client that made the owner window: us.
            std::array<char, 32> bytes{};
            std::memcpy(bytes.data(), &r, sizeof r);
            xcb_send_event(c, false, r.owner, XCB_EVENT_MASK_NO_EVENT, bytes.data());
            replayed.append({r, AskedWork::begin()});
        }
        xcb_flush(c);
    }
};

Deferral *deferral()
{
    static Deferral *filter = [] {
        auto *f = new Deferral;
        QCoreApplication::instance()->installNativeEventFilter(f);
        return f;
    }();
    return filter;
}

} // namespace

namespace DeferredSelection {

Hold hold(Selection which)
{
    static char mark;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || !X11Props::connection())
        return Hold(static_cast<void *>(&mark), [](void *) {});
    Deferral *f = deferral();
    ++f->holds[int(which)];
    // A hold may end on a worker (with the work it stood for): the requests are sent back from
    // the main thread.
    return Hold(static_cast<void *>(&mark), [which](void *) {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [which] { deferral()->release(which); }, Qt::QueuedConnection);
    });
}

int heldRequests()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || !X11Props::connection())
        return 0;
    return int(deferral()->held.size());
}

} // namespace DeferredSelection
