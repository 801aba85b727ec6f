/*
 * Builds a settings window controller over fakes, which the constructor installs as the shared key
 * grabber, permissions, login item and dialogs, and over hooks that record offered takeovers,
 * toasts and language requests instead of acting on them. The constructor also removes the
 * section, contact, takeover, dock and per-action shortcut preferences, then registers every
 * shortcut with a hotkey center made over the fake grabber and an in-memory desktop shortcut
 * table. Tests call make() to build the controller, then reach its model and recorders through it.
 * The destructor tears down in reverse: the controller first, then the center it was built over,
 * then the shared grabber.
 */
#pragma once
#include "app/HotKeyCenter.h"
#include "app/ShortcutTakeover.h"
#include "platform/KeyTable.h"
#include "platform/Preferences.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeKeyGrabber.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakePermissions.h"
#include "platform/fake/FakeScheduler.h"
#include "platform/fake/MemoryShortcutStore.h"
#include "settings/SettingsWindowController.h"
#include "settings/ShortcutRecorder.h"

#include "QuickItems.h"
#include "TestEnv.h"

#include <QQuickView>

// A settings window over fakes: key grabs, the desktop's shortcut table (with one screenshot
// shortcut on Ctrl+Shift+3), time, permissions, login item and dialogs.
struct SettingsFixture {
    FakeKeyGrabber grabber;
    // The desktop's own shortcut table, holding one entry on Digit3 with Command and Shift, so
    // recording that combination collides with the system.
    MemoryShortcutStore store{{{28, QStringLiteral("Save picture of screen as a file"),
                                KeyCode::Digit3, EventFlag::Command | EventFlag::Shift}}};
    FakeScheduler scheduler;
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeLoginItem> login = std::make_shared<FakeLoginItem>();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::unique_ptr<HotKeyCenter> center;
    std::unique_ptr<SettingsWindowController> controller;
    // Actions the controller offered to take over, in order; the hook declines every offer by
    // returning false.
    QList<CaptureAction> offered;
    QStringList toasts;
    // Counts how often the controller asked for the supported languages; the hook answers at once
    // with an empty list.
    int languageQuestions = 0;

    SettingsFixture()
    {
        Preferences &prefs = Preferences::shared();
        // Values an earlier test may have stored would change what the controller starts from, so
        // each fixture begins without them.
        for (const QString &key : {QStringLiteral("settings.section"), QStringLiteral("reports.contact"),
                                   QStringLiteral("shortcuts.takenFromSystem"), QStringLiteral("dock.hidden")})
            prefs.remove(key);
        for (CaptureAction a : CaptureActions::all)
            prefs.remove(HotKeyCenter::preferenceKey(a));
        // The fakes are installed before the center and controller exist, so both see them from
        // their first use.
        GlobalKeyGrabber::setShared(&grabber);
        Permissions::setShared(permissions);
        LoginItem::setShared(login);
        Dialogs::setShared(dialogs);
        SettingsWindowController::offerTakeOverHook = [this](CaptureAction a, HotKeyCenter &) {
            offered << a;
            return false;
        };
        SettingsWindowController::toastHook = [this](const QString &text, double) { toasts << text; };
        SettingsWindowController::supportedLanguages = [this](auto done) {
            ++languageQuestions;
            done({});
        };
        // Registers every action's shortcut, so the fake grabber holds the grabs tests later
        // expect restored.
        center = std::make_unique<HotKeyCenter>(grabber, store);
        center->registerAll();
    }
    ~SettingsFixture()
    {
        // The controller is built over the center and the center over the grabber, so they go in
        // that order before the grabber is uninstalled.
        controller.reset();
        center.reset();
        GlobalKeyGrabber::setShared(nullptr);
    }
    SettingsWindowController &make()
    {
        // Each call replaces any earlier controller; a test that needs a stored preference sets it
        // before calling this.
        controller = std::make_unique<SettingsWindowController>(*center, scheduler);
        return *controller;
    }
    // Both dereference the controller unchecked, so they are valid only after make().
    SettingsModel &model() { return *controller->model(); }
    ShortcutRecorder &recorder(CaptureAction a) { return *controller->recorder(a); }
};

// The Qt Quick views draw with the software renderer on the offscreen platform.
#define QUILLET_QUICK_TEST_MAIN(TestObject)                                                        \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        TestEnv::prepare();                                                                        \
        qputenv("QT_QUICK_BACKEND", "software");                                                   \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
