#pragma once
#include "capture/OverlayWindow.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

// Keeps one overlay window per screen from one capture to the next, with its backing store
// already written once, so that a capture shows its overlay without first paying for a new
// full-screen window; and one hidden canvas window per screen (made ahead, or the window of a
// closed canvas), so that the next canvas on that screen opens in it and its overlay goes
// straight back to the pool. Overlays and canvas windows are made by warm (at launch, and for a
// screen whose overlay became a canvas), re-sized when their screen changes and dropped when it
// goes away; a canvas window goes when its screen's visible frame changes. Main thread only.
class OverlayPool : public QObject
{
    Q_OBJECT
public:
    static OverlayPool &shared();

    // A window covering frame: the kept one of that screen, else a new one. It leaves the pool.
    OverlayWindow *take(const QRect &frame);
    // The kept canvas window whose content lies at content (global points), hidden, or none. It
    // leaves the pool.
    OverlayWindow *takeCanvas(const QRect &content);
    // Orders the window out and keeps it for the next capture when it is an overlay or a canvas
    // window of a screen that has none of its kind kept; otherwise deletes it once control is
    // back in the event loop. Its content view goes with the event loop's next turn either way.
    void give(OverlayWindow *window);
    // Maps each kept canvas window whose screen shows an overlay now beneath it (see
    // OverlayWindow::standBy); give hides it again with its screen's overlay.
    void standBy();
    // Makes and prepares an overlay for every screen that has none kept.
    void warm();
    // A window's backing store is prepared (written once) a band of at most this many bytes in
    // each turn of the event loop: at 3840 x 2160 the whole store is 33 MB the system makes on
    // first touch, too long for one turn. A window that leaves the pool meanwhile is left as it is.
    static constexpr qint64 prepareBandBytes = 2097152;
    // Whether a kept window's backing store is still being prepared (tests).
    bool preparing(const OverlayWindow *window) const;
    // Warms once control is back in the event loop after delayMs (again only for screens that
    // lack a window then).
    void warmLater(int delayMs = 0);

    // How many overlay windows the pool has made (tests).
    int created() const { return m_created; }
    // The overlay windows kept now, and the canvas windows.
    QList<OverlayWindow *> kept() const;
    QList<OverlayWindow *> keptCanvases() const;
    // Where the canvas window of each screen puts its content (global points).
    static QList<QRect> canvasFrames();
    // Drops every kept window (tests, quitting).
    void clear();
    // Whether the pool keeps windows at all (off while the self-check runs, and in tests that
    // want every capture to start from nothing).
    bool enabled = true;

private:
    OverlayPool();
    OverlayWindow *make(const QRect &frame, OverlayWindow::Kind kind = OverlayWindow::Kind::overlay);
    void prepare(OverlayWindow *window);
    // Writes the next band of the first window being prepared, and queues the next turn.
    void prepareNext();
    void screensChanged();
    // Whether a canvas window with its content at content is shown now.
    static bool canvasOpenAt(const QRect &content);
    void windowBecameCanvas();
    void giveNow(OverlayWindow *window);
    void warmNow();
    bool m_warmAsked = false;

    QList<QPointer<OverlayWindow>> m_kept;
    // Given while the display server did not answer, to be taken down once it does.
    QList<QPointer<OverlayWindow>> m_giving;
    bool m_givingAsked = false;
    QList<QPointer<OverlayWindow>> m_canvases;
    int m_created = 0;
    bool m_warmPending = false;
    struct Preparing
    {
        QPointer<OverlayWindow> window;
        int row = 0; // the first row not written yet
    };
    QList<Preparing> m_preparing;
    bool m_prepareQueued = false;
};
