#pragma once
#include "document/TalkKey.h"

#include <QObject>

#include <functional>
#include <memory>

class QKeyEvent;
class QWindow;

// Keys typed while the talk key is held reach the canvas as typed: the talk key's own modifier
// (Ctrl for the right Ctrl key, Alt for the right Alt key, Super for the Super keys) is taken off
// every key pressed in the canvas window from a hold on until the talk key goes up, so that an
// "x" typed then is an "x" and not Ctrl+X (a cut). The hold itself still ends at the first such
// key, as before. Main thread only.
class TalkTyping : public QObject
{
public:
    // window: the canvas window, asked at each key; holding: whether a hold is on; key: the talk
    // key in use.
    TalkTyping(std::function<QWindow *()> window, std::function<bool()> holding, std::function<TalkKey()> key);
    ~TalkTyping() override;

    // The key press as the canvas should have it while the talk key is held: without that key's
    // modifier, its text what the key types without it.
    static std::unique_ptr<QKeyEvent> withoutTalkModifier(const QKeyEvent &key, TalkKey talkKey);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<QWindow *()> m_window;
    std::function<bool()> m_holding;
    std::function<TalkKey()> m_key;
    bool m_typing = false;  // a key went by during a hold, and the talk key is still down
    bool m_sending = false; // the key without the modifier is being delivered
};
