/*
 * Links one canvas controller with one talk controller in both directions: calls the canvas makes
 * through Talk go straight to the talk controller, and calls the controller makes through
 * TalkCanvas go to the canvas. The canvas is held through a QPointer, so every call toward it
 * first checks that it still exists and otherwise returns null, false or an empty anchor. The
 * constructor wires the typing helper and the hint update, and the destructor undoes the hint
 * connection.
 */
#include "CanvasTalk.h"
#include "TalkTyping.h"

#include "app/PreferenceReaders.h"
#include "canvas/CanvasController.h"
#include "talk/SpeechEngine.h"
#include "talk/TalkController.h"
#include "talk/TalkSettings.h"

#include <QWidget>
#include <QWindow>

// The controller is handed this object as its TalkCanvas; m_canvas is set before m_talk, so a
// controller that calls back while it is being built already finds the canvas.
CanvasTalk::CanvasTalk(CanvasController &canvas, const MakeController &makeController)
    : m_canvas(&canvas),
      m_talk(makeController ? makeController(*this) : std::make_unique<TalkController>(*this))
{
    // The lambdas are evaluated each time they are used, so the window, the hold state and the
    // talk key are always current.
    m_typing = std::make_unique<TalkTyping>([this] { return window(); }, [this] { return m_talk->isHolding(); },
                                            [] { return Prefs::talkKey(); });
    // The canvas is the connection's context, so Qt drops the connection if the canvas goes first;
    // the destructor covers the case where this object goes first.
    m_hint = QObject::connect(&TalkSettings::notifier(), &TalkSettings::changed, &canvas,
                              [c = &canvas] { c->updateHint(); });
}

// The model is read and set up on the engine's own threads (about 90 MB, a second of a
// processor): begun while the canvas opens, it would take the memory's bandwidth from its first
// frame, which at 3840 x 2160 is mostly copying.
void CanvasTalk::canvasShown()
{
    if (Prefs::talkEnabled())
        SpeechEngine::shared()->warmUp();
}

CanvasTalk::~CanvasTalk()
{
    QObject::disconnect(m_hint);
}

bool CanvasTalk::isHolding() const
{
    return m_talk->isHolding();
}

void CanvasTalk::placeBadge()
{
    m_talk->placeBadge();
}

void CanvasTalk::cancel()
{
    m_talk->cancel();
}

QWindow *CanvasTalk::window() const
{
    const QWidget *host = m_canvas ? m_canvas->host.data() : nullptr;
    return host ? host->window()->windowHandle() : nullptr;
}

QWidget *CanvasTalk::host() const
{
    return m_canvas ? m_canvas->host.data() : nullptr;
}

bool CanvasTalk::spaceHeld() const
{
    return m_canvas && m_canvas->spaceHeld;
}

void CanvasTalk::talkStarted()
{
    if (m_canvas)
        m_canvas->talkStarted();
}

void CanvasTalk::talkHeard(const QString &words)
{
    if (m_canvas)
        m_canvas->talkHeard(words);
}

void CanvasTalk::talkEnded(const QString &words)
{
    // With no pending spoken record on the canvas, the final words are dropped rather than
    // applied.
    if (!m_canvas || !m_canvas->spoken)
        return;
    m_canvas->spoken->words = words;
    m_canvas->spoken->ended = true;
    m_canvas->applySpokenWords();
}

void CanvasTalk::dropSpoken()
{
    if (m_canvas)
        m_canvas->spoken.reset();
}

TalkAnchor CanvasTalk::talkBadgeAnchor() const
{
    return m_canvas ? m_canvas->talkBadgeAnchor() : TalkAnchor();
}
