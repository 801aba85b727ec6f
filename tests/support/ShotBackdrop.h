#pragma once
#include <QList>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <functional>
#include <thread>

class XTestInput;
struct xcb_connection_t;
struct xcb_screen_t;

// A window of the benchmark's own that fills the screen under the application (a dark blue
// backdrop with a block of one green in its middle), and what a second X client reads off the
// screen over it: whether an overlay has dimmed the backdrop, and whether a window managed by the
// window manager shows the green block as a shot on a light canvas. The backdrop has no light
// pixel, so neither the frozen screen nor stale window contents pass for a canvas.
// A busy backdrop shows what a user's screen has instead: lines of word-like dark runs on light
// grey and blocks of many-coloured noise where pictures would be. The desktop look is no window:
// the root window's background in the backdrop's blue, as a bare desktop shows (no block).
// A block backdrop that redraws does what a program does when windows over it go away: a thread
// of its own reads the Expose events and draws the exposed area again (blue, and the block's
// green where it lies); one that does not leaves those areas to the X server's fill, all blue.
class ShotBackdrop
{
public:
    enum class Look { block, busy, desktop };
    enum class Redraw { no, onExpose };
    explicit ShotBackdrop(Look look = Look::block, Redraw redraw = Redraw::no);
    ~ShotBackdrop();
    ShotBackdrop(const ShotBackdrop &) = delete;
    ShotBackdrop &operator=(const ShotBackdrop &) = delete;

    bool isValid() const { return m_conn != nullptr; }
    QSize screenSize() const;
    // The green block (root coordinates); a drag inside it chooses a shot of green alone.
    QRect block() const { return m_block; }
    // Puts the backdrop below every other window, paints it and waits until that is done.
    void repaint();

    // The probe pixel beside the block no longer shows the backdrop's blue (an overlay is up).
    bool dimmed();
    // Some sampled row shows a run of the block's green with canvas-light pixels beside it, in a
    // window that is not override-redirect (a managed window).
    bool canvasShowsShot();
    // The pixels of a few rows just above and below a selection (root coordinates), where a tool
    // that keeps its overlay as the drawing surface puts its controls once the drag is released.
    QList<uint32_t> around(const QRect &selection);
    // How many of those pixels differ from `before`, taken by around() for the same selection.
    int changedAround(const QRect &selection, const QList<uint32_t> &before);
    // The middle of the selection shows the block's green as it is, not dimmed.
    bool showsGreenAt(QPoint p);
    // Presses Escape until no canvas shows the shot and no overlay dims the backdrop (the first
    // press may only end the comment being typed); false when that did not happen.
    bool escapeCanvas(XTestInput &input);
    // Polls the test until it holds; the milliseconds it took, or -1 after timeoutMs.
    static double waitFor(const std::function<bool()> &test, int timeoutMs);
    // Whether the topmost window at p (root coordinates) is one the window manager manages.
    bool managedAt(QPoint p);

private:
    void paintBusy();
    void redrawExposed();

    xcb_connection_t *m_conn = nullptr;
    const xcb_screen_t *m_screen = nullptr;
    uint32_t m_window = 0;
    Look m_look;
    uint32_t m_background = 0;
    QRect m_block;
    QPoint m_probe;
    std::thread m_redrawing;
};
