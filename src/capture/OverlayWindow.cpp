#include "capture/OverlayWindow.h"

#include "app/ActivityLog.h"
#include "app/SelfCheckFlag.h"
#include "capture/OverlayOpenSteps.h"
#include "platform/DisplaySync.h"
#include "platform/FocusHandOver.h"
#include "platform/KeyTable.h"
#include "platform/KeyboardGrab.h"
#include "platform/KeypadEnter.h"
#include "platform/NativePaint.h"
#include "platform/PixelPlacement.h"
#include "platform/WindowRestore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QWindow>

#include <memory>
#include <optional>

std::function<std::unique_ptr<WindowEdges>()> OverlayWindow::makeEdges;

namespace {
// How often an overlay asks again for the keyboard another client holds, and how long one ask
// waits for the server's answer before another is sent.
constexpr int grabRetryMs = 15;
constexpr int grabAnswerMs = 5000;

// How often, and how many times, a canvas window asked to be active checks that it is.
constexpr int focusCheckMs = 150;
constexpr int focusChecks = 8;
// The overlay that holds the keyboard now; a new key window takes it over.
QPointer<OverlayWindow> keyWindow;

// While an overlay holds the keyboard grab every key is the overlay's, but the toolkit hands a
// key to the window it last saw take the focus. The overlay's focus-in can come after the first
// key, and the window manager may hand the focus back to a managed window of ours (the welcome
// window, the settings): a key for another of our windows goes on to the grabbing overlay.
class GrabbedKeys : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWindowType())
            return false;
        QWindow *target = keyWindow && keyWindow->holdsKeyboard() ? keyWindow->windowHandle() : nullptr;
        if (!target || watched == target)
            return false;
        const std::unique_ptr<QEvent> copy(event->clone());
        QCoreApplication::sendEvent(target, copy.get());
        return true;
    }
};

void routeGrabbedKeys()
{
    static GrabbedKeys *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new GrabbedKeys;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

// The key the window passes on for a key event: the number pad's Enter taken as Return, or none
// when the key goes on as it came.
std::optional<KeyStroke> replacedKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const int code = event->key() == Qt::Key_Enter ? KeyCode::KeypadEnter
                                                   : KeyTable::fromQtKey(event->key(), mods).value_or(-1);
    quint64 flags = KeyTable::flagsFromQt(mods);
    if (mods & Qt::KeypadModifier)
        flags |= EventFlag::NumericPad;
    const KeyStroke key{code, event->text(), flags};
    const KeyStroke taken = keypadEnterAsReturn(key);
    if (taken == key)
        return std::nullopt;
    return taken;
}
} // namespace

OverlayWindow::OverlayWindow(const QRect &frame, Kind kind) : m_frame(frame)
{
    m_grabRetry.setInterval(grabRetryMs);
    connect(&m_grabRetry, &QTimer::timeout, this, &OverlayWindow::retryKeyboardGrab);
    m_focusCheck.setInterval(focusCheckMs);
    connect(&m_focusCheck, &QTimer::timeout, this, &OverlayWindow::checkFocus);
    if (kind == Kind::canvas) {
        turnTitled();
    } else {
        Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                                | Qt::NoDropShadowWindowHint;
        flags |= SelfCheckFlag::isSet() ? Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus
                                        : Qt::WindowStaysOnTopHint;
        setWindowFlags(flags);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setMouseTracking(true);
    if (makeEdges)
        edges = makeEdges();
    create();
    keepUnder();
    if (QScreen *screen = QGuiApplication::screenAt(frame.center()))
        windowHandle()->setScreen(screen);
    setGeometry(frame);
    windowHandle()->installEventFilter(this);
    watchWindowState();
}

// Changing the window's flags (as the canvas does) may give it a new native window: watch that
// one (and, in a self-check, send it under the others, as the server makes it above them).
bool OverlayWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WinIdChange && windowHandle()) {
        windowHandle()->installEventFilter(this);
        watchWindowState();
        if (SelfCheckFlag::isSet() && windowHandle()->handle())
            windowHandle()->lower();
    }
    return QWidget::event(event);
}

bool OverlayWindow::keepUnder()
{
    if (!SelfCheckFlag::isSet())
        return false;
    winId();
    if (QWindow *handle = windowHandle())
        handle->lower();
    return true;
}

OverlayWindow::~OverlayWindow()
{
    releaseKeyboard();
}

void OverlayWindow::setContentView(QWidget *view)
{
    if (m_content && m_content != view)
        m_content->deleteLater();
    m_content = view;
    if (!view)
        return;
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
}

bool OverlayWindow::canBecomeKey() const
{
    return !SelfCheckFlag::isSet();
}

bool OverlayWindow::isTitled() const
{
    return !(windowFlags() & Qt::FramelessWindowHint);
}

void OverlayWindow::orderFrontRegardless()
{
    showNormalAgain();
    if (!isTitled() && geometry() != m_frame)
        setGeometry(m_frame);
    // An overlay covers its monitor's pixels exactly, which its size in points cannot say.
    if (!isTitled() && !isVisible())
        PixelPlacement::coverScreen(windowHandle(), m_frame);
    // Under every window from the moment it is mapped: the X server maps a window that the
    // window manager does not handle where it stands among the others.
    if (keepUnder()) {
        show();
        return;
    }
    show();
    raise();
}

void OverlayWindow::makeKeyAndOrderFront()
{
    // Done once the display server answers: the toolkit waits for its answer as it shows and
    // activates a window and as it grabs the keyboard, and a server another program holds (a
    // grab) would hold this thread that long. A free server answers at once and it is done now.
    const quint64 asked = ++m_keyAsked;
    DisplaySync::whenServerAnswers(this, [this, asked] {
        if (asked == m_keyAsked)
            makeKeyAndOrderFrontNow();
    });
}

void OverlayWindow::makeKeyAndOrderFrontNow()
{
    orderFrontRegardless();
    if (!canBecomeKey())
        return;
    if (keyWindow && keyWindow != this)
        keyWindow->releaseKeyboard();
    keyWindow = this;
    m_key = true;
    activateWindow();
    if (isTitled())
        makeSureOfFocus();
    // A kept window shown again may still be the focus window the X server reported last: no
    // focus change tells the widgets that it is active again.
    if (QGuiApplication::focusWindow() == windowHandle() && QApplication::activeWindow() != this)
        QApplication::setActiveWindow(this);
    if (m_content)
        m_content->setFocus(Qt::ActiveWindowFocusReason);
    // No window manager hands the keyboard to an overlay: take it.
    if (!isTitled()) {
        routeGrabbedKeys();
        grabKeyboard();
    }
}

void OverlayWindow::grabKeyboard()
{
    askForKeyboard([this](bool taken) {
        m_grabbed = taken;
        // Only an X server has a grab to wait for (the offscreen platform of the tests has none).
        if (m_grabbed || m_grabRetry.isActive() || QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        // Another client holds a grab for a moment (a menu, a screenshot tool, a key probe):
        // without the keyboard no key of the overlay works, so it keeps asking until that grab
        // ends.
        activityLog(QStringLiteral("capture: the overlay cannot take the keyboard (another program holds it); trying again"));
        m_grabWaiting.start();
        m_grabRetry.start();
    });
}

// The grab is asked without waiting for a server another client holds: one ask at a time, its
// answer taken only while the window still is the key overlay it was asked for.
void OverlayWindow::askForKeyboard(std::function<void(bool)> answered)
{
    const quint64 asked = m_keyAsked;
    m_grabAsking = true;
    m_grabAsked.start();
    KeyboardGrab::ask(this, windowHandle(), [this, asked, answered = std::move(answered)](bool taken) {
        m_grabAsking = false;
        if (asked != m_keyAsked || !m_key || isTitled()) {
            // Given too late: let go, unless another overlay of ours holds the keyboard now
            // (the grab is the application's, whichever window it names).
            if (taken && (!keyWindow || keyWindow == this) && windowHandle())
                windowHandle()->setKeyboardGrabEnabled(false);
            return;
        }
        answered(taken);
    }, grabAnswerMs);
}

void OverlayWindow::retryKeyboardGrab()
{
    if (!m_key || isTitled() || !isVisible() || !windowHandle()) {
        m_grabRetry.stop();
        return;
    }
    // The last ask is still waiting for the server (another client holds it).
    if (m_grabAsking && m_grabAsked.elapsed() < grabAnswerMs)
        return;
    askForKeyboard([this](bool taken) {
        if (!taken || m_grabbed)
            return;
        m_grabbed = true;
        m_grabRetry.stop();
        activityLog(QStringLiteral("capture: the overlay took the keyboard after %1 ms").arg(m_grabWaiting.elapsed()));
    });
}

void OverlayWindow::turnTitled()
{
    Qt::WindowFlags flags = Qt::Window;
    // A self-check's canvas stays out of the window manager's hands, under every other window
    // and off the taskbar. (A managed window shown again at once after a hide can be mapped
    // before the manager has done letting it go, which drops the states it asked for.)
    if (SelfCheckFlag::isSet())
        flags |= Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint;
    // New flags hide a shown window (and the toolkit may make it a new native window): it goes
    // under the others again before anything shows it.
    setWindowFlags(flags);
    if (windowHandle())
        keepUnder();
    setAttribute(Qt::WA_NoSystemBackground, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("Quillet™"));
    // 640 × 400 at least, unless its screen has less room (the frame is the window's content).
    setMinimumSize(QSize(640, 400).boundedTo(m_frame.size()));
}

void OverlayWindow::becomeCanvas(const QRect &content)
{
    ++m_keyAsked;
    // The overlay's keyboard grab goes with the overlay; the window manager gives the canvas
    // window the keyboard from now on.
    releaseKeyboard();
    if (!isTitled())
        turnTitled();
    OverlayOpenSteps::mark("titled");
    m_standingBy = false;
    showWithoutActivating(false);
    placeCanvas(content);
    showNormalAgain();
    if (keepUnder()) {
        show();
        emit becameCanvas();
        return;
    }
    show();
    OverlayOpenSteps::mark("show");
    emit becameCanvas();
    raise();
    if (keyWindow && keyWindow != this)
        keyWindow->releaseKeyboard();
    keyWindow = this;
    m_key = true;
    activateWindow();
    makeSureOfFocus();
}

void OverlayWindow::makeSureOfFocus()
{
    m_focusChecks = 0;
    // A claim the server never answered blocks no new round of checks.
    m_claiming = false;
    m_focusCheck.start();
}

void OverlayWindow::checkFocus()
{
    // The window manager may mark the window active and yet leave the focus where it was: its
    // request for the focus reaches the server after a later focus change and is dropped. The
    // window then shows as active but no key reaches it until it is clicked.
    // (Checked over the whole moment: a request for the focus made before the window opened, such
    // as a closing canvas's for the window in front before it, may be carried out after.)
    if (!isVisible() || !isTitled() || !m_key || ++m_focusChecks > focusChecks) {
        m_focusCheck.stop();
        return;
    }
    if (isActiveWindow() || !windowHandle() || !windowHandle()->isExposed())
        return;
    // Another window of ours has the keyboard (a dialog opened over the canvas): it keeps it.
    if (QWindow *focus = QGuiApplication::focusWindow(); focus && focus != windowHandle()) {
        m_focusCheck.stop();
        return;
    }
    // One question to the server at a time, read once answered; the checks go on meanwhile.
    if (m_claiming)
        return;
    m_claiming = true;
    FocusHandOver::claim(this, windowHandle(), [this](bool claimed) {
        m_claiming = false;
        if (!claimed)
            return;
        activityLog(QStringLiteral("capture: the canvas window took the keyboard the window manager left elsewhere"));
        m_focusCheck.stop();
    });
}

void OverlayWindow::placeCanvas(const QRect &content)
{
    m_frame = content;
    setMinimumSize(QSize(640, 400).boundedTo(content.size()));
    if (geometry() != content)
        setGeometry(content);
}

void OverlayWindow::resetForPool()
{
    if (m_content)
        m_content->deleteLater();
    m_content = nullptr;
    onUserClose = nullptr;
    setWindowOpacity(1.0);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (QWindow *w = windowHandle())
        w->setFlag(Qt::WindowTransparentForInput, false);
    if (geometry() != m_frame)
        setGeometry(m_frame);
}

void OverlayWindow::mapOutOfSight()
{
    if (isVisible() || isTitled())
        return;
    // Left of and above every screen: the window bypasses the window manager, so it stands where
    // it is put, and no part of it lies on the root window's area.
    const QRect frame = geometry();
    setGeometry(QRect(QPoint(-frame.width() - 64, -frame.height() - 64), frame.size()));
    keepUnder();
    show();
    hide();
    // The native window goes back too: a hidden widget would keep the frame to itself, and the
    // server's word of the move out of sight, still on its way, would then put it back there.
    setGeometry(frame);
    if (QWindow *handle = windowHandle())
        handle->setGeometry(frame);
}

void OverlayWindow::orderOut()
{
    ++m_keyAsked;
    releaseKeyboard();
    m_standingBy = false;
    showWithoutActivating(false);
    hide();
}

void OverlayWindow::standBy()
{
    // A window the toolkit still takes for minimised would be mapped by the toolkit as it drops
    // that state, without the care taken here not to take the focus: it waits for becomeCanvas.
    if (!isTitled() || isVisible() || (windowState() & Qt::WindowMinimized)
        || (windowHandle() && (windowHandle()->windowStates() & Qt::WindowMinimized)))
        return;
    // Mapped as an icon, it would come back with the focus later.
    if (m_minimisedOnce) {
        m_minimisedOnce = false;
        WindowRestore::clearIconicStart(windowHandle());
    }
    m_standingBy = true;
    showWithoutActivating(true);
    // Drawn while the overlay covers it, the canvas shows the moment the overlay goes.
    NativePaint::keepWhileCovered(windowHandle());
    if (keepUnder()) {
        show();
        return;
    }
    show();
    lower();
    raiseOverlays();
}

// A window minimised by Hide or through the window manager keeps traces of it, also once it has
// been brought back or hidden, and this window is kept for later canvases: the toolkit's states
// (Hide minimises the native window, whose state the widget learns only once the window manager
// has answered) and, once the toolkit minimised it, the initial state the window manager reads at
// each map. Shown again with either, it would come up as an icon. The initial state goes first,
// since the toolkit may map the window as it drops its minimised state. A minimise the toolkit
// did not ask for may never reach it: a window on screen is asked back from the window manager
// in any case.
void OverlayWindow::showNormalAgain()
{
    QWindow *handle = windowHandle();
    if (!handle || !isTitled())
        return;
    if (m_minimisedOnce) {
        m_minimisedOnce = false;
        WindowRestore::clearIconicStart(handle);
    }
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (handle->windowStates() & Qt::WindowMinimized)
        handle->setWindowStates(handle->windowStates() & ~Qt::WindowMinimized);
    WindowRestore::askBack(handle);
}

// Notes when the toolkit takes the native window for minimised (it marks its initial state so).
void OverlayWindow::watchWindowState()
{
    QWindow *handle = windowHandle();
    if (!handle)
        return;
    connect(handle, &QWindow::windowStateChanged, this, &OverlayWindow::noteWindowState, Qt::UniqueConnection);
}

void OverlayWindow::noteWindowState(Qt::WindowState state)
{
    if (state == Qt::WindowMinimized)
        m_minimisedOnce = true;
}

// The widget attribute reaches the native window only when that is made, and this one was made
// ahead: the window gets it as Qt's own widgets pass it on (a map with a user time of 0, which
// window managers take as "do not focus").
void OverlayWindow::showWithoutActivating(bool on)
{
    setAttribute(Qt::WA_ShowWithoutActivating, on);
    if (QWindow *handle = windowHandle())
        handle->setProperty("_q_showWithoutActivating", on);
}

void OverlayWindow::raiseOverlays()
{
    // A self-check's overlays stay under every other window.
    if (SelfCheckFlag::isSet())
        return;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *w = qobject_cast<OverlayWindow *>(widget);
        if (w && !w->isTitled() && w->isVisible())
            w->raise();
    }
}

void OverlayWindow::releaseKeyboard()
{
    if (m_grabRetry.isActive()) {
        m_grabRetry.stop();
        activityLog(QStringLiteral("capture: the overlay went without the keyboard after %1 ms").arg(m_grabWaiting.elapsed()));
    }
    if (m_key && windowHandle())
        windowHandle()->setKeyboardGrabEnabled(false);
    m_key = false;
    m_grabbed = false;
    if (keyWindow == this)
        keyWindow = nullptr;
}

bool OverlayWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != windowHandle() || m_replacing)
        return false;
    if (event->type() == QEvent::Expose && isTitled())
        OverlayOpenSteps::mark("exposed");
    // Seen while standing by: the window manager put it above the overlays.
    if (event->type() == QEvent::Expose && m_standingBy && windowHandle()->isExposed())
        raiseOverlays();
    return handleWindowEvent(event);
}

// Every event of the window passes here before the window's widgets see it.
bool OverlayWindow::handleWindowEvent(QEvent *event)
{
    activateByInput(event);
    followPointer(event);
    if (edges && edges->handleEvent(event, this))
        return true;
    const QEvent::Type type = event->type();
    const bool keyEvent = type == QEvent::KeyPress || type == QEvent::KeyRelease;
    const std::optional<KeyStroke> replaced =
        keyEvent ? replacedKey(static_cast<QKeyEvent *>(event)) : std::nullopt;
    if (!replaced && !edges)
        return false;
    m_replacing = true;
    if (replaced) {
        const auto *key = static_cast<QKeyEvent *>(event);
        bool keypad = false;
        const int qtKey = KeyTable::toQtKey(replaced->keyCode, &keypad).value_or(key->key());
        Qt::KeyboardModifiers mods = KeyTable::qtFromFlags(replaced->flags);
        if (keypad || (replaced->flags & EventFlag::NumericPad))
            mods |= Qt::KeypadModifier;
        QKeyEvent asReturn(type, qtKey, mods, key->nativeScanCode(), KeyTable::toKeysym(replaced->keyCode).value_or(0),
                           key->nativeModifiers(), replaced->characters, key->isAutoRepeat(), ushort(key->count()));
        asReturn.setTimestamp(key->timestamp());
        QCoreApplication::sendEvent(windowHandle(), &asReturn);
    } else {
        QCoreApplication::sendEvent(windowHandle(), event);
    }
    m_replacing = false;
    if (edges)
        edges->updateCursor(event, this);
    return true;
}

// While the user picks, the keys (Escape, F) act on the display the pointer is on: the overlay
// the pointer comes into takes the keyboard from the one that had it. A drag holds the pointer
// in its own overlay, so this never happens in the middle of one.
void OverlayWindow::followPointer(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Enter && type != QEvent::MouseMove)
        return;
    if (m_key || isTitled() || !keyWindow || keyWindow == this || keyWindow->isTitled() || !canBecomeKey())
        return;
    makeKeyAndOrderFront();
}

// A click or key in the canvas window of an inactive application makes it active.
void OverlayWindow::activateByInput(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress)
        return;
    if (QGuiApplication::applicationState() == Qt::ApplicationActive || !isTitled() || SelfCheckFlag::isSet())
        return;
    raise();
    activateWindow();
    activityLog(QStringLiteral("made active by a %1 in the canvas")
                    .arg(type == QEvent::KeyPress ? QStringLiteral("key") : QStringLiteral("click")));
}

void OverlayWindow::closeEvent(QCloseEvent *event)
{
    if (onUserClose) {
        event->ignore();
        onUserClose();
        return;
    }
    QWidget::closeEvent(event);
}

void OverlayWindow::hideEvent(QHideEvent *event)
{
    releaseKeyboard();
    QWidget::hideEvent(event);
}

void OverlayWindow::resizeEvent(QResizeEvent *event)
{
    if (m_content)
        m_content->setGeometry(rect());
    QWidget::resizeEvent(event);
}
