#pragma once
// What the window manager makes of windows, read on the test's own X connection as another
// program sees them, and requests made to the manager the way a taskbar or a pager makes them.
#include "../canvas/CanvasApp.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>

class WindowManagerView
{
public:
    static constexpr quint32 normalState = 1, iconicState = 3; // ICCCM's WM_STATE values

    CanvasApp::Desktop desktop;

    ~WindowManagerView()
    {
        if (m_probe)
            xcb_destroy_window(desktop.c, m_probe);
        xcb_flush(desktop.c);
    }

    // WM_STATE: 0 for a window the manager does not keep (withdrawn).
    quint32 wmState(xcb_window_t w) const
    {
        const QList<quint32> v = desktop.values(w, "WM_STATE", desktop.atom("WM_STATE"));
        return v.isEmpty() ? 0 : v.first();
    }
    bool viewable(xcb_window_t w) const
    {
        auto *a = xcb_get_window_attributes_reply(desktop.c, xcb_get_window_attributes(desktop.c, w), nullptr);
        const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return shown;
    }
    bool hasState(xcb_window_t w, const char *state) const
    {
        return desktop.values(w, "_NET_WM_STATE", XCB_ATOM_ATOM).contains(desktop.atom(state));
    }
    xcb_window_t activeWindow() const
    {
        const QList<quint32> v = desktop.values(desktop.root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return v.isEmpty() ? 0 : v.first();
    }
    // Mapped as a normal window, not hidden.
    bool shownNormally(xcb_window_t w) const
    {
        return viewable(w) && wmState(w) == normalState && !hasState(w, "_NET_WM_STATE_HIDDEN");
    }
    // Minimised: unmapped, iconic and hidden.
    bool minimised(xcb_window_t w) const
    {
        return !viewable(w) && wmState(w) == iconicState && hasState(w, "_NET_WM_STATE_HIDDEN");
    }
    // Shown normally, the active window, and holding the keyboard focus.
    bool shownActive(xcb_window_t w) const
    {
        return shownNormally(w) && activeWindow() == w && desktop.focus() == w;
    }
    // What the desktop shows of a window, for a failure message.
    QString seen(xcb_window_t w) const
    {
        return QStringLiteral("0x%1: mapped %2, WM_STATE %3, hidden %4, active window 0x%5; %6")
            .arg(w, 0, 16)
            .arg(viewable(w))
            .arg(wmState(w))
            .arg(hasState(w, "_NET_WM_STATE_HIDDEN"))
            .arg(activeWindow(), 0, 16)
            .arg(desktop.describe());
    }

    // A client message to the root window about w, as window managers expect them.
    void send(xcb_window_t w, const char *type, const quint32 (&data)[5]) const
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = desktop.atom(type);
        for (int i = 0; i < 5; ++i)
            event.data.data32[i] = data[i];
        xcb_send_event(desktop.c, 0, desktop.root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(desktop.c);
    }
    // As a taskbar minimises a window, brings it back, closes it.
    void minimise(xcb_window_t w) const { send(w, "WM_CHANGE_STATE", {iconicState, 0, 0, 0, 0}); }
    void activate(xcb_window_t w) const { send(w, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0, 0, 0}); }
    void close(xcb_window_t w) const { send(w, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2, 0, 0, 0}); }

    // Waits until the manager has handled everything asked of it so far: it answers
    // _NET_REQUEST_FRAME_EXTENTS for a window it does not keep, in turn with the other requests.
    bool caughtUp()
    {
        if (!m_probe) {
            m_probe = xcb_generate_id(desktop.c);
            xcb_create_window(desktop.c, XCB_COPY_FROM_PARENT, m_probe, desktop.root, -10, -10, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        }
        xcb_delete_property(desktop.c, m_probe, desktop.atom("_NET_FRAME_EXTENTS"));
        send(m_probe, "_NET_REQUEST_FRAME_EXTENTS", {0, 0, 0, 0, 0});
        return QTest::qWaitFor(
            [&] { return !desktop.values(m_probe, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).isEmpty(); }, 10000);
    }

    // Waits until this process has handled every event the X server sent it so far (the window
    // manager's answers among them): a property changed on one of its windows, w, comes back to it
    // after them.
    bool processCaughtUp(xcb_window_t w)
    {
        struct Filter : QAbstractNativeEventFilter
        {
            xcb_atom_t atom = 0;
            bool seen = false;
            bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
            {
                const auto *e = static_cast<const xcb_generic_event_t *>(message);
                if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                    && reinterpret_cast<const xcb_property_notify_event_t *>(e)->atom == atom)
                    seen = true;
                return false;
            }
        } filter;
        filter.atom = desktop.atom("_QUILLET_TEST_SYNC");
        QCoreApplication::instance()->installNativeEventFilter(&filter);
        const quint32 mark = ++m_marks;
        xcb_change_property(desktop.c, XCB_PROP_MODE_REPLACE, w, filter.atom, XCB_ATOM_CARDINAL, 32, 1, &mark);
        xcb_flush(desktop.c);
        const bool seen = QTest::qWaitFor([&] { return filter.seen; }, 10000);
        QCoreApplication::instance()->removeNativeEventFilter(&filter);
        return seen;
    }

private:
    xcb_window_t m_probe = 0;
    quint32 m_marks = 0;
};
