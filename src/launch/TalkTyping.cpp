#include "TalkTyping.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace {
// The talk key's modifier, as Qt and as the X11 modifier mask (Control, Mod1 for Alt, Mod4 for
// Super) have it.
struct Modifier
{
    Qt::KeyboardModifier qt;
    quint32 state;
};

Modifier modifierOf(TalkKey key)
{
    switch (key) {
    case TalkKey::control:
        return {Qt::MetaModifier, 0x40};
    case TalkKey::rightOption:
        return {Qt::AltModifier, 0x08};
    case TalkKey::rightCommand:
        break;
    }
    return {Qt::ControlModifier, 0x04};
}

bool isTalkKeyItself(int qtKey, TalkKey key)
{
    switch (key) {
    case TalkKey::control:
        return qtKey == Qt::Key_Meta || qtKey == Qt::Key_Super_L || qtKey == Qt::Key_Super_R;
    case TalkKey::rightOption:
        return qtKey == Qt::Key_Alt || qtKey == Qt::Key_AltGr;
    case TalkKey::rightCommand:
        break;
    }
    return qtKey == Qt::Key_Control;
}

bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Control: case Qt::Key_Shift: case Qt::Key_Alt: case Qt::Key_AltGr: case Qt::Key_Meta:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock: case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}
} // namespace

TalkTyping::TalkTyping(std::function<QWindow *()> window, std::function<bool()> holding, std::function<TalkKey()> key)
    : m_window(std::move(window)), m_holding(std::move(holding)), m_key(std::move(key))
{
    // Installed after the talk key's own watch, so seen before it: the watch, and the canvas
    // after it, get the key without the modifier.
    qApp->installEventFilter(this);
}

TalkTyping::~TalkTyping()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

std::unique_ptr<QKeyEvent> TalkTyping::withoutTalkModifier(const QKeyEvent &key, TalkKey talkKey)
{
    QString text = key.text();
    // With Ctrl down a letter types a control character; the key's symbol says what it types
    // without it (printable ASCII, or a symbol that names its character).
    const quint32 sym = key.nativeVirtualKey();
    if (sym >= 0x20 && sym <= 0x7e)
        text = QString(QChar(char16_t(sym)));
    else if (sym >= 0x1000020 && sym <= 0x110ffff) {
        const char32_t character = char32_t(sym & 0xffffff);
        text = QString::fromUcs4(&character, 1);
    }
    const Modifier held = modifierOf(talkKey);
    auto typed = std::make_unique<QKeyEvent>(key.type(), key.key(), key.modifiers() & ~held.qt, key.nativeScanCode(),
                                             sym, key.nativeModifiers() & ~held.state, text, key.isAutoRepeat(),
                                             ushort(key.count()));
    typed->setTimestamp(key.timestamp());
    return typed;
}

bool TalkTyping::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (m_sending || (type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWindowType()
        || watched != m_window())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const TalkKey talkKey = m_key();
    if (type == QEvent::KeyRelease) {
        if (isTalkKeyItself(key->key(), talkKey))
            m_typing = false;
        return false;
    }
    if (isModifierKey(key->key()))
        return false;
    if (!(key->modifiers() & modifierOf(talkKey).qt)) {
        m_typing = false; // the talk key went up unseen (the focus was elsewhere)
        return false;
    }
    if (!m_typing && !m_holding())
        return false;
    m_typing = true;
    const std::unique_ptr<QKeyEvent> typed = withoutTalkModifier(*key, talkKey);
    m_sending = true;
    QCoreApplication::sendEvent(watched, typed.get());
    m_sending = false;
    event->setAccepted(typed->isAccepted());
    return true;
}
