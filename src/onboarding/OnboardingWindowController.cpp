/*
 * Builds the welcome window as a frameless QQuickView on the settings' QML engine and feeds it a
 * WelcomeModel whose action slots call back into this controller. refresh() is the single path
 * that pushes the desktop's permission answers and the hot-key centre's "area to canvas" shortcut
 * and status into the model and recorder. show() registers the shortcuts, refreshes, places and
 * sizes a window that is not yet visible, then starts a one-second poll that reschedules itself
 * until the close event. Height follows the QML root's implicit height through fitHeight, animated
 * by one reused QVariantAnimation. Closing stores two preference flags and emits closed().
 */
#include "OnboardingWindowController.h"

#include "Legal.h"
#include "WelcomeStaging.h"
#include "app/ActivityLog.h"
#include "app/ClashAlert.h"
#include "app/HotKeyCenter.h"
#include "app/Toast.h"
#include "platform/LoginItem.h"
#include "platform/Permissions.h"
#include "app/PreferenceReaders.h"
#include "platform/Preferences.h"
#include "platform/WindowFit.h"
#include "platform/WorkArea.h"
#include "settings/SettingsQml.h"
#include "settings/ShortcutCaps.h"
#include "settings/ShortcutRecorder.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

// Each default forwards to the application's real function. Every caller checks a hook before
// calling it, so an empty hook simply switches that behaviour off.
std::function<bool(CaptureAction, HotKeyCenter &)> OnboardingWindowController::offerTakeOverHook =
    [](CaptureAction action, HotKeyCenter &center) { return offerTakeOver(action, center); };
std::function<void(const QString &, double)> OnboardingWindowController::toastHook =
    [](const QString &text, double seconds) { toast(text, seconds); };
// An empty trayAvailable counts as having a tray (see show).
std::function<bool()> OnboardingWindowController::trayAvailable = [] {
    return QSystemTrayIcon::isSystemTrayAvailable();
};
std::function<void(const QString &)> OnboardingWindowController::openLegalHook =
    [](const QString &path) { Legal::open(path); };

OnboardingWindowController::OnboardingWindowController(HotKeyCenter &center, Scheduler &scheduler,
                                                       QObject *parent)
    : QObject(parent), m_center(center), m_scheduler(scheduler), m_model(new WelcomeModel(this))
    , m_recorder(new ShortcutRecorder(this))
{
    SettingsQml::prepare();
    // The view has no parent window, so the destructor deletes it itself.
    m_window = new QQuickView(SettingsQml::engine(), nullptr);
    m_window->setTitle(QStringLiteral("Welcome to Quillet™"));
    // Title-less: the header reaches the window's top edge. It moves by its background and
    // closes by its own button, Escape or Ctrl+W (or the window manager's keys).
    m_window->setFlags(Qt::Window | Qt::FramelessWindowHint);
    m_window->setColor(QColor(0x1F, 0x1F, 0x23));
    // The root item follows the view's size. Width is pinned to windowWidth by equal minimum and
    // maximum; height is left to fitHeight.
    m_window->setResizeMode(QQuickView::SizeRootObjectToView);
    m_window->resize(windowWidth, initialHeight);
    m_window->setMinimumWidth(windowWidth);
    m_window->setMaximumWidth(windowWidth);
    // Closed by its button or the window manager; a capture hides it for a moment without
    // closing it.
    m_window->installEventFilter(this);
    // The content must be loaded before refresh and fitHeight, because both work on the model, the
    // recorder and the QML root's height. The window is therefore already sized to its content
    // before its first show.
    buildContent();
    refresh();
    fitHeight(false);
}

bool OnboardingWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // m_open keeps a close of a window that was never shown, or is already closed, from running
    // windowClosed a second time. Returning false lets the close go ahead.
    if (watched == m_window && event->type() == QEvent::Close && m_open)
        windowClosed();
    return false;
}

OnboardingWindowController::~OnboardingWindowController()
{
    // During this body the QPointers held by the callbacks still point here. The filter and
    // recorder callbacks are cleared first, so stopRecording cannot register the hot keys again or
    // touch the model. No event from the window's deletion reaches windowClosed, which would write
    // the preferences.
    m_window->removeEventFilter(this);
    stopPoll();
    m_recorder->onStart = nullptr;
    m_recorder->onEnd = nullptr;
    m_recorder->onRecord = nullptr;
    m_recorder->onRefuse = nullptr;
    m_recorder->stopRecording();
    delete m_window;
}

void OnboardingWindowController::buildContent()
{
    // The recorder is put on the model before the QML loads, so the view can reach it.
    m_model->recorder = m_recorder;
    installActions();
    m_model->setLoginState(LoginItem::shared().isEnabled());
    wireRecorder();
    m_recorder->setShortcut(m_center.shortcut(CaptureAction::areaToCanvas));

    // Initial properties take effect only when the root object is created, so they must be set
    // before setSource.
    m_window->setInitialProperties({{QStringLiteral("welcome"), QVariant::fromValue(m_model)}});
    m_window->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillet/Welcome/WelcomeSteps.qml")));
    m_recorder->setWindow(m_window);
}

void OnboardingWindowController::installActions()
{
    // Each action holds a QPointer and does nothing once the controller is gone.
    QPointer<OnboardingWindowController> self(this);
    WelcomeModel::Actions &a = m_model->actions;
    a.allowScreen = [self] { if (self) self->allow(QStringLiteral("screen capture")); };
    a.allowAccess = [self] { if (self) self->allow(QStringLiteral("pasting into other apps")); };
    a.takeShortcut = [self] { if (self) self->takeOver(); };
    a.toggleRecording = [self] {
        if (!self)
            return;
        if (self->m_recorder->isRecording())
            self->m_recorder->stopRecording();
        else
            self->m_recorder->startRecording();
    };
    a.takeShot = [self] {
        if (self && self->m_center.onFire)
            self->m_center.onFire(CaptureAction::areaToCanvas);
    };
    a.setLogin = [self](bool wanted) { if (self) self->setLogin(wanted); };
    // Closing goes through eventFilter and then windowClosed, like any other close.
    a.finish = [self] { if (self) self->m_window->close(); };
    // The argument is not used: the animated fitHeight reads the height the model stored in
    // reportHeight.
    a.heightChanged = [self](double) { if (self) self->fitHeight(true); };
    // This action captures nothing, because it uses only the static hook.
    a.openLegal = [](const QString &path) { if (openLegalHook) openLegalHook(path); };
    a.headerClicked = [self](double x, double y) { if (self) self->headerClicked(QPointF(x, y)); };
}

void OnboardingWindowController::wireRecorder()
{
    QPointer<OnboardingWindowController> self(this);
    m_recorder->onStart = [self] {
        if (!self)
            return;
        self->m_model->setRefusal(std::nullopt);
        // The held modifier names are cleared on both start and end, so the view never shows a
        // stale combination.
        self->m_model->setHeld({});
        self->m_model->setRecording(true);
        // Our own shortcuts must not fire while a combination is typed.
        self->m_center.releaseAll();
    };
    m_recorder->onEnd = [self] {
        if (!self)
            return;
        self->m_model->setRecording(false);
        self->m_model->setHeld({});
        // The shortcuts released at the start are registered again once recording ends, whether or
        // not a shortcut was recorded.
        self->m_center.registerAll();
    };
    m_recorder->onRecord = [self](std::optional<Shortcut> shortcut) {
        if (self)
            self->recorded(shortcut);
    };
    m_recorder->onRefuse = [self](const QString &text) {
        if (self)
            self->m_model->setRefusal(text);
    };
    // The recorder's title changes as modifiers are pressed, which keeps the held names in the
    // view up to date.
    connect(m_recorder, &ShortcutRecorder::titleChanged, this, &OnboardingWindowController::titleChanged);
}

void OnboardingWindowController::titleChanged()
{
    if (!m_recorder->isRecording())
        return;
    m_model->setHeld(ShortcutCaps::modifierNames(m_recorder->heldModifiers()));
}

std::pair<bool, bool> OnboardingWindowController::askPermissions(QString *screenReason,
                                                                 QString *accessReason) const
{
    Permissions &permissions = Permissions::shared();
    const Permissions::Answer screen = permissions.screen();
    const Permissions::Answer access = permissions.access();
    // Either reason pointer may be null; that reason is then simply not returned.
    if (screenReason)
        *screenReason = screen.reason;
    if (accessReason)
        *accessReason = access.reason;
    return {screen.allowed, access.allowed};
}

void OnboardingWindowController::refresh()
{
    bool screen = false, access = false;
    QString screenReason, accessReason;
    // Staged or test answers replace asking the desktop for every later refresh. A missing
    // facility gets the fixed explanation text.
    if (m_accessForTest) {
        std::tie(screen, access) = *m_accessForTest;
        screenReason = screen ? QString() : Permissions::waylandReason();
        accessReason = access ? QString() : Permissions::noXTestReason();
    } else {
        std::tie(screen, access) = askPermissions(&screenReason, &accessReason);
    }
    const std::optional<Shortcut> shortcut = m_center.shortcut(CaptureAction::areaToCanvas);
    const HotKeyCenter::Status status = m_center.status(CaptureAction::areaToCanvas);
    // The recorder is kept in step with the centre, so a shortcut changed elsewhere shows here
    // too.
    m_recorder->setShortcut(shortcut);
    // Reasons are set before apply, so a view reacting to apply's signals already reads the new
    // reasons.
    m_model->setReasons(screenReason, accessReason);
    m_model->apply(screen, access, shortcut, status);
}

void OnboardingWindowController::setAccessForTest(bool screen, bool access)
{
    m_accessForTest = std::make_pair(screen, access);
    refresh();
    fitHeight(false);
}

void OnboardingWindowController::stage(const QString &value)
{
    const WelcomeStaging staging = WelcomeStaging::parse(value);
    m_accessForTest = std::make_pair(staging.screen, staging.access);
    m_model->setStaged(true);
    // Captured is set before refresh, so apply sees the staged tick for trying it out.
    m_model->setCaptured(staging.captured);
    refresh();
    // Chosen is set after refresh, because apply drops the chosen step whenever the ticks change.
    m_model->setChosen(staging.chosen);
    m_model->setRecording(staging.recording);
    if (staging.melt)
        m_model->setMelt(*staging.melt);
    fitHeight(false);
}

bool OnboardingWindowController::isVisible() const
{
    // This reports m_open, not the window's own visibility, so a window hidden for a capture still
    // counts as shown.
    return m_open;
}

void OnboardingWindowController::show(QScreen *near)
{
    // Registering first lets refresh read the status that registration produced.
    m_center.registerAll();
    refresh();
    m_model->setHasTray(!trayAvailable || trayAvailable());
    // Sized and placed before it maps, so that its first frame is its final one: on the monitor
    // of the window it opens from, else on the one the user works on (under the pointer).
    if (!m_window->isVisible()) {
        if (QScreen *screen = near ? near : WindowFit::screenInUse(); screen && screen != m_window->screen())
            m_window->setScreen(screen);
        fitScreen();
    }
    m_open = true;
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    // startPoll cancels any earlier timer first, so repeated shows keep a single poll running.
    startPoll();
}

QRect OnboardingWindowController::availableArea() const
{
    // A window without a screen falls back to the primary screen.
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    return WorkArea::of(screen);
}

double OnboardingWindowController::tallestContent()
{
    const std::optional<WelcomeModel::Step> chosen = m_model->chosen();
    double tallest = 0;
    for (int i = 0; i < WelcomeModel::stepCount; ++i) {
        // Each switch of step emits the model's change signals. The saved choice, possibly none,
        // is restored at the end, so the open step returns to what it was.
        m_model->setChosen(WelcomeModel::Step(i));
        tallest = std::max(tallest, contentHeight());
    }
    m_model->setChosen(chosen);
    return tallest;
}

OnboardingWindowController::Fit OnboardingWindowController::fitOnScreen(const QRect &area, double height,
                                                                        double tallest)
{
    // The header's band shrinks first; where the smallest header is not enough, the window is as
    // tall as the area and its steps scroll. The footer and the sentence keep their size.
    Fit fit;
    // Example: area height 800, tallest 1000 gives scale (800 − 770) / 230 ≈ 0.13, which is
    // clamped up to 0.4. The band then shrinks by 138.
    if (tallest > area.height())
        fit.scale = std::clamp((area.height() - (tallest - bandHeight)) / bandHeight, minHeaderScale, 1.0);
    const double shrunk = bandHeight * (1 - fit.scale);
    const int now = std::min(qRound(height - shrunk), area.height());
    const int highest = std::min(qRound(tallest - shrunk), area.height());
    // The window is centred on its current height, then pushed down to keep the scaled topRoom,
    // then pulled up so the tallest step still fits, never above the area. Example: area top 0,
    // height 1000, height 700, tallest 900 gives 150, which stays 150 after the topRoom check and
    // becomes 100 so the tallest content fits.
    int top = area.top() + (area.height() - now) / 2;
    top = std::max(top, area.top() + qRound(topRoom * fit.scale));
    top = std::min(top, area.top() + area.height() - highest);
    fit.top = std::max(top, area.top());
    return fit;
}

void OnboardingWindowController::fitScreen()
{
    const QRect area = availableArea();
    // The scale is reset to 1 before measuring, because fitOnScreen expects full-scale heights.
    m_model->setHeaderScale(1);
    // An empty area gives no room to fit against, so only the height is fitted.
    if (area.isEmpty()) {
        fitHeight(false);
        return;
    }
    const double tallest = tallestContent();
    const Fit fit = fitOnScreen(area, contentHeight(), tallest);
    m_model->setHeaderScale(fit.scale);
    m_window->setPosition(area.left() + (area.width() - m_window->width()) / 2, fit.top);
    // The window is now resized to the content's height at the chosen header scale.
    fitHeight(false);
}

void OnboardingWindowController::startPoll()
{
    stopPoll();
    QPointer<OnboardingWindowController> self(this);
    m_timer = m_scheduler.after(pollSeconds, [self] {
        if (!self)
            return;
        // The ticket is zeroed before polling, because pollPermissions may call show, and with it
        // startPoll, which cancels m_timer. The reschedule below then cancels the timer that show
        // started, so a single timer remains.
        self->m_timer = 0;
        self->pollPermissions();
        if (self && self->m_open)
            self->startPoll();
    });
}

void OnboardingWindowController::stopPoll()
{
    m_scheduler.cancel(m_timer);
    m_timer = 0;
}

void OnboardingWindowController::pollPermissions()
{
    if (m_recorder->isRecording())
        return;
    const auto [screen, access] = askPermissions(nullptr, nullptr);
    // The first poll after a show only records a baseline, so opening the window never counts as a
    // facility that has just come.
    if (!m_lastAccess) {
        m_lastAccess = std::make_pair(screen, access);
        refresh();
        return;
    }
    const auto [lastScreen, lastAccess] = *m_lastAccess;
    m_lastAccess = std::make_pair(screen, access);
    refresh();
    // A facility that has just come (a session that can now capture, XTEST now there)
    // brings the window forward.
    if ((screen && !lastScreen) || (access && !lastAccess))
        show();
}

namespace {
// Brings the layouts' sizes up to date now rather than at the next frame, innermost first.
void polishTree(QQuickItem *item)
{
    // Children are polished first, so each parent's implicit size is built from its children's
    // updated sizes.
    for (QQuickItem *child : item->childItems())
        polishTree(child);
    item->ensurePolished();
}
} // namespace

double OnboardingWindowController::contentHeight() const
{
    // The height is 0 when the QML root is missing, and callers then leave the window as it is.
    QQuickItem *root = m_window ? m_window->rootObject() : nullptr;
    if (!root)
        return 0;
    polishTree(root);
    return root->implicitHeight();
}

void OnboardingWindowController::fitHeight(bool animated)
{
    if (!m_window)
        return;
    // An animated fit uses the height the view reported, when there is one. Otherwise the content
    // is measured now. A result of zero or less changes nothing.
    const double wanted = animated && m_model->height() > 0 ? m_model->height() : contentHeight();
    if (wanted <= 0)
        return;
    // While an animation runs, its end frame counts as the current one, so a new target starts
    // from where the window is going.
    const bool running = m_resize && m_resize->state() == QAbstractAnimation::Running;
    const QRect from = running ? m_resize->endValue().toRect() : m_window->geometry();
    // The top edge stays where it is: only the bottom moves, unless that would leave the
    // screen's available area; then the window moves up as far as that area allows. Taller
    // than the area, the header gives up what it can, and the window is as tall as the area:
    // its steps scroll.
    QRect to(from.topLeft(), QSize(windowWidth, qRound(wanted)));
    const QRect area = availableArea();
    if (!area.isEmpty() && to.height() > area.height()) {
        // Example: scale 1, wanted 900 and area 800 give 1 − 100/230 ≈ 0.57.
        const double scale = m_model->headerScale() - double(to.height() - area.height()) / bandHeight;
        // The view reports the height it has with the smaller header.
        m_model->setHeaderScale(std::max(scale, minHeaderScale));
        to.setHeight(area.height());
    }
    // Only a visible window is kept inside the area. A hidden one is placed by fitScreen when it
    // is shown.
    if (!area.isEmpty() && m_window->isVisible())
        to = WorkArea::keepInside(to, area);
    // An unchanged frame returns early, so a running animation is not restarted for nothing.
    if (std::abs(to.height() - from.height()) <= 0.5 && to.topLeft() == from.topLeft())
        return;
    setFrame(to, animated && m_window->isVisible());
}

void OnboardingWindowController::setFrame(const QRect &frame, bool animated)
{
    // Any running animation stops first, so two frames never compete.
    if (m_resize)
        m_resize->stop();
    if (!animated) {
        // Moving and resizing together is done only when the position changes. Otherwise a plain
        // resize keeps the top left where it is.
        if (frame.topLeft() != m_window->position())
            m_window->setGeometry(frame);
        else
            m_window->resize(frame.size());
        return;
    }
    // The animation is created once and reused. Each run starts from the window's current
    // geometry.
    if (!m_resize) {
        m_resize = new QVariantAnimation(this);
        m_resize->setDuration(resizeMilliseconds);
        m_resize->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_resize, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            const QRect r = value.toRect();
            if (r.topLeft() != m_window->position())
                m_window->setGeometry(r);
            else
                m_window->resize(r.size());
        });
    }
    m_resize->setStartValue(m_window->geometry());
    m_resize->setEndValue(frame);
    m_resize->start();
}

void OnboardingWindowController::markShotTaken()
{
    // The activity log records only the first shot.
    if (!m_model->captured())
        activityLog(QStringLiteral("welcome: the first shot is taken"));
    m_model->markShotTaken();
}

OnboardingWindowController::HeaderRegion OnboardingWindowController::headerRegion(QPointF p)
{
    // The mascot zone is 400 wide, centred on the header, over its top 260. The steps zone is the
    // band below y = headerRise + 230, which is 341, down to the header's bottom at 400.
    const double midX = headerWidth / 2.0;
    if (p.x() >= midX - 200 && p.x() < midX + 200 && p.y() >= 0 && p.y() < 260)
        return HeaderRegion::mascot;
    if (p.y() > headerRise + 230 && p.y() <= headerHeight)
        return HeaderRegion::steps;
    return HeaderRegion::none;
}

void OnboardingWindowController::headerClicked(QPointF p)
{
    switch (headerRegion(p)) {
    case HeaderRegion::mascot: m_model->meltOnce(); break;
    case HeaderRegion::steps: m_model->openStepsAtStart(); break;
    case HeaderRegion::none: break;
    }
}

void OnboardingWindowController::allow(const QString &what)
{
    // Nothing on an X11 desktop needs allowing; what is missing cannot be asked for.
    activityLog(QStringLiteral("welcome: nothing to allow for ") + what + QStringLiteral(" on this desktop"));
    // Nothing is requested here; the refresh only picks up whatever the desktop now reports.
    refresh();
}

void OnboardingWindowController::takeOver()
{
    // The answer is not used: the refresh shows whatever the take-over changed.
    if (offerTakeOverHook)
        offerTakeOverHook(CaptureAction::areaToCanvas, m_center);
    refresh();
}

void OnboardingWindowController::recorded(const std::optional<Shortcut> &shortcut)
{
    m_model->setRefusal(std::nullopt);
    m_center.setShortcut(shortcut, CaptureAction::areaToCanvas);
    refresh();
    // Only a shortcut held by the system leads to the take-over question.
    if (m_center.status(CaptureAction::areaToCanvas).kind != HotKeyCenter::Status::system)
        return;
    // The take-over question follows the recording at once.
    QPointer<OnboardingWindowController> self(this);
    // The take-over runs through the scheduler with no delay, so it starts after this call has
    // returned.
    m_scheduler.after(0, [self] {
        if (self)
            self->takeOver();
    });
}

void OnboardingWindowController::setLogin(bool wanted)
{
    LoginItem &item = LoginItem::shared();
    // setEnabled returns a problem text on failure, which is logged and shown as a toast. The
    // switch is then set from the item's real state either way.
    if (const auto problem = item.setEnabled(wanted)) {
        activityLog(QStringLiteral("welcome: login item not changed: ") + *problem);
        if (toastHook)
            toastHook(QStringLiteral("Could not change: ") + *problem, 0.9);
    }
    m_model->setLoginState(item.isEnabled());
}

void OnboardingWindowController::windowClosed()
{
    // m_open is cleared first, so a pending poll does not schedule itself again.
    m_open = false;
    m_recorder->stopRecording();
    stopPoll();
    Preferences &prefs = Prefs::store();
    prefs.setValue(QStringLiteral("onboarding.done"), true);
    prefs.setValue(QStringLiteral("onboarding.permissionsSeen"), true);
    emit closed();
}
