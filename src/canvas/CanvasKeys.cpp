// The canvas's keys: letters arm tools, digits pick colours, brackets step the size, arrows nudge
// or move in the rail, Escape disarms, deselects and then closes; the Ctrl keys of the commands.
#include "canvas/CanvasController.h"

#include "app/PreferenceReaders.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/TextItemView.h"
#include "capture/CaptureSession.h"
#include "document/RailGrid.h"
#include "platform/KeyTable.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QKeyEvent>

#include <algorithm>

namespace {
bool isArrowKey(const std::optional<int> &code)
{
    return code == KeyCode::Left || code == KeyCode::Right || code == KeyCode::Up || code == KeyCode::Down;
}

// The key's character as the key rules compare it: lower-cased, without the modifiers.
QString keyCharacter(const QKeyEvent *event)
{
    // Letters and digits are read from the key code, so Shift or Alt, which change the typed text,
    // do not change the match. For example, Shift+R gives Qt::Key_R, which becomes "r". Other keys
    // fall back to the event's text.
    const int key = event->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return QString(QChar(key)).toLower();
    return event->text().toLower();
}
} // namespace

bool CanvasController::keyDown(QKeyEvent *event)
{
    // A space press paired with a pending space release is swallowed, so the pan goes on.
    if (spaceRepeatPress(event))
        return true;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Every Control combination is handled by keyEquivalent alone.
    if (mods.testFlag(Qt::ControlModifier))
        return keyEquivalent(event);
    const bool shift = mods.testFlag(Qt::ShiftModifier), option = mods.testFlag(Qt::AltModifier),
               control = mods.testFlag(Qt::MetaModifier);
    // With a modifier down or a comment being edited, the up and down keys do not move in the
    // rail.
    const bool busy = shift || option || editing;
    const bool shiftOnly = shift && !control && !option;
    const std::optional<int> code = KeyTable::fromQtKey(event->key(), mods);
    const bool railShown = rail && !rail->isHidden();
    const int railColumns = RailGrid::columns(railAsked, railThumb, railRoom()).columns;
    const bool sideways = code == KeyCode::Left || code == KeyCode::Right;
    const bool upDown = code == KeyCode::Up || code == KeyCode::Down;
    // Left and right move in the rail only when it is shown with at least two columns, with no
    // modifier and no edit, and with nothing selected: no item, no shot and no crop handle.
    const bool railSides = sideways && railShown && railColumns >= 2 && !busy && selection.isEmpty() && !selectedShot
                           && !lastCropHandle;
    // Arrows with Shift alone extend the rail's picks. Left and right need two columns, and a crop
    // handle blocks this unless the rail has focus.
    const bool railPicks = shiftOnly && !editing && railShown && (upDown || (sideways && railColumns >= 2))
                           && selection.isEmpty() && !selectedShot && (railFocused || !lastCropHandle);
    const bool keepsRail = code == KeyCode::Delete || code == KeyCode::ForwardDelete || code == KeyCode::Escape || upDown;
    // Any key that does not keep the rail takes focus and picks away from it.
    if (!keepsRail && !railSides && !railPicks) {
        railFocused = false;
        rail->clearPicks();
    }

    // Return copies before any other rule is checked, even while a comment is being edited.
    if (code == KeyCode::Return || code == KeyCode::KeypadEnter) {
        if (session)
            session->copy(keyFromServer(event));
        return true;
    }
    // Each Escape does one step: it disarms the tool, else clears the selection, else clears the
    // rail picks, and only then closes.
    if (code == KeyCode::Escape) {
        if (armed) {
            armed.reset();
        } else if (!selection.isEmpty() || selectedShot) {
            selection.clear();
            selectedShot.reset();
        } else if (!rail->picked().isEmpty()) {
            rail->clearPicks();
        } else {
            closeCanvas();
            return true;
        }
        refresh(false);
        return true;
    }
    // The rail's picks are deleted only when the rail has focus and nothing on the canvas is
    // selected.
    if (code == KeyCode::Delete || code == KeyCode::ForwardDelete) {
        if (railFocused && selection.isEmpty() && !selectedShot)
            deleteRailPicks();
        else
            deleteSelection();
        return true;
    }
    if (code == KeyCode::Space) {
        // Held-space repeats are swallowed; keyUp ends the pan.
        if (event->isAutoRepeat())
            return true;
        spaceHeld = true;
        isPanning = true;
        updateHover();
        return true;
    }
    if (railSides || (upDown && !busy)) {
        // The rail takes focus only when the step actually moved.
        if (railStep(*code))
            railFocused = true;
        return true;
    }
    if (railPicks) {
        const RailGrid::Move move = code == KeyCode::Left    ? RailGrid::Move::left
                                    : code == KeyCode::Right ? RailGrid::Move::right
                                    : code == KeyCode::Up    ? RailGrid::Move::up
                                                             : RailGrid::Move::down;
        // A lead that cannot move in that direction beeps instead.
        if (rail->moveLead(move))
            railFocused = true;
        else
            beep();
        return true;
    }
    if (isArrowKey(code)) {
        // Arrows left over nudge the selection by 1, or by 10 with Shift.
        nudge(*code, shift);
        return true;
    }

    const QString c = keyCharacter(event);
    if (c.size() == 1 && c[0] >= QLatin1Char('1') && c[0] <= QLatin1Char('6')) {
        // Digits 1 to 6 pick colours 0 to 5; for example, "3" picks 2.
        perform(ToolbarAction::pickColor(c[0].unicode() - '1'));
        return true;
    }
    if (c == QLatin1String("[") || c == QLatin1String("]")) {
        stepSize(c == QLatin1String("[") ? -1 : 1);
        return true;
    }
    if (c == QLatin1String("f")) {
        flipArrow();
        return true;
    }
    // These letters toggle their tool, so pressing the armed tool's letter disarms it. Editing
    // ends first.
    if (c == QLatin1String("t") || c == QLatin1String("r") || c == QLatin1String("b")) {
        endEditing();
        const Tool t = c == QLatin1String("t") ? Tool::text : c == QLatin1String("r") ? Tool::box : Tool::redaction;
        if (armed == t)
            armed.reset();
        else
            armed = t;
        updateToolbar();
        return true;
    }
    if (c == QLatin1String("a")) {
        endEditing();
        armed.reset();
        updateToolbar();
        return true;
    }
    // False leaves the key to its other handlers.
    return false;
}

bool CanvasController::keyEquivalent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Only Control without Meta counts here.
    if (!mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::MetaModifier))
        return false;
    const bool shift = mods.testFlag(Qt::ShiftModifier);
    const std::optional<int> code = KeyTable::fromQtKey(event->key(), mods);
    const QString c = keyCharacter(event);
    // Ctrl+Return ends editing before it sends.
    if (code == KeyCode::Return || code == KeyCode::KeypadEnter) {
        endEditing();
        if (session)
            session->send(keyFromServer(event));
        return true;
    }
    // The text being edited takes select all, cut, paste (as plain text) and copy of its text;
    // copy with no text selected copies the picture.
    if (TextItemView *view = editing; view && !shift) {
        if (c == QLatin1String("a")) {
            QTextCursor all(view->document());
            all.select(QTextCursor::Document);
            view->setTextCursor(all);
            return true;
        }
        if (c == QLatin1String("x")) {
            view->copySelection(true);
            return true;
        }
        if (c == QLatin1String("v")) {
            pasteTextInto(view, SelectionReader::Selection::clipboard);
            return true;
        }
        // Copy while editing falls through to copying the picture when copySelection(false)
        // returns false.
        if (c == QLatin1String("c") && view->copySelection(false))
            return true;
    }
    // Unlike keyDown, the rail takes focus here even when the step does not move.
    if ((code == KeyCode::Up || code == KeyCode::Down) && !editing) {
        railStep(*code);
        railFocused = true;
        return true;
    }
    if ((code == KeyCode::Left || code == KeyCode::Right) && !editing && rail && !rail->isHidden()
        && RailGrid::columns(railAsked, railThumb, railRoom()).columns >= 2) {
        railStep(*code);
        railFocused = true;
        return true;
    }
    if (c == QLatin1String("z")) {
        if (shift)
            redo();
        else
            undo();
        return true;
    }
    if (c == QLatin1String("c")) {
        if (session)
            session->copy(keyFromServer(event));
        return true;
    }
    if (c == QLatin1String("s")) {
        if (session)
            session->save(keyFromServer(event));
        return true;
    }
    if (c == QLatin1String("d")) {
        duplicateSelection();
        return true;
    }
    if (c == QLatin1String("n")) {
        perform(ToolbarAction::plain(ToolbarAction::addShot));
        return true;
    }
    if (c == QLatin1String("v")) {
        pasteClipboard();
        return true;
    }
    if (c == QLatin1String("w")) {
        closeCanvas();
        return true;
    }
    if (c == QLatin1String("a")) {
        selectAll();
        return true;
    }
    if (c == QLatin1String("0")) {
        zoomToFit();
        return true;
    }
    if (c == QLatin1String("1")) {
        zoomToActualSize();
        return true;
    }
    if (event->key() == Qt::Key_Equal || event->key() == Qt::Key_Plus) {
        // 1.25 and 0.8 multiply to 1, so one step in and one out return to the same zoom.
        zoomBy(1.25);
        return true;
    }
    if (event->key() == Qt::Key_Minus) {
        zoomBy(0.8);
        return true;
    }
    return false;
}

// ---- edits of the selection ----

bool CanvasController::hasItem(const QUuid &id) const
{
    return markup.item(id).has_value();
}

void CanvasController::deleteSelection()
{
    const Markup before = markup;
    // Selected items take precedence over a selected shot. With neither selected, no undo step is
    // recorded.
    if (!selection.isEmpty()) {
        markup.removeItems(selection);
        selection.clear();
    } else if (selectedShot) {
        markup.removeShot(*selectedShot);
        selectedShot.reset();
    } else {
        return;
    }
    recordUndo(before);
    refresh(false);
}

void CanvasController::restyle(const std::function<void(Item &)> &change)
{
    // Changes to the comment being edited record no undo step here; changes to the selection do. A
    // refresh follows either way.
    if (editing) {
        markup.updateItems({editing->itemID()}, change);
    } else if (!selection.isEmpty()) {
        const Markup before = markup;
        markup.updateItems(selection, change);
        recordUndo(before);
    }
    refresh(false);
}

void CanvasController::stepSize(int delta)
{
    // The base is the edited item's size, else the single selected item's, else the current
    // default. The result is clamped to 0–3 and stored.
    int current = size;
    if (editing) {
        if (const auto item = markup.item(editing->itemID()))
            current = item->size;
    } else if (const auto item = singleSelectedItem()) {
        current = item->size;
    }
    size = std::clamp(current + delta, 0, 3);
    Prefs::store().setValue(QStringLiteral("style.size"), size);
    // Each item steps from its own size. A text's width is scaled by
    // sizeScales[now]/sizeScales[old] and rounded. At size 3, +1 leaves both the size and the
    // width unchanged.
    restyle([delta](Item &item) {
        const int old = std::clamp(item.size, 0, 3);
        const int now = std::clamp(old + delta, 0, 3);
        if (item.kind == ItemKind::text)
            item.width = std::round(item.width * Item::sizeScales[std::size_t(now)] / Item::sizeScales[std::size_t(old)]);
        item.size = now;
    });
}

void CanvasController::flipArrow()
{
    // The target is the single selected arrow, else the last arrow in the document.
    std::optional<QUuid> target;
    if (const auto item = singleSelectedItem(); item && item->kind == ItemKind::arrow)
        target = item->id;
    for (qsizetype i = markup.items.size() - 1; !target && i >= 0; --i) {
        if (markup.items.at(i).kind == ItemKind::arrow)
            target = markup.items.at(i).id;
    }
    if (!target)
        return;
    endEditing();
    const Markup before = markup;
    markup.reverseArrow(*target);
    recordUndo(before);
    refresh(false);
    // The arrow's comment went to its other end: the view follows it there.
    for (const Item &item : std::as_const(markup.items))
        if (item.isComment() && item.arrowID == target)
            keepInView(itemBounds(item));
}

void CanvasController::duplicateSelection()
{
    if (selection.isEmpty())
        return;
    const Markup before = markup;
    // The copies are offset by 16 units and become the selection.
    const double d = 16 * markup.unit;
    selection = markup.duplicateItems(selection, d, d);
    recordUndo(before);
    refresh(false);
}

void CanvasController::selectAll()
{
    endEditing();
    selection.clear();
    // Only items are selected; shots are not.
    for (const Item &item : markup.items)
        selection.insert(item.id);
    refresh(false);
}

bool CanvasController::railStep(int keyCode)
{
    // Any key other than Left, Right or Up steps down.
    return stepRail(keyCode == KeyCode::Left    ? RailGrid::Move::left
                    : keyCode == KeyCode::Right ? RailGrid::Move::right
                    : keyCode == KeyCode::Up    ? RailGrid::Move::up
                                                : RailGrid::Move::down);
}

void CanvasController::beep()
{
    // The counter records each beep for checks that read it.
    ++beepsForTest;
    QApplication::beep();
}

// Whether a key came from the display server, after input of the user's that a copy, send or
// save it asks for waits for: a key from the server bears the server's time stamp; the
// self-check's keys, made up here, bear none (the windows hand keys on as their own events, so
// whether the event is spontaneous does not tell).
bool CanvasController::keyFromServer(const QKeyEvent *event) const
{
    // Held keys handed on again count as coming from the server.
    return event->timestamp() != 0 || m_replayingKeys;
}

// A key read while a copy, send or save waits for the input made before it (a press and a drag
// the window manager has not let go yet) belongs after that page: a page switch, a close or a
// letter read now would overtake the key. It waits and is handed on once the page is taken.
// Modifier keys go on (the talk key, the modifiers of the next click).
bool CanvasController::holdsKey(QKeyEvent *event, QWidget *receiver)
{
    // A key is held only while exports are held, or while earlier keys are still queued, so that
    // keys keep their order.
    if (m_replayingKeys || !session || (!session->exportsHeld() && m_heldKeys.empty()))
        return false;
    // The caller owns the event, so a clone is queued.
    m_heldKeys.emplace_back(event->clone());
    // Only the first queued key registers the callback; later keys join the same queue.
    if (m_heldKeys.size() == 1) {
        QPointer<CanvasController> self(this);
        session->afterHeldExports([self, to = QPointer<QWidget>(receiver)] {
            if (self)
                self->replayHeldKeys(to);
        });
    }
    return true;
}

void CanvasController::replayHeldKeys(QPointer<QWidget> receiver)
{
    while (!m_heldKeys.empty()) {
        // A key handed on asked for another page: the rest wait behind that one.
        if (session && session->exportsHeld()) {
            QPointer<CanvasController> self(this);
            session->afterHeldExports([self, receiver] {
                if (self)
                    self->replayHeldKeys(receiver);
            });
            return;
        }
        const std::unique_ptr<QKeyEvent> key = std::move(m_heldKeys.front());
        m_heldKeys.pop_front();
        // When the receiver is gone, the queued keys are dropped.
        if (!receiver)
            continue;
        const QPointer<CanvasController> alive(this);
        // The flag keeps holdsKey from queueing the key again and makes keyFromServer accept it.
        m_replayingKeys = true;
        QCoreApplication::sendEvent(receiver, key.get());
        // If the key destroyed the controller, no member may be touched after this point.
        if (!alive)
            return; // the key closed the canvas
        m_replayingKeys = false;
    }
}
