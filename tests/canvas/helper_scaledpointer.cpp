// A capture driven by XTest in a process of its own, so that the parent test can give it a screen
// scale (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) before Qt starts. All positions on the command
// line are device pixels of the X screen. Prints what it saw, a line each:
//   labels: the coordinate label after the overlay opened under the pointer, then after a move
//   picture x y w h: where the chosen picture (the clipboard's, or the canvas's shot) lies in its
//     display's frozen picture, in pixels
//   window x y top w h left right bottom: the canvas window's content corner and size on the X
//     screen and the frame around it (top is the title bar), in pixels; moved: the same after
//     its monitor went
//
// helper_scaledpointer clipboard|canvas drag SX SY EX EY     a drag from one pixel to another
// helper_scaledpointer clipboard|canvas pick X Y W H PX PY   a click at (PX, PY) on a window at X Y W H
// helper_scaledpointer clipboard|canvas pickwindow PX PY     a click at (PX, PY) on a window of the
//                                                           window manager's list
// helper_scaledpointer clipboard vanish SCREEN MONITOR        the RandR monitor of that name deleted
//                                                           while the overlays are up (the pointer on
//                                                           SCREEN): the overlays left, which holds the
//                                                           keyboard, whether they cover live screens
// helper_scaledpointer canvas frame SCREEN [MONITOR]         F on a screen; where the canvas window went
//                                                           (and where it goes once the RandR monitor
//                                                           of that name is deleted)
#include "canvas/CanvasController.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayView.h"
#include "capture/OverlayWindow.h"
#include "app/ChromeViews.h"
#include "platform/PointerPosition.h"

#include "PositionPattern.h"
#include "TestEnv.h"
#include "XTestInput.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>

namespace {
constexpr uint32_t XK_f = 0x66;

// Each screen frozen as the freezer freezes it: its monitor's own pixels (here a pattern that
// tells each pixel's place in its display), at the screen's own scale.
QList<FrozenFrame> frames()
{
    QList<FrozenFrame> all;
    for (const ScreenInfo &screen : ScreenInfo::all()) {
        FrozenFrame f{screen, PositionPattern::image(screen.pixelSize())};
        f.image.setDevicePixelRatio(screen.pixelScale);
        all << f;
    }
    return all;
}

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString picture(const QImage &image)
{
    if (image.isNull())
        return QStringLiteral("picture none");
    const QPoint at = PositionPattern::positionOf(image.pixel(0, 0));
    return QStringLiteral("picture %1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(image.width()).arg(image.height());
}

// The content of an X window on the root in device pixels (corner and size) and the frame the
// window manager put around it (left, right, top, bottom).
QString windowOnScreen(WId id)
{
    const auto c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto *at = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, xcb_window_t(id), root, 0, 0), nullptr);
    auto *size = xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(id)), nullptr);
    const QByteArray name("_NET_FRAME_EXTENTS");
    auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    auto *extents = atom ? xcb_get_property_reply(c, xcb_get_property(c, 0, xcb_window_t(id), atom->atom,
                                                                      XCB_ATOM_CARDINAL, 0, 4), nullptr)
                         : nullptr;
    quint32 frame[4] = {0, 0, quint32(-1), 0};
    if (extents && extents->format == 32 && xcb_get_property_value_length(extents) >= 16)
        std::memcpy(frame, xcb_get_property_value(extents), sizeof frame);
    const QString line = at && size ? QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                                          .arg(at->dst_x).arg(at->dst_y).arg(int(frame[2]))
                                          .arg(size->width).arg(size->height)
                                          .arg(frame[0]).arg(frame[1]).arg(frame[3])
                                    : QStringLiteral("none %1").arg(id);
    std::free(at);
    std::free(size);
    std::free(atom);
    std::free(extents);
    xcb_disconnect(c);
    return line;
}

int fail(const char *why)
{
    say(QStringLiteral("error %1").arg(QLatin1String(why)));
    return 1;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return fail("usage");
    const auto mode = args[0] == "canvas" ? OverlayViewHost::Mode::Canvas : OverlayViewHost::Mode::Clipboard;
    const QString action = args[1];
    QList<int> n;
    for (const QString &a : args.mid(2))
        n << a.toInt();
    XTestInput input;
    if (!input.isValid())
        return fail("no XTest");
    input.setPace(60);
    CaptureSession::resetForTesting();
    CanvasController::install();

    // The pointer waits where the action starts before the overlays open.
    QPoint first;
    if (action == "drag" && n.size() == 4)
        first = {n[0], n[1]};
    else if (action == "pick" && n.size() == 6)
        first = {n[4], n[5]};
    else if (action == "pickwindow" && n.size() == 2)
        first = {n[0], n[1]};
    else if ((action == "frame" || action == "vanish") && n.size() >= 1 && n[0] < QGuiApplication::screens().size()) {
        const QScreen *s = QGuiApplication::screens().at(n[0]);
        const QRect g = s->geometry();
        first = g.topLeft() + QPoint(int(g.width() * s->devicePixelRatio() / 2), int(g.height() * s->devicePixelRatio() / 2));
    } else
        return fail("usage");
    input.moveTo(first);

    auto *session = new CaptureSession(frames(), std::nullopt, mode);
    CaptureSession::setCurrentSession(session);
    session->show();
    for (OverlayWindow *w : session->windows())
        if (!QTest::qWaitForWindowExposed(w))
            return fail("overlay not shown");
    const QPointF global = PointerPosition::global();
    OverlayView *view = nullptr;
    for (OverlayView *v : session->views())
        if (QRectF(v->window()->geometry()).contains(global))
            view = v;
    if (!view)
        return fail("no overlay under the pointer");
    const double s = view->pixelScale();
    const auto labelText = [view] { return view->coordLabel()->isVisible() ? view->coordLabel()->label()->text() : QString("hidden"); };
    QString labels = labelText();
    input.moveTo(first + QPoint(1, 1));
    QTest::qWait(100);
    labels += " | " + labelText();
    input.moveTo(first);
    QTest::qWait(100);
    labels += " | " + labelText();
    say("labels " + labels);

    if (action == "vanish") {
        // The monitor goes while the overlays are up: what is left of the capture.
        const qsizetype screens = QGuiApplication::screens().size();
        QProcess::execute(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), args.value(3)});
        if (!QTest::qWaitFor([screens] { return QGuiApplication::screens().size() < screens; }, 5000))
            return fail("the monitor stayed");
        QTest::qWait(300);
        int shown = 0;
        bool key = false;
        bool covering = true;
        const QList<ScreenInfo> now = ScreenInfo::all();
        for (OverlayWindow *w : session->windows()) {
            if (!w || !w->isVisible())
                continue;
            ++shown;
            key = key || w->isKey();
            covering = covering && std::any_of(now.cbegin(), now.cend(), [w](const ScreenInfo &s) { return s.geometry == w->geometry(); });
        }
        say(QStringLiteral("overlays %1 key %2 covering %3 session %4")
                .arg(shown)
                .arg(key ? "yes" : "no")
                .arg(covering ? "yes" : "no")
                .arg(CaptureSession::currentSession() == session ? "live" : "ended"));
        return 0;
    }
    if (action == "drag") {
        input.drag(first, {n[2], n[3]});
    } else if (action == "pick" || action == "pickwindow") {
        if (action == "pick")
            view->setWindows({QRectF(n[0] / s, n[1] / s, n[2] / s, n[3] / s)}, {});
        else
            session->loadWindowList();
        input.moveTo(first + QPoint(0, 1));
        QTest::qWait(100);
        input.moveTo(first);
        QTest::qWait(100);
        say(QStringLiteral("hovered %1").arg(view->hovered() ? "yes" : "no"));
        if (!view->hovered())
            return 0;
        input.buttonDown();
        input.buttonUp();
    } else {
        input.keyDown(XK_f);
        input.keyUp(XK_f);
    }

    if (mode == OverlayViewHost::Mode::Clipboard) {
        if (!QTest::qWaitFor([] { return CaptureSession::currentSession() == nullptr; }, 5000))
            return fail("no choice");
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        say(picture(data ? QImage::fromData(data->data("image/png"), "png") : QImage()));
        return 0;
    }
    if (!QTest::qWaitFor([view] { return view->stage() == OverlayView::Stage::Canvas; }, 5000))
        return fail("no canvas");
    const auto *canvas = dynamic_cast<const CanvasController *>(view->canvas());
    if (!canvas || canvas->markup.shots.isEmpty())
        return fail("no canvas");
    // The canvas's shot is the chosen part of the frozen display.
    const Shot &shot = canvas->markup.shots.first();
    say(picture(view->croppedImage(shot.rect.translated(-shot.origin))));
    if (action == "frame") {
        // The window manager frames the window and moves it where it was asked to go.
        QTest::qWait(800);
        say("window " + windowOnScreen(view->window()->windowHandle()->winId()));
        if (args.size() > 3) {
            // Its monitor goes: the window is fitted into the one it lands on.
            const qsizetype screens = QGuiApplication::screens().size();
            QProcess::execute(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), args[3]});
            if (!QTest::qWaitFor([screens] { return QGuiApplication::screens().size() < screens; }, 5000))
                return fail("the monitor stayed");
            QTest::qWait(800);
            say("moved " + windowOnScreen(view->window()->windowHandle()->winId()));
        }
    }
    return 0;
}
