#include "CommentChecks.h"

#include "Autopilot.h"
#include "CanvasRoom.h"
#include "CanvasSessions.h"
#include "ClickThrough.h"
#include "CommentControlChecks.h"
#include "Chain.h"
#include "Detail.h"
#include "PasteStages.h"

#include "canvas/CanvasChrome.h"
#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/DocumentView.h"
#include "canvas/TextItemView.h"
#include "canvas/Toolbar.h"
#include "document/NoteLayout.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayLayout.h"
#include "capture/OverlayView.h"
#include "app/PreferenceReaders.h"
#include "export/TextLayout.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace Autopilot {
namespace {
constexpr int maxPasses = 2000;
const QPointF cornerStep(14.4, 14.4);

bool near(double a, double b, double within) { return std::abs(a - b) <= within; }

// The largest grip shown, or fallback when none is.
double largestGrip(const CanvasController *c, double fallback)
{
    const QList<double> sizes = c->chrome ? c->chrome->shownGripSizes() : QList<double>();
    return sizes.isEmpty() ? fallback : *std::max_element(sizes.begin(), sizes.end());
}

// The steps share the canvas, its host and what was measured at the start.
struct Run
{
    CanvasController *c = nullptr;
    OverlayView *host = nullptr;
    QRectF area;
    QRectF shot;
    QRectF box0;
    std::optional<QUuid> commentID;
    double resting = 0;
    double startMagnification = 1;
    Room beside; // the room the checks of the comment's column beside the shot need
    // The largest box the long comment is given by a layout that keeps to its widths: as tall as
    // in the narrowest column a comment is made, as wide as the widest (at the opening zoom).
    QSizeF largestBox;

    // A text item's frame in host coordinates; the null rectangle without one.
    QRectF textFrame(const std::optional<QUuid> &id) const
    {
        const std::optional<QRectF> frame = id ? c->textFrame(*id) : std::nullopt;
        return frame ? c->toHost(*frame) : QRectF();
    }
    QRectF editedTextFrame() const
    {
        return textFrame(c->editing ? std::optional<QUuid>(c->editing->itemID()) : std::nullopt);
    }

    // The pointer moving over the document view to a host point.
    void pointerAt(QPointF p) const
    {
        QWidget *viewport = c->scrollView->viewport();
        const QPointF inView = viewport->mapFrom(host, p);
        c->docView->mouseMoved(c->scrollView, viewport->mapTo(viewport->window(), inView.toPoint()), c->fromHost(p));
    }
    // Direct calls with host points.
    void pressAt(QPointF p) const { c->mouseDown(Qt::NoModifier, 1, c->fromHost(p)); }
    void dragAt(QPointF p) const { c->mouseDragged(Qt::NoModifier, c->fromHost(p)); }
    void releaseAt(QPointF p) const { c->mouseUp(Qt::NoModifier, c->fromHost(p)); }

    // The canvas as drawn now: what the steps left queued is delivered first.
    void picture(const QString &name) const
    {
        QCoreApplication::sendPostedEvents();
        writePicture(host, name);
    }
    bool isDocumentView(const QWidget *view) const
    {
        return view && (view == c->scrollView || view == c->scrollView->viewport());
    }

    // The canvas area above the toolbar (host coordinates).
    QRectF room() const
    {
        return QRectF(area.left(), area.top(), area.width(),
                      std::min(area.bottom(), double(c->toolbar->geometry().top())) - area.top());
    }

    // The text scale of the canvas's comments.
    double k() const { return Item::sizeScales[std::size_t(std::clamp(c->size, 0, 3))]; }
    // How much the stage zoomed the canvas in since it started.
    double zoomed() const { return c->scrollView->magnification() / startMagnification; }
    // Zooms the canvas in (about the middle of what it shows) until the shot shows at least that
    // large: a user zooms in to work on a shot shown small. Nothing where it shows larger.
    void showShotAtLeast(QSizeF least)
    {
        const QSizeF shown = c->toHost(c->markup.shotRect()).size();
        const double by = std::max({1.0, least.width() / std::max(shown.width(), 1.0),
                                    least.height() / std::max(shown.height(), 1.0)});
        if (by > 1)
            c->zoomBy(by * 1.02);
    }
    // Scrolls the canvas by the least that brings a region (host coordinates) inside another, as
    // a user scrolls what they are about to work on into view.
    void scrollInto(const QRectF &region, const QRectF &inside)
    {
        double dx = 0, dy = 0;
        if (region.right() > inside.right())
            dx = inside.right() - region.right();
        if (region.left() + dx < inside.left())
            dx = inside.left() - region.left();
        if (region.bottom() > inside.bottom())
            dy = inside.bottom() - region.bottom();
        if (region.top() + dy < inside.top())
            dy = inside.top() - region.top();
        if (dx != 0 || dy != 0)
            c->scrollView->pan(dx, dy);
        QCoreApplication::sendPostedEvents();
    }
    static bool holds(const QRectF &room, QSizeF size)
    {
        return size.width() <= room.width() && size.height() <= room.height();
    }

    void placement();
    void handles();
    void commentGestures();
    void boxAtTheEdge();
    void cropPan();
};

void Run::placement()
{
    const QString fullColumn = QStringLiteral("a shot from the right of the screen leaves a full column on its right");
    const QString boxBeside = QStringLiteral("the comment's box is beside the shot, inside the window");
    if (beside.missing()) {
        notChecked(fullColumn, beside);
        notChecked(boxBeside, beside);
    } else {
        check(fullColumn, area.right() - shot.right() >= 380, [&] {
            return QStringLiteral("shot ") + Detail::text(shot) + QStringLiteral(" in ") + Detail::text(area);
        });
        check(boxBeside,
              !box0.isNull() && box0.left() >= shot.right() && area.adjusted(8, 8, -8, -8).contains(box0)
                  && box0.width() <= 540 * k(),
              [&] {
                  return QStringLiteral("box ") + Detail::text(box0) + QStringLiteral(" shot ") + Detail::text(shot)
                         + QStringLiteral(" area ") + Detail::text(area);
              });
    }
    picture(QStringLiteral("13-note-beside"));

    if (c->editing) {
        commentID = c->editing->itemID();
        type(c, longComment);
    }
    const QRectF text = textFrame(commentID);
    const QRectF box = c->editingBoxFrame();
    const QString wraps = QStringLiteral("a long comment wraps inside its box and stays in view");
    // The long comment is at its tallest as narrow as a comment is made: a column of 340 pt (times
    // the text scale) beside the shot, else 200 pt (or the window's width less its insets).
    const double narrowest = beside.missing()
                                 ? std::min(area.width() - 2 * CanvasRoom::inset(area.width(), k()), 200 * k())
                                 : NoteLayout::narrowestColumn * k();
    const Room tallest{QStringLiteral("the long comment's box, %1 pt wide").arg(Detail::text(narrowest)),
                       QSizeF(0, CanvasRoom::textHeight(longComment, c->font, k(), narrowest) + 12 * k()),
                       QSizeF(0, area.height())};
    // A comment's box is its text and 9 by 6 points (times the text scale) all round.
    const double widest = beside.missing() ? area.width() - 2 * CanvasRoom::inset(area.width(), k())
                                           : NoteLayout::widestColumn * k() + 18 * k();
    largestBox = QSizeF(widest, tallest.needed.height());
    if (tallest.missing())
        notChecked(wraps, tallest);
    else
        check(wraps,
              text.height() > 50 * k() && box.adjusted(-1, -1, 1, 1).contains(text) && area.contains(box)
                  && std::abs(box.width() - box0.width()) < 1,
              [&] { return QStringLiteral("text ") + Detail::text(text) + QStringLiteral(" box ") + Detail::text(box); });
    picture(QStringLiteral("13b-note-wrapped"));

    c->endEditing();
    check(QStringLiteral("the box goes when the comment is finished"), !c->editing && c->editingBoxFrame().isNull());
}

void Run::handles()
{
    resting = largestGrip(c, 0);
    const QString grows = QStringLiteral("a handle grows when the pointer comes near");
    const QString grabbed = QStringLiteral("pressed near the corner, the handle is grabbed and the shot is cropped");
    const QString shrinks = QStringLiteral("away from it, the handle shrinks back");
    // The corner's handle, the pointer 10 pt below it and the crop drag 60 x 40 pt in from there,
    // with the handles of both corners clear of each other: a shot shown smaller is zoomed in on,
    // and the corner is scrolled into view clear of the toolbar (where a long comment over the
    // shot may have pushed it).
    const double grip = std::max(resting, OverlayLayout::handleSize);
    const double before = c->scrollView->magnification();
    showShotAtLeast(QSizeF(60 + 12 + 2 * grip, 40 + 2 * grip));
    // The canvas goes back to the zoom it had, whatever happens here.
    const auto zoomBack = qScopeGuard([&] {
        if (c->scrollView->magnification() != before)
            c->zoomBy(before / c->scrollView->magnification());
    });
    const auto reachOf = [&](const QRectF &s) {
        return QRectF(QPointF(s.right() - 12 - 60 - grip, s.bottom() - 40 - grip), QPointF(s.right() + grip, s.bottom() + 11));
    };
    // The room is measured with a handle no larger than four resting ones at most: a larger one is
    // the canvas's fault, which the checks then show, never a reason to pass over them.
    const double roomGrip = std::min(grip, 4 * OverlayLayout::handleSize);
    const Room needed{QStringLiteral("the corner's handle, the pointer near it and the crop drag"),
                      QSizeF(12 + 60 + 2 * roomGrip, 40 + 11 + roomGrip), room().size()};
    if (needed.missing()) {
        for (const QString &sentence : {grows, grabbed, shrinks})
            notChecked(sentence, needed);
        return;
    }
    scrollInto(reachOf(c->toHost(c->markup.shotRect())), room());
    shot = c->toHost(c->markup.shotRect());
    const QPointF hover(shot.right() - 12, shot.bottom() + 10);
    pointerAt(hover);
    const double grown = largestGrip(c, 0);
    const bool hot = c->hotGrip.has_value();
    check(grows, grown >= resting * 1.4 && resting >= 14 && hot,
          [&] {
              return QStringLiteral("resting ") + Detail::text(resting) + QStringLiteral(" grown ") + Detail::text(grown)
                     + QStringLiteral(" hot ") + Detail::text(hot);
          });
    picture(QStringLiteral("13c-handle-near"));

    const QRectF uncropped = c->markup.shotRect();
    QWidget *hit = clickThrough(host, hover, hover + QPointF(-60, -40), false);
    const QRectF after = c->markup.shotRect();
    // 60 x 40 pt on the screen, in document points: the unit at the magnification the canvas
    // opened at, less as much as the stage zoomed in.
    const double unit = c->markup.unit / zoomed();
    check(grabbed,
          isDocumentView(hit) && near(uncropped.width() - after.width(), 60 * unit, 1.5)
              && near(uncropped.height() - after.height(), 40 * unit, 1.5) && c->markup.items.size() == 1,
          [&] {
              return QStringLiteral("hit ") + describe(hit) + QLatin1Char(' ') + Detail::change(uncropped, after)
                     + QStringLiteral(" items ") + Detail::text(int(c->markup.items.size()));
          });

    pointerAt(shot.center());
    check(shrinks,
          !c->hotGrip && largestGrip(c, 99) <= resting + 0.1);
}

void Run::commentGestures()
{
    const QRectF frame = textFrame(commentID);
    if (!commentID || frame.isNull()) {
        check(QStringLiteral("a comment lights up under the pointer"), false, [] { return QStringLiteral("no comment"); });
        return;
    }
    // The gestures and the comment's controls need the comment in view clear of the toolbar, with
    // room for what follows: the drag on it (30 x 30 pt), its controls under its box, the points
    // 30 pt left of it and 70 pt under its grip, and the grip drags (40 x 24 pt, then -30 x 50).
    // Below it: the drag, then the point 70 pt under the grip, or the grip drags (24 + 50 pt) and
    // the two words typed meanwhile (a line each at most).
    Item probe;
    probe.font = c->font;
    const double line = TextLayout::lineHeight(TextLayout::font(probe, k() * c->markup.unit)) * c->scrollView->magnification();
    const auto around = [&](const QRectF &box) {
        return box.adjusted(-30, 0, 30 + 70, 30 + std::max(95.0, 74 + 2 * line + 16));
    };
    const auto neededOf = [&](const QRectF &text) {
        const auto frames = c->commentFrames(*commentID);
        return around(frames ? frames->box : text);
    };
    // The room is the one the box a sound layout gives the comment needs, at most: a box larger
    // than that is the layout's fault, which the gestures then show, never a reason to pass over
    // them.
    const QSizeF made = neededOf(frame).size();
    const QSizeF largest = around(QRectF(QPointF(), largestBox * zoomed())).size();
    const Room needed{QStringLiteral("the comment, its controls and the gestures on them"),
                      QSizeF(std::min(made.width(), largest.width()), std::min(made.height(), largest.height())),
                      room().size()};
    if (needed.missing()) {
        for (const QString &sentence :
             {QStringLiteral("a comment lights up under the pointer"), QStringLiteral("one click in its box edits it"),
              QStringLiteral("and the edit lands in that comment"), QStringLiteral("a drag on a comment still moves it")})
            notChecked(sentence, needed);
        for (const QString &sentence : commentControlSentences())
            notChecked(sentence, needed);
        return;
    }
    scrollInto(neededOf(frame), room());
    const QRectF shown = textFrame(commentID);
    const QPointF point(shown.left() + 30, shown.bottom() - 6);
    pointerAt(point);
    check(QStringLiteral("a comment lights up under the pointer"), c->hoveredText == commentID);
    picture(QStringLiteral("13d-comment-hover"));

    clickThrough(host, point, point, true);
    check(QStringLiteral("one click in its box edits it"),
          c->editing && c->editing->itemID() == *commentID && !c->editingBoxFrame().isNull());

    type(c, QStringLiteral(" EDITED"));
    c->endEditing();
    const std::optional<Item> edited = c->markup.item(*commentID);
    check(QStringLiteral("and the edit lands in that comment"),
          edited && edited->string.contains(QLatin1String("EDITED")) && c->markup.items.size() == 1,
          [&] { return edited ? edited->string : QStringLiteral("gone"); });

    const double x0 = (edited ? edited->anchor.x() : 0) + 20;
    clickThrough(host, point, point + QPointF(30, 30), false);
    const std::optional<Item> moved = c->markup.item(*commentID);
    check(QStringLiteral("a drag on a comment still moves it"), !c->editing && (moved ? moved->anchor.x() : 0) > x0);
    commentControls(c, *commentID, host);
}

void Run::boxAtTheEdge()
{
    c->selection.clear();
    c->refresh(false);
    // By the right edge, clear of the comments already there: the one typed here wraps to as
    // many lines, and two comments over each other are not what a user makes.
    const QPointF p = clickByTheEdge(c, area);
    click(c, c->fromHost(p));
    const QRectF box = c->editingBoxFrame();
    check(QStringLiteral("a click by the right edge gets a box that fits in the window"),
          !box.isNull() && area.contains(box) && box.width() >= 150,
          [&] { return QStringLiteral("box ") + Detail::text(box) + QStringLiteral(" area ") + Detail::text(area); });
    type(c, longComment);
    const QRectF text = editedTextFrame();
    check(QStringLiteral("and what is typed there stays in view"), !text.isNull() && area.contains(text),
          [&] { return Detail::text(text); });
    picture(QStringLiteral("13e-note-at-edge"));
    c->endEditing();
}

void Run::cropPan()
{
    const Shot first = c->markup.shots.first();
    // The handle must follow the pointer 80 x 60 pt in from the picture's corner, with the handles
    // on both corners of the shot: a shot shown smaller is zoomed in on. The picture's corner is
    // scrolled to 20 pt inside the window's corner, so that there is room to pan it until it is
    // 40 pt inside.
    const double grip = largestGrip(c, OverlayLayout::handleSize);
    const QSizeF followed(80 + 2 * grip, 60 + 2 * grip);
    showShotAtLeast(followed);
    const QPointF pictureCorner = c->toHost(first.origin);
    scrollInto(QRectF(pictureCorner, QSizeF(1, 1)), QRectF(area.topLeft() + QPointF(20, 20), QSizeF(1, 1)));

    const QPointF start = c->toHost(c->markup.shotRect()).topLeft();
    const QPointF target = area.topLeft() + QPointF(4, 4);
    const QPointF wanted = area.topLeft() + QPointF(40, 40);
    const int joltsBefore = c->joltsForTest;
    pressAt(start);
    for (int k = 1; k <= 10; ++k)
        dragAt(start + (target - start) * (k / 10.0));
    const int onTheWay = c->joltsForTest - joltsBefore;

    // Held in the corner: the canvas pans by what the edge allows until it allows nothing.
    int passes = 0;
    QPointF panned;
    bool rested = false;
    while (passes < maxPasses) {
        const QPointF step = cornerPanStepForTesting()(c, cornerStep);
        if (step == QPointF()) {
            dragAt(target);
            rested = true;
            break;
        }
        const double magnification = c->scrollView->magnification();
        c->scrollView->setView(magnification, c->scrollView->origin() - step / magnification);
        dragAt(target);
        panned += step;
        ++passes;
    }
    const QRectF shotNow = c->toHost(c->markup.shotRect());
    const QRectF inDocument = c->markup.shotRect();
    check(QStringLiteral("a crop handle held in the window's corner stops the pan once the picture's end is in sight"),
          rested && passes >= 1 && near(inDocument.left(), first.origin.x(), 1) && near(inDocument.top(), first.origin.y(), 1)
              && near(shotNow.left(), wanted.x(), 1.5) && near(shotNow.top(), wanted.y(), 1.5),
          [&] {
              return QStringLiteral("ticks ") + Detail::text(passes) + QStringLiteral(" panned ") + Detail::text(panned)
                     + QStringLiteral(" shot ") + Detail::text(shotNow) + QStringLiteral(" in ") + Detail::text(area);
          });
    const int joltsAfterPan = c->joltsForTest;
    check(QStringLiteral("and the picture jolts once when the pan has come to rest, not while it pans"),
          onTheWay <= 1 && joltsAfterPan == joltsBefore + onTheWay + 1, [&] {
              return Detail::text(onTheWay) + QStringLiteral(" on the way, ") + Detail::text(joltsAfterPan - joltsBefore)
                     + QStringLiteral(" in all");
          });

    for (int i = 0; i < 30; ++i)
        dragAt(target);
    check(QStringLiteral("held there, it neither pans nor jolts again"),
          c->edgePanStep(cornerStep.x(), cornerStep.y()) == QPointF() && c->joltsForTest == joltsAfterPan);
    picture(QStringLiteral("13f-crop-at-its-end"));

    const QPointF corner = c->toHost(c->markup.shotRect()).topLeft();
    dragAt(corner + QPointF(80, 60));
    check(QStringLiteral("a handle that still follows the pointer pans freely"),
          c->edgePanStep(14.4, -14.4) == QPointF(14.4, -14.4));
    c->edgePanStep(0, 0);
    dragAt(corner + QPointF(-30, 60));
    check(QStringLiteral("pulled past the end again, it jolts again"), c->joltsForTest == joltsAfterPan + 1,
          [&] { return Detail::text(c->joltsForTest - joltsAfterPan) + QStringLiteral(" more"); });
    releaseAt(corner + QPointF(80, 60));
    check(QStringLiteral("other drags pan as before"), c->edgePanStep(14.4, 0) == QPointF(14.4, 0));
}
} // namespace

QPointF clickByTheEdge(const CanvasController *c, const QRectF &area)
{
    // The comment a click makes: its first line centred on the click, in a column that keeps at
    // least 340 pt (times the text size) inside the window, about as tall as the earlier comments
    // of the same text.
    const double step = Item::sizeScales[std::size_t(std::clamp(c->size, 0, 3))];
    Item probe;
    probe.font = c->font;
    const double line = TextLayout::lineHeight(TextLayout::font(probe, step * c->markup.unit)) * c->scrollView->magnification();
    const double gap = 20 * step;
    QList<QRectF> others;
    double tallest = line;
    for (const Item &item : std::as_const(c->markup.items)) {
        const std::optional<QRectF> frame = item.kind == ItemKind::text ? c->textFrame(item.id) : std::nullopt;
        if (frame) {
            others << c->toHost(*frame);
            tallest = std::max(tallest, others.last().height());
        }
    }
    const double x = area.right() - 30;
    const double left = std::min(x, area.right() - 380 * step);
    // The text and a gap all round it, for a click at y.
    const auto band = [&](double y) {
        return QRectF(QPointF(left, y - line / 2 - gap), QPointF(area.right(), y - line / 2 + tallest + gap));
    };
    const auto clear = [&](double y) {
        return std::none_of(others.cbegin(), others.cend(), [&](const QRectF &f) { return f.intersects(band(y)); });
    };
    // A click 120 pt down, or higher where a comment as tall as the earlier ones would run past
    // the bottom of a low canvas.
    const double first = area.top() + std::max(std::min(120.0, area.height() - tallest + line / 2 - gap), line / 2 + gap);
    if (clear(first))
        return QPointF(x, first);
    // Just below or just above one of the comments: first where the window shows it above the
    // toolbar, else where it is at least inside the window.
    QList<double> places;
    for (const QRectF &f : std::as_const(others))
        places << f.bottom() + 2 * gap + line / 2 << f.top() - 2 * gap - tallest + line / 2;
    const double toolbar = std::min(area.bottom(), double(c->toolbar->geometry().top()));
    for (const double floor : {toolbar, area.bottom()})
        for (const double y : std::as_const(places))
            if (clear(y) && y - line / 2 >= area.top() && y - line / 2 + tallest <= floor)
                return QPointF(x, y);
    return QPointF(x, first);
}

CommentRoom commentRoom(QSize screen, int size, const QString &font)
{
    const QSizeF area = CanvasRoom::area(screen);
    const double ratio = commentShot.width() / commentShot.height();
    // The shot lies on the screen, 40 pt short of its right edge (and 20 pt above its bottom).
    const double onScreen = std::min({1.0, (screen.width() - 40) / commentShot.width(),
                                      (screen.height() - 20) / commentShot.height()});
    // Beside the shot: the column at that text size, and a full column (340 + 40 pt) right of the
    // shot whatever the size (beside a shot at its own width, the canvas leaves 32 pt left of it).
    // The shot is shown at least as tall as the long comment is in the narrowest column and a
    // line more, so that the comment's box ends beside the shot, as the stage's later gestures
    // near the shot's corner expect.
    struct Need
    {
        double column;
        double height;
    };
    const auto needAt = [&](int s) {
        const double k = Item::sizeScales[std::size_t(s)];
        const double column = std::max(CanvasRoom::besideWidth(k), 380 + 32 * std::max(k, 1.0));
        const double narrowest = NoteLayout::narrowestColumn * k;
        return Need{column, std::ceil(CanvasRoom::textHeight(longComment, font, k, narrowest) + CanvasRoom::lineHeight(font, k))};
    };
    for (int s = std::clamp(size, 0, 3); s >= 0; --s) {
        const Need need = needAt(s);
        const double width = std::min(commentShot.width() * onScreen, area.width() - need.column);
        const double shown = std::min(width / ratio, CanvasRoom::shotHeightIn(area.height(), NoteLayout::leastRoomBeside));
        if (width >= leastShot && shown >= need.height)
            return {s, commentShot * (width / commentShot.width()), Room{QString(), QSizeF(0, 0), area}};
    }
    const Need need = needAt(0);
    const double lowest = need.height <= NoteLayout::shortRoom ? need.height + NoteLayout::leastRoomBeside + 60
                                                                : need.height + 360;
    return {0, commentShot * onScreen,
            Room{QStringLiteral("a full comment column (380 pt) and its margins beside a shot as tall as the long comment "
                                "in it (%1 pt)")
                     .arg(Detail::text(need.height)),
                 QSizeF(std::max(leastShot, std::ceil(need.height * ratio)) + need.column, lowest), area}};
}

std::function<QPointF(CanvasController *, QPointF)> &cornerPanStepForTesting()
{
    static std::function<QPointF(CanvasController *, QPointF)> step = [](CanvasController *c, QPointF s) {
        return c->edgePanStep(s.x(), s.y());
    };
    return step;
}

void commentChecks(const Handover &handover)
{
    CanvasController *c = canvasOf(handover.session);
    OverlayView *host = canvasHost(c);
    if (!c || !host || !c->docView || !c->scrollView || c->markup.shots.isEmpty()) {
        stageFailed(QStringLiteral("canvas for the comment checks"));
        return;
    }
    Run run;
    run.c = c;
    run.host = host;
    run.area = QRectF(QPointF(c->scrollView->mapTo(host, QPoint())), QSizeF(c->scrollView->size()));
    run.shot = c->toHost(c->markup.shotRect());
    run.box0 = c->editingBoxFrame();
    run.startMagnification = c->scrollView->magnification();
    // The comment goes beside the shot where the screen leaves the canvas room for that column;
    // on a smaller screen the column is not checked, and the run says which room is missing.
    run.beside = commentRoom(handover.screen, c->size, c->font).beside;
    run.placement();
    run.handles();
    run.commentGestures();
    run.boxAtTheEdge();
    run.cropPan();

    closeCanvas(handover.session);
    Handover on = handover;
    on.session = openCanvas(handover, QRectF(20, 320, handover.screen.width() - 40, 240));
    on.controller = nullptr;
    Chain::next(20, on);
}

} // namespace Autopilot
