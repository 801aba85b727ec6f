/*
 * Builds ScreenInfo values from Qt's screens, tying each one to an X monitor through
 * X11Monitors::match to get the monitor's own pixel rectangle and display id, and converts root
 * pixels into Qt's points from a screen's view. The monitor list comes from monitorsNow, which
 * asks the X server once and keeps the answer until Qt reports a screen added, removed or moved.
 * all() asks for the list once and matches every screen against it, so a batch of screens costs
 * one question.
 */
#include "platform/ScreenInfo.h"

#include "platform/linux/X11Monitors.h"
#include "platform/linux/X11Props.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <optional>

// The name is tried first, across every screen, and only then the geometry; an empty name never
// matches by name.
QScreen *ScreenInfo::qscreen() const
{
    const QList<QScreen *> all = QGuiApplication::screens();
    for (QScreen *s : all) {
        if (!name.isEmpty() && s->name() == name)
            return s;
    }
    for (QScreen *s : all) {
        if (s->geometry() == geometry)
            return s;
    }
    return nullptr;
}

QSize ScreenInfo::pixelSize() const
{
    if (!pixelRect.isEmpty())
        return pixelRect.size();
    // Without the monitor's pixels the size is rebuilt: a screen Qt calls 1707 points wide at 1.5
    // gives 2560.5, rounded to 2561, a pixel more than a 2560-pixel monitor, which is why
    // pixelRect is preferred.
    return QSize(int(std::lround(geometry.width() * pixelScale)), int(std::lround(geometry.height() * pixelScale)));
}

QRect ScreenInfo::pixels() const
{
    // The fallback keeps the geometry's top-left as the pixel corner, since Qt keeps a screen's
    // corner in root pixels.
    return pixelRect.isEmpty() ? QRect(geometry.topLeft(), pixelSize()) : pixelRect;
}

QSizeF ScreenInfo::pointSize() const
{
    // A scale of zero or less is taken as 1, so nothing is divided by zero.
    const double s = pixelScale > 0 ? pixelScale : 1.0;
    return QSizeF(pixelSize()) / s;
}

QPointF ScreenInfo::toPoints(QPointF rootPixels) const
{
    const double s = pixelScale > 0 ? pixelScale : 1.0;
    // With geometry at (2560,0), pixels at (2560,0) and scale 2, root pixel (2760,100) becomes
    // (2560,0) + (200,100)/2 = (2660,50).
    return QPointF(geometry.topLeft()) + (rootPixels - QPointF(pixels().topLeft())) / s;
}

QRectF ScreenInfo::toPoints(const QRectF &rootPixels) const
{
    const double s = pixelScale > 0 ? pixelScale : 1.0;
    return QRectF(toPoints(rootPixels.topLeft()), rootPixels.size() / s);
}

namespace {
ScreenInfo infoOf(const QScreen *screen, const QList<X11Monitor> &monitors)
{
    if (!screen)
        return {};
    // Without a matching monitor the info keeps displayId 0 and an empty pixelRect, so the
    // conversions fall back on the geometry.
    ScreenInfo info{0, screen->name(), screen->geometry(), screen->devicePixelRatio(), QRect()};
    if (const X11Monitor *m = X11Monitors::match(monitors, info.name, info.geometry, info.pixelScale)) {
        info.displayId = m->id;
        info.pixelRect = m->rect;
    }
    return info;
}

QList<X11Monitor> askMonitors()
{
    xcb_connection_t *c = X11Props::connection();
    if (!c)
        return {};
    const xcb_setup_t *setup = xcb_get_setup(c);
    const xcb_window_t root = X11Props::root();
    // Only the X screen whose root is the one X11Props uses is listed; when none is, the list is
    // empty.
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
        if (it.data->root == root)
            return X11Monitors::list(c, it.data);
    }
    return {};
}

// The monitors as the X server listed them when Qt's screens last changed: asked again only
// after a change (Qt follows the server's monitors), so that the overlays, the pointer and the
// window list do not wait for the server on every capture. Main thread only.
QList<X11Monitor> monitorsNow()
{
    // An empty optional means the server must be asked; an empty list that was asked for stays
    // cached.
    static std::optional<QList<X11Monitor>> known;
    static bool following = false;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Without a QGuiApplication there are no screen signals to follow, so the server is asked on
    // every call.
    if (!app)
        return askMonitors();
    if (!following) {
        following = true;
        const auto forget = [] { known.reset(); };
        const auto follow = [forget](QScreen *s) {
            QObject::connect(s, &QScreen::geometryChanged, s, forget);
        };
        for (QScreen *s : QGuiApplication::screens())
            follow(s);
        QObject::connect(app, &QGuiApplication::screenAdded, app, [forget, follow](QScreen *s) {
            follow(s);
            forget();
        });
        QObject::connect(app, &QGuiApplication::screenRemoved, app, forget);
    }
    if (!known)
        known = askMonitors();
    return *known;
}
} // namespace

ScreenInfo ScreenInfo::of(const QScreen *screen)
{
    // A null screen gives an empty info without asking the server.
    return infoOf(screen, screen ? monitorsNow() : QList<X11Monitor>());
}

QList<ScreenInfo> ScreenInfo::all()
{
    const QList<X11Monitor> monitors = monitorsNow();
    QList<ScreenInfo> out;
    for (const QScreen *s : QGuiApplication::screens())
        out << infoOf(s, monitors);
    return out;
}

const ScreenInfo *ScreenInfo::atPixel(const QList<ScreenInfo> &screens, QPoint rootPixel)
{
    for (const ScreenInfo &s : screens) {
        if (s.pixels().contains(rootPixel))
            return &s;
    }
    return nullptr;
}
