/*
 * Builds the welcome (onboarding) window on first use and opens it, putting the settings window
 * aside while the welcome window is open. It also says whether the welcome is due and refreshes
 * the open window when a capture session ends. Finally, it fills the static hooks through which
 * the capture and settings code reach the onboarding and legal code. Hooks that refer to the
 * delegate hold it only through a QPointer and do nothing once it is gone.
 */
#include "AppDelegate.h"

#include "app/HotKeyCenter.h"
#include "app/PreferenceReaders.h"
#include "capture/CaptureSession.h"
#include "onboarding/InstallWindow.h"
#include "onboarding/Legal.h"
#include "onboarding/OnboardingWindowController.h"
#include "platform/Preferences.h"
#include "settings/PanePreferences.h"
#include "settings/SettingsWindowController.h"

#include <QQuickView>
#include <QTimer>

// The welcome window, and the settings' install and legal hooks that the onboarding fills.

OnboardingWindowController *AppDelegate::welcomeWindow()
{
    // Made once and kept. The tray hook is a static of the controller class: it is set before the
    // first controller is built and reports no tray once the delegate is destroyed.
    if (!m_welcome) {
        QPointer<AppDelegate> self(this);
        OnboardingWindowController::trayAvailable = [self] { return self && self->trayAvailable && self->trayAvailable(); };
        m_welcome = new OnboardingWindowController(*m_hotKeys, Scheduler::system(), this);
        giveMainMenu(m_welcome->window());
    }
    return m_welcome;
}

void AppDelegate::openWelcome()
{
    OnboardingWindowController *welcome = welcomeWindow();
    // The settings window steps aside while the welcome window is open, which comes where it was.
    QScreen *near = nullptr;
    // Only when settings are on screen and the welcome window is not open yet, so a second call
    // while it is open leaves settings alone and adds no second handler.
    if (m_settings && m_settings->window()->isVisible() && !welcome->isVisible()) {
        near = m_settings->window()->screen();
        m_settings->window()->hide();
        QPointer<AppDelegate> self(this);
        // The connection is shared with its own handler so that the first close disconnects it,
        // making it one-shot.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(welcome, &OnboardingWindowController::closed, this, [self, connection] {
            QObject::disconnect(*connection);
            // Settings come back on the next turn of the event loop, after the close is done, and
            // not at all if the delegate or the settings window is gone by then.
            QTimer::singleShot(0, self, [self] {
                if (self && self->m_settings)
                    self->m_settings->show();
            });
        });
    }
    // The screen stays null when settings were not shown, and the controller places the window
    // itself.
    welcome->show(near);
}

void AppDelegate::stageWelcome(const QString &value)
{
    // The staged value is dropped when no welcome window exists after showWelcome.
    showWelcome();
    if (m_welcome)
        m_welcome->stage(value);
}

bool AppDelegate::welcomeIsDue()
{
    Preferences &prefs = Prefs::store();
    // A missing preference reads as false, so a fresh profile, or a missing screen-capture or
    // key-synthesis permission, makes the welcome due.
    if (!prefs.boolValue(QStringLiteral("onboarding.done")).value_or(false) || !screenCaptureAllowed()
        || !keysCanBeSynthesized())
        return true;
    // Until the window has been seen once, both facilities are asked again.
    if (!prefs.boolValue(QStringLiteral("onboarding.permissionsSeen")).value_or(false))
        return !screenCaptureAllowed() || !keysCanBeSynthesized();
    return false;
}

void AppDelegate::sessionEnded()
{
    // Only an open welcome window is updated and brought forward after a session; a closed one
    // stays closed.
    if (!m_welcome || !m_welcome->isVisible())
        return;
    m_welcome->markShotTaken();
    m_welcome->refresh();
    m_welcome->show();
}

void AppDelegate::installOnboardingHooks()
{
    QPointer<AppDelegate> self(this);
    CaptureSession::sessionEndedHook = [self] {
        if (self)
            self->sessionEnded();
    };
    // On failure the callback gets the problem and an empty text; on success it gets no problem
    // and the sentence naming where the copy was installed.
    SettingsWindowController::installWindowHook = [](std::function<void(std::optional<QString>, QString)> done) {
        InstallWindow::open([done = std::move(done)](std::optional<QString> problem) {
            done(problem, problem ? QString() : InstallWindow::installedText(InstallWindow::places()));
        });
    };
    // These hooks capture nothing, so they keep working whatever happens to the delegate.
    PanePreferences::legalDocumentsHook = [] { return Legal::forViews(); };
    PanePreferences::siteRootHook = [] { return Legal::siteRoot(); };
    PanePreferences::openLegalHook = [](const QString &path) { Legal::open(path); };
}
