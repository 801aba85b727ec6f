/*
 * Runs the canvas stage of the self-check on the canvas its handover's overlay opened.
 * canvasChecks first checks the shot, then waits until the shot's colours are sampled. It then
 * drives a scripted hand through the arrow, undo and shape, selection and editing checks, in that
 * order. Later checks depend on what earlier ones left on the canvas: the first arrow, the
 * plain-click text and the box at (300, 300). The talk stage, the canvas picture, the drawn-text
 * check and the export checks follow. The markup is then saved to the history and the chain goes
 * on to stage 3 with the controller, export, entry and item count.
 */
#include "CanvasChecks.h"

#include "Autopilot.h"
#include "Detail.h"
#include "Glyphs.h"
#include "Lookups.h"
#include "ScriptedInput.h"
#include "TalkStage.h"

#include "app/PreferenceReaders.h"
#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/ShapeLayers.h"
#include "canvas/TextItemView.h"
#include "capture/OverlayView.h"
#include "history/Recents.h"
#include "platform/KeyTable.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <cmath>

namespace Autopilot {
namespace {

using Flags = Qt::KeyboardModifiers;

// The scripted hand on the canvas: its point-level pointer handlers, keys and typing.
struct CanvasHand
{
    // The canvas every action goes to; the hand neither owns nor checks it, so it must be live for
    // each call.
    CanvasController *canvas;

    void drag(QPointF from, QPointF to, quint64 flags = 0) const { Autopilot::drag(canvas, from, to, flags); }
    // A drag through the listed points one by one, pressed at the first, released at the last.
    void handDrag(const QList<QPointF> &points, Flags flags = {}) const
    {
        // The list must hold at least one point: the press uses the first and the release the
        // last, so a single point is pressed and released in place.
        canvas->mouseDown(flags, 1, points.first());
        // Starts at 1 because the first point is only pressed, never dragged to.
        for (qsizetype i = 1; i < points.size(); ++i)
            canvas->mouseDragged(flags, points.at(i));
        canvas->mouseUp(flags, points.last());
    }
    // A single click (click count 1) with no movement between press and release.
    void click(QPointF p, Flags flags = {}) const
    {
        canvas->mouseDown(flags, 1, p);
        canvas->mouseUp(flags, p);
    }
    void type(const QString &text) const
    {
        // Typing with no open edit is dropped without a trace, so a check that follows sees
        // nothing typed.
        if (canvas->editing)
            canvas->editing->insertPlainText(text);
    }
    void endEdit() const { canvas->endEditing(); }
    void key(int keyCode, const QString &characters, quint64 flags = 0) const
    {
        const auto event = keyEvent(keyCode, characters, flags);
        // When takenByKeyFault reports the event taken, the canvas never sees the key.
        if (takenByKeyFault(canvas, *event))
            return;
        // Keys carrying Command go through the key-equivalent path, as shortcuts do; every other
        // key goes through keyDown.
        if (flags & EventFlag::Command)
            canvas->keyEquivalent(event.get());
        else
            canvas->keyDown(event.get());
    }
    void deselect() const
    {
        // Clears the selection directly rather than by a click, so no item or edit is made; the
        // refresh then redraws.
        canvas->selection.clear();
        canvas->refresh(false);
    }
};

// The last arrow in the markup's item order, or none when there is no arrow.
std::optional<Item> lastArrow(const CanvasController *canvas) { return lastOf(arrows(canvas->markup.items)); }

int countOf(const CanvasController *canvas, ItemKind kind)
{
    return int(std::count_if(canvas->markup.items.begin(), canvas->markup.items.end(),
                             [kind](const Item &item) { return item.kind == kind; }));
}

int itemCount(const CanvasController *canvas) { return int(canvas->markup.items.size()); }

std::optional<RGB> outlineOf(const CanvasController *canvas, const std::optional<Item> &item)
{
    if (!item)
        return std::nullopt;
    // Gives none when there is no item, no shape layer for its id or a null layer; otherwise it
    // gives the layer's outline, which may itself be none.
    const auto found = canvas->shapes.find(item->id);
    return found != canvas->shapes.end() && found->second ? found->second->outline : std::nullopt;
}

QString colourText(const std::optional<RGB> &colour)
{
    if (!colour)
        return QStringLiteral("none");
    // Each channel runs 0 to 1 and is scaled to a rounded byte: 0.5 gives 127.5, which lround
    // makes 128.
    auto byte = [](double v) { return int(std::lround(v * 255)); };
    return Detail::text(QList<int>{byte(colour->r), byte(colour->g), byte(colour->b)});
}

QString selectionCount(const CanvasController *canvas) { return Detail::text(int(canvas->selection.size())); }

// Arrows into and out of the shot, their comments, colours, free text and the angle snap.
void arrowChecks(const CanvasHand &hand)
{
    CanvasController *c = hand.canvas;
    // The shot spans x 270–1030 and y 60–460, so this drag runs from white space at (60, 420) into
    // the shot; the head must stay at the release point.
    hand.drag(QPointF(60, 420), QPointF(335, 372));
    hand.type(QStringLiteral("make this 8px taller"));
    hand.endEdit();
    {
        const std::optional<QPointF> head = lastArrow(c) ? std::optional<QPointF>(lastArrow(c)->head) : std::nullopt;
        check(QStringLiteral("white space to shot keeps its direction"), head == QPointF(335, 372),
              [head] { return Detail::text(head); });
    }
    // Pressed inside the shot and released outside it: the arrow is expected turned round, its
    // head at the press point (830, 230).
    hand.drag(QPointF(830, 230), QPointF(1110, 140));
    hand.type(QStringLiteral("wrong font here"));
    hand.endEdit();
    check(QStringLiteral("an arrow drawn the wrong way points at the shot"),
          lastArrow(c) && lastArrow(c)->head == QPointF(830, 230));

    // From above the canvas top into the shot's top strip; the check expects this arrow to get a
    // white outline.
    hand.drag(QPointF(630, -40), QPointF(630, 78));
    hand.type(QStringLiteral("header too red"));
    hand.endEdit();
    {
        const std::optional<RGB> outline = outlineOf(c, lastArrow(c));
        check(QStringLiteral("red on red gets a white outline"), outline == RGB::white(),
              [outline] { return colourText(outline); });
    }

    Preferences &prefs = Prefs::store();
    // Colour 3 is set on the controller, in the preferences and through restyle. All three go back
    // to 0 after this one arrow, so the later arrows and texts start in colour 0.
    c->color = 3;
    prefs.setValue(QStringLiteral("style.color"), 3);
    c->restyle([](Item &item) { item.color = 3; });
    // Both ends lie outside the shot: x above 1030 and y above 460.
    hand.drag(QPointF(1230, 570), QPointF(1080, 510));
    hand.type(QStringLiteral("blue, both ends outside"));
    hand.endEdit();
    check(QStringLiteral("blue arrow is blue"), lastArrow(c) && lastArrow(c)->color == 3);
    c->color = 0;
    prefs.setValue(QStringLiteral("style.color"), 0);
    c->restyle([](Item &item) { item.color = 0; });

    // A plain click below the shot (y 630 > 460) makes a free text; editingChecks later finds it
    // through plainClickText and edits it.
    hand.click(QPointF(360, 630));
    hand.type(QStringLiteral("a plain click makes text"));
    hand.endEdit();
    // Counted before an arrow drawn with no typing, so any empty text that arrow left would raise
    // the count.
    const int textCount = countOf(c, ItemKind::text);
    hand.drag(QPointF(30, -90), QPointF(90, -60));
    hand.endEdit();
    check(QStringLiteral("an arrow with no comment leaves no empty text"), countOf(c, ItemKind::text) == textCount);
    // Four comments: those of the white-space, wrong-way, header and blue arrows. The arrow just
    // drawn without typing adds none.
    check(QStringLiteral("comments are linked to their arrows"), arrowComments(c->markup.items).size() == 4);

    hand.click(QPointF(300, 150));
    hand.type(QStringLiteral("on the shot"));
    hand.endEdit();
    {
        // Only reported, not checked: the plate colour of the text typed on the shot, or "none"
        // when it has no plate.
        const std::optional<Item> last = lastOf(texts(c));
        const auto plate = last ? c->plates.constFind(last->id) : c->plates.constEnd();
        const QString word = plate == c->plates.constEnd() ? QStringLiteral("none")
                             : plate->color == RGB::white() ? QStringLiteral("white")
                                                            : QStringLiteral("dark");
        sink()(QStringLiteral("     comment on the shot: plate ") + word);
    }

    // The first move is made without Shift, then every point is dragged with Shift held. The
    // points climb 1.25 pt per 20 pt, and the check wants both ends on one y, within 0.01.
    c->mouseDown({}, 1, QPointF(60, 700));
    c->mouseDragged({}, QPointF(100, 702));
    const QList<QPointF> shifted = {{120, 703.25}, {140, 704.5}, {160, 705.75}, {180, 707},
                                    {200, 708.25}, {220, 709.5}, {240, 710.75}, {260, 712}};
    for (const QPointF p : shifted)
        c->mouseDragged(Qt::ShiftModifier, p);
    c->mouseUp(Qt::ShiftModifier, QPointF(260, 712));
    hand.endEdit();
    {
        const std::optional<Item> arrow = lastArrow(c);
        check(QStringLiteral("Shift snaps the angle"), arrow && std::abs(arrow->tail.y() - arrow->head.y()) < 0.01,
              [arrow] {
                  return arrow ? Detail::text(arrow->tail) + QLatin1Char(' ') + Detail::text(arrow->head)
                               : QStringLiteral("none");
              });
    }
}

// Undo and redo while typing, boxes and redactions by modifier and by key.
void undoAndShapeChecks(const CanvasHand &hand)
{
    CanvasController *c = hand.canvas;
    // An arrow is drawn leftwards outside the shot and its comment typed. Undo during typing must
    // remove both (count back to before), redo restore both (before + 2), and a last undo takes
    // them away again for the checks after this.
    const int before = itemCount(c);
    hand.handDrag({{1250, 200}, {1225, 200}, {1200, 200}, {1175, 200}, {1150, 200}, {1125, 200}, {1100, 200}});
    hand.type(QStringLiteral("about to undo"));
    hand.key(KeyCode::Z, QStringLiteral("z"), EventFlag::Command);
    check(QStringLiteral("undo while typing removes arrow and comment"), itemCount(c) == before,
          [&] { return Detail::versus(itemCount(c), before); });
    hand.key(KeyCode::Z, QStringLiteral("z"), EventFlag::Command | EventFlag::Shift);
    check(QStringLiteral("redo brings them back"), itemCount(c) == before + 2, [&] { return Detail::text(itemCount(c)); });
    hand.key(KeyCode::Z, QStringLiteral("z"), EventFlag::Command);

    // With Command the drag makes a box spanning the drag exactly: (300, 300) to (420, 380) gives
    // width 120 and height 80.
    hand.drag(QPointF(300, 300), QPointF(420, 380), EventFlag::Command);
    {
        const std::optional<Item> last = lastItem(c->markup.items);
        check(QStringLiteral("Command-drag makes a box"),
              last && last->kind == ItemKind::box && last->rect == QRectF(300, 300, 120, 80), [last] {
                  return last ? QString(last->kind.name()) + QLatin1Char(' ') + Detail::text(last->rect)
                              : QStringLiteral("none");
              });
    }
    hand.drag(QPointF(720, 120), QPointF(900, 200), EventFlag::Option);
    check(QStringLiteral("Option-drag makes a redaction"),
          lastItem(c->markup.items) && lastItem(c->markup.items)->kind == ItemKind::redaction);
    // B picks the redaction tool, so the plain drag after it makes a redaction.
    hand.key(KeyCode::B, QStringLiteral("b"));
    hand.drag(QPointF(950, 400), QPointF(1100, 500));
    const std::optional<Item> last = lastItem(c->markup.items);
    check(QStringLiteral("B then drag makes a redaction"), last && last->kind == ItemKind::redaction);
    // The visible part is cut at the shot's right edge (1030) and bottom (460): (950, 400)–(1100,
    // 500) gives 950, 400, 80, 60.
    const std::optional<QRectF> visible = last ? std::optional<QRectF>(c->markup.visibleRect(*last)) : std::nullopt;
    check(QStringLiteral("redaction is cut to the shot"), visible == QRectF(950, 400, 80, 60),
          [visible] { return Detail::text(visible); });
}

// Selecting, moving, the head alone, colour and size keys and flipping, on the first arrow.
void selectionChecks(const CanvasHand &hand)
{
    CanvasController *c = hand.canvas;
    hand.deselect();
    // The first arrow is the one drawn from white space, tail (60, 420) and head (335, 372); the
    // whole method works on it.
    const QList<Item> all = arrows(c->markup.items);
    // With no arrows the id is null; every lookup then gives none, and each check fails instead of
    // reading a missing item.
    const QUuid first = all.isEmpty() ? QUuid() : all.first().id;
    auto arrow = [&] { return c->markup.item(first); };
    auto comment = [&] { return c->markup.note(first); };

    // (197, 396) lies on that arrow's shaft. The selection is read after the press, before any
    // drag.
    c->mouseDown({}, 1, QPointF(197, 396));
    check(QStringLiteral("a click on an arrow selects it with its comment"), c->selection.size() == 2,
          [&] { return selectionCount(c); });
    // The drag totals (30, 12), moving the tail from (60, 420) to (90, 432); the comment's anchor
    // moves with it.
    for (const QPointF p : QList<QPointF>{{202, 398}, {207, 400}, {212, 402}, {217, 404}, {222, 406}, {227, 408}})
        c->mouseDragged({}, p);
    c->mouseUp({}, QPointF(227, 408));
    {
        const std::optional<QPointF> tail = arrow() ? std::optional<QPointF>(arrow()->tail) : std::nullopt;
        const std::optional<QPointF> anchor = comment() ? std::optional<QPointF>(comment()->anchor) : std::nullopt;
        check(QStringLiteral("dragging moves arrow and comment together"),
              tail == QPointF(90, 432) && anchor == QPointF(90, 432),
              [=] { return Detail::text(tail) + QLatin1Char(' ') + Detail::text(anchor); });
    }

    // After the move the head is at (365, 384). Dragging it 40 right and 40 up must leave the tail
    // at (90, 432).
    const QPointF h = arrow() ? arrow()->head : QPointF();
    const QPointF moved = h + QPointF(40, -40);
    hand.handDrag({h, moved});
    check(QStringLiteral("the head can be dragged on its own"),
          arrow() && arrow()->head == moved && arrow()->tail == QPointF(90, 432), [&] {
              return arrow() ? Detail::text(arrow()->tail) + QStringLiteral(" -> ") + Detail::text(arrow()->head)
                             : QStringLiteral("none");
          });

    // Key 4 gives colour 3, the index the check reads on both arrow and comment.
    hand.key(KeyCode::Digit4, QStringLiteral("4"));
    check(QStringLiteral("a colour key recolours the selection"),
          arrow() && comment() && arrow()->color == 3 && comment()->color == 3);

    const double w = comment() ? comment()->width : 0;
    hand.key(KeyCode::RightBracket, QStringLiteral("]"));
    // The comment must widen by 1.4, rounded, within 1 pt: a width of 100 must become 140.
    const double wanted = std::round(w * 1.4);
    check(QStringLiteral("] makes the selection larger"),
          arrow() && comment() && arrow()->size == 3 && std::abs(comment()->width - wanted) < 1);

    // The view follows the comment to the arrow's other end; it is put back for the stages after
    // this one, which place things where the view was.
    const QPointF viewAt = c->scrollView->origin();
    // F swaps the ends, so the tail lands where the head was dragged; the second F turns it back.
    hand.key(KeyCode::F, QStringLiteral("f"));
    check(QStringLiteral("F flips the selected arrow"), arrow() && arrow()->tail == moved);
    hand.key(KeyCode::F, QStringLiteral("f"));
    c->scrollView->setView(c->scrollView->magnification(), viewAt);
}

// Duplicating, Shift-click, Delete and undo, Escape, marquee selection and double-click editing.
void editingChecks(const CanvasHand &hand, const OverlayView *overlay)
{
    CanvasController *c = hand.canvas;
    hand.deselect();
    // The Option-drag starts on the left edge of the Command-drag box, so it copies that box
    // instead of drawing a new shape.
    const int boxes = countOf(c, ItemKind::box);
    hand.handDrag({{300, 340}, {310, 340}, {320, 340}, {330, 340}, {340, 340}, {350, 340}, {360, 340}},
                  Qt::AltModifier);
    check(QStringLiteral("Option-drag on a box duplicates it"), countOf(c, ItemKind::box) == boxes + 1,
          [&] { return Detail::text(countOf(c, ItemKind::box)); });
    hand.click(QPointF(300, 340), Qt::ShiftModifier);
    check(QStringLiteral("Shift-click adds to the selection"), c->selection.size() == 2,
          [&] { return selectionCount(c); });

    const int count = itemCount(c);
    // Both selected items go, so the count drops by two; undo must restore exactly the count
    // before.
    hand.key(KeyCode::Delete, QStringLiteral("\x7f"));
    check(QStringLiteral("Delete removes the selection"), itemCount(c) == count - 2);
    c->undo();
    check(QStringLiteral("undo brings them back"), itemCount(c) == count);

    // Undo left nothing selected: a click on the duplicated box selects it for Escape to clear.
    hand.click(QPointF(300, 340));
    // The count before Escape is kept to prove that Escape had a selection to clear. Escape must
    // clear it and leave the overlay on this same canvas.
    const int selected = int(c->selection.size());
    hand.key(KeyCode::Escape, QStringLiteral("\x1b"));
    check(QStringLiteral("Escape clears the selection first"),
          selected > 0 && c->selection.isEmpty() && overlay->stage() == OverlayView::Stage::Canvas
              && overlay->canvas() == c,
          [&] {
              return Detail::text(selected) + QStringLiteral(" selected before, ") + selectionCount(c)
                     + QStringLiteral(" after; ") + (overlay->stage() == OverlayView::Stage::Canvas
                                                         ? QStringLiteral("the canvas stays")
                                                         : QStringLiteral("the canvas closed"));
          });

    // A Shift-drag over empty canvas must select the two items the marquee touches.
    hand.drag(QPointF(1200, 480), QPointF(1300, 600), EventFlag::Shift);
    check(QStringLiteral("Shift-drag on empty canvas selects what it touches"), c->selection.size() == 2,
          [&] { return selectionCount(c); });

    hand.deselect();
    // Click count 2, 20 pt inside the text frame's left edge at its vertical centre. With no plain
    // text or frame no click is made, and the check fails.
    const std::optional<Item> plain = plainClickText(c->markup.items);
    const std::optional<QRectF> frame = plain ? c->textFrame(plain->id) : std::nullopt;
    if (frame)
        c->mouseDown({}, 2, QPointF(frame->left() + 20, frame->center().y()));
    check(QStringLiteral("double-click opens a comment"), plain && c->editing && c->editing->itemID() == plain->id);
    hand.type(QStringLiteral(", edited"));
    hand.endEdit();
    const std::optional<QUuid> plainID = plain ? std::optional<QUuid>(plain->id) : std::nullopt;
    // The typed words are appended to the text the plain click made earlier.
    check(QStringLiteral("the edit is kept"), itemText(c, plainID) == QLatin1String("a plain click makes text, edited"),
          [&] { return itemText(c, plainID); });

    hand.click(QPointF(1150, 760));
    // Mixed right-to-left and Latin text is left on the canvas for the picture and the drawn-text
    // check.
    hand.type(QStringLiteral("הכפתור צריך להיות (blue)"));
    hand.endEdit();
}

} // namespace

void textsDrawnCheck(const CanvasController *canvas, const QWidget *host)
{
    const QList<Glyphs::Shown> shown = Glyphs::canvasTexts(canvas, host);
    const QStringList boxes = Glyphs::boxed(shown);
    // Fails both when no text was found and when any text is drawn as boxes; the detail names
    // those texts.
    check(QStringLiteral("every text of the canvas is drawn in letters, none as boxes"),
          !shown.isEmpty() && boxes.isEmpty(),
          [&] { return boxes.isEmpty() ? QStringLiteral("no text") : boxes.join(QStringLiteral(", ")); });
}

std::function<void(ExportScene &, const CanvasController *)> &exportFaultForTesting()
{
    // Empty unless a test sets it; exportPicture then lets it change the scene before rendering.
    static std::function<void(ExportScene &, const CanvasController *)> fault;
    return fault;
}

QImage exportPicture(CanvasController *canvas)
{
    // Ends any open edit first, so text still being typed is in the exported scene.
    canvas->endEditing();
    ExportScene scene = canvas->exportScene();
    if (exportFaultForTesting())
        exportFaultForTesting()(scene, canvas);
    return scene.render(ExportScene::halfSizePreferred(), std::nullopt, 16);
}

namespace {
// Steps 3 on: the script, the talk stage, the pictures and the export, once the shot's colours
// are sampled.
void markupChecks(const Handover &handover, CanvasController *canvas)
{
    // A guarded pointer: the stages after this one may close the overlay.
    QPointer<OverlayView> overlay = handover.overlay;
    const CanvasHand hand{canvas};
    arrowChecks(hand);
    undoAndShapeChecks(hand);
    selectionChecks(hand);
    editingChecks(hand, overlay);

    talkStage(canvas, overlay, handover.folder);
    // The picture shows every mark: the typing scrolled the view to the last comment.
    canvas->zoomToFit();
    writePicture(overlay, QStringLiteral("2-canvas"));
    textsDrawnCheck(canvas, overlay);

    QImage exported;
    // When the export checks fail, the stage stops here: nothing is saved and the chain does not
    // go on.
    if (!canvasExportChecks(canvas, overlay, exported))
        return;
    sink()(canvas->stateDump());

    // An entry that could not be saved is handed on as an empty string.
    const std::optional<QString> entry =
        Recents::save(canvas->markup, canvas->images, exported, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, true);
    Handover on = handover;
    on.controller = canvas;
    on.exported = exported;
    on.entry = entry.value_or(QString());
    on.items = itemCount(canvas);
    Chain::next(3, on);
}
} // namespace

void canvasChecks(const Handover &handover)
{
    QPointer<OverlayView> overlay = handover.overlay;
    // Null when the overlay is gone or its canvas is not a CanvasController; the stage then fails
    // and the run finishes.
    CanvasController *canvas = overlay ? dynamic_cast<CanvasController *>(overlay->canvas()) : nullptr;
    if (!canvas) {
        stageFailed(QStringLiteral("canvas opened"));
        return;
    }
    check(QStringLiteral("canvas opened"), true);
    const QRectF shot = canvas->markup.shotRect();
    // The shot is expected at (270, 60), 760 × 400 pt; the later checks' coordinates rest on this
    // rectangle.
    check(QStringLiteral("the selection is the shot"), shot == QRectF(270, 60, 760, 400),
          [shot] { return Detail::text(shot); });

    // The outlines the arrow checks read follow the shot's colours, which the canvas samples on a
    // low-priority worker once it shows: on a busy machine that comes after the step's pause. A
    // user's first arrow a moment later gets its outline the same way, when the samples come in:
    // the script goes on then.
    if (canvas->samplersReady()) {
        markupChecks(handover, canvas);
        return;
    }
    // A child of the canvas, so it goes with the canvas; deleting it also drops the samplerAdded
    // connection.
    auto *waiting = new QObject(canvas);
    QObject::connect(canvas, &CanvasController::samplerAdded, waiting, [handover, canvas, waiting] {
        // Samples arrive one at a time; the script waits until every sampler is ready.
        if (!canvas->samplersReady())
            return;
        // Deleted before the checks run, so a later samplerAdded cannot run them a second time.
        delete waiting;
        markupChecks(handover, canvas);
    });
    // A canvas that goes while the stage waits ends the run.
    QObject::connect(waiting, &QObject::destroyed, qApp, [canvas = QPointer<CanvasController>(canvas)] {
        // Fires both when the waiter is deleted after the samples came in and when the canvas
        // goes; only a canvas that has gone fails the stage.
        if (!canvas)
            stageFailed(QStringLiteral("the shot's colours are sampled"), QStringLiteral("the canvas closed"));
    });
}

} // namespace Autopilot
