#pragma once
// A canvas opened on a screen that is small in points (a laptop panel at 150 % to 200 %), as a
// capture opens it: the chosen part of the display in a real overlay window of that screen, which
// turns into the canvas window. What it shows is measured in the window's host coordinates and
// judged: the shot as large as the window lets it be beside or above its first comment, clear of
// the toolbar however many rows that wraps to, and the comment at its standard size on screen.
#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/TextItemView.h"
#include "canvas/Toolbar.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayView.h"

#include "../capture/SessionFixture.h"

#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <optional>

namespace SmallScreenCanvas {

struct Seen
{
    double zoom = 0;
    double unit = 0;
    QRectF area, bar, shot, note; // host coordinates
    bool rail = false;
    bool editing = false;
    bool onScreen = false; // the canvas window is on the screen it was opened on
    QRect frame;           // the canvas window with the window manager's frame
    QRect screen;          // the screen's available area
    QRectF fitted; // the shot after zoom to fit, the empty comment gone
    double fittedZoom = 0;
};

inline QString describe(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

inline QString describe(const Seen &s)
{
    return QStringLiteral("zoom %1, area %2, shot %3, note %4, toolbar %5, rail %6; fitted at %7: %8; window "
                          "frame %9 on %10")
        .arg(s.zoom)
        .arg(describe(s.area), describe(s.shot), describe(s.note), describe(s.bar))
        .arg(s.rail)
        .arg(s.fittedZoom)
        .arg(describe(s.fitted), describe(QRectF(s.frame)), describe(QRectF(s.screen)));
}

// A document rectangle where the host shows it.
inline QRectF onHost(const CanvasController *c, const QRectF &r)
{
    const QPointF at(c->scrollView->pos());
    return QRectF(c->scrollView->viewPoint(r.topLeft()) + at, c->scrollView->viewPoint(r.bottomRight()) + at);
}

// Where the shot, the toolbar and the hint line are in the canvas area (host coordinates).
struct Clearance
{
    QRectF shot, bar, hint, area;
    // The shot whole in the area, above the toolbar and off the hint line.
    bool clear() const
    {
        return area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(shot) && shot.bottom() <= bar.top() + 0.5 && !shot.intersects(hint);
    }
    QString described() const
    {
        return QStringLiteral("shot %1, toolbar %2, hint %3, area %4").arg(describe(shot), describe(bar), describe(hint), describe(area));
    }
};

inline Clearance clearance(const CanvasController *c)
{
    return {onHost(c, c->markup.shots.first().rect), QRectF(c->toolbar->geometry()), QRectF(c->hint->geometry()), c->visibleArea()};
}

// Opens a canvas over screen s for `part` of its display (fractions; F takes it all). With
// `settle`, the window is first shown by the window system and the events it brings are
// delivered. Leaves the session current; none when no canvas opened.
inline std::optional<Seen> open(QScreen *s, const QRectF &part, bool settle)
{
    auto *session = new CaptureSession({SessionFixture::frame(s->geometry(), 1, s->devicePixelRatio())}, std::nullopt,
                                       OverlayViewHost::Mode::Canvas);
    CaptureSession::setCurrentSession(session);
    if (session->views().isEmpty())
        return std::nullopt;
    OverlayView *view = session->views().first();
    const QSizeF size = view->size();
    view->finish(QRectF(part.x() * size.width(), part.y() * size.height(), part.width() * size.width(),
                        part.height() * size.height()));
    auto *c = dynamic_cast<CanvasController *>(view->canvas());
    if (!c)
        return std::nullopt;
    QWidget *window = view->window();
    if (settle) {
        // Shown, and framed: the window manager's frame extents have come.
        if (!QTest::qWaitForWindowExposed(window))
            return std::nullopt;
        (void)QTest::qWaitFor([window] { return window->frameGeometry().height() > window->height(); }, 5000);
        QCoreApplication::sendPostedEvents();
    }
    Seen seen;
    seen.zoom = c->scrollView->magnification();
    seen.unit = c->markup.unit;
    seen.area = c->visibleArea();
    seen.bar = QRectF(c->toolbar->geometry());
    seen.shot = onHost(c, c->markup.shots.first().rect);
    seen.editing = c->editing;
    seen.note = c->editing ? onHost(c, CanvasController::textRectOf(c->editing)) : QRectF();
    seen.rail = c->rail->isVisible();
    seen.onScreen = window->screen() == s;
    seen.frame = window->frameGeometry();
    seen.screen = s->availableGeometry();

    // QUILLET_SMALLSCREEN_PICTURE names a file that takes the screen as the canvas opened, to
    // look at after the test.
    if (const QString picture = qEnvironmentVariable("QUILLET_SMALLSCREEN_PICTURE"); settle && !picture.isEmpty()) {
        QTest::qWait(600); // the chrome faded in
        s->grabWindow(0).save(picture);
        // And with the toolbar's overflow panel open, where groups gave way.
        if (!c->toolbar->overflowControls().isEmpty()) {
            c->toolbar->openOverflow();
            QTest::qWait(300);
            s->grabWindow(0).save(QString(picture).replace(QStringLiteral(".png"), QStringLiteral("-more.png")));
            c->toolbar->overflow()->hide();
        }
    }

    // Zoom to fit (Ctrl+0), the empty comment gone.
    c->endEditing();
    c->zoomToFit();
    seen.fitted = onHost(c, c->markup.shots.first().rect);
    seen.fittedZoom = c->scrollView->magnification();
    return seen;
}

// Empty when the canvas is as it should be; else what is wrong.
inline QString judge(const Seen &s, double leastZoom, bool noteOutside)
{
    // As large as the window allows beside or above the comment, not a sliver.
    if (s.zoom < leastZoom)
        return QStringLiteral("zoomed out too far");
    if (!s.editing)
        return QStringLiteral("no comment ready to type");
    if (!s.onScreen)
        return QStringLiteral("the canvas window left its screen");
    // The comment at its standard size on screen: its unit undoes the zoom.
    if (qAbs(s.unit * s.zoom - 1) >= 0.01)
        return QStringLiteral("the comment is not at its standard size");
    // The shot within the canvas area and above the toolbar.
    if (!s.area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(s.shot) || s.shot.bottom() > s.bar.top())
        return QStringLiteral("the shot is outside the canvas area or under the toolbar");
    // The note within the area, above the toolbar, and off the shot.
    if (s.note.left() < s.area.left() - 0.5 || s.note.right() > s.area.right() + 0.5 || s.note.top() < s.area.top()
        || s.note.bottom() > s.bar.top())
        return QStringLiteral("the comment is outside the canvas area or under the toolbar");
    if (noteOutside && s.note.intersects(s.shot))
        return QStringLiteral("the comment lies over the shot");
    // Zoom to fit keeps the shot above the toolbar too.
    if (!(s.fittedZoom > CanvasScrollView::minMagnification) || !s.area.contains(s.fitted)
        || s.fitted.bottom() > s.bar.top())
        return QStringLiteral("zoom to fit puts the shot outside the area or under the toolbar");
    return {};
}

} // namespace SmallScreenCanvas
