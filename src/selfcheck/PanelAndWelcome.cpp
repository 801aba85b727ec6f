#include "PanelAndWelcome.h"

#include "Autopilot.h"
#include "CanvasSessions.h"
#include "Glyphs.h"

#include "app/HotKeyCenter.h"
#include "app/PreferenceReaders.h"
#include "app/SelfCheckFlag.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayView.h"
#include "capture/OverlayWindow.h"
#include "onboarding/OnboardingWindowController.h"
#include "platform/InertKeyGrabber.h"
#include "platform/Preferences.h"
#include "platform/ServerWindowState.h"
#include "platform/fake/MemoryShortcutStore.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QWindow>

namespace Autopilot {
namespace {
const QString paused = QStringLiteral("history.paused");

// A failed line of these stages carries no detail: it ends in two blanks.
void checkPlain(const QString &sentence, bool ok)
{
    check(sentence, ok, [] { return QString(); });
}

// Whether the platform has a display server to read a window's place and focus back from: only
// an X display keeps them apart from what the window asked for.
bool readsServer()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// What a window of the run asks of the window system: to stay under every other window and never
// to be given the focus.
bool asksToStayUnder(const QWidget *window)
{
    const Qt::WindowFlags flags = window->windowFlags();
    return flags.testFlag(Qt::WindowStaysOnBottomHint) && flags.testFlag(Qt::WindowDoesNotAcceptFocus);
}

// Where the display server keeps a window of the run: under every window of the other programs,
// not holding the input focus and refusing it, and, when the window manager keeps it, in its
// "below" layer and off the taskbar.
bool keptUnder(const QWindow *window)
{
    const std::optional<ServerWindowState::State> x = ServerWindowState::read(window);
    return x && x->othersBelow == 0 && !x->focused && !x->takesFocus
           && (x->bypassesManager || (x->below && x->skipsTaskbar && x->listed));
}

// A check of where a window is kept: decided by what the run holds and the window asked for, and
// on an X display by what the server shows as well. (Without a display server what the window
// asked for is all there is.)
void checkKept(const QString &sentence, bool held, const std::function<bool()> &shown)
{
    checkPlain(sentence, held && (!readsServer() || shown()));
}
} // namespace

void panelChecks(CaptureSession *session)
{
    const QPointer<OverlayWindow> panel =
        session && !session->windows().isEmpty() ? session->windows().first() : nullptr;
    SelfCheckFlag::set(true);

    // A window the window manager never sees is never activated by it: it takes keys only
    // through its own grab.
    const QWindow *panelWindow = panel ? panel->windowHandle() : nullptr;
    checkKept(QStringLiteral("the selection overlay is a panel that takes keys without activating"),
              panelWindow && !panel->isTitled() && panel->windowFlags().testFlag(Qt::X11BypassWindowManagerHint),
              [&] {
                  const std::optional<ServerWindowState::State> x = ServerWindowState::read(panelWindow);
                  return x && x->mapped && x->bypassesManager && !x->focused;
              });
    // The panel and every other window of the run shown now.
    checkKept(QStringLiteral("a self-check's own windows stay under the desktop and refuse the keyboard"),
              panelWindow && isRunning() && !panel->canBecomeKey() && asksToStayUnder(panel), [&] {
                  bool under = keptUnder(panelWindow);
                  const QWindowList windows = QGuiApplication::topLevelWindows();
                  for (const QWindow *window : windows)
                      if (window->isVisible() && window->handle() && window != panelWindow)
                          under = under && keptUnder(window);
                  return under;
              });

    const QPointer<CaptureSession> kept = session;
    const bool handled = session && session->cancelSelection();
    checkPlain(QStringLiteral("Escape cancels an area being chosen"),
               handled && (!kept || kept->windows().isEmpty()));
}

QPointer<CaptureSession> overlayPanelChecks(QSize screen, const QImage &image)
{
    const ScreenInfo staged = stagedScreen(screen, image);
    panelChecks(showCapture(staged, image, OverlayViewHost::Mode::Clipboard));
    Prefs::store().setValue(paused, true);
    return openCanvas(staged, image, QRectF(200, 150, 640, 400));
}

void welcomeChecks(CaptureSession *session, const QString &folder)
{
    const bool handled = session && session->cancelSelection();
    OverlayView *active = session ? session->active() : nullptr;
    checkPlain(QStringLiteral("Escape elsewhere leaves an open canvas alone"),
               session && !handled && active && active->canvas());
    closeCanvas(session);
    Prefs::store().setValue(paused, false);

    // Nothing is grabbed on the display and the desktop's shortcuts are neither read nor written.
    InertKeyGrabber grabber;
    MemoryShortcutStore store;
    HotKeyCenter center(grabber, store);
    OnboardingWindowController welcome(center);
    welcome.setAccessForTest(true, true);
    writePicture(welcome.pngSnapshot(), QStringLiteral("11-welcome"), folder);
    {
        const QList<Glyphs::Shown> shown =
            Glyphs::sceneTexts(welcome.window() ? welcome.window()->contentItem() : nullptr);
        const QStringList boxes = Glyphs::boxed(shown);
        check(QStringLiteral("the guide's texts are drawn in letters, none as boxes"), !shown.isEmpty() && boxes.isEmpty(),
              [&] { return boxes.isEmpty() ? QStringLiteral("no text") : boxes.join(QStringLiteral(", ")); });
    }
    checkPlain(QStringLiteral("a guide not staged carries no preview label"), !welcome.model()->staged());
    welcome.stage(QStringLiteral("access"));
    checkPlain(QStringLiteral("a guide staged with --welcome is labelled a preview"), welcome.model()->staged());
    writePicture(welcome.pngSnapshot(), QStringLiteral("11b-welcome-staged"), folder);
}

} // namespace Autopilot
