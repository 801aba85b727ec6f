/*
 * Builds a welcome window over fakes for the onboarding tests. The constructor wipes the
 * onboarding and shortcut preferences, installs the fakes as the shared grabber, permissions and
 * login item, and swaps the controller's hooks for counters and lists. A HotKeyCenter is then made
 * over the fake grabber and the in-memory shortcut table, registers every action and bumps
 * registrations on each change. make() must be called before model() or window(), which reach
 * through the controller it builds. The destructor takes things down in reverse and unsets the
 * shared fakes.
 */
#pragma once
#include "app/HotKeyCenter.h"
#include "onboarding/OnboardingWindowController.h"
#include "platform/KeyTable.h"
#include "platform/Preferences.h"
#include "platform/fake/FakeKeyGrabber.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakePermissions.h"
#include "platform/fake/FakeScheduler.h"
#include "platform/fake/MemoryShortcutStore.h"
#include "settings/ShortcutRecorder.h"

#include "QuickItems.h"

#include <QQuickItem>
#include <QQuickView>

// A welcome window over fakes: key grabs, the desktop's shortcut table (a screenshot shortcut on
// Ctrl+Shift+3), time, permissions and the login item.
struct WelcomeFixture {
    FakeKeyGrabber grabber;
    MemoryShortcutStore store{{{28, QStringLiteral("Save picture of screen as a file"),
                                KeyCode::Digit3, EventFlag::Command | EventFlag::Shift}}};
    FakeScheduler scheduler;
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeLoginItem> login = std::make_shared<FakeLoginItem>();
    std::unique_ptr<HotKeyCenter> center;
    std::unique_ptr<OnboardingWindowController> controller;
    int offered = 0;
    int registrations = 0;
    QStringList toasts;
    QStringList legal;

    WelcomeFixture()
    {
        Preferences &prefs = Preferences::shared();
        // Clearing these keys makes each fixture start as a first launch: welcome not done,
        // permissions not seen, nothing taken from the desktop's shortcuts, and no saved shortcut
        // for any action.
        for (const char *key : {"onboarding.done", "onboarding.permissionsSeen", "shortcuts.takenFromSystem"})
            prefs.remove(QString::fromLatin1(key));
        for (CaptureAction a : CaptureActions::all)
            prefs.remove(HotKeyCenter::preferenceKey(a));
        // The grabber is shared by its address, so the fixture must outlive every use of it; the
        // destructor sets it back to null.
        GlobalKeyGrabber::setShared(&grabber);
        Permissions::setShared(permissions);
        LoginItem::setShared(login);
        // Counts each offer to take over a desktop shortcut and declines it, so no shortcut is
        // moved.
        OnboardingWindowController::offerTakeOverHook = [this](CaptureAction, HotKeyCenter &) {
            ++offered;
            return false;
        };
        OnboardingWindowController::toastHook = [this](const QString &text, double) { toasts << text; };
        OnboardingWindowController::openLegalHook = [this](const QString &path) { legal << path; };
        ShortcutRecorder::beep = [] {};
        center = std::make_unique<HotKeyCenter>(grabber, store);
        center->onChange = [this] { ++registrations; };
        center->registerAll();
    }
    ~WelcomeFixture()
    {
        // The controller goes first: it was made over *center and must not outlive it.
        controller.reset();
        center.reset();
        GlobalKeyGrabber::setShared(nullptr);
        Permissions::setShared(nullptr);
        LoginItem::setShared(nullptr);
    }
    OnboardingWindowController &make()
    {
        // A second call replaces the previous controller.
        controller = std::make_unique<OnboardingWindowController>(*center, scheduler);
        return *controller;
    }
    WelcomeModel &model() { return *controller->model(); }
    QQuickView &window() { return *controller->window(); }
};

// Whether the item and every item above it are visible.
inline bool shown(QQuickItem *item)
{
    // A null item counts as not shown.
    return item && item->isVisible();
}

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
