// Another program asking once for the CLIPBOARD as one type (image/png unless named), as a paste
// does: prints "asked" once the request is out, then waits up to 60 s for the owner's answer and
// writes the bytes it gave to the file. Exits 0 with bytes, 4 when the owner refused (the type
// is not on offer), 1 without an answer.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const char *type = argc > 2 ? argv[2] : "image/png";
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t property = atom(c, "QUILLET_PASTED");
    xcb_convert_selection(c, window, atom(c, "CLIPBOARD"), atom(c, type), property, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::printf("asked\n");
    std::fflush(stdout);
    const std::time_t until = std::time(nullptr) + 60;
    while (std::time(nullptr) < until) {
        xcb_generic_event_t *e = xcb_poll_for_event(c);
        if (!e) {
            struct timespec pause = {0, 10'000'000};
            nanosleep(&pause, nullptr);
            continue;
        }
        const bool notify = (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
        const xcb_atom_t answered = notify ? reinterpret_cast<xcb_selection_notify_event_t *>(e)->property : 0;
        std::free(e);
        if (!notify)
            continue;
        if (answered == XCB_ATOM_NONE)
            return 4;
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24), nullptr);
        if (!r)
            return 1;
        const std::string bytes(static_cast<const char *>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
        std::free(r);
        FILE *out = std::fopen(argv[1], "wb");
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            return 3;
        std::fclose(out);
        return 0;
    }
    return 1;
}
