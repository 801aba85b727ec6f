// The keyboard stays with the application from the capture overlay to the canvas, with another
// program's window active before each capture (the canvas gives it back as it closes): the focus
// goes from the overlay straight to the canvas window, never back to the root, where the window
// manager hands it to the window the user was in (at times after the canvas had it), and that
// program never has it meanwhile. Letters typed the moment the canvas has the keyboard go into
// the new shot's comment, and Return copies the page with it.
#include "CanvasApp.h"
#include "TestEnv.h"

#include <QClipboard>

using namespace CanvasApp;

namespace {
constexpr uint32_t XK_Tab = 0xff09, XK_Escape = 0xff1b, XK_f = 0x66, XK_n = 0x6e;

// The focus as another client hears of it: the FocusIn events of plain focus changes (not a
// grab's start or end) on the root and on one other window, from its creation on.
class FocusEvents
{
public:
    explicit FocusEvents(xcb_window_t other) : c(xcb_connect(nullptr, nullptr))
    {
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
        for (const xcb_window_t w : {root, other})
            xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    ~FocusEvents() { xcb_disconnect(c); }
    FocusEvents(const FocusEvents &) = delete;
    FocusEvents &operator=(const FocusEvents &) = delete;

    // What was heard since the last call: "root" for the focus falling back to the root (itself,
    // the pointer root or none), "other" for the other window taking it.
    QStringList heard()
    {
        // Every event sent before this answer has arrived by then.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        QStringList heard;
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_FOCUS_IN) {
                const auto *f = reinterpret_cast<const xcb_focus_in_event_t *>(e);
                const bool toRoot = f->detail == XCB_NOTIFY_DETAIL_INFERIOR || f->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT
                                    || f->detail == XCB_NOTIFY_DETAIL_NONE;
                if (f->mode == XCB_NOTIFY_MODE_NORMAL && (f->event != root || toRoot))
                    heard << (f->event == root ? QStringLiteral("root") : QStringLiteral("other"));
            }
            std::free(e);
        }
        return heard;
    }

private:
    xcb_connection_t *c;
    xcb_window_t root = 0;
};
} // namespace

class TestFocusHandOverX11 : public QObject
{
    Q_OBJECT

    Session session;

    int closed() const { return logCount("app.log", "canvas closed"); }

private slots:
    void initTestCase() { QVERIFY(session.start()); }
    void cleanup() { QVERIFY(session.recover()); }

    void keyboardStaysWithTheApplication_data()
    {
        QTest::addColumn<QString>("way");
        for (int round = 1; round <= 3; ++round)
            QTest::addRow("an area, capture %d", round) << QStringLiteral("area");
        // F the moment the overlay has the keyboard: the canvas comes up in the window kept for
        // it before the toolkit has heard that the window manager mapped that window.
        for (int round = 1; round <= 2; ++round)
            QTest::addRow("the whole display at once, capture %d", round) << QStringLiteral("whole display");
        // Ctrl+N on an open canvas: the canvas goes while the area is chosen and comes back with
        // the new shot.
        QTest::newRow("another shot") << QStringLiteral("another shot");
    }
    void keyboardStaysWithTheApplication()
    {
        QFETCH(QString, way);
        const bool anotherShot = way == QLatin1String("another shot");
        XTestInput input;
        Desktop desktop;
        QGuiApplication::clipboard()->setText(QStringLiteral("not the picture"));
        QTRY_COMPARE_WITH_TIMEOUT(desktop.active(), session.patternWindow, 10000);
        const int before = closed();
        if (anotherShot)
            QVERIFY(session.openCanvas(input, desktop));
        const int captures = logCount("capture.log", "\n");
        FocusEvents events(session.patternWindow);

        if (anotherShot)
            input.chord({XK_Control_L}, XK_n);
        else
            input.chord({XK_Control_L, XK_Shift_L}, XK_2);
        QTRY_VERIFY_WITH_TIMEOUT(anotherShot || logCount("capture.log", "\n") > captures, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(desktop.keyboardTaken(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(desktop.focus() != session.patternWindow, 5000);
        events.heard(); // the overlay took the focus
        if (way == QLatin1String("whole display"))
            input.chord({}, XK_f);
        else
            input.drag(chosenArea.topLeft(), chosenArea.bottomRight() + QPoint(1, 1));
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.keyboardTaken(), 5000);
        const xcb_window_t canvas = focusedCanvas(desktop);
        QVERIFY(canvas);
        for (uint32_t key : {0x61u, 0x62u, 0x63u}) // a b c, at once
            input.chord({}, key);
        input.chord({}, XK_Tab);
        // The window manager has made the canvas the active window: a fall of the focus to the
        // root, made as the overlay went, came before that, and so did what the manager did with it.
        QTRY_COMPARE_WITH_TIMEOUT(desktop.active(), canvas, 5000);
        const QStringList heard = events.heard();
        QVERIFY2(heard.isEmpty(), qPrintable(QStringLiteral("after the overlay had the keyboard: ") + heard.join(QStringLiteral(", "))));
        QCOMPARE(desktop.focus(), canvas);

        if (anotherShot) {
            // Two pages: Escape closes the canvas.
            input.chord({}, XK_Escape);
            QTRY_COMPARE_WITH_TIMEOUT(closed(), before + 1, 10000);
            return;
        }
        input.chord({}, XK_Return);
        QTRY_COMPARE_WITH_TIMEOUT(closed(), before + 1, 10000);
        const QImage png = QImage::fromData(clipboardBytes(QStringLiteral("image/png")), "png");
        QVERIFY(!png.isNull());
        // The comment beside the shot widens the picture (a whole display's has no room beside it).
        if (way == QLatin1String("area"))
            QVERIFY2(png.width() > chosenArea.width(), qPrintable(QStringLiteral("%1 x %2").arg(png.width()).arg(png.height())));
    }

    // A first start: the welcome window comes first, and once it is closed (its Done button
    // closes it as Escape does) no window is left to be active. The canvas of the first capture
    // is the active window all the same, and takes the keys.
    void keyboardAfterTheWelcome()
    {
        const QString welcomeTitle = QStringLiteral("Welcome to Quillet™");
        for (QProcess *p : {session.app.get(), session.pattern.get()}) {
            p->kill();
            p->waitForFinished();
        }
        QVERIFY(session.start(QString(), false));
        session.pattern->kill(); // nothing of another program to fall back to
        session.pattern->waitForFinished();
        XTestInput input;
        Desktop desktop;
        QTRY_VERIFY_WITH_TIMEOUT(desktop.title(desktop.active()) == welcomeTitle, 15000);
        input.chord({}, XK_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(desktop.title(desktop.active()) != welcomeTitle, 5000);
        const int before = closed();
        // The capture key is taken up again as the welcome window goes: asked until it works.
        for (int i = 0; i < 3 && !desktop.keyboardTaken(); ++i) {
            input.chord({XK_Control_L, XK_Shift_L}, XK_2);
            (void)QTest::qWaitFor([&] { return desktop.keyboardTaken(); }, 3000);
        }
        QVERIFY(desktop.keyboardTaken());
        input.chord({}, XK_f);
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.keyboardTaken(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(desktop.title(desktop.active()) == canvasTitle, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(desktop.focus(), desktop.active(), 5000);
        // Its keys reach it: Escape on the untouched comment closes it.
        input.chord({}, XK_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(closed(), before + 1, 10000);
    }
};

QUILLET_TEST_MAIN(TestFocusHandOverX11)
#include "tst_focushandover_x11.moc"
