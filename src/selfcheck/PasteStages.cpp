/*
 * Self-check stages around a canvas opened over a staged capture. pasteStage pauses the history
 * and opens a canvas. pasteChecks checks that the canvas is ready to type, builds a numbered list,
 * pastes text and then a picture, closes the canvas and unpauses the history. commentStage pauses
 * the history again and sizes and opens the canvas for the comment checks. Each stage ends by
 * handing a copy of the handover to the next chain step (17, 18, 19), which fixes their order.
 */
#include "PasteStages.h"

#include "Autopilot.h"
#include "CanvasSessions.h"
#include "Chain.h"
#include "CommentChecks.h"
#include "Detail.h"
#include "HistoryPause.h"
#include "Pasteboards.h"

#include "app/PreferenceReaders.h"
#include "canvas/CanvasController.h"
#include "canvas/TextItemView.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayView.h"
#include "platform/Preferences.h"

#include <QBuffer>
#include <QMimeData>

#include <algorithm>

namespace Autopilot {
namespace {
// The expected last comment: two numbered lines, then one without a number because an empty third
// item ended the list.
const QString listText = QStringLiteral("1. first\n2. second\nplain");

bool hasString(const CanvasController *c, const QString &text, bool textsOnly)
{
    return std::any_of(c->markup.items.begin(), c->markup.items.end(), [&](const Item &item) {
        // With textsOnly false, an item of any kind whose string matches counts.
        return (!textsOnly || item.kind == ItemKind::text) && item.string == text;
    });
}

// The string of the last text item, or the empty text.
QString lastText(const CanvasController *c)
{
    const ItemList &items = c->markup.items;
    // Scans from the end, so the newest text item wins.
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        if (items.at(i).kind == ItemKind::text)
            return items.at(i).string;
    return {};
}

// Shift+Return in the comment being edited; nothing when none is.
void continueList(CanvasController *c)
{
    if (c->editing)
        c->continueList(c->editing);
}

QByteArray pngOf(const QImage &picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    // A null picture, a buffer that won't open or a failed PNG encoding all give an empty array.
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return {};
    return png;
}

// ready is judged by the caller before anything is typed. The typing goes to whatever comment is
// being edited, and the check needs both.
void readyToType(CanvasController *c, bool ready)
{
    type(c, QStringLiteral("typed at once"));
    c->endEditing();
    check(QStringLiteral("a new capture is ready to type"), ready && hasString(c, QStringLiteral("typed at once"), false),
          [&] {
              QStringList strings;
              for (const Item &item : std::as_const(c->markup.items))
                  strings.append(item.string);
              return QStringLiteral("editing ") + Detail::text(bool(c->editing)) + QStringLiteral(" items ")
                     + Detail::text(strings);
          });
}

// A point on the shot (document coordinates) where a click starts a new comment: the usual one,
// else the first of a grid over the shot whose first line is clear of the comments already there.
// A small screen shows the shot so small that the first comment, at its size on screen, covers
// much of it.
QPointF clearOfComments(const CanvasController *c)
{
    // The test line scales with the markup's unit: 80 by 20 units, starting 10 units left of and
    // above the point.
    const double u = c->markup.unit;
    const QRectF shot = c->markup.shotRect();
    QList<QRectF> frames;
    for (const Item &item : std::as_const(c->markup.items))
        if (const std::optional<QRectF> frame = item.kind == ItemKind::text ? c->textFrame(item.id) : std::nullopt)
            frames << *frame;
    // The usual point comes first, then six grid points: rows at 85%, 50% and 15% of the shot's
    // height, each at 10% and then 50% of its width.
    QList<QPointF> places{QPointF(260, 480)};
    for (const double y : {0.85, 0.5, 0.15})
        for (const double x : {0.1, 0.5})
            places << QPointF(shot.left() + x * shot.width(), shot.top() + y * shot.height());
    for (const QPointF &p : std::as_const(places)) {
        const QRectF line(p.x() - 10 * u, p.y() - 10 * u, 80 * u, 20 * u);
        // A place qualifies when it lies on the shot, on no item, and its line touches no
        // comment's frame. When none qualifies, the usual point is used anyway.
        if (shot.contains(p) && !c->itemAt(p)
            && std::none_of(frames.cbegin(), frames.cend(), [&](const QRectF &f) { return f.intersects(line); }))
            return p;
    }
    return places.first();
}

void numberedList(CanvasController *c)
{
    click(c, clearOfComments(c));
    type(c, QStringLiteral("1. first"));
    continueList(c);
    type(c, QStringLiteral("second"));
    continueList(c);
    // The second Shift+Return lands on the still-empty third item, which ends the list, so "plain"
    // gets no number.
    continueList(c);
    type(c, QStringLiteral("plain"));
    c->endEditing();
    const QString got = lastText(c);
    check(QStringLiteral("Shift-Return numbers the next line, and an empty item ends the list"), got == listText,
          [&] { return Detail::quoted(got); });
}

void pasting(CanvasController *c, const QImage &picture)
{
    const std::shared_ptr<MemoryPasteboard> board = Pasteboards::named(Pasteboards::paste);
    // The board is cleared before each paste so that nothing from the previous one is still
    // offered.
    board->clear();
    auto *words = new QMimeData;
    words->setText(QStringLiteral("pasted words"));
    board->setMimeData(words);
    const std::optional<QString> asText = c->paste(board->mimeData());
    check(QStringLiteral("pasted text becomes a comment"),
          asText == QLatin1String("text") && hasString(c, QStringLiteral("pasted words"), true));

    board->clear();
    const QByteArray png = pngOf(picture);
    auto *image = new QMimeData;
    if (!png.isEmpty())
        image->setData(QStringLiteral("image/png"), png);
    board->setMimeData(image);
    const qsizetype pagesBefore = c->pages.size();
    const std::optional<QString> asImage = c->paste(board->mimeData());
    check(QStringLiteral("a pasted picture opens as a new shot"),
          asImage == QLatin1String("image") && c->pages.size() == pagesBefore + 1 && c->currentPage == 0);
    board->clear();
}
} // namespace

void pasteStage(const Handover &handover)
{
    setHistoryPaused(true);
    Handover on = handover;
    on.session = openCanvas(handover, QRectF(200, 150, 640, 400));
    Chain::next(17, on);
}

void pasteChecks(const Handover &handover)
{
    CanvasController *c = canvasOf(handover.session);
    if (!c) {
        stageFailed(QStringLiteral("paste canvas opens"));
        return;
    }
    // Read before any typing: a fresh capture must open with exactly one item, a text item,
    // already being edited.
    const bool ready = c->editing && c->markup.items.size() == 1 && c->markup.items.first().kind == ItemKind::text;
    if (OverlayView *host = canvasHost(c))
        writePicture(host, QStringLiteral("12-ready-to-type"));
    readyToType(c, ready);
    numberedList(c);
    pasting(c, handover.picture);
    closeCanvas(handover.session);
    setHistoryPaused(false);
    Handover on = handover;
    on.session = nullptr;
    Chain::next(18, on);
}

void commentStage(const Handover &handover)
{
    setHistoryPaused(true);
    // A shot from the right-hand side of the screen, 40 points short of its right edge, at the
    // text size and of the size the canvas has room for.
    const CommentRoom room = commentRoom(handover.screen, Prefs::styleSizeIndex(),
                                         Prefs::recentFonts().value(0, QStringLiteral("Menlo-Bold")));
    // The size commentRoom chose is stored before the canvas opens.
    Prefs::store().setValue(QStringLiteral("style.size"), room.size);
    const QSizeF shot = room.shot;
    // The top is 220, lowered to leave 20 points below the shot, and never below 0: with a
    // 900-high screen and a 700-high shot, 900 − 20 − 700 = 180.
    const double top = std::max(0.0, std::min(220.0, handover.screen.height() - 20 - shot.height()));
    Handover on = handover;
    on.session = openCanvas(handover, QRectF(QPointF(handover.screen.width() - 40 - shot.width(), top), shot));
    Chain::next(19, on);
}

} // namespace Autopilot
