/*
 * Tests HotKeyCenter against a FakeKeyGrabber and an in-memory shortcut store, with no display
 * involved. Each test starts from removed shortcut preferences, no combinations held by others, an
 * empty desktop shortcut table and a new centre. That centre's onFire records the fired actions
 * and its onChange counts notifications, and cleanup destroys it and checks that no grab is left
 * behind. The cases cover the defaults, moving a shortcut between actions, clearing one, clashes
 * with desktop shortcuts, grabs refused by other clients, the queued firing of handleKey, and the
 * ids and lifetime of single HotKey objects.
 */
#include "app/HotKeyCenter.h"
#include "platform/KeyTable.h"
#include "platform/Preferences.h"
#include "platform/fake/FakeKeyGrabber.h"
#include "platform/fake/MemoryShortcutStore.h"

#include "TestEnv.h"

namespace {
// Event flags as the grabber sees them: Command is the Ctrl key and Control is Super, as the
// Super+Alt+Space row of the KeyTap tests shows, so ctrlShiftSuper is the combination of the
// second default.
const quint64 ctrlShift = EventFlag::Command | EventFlag::Shift;
const quint64 ctrlShiftSuper = ctrlShift | EventFlag::Control;
// Default shortcut of areaToCanvas; the areaToClipboard default is the same key with Super added.
const Shortcut areaDefault{KeyCode::Digit2, Shortcut::Command | Shortcut::Shift, QStringLiteral("2")};
using Status = HotKeyCenter::Status;
} // namespace

class TestHotKeyCenter : public QObject
{
    Q_OBJECT
    FakeKeyGrabber grabber;
    MemoryShortcutStore store;
    std::unique_ptr<HotKeyCenter> center;
    QList<CaptureAction> fired;
    int changes = 0;

private slots:
    void init()
    {
        for (CaptureAction a : CaptureActions::all)
            Preferences::shared().remove(HotKeyCenter::preferenceKey(a));
        grabber.heldByOthers.clear();
        store.setTable({});
        store.setSettings(std::nullopt);
        fired.clear();
        changes = 0;
        center = std::make_unique<HotKeyCenter>(grabber, store);
        center->onFire = [this](CaptureAction a) { fired.append(a); };
        center->onChange = [this] { ++changes; };
    }
    void cleanup()
    {
        center.reset();
        QVERIFY(grabber.taken.isEmpty()); // the centre's grabs go with it
    }

    void freshPreferencesGiveTheDefaults()
    {
        QCOMPARE(center->shortcut(CaptureAction::areaToCanvas), areaDefault);
        QCOMPARE(center->shortcut(CaptureAction::areaToClipboard),
                 (Shortcut{19, Shortcut::Command | Shortcut::Shift | Shortcut::Control, "2"}));
        // No status exists before the first registerAll, and that registration reports itself
        // through onChange exactly once.
        QVERIFY(center->statuses().empty());
        center->registerAll();
        QCOMPARE(changes, 1);
        // One status per action: the two defaults are active, the other four are unassigned, and
        // exactly two grabs are taken.
        QCOMPARE(center->statuses().size(), size_t(6));
        QCOMPARE(center->status(CaptureAction::areaToCanvas), (Status{Status::active, {}}));
        QCOMPARE(center->status(CaptureAction::areaToClipboard), (Status{Status::active, {}}));
        for (CaptureAction a : {CaptureAction::fullScreenToCanvas, CaptureAction::repeatLastArea,
                                CaptureAction::reopenLast, CaptureAction::markUpClipboard})
            QCOMPARE(center->status(a), (Status{Status::unassigned, {}}));
        QVERIFY(grabber.holds(KeyCode::Digit2, ctrlShift));
        QVERIFY(grabber.holds(KeyCode::Digit2, ctrlShiftSuper));
        QCOMPARE(grabber.taken.size(), 2);
    }

    void settingAnotherActionsShortcutClearsIt()
    {
        // Giving fullScreenToCanvas the shortcut of areaToCanvas takes it away from areaToCanvas.
        // Its preference is then stored as an empty string instead of being removed, because a
        // removed key reads as the default again.
        center->setShortcut(areaDefault, CaptureAction::fullScreenToCanvas);
        QCOMPARE(Preferences::shared().value(QStringLiteral("shortcut.areaToCanvas")), QJsonValue(QString()));
        QCOMPARE(center->shortcut(CaptureAction::areaToCanvas), std::nullopt);
        QCOMPARE(center->shortcut(CaptureAction::fullScreenToCanvas), areaDefault);
        QCOMPARE(center->status(CaptureAction::areaToCanvas), (Status{Status::unassigned, {}}));
        QCOMPARE(center->status(CaptureAction::fullScreenToCanvas), (Status{Status::active, {}}));
        QCOMPARE(Preferences::shared().value(QStringLiteral("shortcut.fullScreenToCanvas")).toObject(),
                 areaDefault.toJson());

        // A grabbed press fires at once, with no queued call in between, unlike handleKey.
        grabber.press(KeyCode::Digit2, ctrlShift);
        QCOMPARE(fired, QList<CaptureAction>{CaptureAction::fullScreenToCanvas});

        // restoreDefaults gives every action its default again, which also takes the shortcut back
        // from fullScreenToCanvas.
        center->restoreDefaults();
        QCOMPARE(center->shortcut(CaptureAction::areaToCanvas), areaDefault);
        QCOMPARE(center->shortcut(CaptureAction::fullScreenToCanvas), std::nullopt);
        QCOMPARE(center->status(CaptureAction::areaToCanvas), (Status{Status::active, {}}));
    }

    void clearingStoresEmptyData()
    {
        center->setShortcut(std::nullopt, CaptureAction::areaToClipboard);
        QCOMPARE(Preferences::shared().value(QStringLiteral("shortcut.areaToClipboard")), QJsonValue(QString()));
        QCOMPARE(center->status(CaptureAction::areaToClipboard), (Status{Status::unassigned, {}}));
        QVERIFY(!grabber.holds(KeyCode::Digit2, ctrlShiftSuper));
        // Data that does not decode counts as no shortcut as well.
        Preferences::shared().setValue(QStringLiteral("shortcut.areaToCanvas"), 42);
        center->registerAll();
        QCOMPARE(center->status(CaptureAction::areaToCanvas), (Status{Status::unassigned, {}}));
        center->restoreDefaults();
        QCOMPARE(center->status(CaptureAction::areaToClipboard), (Status{Status::active, {}}));
        QCOMPARE(center->status(CaptureAction::areaToCanvas), (Status{Status::active, {}}));
    }

    void desktopShortcutIsNotRegistered()
    {
        // A desktop shortcut row: id, name, key code and event flags.
        store.setTable({{1, QStringLiteral("Take a screenshot"), KeyCode::Digit3, ctrlShift}});
        // The key text differs; key code and modifiers clash all the same.
        center->setShortcut(Shortcut{KeyCode::Digit3, Shortcut::Command | Shortcut::Shift, "#"},
                            CaptureAction::reopenLast);
        // The clashing action gets no grab, its status carries the desktop shortcut's name, and
        // handleKey leaves the key alone so that the desktop still receives it.
        QCOMPARE(center->status(CaptureAction::reopenLast), Status::systemShortcut("Take a screenshot"));
        QVERIFY(!grabber.holds(KeyCode::Digit3, ctrlShift));
        QVERIFY(!center->handleKey(KeyCode::Digit3, Shortcut::Command | Shortcut::Shift, false));
    }

    void refusedGrabIsTakenByApp()
    {
        // The fake grabber refuses this combination. Only the action that needs it becomes
        // takenByApp, and its key is neither handled nor fired.
        grabber.heldByOthers.append({KeyCode::Digit2, ctrlShiftSuper});
        center->registerAll();
        QCOMPARE(center->status(CaptureAction::areaToClipboard), (Status{Status::takenByApp, {}}));
        QCOMPARE(center->status(CaptureAction::areaToCanvas), (Status{Status::active, {}}));
        QVERIFY(!center->handleKey(19, Shortcut::Command | Shortcut::Shift | Shortcut::Control, false));
        QVERIFY(!grabber.press(KeyCode::Digit2, ctrlShiftSuper));
        QVERIFY(fired.isEmpty());
    }

    void handleKeyFiresOnceAfterTheEvent()
    {
        center->registerAll();
        const auto mods = Shortcut::Command | Shortcut::Shift;
        // handleKey reports the key as handled at once but only queues the firing, so nothing has
        // fired while the current event is still being processed.
        QVERIFY(center->handleKey(19, mods, false));
        QVERIFY(fired.isEmpty()); // queued behind the current event
        // Auto-repeats are still reported as handled, but they queue nothing: one firing in total.
        QVERIFY(center->handleKey(19, mods, true));
        QVERIFY(center->handleKey(19, mods, true));
        QTRY_COMPARE(fired, QList<CaptureAction>{CaptureAction::areaToCanvas});
        QTest::qWait(20);
        QCOMPARE(fired.size(), 1);
        // Missing a modifier or using another key code is not a match.
        QVERIFY(!center->handleKey(19, Shortcut::Command, false));
        QVERIFY(!center->handleKey(20, mods, false));
        // A centre gone before the queued call does nothing.
        QVERIFY(center->handleKey(19, mods, false));
        center.reset();
        QTest::qWait(20);
        QCOMPARE(fired.size(), 1);
    }

    // A repeat of a grabbed press is taken by the grab (true) but does not fire a second time.
    void grabbedPressFiresUnlessRepeat()
    {
        center->registerAll();
        QVERIFY(grabber.press(KeyCode::Digit2, ctrlShift));
        QVERIFY(grabber.press(KeyCode::Digit2, ctrlShift, true));
        QCOMPARE(fired, QList<CaptureAction>{CaptureAction::areaToCanvas});
        QVERIFY(!grabber.press(KeyCode::Digit2, EventFlag::Command));
    }

    void reRegistrationReplacesGrabsAndIds()
    {
        center->registerAll();
        const auto before = grabber.taken;
        // Registering again releases the old grabs before taking new ones, so the count stays the
        // same and does not double.
        center->registerAll();
        QCOMPARE(grabber.taken.size(), before.size());
        // A keymap change asks for a new registration.
        emit grabber.registrationNeeded();
        // Three registrations in all (two calls and the signal), one onChange for each.
        QCOMPARE(changes, 3);
        QVERIFY(grabber.press(KeyCode::Digit2, ctrlShift));
        // After all the re-registrations a press still fires once, so no stale grab fires as well.
        QCOMPARE(fired.size(), 1);
    }

    void hotKeyIdsGrowAndUngrabOnDestruction()
    {
        quint32 first = 0;
        {
            // A HotKey grabs in its constructor and lets go in its destructor, and each new one
            // gets a larger id.
            HotKey a(grabber, KeyCode::F5, {}, [] {});
            first = a.id();
            QVERIFY(grabber.holds(KeyCode::F5, 0));
        }
        QVERIFY(!grabber.holds(KeyCode::F5, 0));
        HotKey b(grabber, KeyCode::F5, {}, [] {});
        QVERIFY(b.id() > first);
        grabber.heldByOthers.append({KeyCode::F6, 0});
        try {
            // A refused grab throws HotKey::Failed carrying the grabber's status, so no HotKey
            // object exists without its grab.
            HotKey c(grabber, KeyCode::F6, {}, [] {});
            QFAIL("a refused grab must throw");
        } catch (const HotKey::Failed &failed) {
            QCOMPARE(failed.status, GlobalKeyGrabber::BadAccess);
        }
    }
};

QUILLET_TEST_MAIN_CORE(TestHotKeyCenter)
#include "tst_hotkeycenter.moc"
