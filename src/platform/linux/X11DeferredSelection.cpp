// DeferredSelection on X11: a native event filter that takes SelectionRequest events of a held
// selection before Qt sees them, and later sends each one back to its owner window, where Qt
// reads it as if it had just come and answers it (in pieces, with INCR, when the data is large).
#include "platform/DeferredSelection.h"

#include "platform/AskedWork.h"
#include "platform/linux/X11Asked.h"
#include "platform/linux/X11Props.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QMimeData>
#include <QThread>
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
    bool letGoForGood = false; // the process is ending: nothing is held from now on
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

    // Whether the selection's owner would have data for the target: a request for a type not on
    // offer (a clipboard manager asking for text) is answered at once, as the toolkit refuses it.
    static bool offered(const Request &request)
    {
        if (request.selection != atomOf(DeferredSelection::Selection::clipboard))
            return true;
        const QClipboard *clipboard = QGuiApplication::clipboard();
        const QMimeData *data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
        if (!data)
            return false;
        if (request.target == X11Props::atom("MULTIPLE"))
            return true;
        for (const QString &type : data->formats()) {
            if (X11Props::atom(type.toLatin1().constData()) == request.target)
                return true;
        }
        return false;
    }

    // Whether the window that asked is still there to be answered.
    // (Asked within a bound: a server another program holds is not waited for, and the
    // requestor is then taken to be there.)
    static bool requestorLives(xcb_connection_t *c, xcb_window_t window)
    {
        const auto attributes =
            X11Asked::reply<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes(c, window).sequence);
        return attributes != nullptr || X11Asked::heldNow();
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
        if (letGoForGood || !isHeld(request.selection))
            return false;
        if (request.target == X11Props::atom("TARGETS") || request.target == X11Props::atom("TIMESTAMP")
            || !offered(request))
            return false;
        held.append(request);
        return true;
    }

    // Every held request is handed back now, whatever holds remain, and none is held from now on
    // (the process is ending).
    void releaseAll()
    {
        holds = {1, 1};
        release(DeferredSelection::Selection::clipboard);
        release(DeferredSelection::Selection::drag);
        holds = {0, 0};
        letGoForGood = true;
    }

    void release(DeferredSelection::Selection which)
    {
        int &count = holds[int(which)];
        if (count > 0)
            --count;
        if (count > 0)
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
            // A requestor that has gone meanwhile (a reader that gave up and ended) is not
            // answered: writing to its window would only fail.
            if (!requestorLives(c, r.requestor))
                continue;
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
    // the main thread, at once when it ends there (the event loop may not turn again: the exit
    // hands the clipboard to a clipboard manager without it).
    return Hold(static_cast<void *>(&mark), [which](void *) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        if (QThread::currentThread() == app->thread())
            deferral()->release(which);
        else
            QMetaObject::invokeMethod(app, [which] { deferral()->release(which); }, Qt::QueuedConnection);
    });
}

void letGo()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || !X11Props::connection())
        return;
    deferral()->releaseAll();
}

int heldRequests()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || !X11Props::connection())
        return 0;
    return int(deferral()->held.size());
}

} // namespace DeferredSelection
