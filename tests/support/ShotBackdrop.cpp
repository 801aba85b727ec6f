/*
 * Implements the backdrop over an X connection of its own, separate from the application's: the
 * constructor sets up a full-screen window (or the root's background) and paints it, and the later
 * calls read pixels back from the root window with GetImage to judge what the screen shows.
 * repaint() restacks, clears and draws, then ends with a round trip so the drawing is finished
 * when it returns. canvasShowsShot() finds green runs with light pixels beside them and asks
 * managedAt() about the window on top there; around() and changedAround() compare the pixels
 * beside a selection before and after. With Redraw::onExpose a thread reads this connection's
 * events until the destructor sends a client message to the window.
 */
#include "ShotBackdrop.h"

#include "XTestInput.h"

#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {
// Colours are 24-bit values, compared against the low three bytes of each 32-bit pixel read back.
constexpr uint32_t backdropBlue = 0x203050;
constexpr uint32_t blockGreen = 0x12ab34;
constexpr uint32_t busyGrey = 0xf4f4f4;
constexpr int rows = 9;       // sampled rows across the middle half of the screen
constexpr int minRun = 32;    // green pixels in a row that make a shot

// True when each of the three 8-bit channels differs by at most tolerance; the top byte is never
// looked at. E.g. 0x12ab34 against 0x14a934 differs by 2 in two channels, so it holds with
// tolerance 3.
bool near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance)
            return false;
    }
    return true;
}

// Every channel must be at least 0xd0, so the backdrop blue and the block green never count as
// light, while busyGrey, 0xf4 in each channel, does.
bool light(uint32_t p)
{
    return ((p >> 16) & 0xff) >= 0xd0 && ((p >> 8) & 0xff) >= 0xd0 && (p & 0xff) >= 0xd0;
}
} // namespace

ShotBackdrop::ShotBackdrop(Look look, Redraw redraw) : m_look(look)
{
    // On failure m_conn is left null, so isValid() is false, and m_screen stays null, so
    // screenSize() is empty.
    m_conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_conn)) {
        xcb_disconnect(m_conn);
        m_conn = nullptr;
        return;
    }
    m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
    const int w = m_screen->width_in_pixels, h = m_screen->height_in_pixels;
    // The middle half in each direction: on a 1920 x 1080 screen, 960 x 540 at (480, 270).
    m_block = QRect(w / 4, h / 4, w / 2, h / 2);
    // The busy look's words start 12 pixels in: its probe is on the light grey before them.
    m_probe = look == Look::busy ? QPoint(4, 4) : QPoint(w / 8, h / 8);
    // The colour the window is filled with is also what dimmed() expects to read at the probe.
    m_background = look == Look::busy ? busyGrey : backdropBlue;
    if (look == Look::desktop) {
        // The root window's own background, which the X server paints itself.
        m_window = m_screen->root;
        // Setting the background shows nothing until the area is cleared, which repaint() does.
        xcb_change_window_attributes(m_conn, m_window, XCB_CW_BACK_PIXEL, &m_background);
        repaint();
        return;
    }
    m_window = xcb_generate_id(m_conn);
    // Values follow the order of the mask bits: background pixel, override-redirect on so no
    // window manager frames or moves the window, and Expose events for the redraw thread.
    const uint32_t values[] = {m_background, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, m_screen->root, 0, 0, uint16_t(w), uint16_t(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(m_conn, m_window);
    repaint();
    // Only the block look gets the thread, since its drawing knows just the background and the
    // green block.
    if (redraw == Redraw::onExpose && look == Look::block)
        m_redrawing = std::thread([this] { redrawExposed(); });
}

ShotBackdrop::~ShotBackdrop()
{
    if (m_redrawing.joinable()) {
        // A message to the window itself ends the thread reading its events.
        xcb_client_message_event_t end{};
        end.response_type = XCB_CLIENT_MESSAGE;
        end.format = 32;
        end.window = m_window;
        end.type = XCB_ATOM_NONE;
        // With an empty event mask the event goes to the client that created the window, this
        // connection, where the reading thread sees a ClientMessage and stops; join() then waits
        // for it to free its graphics context.
        xcb_send_event(m_conn, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&end));
        xcb_flush(m_conn);
        m_redrawing.join();
    }
    if (m_conn)
        xcb_disconnect(m_conn);
}

// Each exposed area is filled with the background and then with the part of it that overlaps
// m_block in green. E.g. an exposed (0, 0, 600, 400) on a 1920 x 1080 screen meets the block in
// (480, 270, 120, 130).
void ShotBackdrop::redrawExposed()
{
    const xcb_gcontext_t gc = xcb_generate_id(m_conn);
    xcb_create_gc(m_conn, gc, m_window, 0, nullptr);
    // xcb_wait_for_event returns null once the connection fails, which ends the loop as well.
    while (xcb_generic_event_t *e = xcb_wait_for_event(m_conn)) {
        // The high bit marks events sent with SendEvent, so it is masked off to recognise the
        // destructor's message.
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_EXPOSE) {
            const auto *x = reinterpret_cast<const xcb_expose_event_t *>(e);
            const QRect area(x->x, x->y, x->width, x->height);
            const QRect green = area & m_block;
            xcb_change_gc(m_conn, gc, XCB_GC_FOREGROUND, &m_background);
            const xcb_rectangle_t all{int16_t(x->x), int16_t(x->y), x->width, x->height};
            xcb_poly_fill_rectangle(m_conn, m_window, gc, 1, &all);
            if (!green.isEmpty()) {
                xcb_change_gc(m_conn, gc, XCB_GC_FOREGROUND, &blockGreen);
                const xcb_rectangle_t r{int16_t(green.x()), int16_t(green.y()), uint16_t(green.width()),
                                        uint16_t(green.height())};
                xcb_poly_fill_rectangle(m_conn, m_window, gc, 1, &r);
            }
            xcb_flush(m_conn);
        }
        // The event is freed before the type test, which reads the copy taken above.
        std::free(e);
        if (type == XCB_CLIENT_MESSAGE)
            break;
    }
    xcb_free_gc(m_conn, gc);
    xcb_flush(m_conn);
}

QSize ShotBackdrop::screenSize() const
{
    return m_screen ? QSize(m_screen->width_in_pixels, m_screen->height_in_pixels) : QSize();
}

// Must only be called on a valid backdrop; it returns at once without a connection.
void ShotBackdrop::repaint()
{
    if (!m_conn)
        return;
    // Restacking keeps the backdrop below every other window even when they were mapped first; the
    // root window cannot be restacked, hence the desktop exception.
    const uint32_t below = XCB_STACK_MODE_BELOW;
    if (m_look != Look::desktop)
        xcb_configure_window(m_conn, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    // Width and height 0 clear to the window's edges, filling it with its background pixel; the
    // exposures flag is off, so no Expose comes back from this.
    xcb_clear_area(m_conn, 0, m_window, 0, 0, 0, 0);
    if (m_look == Look::desktop) {
        // GetInputFocus is a round trip: its reply comes only after the server has handled every
        // request before it, so the painting is done on return.
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        return;
    }
    if (m_look == Look::busy) {
        paintBusy();
        return;
    }
    const xcb_gcontext_t gc = xcb_generate_id(m_conn);
    const uint32_t fg = blockGreen;
    xcb_create_gc(m_conn, gc, m_window, XCB_GC_FOREGROUND, &fg);
    const xcb_rectangle_t r{int16_t(m_block.x()), int16_t(m_block.y()), uint16_t(m_block.width()),
                            uint16_t(m_block.height())};
    xcb_poly_fill_rectangle(m_conn, m_window, gc, 1, &r);
    xcb_free_gc(m_conn, gc);
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
}

// Reads one pixel of the root window, so whatever window lies over the probe is what counts; with
// no reply p keeps m_background and the answer is false.
bool ShotBackdrop::dimmed()
{
    xcb_get_image_reply_t *img = xcb_get_image_reply(
        m_conn, xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, int16_t(m_probe.x()),
                              int16_t(m_probe.y()), 1, 1, ~0u),
        nullptr);
    uint32_t p = m_background;
    if (img && xcb_get_image_data_length(img) >= 4)
        std::memcpy(&p, xcb_get_image_data(img), 4);
    std::free(img);
    return (p & 0xffffff) != m_background;
}

bool ShotBackdrop::canvasShowsShot()
{
    const int w = m_screen->width_in_pixels, h = m_screen->height_in_pixels;
    // All row requests are sent before any reply is read, so the round trips overlap.
    xcb_get_image_cookie_t cookies[rows];
    int ys[rows];
    for (int i = 0; i < rows; ++i) {
        // Rows span the middle half evenly: on a 1080-pixel-high screen they lie at 270, 337, 405
        // and so on up to 810.
        ys[i] = h / 4 + i * (h / 2) / (rows - 1);
        cookies[i] = xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, 0, int16_t(ys[i]),
                                   uint16_t(w), 1, ~0u);
    }
    QList<QPoint> found;
    for (int i = 0; i < rows; ++i) {
        xcb_get_image_reply_t *img = xcb_get_image_reply(m_conn, cookies[i], nullptr);
        if (!img)
            continue;
        const auto *px = reinterpret_cast<const uint32_t *>(xcb_get_image_data(img));
        // Capped at w so a reply longer than the screen's width is not scanned past it.
        const int n = std::min(w, int(xcb_get_image_data_length(img) / 4));
        // found.size() <= i stops a row once it has added a point, so each row adds at most one.
        for (int x = 0; x < n && found.size() <= i;) {
            if (!near(px[x] & 0xffffff, blockGreen, 3)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < n && near(px[end] & 0xffffff, blockGreen, 3))
                ++end;
            // Light canvas beyond either end of the run, clear of a border line.
            const auto lightAt = [&](int from, int step) {
                // Looks at distances 12, 20 and 28 from the pixel beside the run on one side; any
                // one off the row or not light fails that side.
                for (int d = 12; d <= 28; d += 8) {
                    const int at = from + step * d;
                    if (at < 0 || at >= n || !light(px[at] & 0xffffff))
                        return false;
                }
                return true;
            };
            // A run of at least 32 green pixels with light canvas on either side records its
            // middle. E.g. green from x 500 to 899 gives end 900, length 400, point (700, y).
            if (end - x >= minRun && (lightAt(x - 1, -1) || lightAt(end, 1)))
                found << QPoint((x + end) / 2, ys[i]);
            x = end;
        }
        std::free(img);
    }
    // A run counts only where the window on top at its middle is managed, so the override-redirect
    // backdrop or another such window showing the same pixels does not pass.
    for (const QPoint &p : std::as_const(found)) {
        if (managedAt(p))
            return true;
    }
    return false;
}

namespace {
// Rows this far above and below a selection's edges, reaching this far past its sides.
constexpr int aroundRows[] = {10, 18, 26, 34};
constexpr int aroundReach = 48;
} // namespace

// Rows come as top-10, bottom+10, top-18, bottom+18 and so on, each from 48 pixels left of the
// selection to 48 right, clamped to the screen; rows beyond the screen read its first or last row
// instead. E.g. QRect(100, 100, 200, 100) on a 1920-wide screen gives x 52 to 347, 296 pixels a
// row, 2368 in all.
QList<uint32_t> ShotBackdrop::around(const QRect &selection)
{
    const int w = m_screen->width_in_pixels, h = m_screen->height_in_pixels;
    const int left = std::max(0, selection.left() - aroundReach);
    const int right = std::min(w - 1, selection.right() + aroundReach);
    QList<int> ys;
    for (int d : aroundRows) {
        ys << selection.top() - d << selection.bottom() + d;
    }
    QList<xcb_get_image_cookie_t> cookies;
    for (int y : std::as_const(ys))
        cookies << xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, int16_t(left),
                                 int16_t(std::clamp(y, 0, h - 1)), uint16_t(right - left + 1), 1, ~0u);
    QList<uint32_t> out;
    for (const xcb_get_image_cookie_t &cookie : std::as_const(cookies)) {
        xcb_get_image_reply_t *img = xcb_get_image_reply(m_conn, cookie, nullptr);
        const int n = img ? int(xcb_get_image_data_length(img) / 4) : 0;
        const auto *px = img ? reinterpret_cast<const uint32_t *>(xcb_get_image_data(img)) : nullptr;
        for (int x = 0; x < right - left + 1; ++x)
            out << (x < n ? px[x] & 0xffffff : 0u);
        std::free(img);
    }
    return out;
}

int ShotBackdrop::changedAround(const QRect &selection, const QList<uint32_t> &before)
{
    const QList<uint32_t> now = around(selection);
    int changed = 0;
    // Compared position by position up to the shorter list; a channel differing by more than 8
    // counts the pixel as changed.
    for (qsizetype i = 0; i < now.size() && i < before.size(); ++i) {
        if (!near(now[i], before[i], 8))
            ++changed;
    }
    return changed;
}

bool ShotBackdrop::showsGreenAt(QPoint p)
{
    xcb_get_image_reply_t *img = xcb_get_image_reply(
        m_conn, xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, int16_t(p.x()), int16_t(p.y()), 1, 1, ~0u),
        nullptr);
    // With no reply px stays 0, which is not near the green, so the answer is false.
    uint32_t px = 0;
    if (img && xcb_get_image_data_length(img) >= 4)
        std::memcpy(&px, xcb_get_image_data(img), 4);
    std::free(img);
    return near(px & 0xffffff, blockGreen, 3);
}

// Whether the topmost window at p (a child of the root) is one the window manager manages.
bool ShotBackdrop::managedAt(QPoint p)
{
    // Translating from root to root reports in child the root's child that holds p, the highest
    // stacked one there; over bare root it is XCB_NONE.
    xcb_translate_coordinates_reply_t *t = xcb_translate_coordinates_reply(
        m_conn, xcb_translate_coordinates(m_conn, m_screen->root, m_screen->root, int16_t(p.x()), int16_t(p.y())),
        nullptr);
    const xcb_window_t child = t ? t->child : XCB_NONE;
    std::free(t);
    if (child == XCB_NONE)
        return false;
    xcb_get_window_attributes_reply_t *a =
        xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, child), nullptr);
    // A window with override-redirect set is never counted, and a failed attributes request counts
    // as not managed.
    const bool managed = a && !a->override_redirect;
    std::free(a);
    return managed;
}

bool ShotBackdrop::escapeCanvas(XTestInput &input)
{
    constexpr uint32_t XK_Escape = 0xff1b;
    input.setPace(30);
    // Up to three presses, each followed by 1.5 s for both the shot and the dimming to go, so
    // about 5 s pass before false.
    for (int i = 0; i < 3; ++i) {
        QThread::msleep(200);
        input.chord({}, XK_Escape);
        if (waitFor([&] { return !canvasShowsShot() && !dimmed(); }, 1500) >= 0)
            return true;
    }
    return false;
}

double ShotBackdrop::waitFor(const std::function<bool()> &test, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // Polls about every 0.3 ms; the time is returned in milliseconds with fractions, e.g. 2500000
    // ns gives 2.5.
    while (t.elapsed() < timeoutMs) {
        if (test())
            return double(t.nsecsElapsed()) / 1e6;
        QThread::usleep(300);
    }
    return -1;
}

// Lines of "words" (short dark runs) across the screen, and blocks of many-coloured noise where a
// page would have pictures; the same every time.
void ShotBackdrop::paintBusy()
{
    const int w = m_screen->width_in_pixels, h = m_screen->height_in_pixels;
    // The constant seed is what makes every call draw the same picture, as long as the draws below
    // keep their order.
    std::mt19937 random(20240611u);
    const xcb_gcontext_t gc = xcb_generate_id(m_conn);
    uint32_t fg = 0x202020;
    xcb_create_gc(m_conn, gc, m_window, XCB_GC_FOREGROUND, &fg);
    QList<xcb_rectangle_t> words;
    // Lines every 19 pixels from y 14, words 8 to 67 pixels long and 9 to 11 high with gaps of 5
    // to 10; a word that would pass 12 pixels from the right edge ends its line.
    for (int y = 14; y + 10 < h; y += 19) {
        for (int x = 12; x < w - 12;) {
            const int len = 8 + int(random() % 60);
            if (x + len > w - 12)
                break;
            words.append({int16_t(x), int16_t(y), uint16_t(len), uint16_t(9 + random() % 3)});
            x += len + 5 + int(random() % 6);
        }
    }
    // All words go in one request, in the dark foreground.
    xcb_poly_fill_rectangle(m_conn, m_window, gc, uint32_t(words.size()), words.constData());
    for (int block = 0; block < 6; ++block) {
        // Six blocks a sixth of the width by a fifth of the height, placed so each stays on
        // screen, filled with 4 x 4 squares of random colour; blocks may overlap each other and
        // the words.
        const int bw = w / 6, bh = h / 5;
        const int bx = int(random() % uint32_t(w - bw)), by = int(random() % uint32_t(h - bh));
        for (int y = by; y < by + bh; y += 4) {
            for (int x = bx; x < bx + bw; x += 4) {
                fg = random() & 0xffffff;
                xcb_change_gc(m_conn, gc, XCB_GC_FOREGROUND, &fg);
                const xcb_rectangle_t r{int16_t(x), int16_t(y), 4, 4};
                xcb_poly_fill_rectangle(m_conn, m_window, gc, 1, &r);
            }
        }
    }
    xcb_free_gc(m_conn, gc);
    // As in repaint(), a round trip so the drawing is done on return.
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
}
