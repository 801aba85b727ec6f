#include "AppDelegate.h"

#include "launch/DispatchSupport.h"
#include "launch/MenuTracking.h"
#include "launch/NoTrayNotice.h"
#include "launch/QuitRefusal.h"
#include "launch/QuitWait.h"
#include "launch/UnfinishedWork.h"
#include "launch/Menus.h"
#include "launch/ReopenedCanvas.h"
#include "launch/StatusMenu.h"
#include "launch/TalkWiring.h"
#include "launch/TermSignal.h"

#include "app/ActivityLog.h"
#include "app/FrontBeforeCapture.h"
#include "app/HotKeyCenter.h"
#include "app/KeyTap.h"
#include "app/MeltIcon.h"
#include "app/PreferenceReaders.h"
#include "app/Shortcut.h"
#include "app/ShortcutTakeover.h"
#include "app/Toast.h"
#include "app/Updates.h"
#include "canvas/CanvasController.h"
#include "capture/CaptureSession.h"
#include "capture/EdgeResizer.h"
#include "capture/OverlayPool.h"
#include "capture/OverlayWindow.h"
#include "capture/ScreenFreezer.h"
#include "export/ExportScene.h"
#include "export/SamplePicture.h"
#include "export/Destinations.h"
#include "export/SendButton.h"
#include "history/PageWriter.h"
#include "history/Recents.h"
#include "platform/AltDrag.h"
#include "platform/AskedWork.h"
#include "platform/BuildInfo.h"
#include "platform/ClipboardHandOver.h"
#include "platform/DeferredSelection.h"
#include "platform/DisplaySync.h"
#include "platform/FrontApplication.h"
#include "platform/KeySynth.h"
#include "platform/Preferences.h"
#include "platform/ReduceMotion.h"
#include "platform/Scheduler.h"
#include "platform/ScreenSource.h"
#include "platform/SystemBeep.h"
#include "platform/WindowFit.h"
#include "platform/WorkerPriority.h"
#include "reports/HangWatch.h"
#include "reports/Reports.h"
#include "onboarding/OnboardingWindowController.h"
#include "reports/UsageStatistics.h"
#include "selfcheck/Autopilot.h"
#include "selfcheck/BenchPages.h"
#include "selfcheck/TalkCheck.h"
#include "settings/SettingsWindowController.h"
#include "settings/ShortcutRecorder.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QEventLoop>
#include <QSystemTrayIcon>
#include <QWindow>
#include <QPointer>
#include <QFuture>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>


QPointer<QMenu> AppDelegate::trackedMenu;
std::function<bool(int, quint64)> AppDelegate::shortcutKeyHook;
std::function<void(CaptureSession *)> AppDelegate::captureIntoCanvasHook;

namespace {
// The application in front before the capture that is being sent now.
std::optional<RunningApp> &sendPrevious()
{
    static std::optional<RunningApp> app;
    return app;
}
} // namespace


AppDelegate::AppDelegate(const QStringList &arguments, std::shared_ptr<ScreenSource> screens,
                         QObject *parent)
    : QObject(parent)
    , m_arguments(arguments)
    , m_options(LaunchOptions::parse(arguments, false))
    , m_demo(arguments.contains(QStringLiteral("--demo")))
    , m_freezer(new ScreenFreezer(std::move(screens), this))
    , m_hotKeys(new HotKeyCenter(this))
    , m_updates(new Updates(this))
    , m_lastItem(new QAction(QStringLiteral("No capture yet"), this))
{
    m_lastItem->setEnabled(false);
    screenCaptureAllowed = [] { return QGuiApplication::primaryScreen() != nullptr; };
    samplePicture = [](int width, int height, int variant) { return ::samplePicture(width, height, variant); };
    trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    keysCanBeSynthesized = [] { return KeySynth::shared().trusted(); };
    showWelcome = [this] { openWelcome(); };
    showAlert = [](const QString &informative) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillet™"),
                        QStringLiteral("Quillet™ could not capture the screen"), QMessageBox::Ok);
        box.setInformativeText(informative);
        box.exec();
    };
}

AppDelegate::~AppDelegate()
{
    shortcutKeyHook = nullptr;
    SendButton::shortcutKeyHook = nullptr;
    captureIntoCanvasHook = nullptr;
    CaptureSession::windowCapture = nullptr;
    CaptureSession::openPictures = nullptr;
}

// Under Wayland the X server we talk to shows only the X11 programs: every capture would be
// black or partial. Say so instead of making wrong pictures silently.
void AppDelegate::warnOfWaylandSession()
{
    const QString type = qEnvironmentVariable("XDG_SESSION_TYPE");
    if (type != QLatin1String("wayland") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return;
    activityLog(QStringLiteral("launch: this is a Wayland session (XDG_SESSION_TYPE=%1, WAYLAND_DISPLAY=%2); "
                               "captures see only X11 windows")
                    .arg(type, qEnvironmentVariable("WAYLAND_DISPLAY")));
    toast(QStringLiteral("Quillet™ captures X11 sessions only: in this Wayland session its pictures would be "
                         "black or incomplete"),
          6);
}

void AppDelegate::notInThisBuild(const QString &what) const
{
    activityLog(QStringLiteral("launch: %1 is not in this build").arg(what));
}

bool AppDelegate::runSelfCheck()
{
    using Check = LaunchOptions::SelfCheck;
    // The self-check and the benchmark run on the canvas services alone: no tray, shortcuts, key
    // tap, updates, reports or statistics, and nothing that pastes into or grabs other windows.
    if (m_options.selfCheck == Check::autopilot) {
        installCanvasServices();
        Autopilot::run(m_options.selfCheckValue);
        return true;
    }
    if (m_options.selfCheck == Check::benchPages) {
        installCanvasServices();
        Autopilot::benchPages(m_options.benchPages, m_options.arguments);
        return true;
    }
    if (m_options.selfCheck == Check::reportSendTest) {
        Reports::sendTest();
        return true;
    }
    if (m_options.selfCheck == Check::reportCheck) {
        QCoreApplication::exit(Reports::selfCheck(m_options.selfCheckValue));
        return true;
    }
    if (m_options.selfCheck == Check::statsSendTest) {
        Stats::sendTest(m_options.selfCheckValue, [](int code) { QCoreApplication::exit(code); });
        return true;
    }
    if (m_options.selfCheck == Check::talkCheck) {
        Autopilot::talkCheck(m_options.selfCheckValue);
        return true;
    }
    return false;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // 1–3: the command line, without the self-check options in a build with an update feed.
    m_options = LaunchOptions::parse(m_arguments, !BuildInfo::feedUrl().isEmpty());
    if (runSelfCheck())
        return;
    warnOfWaylandSession();
    // Every menu, pop-up and dialog from now on lies in the free part of its screen.
    WindowFit::fitEveryPopup();
    // A window drawn while another program holds the display server would hold this thread
    // until it lets go: the drawing waits for the server instead.
    DisplaySync::paintOnlyWhileAnswering();
    // So would the toolkit taking in the server's word about a window's state or place.
    DisplaySync::windowEventsOnlyWhileAnswering();
    // The desktop's settings the canvas asks for are read on threads of their own: they are there
    // by the first canvas.
    ReduceMotion::readAhead();
    AltDrag::readAhead();

    // 4: SIGTERM (and SIGINT, SIGHUP) becomes a clean quit on the main thread.
    m_termination = new TermSignal(this);
    // A quit that finds pictures of views still being drawn ends the process without them.
    WorkerPriority::setBeforeQuickExit(
        [] { activityLog(QStringLiteral("quit: pictures nobody will use were still being drawn; not waited for")); });
    connect(m_termination, &TermSignal::terminateRequested, this, &AppDelegate::terminate);

    // 5–7: the update agent, the reports bookkeeping and the crash test.
    m_updates->captureSessionExists = [] { return CaptureSession::currentSession() != nullptr; };
    m_updates->start();
    Reports::start(m_updates);
    Recents::sweepLeftovers();
    if (m_options.crashTest)
        Reports::armCrashTest(3.0);

    // 8–10: menus, icon stage, taskbar policy.
    buildMenus();
    new MenuTracking(trackedMenu, this);
    if (!trayAvailable())
        sayThereIsNoTray();
    refreshMeltIcon(false);
    CaptureSession::updateDockIcon();

    // The application the user was in before a capture is the last one in front that is not
    // Quillet itself: follow the front from the start.
    FrontBeforeCapture::startWatching();

    // 11: the global shortcuts.
    QPointer<AppDelegate> self(this);
    m_hotKeys->onFire = [self](CaptureAction action) {
        if (self)
            self->capture(action);
    };
    m_hotKeys->onChange = [self] {
        if (!self)
            return;
        if (self->m_menus)
            self->m_menus->refreshItems();
        if (self->m_settings)
            self->m_settings->refresh();
        if (self->m_welcome)
            self->m_welcome->refresh();
    };
    m_hotKeys->registerAll();

    // 12–15: the key tap and the shortcut hook.
    KeyTap &tap = KeyTap::shared();
    tap.handle = [self](qint64 keyCode, Shortcut::Modifiers modifiers, bool isRepeat) {
        return self ? self->m_hotKeys->handleKey(keyCode, modifiers, isRepeat) : false;
    };
    shortcutKeyHook = [self](int keyCode, quint64 flags) {
        if (!self)
            return false;
        const Shortcut::Modifiers mods = Shortcut::modifiersFromEventFlags(flags);
        for (CaptureAction action : CaptureActions::all) {
            if (self->m_hotKeys->status(action).kind != HotKeyCenter::Status::active)
                continue;
            const auto s = self->m_hotKeys->shortcut(action);
            if (s && s->keyCode == keyCode && s->modifiers == mods) {
                self->capture(action);
                return true;
            }
        }
        return false;
    };
    // The send menu offers its keys to the capture shortcuts first, as the status menu does.
    SendButton::shortcutKeyHook = [](int keyCode, quint64 flags) {
        return shortcutKeyHook && shortcutKeyHook(keyCode, flags);
    };
    tap.escape = [] {
        CaptureSession *session = CaptureSession::currentSession();
        return session ? session->cancelSelection() : false;
    };
    tap.start();

    // 16: display changes refresh the freezer's display list.
    auto refreshDisplays = [self] {
        if (self)
            self->m_freezer->refresh();
    };
    // A screen plugged in later is watched from then on like the ones there at launch.
    connect(qApp, &QGuiApplication::screenAdded, this, [this, refreshDisplays](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, refreshDisplays);
        refreshDisplays();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, refreshDisplays);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, refreshDisplays);
    for (QScreen *screen : QGuiApplication::screens())
        connect(screen, &QScreen::geometryChanged, this, refreshDisplays);

    // A clicked window is grabbed on its own (through the compositor where one runs), so a
    // window partly covered by another still comes out whole.
    QPointer<ScreenFreezer> freezer = m_freezer;
    CaptureSession::windowCapture = [freezer](quint32 windowId) {
        if (!freezer)
            return QtFuture::makeReadyFuture(std::optional<WindowPicture>());
        return freezer->captureWindow(windowId);
    };

    // 17–18: the hooks through which the capture calls back up.
    installCanvasServices();
    // The canvas window resizes from its edges.
    OverlayWindow::makeEdges = [] { return std::make_unique<EdgeResizer>(); };
    // Ctrl+Return pastes into the destination's application. The session resolves the target
    // with the application that was in front before the capture just before it pastes; the paste
    // gets that application too, to bring back the very window the user was in.
    CaptureSession::sendTarget = [](const std::optional<RunningApp> &previous) {
        sendPrevious() = previous;
        return Destination::current().bundleID(previous);
    };
    CaptureSession::pasteInto = [](const QString &target) { Destinations::pasteInto(target, sendPrevious()); };

    // What the last run was asked for and did not finish before it ended.
    UnfinishedWork::tellLeftOver();

    // 19: reopen the newest capture.
    if (m_options.reopen)
        reopenNewest();
    // Pictures named on the command line (the file manager's "Open With").
    if (const QStringList files = LaunchOptions::files(m_options.arguments); !files.isEmpty())
        openFiles(files);

    // 20: the rest of a normal start.
    if (m_demo)
        return;
    Stats::startSchedule();
    loadSpeechModelAhead();
    // The Settings window's views compile on a thread while nothing else goes on: its first
    // show then only makes its items.
    QTimer::singleShot(settingsAheadMs, this, [] { SettingsWindowController::compileAhead(); });
    if (screenCaptureAllowed())
        m_freezer->refresh();
    if (stageAsked(m_options))
        return;
    if (welcomeIsDue())
        showWelcome();
}

void AppDelegate::installCanvasServices()
{
    // Opened and reopened pictures come up as a canvas at once; a reopened capture with the
    // pages of its canvas group.
    CaptureSession::openPictures = ReopenedCanvas::open;
    QPointer<AppDelegate> self(this);
    captureIntoCanvasHook = [self](CaptureSession *session) {
        if (self)
            self->captureIntoCanvas(session, CaptureAction::areaToCanvas);
    };
    installOnboardingHooks();
    // History writes and saved files of the canvas.
    PageWriter::install();
    CaptureSession::savePicture = [](const QImage &picture, const QString &folder, double scale, QString *error) {
        return ExportScene::save(picture, folder, scale, error);
    };
    CanvasController::install();
    installTalk();
    CanvasController::addShotHook = captureIntoCanvasHook;
}

bool AppDelegate::stageAsked(const LaunchOptions &options)
{
    if (options.welcome) {
        stageWelcome(*options.welcome);
        return true;
    }
    if (!options.settingsSections().isEmpty()) {
        stageSettings(options.settingsSections(), options.unseen);
        return true;
    }
    return false;
}

void AppDelegate::reopenNewest()
{
    const QList<Recents::Entry> entries = Recents::list();
    if (!entries.isEmpty())
        reopen(entries.first().id, true);
}

bool AppDelegate::hasVisibleWindows()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = window->type();
        if (window->isVisible() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet))
            return true;
    }
    return false;
}

void AppDelegate::handleArguments(const QStringList &arguments)
{
    activityLog(QStringLiteral("launch: a second start handed over %1").arg(LaunchOptions::describe(arguments)));
    // What a first start does with these options, in the same order (a demo run, as at its
    // launch, stages no window).
    const LaunchOptions asked = LaunchOptions::parse(arguments, !BuildInfo::feedUrl().isEmpty());
    bool acted = false;
    if (asked.reopen) {
        reopenNewest();
        acted = true;
    }
    if (const QStringList files = LaunchOptions::files(asked.arguments); !files.isEmpty()) {
        openFiles(files);
        acted = true;
    }
    if (!m_demo && stageAsked(asked))
        acted = true;
    if (acted)
        return;
    if (!CaptureSession::currentSession()) {
        if (hasVisibleWindows())
            return; // the user is in one of our windows already
        if (!trayAvailable() && m_menus) {
            NoTrayNotice::popUpAtPointer(m_menus->statusMenu().menu());
            return;
        }
    }
    openApp();
}

void AppDelegate::openApp()
{
    if (CaptureSession *session = CaptureSession::currentSession()) {
        if (!session->child())
            session->bringForward();
        return;
    }
    if (!Recents::list().isEmpty()) {
        reopenNewest();
        return;
    }
    const QString key = HotKeyCenter::preferenceKey(CaptureAction::areaToCanvas);
    const QJsonValue stored = Prefs::store().value(key);
    std::optional<Shortcut> shortcut;
    if (stored.isUndefined())
        shortcut = HotKeyCenter::defaultShortcut(CaptureAction::areaToCanvas);
    else
        shortcut = Shortcut::fromJson(stored);
    if (shortcut)
        toast(QStringLiteral("Nothing captured yet. Press ") + shortcut->displayText()
              + QStringLiteral(" to take a shot."));
    else
        toast(QStringLiteral("Nothing captured yet. Capture an area to start."));
}

bool AppDelegate::savedOrLetGo(const QString &again)
{
    const std::optional<QString> failure = saveForQuit();
    if (!failure) {
        m_quitRefused.reset();
        m_leftUnsaved.reset();
        QuitRefusal::forget();
        return true;
    }
    activityLog(QStringLiteral("quit: the canvas could not be saved: ") + *failure);
    const double now = Scheduler::system().now();
    if (m_quitRefused && now - *m_quitRefused < quitRepeatSeconds) {
        QuitRefusal::keep(*failure);
        return false;
    }
    if (m_quitRefused && now - *m_quitRefused < quitAgainSeconds) {
        m_leftUnsaved = failure;
        QuitRefusal::forget();
        return true;
    }
    // Also for `quillet --quit`, which would otherwise wait for this copy in vain.
    QuitRefusal::keep(*failure);
    m_quitRefused = now;
    SystemBeep::play();
    if (CaptureSession *session = CaptureSession::currentSession())
        session->bringForward();
    const QString text = QStringLiteral("Could not save this canvas: %1. %2 again to discard it.").arg(*failure, again);
    // On the next turn: a toast of the failed write itself would replace it.
    QTimer::singleShot(0, this, [text] { toast(text, 5); });
    return false;
}

bool AppDelegate::waitsForAskedWork(const QString &what, const QString &by, std::function<void()> then)
{
    if (m_cleanedUp || m_gaveUp || AskedWork::pending() == 0)
        return false;
    if (m_wait) {
        // The same command again: the user asks again, and is asked (a signal changes nothing).
        if (by.isEmpty())
            m_wait->askAgain();
        return true;
    }
    QPointer<AppDelegate> self(this);
    m_wait = new QuitWait(what, by, [self, then](QuitWait::Answer answer) {
        if (!self)
            return;
        if (self->m_wait)
            self->m_wait->deleteLater();
        self->m_wait = nullptr;
        if (answer == QuitWait::Answer::cancelled) {
            if (self->quitCalledOff)
                self->quitCalledOff();
            return;
        }
        if (answer == QuitWait::Answer::now)
            self->giveUpAskedWork();
        then();
    }, this);
    return true;
}

void AppDelegate::giveUpAskedWork()
{
    if (m_gaveUp)
        return;
    m_gaveUp = true;
    activityLog(QStringLiteral("quit: going on without %1 picture(s) still being made: %2")
                    .arg(AskedWork::pending())
                    .arg(UnfinishedWork::listed(AskedWork::told())));
    // Nothing of it is waited for any more, not even by the process's exit.
    WorkerPriority::letGoOfWaitedWork();
}

bool AppDelegate::quitSaved()
{
    if (m_cleanedUp || m_savedForQuit)
        return true;
    if (!savedOrLetGo(QStringLiteral("Quit"))) {
        if (quitCalledOff)
            quitCalledOff();
        return false;
    }
    m_savedForQuit = true;
    return true;
}

void AppDelegate::quit()
{
    if (quitStarts)
        quitStarts();
    QPointer<AppDelegate> self(this);
    if (waitsForAskedWork(QStringLiteral("quit"), QString(), [self] {
            if (self)
                self->quit();
        }))
        return;
    if (!quitSaved())
        return;
    QCoreApplication::exit(0);
}

void AppDelegate::terminate(const QString &signalName)
{
    activityLog(QStringLiteral("quit: ") + signalName);
    if (quitStarts)
        quitStarts();
    if (m_wait && !m_wait->asksUser()) {
        // Ctrl+C again in the terminal that runs it: on without the pictures. The note of them
        // stays, for the next start.
        if (signalName == QLatin1String("SIGINT"))
            m_wait->choose(QuitWait::Answer::now);
        return;
    }
    // The user is asked no longer: the signal's quit goes on (the session's end will not wait for
    // an answer).
    if (m_wait) {
        delete m_wait;
        m_wait = nullptr;
    }
    if (!quitSaved())
        return;
    // The canvas is on disk now. The rest (its windows taken down, the clipboard handed over)
    // asks the display server and waits for its answers: a server another program holds (a grab)
    // would hold this thread as long, answering no one. It waits for the server in the event loop
    // instead; a later signal meanwhile changes nothing.
    if (m_quitAwaitsDisplay)
        return;
    auto ran = std::make_shared<bool>(false);
    QPointer<AppDelegate> self(this);
    DisplaySync::whenServerAnswers(this, [self, ran, signalName] {
        *ran = true;
        if (!self)
            return;
        self->m_quitAwaitsDisplay = false;
        self->endForSignal(signalName);
    });
    if (!*ran) {
        m_quitAwaitsDisplay = true;
        activityLog(QStringLiteral("quit: the display server does not answer (another program holds it); the quit "
                                   "ends once it does"));
    }
}

void AppDelegate::endForSignal(const QString &signalName)
{
    if (!m_cleanedUp && !m_gaveUp && AskedWork::pending() > 0) {
        // Saved already: the canvas goes now, and only the pictures it asked for are waited for.
        if (CaptureSession *session = CaptureSession::currentSession())
            session->end(false);
        if (waitsForAskedWork(QStringLiteral("quit"), signalName, [] { QCoreApplication::exit(0); }))
            return;
    }
    QCoreApplication::exit(0);
}

void AppDelegate::cleanUpForQuit()
{
    if (m_cleanedUp)
        return;
    // A road to the end that did not wait for the pictures the user asked for (the update's
    // relaunch) waits here, the note of them kept meanwhile.
    waitForAskedWorkNow();
    m_cleanedUp = true;
    if (quitStarts)
        quitStarts();
    // From here on the main thread answers no one on purpose: it saves the canvas, waits for the
    // history to be on disk and takes the windows down. None of that is a hang.
    Reports::stop();
    OverlayPool::shared().clear();
    ShortcutRecorder::stopAll();
    HotKeyMode::restore();
    // A quit or restart saved the canvas already: only what may have been handed to the history
    // since is waited for.
    if (m_savedForQuit)
        Recents::queue().sync([] {});
    else if (const std::optional<QString> failure = saveForQuit())
        m_leftUnsaved = failure;
    Reports::keepUnanswered();
    // Other programs' requests held for pictures still being made are answered now: the toolkit
    // hands the clipboard to a clipboard manager as it goes, with no event loop left to do it later.
    DeferredSelection::letGo();
    // The clipboard goes to a clipboard manager now, while the event loop can answer it.
    switch (ClipboardHandOver::toManager(clipboardHandOverMs)) {
    case ClipboardHandOver::Result::nothing:
        break;
    case ClipboardHandOver::Result::handedOver:
        activityLog(QStringLiteral("quit: the clipboard manager took the clipboard over"));
        break;
    case ClipboardHandOver::Result::notAnswered:
        activityLog(QStringLiteral("quit: the clipboard manager did not answer within %1 s; the clipboard is left to it")
                        .arg(clipboardHandOverMs / 1000));
        break;
    }
    // A canvas that could not be saved is lost: the run did not end as the user would have it.
    if (m_leftUnsaved)
        activityLog(QStringLiteral("quit without saving the canvas: ") + *m_leftUnsaved);
    else
        Reports::noteCleanQuit();
}

void AppDelegate::waitForAskedWorkNow()
{
    if (m_gaveUp || AskedWork::pending() == 0)
        return;
    HangWatch::OnPurpose waiting;
    QEventLoop loop;
    bool ended = false;
    const auto done = [&](QuitWait::Answer answer) {
        if (answer == QuitWait::Answer::now)
            giveUpAskedWork();
        ended = true;
        loop.quit();
    };
    QuitWait wait(QStringLiteral("quit"), QStringLiteral("the application's end"), done);
    // A signal meanwhile finds the quit waiting (a second SIGINT goes on without the pictures).
    m_wait = &wait;
    if (!ended)
        loop.exec();
    m_wait = nullptr;
}

std::optional<QString> AppDelegate::saveForQuit()
{
    // The main thread waits here on purpose until every page is on disk.
    HangWatch::OnPurpose waiting;
    std::optional<QString> failure;
    if (CaptureSession *session = CaptureSession::currentSession())
        failure = session->autosave(true);
    Recents::queue().sync([] {});
    return failure;
}
