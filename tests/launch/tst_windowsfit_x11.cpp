// Every window of ours on a screen as users have them: small or at 150 % and 200 % (Xft.dpi, as a
// desktop sets it, or each monitor's own scale), with panels that keep windows out of an edge
// (dock windows with _NET_WM_STRUT_PARTIAL), one monitor or two of mixed scales, with and without
// a compositing manager. Each screen is an X server of its own (Xvfb and openbox) on which a run
// of this program opens, one after the other, the welcome window with each step open, the
// settings window on each pane and its folder chooser, a legal document, the dialogs of Clear
// History and Open Image, the crash window, the report window and its report view, a long toast,
// the tray menu where the pointer is with its Recent submenu (on each monitor), the main menu
// with each of its menus, a canvas with a new shot and 30 captures in the history, and the
// toolbar's "…" panel, the font chooser and "Other App…" of a canvas; each window's frame, as the
// window manager has it (a menu's or a toast's window as the X server has it), lies in the part
// of the monitor the panels leave free, its main controls are on screen, a pane that does not fit
// shows its scroll bar, a menu is one column whose last entry the keyboard brings into view, a
// window's last field comes into view as the keyboard reaches it (every control of every settings
// pane, About's last link too), a dialog is centred over its window or, with none, in the free
// part of the monitor the pointer is on, the report windows open at their first words, and a
// canvas keeps the new comment and the shot clear of its toolbar and shows the shot at a size to
// see, and keeps the shot clear of the toolbar and the hint line once the window is made smaller.
// Where the screen has room above the settings window, its mascot shows there, with or without a
// compositing manager, and a click on the window's menu button opens the menu, not the mascot.
#include "../canvas/SmallScreenCanvas.h"
#include "../history/PageMaker.h"
#include "../onboarding/WelcomeFixture.h"
#include "../settings/SettingsFixture.h"

#include "FitCanvasWindows.h"
#include "FitDialogs.h"
#include "FitPopups.h"
#include "FitScreen.h"
#include "PrivateDisplay.h"
#include "RealCompositor.h"
#include "TestEnv.h"
#include "XTestInput.h"

#include "app/ClashAlert.h"
#include "app/HotKeyCenter.h"
#include "history/Recents.h"
#include "onboarding/Legal.h"
#include "onboarding/LegalViewer.h"
#include "platform/Compositing.h"
#include "platform/WorkArea.h"
#include "platform/fake/FakeKeyGrabber.h"
#include "platform/fake/MemoryShortcutStore.h"
#include "settings/HeaderWindow.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QQuickItem>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
// The run on the screen's own display: what the parent asks for comes in the environment.
const char *const childFree = "QUILLET_FIT_FREE"; // the free part of each monitor in pixels, left to right
const char *const childPictures = "QUILLET_FIT_PICTURE_DIR"; // where the screens go, when set
const char *const childName = "QUILLET_FIT_NAME";
const char *const childMascot = "QUILLET_FIT_MASCOT";
const char *const childLeftOut = "QUILLET_FIT_LEFT_OUT"; // windows not looked at on this screen, by name
constexpr int historyEntries = 30;

using Screen = FitScreen;
QString text(const QRectF &r)
{
    return rectText(r);
}

void checkScrolls(Faults &faults, const QString &window, QQuickItem *root, const QString &viewName,
                  const QString &barName)
{
    QQuickItem *view = findItem(root, viewName);
    if (!view) {
        faults.add(window, viewName + QStringLiteral(" missing"));
        return;
    }
    const double content = view->property("contentHeight").toDouble();
    if (content <= view->height() + 0.5)
        return;
    QQuickItem *bar = findItem(root, barName);
    QQuickItem *handle = bar ? bar->property("contentItem").value<QQuickItem *>() : nullptr;
    if (!bar || !bar->isVisible() || bar->width() < 1 || !handle || handle->opacity() <= 0)
        faults.add(window, QStringLiteral("%1 pt of content in %2 pt and no scroll bar").arg(content).arg(view->height()));
}

// The keyboard goes once round the window from its first stop: every control it reaches is
// brought into view, inside the window and the free part of the screen. Returns the stops.
QList<QQuickItem *> checkKeysGoRound(Screen &s, Faults &faults, const QString &window, QQuickWindow *w, QQuickItem *first)
{
    QList<QQuickItem *> stops;
    if (!first) {
        faults.add(window, QStringLiteral("no first control for the keys"));
        return stops;
    }
    w->requestActivate();
    if (!QTest::qWaitForWindowActive(w)) {
        faults.add(window, QStringLiteral("never active"));
        return stops;
    }
    first->forceActiveFocus(Qt::TabFocusReason);
    for (int i = 0; i < 100; ++i) {
        QTest::keyClick(w, Qt::Key_Tab);
        QQuickItem *at = w->activeFocusItem();
        if (!at || at == first || stops.contains(at))
            break;
        stops << at;
        const QString name = at->objectName().isEmpty() ? at->property("text").toString() : at->objectName();
        if (!shownWhole(at))
            faults.add(window, QStringLiteral("%1 has the keys but is not scrolled into view").arg(name));
        s.checkOnScreen(faults, window, name, QRectF(at->mapToGlobal(QPointF(0, 0)), at->size()), w);
    }
    if (w->activeFocusItem() != first)
        faults.add(window, QStringLiteral("the Tab key does not come round to the first control"));
    return stops;
}

void welcome(Screen &s, Faults &faults)
{
    WelcomeFixture f;
    // The shortcut step at its tallest: the desktop has the keys, the take-over is offered.
    f.center->setShortcut(Shortcut{KeyCode::Digit3, Shortcut::Command | Shortcut::Shift, QStringLiteral("3")},
                          CaptureAction::areaToCanvas);
    f.make();
    f.controller->show();
    if (!QTest::qWaitForWindowExposed(&f.window())) {
        faults.add(QStringLiteral("welcome"), QStringLiteral("not shown"));
        return;
    }
    // On the monitor the pointer is on, in the middle of it across.
    s.checkCentred(faults, QStringLiteral("welcome"), s.frame(&f.window()), s.free, QStringLiteral("the free part"), true);
    QQuickItem *root = f.window().rootObject();
    for (int step = 0; step < WelcomeModel::stepCount; ++step) {
        const QString name = QStringLiteral("welcome, step %1").arg(step + 1);
        f.model().setChosen(WelcomeModel::Step(step));
        QTest::qWait(400); // the resize animation
        s.checkFrame(faults, name, &f.window());
        for (const char *control : {"closeButton", "finishButton", "loginBox", "termsLink"})
            s.checkItem(faults, name, root, QString::fromLatin1(control));
        checkScrolls(faults, name, root, QStringLiteral("stepList"), QStringLiteral("stepScrollBar"));
        if (step == 2)
            s.picture(QStringLiteral("welcome"));
    }
    f.window().close();
}

void settings(Screen &s, Faults &faults, XTestInput &input)
{
    SettingsFixture f;
    QPoint menuAt;
    SettingsWindowController::showMenuHook = [&menuAt](QPoint at) { menuAt = at; };
    f.make();
    QQuickView *window = f.controller->window();
    f.controller->show(SettingsSection::shortcuts);
    if (!QTest::qWaitForWindowExposed(window)) {
        faults.add(QStringLiteral("settings"), QStringLiteral("not shown"));
        return;
    }
    // On the monitor the pointer is on, in the middle of it across (kept low enough for the
    // mascot where the screen has room for it).
    s.checkCentred(faults, QStringLiteral("settings"), s.frame(window), s.free, QStringLiteral("the free part"), true);
    QQuickItem *root = window->rootObject();
    for (SettingsSection section : SettingsSections::all) {
        const QString name = QStringLiteral("settings, ") + SettingsSections::rawValue(section);
        f.controller->select(section);
        QTest::qWait(200);
        s.checkFrame(faults, name, window);
        s.checkItem(faults, name, root, QStringLiteral("menuButton"));
        // Every pane, About too, scrolls where it does not fit, and the keys bring each of its
        // controls and each row of the sidebar into view, the last link among them.
        checkScrolls(faults, name, root, QStringLiteral("scroll"), QStringLiteral("paneScrollBar"));
        const QList<QQuickItem *> stops = checkKeysGoRound(s, faults, name, window, findItem(root, QStringLiteral("row-shortcuts")));
        for (const char *control : {"row-about", "allLegal"})
            if (QQuickItem *item = findItem(root, QString::fromLatin1(control)); item && item->isVisible() && !stops.contains(item))
                faults.add(name, QStringLiteral("the keys do not reach %1").arg(QString::fromLatin1(control)));
        s.picture(QStringLiteral("settings-") + SettingsSections::rawValue(section));
    }
    // The mascot rides above the window where the screen has room for it there, and the menu
    // button takes a click, not the mascot.
    HeaderWindow *mascot = f.controller->mascot();
    if (s.mascot && !mascot->isVisible())
        faults.add(QStringLiteral("settings"), QStringLiteral("no mascot, though the screen has room for it"));
    if (mascot->isVisible()) {
        const QRect frame = s.frame(window);
        const QRectF drawn = s.pixels(QRectF(mascot->geometry()));
        if (!QRectF(s.free).contains(drawn) || drawn.top() > frame.top() - SettingsWindowController::mascotRise * s.scale() + 1)
            faults.add(QStringLiteral("settings"), QStringLiteral("the mascot at %1 is not above the window's frame %2 on the screen")
                                                       .arg(text(drawn), text(frame)));
    }
    QQuickItem *button = findItem(root, QStringLiteral("menuButton"));
    const int melt = f.model().sidebarMelt();
    const QPointF centre = button->mapToGlobal(QPointF(button->width() / 2, button->height() / 2));
    input.moveTo(s.pixels(centre).toPoint());
    input.buttonDown();
    input.buttonUp();
    input.sync();
    if (!QTest::qWaitFor([&] { return !menuAt.isNull(); }, 3000))
        faults.add(QStringLiteral("settings"), QStringLiteral("a click on the menu button opened no menu (the mascot %1)")
                                                   .arg(f.model().sidebarMelt() != melt ? QStringLiteral("melted") : QStringLiteral("did not melt")));
    SettingsWindowController::showMenuHook = nullptr;
    // The Canvas pane's save folder, "Change…": the folder chooser over the window.
    f.controller->select(SettingsSection::canvas);
    Dialogs::setShared(std::make_shared<QtDialogs>());
    FitDialogs::check(s, faults, QStringLiteral("settings, folder chooser"), [&f] { f.model().chooseFolder(); }, window);
    Dialogs::setShared(f.dialogs);
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window))
        faults.add(QStringLiteral("settings"), QStringLiteral("never active"));
    // The take-over question for keys the desktop holds, asked as a recording ends: over the
    // window, and kept above it.
    f.center->setShortcut(Shortcut{KeyCode::Digit3, Shortcut::Command | Shortcut::Shift, QStringLiteral("3")},
                          CaptureAction::areaToCanvas);
    FitDialogs::check(s, faults, QStringLiteral("settings, take-over question"),
                      [&f] { offerTakeOver(CaptureAction::areaToCanvas, *f.center); }, window);
    // A legal document opened from the window: over it.
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window))
        faults.add(QStringLiteral("settings"), QStringLiteral("never active after the question"));
    LegalViewer &viewer = LegalViewer::shared();
    Legal::open(QStringLiteral("/privacy/"));
    if (QTest::qWaitForWindowExposed(&viewer)) {
        const QString name = QStringLiteral("legal from the settings");
        s.checkFrame(faults, name, viewer.windowHandle());
        s.checkCentred(faults, name, s.frame(viewer.windowHandle()), s.frame(window), QStringLiteral("the settings window"));
        viewer.close();
    } else {
        faults.add(QStringLiteral("legal from the settings"), QStringLiteral("not shown"));
    }
    window->close();
}

void legal(Screen &s, Faults &faults)
{
    Legal::open(QStringLiteral("/terms/"));
    LegalViewer &viewer = LegalViewer::shared();
    if (!QTest::qWaitForWindowExposed(&viewer)) {
        faults.add(QStringLiteral("legal"), QStringLiteral("not shown"));
        return;
    }
    s.checkFrame(faults, QStringLiteral("legal"), viewer.windowHandle());
    s.checkCentred(faults, QStringLiteral("legal"), s.frame(viewer.windowHandle()), s.free, QStringLiteral("the free part"));
    // End brings the last line into view.
    QScrollBar *bar = viewer.verticalScrollBar();
    QTest::keyClick(&viewer, Qt::Key_End);
    if (bar->maximum() > 0 && (!bar->isVisible() || bar->value() != bar->maximum()))
        faults.add(QStringLiteral("legal"), QStringLiteral("End does not bring the last line into view (%1 of %2)").arg(bar->value()).arg(bar->maximum()));
    s.picture(QStringLiteral("legal"));
    viewer.close();
}

// The history as a user has it: 30 captures.
bool fillHistory()
{
    if (!Recents::removeAll())
        return false;
    for (int i = 0; i < historyEntries; ++i) {
        const PageMaker::Page page = PageMaker::page(QSize(80 + i, 60));
        if (!Recents::save(page.markup, page.images, PageMaker::picture(80 + i, 60), std::nullopt, std::nullopt,
                           std::nullopt, QDateTime::currentDateTime().addSecs(-i), true))
            return false;
    }
    return true;
}

// The tray menu and the main menu, built as the application builds them.
struct MenuSet
{
    FakeKeyGrabber grabber;
    MemoryShortcutStore store;
    HotKeyCenter hotKeys{grabber, store};
    std::unique_ptr<Menus> menus;
    MenuSet()
    {
        MenuActions actions;
        const auto nothing = [] {};
        actions.openApp = actions.openImage = actions.togglePause = actions.clearHistory = nothing;
        actions.showHistoryFolder = actions.openSettings = actions.openWelcome = actions.reportProblem = nothing;
        actions.quit = actions.restart = actions.openAbout = actions.openShortcutSettings = nothing;
        actions.reopen = [](const QString &) {};
        actions.capture = [](CaptureAction) {};
        actions.openSettingsSection = [](const QString &) {};
        menus = std::make_unique<Menus>(hotKeys, actions, MenuOptions{});
    }
};

void canvas(Screen &s, Faults &faults)
{
    CanvasController::install();
    if (!s.pictures.isEmpty())
        qputenv("QUILLET_SMALLSCREEN_PICTURE", QFile::encodeName(QDir(s.pictures).filePath(s.name + QStringLiteral("-canvas.png"))));
    const std::optional<SmallScreenCanvas::Seen> seen = SmallScreenCanvas::open(s.screen, QRectF(0, 0, 1, 1), true);
    if (!seen) {
        faults.add(QStringLiteral("canvas"), QStringLiteral("no canvas opened"));
        return;
    }
    const QString described = SmallScreenCanvas::describe(*seen);
    if (!seen->editing)
        faults.add(QStringLiteral("canvas"), QStringLiteral("no comment to type into: ") + described);
    if (seen->shot.intersects(seen->bar) || seen->shot.bottom() > seen->bar.top() || !seen->area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(seen->shot))
        faults.add(QStringLiteral("canvas"), QStringLiteral("the shot is not clear of the toolbar in the canvas: ") + described);
    if (seen->editing && (seen->note.intersects(seen->bar) || seen->note.bottom() > seen->bar.top()
                          || !seen->area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(seen->note)))
        faults.add(QStringLiteral("canvas"), QStringLiteral("the comment is not clear of the toolbar in the canvas: ") + described);
    // Visibly sized: a fifth of the canvas area across or high at least, not a thumbnail.
    if (seen->shot.width() < seen->area.width() / 5 && seen->shot.height() < seen->area.height() / 5)
        faults.add(QStringLiteral("canvas"), QStringLiteral("the shot is too small to see: ") + described);
    if (!seen->area.contains(seen->bar))
        faults.add(QStringLiteral("canvas"), QStringLiteral("the toolbar leaves the canvas: ") + described);
    QWidget *window = CaptureSession::currentSession()->views().first()->window();
    const QRect frame = s.frame(window->windowHandle());
    if (!s.free.contains(frame))
        faults.add(QStringLiteral("canvas"), QStringLiteral("frame %1 outside the free part %2").arg(text(frame), text(s.free)));
    std::printf("canvas: %s\n", qPrintable(described));
    // Made smaller (900 x 400 points, less where the screen is smaller), the canvas keeps its shot
    // clear of the toolbar and the hint line.
    const QSize frameExtra = window->frameGeometry().size() - window->size();
    const QSize small = QSize(900, 400).boundedTo((QSizeF(s.free.size()) / s.scale()).toSize() - frameExtra - QSize(40, 40));
    window->resize(small);
    auto *c = dynamic_cast<CanvasController *>(CaptureSession::currentSession()->views().first()->canvas());
    SmallScreenCanvas::Clearance now;
    if (!c || !QTest::qWaitFor([&] { return window->size() == small && (now = SmallScreenCanvas::clearance(c)).clear(); }, 5000))
        faults.add(QStringLiteral("canvas"), QStringLiteral("made %1 x %2, the window is %3 x %4 and its shot is not clear: %5")
                                                 .arg(small.width()).arg(small.height()).arg(window->width()).arg(window->height())
                                                 .arg(now.described()));
    s.picture(QStringLiteral("canvas-small"));
    CaptureSession::currentSession()->end(false);
}

int runOnScreen(int argc, char **argv)
{
    TestEnv::prepare();
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    WindowFit::fitEveryPopup();
    // The monitors left to right, each with the free part of it.
    QList<QScreen *> order = QGuiApplication::screens();
    std::sort(order.begin(), order.end(), [](QScreen *a, QScreen *b) { return a->geometry().x() < b->geometry().x(); });
    const QStringList frees = qEnvironmentVariable(childFree).split(u';');
    if (frees.size() != order.size()) {
        std::printf("%d monitors, %d free parts\n", int(order.size()), int(frees.size()));
        return 2;
    }
    std::vector<std::unique_ptr<Screen>> screens;
    for (qsizetype i = 0; i < order.size(); ++i) {
        auto s = std::make_unique<Screen>();
        const QStringList free = frees.at(i).split(u',');
        s->screen = order.at(i);
        s->free = QRect(free.value(0).toInt(), free.value(1).toInt(), free.value(2).toInt(), free.value(3).toInt());
        s->pictures = qEnvironmentVariable(childPictures);
        s->name = qEnvironmentVariable(childName) + (order.size() > 1 ? QStringLiteral("-%1").arg(i + 1) : QString());
        s->mascot = qEnvironmentVariable(childMascot) == QLatin1String("1");
        screens.push_back(std::move(s));
    }
    // The other windows open on the last monitor, the one with the panels: the pointer is there.
    Screen &s = *screens.back();
    XTestInput input;
    input.moveTo(s.free.center());
    input.sync();
    // The panels are up before the run: the work area has them.
    if (!QTest::qWaitFor([&] { return WorkArea::of(s.screen) != s.screen->geometry(); }, 5000)) {
        std::printf("the panels are not seen\n");
        return 2;
    }
    for (const auto &each : screens)
        std::printf("scale %g, free %s, work area %s (points)\n", each->scale(), qPrintable(text(each->free)),
                    qPrintable(text(WorkArea::of(each->screen))));
    Faults faults;
    if (!fillHistory())
        faults.add(QStringLiteral("history"), QStringLiteral("not written"));
    const QStringList leftOut = qEnvironmentVariable(childLeftOut).split(u',', Qt::SkipEmptyParts);
    const auto looked = [&leftOut](const char *window) { return !leftOut.contains(QLatin1String(window)); };
    // Every window opens on the monitor the user works on, the one with the pointer: with two,
    // not the primary one.
    if (looked("welcome"))
        welcome(s, faults);
    if (looked("settings"))
        settings(s, faults, input);
    input.moveTo(s.free.center());
    input.sync();
    if (looked("legal"))
        legal(s, faults);
    if (looked("dialogs"))
        FitDialogs::menuDialogs(s, faults);
    if (looked("crash"))
        FitPopups::reportWindow(s, faults, ReportWindowController::Mode::crash);
    if (looked("report"))
        FitPopups::reportWindow(s, faults, ReportWindowController::Mode::feedback);
    if (looked("toast"))
        FitPopups::longToast(s, faults);
    if (looked("menus")) {
        MenuSet set;
        for (const auto &each : screens)
            FitPopups::trayMenu(*each, faults, *set.menus,
                                screens.size() > 1 ? QStringLiteral(", monitor %1").arg(each->screen->name()) : QString());
        FitPopups::mainMenu(s, faults, *set.menus);
    }
    if (looked("canvas"))
        canvas(s, faults);
    if (looked("canvas windows"))
        FitCanvasWindows::all(s, faults, input);
    if (!leftOut.isEmpty())
        std::printf("not looked at here: %s\n", qPrintable(leftOut.join(QStringLiteral(", "))));
    std::printf("%s\n", faults.isEmpty() ? "all fit" : qPrintable(faults.text()));
    std::fflush(stdout);
    return faults.isEmpty() ? 0 : 1;
}

// The two monitors of a two-monitor row, as xrandr --setmonitor makes them: 1920 x 1080 on the
// screen's output, 1280 x 1024 beside it.
const QStringList twoMonitors = {QStringLiteral("QUILLET-A 1920/508x1080/286+0+0 screen"),
                                 QStringLiteral("QUILLET-B 1280/338x1024/270+1920+0 none")};

// A dock window's strut: the band along the edge of the root window that the panel's side of its
// monitor is on, as deep as it takes to cover the panel.
PlainXClient::Strut strutOf(const QRect &panel, const QRect &monitor, QSize root)
{
    PlainXClient::Strut s{};
    const auto u = [](int v) { return uint32_t(v); };
    if (panel.width() >= panel.height()) {
        if (panel.top() == monitor.top())
            s[2] = u(panel.bottom() + 1), s[8] = u(panel.left()), s[9] = u(panel.right());
        else
            s[3] = u(root.height() - panel.top()), s[10] = u(panel.left()), s[11] = u(panel.right());
    } else {
        if (panel.left() == monitor.left())
            s[0] = u(panel.right() + 1), s[4] = u(panel.top()), s[5] = u(panel.bottom());
        else
            s[1] = u(root.width() - panel.left()), s[6] = u(panel.top()), s[7] = u(panel.bottom());
    }
    return s;
}

// The part of the monitor that the panels on it leave free.
QRect freePart(QRect monitor, const QList<QRect> &panels)
{
    for (const QRect &p : panels) {
        if (!monitor.contains(p.center()))
            continue;
        if (p.width() >= p.height())
            p.top() == monitor.top() ? monitor.setTop(p.bottom() + 1) : monitor.setBottom(p.top() - 1);
        else
            p.left() == monitor.left() ? monitor.setLeft(p.right() + 1) : monitor.setRight(p.left() - 1);
    }
    return monitor;
}
} // namespace

class TestWindowsFitX11 : public QObject
{
    Q_OBJECT

private slots:
    void everyWindowFits_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("scale");      // Xft.dpi's, for every monitor; 0: each its own
        QTest::addColumn<QString>("twoScales"); // the two monitors' own (QT_SCREEN_SCALE_FACTORS); empty: one monitor
        QTest::addColumn<QList<QRect>>("panels"); // dock windows, in pixels
        QTest::addColumn<bool>("compositor");
        // The settings window's mascot shows where the screen leaves it room above a window of a
        // roomy height, with a compositing manager or without; elsewhere it stays away.
        QTest::addColumn<bool>("mascot");
        // Windows not looked at on this screen yet, by name (welcome, settings, legal, dialogs,
        // crash, report, toast, menus, canvas, canvas windows).
        QTest::addColumn<QStringList>("leftOut");
        const auto bottom = [](QSize s, int h) { return QRect(0, s.height() - h, s.width(), h); };
        const auto top = [](QSize s, int h) { return QRect(0, 0, s.width(), h); };
        const QString none;
        QTest::newRow("1920x1080 at 2, bottom panel")
            << QSize(1920, 1080) << 2.0 << none << QList<QRect>{bottom({1920, 1080}, 48)} << true << false << QStringList();
        QTest::newRow("1366x768 at 1.5, top and bottom panels")
            << QSize(1366, 768) << 1.5 << none << QList<QRect>{top({1366, 768}, 32), bottom({1366, 768}, 40)} << false << false << QStringList();
        QTest::newRow("1280x720 at 1, bottom panel")
            << QSize(1280, 720) << 1.0 << none << QList<QRect>{bottom({1280, 720}, 40)} << true << true << QStringList();
        QTest::newRow("1366x768 at 1, top panel") << QSize(1366, 768) << 1.0 << none << QList<QRect>{top({1366, 768}, 32)} << true << true << QStringList();
        // 640 x 360 points, a panel on top of that: the canvas keeps its shot at half the size it
        // has there without notes, at least (no longer 76 x 43 pt in 392 x 224).
        QTest::newRow("1280x720 at 2, bottom panel")
            << QSize(1280, 720) << 2.0 << none << QList<QRect>{bottom({1280, 720}, 40)} << false << false
            << QStringList();
        QTest::newRow("1024x768 at 1, left panel")
            << QSize(1024, 768) << 1.0 << none << QList<QRect>{QRect(0, 0, 48, 768)} << false << true << QStringList();
        // The windows open on the second monitor, the pointer's, whose panel Qt's own available
        // geometry leaves in (640 x 492 points free: no room for the mascot).
        QTest::newRow("1920x1080 at 1 and 1280x1024 at 2, bottom panel on the second")
            << QSize(3200, 1080) << 0.0 << QStringLiteral("QUILLET-A=1;QUILLET-B=2")
            << QList<QRect>{QRect(1920, 984, 1280, 40)} << false << false << QStringList();
    }
    void everyWindowFits()
    {
        QFETCH(QSize, pixels);
        QFETCH(double, scale);
        QFETCH(QString, twoScales);
        QFETCH(QList<QRect>, panels);
        QFETCH(bool, compositor);
        QFETCH(bool, mascot);
        QFETCH(QStringList, leftOut);
        const bool two = !twoScales.isEmpty();
        PrivateDisplay display;
        const QString why = display.start(pixels, scale > 0 ? "Xft.dpi: " + QByteArray::number(qRound(96 * scale)) + "\n" : QByteArray(),
                                          two ? twoMonitors : QStringList());
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        const QList<QRect> monitors = two ? QList<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}
                                          : QList<QRect>{QRect(QPoint(), pixels)};
        PlainXClient x;
        QStringList frees;
        for (const QRect &monitor : monitors) {
            for (const QRect &panel : panels)
                if (monitor.contains(panel.center()))
                    x.panel(panel, strutOf(panel, monitor, pixels));
            const QRect free = freePart(monitor, panels);
            frees << QStringLiteral("%1,%2,%3,%4").arg(free.x()).arg(free.y()).arg(free.width()).arg(free.height());
        }
        std::unique_ptr<RealCompositor> manager;
        if (compositor) {
            manager = std::make_unique<RealCompositor>();
            if (!manager->problem().isEmpty())
                QSKIP(qPrintable(manager->problem()));
        }
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childFree), frees.join(u';'));
        env.insert(QString::fromLatin1(childMascot), mascot ? QStringLiteral("1") : QStringLiteral("0"));
        env.insert(QString::fromLatin1(childLeftOut), leftOut.join(u','));
        env.insert(QString::fromLatin1(childName), QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));
        // QUILLET_FIT_PICTURES names a folder that keeps a picture of each window on each screen.
        if (const QString kept = qEnvironmentVariable("QUILLET_FIT_PICTURES"); !kept.isEmpty())
            env.insert(QString::fromLatin1(childPictures), kept);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI"})
            env.remove(QString::fromLatin1(name));
        if (two)
            env.insert(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), twoScales);
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(run.waitForFinished(300000));
        const QByteArray said = run.readAll();
        const QList<double> scales = two ? QList<double>{1, 2} : QList<double>{scale};
        for (double each : scales)
            QVERIFY2(said.contains("scale " + QByteArray::number(each) + ','), "not at the screen's scale: " + said);
        if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
            for (const QByteArray &line : said.trimmed().split('\n'))
                qWarning("%s", line.constData());
            QFAIL("a window does not fit the screen (above, one line for each fault)");
        }
        qInfo("%s", said.trimmed().replace('\n', "; ").constData());
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(childFree))
        return runOnScreen(argc, argv);
    TestEnv::prepare();
    QCoreApplication app(argc, argv);
    TestWindowsFitX11 tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_windowsfit_x11.moc"
