/*
 * Checks the settings window controller over the fixture's fakes: that refreshes notify only on
 * change, that cleared shortcuts, stored sections and staged values reach the model, that
 * recording a shortcut suspends the global grabs and ends on each way out, and where the mascot
 * and the window are first placed. Each test gets a fresh fixture in init, and cleanup checks,
 * after the fixture is gone, that no recorder left the grabs suspended. Time moves only when a
 * test advances the fake scheduler, so swallowed toggles, deferred offers and the periodic refresh
 * are stepped explicitly. Placement tests call the static placement functions directly, without
 * showing a window.
 */
#include "SettingsFixture.h"
#include "platform/WindowFrame.h"
#include "platform/WorkArea.h"
#include "settings/HeaderWindow.h"
#include "settings/SettingsQml.h"

#include <QMetaMethod>
#include <QScopeGuard>
#include <QSignalSpy>

namespace {
// What recording is expected to store after the window receives # with Ctrl and Shift: the Digit3
// key, shown as "3".
const Shortcut ctrlShift3{KeyCode::Digit3, Shortcut::Command | Shortcut::Shift, "3"};

// Counts every change notification a model sends.
struct NotifyCounter {
    // One spy per signal the model's own class declares; starting at methodOffset leaves out the
    // signals inherited from QObject.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    explicit NotifyCounter(SettingsModel &model)
    {
        const QMetaObject *meta = model.metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                spies.push_back(std::make_unique<QSignalSpy>(&model, meta->method(i)));
    }
    // The total of all signals sent since the counter was made, whichever signal sent them.
    int count() const
    {
        int n = 0;
        for (const auto &spy : spies)
            n += spy->count();
        return n;
    }
};
} // namespace

class TestSettingsController : public QObject
{
    Q_OBJECT
    std::unique_ptr<SettingsFixture> f;

    void click(QWindow *window)
    {
        // A click at (400, 300) in the window; tests rely on it ending a running recording.
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(400, 300));
    }

private slots:
    void init() { f = std::make_unique<SettingsFixture>(); }
    void cleanup()
    {
        // The fixture goes first, so suspensions released while it is torn down are already
        // counted when the total is checked for zero.
        f.reset();
        QCOMPARE(ShortcutRecorder::suspensions(), 0);
    }

    // Two unchanged refreshes send no signal at all; changing only the microphone answer sends
    // exactly one across every model signal, and its reason reaches the model.
    void unchangedRefreshNotifiesNobody()
    {
        f->make();
        NotifyCounter counter(f->model());
        f->controller->refresh();
        f->controller->refresh();
        QCOMPARE(counter.count(), 0);
        f->permissions->microphoneAnswer = {false, Permissions::noMicrophoneReason()};
        f->controller->refresh();
        QCOMPARE(counter.count(), 1);
        QCOMPARE(f->model().microphoneReason(), QStringLiteral("No microphone found."));
    }

    void clearedShortcutIsAbsent()
    {
        // Cleared before the controller exists, so the model is built with the action absent from
        // its shortcut map rather than holding an empty entry.
        f->center->setShortcut(std::nullopt, CaptureAction::areaToCanvas);
        f->make();
        QVERIFY(!f->model().shortcuts().count(CaptureAction::areaToCanvas));
        QVERIFY(f->model().shortcuts().count(CaptureAction::areaToClipboard));
        QCOMPARE(f->recorder(CaptureAction::areaToCanvas).title(), QStringLiteral("Record shortcut"));
        QCOMPARE(f->model().statuses().at(CaptureAction::areaToCanvas).kind,
                 HotKeyCenter::Status::unassigned);
    }

    // The question is asked once when the controller is made; neither refresh nor show asks again,
    // even though the answer was an empty list.
    void languagesAreAskedOnceEvenWhenNoneCome()
    {
        f->make();
        QCOMPARE(f->languageQuestions, 1);
        f->controller->refresh();
        f->controller->show();
        QCOMPARE(f->languageQuestions, 1);
        QVERIFY(f->model().talkLanguages().isEmpty());
    }

    void stagedMissingShowsEveryFacilityMissing()
    {
        f->make();
        QVERIFY(f->model().screen() && f->model().access() && f->model().microphone());
        // Staging overrides what the fake permissions answer: all three facilities read as
        // missing.
        f->controller->stage(QStringLiteral("permissions:missing"), false);
        QVERIFY(!f->model().screen() && !f->model().access() && !f->model().microphone());
        f->controller->refresh(); // staged answers outlive refreshes
        QVERIFY(!f->model().screen());
    }

    void storedSection_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("section");
        QTest::newRow("canvas") << "canvas" << int(SettingsSection::canvas);
        // Section names match exactly: "Canvas" with a capital falls back to the shortcuts
        // section, as an empty store does.
        QTest::newRow("other case") << "Canvas" << int(SettingsSection::shortcuts);
        QTest::newRow("missing") << "" << int(SettingsSection::shortcuts);
    }
    void storedSection()
    {
        QFETCH(QString, stored);
        QFETCH(int, section);
        if (!stored.isEmpty())
            Preferences::shared().setValue(QStringLiteral("settings.section"), stored);
        f->make();
        QCOMPARE(int(f->model().section()), section);
    }

    // The fake scheduler times this: a toggle 0.1 s after a click ended the recording is ignored,
    // while at 0.6 s a click and a toggle start it again.
    void aToggleRightAfterItsRecordingEndedIsSwallowed()
    {
        f->make().show();
        f->model().toggleRecording(QStringLiteral("areaToCanvas"));
        QVERIFY(f->recorder(CaptureAction::areaToCanvas).isRecording());
        QCOMPARE(f->model().recordingName(), QStringLiteral("areaToCanvas"));
        // A click on the well ends the recording first, then reaches the well.
        click(f->controller->window());
        QVERIFY(!f->recorder(CaptureAction::areaToCanvas).isRecording());
        f->scheduler.advance(0.1);
        f->model().toggleRecording(QStringLiteral("areaToCanvas"));
        QVERIFY(!f->recorder(CaptureAction::areaToCanvas).isRecording());
        // Later clicks start it again.
        f->scheduler.advance(0.5);
        click(f->controller->window());
        f->model().toggleRecording(QStringLiteral("areaToCanvas"));
        QVERIFY(f->recorder(CaptureAction::areaToCanvas).isRecording());
        f->controller->window()->close();
    }

    // Switching recorders stops the first without releasing its suspension: the count stays 1 and
    // the grabs stay suspended until the window closes.
    void startingOneRecorderStopsTheOthers()
    {
        f->make().show();
        f->model().toggleRecording(QStringLiteral("areaToCanvas"));
        QVERIFY(f->grabber.isSuspended());
        f->model().toggleRecording(QStringLiteral("areaToClipboard"));
        QVERIFY(!f->recorder(CaptureAction::areaToCanvas).isRecording());
        QVERIFY(f->recorder(CaptureAction::areaToClipboard).isRecording());
        QCOMPARE(ShortcutRecorder::suspensions(), 1);
        QVERIFY(f->grabber.isSuspended()); // still: the second recorder records
        QCOMPARE(f->model().recordingName(), QStringLiteral("areaToClipboard"));
        f->controller->window()->close();
        QVERIFY(!f->grabber.isSuspended());
    }

    void waysOutOfRecording_data()
    {
        // The index picks the branch of the switch in the test below.
        QTest::addColumn<int>("way");
        QTest::newRow("section") << 0;
        QTest::newRow("restore defaults") << 1;
        QTest::newRow("give back") << 2;
        QTest::newRow("close") << 3;
    }
    void waysOutOfRecording()
    {
        QFETCH(int, way);
        f->make().show();
        f->model().toggleRecording(QStringLiteral("areaToCanvas"));
        // Suspending the grabs takes none, so the grabber's taken list starts empty.
        QVERIFY(f->grabber.taken.isEmpty());
        switch (way) {
        case 0: f->model().select(int(SettingsSection::about)); break;
        case 1: f->model().restoreDefaults(); break;
        case 2: f->model().giveBack(); break;
        case 3: f->controller->window()->close(); break;
        }
        QVERIFY(!f->recorder(CaptureAction::areaToCanvas).isRecording());
        QVERIFY(!f->model().recording());
        QVERIFY(!f->grabber.isSuspended());
        // The grab on Digit2 with Command and Shift is held again once recording has ended.
        QVERIFY(f->grabber.holds(KeyCode::Digit2, EventFlag::Command | EventFlag::Shift));
        if (way == 0)
            QCOMPARE(Preferences::shared().stringValue(QStringLiteral("settings.section")),
                     QStringLiteral("about"));
        if (way == 2) {
            // Giving back asks first, with exactly one alert.
            QCOMPARE(f->dialogs->alerts.size(), 1);
            QCOMPARE(f->dialogs->alerts.first().message, QStringLiteral("Give the system its shortcuts back?"));
            QVERIFY2(f->dialogs->alerts.first().informative.startsWith(QStringLiteral("The system shortcuts Quillet™ switched off")),
                     qPrintable(f->dialogs->alerts.first().informative));
        }
    }

    void recordingTheDesktopsCombinationOffersTheTakeOver()
    {
        f->make().show();
        f->model().toggleRecording(QStringLiteral("areaToCanvas"));
        QTest::keyClick(f->controller->window(), Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f->center->shortcut(CaptureAction::areaToCanvas), ctrlShift3);
        QCOMPARE(f->model().statuses().at(CaptureAction::areaToCanvas).kind, HotKeyCenter::Status::system);
        // The offer is deferred; advancing the scheduler by zero runs it.
        QVERIFY(f->offered.isEmpty()); // asked after the key event is done
        f->scheduler.advance(0);
        QCOMPARE(f->offered, QList<CaptureAction>{CaptureAction::areaToCanvas});
    }

    void heldAndRefusalsReachTheModel()
    {
        f->make().show();
        f->model().toggleRecording(QStringLiteral("areaToCanvas"));
        QTest::keyPress(f->controller->window(), Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(f->controller->window(), Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
        // Held modifiers appear in the order pressed and clear as they are released.
        QCOMPARE(f->model().held(), (QStringList{"Ctrl", "Shift"}));
        QTest::keyRelease(f->controller->window(), Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyRelease(f->controller->window(), Qt::Key_Control, Qt::ControlModifier);
        QCOMPARE(f->model().held(), QStringList());
        // Silences the beep a refused key would make.
        ShortcutRecorder::beep = [] {};
        QTest::keyClick(f->controller->window(), Qt::Key_B);
        QCOMPARE(f->model().refusalsForView().value("areaToCanvas").toString(),
                 QStringLiteral("Add Ctrl, Super or Alt, or use a function key."));
        // Escape clears the refusal shown for the recorder.
        QTest::keyClick(f->controller->window(), Qt::Key_Escape);
        QVERIFY(f->model().refusals().empty());
    }

    void staging_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("section");
        // Values take the form section:words; an unknown or wrongly cased section falls back to
        // shortcuts, while an unknown word keeps its section and changes nothing else.
        QTest::newRow("general:install") << "general:install" << int(SettingsSection::general);
        QTest::newRow("contact:sent") << "contact:sent" << int(SettingsSection::contact);
        QTest::newRow("contact:failed") << "contact:failed" << int(SettingsSection::contact);
        QTest::newRow("problems") << "shortcuts:missing,problems" << int(SettingsSection::shortcuts);
        QTest::newRow("unknown section") << "bogus:melt" << int(SettingsSection::shortcuts);
        QTest::newRow("names are exact") << "Canvas:missing" << int(SettingsSection::shortcuts);
        QTest::newRow("an unknown word") << "canvas:bogusword" << int(SettingsSection::canvas);
    }
    void staging()
    {
        QFETCH(QString, value);
        QFETCH(int, section);
        // Stored before make, so the checks below show that staging neither reads nor overwrites
        // the stored section.
        Preferences::shared().setValue(QStringLiteral("settings.section"), QStringLiteral("legal"));
        // The install runs for real: here it is only asked for, and ends when the test says.
        std::function<void(std::optional<QString>, QString)> installing;
        // The hook keeps the callback instead of installing, and the scope guard removes it again
        // so later tests run without it.
        SettingsWindowController::installWindowHook = [&installing](auto done) { installing = std::move(done); };
        const auto unhook = qScopeGuard([] { SettingsWindowController::installWindowHook = nullptr; });
        f->make().stage(value, false);
        SettingsModel &m = f->model();
        QVERIFY(m.staged());
        QCOMPARE(int(m.section()), section);
        QCOMPARE(f->controller->window()->title(), QStringLiteral("Quillet™ Settings (") + value + ")");
        QCOMPARE(Preferences::shared().stringValue(QStringLiteral("settings.section")), QStringLiteral("legal"));
        QVERIFY(f->controller->window()->isVisible());
        // Only general:install asks for the install; the model shows it opening until the kept
        // callback is called with no error and a message.
        QCOMPARE(bool(installing), value == "general:install");
        QCOMPARE(m.installOpening(), value == "general:install");
        if (installing) {
            installing(std::nullopt, QStringLiteral("Installed."));
            QVERIFY(!m.installOpening());
            QCOMPARE(m.installDone(), QStringLiteral("Installed."));
        }
        // The word "missing" stages screen and access as absent.
        QCOMPARE(!m.screen() && !m.access(), value.contains("missing"));
        if (value == "canvas:bogusword")
            QCOMPARE(m.sidebarMelt(), SettingsModel().sidebarMelt());
        if (value.startsWith("contact:")) {
            QCOMPARE(m.contactState(), value.endsWith("sent") ? SettingsModel::ContactState::sent
                                                            : SettingsModel::ContactState::failed);
            QCOMPARE(m.contactMessage(), QStringLiteral("The arrow lands a little left of where I let go."));
            QCOMPARE(m.contactEmail(), QStringLiteral("you@example.com"));
        }
        if (value.contains("problems")) {
            // "problems" stages one shortcut taken by an application and one by a named system
            // shortcut.
            QCOMPARE(m.statuses().at(CaptureAction::areaToCanvas).kind, HotKeyCenter::Status::takenByApp);
            QCOMPARE(m.statuses().at(CaptureAction::areaToClipboard),
                     HotKeyCenter::Status::systemShortcut("Save picture of selected area to the clipboard"));
        }
        if (value.contains("melt")) {
            // "melt" stages sidebar melt 6 and about melt 9.
            QCOMPARE(m.sidebarMelt(), 6);
            QCOMPARE(m.aboutMelt(), 9);
        }
    }

    void theMascotMeltsOnAClickAndMovesTheWindowOnADrag()
    {
        f->make().show();
        QWindow *quill = reinterpret_cast<QWindow *>(f->controller->mascot());
        QVERIFY(quill->isVisible());
        // Low enough on the screen for the whole mascot above it.
        f->controller->window()->setPosition(100, 150);
        const QRect frame = f->controller->window()->frameGeometry();
        // The mascot's position is compared with retries until it matches.
        QTRY_COMPARE(quill->position(), QPoint(frame.left() + 12, frame.top() - 89));
        f->model().setSidebarMelt(5);
        // From 5 one click gives 6, and the next wraps to 0.
        QTest::mouseClick(quill, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(f->model().sidebarMelt(), 6);
        QTest::mouseClick(quill, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(f->model().sidebarMelt(), 0);
        const QPoint before = f->controller->window()->position();
        QTest::mousePress(quill, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(quill, QPoint(140, 120));
        // The mascot followed the window, so the pointer is where it was pressed on it.
        QTest::mouseRelease(quill, Qt::LeftButton, {}, QPoint(100, 100));
        // A drag of (40, 20) moves the window by the same amount and does not count as a click:
        // the melt stays 0.
        QCOMPARE(f->controller->window()->position(), before + QPoint(40, 20));
        QCOMPARE(f->model().sidebarMelt(), 0);
    }

    // Before the window manager has framed the window (its first show), the title bar it will
    // put on is counted already, so the mascot does not sit a title bar too low.
    void theMascotCountsTheTitleBarFromTheStart()
    {
        WindowFrame::setTitleBarHeightForTesting(24);
        QWindow parent;
        parent.setGeometry(300, 200, 840, 640); // not shown: no frame is known yet
        HeaderWindow quill(SettingsQml::engine(), &parent, QSize(240, 212), 12, 89);
        // Traced: x = 300 + 12 = 312 and y = 200 - 24 - 89 = 87, the counted title bar included.
        QCOMPARE(quill.placement(), QRect(312, 200 - 24 - 89, 240, 212));
        parent.setFlags(parent.flags() | Qt::FramelessWindowHint); // no title bar to count
        // Without a title bar the mascot sits at 200 - 89 = 111.
        QCOMPARE(quill.placement(), QRect(312, 200 - 89, 240, 212));
        WindowFrame::setTitleBarHeightForTesting(std::nullopt);
    }

    // Where the window stands too high for the whole mascot above it (the screen's top, or a
    // panel there), the mascot has no place: not off the screen, nor lower over the window's top.
    void theMascotStaysOnTheScreen()
    {
        WindowFrame::setTitleBarHeightForTesting(24);
        QWindow parent;
        parent.setGeometry(300, 50, 840, 640);
        HeaderWindow quill(SettingsQml::engine(), &parent, QSize(240, 212), 12, 89);
        // Traced: 50 - 24 - 89 = -63 lies above the screen, so placement returns an empty
        // rectangle rather than moving the mascot.
        QCOMPARE(quill.placement(), QRect());
        WindowFrame::setTitleBarHeightForTesting(std::nullopt);
    }

    // The window's first place: centred in the screen's visible frame and inside it, its frame
    // (title bar and borders) included; lower for the mascot where there is room, and shorter
    // for it where it stays roomy; smaller where the screen is.
    void firstPlacement_data()
    {
        QTest::addColumn<QRect>("visible");
        QTest::addColumn<bool>("mascot");
        QTest::addColumn<QRect>("expected");
        // Both visible areas are 736 tall, the one under the top panel starting at y = 32.
        const QRect underTopPanel(0, 32, 1366, 736), overBottomPanel(0, 0, 1366, 736);
        // 840 x 640 under a 25 pt title bar, 1 pt borders and a 3 pt bottom edge: a frame of
        // 842 x 669.
        QTest::newRow("1366 x 768, top panel: shorter for the mascot")
            << underTopPanel << true << QRect(263, 158, 840, 607);
        QTest::newRow("1366 x 768, bottom panel: shorter for the mascot")
            << overBottomPanel << true << QRect(263, 126, 840, 607);
        QTest::newRow("1366 x 768, top panel, no mascot: centred") << underTopPanel << false << QRect(263, 91, 840, 640);
        QTest::newRow("room for the mascot: 12 pt under the frame's top")
            << QRect(0, 0, 1440, 800) << true << QRect(300, 126, 840, 640);
        // Traced: x = (1920 - 842) / 2 + 1 = 540; y = (1080 - 669) / 2 = 205.5, rounded up to 206,
        // plus the 25 pt title bar gives 231.
        QTest::newRow("large screen: centred") << QRect(0, 0, 1920, 1080) << true << QRect(540, 231, 840, 640);
        QTest::newRow("second monitor") << QRect(1920, 0, 1280, 992) << true << QRect(2140, 187, 840, 640);
        // Too short to keep the window roomy under the mascot: the window takes the height
        // (the mascot stays away), made smaller where it must.
        QTest::newRow("960 x 516: the whole height") << QRect(0, 0, 960, 516) << true << QRect(60, 25, 840, 488);
        QTest::newRow("911 x 467 between panels") << QRect(0, 19, 911, 467) << true << QRect(36, 44, 840, 439);
        QTest::newRow("smaller than the window's least") << QRect(0, 0, 500, 300) << true << QRect(1, 25, 560, 300);
    }
    void firstPlacement()
    {
        QFETCH(QRect, visible);
        QFETCH(bool, mascot);
        QFETCH(QRect, expected);
        const QMargins frame(1, 25, 1, 3);
        const QRect at = SettingsWindowController::placement(visible, QSize(840, 640), frame, mascot);
        QCOMPARE(at, expected);
        // At the least size of 560 × 300 the frame may overhang the visible area, so containment
        // is checked only above it.
        if (at.height() > 300 && at.width() > 560)
            QVERIFY(visible.contains(at.marginsAdded(frame)));
    }

    void loginFailureSaysSoAndShowsTheRealState()
    {
        f->make();
        // The fake login item fails while this is set, and the toast carries its text after a
        // fixed prefix.
        f->login->failure = QStringLiteral("The folder is read-only.");
        f->model().setLogin(true);
        QCOMPARE(f->toasts, QStringList{"Could not change: The folder is read-only."});
        // After the failure the model shows the real state, off, rather than the asked-for one.
        QVERIFY(!f->model().login());
        f->login->failure.reset();
        f->model().setLogin(true);
        QVERIFY(f->model().login());
    }

    void theTimerRefreshesUnlessRecording()
    {
        f->make().show();
        f->permissions->accessAnswer = {false, Permissions::noXTestReason()};
        // One second of fake time runs the periodic refresh, which picks up the new answer.
        f->scheduler.advance(1.0);
        QVERIFY(!f->model().access());
        f->model().toggleRecording(QStringLiteral("areaToCanvas"));
        f->permissions->accessAnswer = {true, {}};
        // While recording, two seconds pass without a refresh, so the changed answer stays unseen.
        f->scheduler.advance(2.0);
        QVERIFY(!f->model().access());
        f->controller->window()->close();
        // Closing the window leaves nothing scheduled.
        QCOMPARE(f->scheduler.pendingCount(), 0);
    }

    void chosenFolderIsStored()
    {
        f->make();
        const QString folder = TestEnv::home() + QStringLiteral("/Pictures");
        QDir().mkpath(folder);
        f->dialogs->folderAnswer = folder;
        // The fake dialog returns the preset folder; the full path is stored and the model shows
        // only its last name.
        f->model().chooseFolder();
        QCOMPARE(f->dialogs->lastPrompt, QStringLiteral("Choose"));
        // Over the settings window, not a window of its own.
        QCOMPARE(f->dialogs->owners, QList<QWindow *>{f->controller->window()});
        QCOMPARE(Preferences::shared().stringValue(QStringLiteral("export.folder")), folder);
        QCOMPARE(f->model().saveFolder(), QStringLiteral("Pictures"));
    }
};

QUILLET_QUICK_TEST_MAIN(TestSettingsController)
#include "tst_settingscontroller.moc"
