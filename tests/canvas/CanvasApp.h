#pragma once
// The real application driven from outside on the test's X server: started with onboarding done,
// an area of a pattern window captured into a canvas by Ctrl+Shift+2 and a drag, and what another
// X client sees of its windows.
#include "AppUnderTest.h"
#include "XTestInput.h"

#include "canvas/CommandSidebar.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QResizeEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace CanvasApp {
using namespace AppUnderTest;

constexpr uint32_t XK_Control_L = 0xffe3, XK_Shift_L = 0xffe1, XK_2 = 0x32, XK_Return = 0xff0d, XK_s = 0x73;

// The area every test captures, in screen coordinates.
inline const QRect chosenArea(300, 200, 200, 150);

inline int logCount(const char *file, const char *words)
{
    return int(readFile(logDir() + QLatin1Char('/') + QLatin1String(file)).count(words));
}

// The test's own connection to the X server: what another program on the desktop sees.
class Desktop
{
public:
    Desktop() : c(xcb_connect(nullptr, nullptr)) { root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    ~Desktop() { xcb_disconnect(c); }
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    xcb_atom_t atom(const char *name) const
    {
        auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    // A property's 32-bit values.
    QList<quint32> values(xcb_window_t w, const char *property, xcb_atom_t type) const
    {
        QList<quint32> out;
        auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(property), type, 0, 1024), nullptr);
        if (r && r->format == 32) {
            const auto *v = static_cast<const quint32 *>(xcb_get_property_value(r));
            out = QList<quint32>(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return out;
    }
    QString title(xcb_window_t w) const
    {
        auto *r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 256), nullptr);
        const QString t = r ? QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(r)),
                                                xcb_get_property_value_length(r))
                            : QString();
        std::free(r);
        return t;
    }
    // The managed window titled t, or 0; a shown one before one that is not (a capture's canvas
    // windows kept for the other monitors may be managed, standing by or hidden).
    xcb_window_t window(const QString &t) const
    {
        xcb_window_t found = 0;
        for (quint32 w : values(root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            if (title(w) != t)
                continue;
            auto *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            if (shown)
                return w;
            if (!found)
                found = w;
        }
        return found;
    }
    // The window the window manager holds active (_NET_ACTIVE_WINDOW), or 0.
    xcb_window_t active() const
    {
        const QList<quint32> v = values(root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return v.isEmpty() ? 0 : v.first();
    }
    // A window's inside in screen coordinates.
    QRect geometry(xcb_window_t w) const
    {
        auto *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        auto *t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
        const QRect r = g && t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
        std::free(g);
        std::free(t);
        return r;
    }
    xcb_window_t focus() const
    {
        auto *r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t w = r ? r->focus : 0;
        std::free(r);
        return w;
    }
    // The managed windows (id, title, place, whether mapped) and the focus, for a failure message.
    QString describe() const
    {
        QStringList out;
        for (quint32 w : values(root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            auto *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            const QRect g = geometry(w);
            out << QStringLiteral("0x%1 \"%2\" %3,%4 %5x%6%7")
                       .arg(w, 0, 16).arg(title(w)).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                       .arg(a && a->map_state == XCB_MAP_STATE_VIEWABLE ? QString() : QStringLiteral(" unmapped"));
            std::free(a);
        }
        // Pop-ups (menus, tips, the overlays) bypass the window manager: the mapped ones.
        auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        const xcb_window_t *children = tree ? xcb_query_tree_children(tree) : nullptr;
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree); ++i) {
            auto *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE) {
                const QRect g = geometry(children[i]);
                out << QStringLiteral("pop-up 0x%1 %2,%3 %4x%5")
                           .arg(children[i], 0, 16).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
            }
            std::free(a);
        }
        std::free(tree);
        return out.join(QStringLiteral("; ")) + QStringLiteral("; focus 0x%1").arg(focus(), 0, 16)
               + (keyboardTaken() ? QStringLiteral("; the keyboard is grabbed") : QString());
    }

    // True when some other client holds the keyboard (the capture overlay does while it is up).
    bool keyboardTaken() const
    {
        auto *r = xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        const bool taken = !r || r->status != XCB_GRAB_STATUS_SUCCESS;
        std::free(r);
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
        return taken;
    }

    xcb_connection_t *c;
    xcb_window_t root = 0;
};

// What another X client reads from the clipboard as a type, or nothing within 60 s (a large picture
// is encoded when it is asked for, which takes long on a busy machine).
inline QByteArray clipboardBytes(const QString &type)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("clip"));
    QProcess reader;
    reader.start(captureHelper(QStringLiteral("helper_clipboard")), {out, type});
    if (!reader.waitForFinished(70000) || reader.exitCode() != 0)
        return {};
    return readFile(out);
}

// The screen's pixels of a rectangle.
inline QImage screenPixels(const QRect &r)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// The pattern window's pixel at a screen point: red and green count its x and y from its corner.
inline QRgb patternAt(const QRect &window, QPoint screen)
{
    return qRgb((screen.x() - window.x()) & 255, (screen.y() - window.y()) & 255, 90);
}

// The pattern's pixels of the chosen area, as the capture froze them.
inline QImage chosenPattern(const QRect &patternWindow)
{
    QImage expected(chosenArea.size(), QImage::Format_RGB32);
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            expected.setPixel(x, y, patternAt(patternWindow, chosenArea.topLeft() + QPoint(x, y)));
    return expected;
}

// The bounds of the pixels where two pictures of one size differ.
inline QRect differences(const QImage &a, const QImage &b)
{
    QRect out;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff))
                out |= QRect(x, y, 1, 1);
    return out;
}

inline const QString canvasTitle = QStringLiteral("Quillet™");

// Warns why a step failed, with what the desktop showed then; 0.
inline xcb_window_t failed(const char *why, const Desktop &desktop)
{
    qWarning("%s (%s)", why, qPrintable(desktop.describe()));
    return 0;
}

// The canvas window once it holds the keyboard, or 0 (and a warning) after 10 s. The focused window
// is the one: the canvas windows kept mapped beneath the overlays while an area is chosen bear the
// same title, and never get the focus.
inline xcb_window_t focusedCanvas(const Desktop &desktop)
{
    xcb_window_t canvas = 0;
    const bool up = QTest::qWaitFor([&] {
        canvas = desktop.focus();
        return desktop.title(canvas) == canvasTitle;
    }, 10000);
    return up ? canvas : failed("no canvas window took the focus", desktop);
}

// What look sees once it is what is wanted and sees the same twice in a row 300 ms apart, or
// nothing after 8 s: the screen once the application has drawn what it was given (the shot moves
// into place when the canvas opens, and again when the rail beside it changes).
template<typename Look, typename Wanted>
auto atRest(Look look, Wanted wanted) -> decltype(look())
{
    using Seen = decltype(look());
    Seen before;
    Seen now;
    const bool still = QTest::qWaitFor([&] {
        before = std::exchange(now, look());
        QTest::qWait(300);
        return wanted(now) && now == before;
    }, 8000);
    return still ? now : Seen();
}

// The sidebar's copy and send rows in a canvas window of that size (window coordinates).
inline QPair<QRect, QRect> sidebarRows(const QSize &window)
{
    CommandSidebar bar(QRect(0, 0, 228, window.height()));
    // Laid out as when it is shown (a hidden widget gets its resize then).
    QResizeEvent resized(bar.size(), QSize());
    QCoreApplication::sendEvent(&bar, &resized);
    const QPoint at = QPoint(window.width() - 228, 0) + bar.content()->geometry().topLeft();
    return {bar.copyRow()->geometry().translated(at), bar.sendRow()->geometry().translated(at)};
}

// Where locate finds something, once it stays there.
inline QRect atRest(const std::function<QRect()> &locate)
{
    return atRest(locate, [](const QRect &r) { return !r.isEmpty(); });
}

// The screen's pixels of a rectangle once they stay the same.
inline QImage steadyPixels(const QRect &r)
{
    return atRest([&] { return screenPixels(r); }, [](const QImage &) { return true; });
}

// The running application and the pattern window it captures.
struct Session
{
    std::unique_ptr<QProcess> app;
    std::unique_ptr<QProcess> pattern;
    QRect patternArea;
    xcb_window_t patternWindow = 0; // another program's window, active before each capture

    ~Session()
    {
        for (auto *p : {app.get(), pattern.get()}) {
            if (p && p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
    }

    // The pattern window, the preferences of a user who has been welcomed (or, not welcomed, of a
    // first start), and the application with its launch run.
    bool start(const QString &extraPreferences = QString(), bool welcomed = true)
    {
        pattern = std::make_unique<QProcess>();
        pattern->start(binDir() + QStringLiteral("/canvas_helper_patternwindow"),
                       {QStringLiteral("200"), QStringLiteral("120"), QStringLiteral("520"), QStringLiteral("400")});
        if (!pattern->waitForStarted() || !pattern->waitForReadyRead(10000))
            return false;
        patternWindow = xcb_window_t(pattern->readAllStandardOutput().trimmed().toULongLong());
        patternArea = Desktop().geometry(patternWindow);
        if (!patternArea.contains(chosenArea))
            return false;

        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillet");
        QDir().mkpath(config);
        QFile prefs(config + QStringLiteral("/preferences.json"));
        if (!prefs.open(QIODevice::WriteOnly))
            return false;
        prefs.write(QStringLiteral(R"({"onboarding.done": %1%2})")
                        .arg(welcomed ? QStringLiteral("true") : QStringLiteral("false"), extraPreferences)
                        .toUtf8());
        prefs.close();

        // A start of its own: an application started earlier in the test wrote the same line.
        const int starts = logCount("app.log", "launch: started");
        app = std::make_unique<QProcess>();
        app->setProcessChannelMode(QProcess::ForwardedChannels);
        app->start(appPath(), {});
        return app->waitForStarted()
            && QTest::qWaitFor([starts] { return logCount("app.log", "launch: started") > starts; }, 10000);
    }

    // After a case that failed half way: Escape closes a canvas left open, and an application
    // that still shows one, or has ended, is started again. False when it cannot be.
    bool recover()
    {
        constexpr uint32_t XK_Escape = 0xff1b;
        XTestInput input;
        Desktop desktop;
        const auto open = [&] { return desktop.window(canvasTitle) != 0; };
        for (int i = 0; i < 3 && open(); ++i) {
            input.chord({}, XK_Escape);
            (void)QTest::qWaitFor([&] { return !open(); }, 3000);
        }
        if (!open() && app && app->state() == QProcess::Running)
            return true;
        app->kill();
        app->waitForFinished();
        return start();
    }

    // Ctrl+Shift+2 and a drag over the chosen area: the canvas window, up, holding the keyboard
    // and showing the shot at rest, or 0 (and a warning saying which step failed).
    xcb_window_t openCanvas(XTestInput &input, const Desktop &desktop) const
    {
        const int captures = logCount("capture.log", "\n");
        input.chord({XK_Control_L, XK_Shift_L}, XK_2);
        if (!QTest::qWaitFor([&] { return logCount("capture.log", "\n") > captures; }, 10000))
            return failed("no capture was logged", desktop);
        if (!QTest::qWaitFor([&] { return desktop.keyboardTaken(); }, 5000))
            return failed("the overlay did not take the keyboard", desktop);
        input.drag(chosenArea.topLeft(), chosenArea.bottomRight() + QPoint(1, 1));
        const xcb_window_t canvas = focusedCanvas(desktop);
        if (!canvas)
            return 0;
        if (settledShot(desktop, canvas).isEmpty())
            return failed("the canvas did not show the shot at rest", desktop);
        return canvas;
    }

    // Where the canvas shows the captured area one for one, in screen coordinates: found by its
    // pixels in the canvas window (earlier captures in the rail move it), or an empty rect.
    QRect shotOnScreen(const Desktop &desktop, xcb_window_t canvas) const
    {
        const QRect window = desktop.geometry(canvas);
        const QPoint probe(100, 75);
        const auto at = [&](QPoint p) { return patternAt(patternArea, chosenArea.topLeft() + p) & 0xffffff; };
        const QImage seen = screenPixels(window);
        for (int y = probe.y(); y < seen.height() - probe.y(); ++y) {
            for (int x = probe.x(); x < seen.width() - probe.x(); ++x) {
                const auto same = [&](QPoint p) { return (seen.pixel(x + p.x(), y + p.y()) & 0xffffff) == at(probe + p); };
                if (same(QPoint()) && same(QPoint(1, 0)) && same(QPoint(0, 1)) && same(QPoint(-40, -30))
                    && same(QPoint(60, 50)))
                    return QRect(window.topLeft() + QPoint(x, y) - probe, chosenArea.size());
            }
        }
        return {};
    }
    // The same, once the canvas has come to rest (the shot moves into place when the canvas
    // opens, and again when the rail beside it changes).
    QRect settledShot(const Desktop &desktop, xcb_window_t canvas) const
    {
        return atRest([&] { return shotOnScreen(desktop, canvas); });
    }
};
} // namespace CanvasApp
