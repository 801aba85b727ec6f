#include "NoteLayout.h"

#include "Plane.h"

#include <algorithm>
#include <cmath>

namespace NoteLayout {
namespace {

double clampScale(double s)
{
    return std::max(0.02, std::min(1.0, s));
}

struct Scales {
    double above;
    double beside;
    Side side;
    double shown; // the chosen side's scale; half the bare fit where no side has room
};

bool isShort(double H, double extra)
{
    return H - 300 - extra < shortRoom;
}

// The room a short area keeps over a shot for its first note: the inset of the visible frame, the
// note's line and its gap, as NoteLayout::place asks for them, and a point more, so that the
// rounded frame and the canvas's own arithmetic still leave the note its room.
double roomForNoteAbove(double W, double k)
{
    return std::ceil(std::min(0.04 * W, largestInset * k) + 80 * k) + 1;
}

// The height a shot may take in an area H high: what the room kept above and below it (300 pt
// and the caller's extra) leaves. A short area would leave the shot next to nothing that way (30
// pt of a 400 pt window): there the kept room shrinks to `kept` and the extra, and the shot gets
// up to `shortRoom`; where the full room leaves it more, the full room is kept.
double shotRoom(double H, double extra, double kept)
{
    return std::max(H - 300 - extra, std::min(H - kept - extra, shortRoom));
}

Scales scalesFor(QSizeF shot, QSizeF visible, double extra, double k)
{
    const double w = shot.width(), h = shot.height();
    const double W = visible.width(), H = visible.height();
    const double kk = std::max(k, 1.0);
    // Notes above need their room over the shot; a column beside it only the toolbar's below.
    const double aboveRaw = std::min(shotRoom(H, extra, roomForNoteAbove(W, k) + leastRoomBelowAbove) / std::max(h, 1.0),
                                     (W - 240) / std::max(w, 1.0));
    const double besideRaw = std::min(shotRoom(H, extra, leastRoomBeside) / std::max(h, 1.0),
                                      (W - 104 * kk - narrowestColumn * k - 8) / std::max(w, 1.0));
    const double above = clampScale(aboveRaw);
    const double beside = clampScale(besideRaw);
    Side side = Side::above;
    if (!isWide(w, h) && beside >= besidePreference * above && !neverBesideForTesting())
        side = Side::beside;
    const double chosen = side == Side::above ? above : beside;
    // The room for notes never takes the shot below half the size it could have without them
    // (inset all round, the extra kept): in a small area, or where neither side has room for its
    // notes at the least scale a canvas shows, the shot is shown at that half, and its first note
    // goes where there is room, over the shot at worst. (Above that, the notes' room above a
    // full-display shot in a 640 x 360 pt window left the shot 12 % of its size.)
    const double bare = clampScale(std::min((W - 2 * largestInset) / std::max(w, 1.0),
                                            (H - extra - 2 * largestInset) / std::max(h, 1.0)));
    return {above, beside, side, std::max(chosen, leastShare * bare)};
}

// A short area gives the rows a caller's bar wraps to no room for the shot. (On a tall one the
// room kept under the shot takes them.)
QRectF withoutBar(QRectF visible, double extra, double bar)
{
    if (bar > 0 && isShort(visible.height(), extra))
        visible.setHeight(std::max(visible.height() - bar, 0.0));
    return visible;
}

} // namespace

bool &neverBesideForTesting()
{
    static bool never = false;
    return never;
}

bool isWide(double width, double height)
{
    return height > 0 && width >= wideRatio * height;
}

Side side(QSizeF shot, QSizeF visible, double extra, double k, double bar)
{
    return scalesFor(shot, withoutBar(QRectF(QPointF(), visible), extra, bar).size(), extra, k).side;
}

QRectF fit(const QRectF &shot, const QRectF &area, double extra, double k, double bar)
{
    const QRectF visible = withoutBar(area, extra, bar);
    const Scales scales = scalesFor(shot.size(), visible.size(), extra, k);
    const double S = scales.shown;
    const double w = shot.width(), h = shot.height();
    const double kk = std::max(k, 1.0);
    const double freeW = visible.width() - S * w;
    const double freeH = std::max(visible.height() - extra - S * h, 0.0);
    const double t = shot.center().y() - visible.top() - S * h / 2;

    double x = 0, top = 0;
    if (scales.side == Side::above && isShort(visible.height(), extra)) {
        // A short area: the shot keeps its centre where it can, between the first note's room
        // over it and the toolbar's under it.
        x = Plane::roundHalfAway(freeW / 2);
        const double least = roomForNoteAbove(visible.width(), k);
        top = freeH - leastRoomBelowAbove >= least ? std::clamp(t, least, freeH - leastRoomBelowAbove) : freeH / 2;
    } else if (scales.side == Side::above) {
        x = Plane::roundHalfAway(freeW / 2);
        const double minTop = std::min(0.6 * freeH, roomAboveBelow * k);
        top = std::min(std::max(t, minTop),
                       std::max(minTop, freeH - std::min(0.4 * freeH, roomAboveBelow)));
    } else {
        const double column = std::min(freeW - 104 * kk, widestColumn * k);
        x = std::floor((freeW - gap * kk - column) / 2);
        top = freeH < 520 ? freeH / 2 : std::clamp(t, 260.0, freeH - 260);
    }
    return QRectF(visible.left() + std::max(x, 0.0), Plane::roundHalfAway(top + visible.top()),
                  S * w, S * h);
}

Note place(const QRectF &shot, const QRectF &visible, double k)
{
    const double g = gap * k;
    const double inset = std::min(0.04 * visible.width(), largestInset * k);
    const QRectF v = visible.adjusted(inset, inset, -inset, -inset);

    const double roomAbove = shot.top() - 20 * k - v.top();
    const bool fitsAbove = roomAbove >= 60 * k;
    const double roomRight = v.right() - (shot.right() + g);
    const double roomLeft = shot.left() - g - v.left();
    const double roomBelow = v.bottom() - (shot.bottom() + 20 * k);
    const double besideY = std::min(std::max(v.top(), v.bottom() - 60 * k),
                                    std::max(shot.top(), v.top()));
    const double aboveWidth =
        std::min(v.width(), std::min(widestAbove * k, std::max(shot.width() - clearOfEdge, narrowestColumn * k)));
    const double aboveX = std::min(v.right() - aboveWidth, std::max(shot.left(), v.left()));
    const Note above{TextSide::aboveLeading, QPointF(aboveX, shot.top() - 20 * k),
                     std::floor(aboveWidth)};

    if (isWide(shot.width(), shot.height()) && fitsAbove)
        return above;
    if (roomRight >= narrowestColumn * k)
        return {TextSide::right, QPointF(shot.right() + g, besideY),
                std::floor(std::min(widestColumn * k, roomRight))};
    if (fitsAbove)
        return above;
    if (roomLeft >= narrowestColumn * k) {
        const double n = std::floor(std::min(widestColumn * k, roomLeft));
        return {TextSide::right, QPointF(shot.left() - g - n, besideY), n};
    }
    if (roomBelow >= 60 * k)
        return {TextSide::right, QPointF(aboveX, shot.bottom() + 20 * k), std::floor(aboveWidth)};

    const QRectF r = Plane::meets(shot, v) ? Plane::intersection(shot, v) : v;
    const double n = std::max(std::min(r.width() - 48 * k, widestColumn * k),
                              std::min(v.width(), narrowestInside * k));
    return {TextSide::right, QPointF(std::min(v.right() - n, r.left() + 24 * k), r.top() + 20 * k),
            std::floor(n)};
}

Column column(double x, double left, double right, double k)
{
    const double e = std::min(right - left, narrowestColumn * k);
    if (right - x >= e)
        return {x, std::floor(std::min(widestColumn * k, right - x))};
    return {std::max(left, right - e), std::floor(e)};
}

} // namespace NoteLayout
