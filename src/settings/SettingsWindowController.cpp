/*
 * Drives the settings window from construction to teardown. The constructor restores the stored
 * section and contact address, wires every model action to a member through lambdas guarded by
 * QPointer, makes one ShortcutRecorder per capture action, and builds the QML view with its
 * mascot. refresh copies shortcuts, statuses, preferences, permissions and the list of unavailable
 * actions from HotKeyCenter and the platform into the model. It runs on show, on activation and
 * from a scheduler ticket that re-arms itself while the window is open. Static hooks are
 * process-wide slots the shell fills; a process-wide event filter notes the time of each left
 * press on any window.
 */
#include "SettingsWindowController.h"

#include "ContactMessage.h"
#include "HeaderWindow.h"
#include "MascotShapes.h"
#include "PanePreferences.h"
#include "SettingsQml.h"
#include "ShortcutCaps.h"
#include "ShortcutRecorder.h"
#include "app/ClashAlert.h"
#include "app/HotKeyCenter.h"
#include "app/PreferenceReaders.h"
#include "app/Toast.h"
#include "platform/LoginItem.h"
#include "platform/Permissions.h"
#include "platform/PointerPosition.h"
#include "platform/Preferences.h"
#include "platform/WindowFrame.h"
#include "platform/WorkArea.h"

#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

namespace {
// Read once in the constructor and written on every select, so the last pane chosen reopens next
// run.
const QString sectionKey = QStringLiteral("settings.section");
const QUrl rootView(QStringLiteral("qrc:/qt/qml/Quillet/Settings/SettingsRoot.qml"));
const QUrl quillView(QStringLiteral("qrc:/qt/qml/Quillet/Settings/SettingsQuill.qml"));
const QString contactKey = QStringLiteral("reports.contact");
// The mascot's click shape covers both stages for fadeMs + 50 ms after a change, then only the new
// one.
constexpr int fadeMs = 300; // a stage of the mascot cross-fades into the next (QuillStack)
} // namespace

// The default answers at once with an empty list; refresh asks only once per controller, so the
// languages then stay empty.
std::function<void(std::function<void(QList<TalkLanguage>)>)>
    SettingsWindowController::supportedLanguages =
        [](std::function<void(QList<TalkLanguage>)> done) { done({}); };
std::function<void()> SettingsWindowController::reportProblemHook;
std::function<void(std::function<void(std::optional<QString>, QString)>)>
    SettingsWindowController::installWindowHook;
std::function<void(QPoint)> SettingsWindowController::showMenuHook;
// Hooks are read at call time, so replacing one at start-up affects controllers made before it.
std::function<bool(CaptureAction, HotKeyCenter &)> SettingsWindowController::offerTakeOverHook =
    [](CaptureAction action, HotKeyCenter &center) { return offerTakeOver(action, center); };
std::function<void(const QString &, double)> SettingsWindowController::toastHook =
    [](const QString &text, double seconds) { toast(text, seconds); };

SettingsWindowController::SettingsWindowController(HotKeyCenter &center, Scheduler &scheduler,
                                                   QObject *parent)
    : QObject(parent), m_center(center), m_scheduler(scheduler), m_model(new SettingsModel(this))
    , m_prefs(new PanePreferences(this))
{
    // The default writes the preference that refresh reads back through publishHideFromDock.
    setHideFromDock = [](bool hidden) {
        Prefs::store().setValue(QStringLiteral("dock.hidden"), hidden);
    };
    // A missing or unknown stored name falls back to the shortcuts pane.
    m_model->setSection(SettingsSections::fromRawValue(Prefs::store().stringValue(sectionKey).value_or(QString()))
                            .value_or(SettingsSection::shortcuts));
    m_model->setContactEmail(Prefs::store().stringValue(contactKey).value_or(QString()));
    // Recorders must exist before makeWindow, which hands the view to each one, and before
    // refresh, which indexes m_engines for every action.
    installActions();
    for (CaptureAction action : CaptureActions::all)
        makeRecorder(action);
    // Every left click in the application, for telling a click that ended a recording from
    // one that starts it.
    qApp->installEventFilter(this);
    makeWindow();
    refresh();
}

SettingsWindowController::~SettingsWindowController()
{
    // Removed first so no press reaches a half-destroyed controller.
    qApp->removeEventFilter(this);
    stopRefreshTimer();
    // Callbacks are cleared before stopping, so the onEnd that stopRecording would fire cannot
    // call back into this object.
    for (auto &[action, recorder] : m_engines) {
        recorder->onStart = nullptr;
        recorder->onEnd = nullptr;
        recorder->onRecord = nullptr;
        recorder->onRefuse = nullptr;
        recorder->stopRecording();
    }
    // The mascot, made over the settings view, is deleted before that view.
    delete m_quill;
    delete m_window;
}

ShortcutRecorder *SettingsWindowController::recorder(CaptureAction action) const
{
    // find instead of operator[], so an action without a recorder gives null and inserts nothing.
    const auto it = m_engines.find(action);
    return it == m_engines.end() ? nullptr : it->second;
}

void SettingsWindowController::installActions()
{
    // weak turns a member pointer into a lambda that does nothing once the controller is gone.
    QPointer<SettingsWindowController> self(this);
    auto weak = [self](auto method) {
        return [self, method](auto &&...args) {
            if (self)
                (self.data()->*method)(std::forward<decltype(args)>(args)...);
        };
    };
    SettingsModel::Actions &a = m_model->actions;
    a.select = weak(&SettingsWindowController::select);
    a.toggleRecording = weak(&SettingsWindowController::toggleRecording);
    a.takeOver = weak(&SettingsWindowController::takeOver);
    a.restoreDefaults = weak(&SettingsWindowController::restoreDefaults);
    a.giveBack = weak(&SettingsWindowController::askGiveBack);
    a.chooseFolder = weak(&SettingsWindowController::chooseFolder);
    a.setLogin = weak(&SettingsWindowController::setLogin);
    a.setHideFromDock = weak(&SettingsWindowController::setHideFromDockAction);
    // The text names the permission for allow.
    a.allowScreen = [self] { if (self) self->allow(QStringLiteral("screen capture")); };
    a.allowAccess = [self] { if (self) self->allow(QStringLiteral("pasting into other apps")); };
    a.allowMicrophone = [self] { if (self) self->allow(QStringLiteral("the microphone")); };
    a.openOnboarding = [self] { if (self && self->openOnboarding) self->openOnboarding(); };
    // Static hooks are looked up when clicked, so one filled later still works.
    a.reportProblem = [] { if (reportProblemHook) reportProblemHook(); };
    a.sendContact = weak(&SettingsWindowController::sendContact);
    a.checkForUpdates = [self] { if (self && self->checkForUpdates) self->checkForUpdates(); };
    a.showReleaseNotes = [self] { if (self && self->showReleaseNotes) self->showReleaseNotes(); };
    a.showInstallWindow = weak(&SettingsWindowController::showInstallWindow);
    a.showMenu = [](QPoint at) { if (showMenuHook) showMenuHook(at); };
}

void SettingsWindowController::makeRecorder(CaptureAction action)
{
    // Parented to the controller, so it is deleted with it; the title starts from the action's
    // current shortcut.
    auto *recorder = new ShortcutRecorder(this);
    recorder->setShortcut(m_center.shortcut(action));
    QPointer<SettingsWindowController> self(this);
    recorder->onStart = [self, action] { if (self) self->recordingStarted(action); };
    recorder->onEnd = [self, action] { if (self) self->recordingEnded(action); };
    recorder->onRecord = [self, action](std::optional<Shortcut> shortcut) {
        if (self)
            self->recorded(action, shortcut);
    };
    recorder->onRefuse = [self, action](const QString &text) {
        if (self)
            self->recordingRefused(action, text);
    };
    // Each change of a recorder's title, including held modifiers, is passed to heldChanged for
    // that action.
    connect(recorder, &ShortcutRecorder::titleChanged, this, [this, action] { heldChanged(action); });
    m_engines[action] = recorder;
}

void SettingsWindowController::makeWindow()
{
    SettingsQml::prepare();
    // Every settings view shares the one engine; the view has no parent window.
    m_window = new QQuickView(SettingsQml::engine(), nullptr);
    m_window->setTitle(QStringLiteral("Quillet™ Settings"));
    m_window->setColor(QColor(0x1F, 0x1F, 0x23));
    m_window->setResizeMode(QQuickView::SizeRootObjectToView);
    m_window->resize(windowWidth, windowHeight);
    m_window->setMinimumSize(QSize(leastWidth, leastHeight));
    // Set before setSource, so the root object has both properties when it is created.
    m_window->setInitialProperties({{QStringLiteral("settings"), QVariant::fromValue(m_model)},
                                    {QStringLiteral("prefs"), QVariant::fromValue(m_prefs)}});
    m_window->setSource(rootView);
    // Each recorder uses the view for its keyboard grab and to tell clicks inside its area.
    for (auto &[action, recorder] : m_engines)
        recorder->setWindow(m_window);

    // Activation refreshes; hiding stops recording and the refresh timer.
    connect(m_window, &QWindow::activeChanged, this, [this] {
        if (m_window->isActive())
            windowActivated();
    });
    connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            windowClosed();
    });

    m_quill = new HeaderWindow(SettingsQml::engine(), m_window, QSize(mascotWidth, mascotHeight), mascotInset, mascotRise);
    m_quill->setInitialProperties({{QStringLiteral("settings"), QVariant::fromValue(m_model)}});
    m_quill->setSource(quillView);
    m_quill->onClick = [this] { meltMascot(); };
    // Only the mascot's pictures take clicks: beside and below them the window's own controls do.
    // Without a compositing manager the window is cut to the pixels of the stage it shows, and
    // of the stage it fades from while the two cross-fade. The shapes are worked out ahead, off
    // this thread; the window takes them as they come.
    auto plain = std::make_shared<QList<QRegion>>();
    const auto stageShape = [plain](int stage) { return plain->value(stage); };
    auto fading = std::make_shared<int>(0);
    auto shown = std::make_shared<int>(m_model->sidebarMelt());
    // Each change bumps fading; a timer whose run is no longer current leaves the shape alone.
    // Stages 2→3→4 within 300 ms: the first timer sees 2 ≠ 1 and skips, the second narrows to
    // stage 4.
    connect(m_model, &SettingsModel::sidebarMeltChanged, m_quill, [this, stageShape, fading, shown] {
        const int stage = m_model->sidebarMelt();
        m_quill->setPlainShape(stageShape(*shown) + stageShape(stage));
        *shown = stage;
        const int run = ++*fading;
        QTimer::singleShot(fadeMs + 50, m_quill, [this, stageShape, fading, run, stage] {
            if (*fading == run)
                m_quill->setPlainShape(stageShape(stage));
        });
    });
    // Stores the stage regions, sets the clickable shape and the current stage's plain shape.
    const auto take = [this, plain, shown](const MascotShapes::Shapes &shapes) {
        *plain = shapes.stages;
        m_quill->setShape(shapes.clickable);
        m_quill->setPlainShape(plain->value(*shown));
    };
    QFuture<MascotShapes::Shapes> shapes = MascotShapes::ahead();
    // Taken at once when already computed, otherwise by a continuation with the mascot as its
    // context.
    if (shapes.isFinished())
        take(shapes.result());
    else
        shapes.then(m_quill, take);
}

// Starts the engine, the mascot shapes and the compiling of both views, so a later makeWindow
// finds them ready.
void SettingsWindowController::compileAhead()
{
    SettingsQml::prepare();
    MascotShapes::ahead();
    SettingsQml::compileAhead({rootView, quillView});
}

bool SettingsWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Only window-type objects, so a press is counted once where it enters; never consumed.
    if (event->type() == QEvent::MouseButtonPress && watched->isWindowType()
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        m_lastPress = m_scheduler.now();
    return false;
}

void SettingsWindowController::show(std::optional<SettingsSection> section)
{
    // select first: it stops recorders and stores the section before registering.
    if (section)
        select(*section);
    m_center.registerAll();
    refresh();
    // Placed only when hidden, so an open window is not moved; a first show places it with the
    // mascot above it.
    if (!m_window->isVisible()) {
        if (QScreen *screen = showingScreen())
            m_window->setGeometry(placement(WorkArea::of(screen), wantedSize(), WindowFrame::around(screen), true));
        m_shownBefore = true;
    }
    // A window staged unseen before comes up among the others now.
    keepUnder(false);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    placeMascot();
    startRefreshTimer();
}

QScreen *SettingsWindowController::showingScreen() const
{
    // A window shown anew opens where the user works: on the monitor under the pointer. One
    // already shown stays where it is.
    QScreen *screen = m_window->isVisible() ? m_window->screen() : QGuiApplication::screenAt(PointerPosition::global().toPoint());
    if (!screen)
        screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    // Moved before the caller sets geometry, so the geometry applies on that screen.
    if (screen && screen != m_window->screen())
        m_window->setScreen(screen);
    return screen;
}

QSize SettingsWindowController::wantedSize() const
{
    // A window made smaller for a small screen comes back at its own size where there is room.
    return m_window->size().expandedTo(QSize(windowWidth, windowHeight));
}

QRect SettingsWindowController::placement(const QRect &visible, QSize size, const QMargins &frame, bool mascotShown)
{
    // Centred, frame and all; smaller where the screen has no room for it (the panes scroll).
    QRect outer = WorkArea::centredInside(size, frame, visible, QSize(leastWidth, leastHeight)).marginsAdded(frame);
    // The mascot rides above the window: its top stays inside the visible frame where there is
    // room, the window made shorter for it where it keeps a roomy height. Where it would not,
    // the window takes the height and the mascot stays away (it would cover the window's top).
    const int mascotTop = visible.top() + mascotRise + mascotInset;
    // On a screen 768 tall with a 30 pt title bar, mascotTop is 0 + 89 + 12 = 101; if the 670-tall
    // outer window is centred at top 49, under = 768 − 101 − 30 = 637 ≥ min(640, 480), so the
    // window moves to 101 and ends at 767, its content 637 tall.
    if (mascotShown && outer.top() < mascotTop) {
        const int under = visible.bottom() + 1 - mascotTop - frame.top() - frame.bottom();
        if (under >= std::min(size.height(), roomyHeight)) {
            outer.moveTop(mascotTop);
            outer.setBottom(std::min(outer.bottom(), visible.bottom()));
        }
    }
    // Pulled fully inside the visible frame, then the frame stripped to give the content
    // rectangle.
    return WorkArea::keepInside(outer, visible).marginsRemoved(frame);
}

void SettingsWindowController::select(SettingsSection section)
{
    // A recording in progress ends before the pane changes.
    stopAllRecorders();
    m_model->setSection(section);
    Prefs::store().setValue(sectionKey, SettingsSections::rawValue(section));
}

void SettingsWindowController::placeMascot()
{
    // A hidden window has no mascot to place.
    if (m_quill && m_window->isVisible())
        m_quill->place();
}

void SettingsWindowController::startRefreshTimer()
{
    // Stopping first keeps a single pending ticket. Each tick skips refresh while a shortcut is
    // being recorded, but re-arms regardless.
    stopRefreshTimer();
    QPointer<SettingsWindowController> self(this);
    m_timer = m_scheduler.after(refreshSeconds, [self] {
        if (!self)
            return;
        // Cleared as it fires, so the stop inside the re-arm cancels no stale ticket.
        self->m_timer = 0;
        if (!self->m_model->recording())
            self->refresh();
        self->startRefreshTimer();
    });
}

void SettingsWindowController::stopRefreshTimer()
{
    m_scheduler.cancel(m_timer);
    m_timer = 0;
}

void SettingsWindowController::meltMascot()
{
    // Cycles through stages 0 to 6; a click at 6 goes back to 0.
    m_model->setSidebarMelt((m_model->sidebarMelt() + 1) % 7);
}

void SettingsWindowController::stopAllRecorders()
{
    for (auto &[action, recorder] : m_engines)
        recorder->stopRecording();
}

void SettingsWindowController::windowActivated()
{
    // Window managers activate a window when it is mapped: a staged window keeps its values.
    if (m_model->staged())
        return;
    // Activation re-registers the hot keys, which recording or other programs may have changed.
    m_center.registerAll();
    refresh();
}

void SettingsWindowController::windowClosed()
{
    stopAllRecorders();
    stopRefreshTimer();
}

QStringList SettingsWindowController::unavailableActions() const
{
    // Names the actions whose slot is empty, or contact without an endpoint, so their buttons are
    // disabled.
    QStringList names;
    if (!openOnboarding)
        names << QStringLiteral("openOnboarding");
    if (!checkForUpdates)
        names << QStringLiteral("checkForUpdates");
    if (!showReleaseNotes)
        names << QStringLiteral("showReleaseNotes");
    if (!reportProblemHook)
        names << QStringLiteral("reportProblem");
    if (!installWindowHook)
        names << QStringLiteral("showInstallWindow");
    if (!ContactMessage::endpoint())
        names << QStringLiteral("sendContact");
    if (!showMenuHook)
        names << QStringLiteral("showMenu");
    return names;
}

void SettingsWindowController::refresh()
{
    // The model's map holds only actions with a shortcut; each recorder gets the optional, so one
    // without shows "Record shortcut".
    std::map<CaptureAction, Shortcut> shortcuts;
    std::map<CaptureAction, HotKeyCenter::Status> statuses;
    for (CaptureAction action : CaptureActions::all) {
        const auto shortcut = m_center.shortcut(action);
        if (shortcut)
            shortcuts[action] = *shortcut;
        m_engines[action]->setShortcut(shortcut);
        statuses[action] = m_center.status(action);
    }
    m_model->setShortcuts(shortcuts);
    m_model->setStatuses(statuses);
    // Giving back is offered while any shortcut taken from the desktop is remembered.
    m_model->setCanGiveBack(!Prefs::takenFromSystem().isEmpty());
    const QString folder = Prefs::exportFolder();
    // Shows the last path element; for "/" dirName is empty, so the whole path is shown.
    const QString name = QDir(folder).dirName();
    m_model->setSaveFolder(name.isEmpty() ? folder : name);
    m_model->publishLogin(LoginItem::shared().isEnabled());
    m_model->publishHideFromDock(Prefs::store().boolValue(QStringLiteral("dock.hidden")).value_or(false));
    // Staged values replace the real permissions; staged, the microphone always shows as not
    // allowed.
    if (m_stagedAccess) {
        m_model->setScreen({m_stagedAccess->first, m_stagedAccess->first ? QString() : Permissions::waylandReason()});
        m_model->setAccess({m_stagedAccess->second, m_stagedAccess->second ? QString() : Permissions::noXTestReason()});
        m_model->setMicrophone({false, Permissions::noMicrophoneReason()});
    } else {
        Permissions &permissions = Permissions::shared();
        const auto screen = permissions.screen();
        const auto access = permissions.access();
        const auto microphone = permissions.microphone();
        m_model->setScreen({screen.allowed, screen.reason});
        m_model->setAccess({access.allowed, access.reason});
        m_model->setMicrophone({microphone.allowed, microphone.reason});
    }
    m_model->setUpdatesAvailable(updatesAvailable);
    m_model->setUnavailable(unavailableActions());
    // The flag is set even when no source exists or the answer is empty, so the languages are
    // asked for once.
    if (m_model->talkLanguages().isEmpty() && !m_loadingLanguages) {
        m_loadingLanguages = true;
        if (supportedLanguages) {
            QPointer<SettingsWindowController> self(this);
            // Answered later on the main thread, or at once by a source that knows.
            supportedLanguages([self](QList<TalkLanguage> languages) {
                if (self)
                    self->m_model->setTalkLanguages(languages);
            });
        }
    }
}
