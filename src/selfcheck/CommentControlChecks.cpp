/*
 * Walks a comment's on-canvas controls, its grip and its bin, through a scripted run of pointer
 * moves, clicks, drags and a key, recording one sentence per step with check and saving pictures
 * at key moments. commentControls wraps the controller, the comment's ID and the host widget in a
 * Comment, then runs three stages in order: the closed comment, the comment opened for typing, and
 * the bin. Each stage stops the run when something it needs is missing. After each event, every
 * step reads the controller's state: which comment owns the controls, whether they are quiet, the
 * hot part, the cursor, the editor and the chrome's grip and bin rectangles.
 */
#include "CommentControlChecks.h"

#include "Autopilot.h"
#include "ClickThrough.h"
#include "Detail.h"

#include "canvas/CanvasChrome.h"
#include "canvas/CanvasController.h"
#include "canvas/DocumentView.h"
#include "canvas/TextItemView.h"
#include "canvas/Toolbar.h"

#include <QStringList>
#include <QTextCursor>
#include <QWidget>

#include <cmath>

namespace Autopilot {
namespace {
using Part = CommentControls::Part;

// Joined to each nearPoints entry both in closedComment and in commentControlSentences, so the
// listed sentences match the ones checked.
const QString stayPrefix = QStringLiteral("the controls stay with the pointer ");
const QString onComment = QStringLiteral("on a comment its grip and bin show under its bottom right corner, the grip right of the bin");
const QString wellAway = QStringLiteral("and go when it is well away");
const QString openHand = QStringLiteral("on the grip the pointer is an open hand");
const QString dragged = QStringLiteral("dragged by its grip, a comment moves");
const QString letGo = QStringLiteral("let go, the hand is open again over the grip, which went along");
const QString openedQuiet = QStringLiteral("a comment opened for typing shows no controls until the pointer moves");
const QString overWords = QStringLiteral("over the words of the comment being typed, its controls show");
const QString keyHides = QStringLiteral("a key typed hides them");
const QString movingBack = QStringLiteral("the pointer moving brings them back");
const QString typedMoves = QStringLiteral("the comment being typed moves by its grip and stays open");
const QString typingOn = QStringLiteral("and typing carries on in it, where the caret was");
const QString onBin = QStringLiteral("on the bin, it turns red and the pointer is a pointing hand");
const QString binDeletes = QStringLiteral("one click on the bin deletes the comment");
const QString undoBack = QStringLiteral("and Undo brings it back");
// Indexed 0 to 2 in closedComment, which pairs each name with its point; reordering here changes
// which point a name reports.
const QStringList nearPoints{QStringLiteral("between the words and the grip"), QStringLiteral("30 pt left of the comment"),
                             QStringLiteral("30 pt below the grip")};

// The canvas under test and what the steps read from it.
struct Comment
{
    CanvasController *c;
    QUuid id;
    QWidget *host;

    // The pointer moves to a host point, as the window hands a move to the document view.
    void pointTo(QPointF p) const
    {
        // The window gets the integer point mapped from host to window coordinates, and the
        // document view gets the same point converted by fromHost.
        c->docView->mouseMoved(host, host->mapTo(host->window(), p.toPoint()), c->fromHost(p));
    }
    // The comment whose controls show: none while they are quiet.
    std::optional<QUuid> controlsShown() const { return c->controlsQuiet ? std::nullopt : c->controlsText; }
    // False while the controls are quiet or belong to another comment, since nullopt never equals
    // an ID.
    bool mine() const { return controlsShown() == id; }
    std::optional<QRectF> grip() const { return c->chrome->gripRect(); }
    std::optional<QRectF> bin() const { return c->chrome->trashRect(); }
    bool nothingShown() const { return !controlsShown() && !grip() && !bin(); }
    std::optional<QPointF> anchor() const
    {
        const auto item = c->markup.item(id);
        // None once the comment is deleted, which makes movedBy false.
        return item ? std::optional(item->anchor) : std::nullopt;
    }
    bool editsIt() const { return c->editing && c->editing->itemID() == id; }
    // Whether the anchor moved from before by (dx, dy) view points, within 1.5.
    bool movedBy(const std::optional<QPointF> &before, double dx, double dy) const
    {
        const auto now = anchor();
        // The anchor moves in markup units, so view points are scaled first: with unit 2, a 40 pt
        // drag must move the anchor by 80, give or take 1.5.
        const double unit = c->markup.unit;
        return before && now && std::abs(now->x() - before->x() - dx * unit) <= 1.5
               && std::abs(now->y() - before->y() - dy * unit) <= 1.5;
    }
};

// Both points sit on the vertical centre of the text frame; typingPoint is 2 pt further right, so
// the move after the opening click lands on a different point.
QPointF wordsPoint(const QRectF &text) { return {text.left() + 10, text.center().y()}; }
QPointF typingPoint(const QRectF &text) { return {text.left() + 12, text.center().y()}; }

// A step that needs the comment's frames again and cannot have them: counted, the stage ends.
std::optional<CanvasController::CommentFrames> framesBefore(const Comment &comment, int step)
{
    // When the frames are gone, a failed check names the step, and the empty result tells the
    // caller to stop.
    const auto frames = comment.c->commentFrames(comment.id);
    if (!frames)
        check(QStringLiteral("a comment's controls"), false,
              [step] { return QStringLiteral("frames lost before step %1").arg(step); });
    return frames;
}

// Steps 1 to 8: the controls of the closed comment and a drag by its grip. False when the
// stage cannot go on.
bool closedComment(const Comment &m)
{
    const auto frames = m.c->commentFrames(m.id);
    if (!frames) {
        check(QStringLiteral("a comment's controls"), false, [] { return QStringLiteral("no comment"); });
        return false;
    }
    m.pointTo(wordsPoint(frames->text));
    if (!m.grip() || !m.bin()) {
        check(QStringLiteral("on a comment its grip and bin show"), false);
        return false;
    }
    // Copied now, because later moves hide the controls and the step "well away" needs none to
    // show.
    const QRectF grip = *m.grip(), bin = *m.bin(), box = frames->box;
    // The grip's left edge at or past the bin's right edge puts it right of the bin; its right
    // edge sits 1 pt past the box's right edge, within 1.5, and it lies below the box.
    check(onComment,
          m.mine() && m.c->cursor == CursorKind::iBeam && grip.left() >= bin.right() - 0.5
              && std::abs(grip.right() - (box.right() + 1)) <= 1.5 && grip.top() > box.bottom(),
          [&] {
              return QStringLiteral("grip ") + Detail::text(grip) + QStringLiteral(" bin ") + Detail::text(bin)
                     + QStringLiteral(" box ") + Detail::text(box);
          });
    writePicture(m.host, QStringLiteral("13d2-comment-controls"));

    // One point just under the box at the grip's x, one 30 pt left of the box, one 30 pt under the
    // grip; the controls must stay at each.
    const QList<std::pair<QString, QPointF>> near{
        {nearPoints.at(0), {grip.center().x(), box.bottom() + 1}},
        {nearPoints.at(1), {box.left() - 30, box.center().y()}},
        {nearPoints.at(2), {grip.center().x(), grip.bottom() + 30}},
    };
    for (const auto &[name, point] : near) {
        m.pointTo(point);
        check(stayPrefix + name, m.mine() && m.grip().has_value());
    }
    // 20 pt in from the box's left and 70 pt under the grip counts as well away.
    m.pointTo({box.left() + 20, grip.bottom() + 70});
    check(wellAway, m.nothingShown());

    // Back over the words first, so the controls show again before the pointer reaches the grip;
    // if the grip is missing, the rectangle copied earlier stands in.
    m.pointTo(wordsPoint(frames->text));
    const QPointF gripCentre = m.grip().value_or(grip).center();
    m.pointTo(gripCentre);
    check(openHand,
          m.c->controlHot == Part::grip && m.c->cursor == CursorKind::openHand);
    writePicture(m.host, QStringLiteral("13d3-comment-grip"));

    const auto before = m.anchor();
    // The offset (40, 24) must match the one movedBy checks below.
    const QPointF release = gripCentre + QPointF(40, 24);
    clickThrough(m.host, gripCentre, release, false);
    check(dragged, !m.c->editing && m.movedBy(before, 40, 24),
          [&] { return Detail::change(before, m.anchor()); });
    // The grip followed the drag when its centre's x lies within 1.5 of the release point.
    check(letGo,
          m.c->controlHot == Part::grip && m.c->cursor == CursorKind::openHand && m.grip()
              && std::abs(m.grip()->center().x() - release.x()) <= 1.5);
    return true;
}

// Steps 9 to 15: the comment opened for typing, its quiet controls, and a drag by its grip that
// keeps it open with its caret. The grip's centre the drag ended at; none when the stage ends.
std::optional<QPointF> openComment(const Comment &m)
{
    auto frames = framesBefore(m, 9);
    if (!frames)
        return std::nullopt;
    const QPointF words = wordsPoint(frames->text);
    clickThrough(m.host, words, words, true);
    if (!m.editsIt()) {
        check(QStringLiteral("a click on its words opens it"), false);
        return std::nullopt;
    }
    // Checked right after the opening click, before any move, so the controls must be quiet.
    check(openedQuiet,
          !m.controlsShown() && !m.grip());

    // Frames read again for step 11, after the comment opened.
    frames = framesBefore(m, 11);
    if (!frames)
        return std::nullopt;
    m.pointTo(typingPoint(frames->text));
    if (!m.grip()) {
        check(overWords, false);
        return std::nullopt;
    }
    // Kept because the key below hides the grip, and the pointer returns to this rectangle.
    const QRectF grip = *m.grip();
    check(overWords, m.mine());
    writePicture(m.host, QStringLiteral("13d4-typing-controls"));

    // The editor's key hook is called directly instead of sending a key event.
    if (m.c->editing && m.c->editing->onKey)
        m.c->editing->onKey();
    check(keyHides, m.nothingShown());

    m.pointTo(grip.center());
    check(movingBack, m.c->controlHot == Part::grip && m.grip());

    // Text and caret are taken before the drag so the typing check has a string to expect: text
    // "Note" with caret 4 expects "Note MOVED".
    const auto item = m.c->markup.item(m.id);
    const QString text = item ? item->string : QString();
    const auto before = m.anchor();
    const std::optional<int> caret =
        m.c->editing ? std::optional(m.c->editing->textCursor().position()) : std::nullopt;
    // Matches the (-30, 50) that movedBy checks.
    const QPointF release = grip.center() + QPointF(-30, 50);
    clickThrough(m.host, grip.center(), release, false);
    check(typedMoves,
          m.editsIt() && m.movedBy(before, -30, 50), [&] {
              return Detail::change(before, m.anchor()) + QStringLiteral(" open ") + Detail::text(bool(m.c->editing));
          });

    const QString moved = QStringLiteral(" MOVED");
    if (m.c->editing)
        m.c->editing->insertPlainText(moved);
    // Without a caret the expected text is "?", which no comment text can equal here, so the check
    // fails.
    const QString expected = caret ? QString(text).insert(*caret, moved) : QStringLiteral("?");
    const auto after = m.c->markup.item(m.id);
    check(typingOn, after && after->string == expected,
          [&] { return after ? after->string : QStringLiteral("gone"); });
    // The grip ended under the release point, so the bin stage starts there.
    return release;
}

// Steps 16 to 19: the bin deletes the comment, Undo brings it back.
void binComment(const Comment &m, QPointF release)
{
    // Pointing at the release point must bring the controls back; the failure detail gives the
    // pointer, the box and the toolbar's geometry to show what covered them.
    m.pointTo(release);
    if (!m.bin()) {
        check(QStringLiteral("after the drag its controls show"), false, [&] {
            const auto frames = m.c->commentFrames(m.id);
            return QStringLiteral("pointer ") + Detail::text(release) + QStringLiteral(" box ")
                   + Detail::text(frames ? frames->box : QRectF()) + QStringLiteral(" toolbar ")
                   + Detail::text(QRectF(m.c->toolbar->geometry()));
        });
        return;
    }
    const QPointF binCentre = m.bin()->center();
    m.pointTo(binCentre);
    check(onBin,
          m.c->controlHot == Part::trash && m.c->cursor == CursorKind::pointingHand);
    writePicture(m.host, QStringLiteral("13d5-comment-bin"));

    clickThrough(m.host, binCentre, binCentre, true);
    // Deleted means the item is gone, nothing is being edited and no bin is drawn.
    check(binDeletes,
          !m.c->markup.item(m.id) && !m.c->editing && !m.bin());
    m.c->undo();
    check(undoBack, m.c->markup.item(m.id).has_value(),
          [&] { return QStringLiteral("%1 items").arg(m.c->markup.items.size()); });
}
} // namespace

// The sentences of the passing path, in the order the stages check them; the failure-only
// sentences are not listed.
QStringList commentControlSentences()
{
    QStringList sentences{onComment};
    for (const QString &name : nearPoints)
        sentences << stayPrefix + name;
    return sentences << wellAway << openHand << dragged << letGo << openedQuiet << overWords << keyHides << movingBack
                     << typedMoves << typingOn << onBin << binDeletes << undoBack;
}

// A failed first stage ends the run; the bin stage runs only when the open stage returns where its
// drag ended.
void commentControls(CanvasController *controller, const QUuid &commentID, QWidget *host)
{
    const Comment comment{controller, commentID, host};
    if (!closedComment(comment))
        return;
    if (const auto release = openComment(comment))
        binComment(comment, *release);
}

} // namespace Autopilot

