#include "SystemPermissions.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace {
std::shared_ptr<Permissions> &instance()
{
    static std::shared_ptr<Permissions> shared;
    return shared;
}

// What the X server answered, once: on X11 neither answer can change while the application
// runs (the root window stays readable, the server keeps its extensions). The question is put on
// a thread and a connection of its own, so the main thread never waits on the server for it;
// until the answer is in, the facilities count as there (the application is connected to the
// server, which is what reading it takes).
struct Answers
{
    bool answered = false;
    bool screen = true;
    bool access = true;
};

struct Asked
{
    std::mutex lock;
    bool started = false;
    Answers known;
};

Asked &asked()
{
    static Asked *kept = new Asked; // the asking thread may outlive every static
    return *kept;
}

bool readsRoot(xcb_connection_t *c)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return false;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, 1, 1, ~0u), nullptr);
    std::free(reply);
    return reply != nullptr;
}

bool hasXTest(xcb_connection_t *c)
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_test_id);
    return ext && ext->present;
}

// The answers as they stand; the first call starts the question.
Answers answers()
{
    Asked &a = asked();
    std::lock_guard hold(a.lock);
    if (!a.started) {
        a.started = true;
        std::thread([] {
            xcb_connection_t *c = xcb_connect(nullptr, nullptr);
            const bool connected = !xcb_connection_has_error(c);
            const bool screen = connected && readsRoot(c);
            const bool access = connected && hasXTest(c);
            xcb_disconnect(c);
            Asked &a = asked();
            std::lock_guard hold(a.lock);
            a.known.answered = true;
            // A display this thread cannot reach (named otherwise than by DISPLAY) leaves the
            // presumed answers: the application itself is connected.
            if (connected) {
                a.known.screen = screen;
                a.known.access = access;
            }
        }).detach();
    }
    return a.known;
}
} // namespace

Permissions &Permissions::shared()
{
    if (!instance())
        instance() = std::make_shared<SystemPermissions>();
    return *instance();
}

void Permissions::setShared(std::shared_ptr<Permissions> replacement)
{
    instance() = std::move(replacement);
}

QString Permissions::waylandReason()
{
    return QStringLiteral("This is a Wayland session: Quillet™ can capture only an X11 session.");
}

QString Permissions::noXTestReason()
{
    return QStringLiteral("The X server has no XTEST extension.");
}

QString Permissions::noMicrophoneReason()
{
    return QStringLiteral("No microphone found.");
}

bool SystemPermissions::isWaylandSession()
{
    const QByteArray session = qgetenv("XDG_SESSION_TYPE").toLower();
    return session == "wayland" || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

Permissions::Answer SystemPermissions::screen()
{
    if (isWaylandSession())
        return {false, waylandReason()};
    if (answers().screen)
        return {true, {}};
    return {false, QStringLiteral("The X display cannot be read.")};
}

Permissions::Answer SystemPermissions::access()
{
    if (answers().access)
        return {true, {}};
    return {false, noXTestReason()};
}

bool SystemPermissions::answered()
{
    return answers().answered;
}

Permissions::Answer SystemPermissions::microphone()
{
    if (!QMediaDevices::audioInputs().isEmpty())
        return {true, {}};
    return {false, noMicrophoneReason()};
}
