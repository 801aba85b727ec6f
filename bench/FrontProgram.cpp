/*
 * Writes a desktop entry and a scalable SVG icon for a small editor program into an XDG data
 * folder. It also opens its own X connection to show a window that carries the same id as WM_CLASS
 * instance and application id, plus this process's pid, so the window can be matched to that
 * entry. The constructor creates, labels and maps the window, then calls activate(). activate()
 * asks the window manager to make the window active and polls the root's _NET_ACTIVE_WINDOW until
 * it names the window. atom() and activeWindow() are round trips on the same connection. When
 * connecting fails, m_conn stays null, isValid() is false and activate() does nothing.
 */
#include "FrontProgram.h"

#include "ShotBackdrop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {
// Background pixel handed to XCB_CW_BACK_PIXEL, so the server fills the window itself and this
// program never draws into it.
constexpr uint32_t windowGrey = 0x2a2a2e;

// A program's icon as they come: a rounded tile with a gradient, a page and lines of text.
QByteArray iconSvg()
{
    QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">
<defs>
<linearGradient id="tile" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#5b8def"/><stop offset="1" stop-color="#2c4fb8"/></linearGradient>
<linearGradient id="page" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#dfe6f3"/></linearGradient>
<filter id="shade"><feGaussianBlur stdDeviation="2"/></filter>
</defs>
<rect x="8" y="10" width="112" height="112" rx="24" fill="#000" opacity="0.25" filter="url(#shade)"/>
<rect x="8" y="6" width="112" height="112" rx="24" fill="url(#tile)"/>
<path d="M34 24 h44 l18 18 v60 a6 6 0 0 1 -6 6 h-56 a6 6 0 0 1 -6 -6 v-72 a6 6 0 0 1 6 -6 z" fill="url(#page)"/>
<path d="M78 24 v14 a4 4 0 0 0 4 4 h14 z" fill="#b8c6e6"/>
)svg";
    // Eight text lines, 7 units apart from y 50, with widths 44 - (i * 13) % 20: i = 0 gives 44, i
    // = 1 gives 31, i = 2 gives 38 and i = 3 gives 25, so their ends are uneven like text.
    for (int i = 0; i < 8; ++i)
        svg += QStringLiteral("<rect x=\"40\" y=\"%1\" width=\"%2\" height=\"4\" rx=\"2\" fill=\"#6b7fa8\"/>\n")
                   .arg(50 + i * 7)
                   .arg(44 - (i * 13) % 20)
                   .toUtf8();
    svg += "<path d=\"M70 96 l22 -22 l6 6 l-22 22 l-8 2 z\" fill=\"#f2b632\" stroke=\"#8a5a00\" stroke-width=\"1.5\"/>\n";
    svg += "</svg>\n";
    return svg;
}

bool write(const QString &path, const QByteArray &data)
{
    // Parent folders are made first, so a fresh home without applications or icons folders still
    // works; true only when every byte was written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}
} // namespace

bool FrontProgram::install(const QString &dataHome)
{
    // Icon names the id, so a theme lookup finds the SVG written under hicolor/scalable/apps;
    // StartupWMClass matches the class half of the WM_CLASS the window sets.
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Bench Editor\nComment=Edits notes\n"
                             "Exec=true\nIcon=" + id().toUtf8() + "\nCategories=Utility;TextEditor;\n"
                             "StartupWMClass=BenchEditor\n";
    // The && stops at the first failed write, so the icon is not written when the entry could not
    // be.
    return write(dataHome + QStringLiteral("/applications/") + id() + QStringLiteral(".desktop"), entry)
           && write(dataHome + QStringLiteral("/icons/hicolor/scalable/apps/") + id() + QStringLiteral(".svg"), iconSvg());
}

FrontProgram::FrontProgram()
{
    m_conn = xcb_connect(nullptr, nullptr);
    // A connection in error is still disconnected to free it; m_conn left null keeps isValid()
    // false.
    if (xcb_connection_has_error(m_conn)) {
        xcb_disconnect(m_conn);
        m_conn = nullptr;
        return;
    }
    // The first screen in the setup is used.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
    m_root = screen->root;
    const int w = screen->width_in_pixels, h = screen->height_in_pixels;
    // A sixth of the screen wide and an eighth high, 16 px from the top and right edges: on 1920 x
    // 1080 that is x 1584, y 16, 320 x 135.
    const QRect frame(w - w / 6 - 16, 16, w / 6, h / 8);
    m_window = xcb_generate_id(m_conn);
    const uint32_t values[] = {windowGrey};
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, m_root, int16_t(frame.x()), int16_t(frame.y()),
                      uint16_t(frame.width()), uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
    // WM_CLASS holds two NUL-terminated strings, instance then class.
    const QByteArray wmClass = id().toUtf8() + '\0' + "BenchEditor" + '\0';
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(wmClass.size()), wmClass.constData());
    const QByteArray title = "notes.txt - Bench Editor";
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(title.size()), title.constData());
    const QByteArray appId = id().toUtf8();
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_window, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"), 8,
                        uint32_t(appId.size()), appId.constData());
    const uint32_t pid = uint32_t(::getpid());
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Takes the keyboard when activated (WM_HINTS input), placed where it asks (WM_NORMAL_HINTS
    // with a user-given position and size).
    const uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    // Flags 1 | 2 mark the position and size as user-given; the remaining words of the 18-word
    // structure are zero.
    const uint32_t sizeHints[18] = {1 | 2, uint32_t(frame.x()), uint32_t(frame.y()), uint32_t(frame.width()),
                                    uint32_t(frame.height())};
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        18, sizeHints);
    xcb_map_window(m_conn, m_window);
    // Sends the queued requests now, so the window is mapped before the activation request
    // follows.
    xcb_flush(m_conn);
    // The result is not kept here; callers can call activate() again and check its answer.
    activate();
}

FrontProgram::~FrontProgram()
{
    if (m_conn)
        xcb_disconnect(m_conn);
}

// A round trip per name; XCB_ATOM_NONE when no reply came. The reply is malloc'd by xcb and
// released with free.
uint32_t FrontProgram::atom(const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t value = reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

uint32_t FrontProgram::activeWindow()
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    uint32_t window = 0;
    // 0 when the property is unset or holds less than one 32-bit window id.
    if (reply && xcb_get_property_value_length(reply) >= 4)
        std::memcpy(&window, xcb_get_property_value(reply), 4);
    std::free(reply);
    return window;
}

bool FrontProgram::activate()
{
    if (!isValid())
        return false;
    // As a pager or a click on the taskbar asks: source 2, which window managers do not refuse.
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = m_window;
    ask.type = atom("_NET_ACTIVE_WINDOW");
    // data32[1] is the request's timestamp; XCB_CURRENT_TIME gives none.
    ask.data.data32[0] = 2;
    ask.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the root with substructure redirect and notify masks, so the window manager, which
    // selects redirect on the root, receives it.
    xcb_send_event(m_conn, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ask));
    xcb_flush(m_conn);
    // waitFor is negative on timeout, so >= 0 means the window was seen active within 2 s.
    return ShotBackdrop::waitFor([this] { return activeWindow() == m_window; }, 2000) >= 0;
}
