/*
 * Tests CaptureSession against fakes: a fake front-application tracker, a fake window list, and a
 * FakeCanvas that, like the writePages hook, appends the name of each call it gets to `steps`.
 * initTestCase installs these fakes and hooks once for the whole run. init then empties the
 * session slot, pending deletions, recorded steps, preferences, taskbar policy and activity log
 * before every test function. Most tests start a session over two frozen frames with startSession,
 * drive it through commit, copy, drag, escape or end, and check the recorded steps, activations,
 * clipboard, log and taskbar policy. A session sees a canvas only for the view a test assigns to
 * canvasView.
 */
#include "capture/CaptureSession.h"
#include "app/SelfCheckFlag.h"
#include "capture/OverlayWindow.h"
#include "platform/Preferences.h"
#include "platform/TaskbarPolicy.h"
#include "platform/fake/FakeFrontApplication.h"
#include "platform/fake/FakeWindowList.h"

#include "SessionFixture.h"
#include "TestEnv.h"

#include <QClipboard>
#include <QMimeData>

using namespace SessionFixture;

// The fields outlive single test functions; init clears what they recorded, so each test sees only
// its own calls.
class TestSession : public QObject
{
    Q_OBJECT

    QStringList steps;
    // Installed as the shared FrontApplication; `activations` lists each app a session brought to
    // the front, `front` is what canvasOpened reads, and `watching` shows whether watchFrontApp
    // took effect.
    std::shared_ptr<FakeFrontApplication> apps;
    // Installed as the shared WindowList; loadWindowList reads `windows`, which init empties and
    // windowListForPicking and the two-scale test fill.
    std::shared_ptr<FakeWindowList> fakeWindows;
    // Built once in initTestCase and shared by every test; it appends the names of its calls to
    // `steps`, and `pages` is reset to 1 by init.
    FakeCanvas *canvas = nullptr;
    // A QPointer, so once that view is deleted with its session it reads as null and canvasOf
    // matches no view.
    QPointer<OverlayView> canvasView; // the view whose canvas is `canvas`

    // Frames side by side: 400 x 300 at the origin on display 11, and 320 x 240 starting at x =
    // 400 on display 22.
    static QList<FrozenFrame> twoScreens()
    {
        return {frame(QRect(0, 0, 400, 300), 11), frame(QRect(400, 0, 320, 240), 22)};
    }
    // The app given to each test session as the one to reactivate; end(true), escape and copy
    // expect exactly this app in `activations`.
    static RunningApp editor() { return RunningApp{77, 4242, QStringLiteral("Editor"), QStringLiteral("editor")}; }

    // A session in the current-session slot.
    CaptureSession *startSession(OverlayViewHost::Mode mode = OverlayViewHost::Mode::Canvas)
    {
        // Canvas mode by default; the Clipboard-mode tests pass their mode here.
        auto *s = new CaptureSession(twoScreens(), editor(), mode);
        // Putting it in the slot is what makes currentSession() return it until the session ends;
        // init's resetForTesting empties the slot again.
        CaptureSession::setCurrentSession(s);
        return s;
    }

private slots:
    void initTestCase()
    {
        apps = std::make_shared<FakeFrontApplication>();
        FrontApplication::setShared(apps);
        fakeWindows = std::make_shared<FakeWindowList>();
        WindowList::setShared(fakeWindows);
        canvas = new FakeCanvas(&steps);
        // Returns the shared canvas only for the view a test stored in canvasView, so a session
        // has no canvas after commitArea unless the test marks that view; null views never match.
        CaptureSession::canvasOf = [this](OverlayView *v) -> SessionCanvas * {
            return v && v == canvasView ? canvas : nullptr;
        };
        // Records only the sync flag, which prints as 0 or 1; endRunsItsStepsInOrder expects
        // "writePages sync=0" from end.
        CaptureSession::writePages = [this](CaptureSession &, SessionCanvas &, bool sync) {
            steps << QStringLiteral("writePages sync=%1").arg(sync);
        };
    }

    // Runs before every test function, in this order: empty the slot, run the deletions left from
    // the previous test, then clear what the fakes recorded.
    void init()
    {
        CaptureSession::resetForTesting();
        flushDeletes();
        steps.clear();
        apps->activations.clear();
        fakeWindows->windows.clear();
        canvasView = nullptr;
        // dragOut raises this to 2, so it goes back to one page here.
        canvas->pages = 1;
        // Cleared so that a hook capturing a finished test's locals is never called again.
        CaptureSession::sessionEndedHook = nullptr;
        Preferences::shared().remove(QStringLiteral("dock.hidden"));
        Preferences::shared().remove(QStringLiteral("dev.captureSelf"));
        TaskbarPolicy::setPolicy(ActivationPolicy::regular);
        // The log is closed before its file is removed, so the next test writes into a new file.
        ActivityLog::closeForTesting();
        QFile::remove(ActivityLog::logPath());
    }

    // Each frozen frame gets its own window at the frame's rectangle and a view of the same size,
    // in frame order.
    void oneOverlayPerFrameInOrder()
    {
        CaptureSession *s = startSession();
        QCOMPARE(s->windows().size(), 2);
        QCOMPARE(s->views().size(), 2);
        QCOMPARE(s->windows()[0]->geometry(), QRect(0, 0, 400, 300));
        QCOMPARE(s->windows()[1]->geometry(), QRect(400, 0, 320, 240));
        QCOMPARE(s->views()[1]->size(), QSize(320, 240));
        QCOMPARE(s->views()[1]->frozen().width(), 320);
        QCOMPARE(s->views()[0]->pixelScale(), 1.0);
        // displays() follows the frames' display ids, 11 then 22.
        QCOMPARE(s->displays(), (QList<std::optional<quint32>>{11u, 22u}));
        QCOMPARE(s->views()[0]->session(), static_cast<OverlayViewHost *>(s));
        QVERIFY(s->windows()[0]->windowFlags() & Qt::X11BypassWindowManagerHint);
    }

    // Built with a null app, so this session has no one to reactivate; a frame with scale argument
    // 2 gives pixelScale 2.0 while the view stays 200 x 100 in points.
    void pixelScaleIsPictureWidthOverScreenWidth()
    {
        CaptureSession s({frame(QRect(0, 0, 200, 100), 1, 2)}, std::nullopt, OverlayViewHost::Mode::Clipboard);
        QCOMPARE(s.views()[0]->pixelScale(), 2.0);
        QCOMPARE(s.views()[0]->size(), QSize(200, 100));
    }

    // Every step of end in its order; the hook sees the slot empty and "canvas closed" logged.
    void endRunsItsStepsInOrder()
    {
        // The area is committed before canvasView is set, so the session has the canvas in hand
        // only from the autosave onwards.
        CaptureSession *s = startSession();
        s->commitArea(s->views()[0], QRectF(10, 10, 100, 80));
        canvasView = s->views()[0];
        s->scheduleAutosave();
        QVERIFY(s->autosavePending());
        QPointer<OverlayWindow> window = s->windows()[0];
        // The hook reads the slot, the window count, the log and the activations at the moment it
        // runs, so the recorded line shows what end had finished by then.
        CaptureSession::sessionEndedHook = [&] {
            steps << QStringLiteral("hook slot=%1 windows=%2 closedLogged=%3 activated=%4")
                         .arg(CaptureSession::currentSession() != nullptr)
                         .arg(s->windows().size())
                         .arg(log().contains("canvas closed"))
                         .arg(apps->activations.size());
        };
        // Expected order: the canvas saves its page, pages are written without sync, the editor is
        // activated and the log written, and only then the hook runs with the slot empty.
        s->end(true);
        QCOMPARE(steps, (QStringList{"saveCurrentPage", "writePages sync=0",
                                     "hook slot=0 windows=0 closedLogged=1 activated=1"}));
        QCOMPARE(apps->activations, QList<RunningApp>{editor()});
        QVERIFY(!s->autosavePending());
        QVERIFY(window && !window->isVisible());
        // The hidden window is deleted only after the deferred deletions run, which the QPointer
        // shows by turning null.
        flushDeletes();
        QVERIFY(!window);
        // Had the cancelled autosave timer still fired, a second "writePages" line would show up.
        QTest::qWait(1200); // the cancelled autosave never writes
        QCOMPARE(steps.filter("writePages").size(), 1);
    }

    // An ending that reactivates gives the front to the window that was active as the capture
    // began (ours too), unless that window of ours has been closed since; without one noted, to
    // the application that was in front.
    void endGivesTheFrontBack_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("activated");
        // "before" names the window noted at the start of the capture, "activated" the app the
        // ending must bring to the front.
        QTest::newRow("our settings") << "settings" << "settings";
        QTest::newRow("another program") << "other" << "other";
        // The settings window is hidden before the session starts, so its noted id no longer names
        // an open window of ours and the session falls back to editor().
        QTest::newRow("our settings, closed since") << "closed settings" << "editor";
        QTest::newRow("none noted") << "" << "editor";
    }
    void endGivesTheFrontBack()
    {
        QFETCH(QString, before);
        QFETCH(QString, activated);
        // A real widget is shown so that winId() gives a window id the session can check.
        QWidget settings;
        settings.show();
        if (before == QLatin1String("closed settings"))
            settings.hide();
        // Same pid as this process, so the session treats it as one of its own windows.
        const RunningApp ours{quint32(settings.winId()), QCoreApplication::applicationPid(), QStringLiteral("Quillet"),
                              QStringLiteral("quillet")};
        const RunningApp other{5151, 88, QStringLiteral("Other"), QStringLiteral("other")};
        const QHash<QString, RunningApp> named{{"settings", ours}, {"closed settings", ours}, {"other", other},
                                               {"editor", editor()}};
        CaptureSession *s = startSession(OverlayViewHost::Mode::Clipboard);
        // For the "none noted" row setActiveBefore is never called and only the app given at
        // construction remains.
        if (!before.isEmpty())
            s->setActiveBefore(named.value(before));
        s->end(true);
        QCOMPARE(apps->activations, QList<RunningApp>{named.value(activated)});
    }

    // A Clipboard-mode session has no canvas, so end(false) records no steps, yet it still empties
    // the slot, calls the hook once and logs the close.
    void endWithoutCanvasStillClearsTheSlot()
    {
        CaptureSession *s = startSession(OverlayViewHost::Mode::Clipboard);
        int hooks = 0;
        CaptureSession::sessionEndedHook = [&] { ++hooks; };
        QPointer<CaptureSession> alive = s;
        s->end(false);
        QCOMPARE(CaptureSession::currentSession(), nullptr);
        QCOMPARE(hooks, 1);
        QVERIFY(log().contains("canvas closed"));
        QVERIFY(apps->activations.isEmpty()); // not asked to reactivate
        QVERIFY(steps.isEmpty());
        flushDeletes();
        // The session itself is released together with the slot and is gone once the deferred
        // deletions run.
        QVERIFY(!alive); // released with the slot
    }

    // Committing on the second view makes it active and stores its display id 22 with the
    // rectangle as lastArea for later repeats.
    void commitAreaRemembersItAndKeepsOnlyTheChosenOverlay()
    {
        CaptureSession *s = startSession();
        s->show();
        QVERIFY(s->windows()[0]->isVisible() && s->windows()[1]->isVisible());
        const QPointer<OverlayWindow> other = s->windows()[0];
        s->commitArea(s->views()[1], QRectF(5, 6, 70, 80));
        QCOMPARE(s->active(), s->views()[1]);
        QVERIFY(CaptureSession::lastArea);
        QCOMPARE(CaptureSession::lastArea->display, std::optional<quint32>(22));
        QCOMPARE(CaptureSession::lastArea->rect, QRectF(5, 6, 70, 80));
        // With a canvas editor to open, the other screen's window is ordered out and goes back
        // to the pool for the next capture; the chosen one keeps its place.
        QVERIFY(!other || !other->isVisible());
        // The list keeps two entries with a null in the other's place, so window indexes still
        // line up with views().
        QCOMPARE(s->windows().size(), 2);
        QVERIFY(!s->windows()[0]);
        QVERIFY(s->windows()[1]->isVisible());
        // The chosen overlay also becomes the key window so it takes keyboard input.
        QVERIFY(s->windows()[1]->isKey());
    }

    // With canvasOf unset no view has a canvas, so finishing a selection cannot open the editor.
    void chosenAreaWithoutCanvasEditorEndsTheCapture()
    {
        const auto canvasEditor = CaptureSession::canvasOf;
        CaptureSession::canvasOf = nullptr;
        CaptureSession *s = startSession();
        s->show();
        s->views()[1]->finish(QRectF(10, 10, 50, 40));
        QVERIFY(log().contains("capture: the canvas is not in this build"));
        // The area is still remembered before the session gives up.
        QCOMPARE(CaptureSession::lastArea->display, std::optional<quint32>(22));
        // The session ends on a later turn of the event loop, hence QTRY.
        QTRY_COMPARE(CaptureSession::currentSession(), nullptr);
        QCOMPARE(apps->activations, QList<RunningApp>{editor()});
        // Restored because initTestCase installs the hook only once for all tests.
        CaptureSession::canvasOf = canvasEditor;
    }

    // The pointer at (-100, 30) lies in screen A, which spans x from -500 to 0, so only that
    // screen gets an overlay.
    void pictureSessionOpensOnTheScreenUnderThePointer()
    {
        const QList<ScreenInfo> screens = {ScreenInfo{11, "A", QRect(-500, 0, 500, 400), 1, QRect()},
                                           ScreenInfo{22, "B", QRect(0, 0, 800, 600), 1, QRect()}};
        const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
        Markup markup;
        markup.shots = {Shot(first, QPointF(0, 0), QSizeF(100, 50), QRectF(0, 0, 100, 50)),
                        Shot(second, QPointF(120, 0), QSizeF(60, 40), QRectF(120, 0, 60, 40))};
        // Inserted out of order; which picture comes first follows the markup's shot order, not
        // the hash.
        const QHash<QUuid, ShotImage> images = {{second, ShotImage{pattern(60, 40), 1}},
                                                {first, ShotImage{pattern(200, 100), 2}}};
        QCursor::setPos(QPoint(-100, 30));
        QStringList opened;
        CaptureSession::openPictures = [&](CaptureSession &session, OverlayView *view, const Markup &m,
                                           const QHash<QUuid, ShotImage> &pictures, const std::optional<QString> &id) {
            opened << QStringLiteral("%1 %2 shots, %3 pictures, %4")
                          .arg(view == session.active()).arg(m.shots.size()).arg(pictures.size()).arg(id.value_or("none"));
        };
        // Built from stored markup and pictures rather than frozen frames; it opens in Canvas
        // mode.
        auto *s = new CaptureSession(markup, images, QStringLiteral("entry-1"), editor(), screens);
        CaptureSession::setCurrentSession(s);
        // By the time the session is in the slot, openPictures has been called once with the
        // active view, both shots, both pictures and the entry id.
        QCOMPARE(opened, QStringList{"1 2 shots, 2 pictures, entry-1"});
        QCOMPARE(s->mode(), OverlayViewHost::Mode::Canvas);
        QCOMPARE(s->windows().size(), 1);
        QCOMPARE(s->windows()[0]->geometry(), QRect(-500, 0, 500, 400));
        QCOMPARE(s->displays(), QList<std::optional<quint32>>{11u});
        QCOMPARE(s->views()[0]->frozen().width(), 200); // the first shot's picture
        // The first shot's picture is 200 pixels wide at scale 2 for a 100 x 50 shot, hence
        // pixelScale 2.0.
        QCOMPARE(s->views()[0]->pixelScale(), 2.0);

        // Without a canvas editor the pictures cannot open: the session says so and goes.
        CaptureSession::openPictures = nullptr;
        // No entry id here, and with openPictures unset the session logs the reason and leaves the
        // slot on a later turn.
        auto *closed = new CaptureSession(markup, images, std::nullopt, editor(), screens);
        CaptureSession::setCurrentSession(closed);
        QVERIFY(log().contains("capture: the canvas is not in this build; the pictures are not opened"));
        QTRY_COMPARE(CaptureSession::currentSession(), nullptr);
    }

    // A further shot for an open canvas: its results go to the parent's canvas.
    void repeatLastArea_data()
    {
        QTest::addColumn<std::optional<quint32>>("display");
        QTest::addColumn<QRectF>("remembered");
        QTest::addColumn<QString>("shot");
        // Expected lines read "addShot <picture size> @<scale> <area origin> <area size>" as the
        // fake canvas records them.
        QTest::newRow("same display") << std::optional<quint32>(22) << QRectF(10, 20, 100, 50)
                                      << "addShot 320x240 @1 10,20 100x50";
        // Display 99 belongs to neither frame, so the first overlay and its 400 x 300 picture take
        // the area.
        QTest::newRow("display gone: first overlay") << std::optional<quint32>(99) << QRectF(10, 20, 100, 50)
                                                     << "addShot 400x300 @1 10,20 100x50";
        QTest::newRow("no display: first overlay") << std::optional<quint32>() << QRectF(0, 0, 50, 50)
                                                    << "addShot 400x300 @1 0,0 50x50";
        // Clipped to the 320 x 240 overlay: 320 - 300 = 20 wide and 240 - 200 = 40 high.
        QTest::newRow("cut to the overlay") << std::optional<quint32>(22) << QRectF(300, 200, 100, 100)
                                            << "addShot 320x240 @1 300,200 20x40";
        // Clipped, only 5 x 100 is left (320 - 315), which the session treats as too little to
        // shoot, so nothing happens.
        QTest::newRow("mostly off: nothing") << std::optional<quint32>(22) << QRectF(315, 10, 100, 100) << "";
    }
    void repeatLastArea()
    {
        QFETCH(std::optional<quint32>, display);
        QFETCH(QRectF, remembered);
        QFETCH(QString, shot);
        // The parent commits and gets the canvas; the child in AddShot mode sends its results to
        // that canvas.
        CaptureSession *parent = startSession();
        parent->commitArea(parent->views()[0], QRectF(0, 0, 50, 50));
        canvasView = parent->views()[0];
        auto *child = new CaptureSession(twoScreens(), editor(), OverlayViewHost::Mode::AddShot);
        parent->setChild(child);
        CaptureSession::lastArea = CaptureSession::LastArea{display, remembered};
        child->show();
        child->repeatLastArea();
        // For the empty case nothing reaches the canvas and the child stays attached.
        if (shot.isEmpty()) {
            QVERIFY(steps.isEmpty());
            QCOMPARE(parent->child(), child);
            return;
        }
        // The canvas is focused before the shot is added to it.
        QCOMPARE(steps, (QStringList{"focusDocument", shot}));
        QVERIFY(child->windows().isEmpty()); // its overlays are hidden and forgotten
        QCOMPARE(parent->child(), nullptr);
        QCOMPARE(parent->windows().size(), 2);
        // The parent keeps its two overlays and stays in the slot after the child is done.
        QCOMPARE(CaptureSession::currentSession(), parent);
    }

    void windowShotGoesToTheParentCanvas()
    {
        CaptureSession *parent = startSession();
        parent->commitArea(parent->views()[0], QRectF(0, 0, 50, 50));
        canvasView = parent->views()[0];
        auto *child = new CaptureSession(twoScreens(), editor(), OverlayViewHost::Mode::AddShot);
        parent->setChild(child);
        // A 300 x 200 picture at scale 2 is placed at the origin as 150 x 100 points.
        child->addWindowShot(pattern(300, 200), 2);
        QCOMPARE(steps, (QStringList{"focusDocument", "addShot 300x200 @2 0,0 150x100"}));
    }

    void escapeDuringFurtherShotBringsTheCanvasBack()
    {
        CaptureSession *parent = startSession();
        parent->commitArea(parent->views()[0], QRectF(0, 0, 50, 50));
        canvasView = parent->views()[0];
        // Hiding the parent for a capture ends editing on its canvas and hides its overlay.
        parent->hideForCapture();
        QCOMPARE(steps, QStringList{"endEditing"});
        QVERIFY(!parent->windows()[0]->isVisible());
        auto *child = new CaptureSession(twoScreens(), editor(), OverlayViewHost::Mode::AddShot);
        parent->setChild(child);
        QPointer<CaptureSession> alive = child;
        // Escape on the parent while a child is attached drops the child and brings the canvas
        // back, instead of ending the parent.
        QVERIFY(parent->cancelSelection());
        QCOMPARE(steps, (QStringList{"endEditing", "focusDocument"}));
        QCOMPARE(parent->child(), nullptr);
        QVERIFY(parent->windows()[0]->isVisible());
        QCOMPARE(CaptureSession::currentSession(), parent);
        flushDeletes();
        QVERIFY(!alive);
    }

    // With no canvas and no child, escape ends the session and reactivates the editor.
    void escapeEndsACapture()
    {
        CaptureSession *s = startSession(OverlayViewHost::Mode::Clipboard);
        QVERIFY(s->cancelSelection());
        QCOMPARE(CaptureSession::currentSession(), nullptr);
        QCOMPARE(apps->activations, QList<RunningApp>{editor()});
        // Once the session has ended there are no overlays left, so escape reports it did nothing.
        QVERIFY(!s->cancelSelection()); // no windows any more
    }

    void windowListForPicking_data()
    {
        QTest::addColumn<bool>("captureSelf");
        QTest::addColumn<QList<quint32>>("ids");
        // A window cut by the display's edge has no id: it is taken from the frozen picture.
        QTest::newRow("others only") << false << QList<quint32>{1, 4, 0};
        QTest::newRow("dev.captureSelf") << true << QList<quint32>{1, 3, 4, 0};
    }
    void windowListForPicking()
    {
        QFETCH(bool, captureSelf);
        QFETCH(QList<quint32>, ids);
        Preferences::shared().setValue(QStringLiteral("dev.captureSelf"), captureSelf);
        const qint64 self = QCoreApplication::applicationPid();
        // Defaults: layer 0, pid 1 (not ours), no alpha value, and an empty last field.
        const auto entry = [](quint32 n, QRectF r, int layer = 0, qint64 pid = 1, std::optional<double> a = {}) {
            return WindowListEntry{n, r, layer, pid, a, {}};
        };
        // Kept on the first view: 1, 3 only with dev.captureSelf, 4 at alpha 0.02, and 8 cut to 80
        // x 50 under id 0; dropped: 2 for its layer, 5 at alpha 0.01, 6 at 39.5 wide, 7 at 20
        // wide, 9 without bounds, and 10 at 10 wide; 7 stays on the second view as 80 x 60.
        fakeWindows->windows = {
            entry(1, QRectF(10, 10, 100, 100)),
            entry(2, QRectF(10, 10, 100, 100), 3),            // kept above the others
            entry(3, QRectF(20, 20, 100, 100), 0, self),      // our own
            entry(4, QRectF(30, 30, 100, 100), 0, 1, 0.02),
            entry(5, QRectF(30, 30, 100, 100), 0, 1, 0.01),   // nearly transparent
            entry(6, QRectF(30, 30, 39.5, 100)),              // too narrow
            entry(7, QRectF(380, 50, 100, 60)),               // 20 x 60 on the first, 80 x 60 on the second
            entry(8, QRectF(-20, 250, 100, 60)),              // cut to 80 x 50 on the first
            WindowListEntry{9, std::nullopt, 0, 1, {}, {}},   // no bounds
            entry(10, QRectF(390, 250, 100, 60)),             // 10 x 50 and 90 x 0 after cutting
        };
        CaptureSession *s = startSession();
        s->loadWindowList();
        // List order follows the window list's order; 0 marks a window cut by the display's edge.
        QCOMPARE(s->views()[0]->windowIds(), ids);
        QCOMPARE(s->views()[0]->windowRects().first(), QRectF(10, 10, 100, 100));
        QCOMPARE(s->views()[0]->windowRects().last(), QRectF(0, 250, 80, 50));
        QCOMPARE(s->views()[1]->windowIds(), QList<quint32>{0});
        // Window 7 starts 20 points left of the second frame, so in its local points it sits at x
        // 0, 80 wide.
        QCOMPARE(s->views()[1]->windowRects(), QList<QRectF>{QRectF(0, 50, 80, 60)});
    }

    // Monitors at 2 and 1 side by side: Qt's points jump at the border (the first monitor's 800
    // pixels are 400 points, the second starts at 800), so each view takes the windows from
    // their pixels at its own scale. A window across the border is in both views, each time cut
    // to that monitor; one on the second monitor alone keeps its id.
    void windowListAcrossMonitorsOfTwoScales()
    {
        // The first monitor is 400 x 300 points at scale 2, that is 800 x 600 pixels, and the
        // second starts at pixel 800 at scale 1.
        FrozenFrame a = frame(QRect(0, 0, 400, 300), 11, 2);
        a.screen.pixelRect = QRect(0, 0, 800, 600);
        FrozenFrame b = frame(QRect(800, 0, 320, 240), 22, 1);
        b.screen.pixelRect = QRect(800, 0, 320, 240);
        // Bounds as the window list gives them: from the pixels at the scale of the monitor
        // that holds the window's centre.
        fakeWindows->windows = {
            WindowListEntry{1, QRectF(700, 100, 200, 100), 0, 1, {}, QRect(700, 100, 200, 100)},
            WindowListEntry{2, QRectF(900, 10, 100, 100), 0, 1, {}, QRect(900, 10, 100, 100)},
        };
        auto *s = new CaptureSession({a, b}, editor(), OverlayViewHost::Mode::Clipboard);
        CaptureSession::setCurrentSession(s);
        s->loadWindowList();
        // Window 1 covers pixels 700 to 800 on the first monitor; halved, that is 50 points wide
        // at x 350, and y 100 halves to 50.
        QCOMPARE(s->views()[0]->windowRects(), QList<QRectF>{QRectF(350, 50, 50, 50)});
        QCOMPARE(s->views()[0]->windowIds(), QList<quint32>{0});
        // On the second monitor window 1 keeps pixels 800 to 900, that is local x 0, and window 2
        // at pixel 900 lands at local x 100.
        QCOMPARE(s->views()[1]->windowRects(), (QList<QRectF>{QRectF(0, 100, 100, 100), QRectF(100, 10, 100, 100)}));
        QCOMPARE(s->views()[1]->windowIds(), (QList<quint32>{0, 2}));
        // Picked on the first monitor: its own 100 x 100 pixels of the window.
        QImage frozen = s->views()[0]->frozen();
        // A device pixel ratio of 1 makes copy() below work in pixels, so 700, 100 names the same
        // region as the 350, 50 points.
        frozen.setDevicePixelRatio(1);
        // In Clipboard mode, finishing on the picked rectangle copies it and ends the session.
        s->views()[0]->finish(s->views()[0]->windowRects().first());
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(QImage::fromData(data->data("image/png"), "png").convertToFormat(QImage::Format_RGB32),
                 frozen.copy(700, 100, 100, 100).convertToFormat(QImage::Format_RGB32));
    }

    void copyAreaPutsThePixelsOnTheClipboard()
    {
        // Clipboard mode, so the area goes to the clipboard rather than a canvas.
        CaptureSession *s = startSession(OverlayViewHost::Mode::Clipboard);
        const QImage frozen = s->views()[0]->frozen();
        s->copyArea(s->views()[0], QRectF(100, 100, 200, 150));
        // The session ends at once; the bytes are made meanwhile and a read waits for them.
        QCOMPARE(CaptureSession::currentSession(), nullptr);
        QCOMPARE(apps->activations.size(), 1);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        // The clipboard carries both PNG and TIFF, and both must hold the same pixels.
        QVERIFY(data && data->hasFormat("image/png") && data->hasFormat("image/tiff"));
        const QImage png = QImage::fromData(data->data("image/png"), "png").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(png, frozen.copy(100, 100, 200, 150).convertToFormat(QImage::Format_RGB32));
        const QImage tiff = QImage::fromData(data->data("image/tiff"), "tiff").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(tiff, png);
        QVERIFY(log().contains("export: clipboard 200x150"));
        // The toast appears only once the bytes exist, so the test polls for it.
        QTRY_COMPARE(toastText(), QStringLiteral("Copied  200 × 150"));
    }

    void copyAreaOutsideThePictureKeepsTheSession()
    {
        CaptureSession *s = startSession(OverlayViewHost::Mode::Clipboard);
        // The rectangle lies wholly outside the 400 x 300 picture, so nothing is copied and the
        // session keeps going.
        s->copyArea(s->views()[0], QRectF(500, 500, 20, 20));
        QCOMPARE(CaptureSession::currentSession(), s);
        QCOMPARE(s->windows().size(), 2);
        QVERIFY(apps->activations.isEmpty());
    }

    void toastSizeIsInPixels()
    {
        // The toast comes once the bytes are made, after the session has ended and gone.
        auto *s = new CaptureSession({frame(QRect(0, 0, 800, 600), 1, 2)}, std::nullopt, OverlayViewHost::Mode::Clipboard);
        CaptureSession::setCurrentSession(s);
        // A 1600 x 1200 picture at scale 2 fills the 800 x 600 screen; the toast reports pixels,
        // not points.
        s->copyWindowImage(pattern(1600, 1200), 2);
        QTRY_COMPARE(toastText(), QStringLiteral("Copied  1600 × 1200"));
    }

    void dragOut_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("ends");
        QTest::newRow("not dropped") << false << 1 << false;
        QTest::newRow("dropped, one page") << true << 1 << true;
        // With two pages on the canvas the session stays open after a drop, and only the dragged
        // page is marked done.
        QTest::newRow("dropped, two pages") << true << 2 << false;
    }
    void dragOut()
    {
        QFETCH(bool, dropped);
        QFETCH(int, pages);
        QFETCH(bool, ends);
        CaptureSession *s = startSession();
        s->commitArea(s->views()[0], QRectF(0, 0, 50, 50));
        canvasView = s->views()[0];
        canvas->pages = pages;
        // Dimmed before the drag ends, so a session that stays can be seen to restore full
        // opacity.
        s->windows()[0]->setWindowOpacity(0.2);
        s->dragOutFinished(dropped);
        QCOMPARE(CaptureSession::currentSession() == nullptr, ends);
        QCOMPARE(steps.contains("markDone"), dropped);
        // "Dropped" waits for the receiver to have the file, which the dragged file tells.
        QVERIFY(toastText() != "Dropped");
        if (!ends)
            QCOMPARE(s->windows()[0]->windowOpacity(), 1.0);
    }

    void frontChangesAreLogged()
    {
        double now = 100;
        // The session reads time from this clock, so the front changes below happen 0 and 2
        // seconds after 100.
        CaptureSession::setClockForTesting([&] { return now; });
        CaptureSession *s = startSession();
        s->watchFrontApp();
        QVERIFY(apps->watching);
        // Same pid as this process, so bringing it to the front is not logged as another app.
        apps->bringToFront(RunningApp{5, QCoreApplication::applicationPid(), "Self", "self"});
        now += 2;
        // The name is empty, so the log uses the second field; the next app, with both empty, is
        // logged as "?".
        apps->bringToFront(RunningApp{6, 99, "", "org.example.Viewer"});
        apps->bringToFront(RunningApp{7, 98, "", ""});
        QTRY_VERIFY(log().contains("in front: ?"));
        const QString text = log();
        QVERIFY(!text.contains("in front: Self"));
        QVERIFY(text.contains("in front: org.example.Viewer"));
        QVERIFY(!text.contains("took the front back")); // 2 s after: only logged
        // Reset so later tests read the real clock again.
        CaptureSession::setClockForTesting({});
    }

    // Within 1.5 s of the canvas coming up, and only while no key or button was pressed since.
    void frontTakenBackInTheFirstMomentsOnly_data()
    {
        QTest::addColumn<double>("sinceCanvas");
        QTest::addColumn<double>("sinceInput");
        QTest::addColumn<bool>("takenBack");
        // sinceInput is the time since the last key or button; a value larger than sinceCanvas
        // means that input came before the canvas.
        QTest::newRow("at once") << 0.0 << 1000.0 << true;
        QTest::newRow("just within") << 1.49 << 1000.0 << true;
        QTest::newRow("at 1.5 s") << 1.5 << 1000.0 << false;
        QTest::newRow("later") << 2.0 << 1000.0 << false;
        // A key 0.2 s ago came after the canvas came up 0.5 s ago, so the front is not taken back.
        QTest::newRow("a key pressed since") << 0.5 << 0.2 << false;
        QTest::newRow("last key before it came up") << 0.5 << 0.6 << true;
        // A negative time since the canvas is treated as outside the window.
        QTest::newRow("clock went back") << -0.1 << 1000.0 << false;
    }
    void frontTakenBackInTheFirstMomentsOnly()
    {
        QFETCH(double, sinceCanvas);
        QFETCH(double, sinceInput);
        QFETCH(bool, takenBack);
        QCOMPARE(CaptureSession::takesFrontBack(sinceCanvas, sinceInput), takenBack);
    }

    void canvasOpenedLogsTheFrontApplicationAndWatches()
    {
        apps->front = editor();
        apps->watching = false;
        Preferences::shared().setValue(QStringLiteral("dock.hidden"), true);
        // Preset to accessory to see the session switch the taskbar icon back on.
        TaskbarPolicy::setPolicy(ActivationPolicy::accessory);
        CaptureSession *s = startSession();
        // Logs the front app by name, starts watching front changes, and shows the taskbar icon
        // although dock.hidden is set.
        s->canvasOpened();
        QVERIFY(log().contains("canvas opened (in front: Editor)"));
        QVERIFY(apps->watching);
        QCOMPARE(TaskbarPolicy::policy(), ActivationPolicy::regular); // shown while a session exists
    }

    // While the self-check drives the application nothing takes the keyboard or the front, and
    // the taskbar is left alone.
    void selfCheckKeepsOutOfTheWay()
    {
        SelfCheckFlag::set(true);
        apps->watching = false;
        Preferences::shared().setValue(QStringLiteral("dock.hidden"), true);
        CaptureSession *s = startSession();
        s->show();
        // Each overlay stays at the bottom, refuses focus and is never key.
        for (OverlayWindow *w : s->windows()) {
            QVERIFY(!w->isKey());
            QVERIFY(w->windowFlags() & Qt::WindowStaysOnBottomHint);
            QVERIFY(w->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        }
        s->watchFrontApp();
        QVERIFY(!apps->watching);
        s->end(false);
        // dock.hidden is true, yet the policy stays regular because the self-check leaves it
        // alone.
        QCOMPARE(TaskbarPolicy::policy(), ActivationPolicy::regular);
        // init does not reset this flag, so the test clears it itself.
        SelfCheckFlag::set(false);
    }

    void closingRunsOnUserCloseInstead()
    {
        OverlayWindow window(QRect(0, 0, 200, 100));
        int closes = 0;
        window.onUserClose = [&] { ++closes; };
        window.orderFrontRegardless();
        // With onUserClose set, close() is refused, the callback runs once instead, and the window
        // stays shown.
        QVERIFY(!window.close());
        QCOMPARE(closes, 1);
        QVERIFY(window.isVisible());
        window.onUserClose = nullptr;
        // Without the callback the close goes through as usual.
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
    }

    void taskbarPolicyFollowsTheSession_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("dock.hidden on") << true;
        QTest::newRow("dock.hidden off") << false;
    }
    void taskbarPolicyFollowsTheSession()
    {
        QFETCH(bool, hidden);
        Preferences::shared().setValue(QStringLiteral("dock.hidden"), hidden);
        // With no session, the policy follows dock.hidden alone.
        CaptureSession::updateDockIcon();
        QCOMPARE(TaskbarPolicy::policy(), hidden ? ActivationPolicy::accessory : ActivationPolicy::regular);
        CaptureSession *s = startSession();
        CaptureSession::updateDockIcon();
        // Any existing session forces the regular policy, whatever the preference says.
        QCOMPARE(TaskbarPolicy::policy(), ActivationPolicy::regular);
        s->end(false);
        // Ending the session brings the policy back in line with the preference.
        QCOMPARE(TaskbarPolicy::policy(), hidden ? ActivationPolicy::accessory : ActivationPolicy::regular);
    }

};

QUILLET_TEST_MAIN(TestSession)
#include "tst_session.moc"
