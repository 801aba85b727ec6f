// The keyboard, and pictures at 200 %, on a small screen as users have it: 1280 x 720 pixels at
// Xft.dpi 192 (640 x 360 points) with a panel along the bottom, on an X server of the test's own,
// keys and clicks given through XTest as a user gives them, 30 captures in the history. A canvas
// there has too little room for its whole toolbar: the groups that give way go into the "…"
// panel. With that panel open, what is typed and the canvas's keys reach the canvas, and every
// control of the panel is reached and pressed by keys; the bar's own controls are reached from
// the canvas by Tab. The legal viewer, the font chooser and the app chooser close by Escape and by
// Ctrl+W. An application's icon in the app chooser fills its cell at 200 %.
#include "../capture/SessionFixture.h"
#include "../history/PageMaker.h"

#include "PlainXClient.h"
#include "PrivateDisplay.h"
#include "RealCompositor.h"
#include "TestEnv.h"
#include "XTestInput.h"

#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/FontPanel.h"
#include "canvas/TextItemView.h"
#include "canvas/Toolbar.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayView.h"
#include "capture/OverlayWindow.h"
#include "export/AppChooser.h"
#include "history/Recents.h"
#include "onboarding/Legal.h"
#include "onboarding/LegalViewer.h"
#include "platform/Compositing.h"
#include "platform/IconTheme.h"
#include "platform/WorkArea.h"
#include "platform/linux/X11Props.h"
#include "platform/linux/XdgAppRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {
const char *const childRun = "QUILLET_KEYS_RUN"; // set in the run on the small screen
const char *const onlyThese = "QUILLET_KEYS_ONLY"; // the run's test functions, split by |, all when unset
const char *const scaleOfRun = "QUILLET_KEYS_SCALE"; // the run's device pixel ratio
constexpr int historyEntries = 30;
constexpr QSize screenPixels(1280, 720);
constexpr int panelPixels = 40;

constexpr uint32_t XK_Tab = 0xff09, XK_Shift_L = 0xffe1, XK_Control_L = 0xffe3, XK_Escape = 0xff1b,
                   XK_Return = 0xff0d, XK_space = 0x20, XK_Right = 0xff53, XK_End = 0xff57, XK_a = 0x61,
                   XK_r = 0x72, XK_w = 0x77, XK_z = 0x7a, XK_f = 0x66, XK_t = 0x74, XK_BackSpace = 0xff08;

QString text(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void type(XTestInput &input, const QString &letters)
{
    for (const QChar ch : letters)
        input.chord({}, XK_a + (ch.unicode() - 'a'));
    input.sync();
}

// Where a widget is on the screen, in the X server's pixels.
QPoint pixelsOf(const QWidget *w, QPoint at)
{
    return w->mapToGlobal(at) * w->devicePixelRatioF();
}

// A canvas of the whole display as a capture opens it, its new comment ready for typing, in a
// window the window manager made active.
struct Canvas
{
    CanvasController *c = nullptr;
    QWidget *window = nullptr;
    QList<ToolbarAction> asked; // what the toolbar asked, once record() has been called

    // byF: the whole display is taken by F on the overlay, as a user does, rather than by the
    // overlay's own call.
    bool open(XTestInput *byF = nullptr)
    {
        QScreen *s = QGuiApplication::primaryScreen();
        auto *session = new CaptureSession({SessionFixture::frame(s->geometry(), 1, s->devicePixelRatio())}, std::nullopt,
                                           OverlayViewHost::Mode::Canvas);
        CaptureSession::setCurrentSession(session);
        if (session->views().isEmpty())
            return false;
        OverlayView *view = session->views().first();
        if (byF) {
            auto *overlay = qobject_cast<OverlayWindow *>(view->window());
            if (!overlay)
                return false;
            overlay->makeKeyAndOrderFront();
            if (!QTest::qWaitFor([overlay] { return overlay->holdsKeyboard() && overlay->isActiveWindow(); }, 5000)) {
                qWarning("the overlay took no keyboard");
                return false;
            }
            byF->chord({}, XK_f);
            byF->sync();
            if (!QTest::qWaitFor([view] { return view->canvas() != nullptr; }, 5000)) {
                qWarning("F opened no canvas");
                return false;
            }
        } else {
            view->finish(QRectF(QPointF(), view->size()));
        }
        c = dynamic_cast<CanvasController *>(view->canvas());
        window = view->window();
        // Keys go where the X server has the focus: typed before the window manager has given
        // it to the canvas, they would reach no window of ours.
        return c && QTest::qWaitFor([this] { return xFocusHere() && c->scrollView->hasFocus(); }, 5000) && c->editing;
    }
    bool xFocusHere() const
    {
        xcb_connection_t *x = X11Props::connection();
        auto *r = xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr);
        const bool here = r && window->windowHandle() && r->focus == xcb_window_t(window->windowHandle()->winId());
        std::free(r);
        return here;
    }
    ~Canvas()
    {
        if (CaptureSession *s = CaptureSession::currentSession())
            s->end(false);
        SessionFixture::flushDeletes();
    }
    // The toolbar's actions are recorded instead of done (a save would open a dialog, a copy
    // would close the canvas).
    void record()
    {
        c->toolbar->onAction = [this](const ToolbarAction &a) { asked.append(a); };
    }
    QWidget *panel() const { return c->toolbar->overflow(); }
    // Opens the "…" panel with a click, as a pointer user does.
    bool clickMore(XTestInput &input) const
    {
        QToolButton *more = c->toolbar->moreButton();
        if (!more->isVisible())
            return false;
        input.moveTo(pixelsOf(more, more->rect().center()));
        input.buttonDown();
        input.buttonUp();
        input.sync();
        return QTest::qWaitFor([this] { return panel()->isVisible() && QApplication::activePopupWidget() == panel(); }, 5000);
    }
    QString comment() const { return c->editing ? c->editing->string() : QString(); }
    // A point of the shown shot, as fractions of its width and height, in the X server's pixels.
    QPoint onShot(double fx, double fy) const
    {
        const QRectF shot = onScreen(c->markup.shots.first().rect);
        const QPointF p(shot.left() + fx * shot.width(), shot.top() + fy * shot.height());
        return (p * window->devicePixelRatioF()).toPoint();
    }
    // A document rectangle on the screen (global points).
    QRectF onScreen(const QRectF &r) const
    {
        const QPointF a = c->scrollView->mapToGlobal(c->scrollView->viewPoint(r.topLeft()));
        const QPointF b = c->scrollView->mapToGlobal(c->scrollView->viewPoint(r.bottomRight()));
        return QRectF(a, b);
    }
};

// QUILLET_KEYS_PICTURES names a folder that keeps the screen at some moments, to look at after the
// run.
void picture(const QString &name)
{
    const QString folder = qEnvironmentVariable("QUILLET_KEYS_PICTURES");
    if (folder.isEmpty())
        return;
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

QString nameOf(const QWidget *control)
{
    return control->accessibleName().isEmpty() ? control->objectName() : control->accessibleName();
}

QWidget *shownToolTip()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::ToolTip && w->isVisible())
            return w;
    return nullptr;
}

QStringList names(const QList<QWidget *> &controls)
{
    QStringList out;
    for (const QWidget *c : controls)
        out << nameOf(c);
    return out;
}
} // namespace

// The run on the small screen.
class TestKeyboardReach : public QObject
{
    Q_OBJECT

    XTestInput input;

private slots:
    void initTestCase()
    {
        QVERIFY(input.isValid());
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), qEnvironmentVariable(scaleOfRun).toDouble());
        // The panel is up: the work area has it.
        QVERIFY(QTest::qWaitFor([] { return WorkArea::of(QGuiApplication::primaryScreen()) != QGuiApplication::primaryScreen()->geometry(); }, 5000));
        qInfo("compositing manager: %s", Compositing::isActive() ? "yes" : "no");
        QVERIFY(Recents::removeAll());
        for (int i = 0; i < historyEntries; ++i) {
            const PageMaker::Page page = PageMaker::page(QSize(80 + i, 60));
            QVERIFY(Recents::save(page.markup, page.images, PageMaker::picture(80 + i, 60), std::nullopt, std::nullopt,
                                  std::nullopt, QDateTime::currentDateTime().addSecs(-i), true));
        }
        CanvasController::install();
    }

    // The panel opens where it hides neither the shot nor the comment being typed, inside the
    // part of the screen the panel leaves free, in the bar's look (a pill, not a box).
    void panelKeepsClearOfWhatItChanges()
    {
        Canvas canvas;
        QVERIFY(canvas.open());
        QVERIFY2(!canvas.c->toolbar->overflowControls().isEmpty(), "every control fits the bar: no panel to open");
        QVERIFY(canvas.clickMore(input));
        const QRect panel = canvas.panel()->geometry();
        const QRect free = WorkArea::of(canvas.window->screen());
        QVERIFY2(free.contains(panel), qPrintable(text(panel) + " outside " + text(free)));
        const QRectF shot = canvas.onScreen(canvas.c->markup.shots.first().rect);
        const QRectF note = canvas.onScreen(CanvasController::textRectOf(canvas.c->editing));
        QVERIFY2(!shot.intersects(panel), qPrintable(text(panel) + " over the shot " + text(shot)));
        QVERIFY2(!note.intersects(panel), qPrintable(text(panel) + " over the comment " + text(note)));
        picture(QStringLiteral("panel"));
        // Rounded: the corner pixel shows what lies beneath, not the panel's face.
        const QColor face = canvas.panel()->palette().color(QPalette::Window);
        // Once the panel is drawn (a loaded server shows it a moment after it is mapped).
        QImage seen;
        QTRY_VERIFY([&] {
            seen = canvas.panel()->screen()->grabWindow(0, panel.x(), panel.y(), panel.width(), panel.height()).toImage();
            return qAbs(seen.pixelColor(seen.width() / 2, 2).lightness() - face.lightness()) < 8;
        }());
        const QColor middle = seen.pixelColor(seen.width() / 2, 2), corner = seen.pixelColor(0, 0);
        QVERIFY2(qAbs(middle.lightness() - face.lightness()) < 24, qPrintable(middle.name() + " " + face.name()));
        QVERIFY2(corner != middle, qPrintable(corner.name()));
        // Every pixel of the pill but its controls shows the face (or its faint outline): no
        // dark notch where the window's shape and the painted pill part, whatever the scale.
        // (Its outermost pixels, where the shape's steps may show what lies beneath, are left.)
        const double scale = double(seen.width()) / panel.width();
        QPainterPath pill;
        const double radius = std::min(panel.height() / 2.0, 20.5) * scale;
        pill.addRoundedRect(QRectF(0, 0, seen.width(), seen.height()).adjusted(2, 2, -2, -2), radius - 2, radius - 2);
        QList<QRectF> controls;
        for (const QWidget *w : canvas.c->toolbar->overflowControls())
            controls << QRectF(QRectF(w->geometry()).topLeft() * scale, QRectF(w->geometry()).size() * scale).adjusted(-3, -3, 3, 3);
        QStringList dark;
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x) {
                const QPointF centre(x + 0.5, y + 0.5);
                if (!pill.contains(centre) || std::any_of(controls.cbegin(), controls.cend(), [&](const QRectF &r) { return r.contains(centre); }))
                    continue;
                const QColor p = seen.pixelColor(x, y);
                if (qAbs(p.lightness() - face.lightness()) > 60 && dark.size() < 8)
                    dark << QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(p.name());
            }
        QVERIFY2(dark.isEmpty(), qPrintable("dark pixels in the pill (face " + face.name() + "): " + dark.join(", ")));
    }

    // With the panel open (no control of it holding the keyboard, or one holding it), the keys
    // meant for the canvas reach it. (A control of the panel is reached once no text is edited:
    // Tab in an edit ends it first.)
    void canvasKeysWithThePanelOpen_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("tabInto"); // a control of the panel holds the keyboard
        QTest::newRow("letters into the comment") << "letters" << false;
        QTest::newRow("a tool's letter, a control of the panel holding the keyboard") << "tool" << true;
        QTest::newRow("Ctrl+Z undoes") << "undo" << false;
        QTest::newRow("Ctrl+Z, a control of the panel holding the keyboard") << "undo" << true;
        QTest::newRow("Return copies") << "copy" << false;
    }
    void canvasKeysWithThePanelOpen()
    {
        QFETCH(QString, keys);
        QFETCH(bool, tabInto);
        Canvas canvas;
        QVERIFY(canvas.open());
        CanvasController *c = canvas.c;
        if (keys == QLatin1String("undo")) {
            // A kept comment is a step to undo.
            type(input, QStringLiteral("ab"));
            input.chord({}, XK_Escape);
            input.sync();
            QVERIFY(QTest::qWaitFor([c] { return !c->editing && c->toolbar->shown() && c->toolbar->shown()->canUndo; }, 5000));
        }
        const qsizetype items = c->markup.items.size();
        QVERIFY(canvas.clickMore(input));
        QWidget *holder = nullptr;
        if (tabInto) {
            if (c->editing) {
                input.chord({}, XK_Tab);
                input.sync();
                QTRY_VERIFY(!c->editing);
                QVERIFY(!c->toolbar->keyboardControl());
            }
            input.chord({}, XK_Tab);
            input.sync();
            QVERIFY(QTest::qWaitFor([&] { return (holder = c->toolbar->keyboardControl()) != nullptr; }, 5000));
            QCOMPARE(holder->parentWidget(), canvas.panel());
        }
        if (keys == QLatin1String("letters")) {
            type(input, QStringLiteral("hello"));
            QTRY_COMPARE(canvas.comment(), QStringLiteral("hello"));
        } else if (keys == QLatin1String("tool")) {
            input.chord({}, XK_t);
            input.sync();
            QTRY_COMPARE(c->armed, std::optional<Tool>(Tool::text));
        } else if (keys == QLatin1String("undo")) {
            input.chord({XK_Control_L}, XK_z);
            input.sync();
            QTRY_VERIFY(c->markup.items.size() < items);
        } else {
            QGuiApplication::clipboard()->clear();
            input.chord({}, XK_Return);
            input.sync();
            QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")), 20000);
            return;
        }
        QVERIFY(canvas.panel()->isVisible());
        if (holder)
            QCOMPARE(c->toolbar->keyboardControl(), holder);
        // Escape closes the panel, and the keyboard is the canvas's again.
        input.chord({}, XK_Escape);
        input.sync();
        QTRY_VERIFY(!canvas.panel()->isVisible());
        QVERIFY(!c->toolbar->keyboardControl());
    }

    // Every control of the panel is reached by keys, in order, and pressed by Space or Return:
    // a button asks what it asks when clicked, a pull-down opens its menu (Escape closes it and
    // the panel stays). The panel opens by a click or, from the keyboard, by the "…" button.
    void panelControlsByKeys_data()
    {
        QTest::addColumn<bool>("fromKeyboard"); // Tab into the bar, End to "…", Return
        QTest::addColumn<uint>("step");         // the key that moves on
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<uint>("press");
        QTest::newRow("clicked open, Tab and Space") << false << uint(XK_Tab) << false << uint(XK_space);
        QTest::newRow("clicked open, Shift+Tab and Return") << false << uint(XK_Tab) << true << uint(XK_Return);
        QTest::newRow("opened by keys, Right and Return") << true << uint(XK_Right) << false << uint(XK_Return);
    }
    void panelControlsByKeys()
    {
        QFETCH(bool, fromKeyboard);
        QFETCH(uint, step);
        QFETCH(bool, backwards);
        QFETCH(uint, press);
        Canvas canvas;
        QVERIFY(canvas.open());
        Toolbar *bar = canvas.c->toolbar;
        canvas.record();
        // Every control of the panel but the size read-out and the drag-out handle (no keys use
        // them) and a button that cannot act now (undo with nothing to undo).
        const auto pressable = [bar] {
            QList<QWidget *> out;
            for (QWidget *w : bar->overflowControls())
                if (w != bar->dragOut() && !qobject_cast<QLabel *>(w) && w->isEnabled())
                    out << w;
            return out;
        };
        if (fromKeyboard) {
            input.chord({}, XK_Tab); // the comment's editing ends
            input.chord({}, XK_Tab); // the bar
            input.chord({}, XK_End);
            input.sync();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bar->moreButton()));
            input.chord({}, XK_Return);
            input.sync();
            QTRY_VERIFY(canvas.panel()->isVisible());
            QTRY_COMPARE(bar->keyboardControl(), pressable().value(0));
        } else {
            input.chord({}, XK_Tab); // the comment's editing ends: the keys are the panel's
            input.sync();
            QTRY_VERIFY(!canvas.c->editing);
            QVERIFY(canvas.clickMore(input));
            input.chord(backwards ? QList<uint32_t>{XK_Shift_L} : QList<uint32_t>{}, XK_Tab);
            input.sync();
        }
        QList<QWidget *> expected = pressable();
        QVERIFY(expected.size() > 6);
        if (backwards)
            std::reverse(expected.begin(), expected.end());
        QList<QWidget *> reached;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (i > 0) {
                input.chord(backwards ? QList<uint32_t>{XK_Shift_L} : QList<uint32_t>{}, step);
                input.sync();
            }
            QTRY_VERIFY(bar->keyboardControl() && !reached.contains(bar->keyboardControl()));
            QWidget *now = bar->keyboardControl();
            reached << now;
            QCOMPARE(nameOf(now), nameOf(expected.at(i)));
            // Its tip shows beside the panel in the free part of the screen (the screen's bottom
            // panel leaves no room under it).
            if (!now->toolTip().isEmpty()) {
                QWidget *tip = nullptr;
                QTRY_VERIFY((tip = shownToolTip()) != nullptr);
                const QRect free = WorkArea::of(canvas.panel()->screen()), at = tip->geometry();
                QVERIFY2(free.contains(at) && !at.intersects(canvas.panel()->geometry()),
                         qPrintable("the tip at " + text(at) + ", the panel at " + text(canvas.panel()->geometry())));
            }
            if (i == 1)
                picture(QStringLiteral("panel-keys-") + QString::fromLatin1(QTest::currentDataTag()).left(8));
            const qsizetype before = canvas.asked.size();
            if (auto *pullDown = qobject_cast<QToolButton *>(now); pullDown && pullDown->menu()) {
                // The menu runs a loop of its own: it is closed from within that loop, by Escape.
                bool menuShown = false;
                QWidget *tipOverMenu = nullptr; // the control's tip, left showing behind its menu
                QTimer watch;
                connect(&watch, &QTimer::timeout, &watch, [&] {
                    if (!qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                        return;
                    menuShown = true;
                    auto *tip = canvas.panel()->findChild<QLabel *>(QStringLiteral("toolbarOverflowTip"));
                    tipOverMenu = tip && tip->isVisible() ? tip : nullptr;
                    watch.stop();
                    input.chord({}, XK_Escape);
                    input.sync();
                });
                watch.start(20);
                input.chord({}, press);
                input.sync();
                QTRY_VERIFY(menuShown);
                QVERIFY(!tipOverMenu);
                QTRY_COMPARE(QApplication::activePopupWidget(), canvas.panel());
                QCOMPARE(bar->keyboardControl(), now);
                continue;
            }
            input.chord({}, press);
            input.sync();
            QTRY_COMPARE(canvas.asked.size(), before + 1);
            QVERIFY(canvas.panel()->isVisible());
            QCOMPARE(bar->keyboardControl(), now); // on to the next from here
        }
        QCOMPARE(names(reached), names(expected));
    }

    // Tab in an edit ends it, and with no edit open a Tab reaches the bar's first control,
    // whatever texts the page holds: the page keeps no text that takes the keyboard back.
    void tabReachesTheBar_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("a kept comment") << "comment";
        QTest::newRow("a kept free text") << "free text";
        QTest::newRow("an arrow with its comment") << "arrow";
        QTest::newRow("a comment deleted again") << "deleted";
        QTest::newRow("after F") << "F";
    }
    void tabReachesTheBar()
    {
        QFETCH(QString, page);
        Canvas canvas;
        QVERIFY(canvas.open(page == QLatin1String("F") ? &input : nullptr));
        CanvasController *c = canvas.c;
        Toolbar *bar = c->toolbar;
        if (page == QLatin1String("free text") || page == QLatin1String("arrow")) {
            input.chord({}, XK_Tab); // the new shot's untouched comment goes
            input.sync();
            QTRY_VERIFY(!c->editing);
            if (page == QLatin1String("free text")) {
                input.chord({}, XK_t);
                input.sync();
                QTRY_COMPARE(c->armed, std::optional<Tool>(Tool::text));
                input.moveTo(canvas.onShot(0.3, 0.3));
                input.buttonDown();
                input.buttonUp();
            } else {
                input.drag(canvas.onShot(0.2, 0.2), canvas.onShot(0.4, 0.35));
            }
            input.sync();
            QTRY_VERIFY(c->editing);
        }
        type(input, QStringLiteral("hi"));
        QTRY_COMPARE(canvas.comment(), QStringLiteral("hi"));
        if (page == QLatin1String("deleted")) {
            input.chord({}, XK_BackSpace);
            input.chord({}, XK_BackSpace);
            input.sync();
            QTRY_COMPARE(canvas.comment(), QString());
        }
        const qsizetype texts = c->texts.size();
        input.chord({}, XK_Tab);
        input.sync();
        QTRY_VERIFY(!c->editing);
        QCOMPARE(c->texts.size(), page == QLatin1String("deleted") ? texts - 1 : texts);
        QVERIFY(!bar->keyboardControl());
        input.chord({}, XK_Tab);
        input.sync();
        QTRY_COMPARE(bar->keyboardControl(), bar->keyStops(false).value(0));
    }

    // Shift+Tab in an edit is the text's own, with the "…" panel open or not: the edit stays
    // open, the bar and the panel take no keyboard, and what is typed next goes on into the text.
    void shiftTabKeepsTheEdit_data()
    {
        QTest::addColumn<bool>("panelOpen");
        QTest::newRow("the bar") << false;
        QTest::newRow("the panel open") << true;
    }
    void shiftTabKeepsTheEdit()
    {
        QFETCH(bool, panelOpen);
        Canvas canvas;
        QVERIFY(canvas.open());
        CanvasController *c = canvas.c;
        type(input, QStringLiteral("hi"));
        QTRY_COMPARE(canvas.comment(), QStringLiteral("hi"));
        if (panelOpen)
            QVERIFY(canvas.clickMore(input));
        input.chord({XK_Shift_L}, XK_Tab);
        type(input, QStringLiteral("zz"));
        QTRY_COMPARE(canvas.comment(), QStringLiteral("hizz"));
        QVERIFY(c->editing);
        QVERIFY(!c->toolbar->keyboardControl());
        QCOMPARE(canvas.panel()->isVisible(), panelOpen);
        // Tab still ends the edit, the panel open or not, and keeps the text.
        input.chord({}, XK_Tab);
        input.sync();
        QTRY_VERIFY(!c->editing);
        QVERIFY(!c->toolbar->keyboardControl());
        QCOMPARE(c->markup.items.last().string, QStringLiteral("hizz"));
    }

    // From the canvas, Tab reaches the bar's controls one by one and past the last gives the
    // keyboard back to the canvas; a control holding the keyboard is pressed by Return, leaves the
    // canvas's keys to the canvas, and Escape gives the keyboard back.
    void barControlsByKeys()
    {
        Canvas canvas;
        QVERIFY(canvas.open());
        CanvasController *c = canvas.c;
        Toolbar *bar = c->toolbar;
        input.chord({}, XK_Tab); // the comment's editing ends
        input.sync();
        QTRY_VERIFY(!c->editing);
        const QList<QWidget *> stops = bar->keyStops(false);
        QStringList order;
        for (const QWidget *stop : stops)
            order << stop->objectName();
        QCOMPARE(order.mid(0, 5), (QStringList{"arrow", "text", "box", "redaction", "addshot"}));
        QCOMPARE(order.last(), QStringLiteral("more"));
        for (QWidget *stop : stops) {
            input.chord({}, XK_Tab);
            input.sync();
            QTRY_COMPARE(bar->keyboardControl(), stop);
        }
        input.chord({}, XK_Tab);
        input.sync();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(c->scrollView));
        // Back into the bar at the control used last; the box tool by the arrow keys and Return.
        input.chord({XK_Shift_L}, XK_Tab);
        input.sync();
        QTRY_COMPARE(bar->keyboardControl(), stops.last());
        input.chord({}, XK_Right); // round to the first
        input.chord({}, XK_Right);
        input.chord({}, XK_Right);
        input.chord({}, XK_Return);
        input.sync();
        QTRY_COMPARE(c->armed, std::optional<Tool>(Tool::box));
        picture(QStringLiteral("bar-keys"));
        // The canvas's letters and commands still reach it.
        input.chord({}, XK_Tab);
        input.sync();
        QTRY_VERIFY(bar->keyboardControl());
        input.chord({}, XK_r);
        input.sync();
        QTRY_COMPARE(c->armed, std::optional<Tool>());
        input.chord({}, XK_Escape);
        input.sync();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(c->scrollView));
    }

    // The windows that close by Escape and Ctrl+W as the welcome and settings windows do.
    void windowsCloseByKeys_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("ctrlW");
        for (const char *w : {"legal viewer", "font chooser", "app chooser"}) {
            QTest::addRow("%s, Escape", w) << QString::fromLatin1(w) << false;
            QTest::addRow("%s, Ctrl+W", w) << QString::fromLatin1(w) << true;
        }
    }
    void windowsCloseByKeys()
    {
        QFETCH(QString, window);
        QFETCH(bool, ctrlW);
        std::unique_ptr<AppChooser> chooser;
        QWidget *shown = nullptr;
        if (window == QLatin1String("legal viewer")) {
            Legal::open(QStringLiteral("/terms/"));
            shown = &LegalViewer::shared();
        } else if (window == QLatin1String("font chooser")) {
            FontPanel::shared().show(nullptr, QFont(), [](const QString &) {});
            shown = FontPanel::shared().dialog();
        } else {
            chooser = std::make_unique<AppChooser>();
            chooser->show();
            shown = chooser.get();
        }
        QVERIFY(QTest::qWaitForWindowActive(shown));
        if (ctrlW)
            input.chord({XK_Control_L}, XK_w);
        else
            input.chord({}, XK_Escape);
        input.sync();
        QTRY_VERIFY(!shown->isVisible());
    }

    // An application's icon fills its cell of the app chooser at 200 %: the picture, of a colour
    // nothing else there has, covers the cell's 24 x 24 points (48 x 48 pixels) at the left of its
    // row, centred on the row's height, whatever size its file has and wherever it is found.
    void appIconFillsItsCell_data()
    {
        QTest::addColumn<int>("filePixels");
        QTest::addColumn<bool>("themed"); // named in the entry and found in the icon theme
        QTest::newRow("a 16 px file, named by its path") << 16 << false;
        QTest::newRow("a 256 px file, named by its path") << 256 << false;
        QTest::newRow("a 48 px theme icon") << 48 << true;
    }
    void appIconFillsItsCell()
    {
        QFETCH(int, filePixels);
        QFETCH(bool, themed);
        QTemporaryDir data;
        const QString share = data.filePath(QStringLiteral("share"));
        QImage picture(filePixels, filePixels, QImage::Format_ARGB32);
        picture.fill(QColor(230, 20, 200));
        QString icon;
        if (themed) {
            const QString folder = share + QStringLiteral("/icons/hicolor/48x48/apps");
            QVERIFY(QDir().mkpath(folder));
            QFile index(share + QStringLiteral("/icons/hicolor/index.theme"));
            QVERIFY(index.open(QIODevice::WriteOnly));
            index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Threshold\n");
            index.close();
            QVERIFY(picture.save(folder + QStringLiteral("/org.example.Magenta.png")));
            icon = QStringLiteral("org.example.Magenta");
        } else {
            QVERIFY(QDir().mkpath(share));
            icon = share + QStringLiteral("/magenta.png");
            QVERIFY(picture.save(icon));
        }
        QVERIFY(QDir().mkpath(share + QStringLiteral("/applications")));
        QFile entry(share + QStringLiteral("/applications/org.example.Magenta.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Magenta\nExec=true\nIcon=" + icon.toUtf8() + "\n");
        entry.close();
        // The entry and the icon are where the system's are (the toolkit reads the icon folders
        // from the data folders once, as it first looks for an icon).
        const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
        const QStringList iconFolders = QIcon::themeSearchPaths();
        qputenv("XDG_DATA_DIRS", share.toLocal8Bit());
        QIcon::setThemeSearchPaths(QStringList{share + QStringLiteral("/icons")} + iconFolders);
        const auto restore = qScopeGuard([dirs, iconFolders] {
            qputenv("XDG_DATA_DIRS", dirs);
            QIcon::setThemeSearchPaths(iconFolders);
            IconTheme::forget();
        });
        IconTheme::forget();
        XdgAppRegistry registry(XdgAppRegistry::standardFolders(), "C");
        QVERIFY(registry.awaitFirstReading());

        AppChooser chooser(nullptr, &registry);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        QCOMPARE(chooser.shownNames(), QStringList{QStringLiteral("Magenta")});
        QListView *list = chooser.list();
        const QRect row = list->visualRect(list->model()->index(0, 0));
        const QImage seen = list->viewport()->grab().toImage();
        QCOMPARE(seen.devicePixelRatio(), 2.0);
        QRect drawn;
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x) {
                const QColor p = seen.pixelColor(x, y);
                if (p.red() > 200 && p.green() < 60 && p.blue() > 170)
                    drawn |= QRect(x, y, 1, 1);
            }
        const QRectF cell(row.x() * 2.0, row.y() * 2.0, row.width() * 2.0, row.height() * 2.0);
        const QString said = QStringLiteral("icon drawn at %1 (pixels) in the row at %2").arg(text(drawn), text(cell));
        QVERIFY2(qAbs(drawn.width() - 48) <= 1 && qAbs(drawn.height() - 48) <= 1, qPrintable(said));
        QVERIFY2(cell.contains(drawn) && drawn.left() - cell.left() <= 24, qPrintable(said));
        QVERIFY2(qAbs(QRectF(drawn).center().y() - cell.center().y()) <= 1.5, qPrintable(said));
    }
};

// The parent: the small screen and its panel, and the run on it.
class TestKeyboardReachX11 : public QObject
{
    Q_OBJECT

private slots:
    void onASmallScreenAt200_data()
    {
        QTest::addColumn<bool>("compositor");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QStringList>("functions"); // the run's (all when empty)
        QTest::newRow("no compositing manager") << false << 192 << QStringList();
        // The panel's see-through corners rather than its cut-out shape.
        QTest::newRow("a compositing manager") << true << 192 << QStringList{QStringLiteral("panelKeepsClearOfWhatItChanges")};
        // The cut-out shape at a scale that puts its steps between the pixels.
        QTest::newRow("at 150 %, no compositing manager") << false << 144 << QStringList{QStringLiteral("panelKeepsClearOfWhatItChanges")};
    }
    void onASmallScreenAt200()
    {
        QFETCH(bool, compositor);
        QFETCH(int, dpi);
        QFETCH(QStringList, functions);
        PrivateDisplay display;
        const QString why = display.start(screenPixels, QStringLiteral("Xft.dpi: %1\n").arg(dpi).toLatin1());
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        PlainXClient x;
        const int bottom = screenPixels.height() - panelPixels;
        x.panel(QRect(0, bottom, screenPixels.width(), panelPixels),
                {0, 0, 0, uint32_t(panelPixels), 0, 0, 0, 0, 0, 0, 0, uint32_t(screenPixels.width() - 1)});
        std::unique_ptr<RealCompositor> manager;
        if (compositor) {
            manager = std::make_unique<RealCompositor>();
            if (!manager->problem().isEmpty())
                QSKIP(qPrintable(manager->problem()));
        }
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childRun), QStringLiteral("1"));
        env.insert(QString::fromLatin1(scaleOfRun), QString::number(dpi / 96.0));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI"})
            env.remove(QString::fromLatin1(name));
        run.setProcessEnvironment(env);
        // The run's own report (a test table of its own) is written where this one's goes.
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        const QStringList only = qEnvironmentVariable(onlyThese).split(u'|', Qt::SkipEmptyParts);
        run.start(QCoreApplication::applicationFilePath(), only.isEmpty() ? functions : only);
        QVERIFY(run.waitForFinished(280000));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, "a case of the run failed (above)");
    }
};

int main(int argc, char **argv)
{
    TestEnv::prepare();
    if (qEnvironmentVariableIsSet(childRun)) {
        QApplication app(argc, argv);
        TestKeyboardReach tc;
        QTEST_SET_MAIN_SOURCE_PATH
        return QTest::qExec(&tc, argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestKeyboardReachX11 tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_keyboardreach_x11.moc"
