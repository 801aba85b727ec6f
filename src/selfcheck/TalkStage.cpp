/*
 * Drives a scripted push-to-talk session over a live canvas and checks each result. talkStage
 * keeps the talk settings and the listener factory in a TalkSettingsKept that puts them back on
 * every return. It then needs a window and a talk controller, sets the talk key to Control,
 * switches talking on and runs one Script. Script replaces makeSpeechListener with a scripted
 * factory that records every listener it makes in a shared list, so steps can feed words to the
 * newest one and read whether it started, finished or was cancelled. The steps build on each
 * other's items, talk key and editing state, so their order matters.
 */
#include "TalkStage.h"

#include "Autopilot.h"
#include "CanvasSessions.h"
#include "Detail.h"
#include "Lookups.h"
#include "ScriptedInput.h"
#include "ScriptedListener.h"
#include "TalkInput.h"

#include "app/PreferenceReaders.h"
#include "canvas/CanvasController.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/Talk.h"
#include "canvas/TextItemView.h"
#include "capture/OverlayView.h"
#include "platform/KeyTable.h"
#include "platform/Preferences.h"
#include "talk/TalkController.h"
#include "talk/TalkSettings.h"

#include <QJsonValue>
#include <QKeyEvent>
#include <QLabel>

namespace Autopilot {
namespace {

const QString keyPreference = QStringLiteral("talk.key");
const QString switchPreference = QStringLiteral("talk.enabled");

// The talk settings and the listener factory as the stage found them, put back when it ends
// however it ends: a setting that was not stored is removed again, not written with its default.
class TalkSettingsKept
{
public:
    // Read before the stage changes anything; a setting that was never stored comes back as an
    // undefined value, which put turns into a removal.
    TalkSettingsKept()
        : m_key(Prefs::store().value(keyPreference)), m_switch(Prefs::store().value(switchPreference)),
          m_factory(makeSpeechListener)
    {
    }
    ~TalkSettingsKept()
    {
        put(keyPreference, m_key);
        put(switchPreference, m_switch);
        makeSpeechListener = m_factory;
        // Posted after both settings and the factory are back, so anything following talk settings
        // sees the restored values.
        TalkSettings::notifier().post();
    }
    TalkSettingsKept(const TalkSettingsKept &) = delete;
    TalkSettingsKept &operator=(const TalkSettingsKept &) = delete;

private:
    static void put(const QString &key, const QJsonValue &value)
    {
        if (value.isUndefined())
            Prefs::store().remove(key);
        else
            Prefs::store().setValue(key, value);
    }

    QJsonValue m_key;
    QJsonValue m_switch;
    std::function<std::shared_ptr<SpeechListening>()> m_factory;
};

void setTalkKey(TalkKey key)
{
    // Stored as the key's raw value, the form the talk preference holds.
    Prefs::store().setValue(keyPreference, TalkKeys::rawValue(key));
}

void setTalking(bool on)
{
    Prefs::store().setValue(switchPreference, on);
}

// One run of the script over a canvas whose talk controller is talking.
class Script
{
public:
    Script(CanvasController *canvas, TalkController *talk, OverlayView *overlay, QString folder)
        : c(canvas), talk(talk), overlay(overlay), folder(std::move(folder)),
          made(std::make_shared<ScriptedListeners>())
    {
    }

    void run();

private:
    // ---- input
    void press() { holdStep(Hold::down, clock, c); }
    // Holds of 1.5 seconds or more are used for real utterances; 0.1 seconds is used as a quick
    // tap that must be dropped.
    void release(double after) { holdStep(Hold::up, clock, c, after); }
    void flags(quint16 keyCode, quint64 flags)
    {
        // Builds a key event from a raw key code and modifier flags; when flagsEvent yields
        // nothing, the talk controller is not told at all.
        if (const std::optional<TalkKeyEvent> event = flagsEvent(keyCode, flags, clock, overlay))
            talk->handle(*event);
    }
    void say(const QString &words)
    {
        // Words go only to the newest listener; before any listener is made this does nothing.
        if (const std::shared_ptr<ScriptedListener> listener = last())
            listener->say(words);
    }
    // A null point takes the pointer off the canvas, which the steps use as "the pointer did not
    // move".
    void hover(std::optional<QPointF> point) { c->pointerMoved(point, std::nullopt, true); }
    void commandZ(quint64 flags)
    {
        const std::unique_ptr<QKeyEvent> event = keyEvent(KeyCode::Z, QStringLiteral("z"), flags);
        c->keyEquivalent(event.get());
    }
    // The empty comment beside the newest shot that waits for typing, with "Enter text".
    std::optional<QUuid> readyToType()
    {
        // Opens the empty comment for the newest shot, gives it the placeholder, and returns its
        // id when editing began.
        c->openNoteForNewShot();
        c->setEditingPlaceholder(QStringLiteral("Enter text"));
        return editedID();
    }

    // ---- what the checks read
    std::shared_ptr<ScriptedListener> last() const { return made->isEmpty() ? nullptr : made->last(); }
    int listenersMade() const { return int(made->size()); }
    bool spoken() const { return c->spoken.has_value(); }
    bool editing() const { return bool(c->editing); }
    std::optional<QUuid> editedID() const
    {
        return c->editing ? std::optional<QUuid>(c->editing->itemID()) : std::nullopt;
    }
    int itemCount() const { return int(c->markup.items.size()); }
    std::optional<Item> lastText() const { return lastOf(texts(c)); }
    std::optional<Item> newestArrow() const { return lastOf(arrows(c->markup.items)); }
    QString reads(const std::optional<QUuid> &id) const { return itemText(c, id); }
    // An arrow's comment's text: "none" without the arrow or its comment.
    QString commentOf(const std::optional<Item> &arrow) const
    {
        return arrow ? noteText(c, arrow->id) : QStringLiteral("none");
    }
    QString lastTextWords() const
    {
        const std::optional<Item> text = lastText();
        return text ? text->string : QStringLiteral("none");
    }
    // A dropped press: the newest listener was cancelled, the item count is unchanged and nothing
    // is being spoken.
    bool tapDropped(int items) const
    {
        const std::shared_ptr<ScriptedListener> listener = last();
        return listener && listener->cancelled && itemCount() == items && !spoken();
    }

    CanvasController *c;
    TalkController *talk;
    OverlayView *overlay;
    QString folder;
    std::shared_ptr<ScriptedListeners> made;
    // One clock shared by press, release and flags, so that hold lengths are measured on the same
    // time line.
    TalkClock clock;
};

void Script::run()
{
    // The script starts, and at its end finishes, with nothing selected, so clicks and undo act
    // only on what it makes.
    c->selection.clear();
    c->refresh(false);
    // The hint line names the talk key of now.
    c->updateHint();
    // From here every listener the talk controller asks for is scripted and recorded in made;
    // TalkSettingsKept puts the real factory back when the stage ends.
    makeSpeechListener = scriptedFactory(made);

    // Without a hint line an empty string is checked, and that fails.
    keyLineCheck(c->hint ? c->hint->text() : QString());

    // Holding: the first word opens a comment at the pointer, later words firm it up.
    const int textsBefore = int(texts(c).size());
    press();
    check(QStringLiteral("holding the key starts listening"), last() && last()->started && spoken());
    hover(QPointF(700, 700));
    check(QStringLiteral("nothing is written until a word is heard"),
          texts(c).size() == textsBefore && !editing());
    say(QStringLiteral("Make"));
    const std::optional<Item> first = lastText();
    // The id is taken once, so the later checks follow this same comment even after other texts
    // are added.
    const std::optional<QUuid> spokenID = first ? std::optional<QUuid>(first->id) : std::nullopt;
    {
        const std::optional<Item> text = lastText();
        check(QStringLiteral("the first word opens a comment at the pointer"),
              texts(c).size() == textsBefore + 1 && text && text->anchor == QPointF(700, 700)
                  && text->string == QStringLiteral("Make"),
              [&] {
                  return Detail::text(text ? std::optional<QPointF>(text->anchor) : std::nullopt) + QLatin1Char(' ')
                         + (text ? text->string : QStringLiteral("none"));
              });
    }
    say(QStringLiteral("Make this"));
    // Growing partial results for one utterance must rewrite the same comment, not add new ones.
    say(QStringLiteral("Make this bigger and blue."));
    check(QStringLiteral("the words firm up in place"), reads(spokenID) == QStringLiteral("Make this bigger and blue."),
          [&] { return reads(spokenID); });

    talk->showBadge();
    {
        TalkBadge *badge = talk->badge();
        // The badge frame in overlay coordinates; it is empty when either view is missing, and
        // then the containment check fails.
        const QRect frame = badge && overlay ? QRect(badge->mapTo(overlay, QPoint(0, 0)), badge->size()) : QRect();
        check(QStringLiteral("the listening badge sits over the comment, inside the window"),
              badge && !badge->isHidden() && overlay && overlay->rect().contains(frame),
              [&] { return Detail::text(QRectF(frame)); });
    }
    writePicture(overlay, QStringLiteral("2t-talking"), folder);

    // The hold is long enough to count as talking, and finishing drops the trailing full stop:
    // "Make this bigger and blue." is read back as "Make this bigger and blue".
    release(1.5);
    check(QStringLiteral("letting go finishes the comment, without its full stop"),
          !editing() && !spoken() && reads(spokenID) == QStringLiteral("Make this bigger and blue"),
          [&] { return reads(spokenID); });
    check(QStringLiteral("the listener was told to finish"), last() && last()->finished);

    // Undo, taps and interruptions.
    const int before = itemCount();
    // Undo and then redo, so the spoken comment is back and redone counts the items that the next
    // two presses must leave unchanged.
    commandZ(EventFlag::Command);
    check(QStringLiteral("one undo takes the spoken comment away"), itemCount() == before - 1,
          [&] { return Detail::versus(itemCount(), before); });
    commandZ(EventFlag::Command | EventFlag::Shift);
    const int redone = itemCount();
    press();
    release(0.1);
    check(QStringLiteral("a quick tap of the key is dropped"), tapDropped(redone));
    press();
    // An interrupt while the key is held makes even a 1.9-second hold count as a shortcut, so its
    // listener is cancelled.
    talk->interrupt();
    release(1.9);
    check(QStringLiteral("the key with another key is a shortcut, not talking"), tapDropped(redone));

    // Words after an arrow, and words said while one is being drawn.
    drag(c, QPointF(120, 760), QPointF(400, 380));
    const std::optional<Item> arrowA = newestArrow();
    press();
    say(QStringLiteral("Too small"));
    release(1.5);
    check(QStringLiteral("after an arrow, the words are its comment"), commentOf(arrowA) == QStringLiteral("Too small"),
          [&] { return commentOf(arrowA); });
    // The arrow's comment stays in editing after the key is released, so editing is ended before
    // the next step.
    check(QStringLiteral("and its cursor is still live"), editing());
    c->endEditing();

    press();
    const Qt::KeyboardModifiers control = KeyTable::qtFromFlags(EventFlag::Control);
    // A Control drag draws an arrow, which the mid-drag check expects as the last item.
    c->mouseDown(control, 1, QPointF(60, 300));
    for (int x = 80; x <= 180; x += 20)
        c->mouseDragged(control, QPointF(x, 300));
    say(QStringLiteral("This label"));
    {
        const std::optional<Item> item = lastItem(c->markup.items);
        check(QStringLiteral("words said mid-drag wait"), item && item->kind == ItemKind::arrow && !editing());
    }
    for (int x = 200; x <= 300; x += 20)
        c->mouseDragged(control, QPointF(x, 300));
    c->mouseUp(control, QPointF(300, 300));
    const std::optional<Item> arrowB = newestArrow();
    check(QStringLiteral("letting go of the mouse writes them beside the arrow"),
          commentOf(arrowB) == QStringLiteral("This label"), [&] { return commentOf(arrowB); });
    // The listener's final text replaces the partial words when the key is let go; the comment
    // keeps it without its full stop.
    if (const std::shared_ptr<ScriptedListener> listener = last())
        listener->final = QStringLiteral("This label is cut off.");
    release(1.5);
    check(QStringLiteral("letting go of the key finishes that comment"),
          !editing() && commentOf(arrowB) == QStringLiteral("This label is cut off"), [&] { return commentOf(arrowB); });

    // Words into typed text, into "Enter text", and at a pointer that moved.
    click(c, QPointF(150, 820));
    type(c, QStringLiteral("Fix this and"));
    const std::optional<QUuid> typed = editedID();
    press();
    say(QStringLiteral("Make it wider."));
    release(1.5);
    // Typed "Fix this and" plus spoken "Make it wider." must read "Fix this and make it wider.",
    // the spoken capital lowered to carry on the sentence.
    check(QStringLiteral("speech carries on a typed sentence"), reads(typed) == QStringLiteral("Fix this and make it wider."),
          [&] { return reads(typed); });
    check(QStringLiteral("and typing can carry on after it"), typed && editedID() == typed);

    c->endEditing();
    hover(std::nullopt);
    // The pointer is taken away first, so the words have no new pointer position and must fill the
    // open Enter text comment.
    const std::optional<QUuid> enterText = readyToType();
    press();
    say(QStringLiteral("Looks good"));
    release(1.5);
    check(QStringLiteral("with the pointer still, the words fill Enter text"),
          enterText && reads(enterText) == QStringLiteral("Looks good"));
    c->endEditing();
    // The filled comment is deleted so that the next step starts from a fresh Enter text comment.
    if (enterText) {
        c->selection = {*enterText};
        c->refresh(false);
        c->deleteSelection();
    }
    const std::optional<QUuid> secondEnterText = readyToType();
    press();
    // A pointer a user can have there: on the canvas in view, with room for a comment to its
    // right (at (1180, 520) when the view reaches that far).
    const QRectF view = c->scrollView->visibleRect();
    // The pointer is the view's centre, capped at (1180, 520): a view centred on (640, 400) gives
    // (640, 400), one centred on (1500, 900) gives (1180, 520).
    const QPointF pointer(std::min(1180.0, std::round(view.center().x())), std::min(520.0, std::round(view.center().y())));
    hover(pointer);
    say(QStringLiteral("Wrong colour"));
    release(1.5);
    {
        const std::optional<Item> text = lastText();
        check(QStringLiteral("with the pointer moved, they land at the pointer instead"),
              text && text->string == QStringLiteral("Wrong colour") && text->anchor == pointer && secondEnterText
                  && text->id != *secondEnterText && itemGone(c, *secondEnterText) && !editing(),
              [&] { return describeItem(text) + QStringLiteral(" for the pointer at ") + Detail::text(pointer); });
    }

    // Right Option as the talk key: an Option drag draws an arrow rather than a redaction.
    setTalkKey(TalkKey::rightOption);
    // With right Option as the talk key, an Option drag must add no redaction and must leave a
    // "Here" text.
    const int redactionsBefore = int(redactions(c->markup.items).size());
    press();
    drag(c, QPointF(1100, 700), QPointF(1010, 440), EventFlag::Option);
    say(QStringLiteral("Here"));
    release(1.5);
    check(QStringLiteral("a drag while talking with right Option draws an arrow"),
          redactions(c->markup.items).size() == redactionsBefore && hasHereText(c->markup.items));

    // The keyboard's own modifier changes: only the talk key's own bit, alone, listens.
    setTalkKey(TalkKey::control);
    // Listener counts from here on show whether each modifier change started listening.
    const int listeners = listenersMade();
    flags(KeyCode::Shift, 0x20002);
    flags(KeyCode::Control, 0x60003);
    check(QStringLiteral("Control pressed with Shift down does not listen"), listenersMade() == listeners && !spoken());
    flags(KeyCode::Control, 0x20002);
    flags(KeyCode::Shift, 0);
    hover(QPointF(1180, 600));
    flags(KeyCode::Control, 0x40001);
    check(QStringLiteral("left Control down, as the keyboard reports it, listens"),
          listenersMade() == listeners + 1 && last() && last()->started && spoken());
    say(QStringLiteral("From the keyboard"));
    flags(KeyCode::Control, 0);
    check(QStringLiteral("and letting it go finishes the comment"),
          !spoken() && lastTextWords() == QStringLiteral("From the keyboard"), [&] { return lastTextWords(); });
    setTalkKey(TalkKey::rightOption);
    flags(KeyCode::Option, 0x80020);
    check(QStringLiteral("left Option is not the talk key when right Option is"),
          listenersMade() == listeners + 1 && !spoken());
    flags(KeyCode::Option, 0);
    flags(KeyCode::RightOption, 0x80040);
    check(QStringLiteral("right Option is"), listenersMade() == listeners + 2 && spoken());
    flags(KeyCode::RightOption, 0);
    setTalkKey(TalkKey::control);
    // With talking switched off, even the configured key must make no listener.
    setTalking(false);
    flags(KeyCode::Control, 0x40001);
    check(QStringLiteral("switched off in Settings, the key does nothing"),
          listenersMade() == listeners + 2 && !spoken());
    flags(KeyCode::Control, 0);
    setTalking(true);
    // Talking is switched back on before this check, so the badge has to have been hidden by the
    // end of speech, not by the switch.
    check(QStringLiteral("the listening badge is gone when nobody talks"), !talk->badge() || talk->badge()->isHidden());

    c->selection.clear();
    c->refresh(false);
}

} // namespace

// Checks that the hint line holds the hold-to-talk words; on failure the hint text itself is
// reported.
void keyLineCheck(const QString &hint)
{
    // The Control key of the talk key "control" is the Super key on this system: a user reads
    // "Hold Super: talk".
    const QString holdWords = QStringLiteral("Hold Super: talk");
    check(QStringLiteral("the key line names the talk key"), hint.contains(holdWords), [&] { return hint; });
}

void talkStage(CanvasController *controller, OverlayView *overlay, const QString &folder)
{
    // Destroyed on every return below, so the settings and the factory are put back even when the
    // stage cannot run.
    const TalkSettingsKept kept;
    const QString canRun = QStringLiteral("the talk stage can run");
    // The stage needs the overlay's window to have a native handle; without one it fails the "can
    // run" check and stops.
    if (!overlay || !overlay->window()->windowHandle()) {
        check(canRun, false, [] { return QStringLiteral("no window"); });
        return;
    }
    Talk *talk = controller ? controller->talkController() : nullptr;
    TalkController *talking = talk ? talk->controller() : nullptr;
    if (!talking) {
        check(canRun, false, [] { return QStringLiteral("no talk controller"); });
        return;
    }
    // Control is set so that the hint check reads "Hold Super: talk", and the key steps start from
    // that key.
    setTalkKey(TalkKey::control);
    setTalking(true);
    Script(controller, talking, overlay, folder).run();
}

} // namespace Autopilot
