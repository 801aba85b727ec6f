#pragma once
#include "capture/WindowEdges.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// The window of one screen's overlay during a capture and, later, of the canvas. As an overlay
// it is frameless, kept out of the window manager's hands and above every other window (panels
// and docks included), covering its screen exactly; the one the user works on takes the keyboard
// (an X keyboard grab, since no window manager gives focus to such a window). Whatever it is, the
// keypad's Enter acts as Return, and the edge resizer (when there is one) sees every event first.
class OverlayWindow : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { overlay, canvas };
    // An overlay covering frame (global points), or a hidden canvas window with its content at
    // frame, ready for a canvas to open in it. While the self-check runs it stays below every
    // other window and never takes the keyboard.
    explicit OverlayWindow(const QRect &frame, Kind kind = Kind::overlay);
    ~OverlayWindow() override;

    // Run instead of closing when the user closes the window.
    std::function<void()> onUserClose;
    // The window's edge resizer, made with the window by makeEdges (when set).
    std::unique_ptr<WindowEdges> edges;
    static std::function<std::unique_ptr<WindowEdges>()> makeEdges;

    // The view that fills the window; the window owns it.
    void setContentView(QWidget *view);
    QWidget *contentView() const { return m_content; }
    // Lets the content view go without deleting it, as it moves on to another window.
    void releaseContentView() { m_content = nullptr; }

    // Whether the window may take the keyboard (never while the self-check runs).
    bool canBecomeKey() const;
    // A window with a title bar: the canvas window, not a selection overlay.
    bool isTitled() const;

    // Shows the window above the others without taking the keyboard (a minimised window comes
    // back first).
    void orderFrontRegardless();
    // Shows it in front and gives it the keyboard.
    void makeKeyAndOrderFront();
    // Hides it and lets the keyboard go.
    void orderOut();
    // Maps an overlay once where no screen shows it and takes it down again: its first real show
    // then costs what later ones do (the first mapping of a window took 4-5 ms of the first
    // capture at 3840 x 2160). Nothing for a window shown now or a titled one.
    void mapOutOfSight();
    // Shows the canvas window (made one first if it is still an overlay) with its content at
    // content (global points) and gives it the keyboard (while the self-check runs it stays below
    // every other window and takes nothing).
    void becomeCanvas(const QRect &content);
    // Puts the canvas window's content at content (global points), its minimum size held to it.
    void placeCanvas(const QRect &content);
    // Maps a hidden canvas window beneath the overlays of a capture, without the keyboard or the
    // focus, so that the window manager has taken it in (framed and mapped it, which takes it
    // 10-20 ms) before the canvas opens in it; the overlays stay above it. orderOut and
    // becomeCanvas end it.
    void standBy();
    bool standingBy() const { return m_standingBy; }
    // Raises every overlay shown now above the other windows (none while the self-check runs).
    static void raiseOverlays();
    bool isKey() const { return m_key; }
    // Whether it holds the keyboard grab now (an overlay, not the canvas).
    bool holdsKeyboard() const { return m_grabbed; }
    // The area the window covers as an overlay, or the canvas window's content (global points).
    QRect frame() const { return m_frame; }
    // Makes an overlay that was ordered out ready for another capture: its content view goes
    // with the event loop's next turn, and what a capture changed on it is undone.
    void resetForPool();

signals:
    // The window has just turned into the canvas window.
    void becameCanvas();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool handleWindowEvent(QEvent *event);
    void activateByInput(QEvent *event);
    void followPointer(QEvent *event);
    void releaseKeyboard();
    // Takes the keyboard grab for the key overlay; while another client holds a grab, tries again
    // every few milliseconds until it has it or stops being the key overlay.
    void grabKeyboard();
    void retryKeyboardGrab();
    void askForKeyboard(std::function<void(bool taken)> answered);
    // The canvas window asked to be made active: checks a few times over the next moment that it
    // has the keyboard, and takes it where the window manager marked it active (or nothing) yet
    // left the focus elsewhere.
    void makeSureOfFocus();
    void checkFocus();
    // Makes the window the canvas window: a normal window managed by the window manager, titled
    // "Quillet™", resizable but never smaller than 640 × 400 (or its frame, on a screen with
    // less room), white.
    void turnTitled();
    void showWithoutActivating(bool on);
    // While the self-check runs, sends the window (made now if it was not) to the bottom of the
    // stack, shown or not, and answers true: the X server makes a window above the others and
    // maps one that no window manager stacks where it stands. Nothing otherwise.
    bool keepUnder();
    // Drops a minimised state the window still carries, so that it shows as a normal window.
    void showNormalAgain();
    void watchWindowState();
    void noteWindowState(Qt::WindowState state);

    QPointer<QWidget> m_content;
    QRect m_frame;
    bool m_key = false;
    bool m_grabbed = false;
    // Counts the asks to become the key window: one still waiting for the display server is
    // dropped once the window has been ordered out, turned into the canvas or asked again.
    quint64 m_keyAsked = 0;
    void makeKeyAndOrderFrontNow();
    QTimer m_grabRetry;
    // Checks a little after the canvas window was asked to be active that it has the keyboard.
    QTimer m_focusCheck;
    int m_focusChecks = 0;
    bool m_claiming = false; // a claim of the focus is waiting for the server's answer
    QElapsedTimer m_grabWaiting; // since the first grab that failed
    bool m_grabAsking = false;   // a grab asked is waiting for the server's answer
    QElapsedTimer m_grabAsked;   // since it was asked
    bool m_replacing = false;
    bool m_standingBy = false;
    bool m_minimisedOnce = false; // the toolkit took the window for minimised since it last showed
};
