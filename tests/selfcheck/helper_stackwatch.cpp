// Watches the X server's stacking order while a command runs, as a user's desktop would see it.
//
//   selfcheck_helper_stackwatch REPORT [--run PID] -- COMMAND [ARGUMENT]...
//
// Maps two windows of its own (the user's): an ordinary one, which the window manager frames and
// stacks, and an unmanaged (override-redirect) one, as a panel or an on-screen display is; waits
// until the window manager has taken the first in, then runs COMMAND until it ends. A window
// belongs to the run when the process named by its _NET_WM_PID is COMMAND's process or one it
// started (a wrapper such as timeout starts the program itself), or with --run, process PID or
// one it started: another copy of the same program that the user runs on that display is not the
// run. (The report is made once the user's windows are up and the root is watched.) The user's windows are the other clients'
// windows shown on the root: frames the window manager made around their windows, and unmanaged
// windows that name their process. Two rules hold throughout:
//   - no window of the run, managed or not, is shown above a window of the user's;
//   - every window of the run that is shown and in _NET_CLIENT_LIST (what taskbars list) has
//     _NET_WM_STATE_SKIP_TASKBAR.
//   - no window of the run is drawn on the screen at all: the root is painted a colour (as a
//     desktop without a window of its own shows its background), and no pixel of the screen
//     changes during the run, other than in the user's windows.
// The stacking rule is checked two ways, so that neither a moment nor a slip of one way goes
// unseen: on a model of the stacking order kept from every change of the root's children (each
// map, restack, reparent, so that a window shown on top and lowered at once is seen), and on the
// tree the server reports, read every 5 ms while the server is held. The screen is compared with
// what it showed before the run each time the server reports drawing on it (DAMAGE).
// REPORT gets one line per breach as it is seen ("above RUN-WINDOW is shown above USER-WINDOW
// (events|tree)", "listed ..." or "root N pixels of the screen changed ... under WINDOW") and a
// last line "seen N run windows (M managed, U unmanaged), K breaches; T trees read, at most G ms
// apart; S screens compared". Exits with COMMAND's status, or 3 when the watch itself failed (no
// display, no window manager, no DAMAGE extension).
//
//   selfcheck_helper_stackwatch --wait-for FILE TEXT...
//
// Returns once FILE holds a line holding each TEXT (it watches the file for changes).
//
//   selfcheck_helper_stackwatch --flash REPORT
//
// A run's window that comes above the user's for no time at all: mapped at the bottom of the
// stack, raised to the top and lowered again at once, then withdrawn; it stays (unmapped) until
// REPORT tells of it (the watch's own test).
//
//   selfcheck_helper_stackwatch --cover REPORT
//
// A run's window drawn on the screen under the user's windows: mapped at the bottom of the stack,
// where the painted root showed; it stays until REPORT tells of a changed screen.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

xcb_connection_t *conn = nullptr;
xcb_window_t root = 0;

// How often the tree is read, in milliseconds.
constexpr int treeEveryMs = 5;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(const char *name)
{
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr), std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<uint32_t> cardinals(xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, property, type, 0, 4096), nullptr), std::free);
    if (!r || r->format != 32)
        return {};
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r.get()));
    return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
}

std::string text(xcb_window_t w, xcb_atom_t property)
{
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr),
        std::free);
    if (!r || r->format != 8)
        return {};
    std::string s(static_cast<const char *>(xcb_get_property_value(r.get())), size_t(xcb_get_property_value_length(r.get())));
    std::replace(s.begin(), s.end(), '\0', ' ');
    return s;
}

bool viewable(xcb_window_t w)
{
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, w), nullptr), std::free);
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<xcb_window_t> children(xcb_window_t w)
{
    Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(conn, xcb_query_tree(conn, w), nullptr), std::free);
    if (!r)
        return {};
    const xcb_window_t *c = xcb_query_tree_children(r.get());
    return std::vector<xcb_window_t>(c, c + xcb_query_tree_children_length(r.get()));
}

struct Atoms
{
    xcb_atom_t pid, wmState, clientList, netState, skipTaskbar, netName, wmClass;
};
Atoms atoms;

// The client window a top-level window stands for: itself when it carries WM_STATE or is not
// framed, else the descendant (a few levels down) that carries WM_STATE.
xcb_window_t clientOf(xcb_window_t top)
{
    std::vector<xcb_window_t> level{top};
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (const xcb_window_t w : level) {
            if (!cardinals(w, atoms.wmState, atoms.wmState).empty())
                return w;
            const std::vector<xcb_window_t> c = children(w);
            next.insert(next.end(), c.begin(), c.end());
        }
        level = std::move(next);
    }
    return top;
}

// The parent of a process, from /proc; none when the process is gone.
std::optional<pid_t> parentOf(pid_t pid)
{
    std::FILE *in = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!in)
        return std::nullopt;
    char buffer[1024];
    const size_t got = std::fread(buffer, 1, sizeof buffer - 1, in);
    std::fclose(in);
    buffer[got] = '\0';
    // "PID (NAME) STATE PPID ...": the name may hold blanks and parentheses, so the fields
    // after it are read from its last closing parenthesis.
    const char *end = std::strrchr(buffer, ')');
    char state = 0;
    int parent = 0;
    if (!end || std::sscanf(end + 1, " %c %d", &state, &parent) != 2)
        return std::nullopt;
    return pid_t(parent);
}

// What a child of the root is: a window of the run, a window of the user's, or neither (the
// window manager's own windows, a frame with no client in it yet, a window that names no process).
struct Top
{
    bool known = false;
    bool run = false;
    bool user = false;
    bool managed = false; // a frame of the window manager around a client
    bool unmanaged = false; // override-redirect: no window manager frames or stacks it
    xcb_window_t client = 0;
    std::string name;
};

// A stacking order, bottom to top, with what is shown of it.
struct Stack
{
    std::vector<xcb_window_t> order;
    std::set<xcb_window_t> shown;
};

class Watch
{
public:
    // The user's windows of the watch itself, which belong to no run.
    explicit Watch(std::vector<xcb_window_t> own) : m_own(std::move(own)) {}

    // The process COMMAND runs in; windows of it and of the processes it started are the run's.
    void setRun(pid_t run) { m_run = run; }

    void start()
    {
        const std::optional<Stack> now = tree();
        if (now)
            m_model = *now;
    }

    // One event of the root's children: the model follows it, then both rules are checked.
    void event(const xcb_generic_event_t *e)
    {
        switch (e->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto *c = reinterpret_cast<const xcb_create_notify_event_t *>(e);
            if (c->parent == root)
                place(c->window, topmost());
            break;
        }
        case XCB_DESTROY_NOTIFY:
            forget(reinterpret_cast<const xcb_destroy_notify_event_t *>(e)->window);
            break;
        case XCB_REPARENT_NOTIFY: {
            const auto *r = reinterpret_cast<const xcb_reparent_notify_event_t *>(e);
            if (r->parent == root)
                place(r->window, topmost());
            else
                forget(r->window);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto *c = reinterpret_cast<const xcb_configure_notify_event_t *>(e);
            if (c->event == root && c->window != root)
                place(c->window, c->above_sibling);
            break;
        }
        case XCB_CIRCULATE_NOTIFY: {
            const auto *c = reinterpret_cast<const xcb_circulate_notify_event_t *>(e);
            place(c->window, c->place == XCB_PLACE_ON_TOP ? topmost() : 0);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto *m = reinterpret_cast<const xcb_map_notify_event_t *>(e);
            if (m->event == root) {
                m_model.shown.insert(m->window);
                m_tops.erase(m->window); // what it is may have changed while it was unmapped
            }
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto *u = reinterpret_cast<const xcb_unmap_notify_event_t *>(e);
            if (u->event == root)
                m_model.shown.erase(u->window);
            break;
        }
        default:
            return;
        }
        checkStacking(m_model, "events");
        checkTaskbar();
    }

    // The tree as the server has it now, checked the same way.
    void readTree()
    {
        const auto now = Clock::now();
        if (m_trees > 0)
            m_longestGap = std::max(m_longestGap, now - m_lastTree);
        m_lastTree = now;
        ++m_trees;
        if (const std::optional<Stack> stack = tree())
            checkStacking(*stack, "tree");
    }

    // Breaches are written to out as they are seen.
    void reportTo(std::FILE *out) { m_out = out; }
    void summary() const
    {
        if (!m_out)
            return;
        const size_t managed = size_t(std::count_if(m_runSeen.begin(), m_runSeen.end(), [this](xcb_window_t w) {
            return m_managedSeen.count(w) > 0;
        }));
        std::fprintf(m_out, "seen %zu run windows (%zu managed, %zu unmanaged), %zu breaches; %ld trees read, at most %ld ms apart; %ld screens compared\n",
                     m_runSeen.size(), managed, m_runSeen.size() - managed, m_breaches,
                     long(m_trees), long(std::chrono::duration_cast<std::chrono::milliseconds>(m_longestGap).count()),
                     m_compared);
    }

    // What the screen shows before the run, once it has stopped changing (the window manager has
    // drawn the user's windows).
    bool keepScreen(uint16_t width, uint16_t height)
    {
        m_width = width;
        m_height = height;
        std::vector<uint32_t> now = screen();
        for (int i = 0; i < 40; ++i) {
            usleep(50000);
            std::vector<uint32_t> again = screen();
            if (!again.empty() && again == now) {
                m_before = std::move(again);
                return true;
            }
            now = std::move(again);
        }
        return false;
    }

    // The server told of drawing on the screen: every pixel that differs from before is a breach
    // unless a window of the user's is shown there now.
    void compareScreen()
    {
        if (m_before.empty())
            return;
        ++m_compared;
        // The screen, the windows and where they stand at one moment: the server is held for
        // the reads, since a window of the user's that goes between the screen and the tree
        // would leave its pixels where the tree shows the root.
        xcb_grab_server(conn);
        const std::vector<uint32_t> now = screen();
        const std::optional<Stack> stack = tree(false);
        // The windows shown, top first, with where they stand.
        std::vector<std::pair<xcb_window_t, xcb_rectangle_t>> shown;
        if (stack) {
            for (auto it = stack->order.rbegin(); it != stack->order.rend(); ++it) {
                if (!stack->shown.count(*it))
                    continue;
                Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(conn, xcb_get_geometry(conn, *it), nullptr),
                                                  std::free);
                if (g)
                    shown.push_back({*it, {g->x, g->y, uint16_t(g->width + 2 * g->border_width),
                                           uint16_t(g->height + 2 * g->border_width)}});
            }
        }
        xcb_ungrab_server(conn);
        xcb_flush(conn);
        if (now.size() != m_before.size() || !stack)
            return;
        std::map<xcb_window_t, std::tuple<long, int, int, int, int, uint32_t, uint32_t>> changed;
        for (size_t i = 0; i < now.size(); ++i) {
            if (((now[i] ^ m_before[i]) & 0xffffff) == 0)
                continue;
            const int x = int(i % m_width), y = int(i / m_width);
            xcb_window_t under = root;
            for (const auto &[w, r] : shown)
                if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height) {
                    under = w;
                    break;
                }
            if (under != root && top(under).user)
                continue;
            auto [at, fresh] = changed.try_emplace(under, 0, x, y, x, y, m_before[i] & 0xffffff, now[i] & 0xffffff);
            auto &[count, left, topY, right, bottom, was, is] = at->second;
            ++count;
            left = std::min(left, x);
            topY = std::min(topY, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
        for (const auto &[under, c] : changed) {
            const auto &[count, left, topY, right, bottom, was, is] = c;
            if (!m_said.insert({under, 0, "root"}).second)
                continue;
            char line[200];
            std::snprintf(line, sizeof line, "root %ld pixels of the screen changed in %dx%d+%d+%d (0x%06x, was 0x%06x) under ",
                          count, right - left + 1, bottom - topY + 1, left, topY, is, was);
            breach(line + (under == root ? std::string("the root") : describe(under)));
        }
    }

private:
    // The screen's pixels (32 bits each, as 24-bit displays keep them), row by row; empty when
    // they cannot be read.
    std::vector<uint32_t> screen() const
    {
        Reply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, m_width, m_height, ~0u),
                                nullptr),
            std::free);
        if (!image || image->depth < 24 || xcb_get_image_data_length(image.get()) < int(m_width) * m_height * 4)
            return {};
        const auto *data = reinterpret_cast<const uint32_t *>(xcb_get_image_data(image.get()));
        return std::vector<uint32_t>(data, data + size_t(m_width) * m_height);
    }

    xcb_window_t topmost() const { return m_model.order.empty() ? 0 : m_model.order.back(); }

    // w goes just above sibling (0: to the bottom).
    void place(xcb_window_t w, xcb_window_t sibling)
    {
        auto &order = m_model.order;
        order.erase(std::remove(order.begin(), order.end(), w), order.end());
        const auto at = std::find(order.begin(), order.end(), sibling);
        order.insert(sibling == 0 || at == order.end() ? order.begin() : at + 1, w);
    }
    void forget(xcb_window_t w)
    {
        auto &order = m_model.order;
        order.erase(std::remove(order.begin(), order.end(), w), order.end());
        m_model.shown.erase(w);
        m_tops.erase(w);
    }

    // The root's children and which of them are shown, at one moment: the server is held for the
    // reads (here, unless the caller holds it), since a window lowered and mapped between the tree
    // and its state would be taken for one shown where it stood before.
    static std::optional<Stack> tree(bool hold = true)
    {
        if (hold)
            xcb_grab_server(conn);
        Stack stack;
        stack.order = children(root);
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        cookies.reserve(stack.order.size());
        for (const xcb_window_t w : stack.order)
            cookies.push_back(xcb_get_window_attributes(conn, w));
        for (size_t i = 0; i < cookies.size(); ++i) {
            Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(conn, cookies[i], nullptr),
                                                       std::free);
            if (a && a->map_state != XCB_MAP_STATE_UNMAPPED)
                stack.shown.insert(stack.order[i]);
        }
        if (hold) {
            xcb_ungrab_server(conn);
            xcb_flush(conn);
        }
        if (xcb_connection_has_error(conn))
            return std::nullopt;
        return stack;
    }

    // Whether pid is the run's process or a descendant of it (the chain of parents is short;
    // it ends at the first process outside the run, at init, or at a process that is gone).
    bool inRun(uint32_t pid) const
    {
        pid_t at = pid_t(pid);
        for (int depth = 0; m_run > 0 && at > 1 && depth < 64; ++depth) {
            if (at == m_run)
                return true;
            const std::optional<pid_t> parent = parentOf(at);
            if (!parent)
                return false;
            at = *parent;
        }
        return false;
    }

    const Top &top(xcb_window_t w)
    {
        Top &t = m_tops[w];
        if (t.known)
            return t;
        t.known = true;
        t.client = clientOf(w);
        t.managed = t.client != w;
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, w), nullptr), std::free);
        t.unmanaged = a && a->override_redirect;
        std::vector<uint32_t> pid = cardinals(t.client, atoms.pid, XCB_ATOM_CARDINAL);
        if (pid.empty() && t.client != w)
            pid = cardinals(w, atoms.pid, XCB_ATOM_CARDINAL);
        const bool own = std::find(m_own.begin(), m_own.end(), t.client) != m_own.end();
        t.run = !own && !pid.empty() && inRun(pid.front());
        t.user = !t.run && (own || t.managed || (t.unmanaged && !pid.empty()));
        t.name = "\"" + text(t.client, atoms.netName) + "\" [" + text(t.client, atoms.wmClass) + "]";
        // A frame whose client is not in it yet, or a window without an owner so far, is looked
        // at again next time.
        t.known = t.managed || !pid.empty();
        return t;
    }

    std::string describe(xcb_window_t w)
    {
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(conn, xcb_get_geometry(conn, w), nullptr), std::free);
        const Top &t = top(w);
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "0x%x %dx%d+%d+%d%s%s ", w, g ? g->width : 0, g ? g->height : 0,
                      g ? g->x : 0, g ? g->y : 0, t.unmanaged ? " override-redirect" : "", t.managed ? " framed" : "");
        return buffer + t.name;
    }

    void breach(const std::string &line)
    {
        ++m_breaches;
        if (m_out) {
            std::fprintf(m_out, "%s\n", line.c_str());
            std::fflush(m_out);
        }
    }

    void checkStacking(const Stack &stack, const char *way)
    {
        // The lowest window of the user's that is shown, and every shown window of the run above it.
        std::optional<size_t> lowestUser;
        for (size_t i = 0; i < stack.order.size(); ++i) {
            const xcb_window_t w = stack.order[i];
            if (!stack.shown.count(w))
                continue;
            const Top &t = top(w);
            if (t.run) {
                m_runSeen.insert(w);
                if (t.managed)
                    m_managedSeen.insert(w);
            } else if (t.user && !lowestUser) {
                lowestUser = i;
            }
        }
        if (!lowestUser)
            return;
        const xcb_window_t user = stack.order[*lowestUser];
        for (size_t i = *lowestUser + 1; i < stack.order.size(); ++i) {
            const xcb_window_t w = stack.order[i];
            if (!stack.shown.count(w) || !top(w).run)
                continue;
            // Each run window above each user's window is told once for each way it was seen.
            if (m_said.insert({w, user, way}).second)
                breach("above " + describe(w) + " is shown above " + describe(user) + " (" + way + ")");
        }
    }

    void checkTaskbar()
    {
        // A window just withdrawn can stay listed a moment after the window manager has taken
        // its state away: only the windows shown count.
        for (const uint32_t client : cardinals(root, atoms.clientList, XCB_ATOM_WINDOW)) {
            const std::vector<uint32_t> pid = cardinals(client, atoms.pid, XCB_ATOM_CARDINAL);
            const bool own = std::find(m_own.begin(), m_own.end(), client) != m_own.end();
            if (own || pid.empty() || !inRun(pid.front()) || !viewable(client))
                continue;
            const std::vector<uint32_t> states = cardinals(client, atoms.netState, XCB_ATOM_ATOM);
            if (std::find(states.begin(), states.end(), atoms.skipTaskbar) != states.end())
                continue;
            if (!m_said.insert({client, 0, "listed"}).second)
                continue;
            char b[16];
            std::snprintf(b, sizeof b, "%x", client);
            breach(std::string("listed 0x") + b + " \"" + text(client, atoms.netName)
                   + "\" is in _NET_CLIENT_LIST without skip-taskbar");
        }
    }

    pid_t m_run = 0;
    std::vector<xcb_window_t> m_own;
    Stack m_model;
    std::map<xcb_window_t, Top> m_tops;
    std::set<xcb_window_t> m_runSeen, m_managedSeen;
    size_t m_breaches = 0;
    std::set<std::tuple<xcb_window_t, xcb_window_t, std::string>> m_said;
    std::FILE *m_out = nullptr;
    long m_trees = 0;
    long m_compared = 0;
    uint16_t m_width = 0, m_height = 0;
    std::vector<uint32_t> m_before;
    Clock::time_point m_lastTree;
    Clock::duration m_longestGap{};
};

// Waits (reading and dropping events) until the window carries WM_STATE; false when it never
// does within 20 s or the connection fails.
bool waitForManager(xcb_window_t w)
{
    constexpr int longestWaitMs = 20000;
    const auto deadline = Clock::now() + std::chrono::milliseconds(longestWaitMs);
    while (cardinals(w, atoms.wmState, atoms.wmState).empty()) {
        while (xcb_generic_event_t *e = xcb_poll_for_event(conn))
            std::free(e);
        if (xcb_connection_has_error(conn))
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd = {xcb_get_file_descriptor(conn), POLLIN, 0};
        if (poll(&fd, 1, int(std::min<long>(left.count(), 50))) < 0 && errno != EINTR)
            return false;
    }
    return true;
}

// A window of this process on the root, named and owned; override-redirect ones stand where the
// server stacks them.
xcb_window_t makeWindow(const xcb_screen_t *screen, int x, int y, int width, int height, bool overrideRedirect,
                        const char *title)
{
    const xcb_window_t w = xcb_generate_id(conn);
    const uint32_t values[] = {screen->white_pixel, overrideRedirect ? 1u : 0u,
                               XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, root, int16_t(x), int16_t(y), uint16_t(width), uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const size_t length = std::strlen(title);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(length), title);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, atoms.netName, atom("UTF8_STRING"), 8, uint32_t(length), title);
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, atoms.pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    return w;
}

void restack(xcb_window_t w, uint32_t mode)
{
    xcb_configure_window(conn, w, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
}

// The user's windows: an ordinary one, mapped and taken in by the window manager (it carries
// WM_STATE) before the run starts, and an unmanaged one over it.
std::optional<std::vector<xcb_window_t>> userWindows(const xcb_screen_t *screen)
{
    const xcb_window_t managed = makeWindow(screen, 100, 100, 640, 400, false, "the user's window");
    xcb_map_window(conn, managed);
    xcb_flush(conn);
    if (!waitForManager(managed))
        return std::nullopt;
    const xcb_window_t unmanaged = makeWindow(screen, 160, 160, 240, 60, true, "the user's panel");
    xcb_map_window(conn, unmanaged);
    xcb_flush(conn);
    return std::vector<xcb_window_t>{managed, unmanaged};
}

int waitFor(const char *file, const std::vector<std::string> &texts);

// The root painted one colour all over, as a desktop without a window of its own shows it.
void paintRoot()
{
    const uint32_t colour = 0x2d5f8b;
    xcb_change_window_attributes(conn, root, XCB_CW_BACK_PIXEL, &colour);
    xcb_clear_area(conn, 0, root, 0, 0, 0, 0);
    xcb_flush(conn);
}

int flash(const xcb_screen_t *screen, const char *report)
{
    const xcb_window_t w = makeWindow(screen, 0, 0, 800, 600, true, "a flash of the run");
    restack(w, XCB_STACK_MODE_BELOW);
    xcb_map_window(conn, w);
    restack(w, XCB_STACK_MODE_ABOVE);
    restack(w, XCB_STACK_MODE_BELOW);
    xcb_unmap_window(conn, w);
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr),
                                            std::free);
    return sync ? waitFor(report, {"above "}) : 3;
}

int cover(const xcb_screen_t *screen, const char *report)
{
    const xcb_window_t w = makeWindow(screen, 0, 0, 800, 600, true, "a run's window drawn on the screen");
    restack(w, XCB_STACK_MODE_BELOW);
    xcb_map_window(conn, w);
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr),
                                            std::free);
    return sync ? waitFor(report, {"root "}) : 3;
}

// Whether file holds a line holding each of texts.
bool holds(const char *file, const std::vector<std::string> &texts)
{
    std::FILE *in = std::fopen(file, "r");
    if (!in)
        return false;
    std::set<std::string> missing(texts.begin(), texts.end());
    char line[4096];
    while (std::fgets(line, sizeof line, in))
        for (auto it = missing.begin(); it != missing.end();)
            it = std::strstr(line, it->c_str()) ? missing.erase(it) : std::next(it);
    std::fclose(in);
    return missing.empty();
}

int waitFor(const char *file, const std::vector<std::string> &texts)
{
    const int notify = inotify_init1(IN_CLOEXEC);
    if (notify < 0 || inotify_add_watch(notify, file, IN_MODIFY | IN_CLOSE_WRITE) < 0)
        return 3;
    char events[4096];
    while (!holds(file, texts))
        if (read(notify, events, sizeof events) < 0 && errno != EINTR)
            return 3;
    return 0;
}

const xcb_screen_t *connect()
{
    conn = xcb_connect(nullptr, nullptr);
    if (!conn || xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "stackwatch: no display\n");
        return nullptr;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    root = screen->root;
    atoms = {atom("_NET_WM_PID"), atom("WM_STATE"),      atom("_NET_CLIENT_LIST"),
             atom("_NET_WM_STATE"), atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_NAME"), XCB_ATOM_WM_CLASS};
    return screen;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--wait-for") == 0)
        return waitFor(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    if (argc == 3 && std::strcmp(argv[1], "--flash") == 0) {
        const xcb_screen_t *screen = connect();
        return screen ? flash(screen, argv[2]) : 3;
    }
    if (argc == 3 && std::strcmp(argv[1], "--cover") == 0) {
        const xcb_screen_t *screen = connect();
        return screen ? cover(screen, argv[2]) : 3;
    }
    int dash = 1;
    while (dash < argc && std::strcmp(argv[dash], "--") != 0)
        ++dash;
    pid_t given = 0;
    if (dash == 4 && std::strcmp(argv[2], "--run") == 0)
        given = pid_t(std::atoi(argv[3]));
    if ((dash != 2 && given <= 0) || dash + 1 >= argc) {
        std::fprintf(stderr, "usage: %s REPORT [--run PID] -- COMMAND [ARGUMENT]...\n", argv[0]);
        return 2;
    }
    const xcb_screen_t *screen = connect();
    if (!screen)
        return 3;
    paintRoot();
    const std::optional<std::vector<xcb_window_t>> own = userWindows(screen);
    if (!own) {
        std::fprintf(stderr, "stackwatch: the window manager did not take the user's window\n");
        return 3;
    }
    const uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, mask);
    xcb_flush(conn);
    Watch watch(*own);
    // Drawing anywhere on the screen is told once, until the watch has looked (DAMAGE).
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(conn, &xcb_damage_id);
    Reply<xcb_damage_query_version_reply_t> damageVersion(
        damage && damage->present ? xcb_damage_query_version_reply(conn, xcb_damage_query_version(conn, 1, 1), nullptr)
                                  : nullptr,
        std::free);
    if (!damageVersion || !watch.keepScreen(screen->width_in_pixels, screen->height_in_pixels)) {
        std::fprintf(stderr, "stackwatch: the screen cannot be watched (no DAMAGE, or it never stops changing)\n");
        return 3;
    }
    const xcb_damage_damage_t drawn = xcb_generate_id(conn);
    xcb_damage_create(conn, drawn, root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    const uint8_t damageNotify = uint8_t(damage->first_event + XCB_DAMAGE_NOTIFY);
    xcb_flush(conn);
    std::FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror("stackwatch: the report");
        return 3;
    }
    watch.reportTo(out);
    watch.start();

    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[dash + 1], argv + dash + 1);
        std::perror("stackwatch: exec");
        _exit(127);
    }
    watch.setRun(given > 0 ? given : child);
    const int ended = int(syscall(SYS_pidfd_open, child, 0));
    pollfd fds[2] = {{xcb_get_file_descriptor(conn), POLLIN, 0}, {ended, POLLIN, 0}};
    auto nextTree = Clock::now();
    for (;;) {
        bool screenDrawn = false;
        while (xcb_generic_event_t *e = xcb_poll_for_event(conn)) {
            if ((e->response_type & 0x7f) == damageNotify)
                screenDrawn = true;
            else
                watch.event(e);
            std::free(e);
        }
        if (xcb_connection_has_error(conn))
            break;
        if (screenDrawn) {
            // What is drawn from now on is told again.
            xcb_damage_subtract(conn, drawn, XCB_NONE, XCB_NONE);
            watch.compareScreen();
            continue;
        }
        if (Clock::now() >= nextTree) {
            watch.readTree();
            nextTree = Clock::now() + std::chrono::milliseconds(treeEveryMs);
            // Reading the tree may have queued events on the way.
            continue;
        }
        if (ended < 0 || fds[1].revents)
            break;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTree - Clock::now()).count();
        if (poll(fds, 2, int(std::max<long>(wait, 0) + 1)) < 0 && errno != EINTR)
            break;
    }
    int status = 0;
    waitpid(child, &status, 0);
    // What the run left at its end.
    while (xcb_generic_event_t *e = xcb_poll_for_event(conn)) {
        if ((e->response_type & 0x7f) != damageNotify)
            watch.event(e);
        std::free(e);
    }
    watch.readTree();
    watch.compareScreen();
    watch.summary();
    std::fclose(out);
    xcb_disconnect(conn);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
