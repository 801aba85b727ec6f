// Watches the X server's stacking order while a command runs, as a user's desktop would see it.
//
//   selfcheck_helper_stackwatch REPORT -- COMMAND [ARGUMENT]...
//
// Maps an ordinary window of its own (the user's window), waits until the window manager has
// taken it in, then runs COMMAND and follows every change of the root window's children until
// COMMAND ends. A window belongs to the run when the process named by its _NET_WM_PID is
// COMMAND's process or one it started (a wrapper such as timeout starts the program itself):
// another copy of the same program that the user runs on that display is not the run. Two rules hold at every change, checked on a model of the stacking order kept
// from the events themselves (so that a window shown on top and lowered a moment later is seen):
//   - no window of the run is mapped above a window of another client that the window manager
//     manages;
//   - every window of the run that is shown and in _NET_CLIENT_LIST (what taskbars list) has
//     _NET_WM_STATE_SKIP_TASKBAR.
// REPORT gets one line per breach ("above ..." or "listed ...") as it is seen and a last line
// "seen N run windows, M of them managed, K breaches". Exits with COMMAND's status, or 3 when the
// watch itself failed (no display, no window manager).
//
//   selfcheck_helper_stackwatch --wait-for FILE PREFIX...
//
// Returns once FILE holds a line beginning with each PREFIX (it watches the file for changes).
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

xcb_connection_t *conn = nullptr;
xcb_window_t root = 0;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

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

struct Top
{
    bool known = false;
    bool run = false;
    bool managed = false; // a frame of the window manager around a client
    xcb_window_t client = 0;
    std::string name;
};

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

class Watch
{
public:
    explicit Watch(xcb_window_t own) : m_own(own) {}

    // The process COMMAND runs in; windows of it and of the processes it started are the run's.
    void setRun(pid_t run) { m_run = run; }

    void start()
    {
        m_stack = children(root);
        for (const xcb_window_t w : m_stack) {
            Reply<xcb_get_window_attributes_reply_t> a(
                xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, w), nullptr), std::free);
            if (a && a->map_state != XCB_MAP_STATE_UNMAPPED)
                m_mapped.insert(w);
        }
    }

    // One event of the root's children: the model follows it, then both rules are checked.
    void event(const xcb_generic_event_t *e)
    {
        switch (e->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto *c = reinterpret_cast<const xcb_create_notify_event_t *>(e);
            if (c->parent == root)
                place(c->window, m_stack.empty() ? 0 : m_stack.back());
            break;
        }
        case XCB_DESTROY_NOTIFY:
            forget(reinterpret_cast<const xcb_destroy_notify_event_t *>(e)->window);
            break;
        case XCB_REPARENT_NOTIFY: {
            const auto *r = reinterpret_cast<const xcb_reparent_notify_event_t *>(e);
            if (r->parent == root)
                place(r->window, m_stack.empty() ? 0 : m_stack.back());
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
            place(c->window, c->place == XCB_PLACE_ON_TOP ? (m_stack.empty() ? 0 : m_stack.back()) : 0);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto *m = reinterpret_cast<const xcb_map_notify_event_t *>(e);
            if (m->event == root) {
                m_mapped.insert(m->window);
                m_tops.erase(m->window); // what it is may have changed while it was unmapped
            }
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto *u = reinterpret_cast<const xcb_unmap_notify_event_t *>(e);
            if (u->event == root)
                m_mapped.erase(u->window);
            break;
        }
        default:
            break;
        }
        checkStacking();
        checkTaskbar();
    }

    // Breaches are written to out as they are seen.
    void reportTo(std::FILE *out) { m_out = out; }
    void summary() const
    {
        if (m_out)
            std::fprintf(m_out, "seen %zu run windows, %zu of them managed, %zu breaches\n", m_runSeen.size(),
                         m_managedSeen.size(), m_breaches.size());
    }

private:
    // w goes just above sibling (0: to the bottom).
    void place(xcb_window_t w, xcb_window_t sibling)
    {
        m_stack.erase(std::remove(m_stack.begin(), m_stack.end(), w), m_stack.end());
        const auto at = std::find(m_stack.begin(), m_stack.end(), sibling);
        m_stack.insert(sibling == 0 || at == m_stack.end() ? m_stack.begin() : at + 1, w);
    }
    void forget(xcb_window_t w)
    {
        m_stack.erase(std::remove(m_stack.begin(), m_stack.end(), w), m_stack.end());
        m_mapped.erase(w);
        m_tops.erase(w);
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
        std::vector<uint32_t> pid = cardinals(t.client, atoms.pid, XCB_ATOM_CARDINAL);
        if (pid.empty() && t.client != w)
            pid = cardinals(w, atoms.pid, XCB_ATOM_CARDINAL);
        t.run = !pid.empty() && inRun(pid.front());
        t.name = "\"" + text(t.client, atoms.netName) + "\" [" + text(t.client, atoms.wmClass) + "]";
        // A frame whose client is not in it yet, or a window without an owner so far, is looked
        // at again next time.
        t.known = t.managed || !pid.empty();
        return t;
    }

    std::string describe(xcb_window_t w)
    {
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(conn, xcb_get_geometry(conn, w), nullptr), std::free);
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, w), nullptr), std::free);
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "0x%x %dx%d+%d+%d%s%s ", w, g ? g->width : 0, g ? g->height : 0,
                      g ? g->x : 0, g ? g->y : 0, a && a->override_redirect ? " override-redirect" : "",
                      top(w).managed ? " framed" : "");
        return buffer + top(w).name;
    }

    void breach(const std::string &line)
    {
        if (!m_said.insert(line).second)
            return;
        m_breaches.push_back(line);
        if (m_out) {
            std::fprintf(m_out, "%s\n", line.c_str());
            std::fflush(m_out);
        }
    }

    void checkStacking()
    {
        // The lowest mapped client window of another program that the window manager manages,
        // and every mapped window of the run above it.
        std::optional<size_t> lowestClient;
        for (size_t i = 0; i < m_stack.size(); ++i) {
            const xcb_window_t w = m_stack[i];
            if (!m_mapped.count(w))
                continue;
            const Top &t = top(w);
            if (t.run && t.client != m_own) {
                m_runSeen.insert(w);
                if (t.managed)
                    m_managedSeen.insert(w);
            } else if (t.managed && !lowestClient) {
                lowestClient = i;
            }
        }
        if (!lowestClient)
            return;
        for (size_t i = *lowestClient + 1; i < m_stack.size(); ++i) {
            const xcb_window_t w = m_stack[i];
            if (m_mapped.count(w) && top(w).run && top(w).client != m_own)
                breach("above " + describe(w) + " is mapped above " + describe(m_stack[*lowestClient]));
        }
    }

    void checkTaskbar()
    {
        // A window just withdrawn can stay listed a moment after the window manager has taken
        // its state away: only the windows shown count.
        for (const uint32_t client : cardinals(root, atoms.clientList, XCB_ATOM_WINDOW)) {
            const std::vector<uint32_t> pid = cardinals(client, atoms.pid, XCB_ATOM_CARDINAL);
            if (client == m_own || pid.empty() || !inRun(pid.front()) || !viewable(client))
                continue;
            const std::vector<uint32_t> states = cardinals(client, atoms.netState, XCB_ATOM_ATOM);
            if (std::find(states.begin(), states.end(), atoms.skipTaskbar) == states.end())
                breach("listed 0x" + [client] {
                    char b[16];
                    std::snprintf(b, sizeof b, "%x", client);
                    return std::string(b);
                }() + " \"" + text(client, atoms.netName) + "\" is in _NET_CLIENT_LIST without skip-taskbar");
        }
    }

    pid_t m_run = 0;
    xcb_window_t m_own;
    std::vector<xcb_window_t> m_stack; // bottom to top
    std::set<xcb_window_t> m_mapped;
    std::map<xcb_window_t, Top> m_tops;
    std::set<xcb_window_t> m_runSeen, m_managedSeen;
    std::vector<std::string> m_breaches;
    std::set<std::string> m_said;
    std::FILE *m_out = nullptr;
};

// The user's window: an ordinary window, mapped and taken in by the window manager (it is in
// _NET_CLIENT_LIST) before the run starts.
std::optional<xcb_window_t> userWindow(const xcb_screen_t *screen)
{
    const xcb_window_t w = xcb_generate_id(conn);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, root, 100, 100, 640, 400, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "the user's window";
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, atoms.netName, atom("UTF8_STRING"), 8, sizeof title - 1, title);
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, atoms.pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(conn, w);
    xcb_flush(conn);
    // The window manager has it once it sets WM_STATE on it; one that never does fails the run
    // rather than leaving it waiting.
    constexpr int longestWaitMs = 20000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(longestWaitMs);
    while (cardinals(w, atoms.wmState, atoms.wmState).empty()) {
        while (xcb_generic_event_t *e = xcb_poll_for_event(conn))
            std::free(e);
        if (xcb_connection_has_error(conn))
            return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd fd = {xcb_get_file_descriptor(conn), POLLIN, 0};
        if (poll(&fd, 1, int(left.count())) < 0 && errno != EINTR)
            return std::nullopt;
    }
    return w;
}

} // namespace

// Whether file holds a line beginning with each prefix.
bool holds(const char *file, const std::vector<std::string> &prefixes)
{
    std::FILE *in = std::fopen(file, "r");
    if (!in)
        return false;
    std::set<std::string> missing(prefixes.begin(), prefixes.end());
    char line[4096];
    while (std::fgets(line, sizeof line, in))
        for (auto it = missing.begin(); it != missing.end();)
            it = std::strncmp(line, it->c_str(), it->size()) == 0 ? missing.erase(it) : std::next(it);
    std::fclose(in);
    return missing.empty();
}

int waitFor(const char *file, const std::vector<std::string> &prefixes)
{
    const int notify = inotify_init1(IN_CLOEXEC);
    if (notify < 0 || inotify_add_watch(notify, file, IN_MODIFY | IN_CLOSE_WRITE) < 0)
        return 3;
    char events[4096];
    while (!holds(file, prefixes))
        if (read(notify, events, sizeof events) < 0 && errno != EINTR)
            return 3;
    return 0;
}

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--wait-for") == 0)
        return waitFor(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    int dash = 1;
    while (dash < argc && std::strcmp(argv[dash], "--") != 0)
        ++dash;
    if (dash != 2 || dash + 1 >= argc) {
        std::fprintf(stderr, "usage: %s REPORT -- COMMAND [ARGUMENT]...\n", argv[0]);
        return 2;
    }
    conn = xcb_connect(nullptr, nullptr);
    if (!conn || xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "stackwatch: no display\n");
        return 3;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    root = screen->root;
    atoms = {atom("_NET_WM_PID"), atom("WM_STATE"),      atom("_NET_CLIENT_LIST"),
             atom("_NET_WM_STATE"), atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_NAME"), XCB_ATOM_WM_CLASS};

    const std::optional<xcb_window_t> own = userWindow(screen);
    if (!own) {
        std::fprintf(stderr, "stackwatch: the window manager did not take the user's window\n");
        return 3;
    }
    const uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, mask);
    xcb_flush(conn);
    Watch watch(*own);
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
    watch.setRun(child);
    const int ended = int(syscall(SYS_pidfd_open, child, 0));
    pollfd fds[2] = {{xcb_get_file_descriptor(conn), POLLIN, 0}, {ended, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t *e = xcb_poll_for_event(conn)) {
            watch.event(e);
            std::free(e);
        }
        if (xcb_connection_has_error(conn))
            break;
        if (ended < 0 || fds[1].revents)
            break;
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
    }
    int status = 0;
    waitpid(child, &status, 0);
    watch.summary();
    std::fclose(out);
    xcb_disconnect(conn);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
