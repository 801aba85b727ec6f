/*
 * Registers global shortcuts on every root window of the toolkit's own X connection and turns the
 * key presses that come back through its native event filter into keyPressed calls. Each shortcut
 * is grabbed for every keycode that yields its keysym, and again with Caps Lock, Num Lock and both
 * added, so that neither lock keeps it from matching. Presses and releases are tracked per keycode
 * to tell auto-repeat from a fresh press. Mapping and XKB notifications reload the keymap and,
 * only when its print differs, queue one registrationNeeded signal so the shortcuts can be grabbed
 * again.
 */
#include "X11KeyGrabber.h"

#include "platform/KeyTable.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb_keysyms.h>
// xkb.h names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>

namespace {
// Looked up in the keymap to learn which modifier bit Num Lock sets.
constexpr xcb_keysym_t numLockKeysym = 0xff7f;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
} // namespace

// Null when there is no GUI application or it does not run on X11; the caller owns what is
// returned.
X11KeyGrabber *X11KeyGrabber::create()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    return new X11KeyGrabber(x11->connection());
}

X11KeyGrabber::X11KeyGrabber(xcb_connection_t *connection) : m_connection(connection)
{
    // One root per screen: grabKey and ungrabKey act on each of them.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it))
        m_roots.append(it.data->root);
    if (const auto *xkb = xcb_get_extension_data(connection, &xcb_xkb_id); xkb && xkb->present) {
        m_xkbFirstEvent = xkb->first_event;
        // Ask for the flags without changing them: with detectable auto-repeat a held key sends
        // presses only.
        Reply<xcb_xkb_per_client_flags_reply_t> flags(
            xcb_xkb_per_client_flags_reply(
                connection,
                xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 0, 0, 0),
                nullptr),
            &std::free);
        m_detectableAutoRepeat =
            flags && (flags->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT);
    }
    loadKeymap();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11KeyGrabber::~X11KeyGrabber()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
}

// Rebuilds the symbol table and finds Num Lock's modifier. It returns whether the print (that
// modifier, then columns 0 and 1 of every keycode) differs from the last one; the first call
// always differs from the empty print. Clearing m_keys starts repeat tracking afresh.
bool X11KeyGrabber::loadKeymap()
{
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    m_symbols = xcb_key_symbols_alloc(m_connection);
    m_keys.clear();

    // The modifier that Num Lock sets (Mod2 on nearly every keyboard).
    m_numLock = XCB_MOD_MASK_2;
    Reply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr),
        &std::free);
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> numLockKeys(
        m_symbols ? xcb_key_symbols_get_keycode(m_symbols, numLockKeysym) : nullptr, &std::free);
    // Every modifier slot holding a keycode that bears Num Lock sets the mask, and the last match
    // wins; slots holding zero are unused. For example, a Num Lock keycode found among Mod2's
    // slots (mod 4) gives 1 << 4, which is XCB_MOD_MASK_2.
    if (map && numLockKeys) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(map.get());
        const int perModifier = map->keycodes_per_modifier;
        for (int mod = 0; mod < 8; ++mod)
            for (int i = 0; i < perModifier; ++i)
                for (const xcb_keycode_t *k = numLockKeys.get(); *k != XCB_NO_SYMBOL; ++k)
                    if (codes[mod * perModifier + i] == *k && *k != 0)
                        m_numLock = uint16_t(1u << mod);
    }
    QList<quint32> print{m_numLock};
    if (m_symbols) {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        for (int keycode = setup->min_keycode; keycode <= setup->max_keycode; ++keycode)
            for (int column : {0, 1})
                print.append(xcb_key_symbols_get_keysym(m_symbols, xcb_keycode_t(keycode), column));
    }
    const bool changed = print != m_keymapPrint;
    m_keymapPrint = print;
    return changed;
}

// Duplicates are dropped. The list is empty when KeyTable knows no keysym for the code or no
// symbol table could be made.
QList<xcb_keycode_t> X11KeyGrabber::keycodesFor(int keyCode) const
{
    QList<xcb_keycode_t> out;
    const auto keysym = KeyTable::toKeysym(keyCode);
    if (!keysym || !m_symbols)
        return out;
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
        xcb_key_symbols_get_keycode(m_symbols, *keysym), &std::free);
    for (const xcb_keycode_t *k = codes.get(); k && *k != XCB_NO_SYMBOL; ++k)
        if (!out.contains(*k))
            out.append(*k);
    return out;
}

std::optional<int> X11KeyGrabber::keyCodeOf(xcb_keycode_t keycode) const
{
    if (!m_symbols)
        return std::nullopt;
    // Only column 0 is read, so a shifted key is reported by its unshifted symbol, with Shift
    // carried in the flags.
    return KeyTable::fromKeysym(xcb_key_symbols_get_keysym(m_symbols, keycode, 0));
}

// Command maps to Control, Option to Mod1 and Control to Mod4. For example, Shift+Command with Num
// Lock on Mod2 gives 0x05, 0x07, 0x15 and 0x17.
QList<uint16_t> X11KeyGrabber::masksFor(quint64 flags) const
{
    uint16_t mask = 0;
    if (flags & EventFlag::Shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (flags & EventFlag::Command)
        mask |= XCB_MOD_MASK_CONTROL;
    if (flags & EventFlag::Option)
        mask |= XCB_MOD_MASK_1;
    if (flags & EventFlag::Control)
        mask |= XCB_MOD_MASK_4;
    return {mask, uint16_t(mask | XCB_MOD_MASK_LOCK), uint16_t(mask | m_numLock),
            uint16_t(mask | XCB_MOD_MASK_LOCK | m_numLock)};
}

quint64 X11KeyGrabber::flagsOf(uint16_t state)
{
    quint64 flags = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        flags |= EventFlag::Shift;
    if (state & XCB_MOD_MASK_CONTROL)
        flags |= EventFlag::Command;
    if (state & XCB_MOD_MASK_1)
        flags |= EventFlag::Option;
    if (state & XCB_MOD_MASK_4)
        flags |= EventFlag::Control;
    return flags;
}

// Returns 0, NoSuchKey, or the first X error code among all the grabs, such as when another client
// already holds one. After any error every combination is ungrabbed, so no partial set stays
// grabbed.
int X11KeyGrabber::grabKey(int keyCode, quint64 flags)
{
    const QList<xcb_keycode_t> keycodes = keycodesFor(keyCode);
    if (keycodes.isEmpty())
        return NoSuchKey;
    QList<xcb_void_cookie_t> cookies;
    for (xcb_window_t root : std::as_const(m_roots))
        for (xcb_keycode_t keycode : keycodes)
            for (uint16_t mask : masksFor(flags))
                cookies.append(xcb_grab_key_checked(m_connection, 1, root, mask, keycode,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    int status = 0;
    for (const xcb_void_cookie_t &cookie : std::as_const(cookies)) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            if (status == 0)
                status = error->error_code;
            std::free(error);
        }
    }
    if (status != 0)
        ungrabKey(keyCode, flags);
    return status;
}

void X11KeyGrabber::ungrabKey(int keyCode, quint64 flags)
{
    for (xcb_window_t root : std::as_const(m_roots))
        for (xcb_keycode_t keycode : keycodesFor(keyCode))
            for (uint16_t mask : masksFor(flags))
                xcb_ungrab_key(m_connection, keycode, root, mask);
    // The ungrabs are unchecked, so they are flushed here rather than left waiting in the buffer.
    xcb_flush(m_connection);
}

void X11KeyGrabber::keymapChanged()
{
    // Another keyboard taking over (an input device, or XTest, sending its first key) announces a
    // new keymap that is often the old one. Grabbing everything again then would release the
    // shortcuts for a moment, and a shortcut pressed meanwhile would go to the focused window.
    if (!loadKeymap())
        return;
    if (m_registrationQueued)
        return;
    // Mapping changes come in bursts; register once, after the event has been handled.
    m_registrationQueued = true;
    // Runs on a later turn of the event loop. The flag is cleared before the signal, so a change
    // made while it is handled queues another registration.
    QTimer::singleShot(0, this, [this] {
        m_registrationQueued = false;
        emit registrationNeeded();
    });
}

bool X11KeyGrabber::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    const uint8_t type = event->response_type & 0x7f;
    switch (type) {
    case XCB_KEY_PRESS: {
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        KeyState &state = m_keys[key->detail];
        // Without detectable auto-repeat, a held key sends a release and a press with the same
        // timestamp; with it, presses keep coming while the key is down. Returning true keeps a
        // handled press from the toolkit.
        const bool repeat = (state.releasedAt != 0 && state.releasedAt == key->time)
                            || (state.down && m_detectableAutoRepeat);
        state.down = true;
        const auto code = keyCodeOf(key->detail);
        return code && keyPressed(*code, flagsOf(key->state), repeat);
    }
    case XCB_KEY_RELEASE: {
        auto *key = reinterpret_cast<xcb_key_release_event_t *>(event);
        KeyState &state = m_keys[key->detail];
        state.down = false;
        state.releasedAt = key->time;
        return false;
    }
    case XCB_MAPPING_NOTIFY: {
        auto *mapping = reinterpret_cast<xcb_mapping_notify_event_t *>(event);
        // Pointer button mapping changes leave the keys as they are.
        if (mapping->request != XCB_MAPPING_POINTER)
            keymapChanged();
        return false;
    }
    default:
        if (m_xkbFirstEvent && type == m_xkbFirstEvent) {
            // Every XKB event shares one event code; its own type is the byte after response_type.
            const uint8_t xkbType = event->pad0;
            if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY)
                keymapChanged();
        }
        return false;
    }
}
