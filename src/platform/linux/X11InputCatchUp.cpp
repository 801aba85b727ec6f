#include "platform/linux/X11InputCatchUp.h"

#include "platform/linux/X11Props.h"
#include "platform/linux/X11RawEvents.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <xcb/xinput.h>

#include <atomic>
#include <map>
#include <mutex>

namespace {
using X11Props::Reply;

// Off X11, or when the server offers no raw events: nothing can be known to be held back.
class NothingHeld final : public InputCatchUp
{
public:
    Ticket whenCaughtUp(int, std::function<void(bool)> done) override
    {
        done(true);
        return 0;
    }
    void cancel(Ticket) override {}
    bool heldBack() override { return false; }
};

InputCatchUp *&testsOwn()
{
    static InputCatchUp *own = nullptr;
    return own;
}

} // namespace

InputCatchUp &InputCatchUp::shared()
{
    if (InputCatchUp *own = testsOwn())
        return *own;
    static NothingHeld nothing;
    static const std::unique_ptr<X11InputCatchUp> x11 = []() -> std::unique_ptr<X11InputCatchUp> {
        if (!X11Props::connection())
            return nullptr;
        auto made = std::make_unique<X11InputCatchUp>();
        return made->isWorking() ? std::move(made) : nullptr;
    }();
    if (x11)
        return *x11;
    return nothing;
}

void InputCatchUp::setShared(InputCatchUp *catchUp)
{
    testsOwn() = catchUp;
}

// The reader's connection and what its events told. Devices are counted by their own (source)
// id: what they did, and what their master handed on.
struct X11InputCatchUp::Account
{
    X11RawEvents::Connection raw;
    xcb_connection_t *connection = nullptr;
    xcb_window_t askWindow = 0; // whose property changes answer the main thread's questions
    std::atomic<bool> stopping = false;
    std::atomic<bool> devicesStale = true; // the attached devices are (re)read by the reader
    std::atomic<int> waiting = 0;          // the main thread waits for news
    std::function<void()> news;            // hands news to the main thread

    std::mutex lock;
    QSet<quint16> attached; // devices whose input goes through a master
    QHash<quint16, quint64> happened;
    QHash<quint16, quint64> handedOn;
    quint64 asked = 0;    // questions sent
    quint64 answered = 0; // and answered, in order
    std::map<quint64, QHash<quint16, quint64>> before; // what had happened when each was answered

    // Under the lock: whether everything that had happened by then has been handed on.
    bool handedOnAll(const QHash<quint16, quint64> &happenedThen) const
    {
        for (auto it = happenedThen.cbegin(); it != happenedThen.cend(); ++it)
            if (handedOn.value(it.key()) < it.value())
                return false;
        return true;
    }

    // Under the lock: what is held back now is let be (a device that stopped telling its master,
    // a server that never lets go): later questions count from here.
    void forgive()
    {
        for (auto it = happened.cbegin(); it != happened.cend(); ++it)
            handedOn[it.key()] = std::max(handedOn.value(it.key()), it.value());
    }

    void readAll()
    {
        bool told = false;
        {
            const std::lock_guard<std::mutex> held(lock);
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                told |= take(event);
                std::free(event);
            }
        }
        if (told && waiting > 0 && news)
            news();
    }

    // Under the lock; true when it is news for a waiting main thread.
    bool take(xcb_generic_event_t *event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            if (reinterpret_cast<xcb_property_notify_event_t *>(event)->window != askWindow || answered == asked)
                return false;
            before[++answered] = happened;
            return true;
        }
        if (type != XCB_GE_GENERIC)
            return false;
        const auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
        if (generic->extension != raw.inputOpcode)
            return false;
        switch (generic->event_type) {
        case XCB_INPUT_HIERARCHY:
            devicesStale = true;
            wakeReader();
            return false;
        case XCB_INPUT_RAW_KEY_PRESS:
        case XCB_INPUT_RAW_KEY_RELEASE:
        case XCB_INPUT_RAW_BUTTON_PRESS:
        case XCB_INPUT_RAW_BUTTON_RELEASE:
            break;
        default:
            return false;
        }
        // Key and button raw events share their first fields.
        const auto *raw = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
        if (raw->deviceid == raw->sourceid) {
            if (attached.contains(raw->sourceid))
                ++happened[raw->sourceid];
            return false;
        }
        ++handedOn[raw->sourceid];
        return true;
    }

    void wakeReader() const { X11RawEvents::wakeReader(raw); }

    // The devices attached to a master, asked for and waited on here, off the lock. Whatever was
    // counted before is settled: a device's count starts again as it is attached.
    void readDevices()
    {
        QSet<quint16> now;
        Reply<xcb_input_xi_query_device_reply_t> devices(
            xcb_input_xi_query_device_reply(connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL), nullptr));
        if (devices) {
            for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem; xcb_input_xi_device_info_next(&it))
                if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER || it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD)
                    now.insert(it.data->deviceid);
        }
        bool told = false;
        {
            const std::lock_guard<std::mutex> held(lock);
            attached = now;
            forgive();
            told = waiting > 0;
        }
        if (told && news)
            news();
    }

    void run()
    {
        X11RawEvents::read(
            raw, stopping,
            [this] {
                if (devicesStale.exchange(false))
                    readDevices();
            },
            [this] { readAll(); });
    }
};

X11InputCatchUp::X11InputCatchUp()
{
    xcb_connection_t *toolkit = X11Props::connection();
    if (!toolkit)
        return;
    X11RawEvents::Connection raw = X11RawEvents::open(
        XCB_INPUT_DEVICE_ALL,
        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
            | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE
            | XCB_INPUT_XI_EVENT_MASK_HIERARCHY);
    if (!raw.c)
        return;
    m_account = std::make_unique<Account>();
    m_account->raw = raw;
    m_account->connection = raw.c;
    m_account->askWindow = X11RawEvents::noticeWindow(raw.c, raw.root);
    // Counted from the first event on.
    m_account->readDevices();
    m_account->devicesStale = false;
    m_account->news = [this] { QMetaObject::invokeMethod(&m_context, [this] { moveOn(); }, Qt::QueuedConnection); };
    m_markWindow = X11RawEvents::noticeWindow(toolkit, X11Props::root());
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_reader = std::thread([account = m_account.get()] { account->run(); });
}

X11InputCatchUp::~X11InputCatchUp()
{
    if (!m_account)
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    m_account->stopping = true;
    m_account->wakeReader();
    m_reader.join();
    X11RawEvents::close(m_account->raw);
}

bool X11InputCatchUp::isWorking() const
{
    return m_account && !xcb_connection_has_error(m_account->connection) && m_markWindow;
}

InputCatchUp::Ticket X11InputCatchUp::whenCaughtUp(int waitMs, std::function<void(bool)> done)
{
    Waiter waiter;
    waiter.ticket = m_nextTicket++;
    waiter.done = std::move(done);
    {
        const std::lock_guard<std::mutex> held(m_account->lock);
        waiter.sync = ++m_account->asked;
    }
    ++m_account->waiting;
    // The answer comes after every raw event the server sent before it: all input made before
    // this call (the key that asks came through the server first) is counted by then.
    X11RawEvents::touch(m_account->connection, m_account->askWindow);
    const Ticket ticket = waiter.ticket;
    m_waiters.push_back(std::move(waiter));
    QTimer::singleShot(std::max(waitMs, 0), &m_context, [this, ticket] { ranOut(ticket); });
    return ticket;
}

void X11InputCatchUp::cancel(Ticket ticket)
{
    const auto before = m_waiters.size();
    std::erase_if(m_waiters, [ticket](const Waiter &w) { return w.ticket == ticket; });
    m_account->waiting -= int(before - m_waiters.size());
    moveOn();
}

bool X11InputCatchUp::heldBack()
{
    if (!isWorking())
        return false;
    m_account->readAll();
    const std::lock_guard<std::mutex> held(m_account->lock);
    return !m_account->handedOnAll(m_account->happened);
}

// The first waiter goes on once its question is answered and everything that had happened by
// then is handed on, and once the mark sent after that has come through the toolkit; the others
// wait behind it, in the order they asked.
void X11InputCatchUp::moveOn()
{
    while (!m_waiters.empty()) {
        Waiter &first = m_waiters.front();
        if (!first.mark) {
            {
                const std::lock_guard<std::mutex> held(m_account->lock);
                const auto answer = m_account->before.find(first.sync);
                if (answer == m_account->before.end() || !m_account->handedOnAll(answer->second))
                    return;
                m_account->before.erase(m_account->before.begin(), std::next(answer));
            }
            first.mark = ++m_marksSent;
            sendMark();
        }
        if (m_marksSeen < *first.mark)
            return;
        auto done = std::move(first.done);
        m_waiters.pop_front();
        --m_account->waiting;
        done(true);
    }
}

void X11InputCatchUp::ranOut(Ticket ticket)
{
    const auto it = std::find_if(m_waiters.begin(), m_waiters.end(), [ticket](const Waiter &w) { return w.ticket == ticket; });
    if (it == m_waiters.end())
        return;
    auto done = std::move(it->done);
    m_waiters.erase(it);
    --m_account->waiting;
    {
        const std::lock_guard<std::mutex> held(m_account->lock);
        m_account->forgive();
    }
    done(false);
    moveOn();
}

void X11InputCatchUp::sendMark()
{
    if (xcb_connection_t *toolkit = X11Props::connection())
        X11RawEvents::touch(toolkit, m_markWindow);
}

bool X11InputCatchUp::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY
        || reinterpret_cast<const xcb_property_notify_event_t *>(event)->window != m_markWindow)
        return false;
    ++m_marksSeen;
    // On a later turn: the input read with the mark is handed to the windows first.
    QMetaObject::invokeMethod(&m_context, [this] { moveOn(); }, Qt::QueuedConnection);
    return true;
}
