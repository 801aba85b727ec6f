/*
 * Tests the onboarding window through a WelcomeFixture that holds the controller, model and QML
 * window along with controllable collaborators (scheduler, permissions, hot-key center, grabber,
 * login item) and counters of offers, registrations, toasts and legal links. A message handler
 * installed once collects every warning from the QML engine, and cleanup fails the test that
 * produced one, after the fixture is destroyed. Each test makes a fresh fixture, usually builds it
 * with make() (sometimes with a staged state) and shows it. It then drives the model or sends keys
 * and clicks, and reads items by objectName. The pure functions headerRegion and fitOnScreen are
 * checked from data tables.
 */
#include "TestEnv.h"
#include "WelcomeFixture.h"
#include "settings/HeaderWindow.h"

#include <QImage>

using Step = WelcomeModel::Step;
using Region = OnboardingWindowController::HeaderRegion;
Q_DECLARE_METATYPE(OnboardingWindowController::HeaderRegion)

namespace {
// Warnings since the last init; global because the handler is a plain function.
QStringList qmlWarnings;
// The handler that was active before, to which every message is still passed.
QtMessageHandler previousHandler = nullptr;

// Every warning of the QML engine fails the test that caused it.
void watchWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info are ignored; a message counts when its category starts with qt.qml or its
    // text names a .qml file.
    if (type != QtDebugMsg && type != QtInfoMsg
        && (QByteArray(context.category).startsWith("qt.qml") || message.contains(QLatin1String(".qml"))))
        qmlWarnings << message;
    previousHandler(type, context, message);
}
} // namespace

class TestOnboardingWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<WelcomeFixture> f;

    // Searches below in, or below the window's root when in is null; a miss only prints a warning,
    // which is not a QML one, so the caller's check decides the outcome.
    QQuickItem *item(const QString &name, QQuickItem *in = nullptr)
    {
        QQuickItem *hit = findItem(in ? in : f->window().rootObject(), name);
        if (!hit)
            qWarning("no item %s", qPrintable(name));
        return hit;
    }
    QString text(const QString &name, QQuickItem *in = nullptr)
    {
        QQuickItem *i = item(name, in);
        // An empty string when the item is missing, so a text comparison fails with a readable
        // value.
        return i ? i->property("text").toString() : QString();
    }
    // Step rows are named step0 to step3 by index.
    QQuickItem *step(int n) { return item(QStringLiteral("step%1").arg(n)); }
    // The item's name, after its step row's ("step2/recordButton") when it lies in one.
    static QString nameOf(QQuickItem *item)
    {
        // The nearest ancestor whose name starts with step wins, e.g. a recordButton inside step2
        // gives "step2/recordButton".
        if (!item)
            return QString();
        for (QQuickItem *p = item->parentItem(); p; p = p->parentItem())
            if (p->objectName().startsWith(QLatin1String("step")))
                return p->objectName() + QLatin1Char('/') + item->objectName();
        return item->objectName();
    }
    // Whether a focus ring shows on the item (drawn by the item or its background).
    static bool ringShown(QQuickItem *item)
    {
        // Breadth first over children plus the background and indicator items; the first item with
        // both a shown and a gap property is taken as the ring and its visibility is the answer;
        // none found means no ring.
        QList<QQuickItem *> todo = item->childItems();
        if (QQuickItem *background = item->property("background").value<QQuickItem *>())
            todo << background;
        if (QQuickItem *indicator = item->property("indicator").value<QQuickItem *>())
            todo << indicator;
        while (!todo.isEmpty()) {
            QQuickItem *i = todo.takeFirst();
            if (i->property("shown").isValid() && i->property("gap").isValid())
                return i->isVisible();
            todo << i->childItems();
        }
        return false;
    }
    void focusOn(const QString &name)
    {
        const QStringList parts = name.split(QLatin1Char('/'));
        // "row/name" is looked up inside that row, a plain name anywhere; the Tab reason makes
        // focus look like keyboard focus.
        QQuickItem *i = parts.size() == 2 ? item(parts[1], item(parts[0])) : item(name);
        QVERIFY(i);
        i->forceActiveFocus(Qt::TabFocusReason);
    }
    QList<bool> openCards()
    {
        QList<bool> open;
        // One entry per step row, true where the row's openCard is shown.
        for (int n = 0; n < 4; ++n)
            open << shown(item(QStringLiteral("openCard"), step(n)));
        return open;
    }
    void showWindow()
    {
        f->controller->show();
        // Waits for exposure so later geometry and focus checks see a mapped window.
        QVERIFY(QTest::qWaitForWindowExposed(&f->window()));
    }

private slots:
    // Installed once for the run; watchWarnings keeps forwarding to the handler returned here.
    void initTestCase() { previousHandler = qInstallMessageHandler(watchWarnings); }
    void init()
    {
        qmlWarnings.clear();
        f = std::make_unique<WelcomeFixture>();
    }
    void cleanup()
    {
        // The fixture is destroyed before the check so warnings raised during teardown also count.
        f.reset();
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join(QLatin1Char('\n'))));
    }

    void stagedFreshOpensTheFirstRow()
    {
        // The "fresh" stage opens only the first row and offers "Finish later" as a plain button.
        f->make().stage(QStringLiteral("fresh"));
        showWindow();
        QCOMPARE(openCards(), QList<bool>({true, false, false, false}));
        QCOMPARE(text(QStringLiteral("finishButton")), QStringLiteral("Finish later"));
        QVERIFY(!item(QStringLiteral("finishButton"))->property("prominent").toBool());
        QVERIFY(shown(item(QStringLiteral("previewBadge"))));
        // With the badge shown the footer's button still keeps the window's right margin.
        QQuickItem *button = item(QStringLiteral("finishButton"));
        const QRectF inWindow = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        // The button's right edge in scene coordinates must keep the 28 px margin, with half a
        // pixel for rounding.
        QVERIFY2(inWindow.right() <= f->window().width() - 28 + 0.5, qPrintable(QString::number(inWindow.right())));
        QCOMPARE(text(QStringLiteral("availability"), step(0)), Permissions::waylandReason());
        QCOMPARE(text(QStringLiteral("markerText"), step(1)), QStringLiteral("2"));
        // Staged answers hold against the real ones for the controller's life.
        f->scheduler.advance(3);
        QVERIFY(!f->model().screen());
    }

    void availableFacilitiesOpenTheShortcutStep()
    {
        // With no shortcut set, the first open card is the shortcut step at index 2.
        f->center->setShortcut(std::nullopt, CaptureAction::areaToCanvas);
        f->make();
        showWindow();
        QCOMPARE(openCards(), QList<bool>({false, false, true, false}));
        QCOMPARE(text(QStringLiteral("note"), step(0)), QStringLiteral("Available"));
        QCOMPARE(text(QStringLiteral("note"), step(2)), QStringLiteral("Not set yet"));
        QCOMPARE(text(QStringLiteral("recordButton")), QStringLiteral("Record"));
        QCOMPARE(text(QStringLiteral("finishButton")), QStringLiteral("Done"));
        QVERIFY(!shown(item(QStringLiteral("previewBadge"))));

        // Recording Ctrl+Alt+5 ticks the step and opens the next one.
        f->model().toggleRecording();
        QVERIFY(f->model().recording());
        QCOMPARE(text(QStringLiteral("recordButton")), QStringLiteral("Cancel"));
        QCOMPARE(text(QStringLiteral("fieldText")), QStringLiteral("Press the keys you want"));
        // Modifiers are pressed one at a time, so the model reports them as held in order before
        // the final key completes the recording.
        QTest::keyPress(&f->window(), Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(&f->window(), Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(f->model().held(), QStringList({"Ctrl", "Alt"}));
        QTest::keyClick(&f->window(), Qt::Key_5, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!f->model().recording());
        // The grab is held with the Command and Option flags for Ctrl and Alt.
        QVERIFY(f->grabber.holds(KeyCode::Digit5, EventFlag::Command | EventFlag::Option));
        // Steps 0 to 2 are ticked and step 3 opens, its text naming the recorded keys.
        QCOMPARE(f->model().ticks(), QList<bool>({true, true, true, false}));
        QCOMPARE(openCards(), QList<bool>({false, false, false, true}));
        QCOMPARE(text(QStringLiteral("tryText"), step(3)),
                 QStringLiteral("Press Ctrl+Alt+5, drag over something, draw an arrow and type. Ctrl+C copies and closes."));
    }

    void aRefusalAndAClash()
    {
        f->make();
        f->model().setChosen(Step::shortcut);
        showWindow();
        f->model().toggleRecording();
        // A letter without modifiers is refused, and the explanation shows the refusal text.
        QTest::keyClick(&f->window(), Qt::Key_B);
        QCOMPARE(text(QStringLiteral("explanation")), ShortcutRecorder::refusalText());
        // The desktop's own screenshot keys: stored, not working, the take-over offered at once.
        QTest::keyClick(&f->window(), Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f->model().status().kind, HotKeyCenter::Status::system);
        QCOMPARE(f->model().current(), Step::shortcut);
        // The offer is scheduled rather than made inline: none before the scheduler runs its
        // zero-delay task, one after.
        QCOMPARE(f->offered, 0);
        f->scheduler.advance(0);
        QCOMPARE(f->offered, 1);
        QCOMPARE(text(QStringLiteral("note"), step(2)), QStringLiteral("The system uses this shortcut"));
        QCOMPARE(text(QStringLiteral("takeOverButton")), QStringLiteral("Use Ctrl+Shift+3 for Quillet™…"));
        QVERIFY(text(QStringLiteral("explanation")).contains(QStringLiteral("“Save picture of screen as a file”")));
    }

    void closingSetsBothPreferences_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("finish") << true;
        QTest::newRow("window manager") << false;
    }
    void closingSetsBothPreferences()
    {
        QFETCH(bool, byButton);
        // The "done:8" stage is checked after reopening: melt 8, captured and staged.
        f->make().stage(QStringLiteral("done:8"));
        showWindow();
        // A capture hides our windows for a moment: that is no closing.
        f->window().hide();
        f->window().show();
        QVERIFY(f->controller->isVisible());
        QVERIFY(!Preferences::shared().boolValue(QStringLiteral("onboarding.done")));
        // Recording is started so closing must also stop it.
        f->model().toggleRecording();
        if (byButton)
            f->model().finish();
        else
            f->window().close();
        // The finish button and a window-manager close both hide the controller, stop recording
        // and store both preferences as true.
        QVERIFY(!f->controller->isVisible());
        QVERIFY(!f->model().recording());
        QCOMPARE(Preferences::shared().boolValue(QStringLiteral("onboarding.done")), true);
        QCOMPARE(Preferences::shared().boolValue(QStringLiteral("onboarding.permissionsSeen")), true);
        // Reopening keeps what the model had.
        showWindow();
        QCOMPARE(f->model().melt(), 8);
        QVERIFY(f->model().captured());
        QVERIFY(f->model().staged());
    }

    void pollingPermissions()
    {
        f->permissions->screenAnswer = {false, Permissions::waylandReason()};
        f->make();
        showWindow();
        // Baseline of shortcut registrations taken once the window is shown.
        const int shows = f->registrations;
        // The first tick only records what it saw.
        f->scheduler.advance(1);
        QCOMPARE(f->registrations, shows);
        // Unchanged: nothing.
        f->scheduler.advance(1);
        QCOMPARE(f->registrations, shows);
        // Newly available: the window comes forward (and registers the shortcuts again).
        f->permissions->screenAnswer = {true, {}};
        f->scheduler.advance(1);
        QVERIFY(f->model().screen());
        QCOMPARE(f->registrations, shows + 1);
        // Withdrawn: only refreshed.
        f->permissions->screenAnswer = {false, Permissions::waylandReason()};
        f->scheduler.advance(1);
        QVERIFY(!f->model().screen());
        QCOMPARE(f->registrations, shows + 1);
        // While recording nothing is asked.
        f->model().toggleRecording();
        // Three ticks while recording ask for no permissions at all.
        const int asked = f->permissions->asked;
        f->scheduler.advance(3);
        QCOMPARE(f->permissions->asked, asked);
        f->model().toggleRecording();
        // Closed: no more ticks.
        f->window().close();
        // After closing, the ticks stop asking too.
        const int askedClosed = f->permissions->asked;
        f->scheduler.advance(3);
        QCOMPARE(f->permissions->asked, askedClosed);
    }

    void heightFollowsTheContent()
    {
        f->make();
        const int h = f->window().height();
        // Before showing, the window is already taller than 400 px.
        QVERIFY(h > 400);
        f->window().setPosition(100, 150);
        // 0.4 px more rounds to the same integer height, so no resize; 20 px more resizes while
        // the top stays at y 150.
        f->model().reportHeight(h + 0.4);
        QCOMPARE(f->window().height(), h);
        f->model().reportHeight(h + 20);
        QCOMPARE(f->window().height(), h + 20);
        QCOMPARE(f->window().y(), 150);
        // Opening another card changes the content's height, and the window follows.
        showWindow();
        const int before = f->window().height();
        f->model().setChosen(Step::screen);
        QTRY_VERIFY(f->window().height() != before);
        // After a card change the height settles at the rounded implicit height of the QML root.
        QTRY_COMPARE(f->window().height(), qRound(f->window().rootObject()->implicitHeight()));
    }

    void headerRegions_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<Region>("region");
        // Points probe the edges: y 259 still hits the mascot and y 300 below it is a gap, while y
        // 350 and y 399 lie in the steps strip.
        QTest::newRow("mascot top") << QPointF(230, 5) << Region::mascot;
        QTest::newRow("mascot lower edge") << QPointF(40, 259) << Region::mascot;
        QTest::newRow("beside the mascot") << QPointF(10, 100) << Region::none;
        QTest::newRow("gap under the mascot") << QPointF(230, 300) << Region::none;
        QTest::newRow("steps strip") << QPointF(230, 350) << Region::steps;
        QTest::newRow("strip's bottom") << QPointF(5, 399) << Region::steps;
    }
    void headerRegions()
    {
        QFETCH(QPointF, point);
        // QTEST compares against the "region" column by name.
        QTEST(OnboardingWindowController::headerRegion(point), "region");
    }

    // The header is drawn in the window's top band: a click on the mascot melts it, one beside
    // it does nothing; the mascot takes the keys too.
    void headerInTheBand()
    {
        f->make().stage(QStringLiteral("access"));
        showWindow();
        QQuickItem *band = item(QStringLiteral("headerBand"));
        QVERIFY(shown(band));
        const double s = f->model().headerScale();
        // The band is 230 px tall at scale 1.
        QCOMPARE(band->height(), 230 * s);
        // The whole quill (its tip 97 below the header's top at stage 0) is inside the window.
        QQuickItem *quill = item(QStringLiteral("quill3"));
        // 15 + 82 = 97 below the quill's origin is its tip; mapped to the scene it must not lie
        // above the window top beyond half a pixel.
        QVERIFY(quill && quill->mapToScene(QPointF(0, 15 + 82)).y() >= -0.5);
        // A click at the band's centre, 100 scaled px down, hits the mascot and melt becomes 4; a
        // click 10 px from the left edge hits nothing.
        QTest::mouseClick(&f->window(), Qt::LeftButton, {}, band->mapToScene(QPointF(band->width() / 2, 100 * s)).toPoint());
        QCOMPARE(f->model().melt(), 4);
        QTest::mouseClick(&f->window(), Qt::LeftButton, {}, band->mapToScene(QPointF(10, 100 * s)).toPoint());
        QCOMPARE(f->model().melt(), 4);
        // With the mascot focused, Space and Return take melt from 4 to 6.
        item(QStringLiteral("mascotKey"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&f->window(), Qt::Key_Space);
        QTest::keyClick(&f->window(), Qt::Key_Return);
        QCOMPARE(f->model().melt(), 6);
    }

    void fitOnScreen_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("tallest");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("top");
        // Room for the header's rise (111 and a gap of 12) where the screen has it.
        QTest::newRow("1440 x 900") << QRect(0, 0, 1440, 900) << 705.0 << 758.0 << 1.0 << 123;
        // Centred: (1440 − 705) / 2 = 367.5, kept as 367, which leaves far more than the 123 px
        // the header needs.
        QTest::newRow("tall screen: centred") << QRect(0, 0, 2560, 1440) << 705.0 << 758.0 << 1.0 << 367;
        // Less room than that: the tallest step still fits below the top.
        QTest::newRow("1366 x 768") << QRect(0, 0, 1366, 768) << 705.0 << 758.0 << 1.0 << 10;
        // Shorter than the tallest step: the header shrinks until it fits.
        QTest::newRow("1366 x 768 under a panel") << QRect(0, 32, 1366, 736) << 705.0 << 758.0 << (736 - 528) / 230.0 << 32;
        // The tallest state of 810 leaves 810 − 230 = 580 below the header, so scale = (768 − 580)
        // / 230 ≈ 0.817 and top 0; the row above gives (736 − 528) / 230 ≈ 0.904 with top at the
        // panel's 32.
        QTest::newRow("take-over offered") << QRect(0, 0, 1366, 768) << 758.0 << 810.0 << (768 - 580) / 230.0 << 0;
        // An area offset to the right gives the same scale and top as the first row.
        QTest::newRow("second monitor") << QRect(1366, 0, 1440, 900) << 705.0 << 758.0 << 1.0 << 123;
        // Too short even for the smallest header: it starts at the top.
        QTest::newRow("1024 x 500") << QRect(0, 0, 1024, 500) << 705.0 << 758.0 << 0.4 << 0;
    }
    void fitOnScreen()
    {
        QFETCH(QRect, area);
        QFETCH(double, height);
        QFETCH(double, tallest);
        QFETCH(double, scale);
        QFETCH(int, top);
        const OnboardingWindowController::Fit fit = OnboardingWindowController::fitOnScreen(area, height, tallest);
        QVERIFY2(qAbs(fit.scale - scale) < 0.001, qPrintable(QString::number(fit.scale)));
        QCOMPARE(fit.top, top);
        // Above the 0.4 floor the tallest step must end inside the area, e.g. 32 + 758 − 230 ×
        // 0.096 ≈ 768 ≤ 767 + 1.5; at the floor it cannot fit, so no check.
        if (scale > 0.4)
            QVERIFY(fit.top + tallest - 230 * (1 - fit.scale) <= area.bottom() + 1.5);
    }

    // A second show of a visible window leaves it where it is.
    void secondShowDoesNotMove()
    {
        f->make();
        showWindow();
        const QPoint placed = f->window().position();
        // show() on an already visible window does not place it again.
        f->controller->show();
        QCOMPARE(f->window().position(), placed);
    }

    // The window's first frame has its final size: nothing grows after it is drawn.
    void firstFrameIsFinal()
    {
        f->make();
        // The screen card is opened before the first show, and the height of every swapped frame
        // is recorded.
        f->model().setChosen(Step::screen);
        QList<int> framed;
        QObject::connect(&f->window(), &QQuickWindow::frameSwapped, &f->window(),
                         [this, &framed] { framed << f->window().height(); });
        f->controller->show();
        QTRY_VERIFY(!framed.isEmpty());
        QQuickItem *root = f->window().rootObject();
        QTRY_COMPARE(f->model().height(), root->implicitHeight());
        // The first frame already has the rounded implicit height and the window keeps it, so
        // nothing grows on screen.
        QCOMPARE(framed.first(), qRound(root->implicitHeight()));
        QCOMPARE(f->window().height(), framed.first());
    }

    // Tab reaches every control of the window, each with its ring; Space or Return opens a
    // closed card and the keys follow into it.
    void keyboard()
    {
        f->make();
        showWindow();
        QCOMPARE(f->model().openStep(), Step::tryIt);
        QStringList reached;
        // 12 Tabs over a 10-stop cycle: the last two must wrap to the first two, so the chain is
        // closed.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(&f->window(), Qt::Key_Tab);
            QQuickItem *focus = f->window().activeFocusItem();
            QVERIFY(focus);
            QVERIFY2(ringShown(focus), qPrintable(nameOf(focus)));
            reached << nameOf(focus);
        }
        // Closed cards of steps 0 to 2 take focus themselves; in the open step 3 focus goes to its
        // takeShot control.
        const QStringList cycle = {"mascotKey", "step0/closedCard", "step1/closedCard", "step2/closedCard",
                                   "step3/takeShot", "loginBox", "finishButton", "termsLink", "privacyLink",
                                   "closeButton"};
        QCOMPARE(reached.mid(0, cycle.size()), cycle);
        QCOMPARE(reached.mid(cycle.size()), cycle.mid(0, 2));

        // Space on the shortcut card opens it, and the keys are on its button.
        focusOn(QStringLiteral("step2/closedCard"));
        QTest::keyClick(&f->window(), Qt::Key_Space);
        QCOMPARE(f->model().openStep(), Step::shortcut);
        // QTRY waits for focus to move into the opened card, onto its record button.
        QTRY_COMPARE(nameOf(f->window().activeFocusItem()), QStringLiteral("step2/recordButton"));
        QTest::keyClick(&f->window(), Qt::Key_Return);
        QVERIFY(f->model().recording());
        // Escape only cancels recording; the window stays open.
        QTest::keyClick(&f->window(), Qt::Key_Escape);
        QVERIFY(!f->model().recording());
        QVERIFY(f->controller->isVisible());
        // Return on a card without controls opens it and keeps the keys on the card.
        focusOn(QStringLiteral("step0/closedCard"));
        QTest::keyClick(&f->window(), Qt::Key_Return);
        QCOMPARE(f->model().openStep(), Step::screen);
        // A card without controls keeps focus on itself, now its open card, which still shows a
        // ring.
        QTRY_COMPARE(nameOf(f->window().activeFocusItem()), QStringLiteral("step0/openCard"));
        QVERIFY(ringShown(f->window().activeFocusItem()));
        QVERIFY(f->controller->isVisible());
        // Space on the checkbox ticks it; Return on the close button closes the window.
        focusOn(QStringLiteral("loginBox"));
        QTest::keyClick(&f->window(), Qt::Key_Space);
        QVERIFY(f->model().login());
        focusOn(QStringLiteral("closeButton"));
        QTest::keyClick(&f->window(), Qt::Key_Return);
        QVERIFY(!f->controller->isVisible());
    }

    void loginSwitch()
    {
        f->make();
        showWindow();
        // Turning the login item on reaches the fixture's item, and the model reports it on.
        f->model().setLogin(true);
        QVERIFY(f->login->enabled);
        QVERIFY(f->model().login());
        // With a failure set, turning it off fails: the toast prefixes "Could not change: " and
        // the model stays on.
        f->login->failure = QStringLiteral("the autostart folder is read-only");
        f->model().setLogin(false);
        QCOMPARE(f->toasts, QStringList(QStringLiteral("Could not change: the autostart folder is read-only")));
        QVERIFY(f->model().login());
    }

    void shotTakenAndAgreementLinks()
    {
        f->make();
        showWindow();
        f->model().setChosen(Step::screen);
        // Marking a shot taken sets captured and clears the chosen step.
        f->controller->markShotTaken();
        QVERIFY(f->model().captured());
        QVERIFY(!f->model().chosen());
        // Emitting each link's activated signal stands for a click; the paths arrive in that
        // order.
        QMetaObject::invokeMethod(item(QStringLiteral("termsLink")), "activated");
        QMetaObject::invokeMethod(item(QStringLiteral("privacyLink")), "activated");
        QCOMPARE(f->legal, QStringList({"/terms/", "/privacy/"}));
    }

    void snapshotHasTheMargins()
    {
        f->make();
        const QByteArray png = f->controller->pngSnapshot();
        const QImage picture = QImage::fromData(png, "PNG");
        QVERIFY(!picture.isNull());
        const QSize window = f->window().size();
        // The snapshot is 80 px wider and 80 + 111 px taller than the window, the 111 being the
        // header's rise.
        QCOMPARE(picture.size(), QSize(window.width() + 80, window.height() + 111 + 80));
        // A pixel 5 px from the bottom-left corner lies in the margin; only its red and green are
        // checked.
        const QColor margin = picture.pixelColor(5, picture.height() - 5);
        QCOMPARE(margin.red(), 18);
        QCOMPARE(margin.green(), 18);
        // Inside the window area: its background.
        QCOMPARE(picture.pixelColor(60, picture.height() - 60), QColor(0x1F, 0x1F, 0x23));
    }
};

QUILLET_QUICK_TEST_MAIN(TestOnboardingWindow)
#include "tst_onboardingwindow.moc"
