// Every window of ours on a screen as users have them: small or at 150 % and 200 % (Xft.dpi, as a
// desktop sets it), with panels that keep windows out of an edge (dock windows with
// _NET_WM_STRUT_PARTIAL), with and without a compositing manager. Each screen is an X server of
// its own (Xvfb and openbox) on which a run of this program opens, one after the other, the
// welcome window with each step open, the settings window on each pane, a legal document, the
// crash window and a canvas with a new shot and 30 captures in the history; each window's frame,
// as the window manager has it, lies in the part of the monitor the panels leave free, its main
// controls are on screen, a pane that does not fit shows its scroll bar, and a canvas keeps the
// new comment and the shot clear of its toolbar and shows the shot at a size to see. Under a
// compositing manager the settings window's mascot shows, and a click on the window's menu button
// opens the menu, not the mascot.
#include "../canvas/SmallScreenCanvas.h"
#include "../history/PageMaker.h"
#include "../onboarding/WelcomeFixture.h"
#include "../settings/SettingsFixture.h"

#include "PlainXClient.h"
#include "PrivateDisplay.h"
#include "RealCompositor.h"
#include "TestEnv.h"
#include "XTestInput.h"

#include "history/Recents.h"
#include "onboarding/Legal.h"
#include "onboarding/LegalViewer.h"
#include "platform/Compositing.h"
#include "platform/WorkArea.h"
#include "reports/Reports.h"
#include "settings/HeaderWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QQuickItem>
#include <QScreen>

#include <cstdio>

namespace {
// The run on the screen's own display: what the parent asks for comes in the environment.
const char *const childFree = "QUILLET_FIT_FREE";           // the free part of the screen, in pixels
const char *const childPictures = "QUILLET_FIT_PICTURE_DIR"; // where the screens go, when set
const char *const childName = "QUILLET_FIT_NAME";
const char *const childMascot = "QUILLET_FIT_MASCOT";
constexpr int historyEntries = 30;

QString text(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// What the run found wrong, window by window.
class Faults
{
public:
    void add(const QString &window, const QString &what) { m_lines << window + QStringLiteral(": ") + what; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    QString text() const { return m_lines.join(u'\n'); }

private:
    QStringList m_lines;
};

// The run's screen, the free part of it in pixels, the X server's view of our windows.
struct Screen
{
    QScreen *screen = nullptr;
    QRect free; // pixels
    PlainXClient x;
    QString pictures;
    QString name;
    bool mascot = false; // the settings window's mascot is expected to show

    double scale() const { return screen->devicePixelRatio(); }
    // A rectangle of global points in pixels of the root window.
    QRectF pixels(const QRectF &points) const
    {
        const double s = scale();
        return QRectF(points.x() * s, points.y() * s, points.width() * s, points.height() * s);
    }
    // The window's frame as the X server has it, once the window manager has framed it where Qt
    // put it; empty when it did not.
    QRect frame(QWindow *w)
    {
        QRect frame, client;
        const xcb_window_t id = xcb_window_t(w->winId());
        const bool framed = QTest::qWaitFor([&] {
            frame = x.frame(id, &client);
            const QSizeF want = QSizeF(w->size()) * scale();
            return !frame.isEmpty() && qAbs(client.width() - want.width()) <= 1 && qAbs(client.height() - want.height()) <= 1;
        }, 5000);
        if (!framed)
            return {};
        QTest::qWait(100); // the last configure events delivered
        QCoreApplication::sendPostedEvents();
        return x.frame(id);
    }
    // The frame lies in the free part of the screen.
    void checkFrame(Faults &faults, const QString &window, QWindow *w)
    {
        const QRect f = frame(w);
        if (f.isEmpty())
            faults.add(window, QStringLiteral("never framed"));
        else if (!free.contains(f))
            faults.add(window, QStringLiteral("frame %1 outside the free part %2").arg(::text(f), ::text(free)));
    }
    // The control is inside the free part of the screen and inside its window.
    void checkOnScreen(Faults &faults, const QString &window, const QString &control, const QRectF &global, QWindow *w)
    {
        const QRectF inWindow = QRectF(w->geometry());
        if (global.isEmpty() || !QRectF(free).contains(pixels(global).adjusted(0.5, 0.5, -0.5, -0.5))
            || !inWindow.contains(global.adjusted(0.5, 0.5, -0.5, -0.5)))
            faults.add(window, QStringLiteral("%1 at %2 (points) is not on screen in the window").arg(control, ::text(global)));
    }
    void checkItem(Faults &faults, const QString &window, QQuickItem *root, const QString &name)
    {
        QQuickItem *item = findItem(root, name);
        if (!item || !item->isVisible()) {
            faults.add(window, name + QStringLiteral(" not shown"));
            return;
        }
        checkOnScreen(faults, window, name, QRectF(item->mapToGlobal(QPointF(0, 0)), item->size()), root->window());
    }
    void checkWidget(Faults &faults, const QString &window, QWidget *widget)
    {
        if (!widget || !widget->isVisible()) {
            faults.add(window, QStringLiteral("a control is not shown"));
            return;
        }
        checkOnScreen(faults, window, widget->objectName(), QRectF(widget->mapToGlobal(QPoint(0, 0)), widget->size()),
                      widget->window()->windowHandle());
    }
    void picture(const QString &window)
    {
        if (pictures.isEmpty())
            return;
        QTest::qWait(300);
        screen->grabWindow(0).save(QDir(pictures).filePath(name + QStringLiteral("-") + window + QStringLiteral(".png")));
    }
};

// A scroll view whose content is taller than it shows says so with a scroll bar.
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
    QQuickItem *root = window->rootObject();
    for (SettingsSection section : SettingsSections::all) {
        const QString name = QStringLiteral("settings, ") + SettingsSections::rawValue(section);
        f.controller->select(section);
        QTest::qWait(200);
        s.checkFrame(faults, name, window);
        for (const char *control : {"menuButton", "row-shortcuts", "row-about"})
            s.checkItem(faults, name, root, QString::fromLatin1(control));
        if (section != SettingsSection::about)
            checkScrolls(faults, name, root, QStringLiteral("scroll"), QStringLiteral("paneScrollBar"));
        s.picture(QStringLiteral("settings-") + SettingsSections::rawValue(section));
    }
    // The mascot rides above the window where the screen has room for it there, and the menu
    // button takes a click, not the mascot.
    HeaderWindow *mascot = f.controller->mascot();
    if (s.mascot && !mascot->isVisible())
        faults.add(QStringLiteral("settings"), QStringLiteral("no mascot under a compositing manager"));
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
    input.moveTo((centre * s.scale()).toPoint());
    input.buttonDown();
    input.buttonUp();
    input.sync();
    if (!QTest::qWaitFor([&] { return !menuAt.isNull(); }, 3000))
        faults.add(QStringLiteral("settings"), QStringLiteral("a click on the menu button opened no menu (the mascot %1)")
                                                   .arg(f.model().sidebarMelt() != melt ? QStringLiteral("melted") : QStringLiteral("did not melt")));
    SettingsWindowController::showMenuHook = nullptr;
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
    s.picture(QStringLiteral("legal"));
    viewer.close();
}

void crash(Screen &s, Faults &faults)
{
    Reports::showWindow(ReportWindowController::Mode::crash,
                        {Reports::makeReport(Report::Kind::crash, QStringLiteral("Crash"))});
    QDialog *window = Reports::openWindow ? Reports::openWindow->window() : nullptr;
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        faults.add(QStringLiteral("crash"), QStringLiteral("not shown"));
        return;
    }
    s.checkFrame(faults, QStringLiteral("crash"), window->windowHandle());
    for (const char *control : {"comment", "showReport", "cancel", "send"})
        s.checkWidget(faults, QStringLiteral("crash"), window->findChild<QWidget *>(QString::fromLatin1(control)));
    s.picture(QStringLiteral("crash"));
    window->findChild<QAbstractButton *>(QStringLiteral("cancel"))->click();
}

void canvas(Screen &s, Faults &faults)
{
    if (!Recents::removeAll()) {
        faults.add(QStringLiteral("canvas"), QStringLiteral("no history"));
        return;
    }
    for (int i = 0; i < historyEntries; ++i) {
        const PageMaker::Page page = PageMaker::page(QSize(80 + i, 60));
        Recents::save(page.markup, page.images, PageMaker::picture(80 + i, 60), std::nullopt, std::nullopt,
                      std::nullopt, QDateTime::currentDateTime().addSecs(-i), true);
    }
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
    const QRect frame = s.frame(CaptureSession::currentSession()->views().first()->window()->windowHandle());
    if (!s.free.contains(frame))
        faults.add(QStringLiteral("canvas"), QStringLiteral("frame %1 outside the free part %2").arg(text(frame), text(s.free)));
    std::printf("canvas: %s\n", qPrintable(described));
    CaptureSession::currentSession()->end(false);
}

int runOnScreen(int argc, char **argv)
{
    TestEnv::prepare();
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    Screen s;
    s.screen = QGuiApplication::primaryScreen();
    const QStringList free = qEnvironmentVariable(childFree).split(u',');
    s.free = QRect(free.value(0).toInt(), free.value(1).toInt(), free.value(2).toInt(), free.value(3).toInt());
    s.pictures = qEnvironmentVariable(childPictures);
    s.name = qEnvironmentVariable(childName);
    s.mascot = qEnvironmentVariable(childMascot) == QLatin1String("1");
    XTestInput input;
    // The panels are up before the run: the work area has them.
    if (!QTest::qWaitFor([&] { return WorkArea::of(s.screen) != s.screen->geometry(); }, 5000)) {
        std::printf("the panels are not seen\n");
        return 2;
    }
    std::printf("scale %g, free %s, work area %s (points)\n", s.scale(), qPrintable(text(s.free)),
                qPrintable(text(WorkArea::of(s.screen))));
    Faults faults;
    welcome(s, faults);
    settings(s, faults, input);
    legal(s, faults);
    crash(s, faults);
    canvas(s, faults);
    std::printf("%s\n", faults.isEmpty() ? "all fit" : qPrintable(faults.text()));
    std::fflush(stdout);
    return faults.isEmpty() ? 0 : 1;
}
} // namespace

class TestWindowsFitX11 : public QObject
{
    Q_OBJECT

private slots:
    void everyWindowFits_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("top");    // panel heights in pixels
        QTest::addColumn<int>("bottom");
        QTest::addColumn<bool>("compositor");
        // The settings window's mascot shows under a compositing manager, where the screen leaves
        // it room above a window of a roomy height; elsewhere it stays away.
        QTest::addColumn<bool>("mascot");
        QTest::newRow("1920x1080 at 2, bottom panel") << QSize(1920, 1080) << 2.0 << 0 << 48 << true << false;
        QTest::newRow("1366x768 at 1.5, top and bottom panels") << QSize(1366, 768) << 1.5 << 28 << 40 << false << false;
        QTest::newRow("1280x720 at 1, bottom panel") << QSize(1280, 720) << 1.0 << 0 << 40 << true << true;
        QTest::newRow("1366x768 at 1, top panel") << QSize(1366, 768) << 1.0 << 32 << 0 << true << true;
    }
    void everyWindowFits()
    {
        QFETCH(QSize, pixels);
        QFETCH(double, scale);
        QFETCH(int, top);
        QFETCH(int, bottom);
        QFETCH(bool, compositor);
        QFETCH(bool, mascot);
        PrivateDisplay display;
        const QString why = display.start(pixels, "Xft.dpi: " + QByteArray::number(qRound(96 * scale)) + "\n");
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        PlainXClient x;
        const uint32_t last = uint32_t(pixels.width() - 1);
        if (top)
            x.panel(QRect(0, 0, pixels.width(), top), {0, 0, uint32_t(top), 0, 0, 0, 0, 0, 0, last, 0, 0});
        if (bottom)
            x.panel(QRect(0, pixels.height() - bottom, pixels.width(), bottom),
                    {0, 0, 0, uint32_t(bottom), 0, 0, 0, 0, 0, 0, 0, last});
        std::unique_ptr<RealCompositor> manager;
        if (compositor) {
            manager = std::make_unique<RealCompositor>();
            if (!manager->problem().isEmpty())
                QSKIP(qPrintable(manager->problem()));
        }
        const QRect free(0, top, pixels.width(), pixels.height() - top - bottom);
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childFree),
                   QStringLiteral("%1,%2,%3,%4").arg(free.x()).arg(free.y()).arg(free.width()).arg(free.height()));
        env.insert(QString::fromLatin1(childMascot), mascot ? QStringLiteral("1") : QStringLiteral("0"));
        env.insert(QString::fromLatin1(childName), QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));
        // QUILLET_FIT_PICTURES names a folder that keeps a picture of each window on each screen.
        if (const QString kept = qEnvironmentVariable("QUILLET_FIT_PICTURES"); !kept.isEmpty())
            env.insert(QString::fromLatin1(childPictures), kept);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI"})
            env.remove(QString::fromLatin1(name));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(run.waitForFinished(240000));
        const QByteArray said = run.readAll();
        QVERIFY2(said.contains("scale " + QByteArray::number(scale) + ','), "not at the screen's scale: " + said);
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
