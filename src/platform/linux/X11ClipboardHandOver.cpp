// ClipboardHandOver on X11: the freedesktop clipboard manager's SAVE_TARGETS conversion, asked
// from a window of our own on the toolkit's connection; the toolkit answers the manager's
// requests for the clipboard's data as it always does.
#include "platform/ClipboardHandOver.h"

#include "platform/linux/X11Asked.h"
#include "platform/linux/X11Props.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <atomic>

namespace {
std::atomic<bool> asked{false};

// Ends the wait once the manager's answer to our window comes.
class Answer : public QAbstractNativeEventFilter
{
public:
    Answer(xcb_window_t window, QEventLoop &loop) : m_window(window), m_loop(loop) { }
    bool answered = false;
    bool saved = false;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event);
        if (notify->requestor != m_window)
            return false;
        answered = true;
        saved = notify->property != XCB_NONE;
        m_loop.quit();
        return true;
    }

private:
    xcb_window_t m_window;
    QEventLoop &m_loop;
};
} // namespace

namespace ClipboardHandOver {

Result toManager(int timeoutMs)
{
    QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        ? QGuiApplication::clipboard()
        : nullptr;
    xcb_connection_t *c = X11Props::connection();
    if (!clipboard || !c || !clipboard->ownsClipboard())
        return Result::nothing;
    const xcb_atom_t manager = X11Props::atom("CLIPBOARD_MANAGER");
    const auto owner = X11Asked::reply<xcb_get_selection_owner_reply_t>(c, xcb_get_selection_owner(c, manager).sequence);
    if (!owner || owner->owner == XCB_NONE)
        return Result::nothing;
    asked = true;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, X11Props::root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // No list of targets in the property: the manager saves every type on offer.
    const xcb_atom_t property = X11Props::atom("QUILLET_SAVE_TARGETS");
    xcb_delete_property(c, window, property);
    xcb_convert_selection(c, window, manager, X11Props::atom("SAVE_TARGETS"), property, XCB_CURRENT_TIME);
    xcb_flush(c);
    QEventLoop loop;
    Answer answer(window, loop);
    QCoreApplication::instance()->installNativeEventFilter(&answer);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::instance()->removeNativeEventFilter(&answer);
    xcb_destroy_window(c, window);
    xcb_flush(c);
    return answer.saved ? Result::handedOver : Result::notAnswered;
}

bool tried()
{
    return asked;
}

} // namespace ClipboardHandOver
