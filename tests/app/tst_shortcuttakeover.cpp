/*
 * Tests how HotKeyCenter takes a clashing shortcut away from the desktop and gives it back, using
 * FakeKeyGrabber and MemoryShortcutStore in place of the real desktop. init clears the per-action
 * and taken-list preferences and seeds the store's table with two system entries: id 1 on Digit3
 * with Command and Shift, and id 4 on Space with Control. It then builds a fresh center whose
 * onChange bumps changes, and registers all shortcuts; cleanup destroys the center so no grab
 * outlives its test. The alert tests call offerTakeOver while an AlertAnswerer, created
 * beforehand, answers the message box from a timer, and then read the toast it left.
 */
#include "app/ClashAlert.h"
#include "app/HotKeyCenter.h"
#include "app/ShortcutTakeover.h"
#include "app/SystemShortcuts.h"
#include "app/Toast.h"
#include "platform/KeyTable.h"
#include "platform/Preferences.h"
#include "platform/fake/FakeKeyGrabber.h"
#include "platform/fake/MemoryShortcutStore.h"

#include "TestEnv.h"
#include "ToastText.h"

#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {
// The same chord in two encodings: EventFlag bits here, as the store's table and the grabber use
// them, and Shortcut bits below, as HotKeyCenter takes them.
const quint64 ctrlShift = EventFlag::Command | EventFlag::Shift;
const Shortcut ctrlShift3{KeyCode::Digit3, Shortcut::Command | Shortcut::Shift, QStringLiteral("3")};
// Clashes with table entry 4, which uses EventFlag::Control; alertForEveryClashInOrder expects the
// alert to spell this chord as Super+Space.
const Shortcut superSpace{KeyCode::Space, Shortcut::Control, QStringLiteral("Space")};
using Status = HotKeyCenter::Status;

// What one message box showed, with its button texts in the order the box lists them.
struct Alert {
    QString title, text, informative;
    QStringList buttons;
};

// Answers the next alerts by clicking the buttons named, in turn, and records what they said.
class AlertAnswerer : public QObject
{
public:
    // Answers are used up front to back, one per distinct box; a box that arrives after they run
    // out is left alone.
    explicit AlertAnswerer(QStringList answers) : m_answers(std::move(answers))
    {
        // Polls every 10 ms, so it can act while offerTakeOver is still waiting on its box.
        startTimer(10);
    }
    QList<Alert> seen;

protected:
    void timerEvent(QTimerEvent *) override
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The m_last check keeps a box that is still closing from being answered twice, which
        // would use up the next answer on it.
        if (!box || m_answers.isEmpty() || box == m_last)
            return;
        m_last = box;
        Alert alert{box->windowTitle(), box->text(), box->informativeText(), {}};
        // Every button text is recorded, even when none of them matches the answer.
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            alert.buttons.append(b->text());
            if (b->text() == m_answers.first())
                chosen = b;
        }
        seen.append(alert);
        m_answers.removeFirst();
        // With no button of that text the box is rejected, so a wrong answer fails a comparison
        // instead of leaving the box open.
        if (chosen)
            chosen->click();
        else
            box->reject();
    }

private:
    QStringList m_answers;
    // A QPointer turns null when the box is deleted, so a later box at the same address still
    // counts as new.
    QPointer<QMessageBox> m_last;
};


// The list of system entry ids the center has switched off; undefined while nothing has ever
// written it.
QJsonValue taken()
{
    return Preferences::shared().value(QStringLiteral("shortcuts.takenFromSystem"));
}
} // namespace

class TestShortcutTakeover : public QObject
{
    Q_OBJECT
    FakeKeyGrabber grabber;
    MemoryShortcutStore store;
    std::unique_ptr<HotKeyCenter> center;
    // Counts onChange calls; init's own registerAll already leaves it at 1.
    int changes = 0;

private slots:
    void init()
    {
        // Clears the shortcut stored for each action, so one test's setShortcut doesn't leak into
        // the next.
        for (CaptureAction a : CaptureActions::all)
            Preferences::shared().remove(HotKeyCenter::preferenceKey(a));
        Preferences::shared().remove(QStringLiteral("shortcuts.takenFromSystem"));
        grabber.heldByOthers.clear();
        store.place.clear();
        // Each row is id, name, key and EventFlag bits.
        store.setTable({{1, QStringLiteral("Take a screenshot"), KeyCode::Digit3, ctrlShift},
                        {4, QStringLiteral("Switch to next input source"), KeyCode::Space,
                         EventFlag::Control}});
        // No desktop settings exist yet, so the first takeover must create entry 1 rather than
        // edit it.
        store.setSettings(std::nullopt);
        store.writes = 0;
        store.refuseWrites = false;
        changes = 0;
        // The store is seeded before the center is built, because registerAll in the next lines
        // checks grabs against it.
        center = std::make_unique<HotKeyCenter>(grabber, store);
        center->onChange = [this] { ++changes; };
        center->registerAll();
    }
    void cleanup() { center.reset(); }

    void takingOverSwitchesTheDesktopShortcutOff()
    {
        center->setShortcut(ctrlShift3, CaptureAction::fullScreenToCanvas);
        QCOMPARE(center->status(CaptureAction::fullScreenToCanvas), Status::systemShortcut("Take a screenshot"));
        QVERIFY(center->takeFromSystem(CaptureAction::fullScreenToCanvas));
        // The desktop had no entry for it: one is made, switched off, with the default keys.
        const QJsonObject entry = store.read()->value(QStringLiteral("1")).toObject();
        QCOMPARE(entry.value(QStringLiteral("enabled")), QJsonValue(false));
        // The parameters written are the table's default keys; the flags become a double because
        // JSON numbers are doubles.
        QCOMPARE(entry.value(QStringLiteral("value")).toObject().value(QStringLiteral("parameters")),
                 QJsonValue(QJsonArray{65535, 20, double(ctrlShift)}));
        QCOMPARE(taken(), QJsonValue(QJsonArray{1}));
        QCOMPARE(center->status(CaptureAction::fullScreenToCanvas), (Status{Status::active, {}}));
        QVERIFY(grabber.holds(KeyCode::Digit3, ctrlShift));

        // Switched on again behind our back and taken again: recorded once.
        store.write(SystemShortcuts::settingEnabled(1, true, store.read(), store.builtIns()));
        center->registerAll();
        QVERIFY(center->takeFromSystem(CaptureAction::fullScreenToCanvas));
        QCOMPARE(taken(), QJsonValue(QJsonArray{1}));

        // Giving back switches entry 1 on again and leaves an empty array, not an undefined value.
        center->giveBackToSystem();
        QCOMPARE(store.read()->value(QStringLiteral("1")).toObject().value(QStringLiteral("enabled")),
                 QJsonValue(true));
        QCOMPARE(taken(), QJsonValue(QJsonArray()));
        QCOMPARE(center->status(CaptureAction::fullScreenToCanvas), Status::systemShortcut("Take a screenshot"));
    }

    void nothingToTake()
    {
        // Both calls succeed with nothing to do: the first action's keys clash with no entry, and
        // the second has no shortcut at all.
        QVERIFY(center->takeFromSystem(CaptureAction::areaToCanvas)); // no clash
        QVERIFY(center->takeFromSystem(CaptureAction::reopenLast));   // no shortcut
        QCOMPARE(store.writes, 0);
        QVERIFY(taken().isUndefined());

        const int before = changes;
        // Even with nothing taken, giving back writes the empty list and fires onChange exactly
        // once, but doesn't touch the store.
        center->giveBackToSystem();
        QCOMPARE(store.writes, 0);
        QCOMPARE(taken(), QJsonValue(QJsonArray()));
        QCOMPARE(changes, before + 1);
    }

    void takeoverThatDoesNotHelpSaysSo()
    {
        center->setShortcut(ctrlShift3, CaptureAction::fullScreenToCanvas);
        // With the store refusing writes the takeover fails and the status keeps naming the system
        // entry.
        store.refuseWrites = true;
        QVERIFY(!center->takeFromSystem(CaptureAction::fullScreenToCanvas));
        QCOMPARE(center->status(CaptureAction::fullScreenToCanvas).kind, Status::system);
        store.refuseWrites = false;
        // Here the write succeeds, but something else still holds the keys, so the call reports
        // failure and the status turns to takenByApp.
        grabber.heldByOthers.append({KeyCode::Digit3, ctrlShift});
        QVERIFY(!center->takeFromSystem(CaptureAction::fullScreenToCanvas));
        QCOMPARE(center->status(CaptureAction::fullScreenToCanvas), (Status{Status::takenByApp, {}}));
    }

    void recordingSetsOurGrabsAside()
    {
        // The two grabs made by init's registerAll.
        QCOMPARE(grabber.taken.size(), 2);
        HotKeyMode::restore(grabber); // nothing saved: nothing happens
        QCOMPARE(changes, 1);
        // Saving twice in a row must still restore both grabs, so the second save can't replace
        // the saved set with the now empty one.
        HotKeyMode::saveAndDisable(grabber);
        HotKeyMode::saveAndDisable(grabber);
        QVERIFY(HotKeyMode::isSaved(grabber));
        QVERIFY(grabber.taken.isEmpty());
        // While set aside, a press on a registered chord reaches nothing.
        QVERIFY(!grabber.press(KeyCode::Digit2, ctrlShift));
        HotKeyMode::restore(grabber);
        QVERIFY(!HotKeyMode::isSaved(grabber));
        QCOMPARE(grabber.taken.size(), 2);
        // Restoring registers anew, which fires onChange a second time.
        QCOMPARE(changes, 2); // registered anew
        QVERIFY(grabber.press(KeyCode::Digit2, ctrlShift));
    }

    void alertTakesOverOnConsent()
    {
        center->setShortcut(ctrlShift3, CaptureAction::fullScreenToCanvas);
        AlertAnswerer answer({QStringLiteral("Use Ctrl+Shift+3 for Quillet™")});
        // Consent runs the takeover, shows a success toast, and makes the action active.
        QVERIFY(offerTakeOver(CaptureAction::fullScreenToCanvas, *center));
        QCOMPARE(answer.seen.size(), 1);
        QCOMPARE(answer.seen[0].title, QStringLiteral("Quillet™"));
        QCOMPARE(answer.seen[0].text, QStringLiteral("The system already uses Ctrl+Shift+3"));
        QCOMPARE(answer.seen[0].informative,
                 QStringLiteral("Ctrl+Shift+3 is the system’s shortcut for “Take a screenshot”, and the "
                                "system gets it first, so it can’t open Vellum yet.\n\nVellum can switch "
                                "that system shortcut off so Ctrl+Shift+3 is Vellum’s. You can give it "
                                "back any time in Vellum’s Settings, or in your desktop’s keyboard "
                                "shortcut settings."));
        QCOMPARE(answer.seen[0].buttons,
                 (QStringList{"Use Ctrl+Shift+3 for Quillet™", "Keep It for the System"}));
        QCOMPARE(toastText(), QStringLiteral("Ctrl+Shift+3 now opens Quillet™"));
        QCOMPARE(center->status(CaptureAction::fullScreenToCanvas), (Status{Status::active, {}}));
        // No clash any more: no alert.
        QVERIFY(offerTakeOver(CaptureAction::fullScreenToCanvas, *center));
        QCOMPARE(answer.seen.size(), 1);
    }

    void alertKeepsOrFails()
    {
        center->setShortcut(ctrlShift3, CaptureAction::fullScreenToCanvas);
        {
            AlertAnswerer answer({QStringLiteral("Keep It for the System")});
            QVERIFY(!offerTakeOver(CaptureAction::fullScreenToCanvas, *center));
            QCOMPARE(answer.seen.size(), 1);
            QCOMPARE(store.writes, 0);
        }
        // Consent is given but another holder keeps the keys, so the call fails and the toast
        // points at the desktop's shortcut settings.
        grabber.heldByOthers.append({KeyCode::Digit3, ctrlShift});
        AlertAnswerer answer({QStringLiteral("Use Ctrl+Shift+3 for Quillet™")});
        QVERIFY(!offerTakeOver(CaptureAction::fullScreenToCanvas, *center));
        QCOMPARE(toastText(), QStringLiteral("The system still has Ctrl+Shift+3. Try your desktop’s keyboard "
                                             "shortcut settings."));
    }

    // Where the store knows the desktop, the alert and the toast name its own settings place.
    void alertNamesTheDesktopsPlace()
    {
        // When the store names a settings place, that text replaces the generic wording in both
        // the alert and the toast.
        store.place = QStringLiteral("Settings, Keyboard, View and Customize Shortcuts");
        center->setShortcut(ctrlShift3, CaptureAction::fullScreenToCanvas);
        grabber.heldByOthers.append({KeyCode::Digit3, ctrlShift});
        AlertAnswerer answer({QStringLiteral("Use Ctrl+Shift+3 for Quillet™")});
        QVERIFY(!offerTakeOver(CaptureAction::fullScreenToCanvas, *center));
        QCOMPARE(answer.seen.size(), 1);
        QVERIFY(answer.seen[0].informative.endsWith(
            QStringLiteral("or in Settings, Keyboard, View and Customize Shortcuts.")));
        QCOMPARE(toastText(), QStringLiteral("The system still has Ctrl+Shift+3. Try Settings, Keyboard, "
                                             "View and Customize Shortcuts."));
    }

    void alertForEveryClashInOrder()
    {
        center->setShortcut(superSpace, CaptureAction::markUpClipboard);
        center->setShortcut(ctrlShift3, CaptureAction::fullScreenToCanvas);
        AlertAnswerer answer({QStringLiteral("Keep It for the System"), QStringLiteral("Keep It for the System")});
        // One alert per clash, and the Ctrl+Shift+3 one comes first even though Super+Space was
        // set first, so the order doesn't follow the setShortcut calls.
        offerTakeOverForAll(*center);
        QCOMPARE(answer.seen.size(), 2);
        QCOMPARE(answer.seen[0].text, QStringLiteral("The system already uses Ctrl+Shift+3"));
        QCOMPARE(answer.seen[1].text, QStringLiteral("The system already uses Super+Space"));
    }
};

QUILLET_TEST_MAIN(TestShortcutTakeover)
#include "tst_shortcuttakeover.moc"
