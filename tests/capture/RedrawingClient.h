#pragma once
#include <QRect>
#include <QThread>
#include <QtGui/qrgb.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <thread>

// Another X client's window, drawn by a thread of its own as a program draws: where it is exposed
// the X server first fills it with its background (fill), and the thread draws the area in drawn
// a moment later (delayMs), in one go or in two steps (the left half, then the right half 15 ms
// later); a client that never draws again draws only when it is first shown. Managed, the window
// manager puts it in a frame of its own, and the drawing lands in a child of the root's child.
class RedrawingClient
{
public:
    static constexpr uint32_t fill = 0x0000ff;
    static constexpr uint32_t drawn = 0x00ff00;
    struct Options
    {
        QRect rect;
        bool managed = false;
        int delayMs = 0; // below 0: never draws again
        bool inTwoSteps = false;
    };

    explicit RedrawingClient(Options options) : m_options(options)
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_window = xcb_generate_id(m_c);
        const QRect r = options.rect;
        const uint32_t values[] = {fill, options.managed ? 0u : 1u, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_root, int16_t(r.x()), int16_t(r.y()),
                          uint16_t(r.width()), uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                          values);
        if (options.managed) {
            // WM_NORMAL_HINTS: the user's position and size, which the window manager keeps.
            uint32_t hints[18] = {1 | 2 | 4 | 8, uint32_t(r.x()), uint32_t(r.y()), uint32_t(r.width()),
                                  uint32_t(r.height())};
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS,
                                XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        }
        m_gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, m_gc, m_window, XCB_GC_FOREGROUND, &drawn);
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
        m_thread = std::thread([this] { run(); });
    }

    ~RedrawingClient()
    {
        if (!m_thread.joinable()) {
            if (m_c)
                xcb_disconnect(m_c);
            return;
        }
        // A message to the window itself ends the thread.
        xcb_client_message_event_t end{};
        end.response_type = XCB_CLIENT_MESSAGE;
        end.format = 32;
        end.window = m_window;
        xcb_send_event(m_c, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&end));
        xcb_flush(m_c);
        m_thread.join();
        // The next client may well get the same window id: the window manager must be done with
        // this one first, which it is once it has put it back on the root window.
        xcb_unmap_window(m_c, m_window);
        xcb_flush(m_c);
        for (int i = 0; i < 200 && framed(); ++i)
            QThread::msleep(10);
        xcb_disconnect(m_c);
    }

    bool isValid() const { return m_thread.joinable(); }

    // Whether the window manager put the window into a frame of its own.
    bool framed()
    {
        auto *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_window), nullptr);
        const bool out = tree && tree->parent != m_root;
        std::free(tree);
        return out;
    }

    // Where the window shows on the root window.
    QRect area()
    {
        auto *t = xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, m_window, m_root, 0, 0), nullptr);
        const QRect out = t ? QRect(t->dst_x, t->dst_y, m_options.rect.width(), m_options.rect.height()) : QRect();
        std::free(t);
        return out;
    }

    // The screen's pixel at p (root coordinates).
    QRgb pixel(QPoint p)
    {
        auto *img = xcb_get_image_reply(
            m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(p.x()), int16_t(p.y()), 1, 1, ~0u), nullptr);
        uint32_t px = 0;
        if (img && xcb_get_image_data_length(img) >= 4)
            std::memcpy(&px, xcb_get_image_data(img), 4);
        std::free(img);
        return px & 0xffffff;
    }

private:
    void draw(int x, int y, int w, int h)
    {
        const xcb_rectangle_t r{int16_t(x), int16_t(y), uint16_t(w), uint16_t(h)};
        xcb_poly_fill_rectangle(m_c, m_window, m_gc, 1, &r);
        xcb_flush(m_c);
    }

    void run()
    {
        bool shown = false;
        while (xcb_generic_event_t *e = xcb_wait_for_event(m_c)) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_EXPOSE && (!shown || m_options.delayMs >= 0)) {
                const auto *x = reinterpret_cast<const xcb_expose_event_t *>(e);
                if (shown && m_options.delayMs > 0)
                    QThread::msleep(m_options.delayMs);
                if (shown && m_options.inTwoSteps) {
                    draw(x->x, x->y, x->width / 2, x->height);
                    QThread::msleep(15);
                    draw(x->x + x->width / 2, x->y, x->width - x->width / 2, x->height);
                } else {
                    draw(x->x, x->y, x->width, x->height);
                }
                shown = shown || x->count == 0;
            }
            std::free(e);
            if (type == XCB_CLIENT_MESSAGE)
                break;
        }
    }

    Options m_options;
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    xcb_gcontext_t m_gc = 0;
    std::thread m_thread;
};
