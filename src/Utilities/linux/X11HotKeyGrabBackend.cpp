#include "Utilities/linux/X11HotKeyGrabBackend.h"

#include "Utilities/AppLog.h"
#include "Utilities/UnavailableHotKeyGrabBackend.h"

#include <QGuiApplication>

#include <array>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// Xlib last: its macros (None, Bool, KeyPress, ...) must not meet Qt's headers.
#include <X11/XKBlib.h>

namespace {

constexpr quint16 lockMask = XCB_MOD_MASK_LOCK;
constexpr quint16 numLockMask = XCB_MOD_MASK_2;
// CapsLock and NumLock change the modifier state; each needs a grab of its own.
constexpr std::array<quint16, 4> lockVariants{0, lockMask, numLockMask, lockMask | numLockMask};
constexpr quint16 comparedModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                      XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
constexpr quint8 badAccess = 10;

quint32 currentPressTime = 0;

quint16 xModifiers(Qt::KeyboardModifiers modifiers)
{
    quint16 mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace

std::unique_ptr<HotKeyGrabBackend> HotKeyGrabBackend::createForSession()
{
    if (auto x11 = X11HotKeyGrabBackend::create())
        return x11;
    return std::make_unique<UnavailableHotKeyGrabBackend>();
}

quint32 HotKeyGrabBackend::pressTime()
{
    return currentPressTime;
}

void HotKeyGrabBackend::setPressTime(quint32 time)
{
    currentPressTime = time;
}

std::unique_ptr<X11HotKeyGrabBackend> X11HotKeyGrabBackend::create()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !x11->display())
        return nullptr;
    Display *display = x11->display();
    xcb_connection_t *connection = x11->connection();

    // The root of the display's default screen.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < DefaultScreen(display) && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return nullptr;
    const quint32 root = screens.data->root;

    // Without it the server reports a held key as release/press pairs.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    if (!supported)
        AppLog::info(AppLog::shell(), "The X server cannot report held keys without repeats; "
                                      "repeated presses are recognised by their time.");

    return std::unique_ptr<X11HotKeyGrabBackend>(new X11HotKeyGrabBackend(connection, display, root));
}

X11HotKeyGrabBackend::X11HotKeyGrabBackend(xcb_connection_t *connection, _XDisplay *, quint32 root)
    : m_connection(connection), m_root(root)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeyGrabBackend::~X11HotKeyGrabBackend()
{
    if (auto *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    for (const Grab &grab : std::as_const(m_grabs))
        ungrab(grab);
    xcb_allow_events(m_connection, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
}

Expected<void, HotKeyGrabError> X11HotKeyGrabBackend::grab(quint32 id, const HotKeyCombination &keys)
{
    release(id);

    Grab grab;
    grab.modifiers = xModifiers(keys.modifiers);
    // A fresh table each time: the keyboard mapping may have changed since the last grab.
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(m_connection), &xcb_key_symbols_free);
    if (symbols) {
        if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols.get(), keys.keysym)) {
            for (xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code) {
                if (!grab.keycodes.contains(*code))
                    grab.keycodes.append(*code);
            }
            std::free(codes);
        }
    }
    if (grab.keycodes.isEmpty())
        return unexpected(HotKeyGrabError{
            HotKeyGrabError::Kind::noKey,
            QStringLiteral("The keyboard has no key for keysym 0x%1.").arg(keys.keysym, 0, 16)});

    struct Attempt {
        quint8 keycode;
        quint16 modifiers;
        xcb_void_cookie_t cookie;
    };
    QList<Attempt> attempts;
    for (quint8 keycode : std::as_const(grab.keycodes)) {
        for (quint16 variant : lockVariants) {
            const quint16 modifiers = grab.modifiers | variant;
            // The keyboard freezes at the press: the keys typed next wait in the server until the
            // press's actions ran (a window they open holds them for itself), so none reaches the
            // application that had the keyboard before and none overtakes another.
            attempts.append({keycode, modifiers,
                             xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC)});
        }
    }

    // Checked requests: an error comes back here instead of ending the process in Xlib's handler.
    QList<Attempt> taken;
    int errorCode = 0;
    for (const Attempt &attempt : std::as_const(attempts)) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, attempt.cookie)) {
            if (errorCode == 0)
                errorCode = error->error_code;
            std::free(error);
        } else {
            taken.append(attempt);
        }
    }
    if (errorCode != 0) {
        // All or nothing: let go of the variants that did succeed.
        for (const Attempt &attempt : std::as_const(taken))
            xcb_ungrab_key(m_connection, attempt.keycode, m_root, attempt.modifiers);
        xcb_flush(m_connection);
        const QString message =
            errorCode == badAccess
                ? QStringLiteral("Another program already uses this key combination.")
                : QStringLiteral("The X server refused the key combination (error %1).").arg(errorCode);
        return unexpected(HotKeyGrabError{HotKeyGrabError::Kind::refused, message});
    }

    m_grabs.insert(id, grab);
    return {};
}

void X11HotKeyGrabBackend::release(quint32 id)
{
    const auto it = m_grabs.find(id);
    if (it == m_grabs.end())
        return;
    ungrab(*it);
    for (quint8 keycode : std::as_const(it->keycodes))
        m_down.remove(keycode);
    m_grabs.erase(it);
    // Its press may be on the way, with the keyboard frozen.
    thaw();
}

void X11HotKeyGrabBackend::ungrab(const Grab &grab)
{
    for (quint8 keycode : grab.keycodes) {
        for (quint16 variant : lockVariants)
            xcb_ungrab_key(m_connection, keycode, m_root, grab.modifiers | variant);
    }
}

bool X11HotKeyGrabBackend::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || m_grabs.isEmpty())
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release events share one layout.
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    const quint8 keycode = key->detail;

    if (type == XCB_KEY_RELEASE) {
        if (!m_down.remove(keycode))
            return false;
        m_lastReleaseTime.insert(keycode, key->time);
        return true;
    }

    const quint16 modifiers = key->state & comparedModifiers;
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        if (it->modifiers != modifiers || !it->keycodes.contains(keycode))
            continue;
        const auto last = m_lastReleaseTime.constFind(keycode);
        // Held (a repeat), or a release and a press at the same time from a server without
        // detectable auto-repeat: no new press.
        if (!m_down.contains(keycode) && (last == m_lastReleaseTime.cend() || *last != key->time)) {
            m_down.insert(keycode);
            setPressTime(key->time);
            Q_EMIT pressed(it.key());
            // Receivers queue their work; this runs after it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    setPressTime(0);
                    thaw();
                },
                Qt::QueuedConnection);
            return true;
        }
        m_down.insert(keycode);
        thaw();
        return true;
    }
    return false;
}

void X11HotKeyGrabBackend::thaw()
{
    // Without effect where the keyboard is not frozen, or already taken by a grab of this client.
    xcb_allow_events(m_connection, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
}
