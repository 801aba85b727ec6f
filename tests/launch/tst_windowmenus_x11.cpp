// The main menu from every window of the running application (in this process), with keys typed
// on the test's X server: Ctrl+Q, Ctrl+, (Settings), Ctrl+O (Open Image) and Ctrl+H (Hide) in the
// canvas (a comment being edited or not), the settings window, the welcome window and the report
// window each choose their item; a right-click on the canvas, its hint line, its toolbar and its
// command sidebar shows the main menu's menus.
#include "launch/AppDelegate.h"
#include "launch/MainMenu.h"
#include "launch/Menus.h"
#include "launch/WindowMenus.h"
#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/CommandSidebar.h"
#include "canvas/Toolbar.h"
#include "canvas/TextItemView.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayWindow.h"
#include "onboarding/OnboardingWindowController.h"
#include "platform/Preferences.h"
#include "reports/Reports.h"
#include "settings/SettingsWindowController.h"

#include "InProcessApp.h"
#include "TestEnv.h"
#include "XTestInput.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QQuickView>
#include <QSignalSpy>
#include <QTimer>

#include <cstdlib>
#include <xcb/xcb.h>

namespace {
constexpr uint32_t controlL = 0xffe3, comma = 0x2c, keyQ = 0x71, keyO = 0x6f, keyH = 0x68, escape = 0xff1b;

enum class Where { canvasEditing, canvas, settings, welcome, report };

using InProcessApp::item;
using InProcessApp::picture;

CanvasController *openCanvas()
{
    CaptureSession *session = CaptureSession::currentSession();
    return session && CaptureSession::canvasOf ? dynamic_cast<CanvasController *>(CaptureSession::canvasOf(session->active()))
                                               : nullptr;
}

// The windows the window manager holds now (its client list).
QSet<WId> managedWindows()
{
    QSet<WId> out;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return out;
    const QByteArray name("_NET_CLIENT_LIST");
    auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return out;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto *list = xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    const int n = list ? xcb_get_property_value_length(list) / 4 : 0;
    for (int i = 0; i < n; ++i)
        out << WId(static_cast<const xcb_window_t *>(xcb_get_property_value(list))[i]);
    std::free(list);
    std::free(atom);
    return out;
}
} // namespace

Q_DECLARE_METATYPE(Where)

class TestWindowMenusX11 : public QObject
{
    Q_OBJECT

    XTestInput input;
    std::unique_ptr<AppDelegate> delegate;
    int quits = 0;

    // The window, in front with the keyboard.
    QWindow *bringForward(Where where)
    {
        QWindow *window = nullptr;
        switch (where) {
        case Where::canvasEditing:
        case Where::canvas: {
            if (!CaptureSession::currentSession())
                delegate->openPictures({picture()}, 0, false);
            if (!QTest::qWaitFor([] { return openCanvas() && CaptureSession::currentSession()->canvasWindow(); }, 10000))
                return nullptr;
            CanvasController *canvas = openCanvas();
            if (where == Where::canvas)
                canvas->endEditing();
            else if (!canvas->editing)
                canvas->openNoteForNewShot();
            window = CaptureSession::currentSession()->canvasWindow()->windowHandle();
            break;
        }
        case Where::settings:
            delegate->openSettings();
            window = delegate->settingsWindow()->window();
            break;
        case Where::welcome:
            delegate->openWelcome();
            window = delegate->welcomeWindow()->window();
            break;
        case Where::report:
            if (!Reports::openWindow)
                Reports::reportProblem();
            window = Reports::openWindow->window()->windowHandle();
            break;
        }
        if (window->visibility() == QWindow::Minimized)
            window->showNormal();
        window->requestActivate();
        return QTest::qWaitForWindowExposed(window, 10000)
                   && QTest::qWaitFor([window] { return window->isActive(); }, 10000)
               ? window
               : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(input.isValid());
        delegate = InProcessApp::launch();
        // Quitting stays a count here: the real application's quit is in the process tests.
        QAction *quit = item(delegate->menus()->mainMenu().appMenu(), QStringLiteral("Quit Quillet™"));
        QVERIFY(quit);
        QObject::disconnect(quit, &QAction::triggered, nullptr, nullptr);
        connect(quit, &QAction::triggered, this, [this] { ++quits; });
    }

    void cleanupTestCase() { InProcessApp::quit(delegate); }

    // Anywhere on the canvas's chrome that has no menu of its own, the command sidebar's rows
    // and the gap between them included.
    void rightClickOpensTheMainMenu_data()
    {
        QTest::addColumn<QString>("place");
        for (const char *place : {"picture", "hint line", "toolbar", "sidebar row", "sidebar gap"})
            QTest::newRow(place) << QString::fromLatin1(place);
    }
    void rightClickOpensTheMainMenu()
    {
        QFETCH(QString, place);
        QWindow *window = bringForward(Where::canvas);
        QVERIFY(window);
        CanvasController *canvas = openCanvas();
        QMenu *mainMenu = WindowMenus::popUpMenu(*delegate->menus());
        QVERIFY(canvas->commands && canvas->commands->isVisible()); // the window is wide enough for it
        const auto centre = [](const QWidget *w) { return w->mapToGlobal(w->rect().center()); };
        QPoint at;
        if (place == "picture") {
            at = canvas->scrollView->viewport()->mapToGlobal(
                canvas->scrollView->viewPoint(canvas->markup.shotRect().center()).toPoint());
        } else if (place == "hint line") {
            QVERIFY(canvas->hint->isVisible());
            at = centre(canvas->hint);
        } else if (place == "toolbar") {
            at = centre(canvas->toolbar);
        } else if (place == "sidebar row") {
            at = centre(canvas->commands->copyRow());
        } else {
            const QRect copy = canvas->commands->copyRow()->geometry(), send = canvas->commands->sendRow()->geometry();
            QVERIFY(send.top() - copy.bottom() > 2);
            at = canvas->commands->content()->mapToGlobal(QPoint(copy.center().x(), (copy.bottom() + send.top()) / 2));
        }
        // Shown is what counts: a quick press and release can close the menu again at once.
        QSignalSpy shown(mainMenu, &QMenu::aboutToShow);
        input.moveTo(at);
        input.buttonDown(3);
        input.buttonUp(3);
        QTRY_COMPARE(shown.count(), 1);
        QStringList titles;
        for (QAction *entry : mainMenu->actions())
            titles << entry->text();
        QCOMPARE(titles, QStringList({"Quillet", "Capture", "Settings", "Hotkeys", "Help"}));
        if (mainMenu->isVisible()) {
            input.keyDown(escape);
            input.keyUp(escape);
        }
        QTRY_VERIFY(!mainMenu->isVisible());
        QCOMPARE(canvas->markup.items.size(), qsizetype(0)); // the click drew nothing
    }

    void mainMenuKeys_data()
    {
        QTest::addColumn<Where>("where");
        QTest::addColumn<uint32_t>("key");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        const std::pair<const char *, Where> windows[] = {{"canvas, a comment edited", Where::canvasEditing},
                                                          {"canvas", Where::canvas},
                                                          {"settings", Where::settings},
                                                          {"welcome", Where::welcome},
                                                          {"report window", Where::report}};
        for (const auto &[name, where] : windows) {
            QTest::addRow("%s: Ctrl+Q", name) << where << keyQ << "Quillet" << "Quit Quillet™";
            QTest::addRow("%s: Ctrl+,", name) << where << comma << "Quillet" << "Settings…";
            QTest::addRow("%s: Ctrl+O", name) << where << keyO << "Capture" << "Open Image…";
            QTest::addRow("%s: Ctrl+H", name) << where << keyH << "Quillet" << "Hide Quillet™";
        }
    }
    void mainMenuKeys()
    {
        QFETCH(Where, where);
        QFETCH(uint32_t, key);
        QFETCH(QString, menu);
        QFETCH(QString, title);
        QMenu *owner = nullptr;
        for (QAction *entry : delegate->menus()->menuBar()->actions())
            if (entry->text() == menu)
                owner = entry->menu();
        QVERIFY(owner);
        QAction *chosen = item(owner, title);
        QVERIFY(chosen);
        QSignalSpy triggered(chosen, &QAction::triggered);
        const int quitsBefore = quits;
        // The open dialog is modal: it is answered as soon as it shows.
        QString dialogTitle;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&dialogTitle] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                dialogTitle = dialog->windowTitle();
                dialog->reject();
            }
        });
        answer.start(50);

        QWindow *window = bringForward(where);
        QVERIFY(window);
        input.chord({controlL}, key);
        QTRY_COMPARE(triggered.count(), 1);
        if (key == keyQ) {
            QCOMPARE(quits, quitsBefore + 1);
        } else if (key == comma) {
            QQuickView *settings = delegate->settingsWindow()->window();
            QTRY_VERIFY(settings->isVisible());
            if (where != Where::settings)
                settings->hide();
        } else if (key == keyO) {
            QTRY_COMPARE(dialogTitle, QStringLiteral("Choose images to mark up"));
        } else if (key == keyH) {
            QTRY_COMPARE(window->visibility(), QWindow::Minimized);
        }
        if (where == Where::canvasEditing) // the comment keeps its keys: nothing was typed into it
            QCOMPARE(openCanvas()->editing ? openCanvas()->editing->string() : QStringLiteral("?"), QString());
    }

    // Every case starts with the windows back as they were: none hidden, the welcome and the
    // settings windows closed.
    void cleanup()
    {
        MainMenu::showApplication();
        if (delegate->welcomeWindow()->window()->isVisible())
            delegate->welcomeWindow()->window()->close();
        // The settings window comes back once the welcome window has gone.
        QTRY_VERIFY(!delegate->welcomeWindow()->window()->isVisible());
        delegate->settingsWindow()->window()->hide();
        // Shown again on screen: the window manager may take a moment to bring one back.
        for (QWindow *window : QGuiApplication::topLevelWindows())
            if (window->isVisible())
                QTRY_VERIFY(window->visibility() != QWindow::Minimized && window->isExposed());
        // Every window hidden here is let go by the window manager before the next case may show
        // it again: one shown while the manager still holds it is unframed after the manager has
        // framed it again, and is then neither shown nor active (and Ctrl+H cannot minimise it).
        QTRY_VERIFY([] {
            const QSet<WId> managed = managedWindows();
            for (QWindow *window : QGuiApplication::topLevelWindows())
                if (!window->isVisible() && window->handle() && managed.contains(window->winId()))
                    return false;
            return true;
        }());
    }

};

QUILLET_TEST_MAIN(TestWindowMenusX11)
#include "tst_windowmenus_x11.moc"
