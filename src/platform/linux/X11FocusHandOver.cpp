#include "platform/FocusHandOver.h"

#include "platform/linux/X11Asked.h"
#include "platform/linux/X11Props.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace FocusHandOver {
namespace {
void giveFocus(xcb_connection_t *c, xcb_window_t w)
{
    // The focus is ours to give: the current time is as good as the last event's.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
    xcb_flush(c);
}

// A hand-over to a window not yet shown: the server is asked whether it shows the window, again
// each time it answers no, until it does or the time is up. Nothing waits for an answer.
class Waiting : public QObject
{
public:
    Waiting(xcb_connection_t *c, const QWindow *from, const QWindow *to, int waitMs,
            std::function<void(bool)> then)
        : QObject(QCoreApplication::instance())
        , m_connection(c)
        , m_from(from)
        , m_to(to)
        , m_window(xcb_window_t(to->winId()))
        , m_waitMs(waitMs)
    {
        if (then)
            m_then.push_back(std::move(then));
        m_waited.start();
        all().append(this);
        ask();
    }
    ~Waiting() override
    {
        *m_alive = false;
        all().removeAll(this);
        // At exit the windows go with everything else.
        if (!QCoreApplication::closingDown())
            finish(false);
    }

    static Waiting *from(const QWindow *window)
    {
        for (Waiting *w : std::as_const(all())) {
            if (w->m_from == window)
                return w;
        }
        return nullptr;
    }
    void alsoAfter(std::function<void()> after)
    {
        m_then.push_back([after = std::move(after)](bool) { after(); });
    }

private:
    static QList<Waiting *> &all()
    {
        static QList<Waiting *> waiting;
        return waiting;
    }

    void ask()
    {
        xcb_connection_t *c = m_connection;
        const xcb_get_window_attributes_cookie_t asked = xcb_get_window_attributes(c, m_window);
        // A busy server's answer is waited for past waitMs, as a window it shows by then is still
        // handed the keyboard; one that does not answer at all ends the hand-over, unhanded.
        X11Asked::whenAnswered(
            this,
            [this, c, asked] {
                X11Props::Reply<xcb_get_window_attributes_reply_t> shown(
                    xcb_get_window_attributes_reply(c, asked, nullptr));
                answered(shown && shown->map_state == XCB_MAP_STATE_VIEWABLE);
            },
            [this, alive = m_alive, c, asked] {
                xcb_discard_reply(c, asked.sequence);
                if (*alive)
                    done(false);
            },
            std::max(unansweredMs, m_waitMs));
    }
    void answered(bool shown)
    {
        // The window manager gets its time once the server answers: a server held by another
        // client holds the manager up too.
        if (!m_answeredOnce) {
            m_answeredOnce = true;
            m_waited.restart();
        }
        // Both windows are looked at as the answer comes: the focus is given only where `from`
        // still holds it (the user may have gone elsewhere meanwhile) and `to` is still ours.
        const bool still = m_from && m_to && m_to->handle() && xcb_window_t(m_to->winId()) == m_window
                           && QGuiApplication::focusWindow() == m_from;
        if (m_to && QGuiApplication::focusWindow() == m_to) {
            done(true); // its window manager gave it the focus as it mapped it
            return;
        }
        if (still && shown) {
            giveFocus(m_connection, m_window);
            done(true);
            return;
        }
        if (!still || m_waited.elapsed() >= m_waitMs) {
            done(false);
            return;
        }
        QTimer::singleShot(2, Qt::PreciseTimer, this, [this] { ask(); });
    }
    void done(bool handed)
    {
        all().removeAll(this);
        finish(handed);
        deleteLater();
    }
    void finish(bool handed)
    {
        // Each is run once, also when one of them ends this hand-over's owner.
        const std::vector<std::function<void(bool)>> then = std::exchange(m_then, {});
        for (const auto &f : then)
            f(handed);
    }

    xcb_connection_t *m_connection;
    QPointer<const QWindow> m_from;
    QPointer<const QWindow> m_to;
    xcb_window_t m_window;
    int m_waitMs;
    QElapsedTimer m_waited; // since the server first answered
    bool m_answeredOnce = false;
    std::vector<std::function<void(bool)>> m_then;
    // False once this goes: a question given up as it goes ends nothing more.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    static constexpr int unansweredMs = 2000;
};
} // namespace

void handOver(const QWindow *from, const QWindow *to, int waitMs, std::function<void(bool handed)> then)
{
    xcb_connection_t *c = X11Props::connection();
    const bool ours = c && from && to && from->handle() && to->handle() && QGuiApplication::focusWindow() == from;
    // Exposed, the window and its frame are mapped, as the toolkit knows from the server's events:
    // no question (the server may still be busy with the picture just put in the window). A window
    // mapped moments ago may not have been told yet, or the window manager may not have mapped
    // its frame yet: the server is asked until it shows it.
    if (ours && !to->isExposed() && waitMs > 0) {
        new Waiting(c, from, to, waitMs, std::move(then));
        return;
    }
    const bool handed = ours && to->isExposed();
    if (handed)
        giveFocus(c, xcb_window_t(to->winId()));
    if (then)
        then(handed);
}

void afterHandOver(const QWindow *from, std::function<void()> after)
{
    if (!after)
        return;
    if (Waiting *waiting = Waiting::from(from)) {
        waiting->alsoAfter(std::move(after));
        return;
    }
    after();
}

void claim(QObject *context, const QWindow *to, std::function<void(bool claimed)> done)
{
    xcb_connection_t *c = X11Props::connection();
    if (!c || !to || !to->handle()) {
        if (done)
            QTimer::singleShot(0, context, [done] { done(false); });
        return;
    }
    const auto w = xcb_window_t(to->winId());
    const xcb_get_property_cookie_t activeAsked =
        xcb_get_property(c, 0, X11Props::root(), X11Props::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1);
    const xcb_get_window_attributes_cookie_t shownAsked = xcb_get_window_attributes(c, w);
    X11Asked::whenAnswered(
        context,
        [c, w, activeAsked, shownAsked, window = QPointer<const QWindow>(to), done] {
            X11Props::Reply<xcb_get_property_reply_t> active(xcb_get_property_reply(c, activeAsked, nullptr));
            X11Props::Reply<xcb_get_window_attributes_reply_t> shown(
                xcb_get_window_attributes_reply(c, shownAsked, nullptr));
            // Only where the window manager marks this window active, or none: a window it marks
            // active (another program's, or a dialog of ours opened over the canvas) keeps the
            // keyboard.
            const quint32 activeWindow = active && active->type == XCB_ATOM_WINDOW && active->format == 32
                    && xcb_get_property_value_length(active.get()) >= 4
                ? *static_cast<const quint32 *>(xcb_get_property_value(active.get()))
                : 0;
            // The toolkit's side is looked at as the answer comes: a window of ours that took the
            // keyboard meanwhile keeps it.
            const bool claimed = window && window->handle() && window->isVisible() && xcb_window_t(window->winId()) == w
                && !QGuiApplication::focusWindow()
                && (activeWindow == 0 || activeWindow == w) && shown && shown->map_state == XCB_MAP_STATE_VIEWABLE;
            if (claimed)
                giveFocus(c, w);
            if (done)
                done(claimed);
        },
        [c, activeAsked, shownAsked] {
            xcb_discard_reply(c, activeAsked.sequence);
            xcb_discard_reply(c, shownAsked.sequence);
        });
}

} // namespace FocusHandOver
