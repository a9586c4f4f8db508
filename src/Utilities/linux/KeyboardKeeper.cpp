#include "Utilities/linux/KeyboardKeeper.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include <poll.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t lockMask = XCB_MOD_MASK_LOCK;
constexpr std::uint16_t numLockMask = XCB_MOD_MASK_2;
// CapsLock and NumLock change the modifier state; each needs a grab of its own.
constexpr std::array<std::uint16_t, 4> lockVariants{0, lockMask, numLockMask, lockMask | numLockMask};
constexpr std::uint16_t comparedModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                            XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T> Reply<T> reply(T *value)
{
    return Reply<T>(value, &std::free);
}

} // namespace

KeyboardKeeper::KeyboardKeeper(xcb_connection_t *connection, std::uint32_t root, int input, int output)
    : m_connection(connection), m_root(root), m_input(input), m_output(output)
{
}

int KeyboardKeeper::run()
{
    std::array<pollfd, 2> watched{pollfd{m_input, POLLIN, 0},
                                  pollfd{xcb_get_file_descriptor(m_connection), POLLIN, 0}};
    for (;;) {
        // Replies read while waiting for another may have brought events along: those first.
        handleEvents();
        if (xcb_connection_has_error(m_connection))
            return 1;
        int timeout = -1;
        if (m_freeze != Freeze::none) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
            timeout = int(std::max<long long>(left, 0)) + 1;
        }
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
            return 1;
        if (watched[0].revents != 0) {
            char buffer[512];
            const ssize_t count = ::read(m_input, buffer, sizeof buffer);
            if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN))
                return 0;
            if (count > 0)
                m_received.append(buffer, std::size_t(count));
            for (std::size_t end; (end = m_received.find('\n')) != std::string::npos;) {
                const std::string line = m_received.substr(0, end);
                m_received.erase(0, end + 1);
                handleLine(line);
            }
            // Requests are short; anything longer is not one of them.
            if (m_received.size() > 4096)
                m_received.clear();
        }
        if (m_freeze != Freeze::none && Clock::now() >= m_deadline)
            expire();
    }
}

void KeyboardKeeper::handleEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            // Press and release events share one layout.
            handleKey(*reinterpret_cast<const xcb_key_press_event_t *>(event), type == XCB_KEY_PRESS);
        } else if (type == XCB_FOCUS_IN) {
            const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
            if (m_freeze != Freeze::none && m_target != 0 && focus->event == m_target &&
                focus->detail != XCB_NOTIFY_DETAIL_POINTER)
                thaw();
        }
        // Errors (a window that went before its focus could be watched) and other events: nothing to do.
    }
    xcb_flush(m_connection);
}

void KeyboardKeeper::handleKey(const xcb_key_press_event_t &key, bool press)
{
    const std::uint8_t keycode = key.detail;
    // Sent before a hold's end ungrabbed the keyboard, which ended a press's grab with it: the release
    // of that press goes to the focused window, and nothing is frozen for it any more.
    const bool grabEnded =
        m_ungrabbed != 0 && std::int16_t(std::uint16_t(key.sequence - std::uint16_t(m_ungrabbed))) < 0;
    if (!grabEnded)
        m_ungrabbed = 0;
    if (!press) {
        if (m_down.erase(keycode) > 0) {
            m_lastReleaseTime[keycode] = key.time;
        } else {
            forward(key);
        }
        letGo();
        return;
    }
    const std::uint16_t modifiers = key.state & comparedModifiers;
    for (const auto &[id, grab] : m_grabs) {
        if (grab.modifiers != modifiers ||
            std::find(grab.keycodes.begin(), grab.keycodes.end(), keycode) == grab.keycodes.end() ||
            (grab.window != 0 && key.event != grab.window))
            continue;
        const auto last = m_lastReleaseTime.find(keycode);
        // Held (a repeat), or a release and a press at the same time from a server without detectable
        // auto-repeat: no new press, and nothing waits for one.
        if (m_down.count(keycode) > 0 || (last != m_lastReleaseTime.end() && last->second == key.time)) {
            m_down.insert(keycode);
            letGo();
            return;
        }
        if (!grabEnded)
            m_down.insert(keycode);
        ++m_press;
        m_pressedId = id;
        m_answered = false;
        m_windowPressed = grab.window != 0;
        static_assert(sizeof key == std::tuple_size_v<decltype(m_windowPress)>);
        if (m_windowPressed)
            std::memcpy(m_windowPress.data(), &key, sizeof key);
        // Under a hold, this program's keyboard grab took the place of the press's; the hold goes on
        // and its end lets go of both.
        if (m_freeze == Freeze::none && !grabEnded) {
            m_freeze = Freeze::press;
            m_target = 0;
        }
        // The window goes with its key, and the server ends a grab whose window goes, freeze and all:
        // a keyboard grab of this program's own holds the keys instead, wherever the focus goes.
        if (m_windowPressed && m_freeze == Freeze::press) {
            const auto grabbed =
                reply(xcb_grab_keyboard_reply(m_connection,
                                              xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC),
                                              nullptr));
            if (grabbed && grabbed->status == XCB_GRAB_STATUS_SUCCESS)
                m_freeze = Freeze::hold;
        }
        m_deadline = Clock::now() + std::chrono::milliseconds(holdLimitMs);
        say("pressed " + std::to_string(id) + ' ' + std::to_string(key.time) + ' ' + std::to_string(m_press));
        return;
    }
    // A combination released before its press was read, say: it froze the keyboard all the same.
    forward(key);
    letGo();
}

void KeyboardKeeper::letGo()
{
    // Every key event from a passive grab freezes the keyboard. Only a freeze kept on purpose may
    // last; while one is kept, no other key event can arrive but those sent before it began.
    if (m_freeze == Freeze::none)
        xcb_allow_events(m_connection, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
}

void KeyboardKeeper::handleLine(const std::string &line)
{
    std::istringstream words(line);
    std::string request;
    std::uint64_t number = 0;
    words >> request;
    if (request == "handled") {
        std::uint64_t press = 0;
        // Nothing shown for the press asked for the keys: they go where they went before it.
        if (words >> press && press == m_press) {
            m_answered = true;
            m_windowPressed = false;
            if (m_freeze != Freeze::none && m_target == 0)
                thaw();
        }
        xcb_flush(m_connection);
        return;
    }
    // Every request carries its number; one without is not a request.
    if (!(words >> number))
        return;
    const std::string n = ' ' + std::to_string(number);
    if (request == "grab") {
        std::uint32_t id = 0, keysym = 0, modifiers = 0, window = 0;
        if (words >> id >> keysym >> modifiers) {
            if (!(words >> window))
                window = 0;
            grab(id, keysym, std::uint16_t(modifiers & comparedModifiers), window,
                 n + ' ' + std::to_string(id));
        }
    } else if (request == "release") {
        std::uint32_t id = 0;
        if (words >> id)
            release(id, n + ' ' + std::to_string(id));
    } else if (request == "hold") {
        std::uint32_t window = 0;
        if (words >> window && window != 0) {
            m_answered = true;
            m_windowPressed = false;
            hold(window);
        }
        say((m_freeze != Freeze::none ? "held" : "free") + n);
    } else if (request == "unhold") {
        std::uint32_t window = 0;
        if (words >> window && window == m_target && m_freeze != Freeze::none)
            thaw();
        say("free" + n);
    }
    xcb_flush(m_connection);
}

void KeyboardKeeper::grab(std::uint32_t id, std::uint32_t keysym, std::uint16_t modifiers,
                          std::uint32_t window, const std::string &answer)
{
    release(id);
    Grab grab;
    grab.modifiers = modifiers;
    grab.window = window;
    // A fresh table each time: the keyboard mapping may have changed since the last grab.
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(m_connection), &xcb_key_symbols_free);
    if (symbols) {
        if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols.get(), keysym)) {
            for (xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code) {
                if (std::find(grab.keycodes.begin(), grab.keycodes.end(), *code) == grab.keycodes.end())
                    grab.keycodes.push_back(*code);
            }
            std::free(codes);
        }
    }
    if (grab.keycodes.empty()) {
        say("nokey" + answer);
        return;
    }

    struct Attempt {
        std::uint8_t keycode;
        std::uint16_t modifiers;
        xcb_void_cookie_t cookie;
    };
    std::vector<Attempt> attempts;
    for (std::uint8_t keycode : grab.keycodes) {
        for (std::uint16_t variant : lockVariants) {
            // The keyboard freezes at the press, until the window shown for it has the focus.
            attempts.push_back(
                {keycode, std::uint16_t(modifiers | variant),
                 xcb_grab_key_checked(m_connection, 1, window != 0 ? window : m_root, modifiers | variant,
                                      keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC)});
        }
    }
    int errorCode = 0;
    std::vector<Attempt> taken;
    for (const Attempt &attempt : attempts) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, attempt.cookie)) {
            if (errorCode == 0)
                errorCode = error->error_code;
            std::free(error);
        } else {
            taken.push_back(attempt);
        }
    }
    if (errorCode != 0) {
        // All or nothing: let go of the variants that did succeed.
        for (const Attempt &attempt : taken)
            xcb_ungrab_key(m_connection, attempt.keycode, window != 0 ? window : m_root, attempt.modifiers);
        say("refused" + answer + ' ' + std::to_string(errorCode));
        return;
    }
    m_grabs[id] = grab;
    say("grabbed" + answer);
}

void KeyboardKeeper::release(std::uint32_t id, const std::string &answer)
{
    const auto it = m_grabs.find(id);
    if (it != m_grabs.end()) {
        // A window that went took its grabs along; the server's error about it is read and dropped.
        const std::uint32_t window = it->second.window != 0 ? it->second.window : m_root;
        for (std::uint8_t keycode : it->second.keycodes) {
            for (std::uint16_t variant : lockVariants)
                xcb_ungrab_key(m_connection, keycode, window, it->second.modifiers | variant);
            m_down.erase(keycode);
        }
        m_grabs.erase(it);
        // Nothing will run for its press any more; a hold its actions asked for goes on (a window
        // closed by the key goes, and the keys wait for the one that gets the keyboard).
        if (m_freeze == Freeze::press && m_pressedId == id && m_target == 0)
            thaw();
    }
    if (!answer.empty()) {
        // Answered once the server let go: a key typed after the answer is no longer taken.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        say("released" + answer);
    }
}

void KeyboardKeeper::hold(std::uint32_t window)
{
    if (m_freeze == Freeze::none) {
        if (inputFocus() == window)
            return;
        const auto grabbed =
            reply(xcb_grab_keyboard_reply(m_connection,
                                          xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC),
                                          nullptr));
        // Another client holding the keyboard keeps it.
        if (!grabbed || grabbed->status != XCB_GRAB_STATUS_SUCCESS)
            return;
        m_freeze = Freeze::hold;
        m_deadline = Clock::now() + std::chrono::milliseconds(holdLimitMs);
    }
    if (m_target != 0 && m_target != window)
        watchFocus(m_target, false);
    m_target = window;
    // Watched first, then asked: a focus that arrives in between is not missed.
    watchFocus(window, true);
    if (inputFocus() == window)
        thaw();
}

void KeyboardKeeper::thaw()
{
    if (m_freeze == Freeze::press) {
        xcb_allow_events(m_connection, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
    } else if (m_freeze == Freeze::hold) {
        // Ends a press's grab too, when the keyboard grab took its place.
        m_ungrabbed = xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME).sequence;
        // Their releases go to the focused window now, not here: known as down, their next presses
        // would count as repeats.
        m_down.clear();
    }
    m_freeze = Freeze::none;
    if (m_target != 0)
        watchFocus(m_target, false);
    m_target = 0;
    xcb_flush(m_connection);
}

void KeyboardKeeper::expire()
{
    // A press the application showed nothing for in time: the keys typed since went on to the window
    // the user typed into, and a window shown for the press now would take the ones typed next.
    // Said before the keys go: an application that reads its presses as soon as they go on (it was
    // only busy) must find the notice with the press, or it would run it after all.
    const bool unanswered = !m_answered;
    m_answered = true;
    if (unanswered)
        say("expired " + std::to_string(m_press));
    // A window's own key goes on to it, as if nothing had taken it, ahead of the keys typed after it.
    if (unanswered && m_windowPressed) {
        xcb_key_press_event_t key;
        std::memcpy(&key, m_windowPress.data(), sizeof key);
        forward(key);
    }
    m_windowPressed = false;
    thaw();
}

void KeyboardKeeper::forward(const xcb_key_press_event_t &key)
{
    const std::uint32_t focus = inputFocus();
    // None, or the window under the pointer: nobody to give it to.
    if (focus <= 1)
        return;
    xcb_key_press_event_t copy = key;
    copy.event = focus;
    copy.child = XCB_NONE;
    copy.event_x = 0;
    copy.event_y = 0;
    copy.same_screen = 1;
    xcb_send_event(m_connection, 0, focus, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&copy));
}

std::uint32_t KeyboardKeeper::inputFocus()
{
    const auto focus =
        reply(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return focus ? focus->focus : 0;
}

void KeyboardKeeper::watchFocus(std::uint32_t window, bool watch)
{
    // This client's own selection on the window; the application's is its own.
    const std::uint32_t mask = watch ? XCB_EVENT_MASK_FOCUS_CHANGE : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
}

void KeyboardKeeper::say(const std::string &line)
{
    // The output does not block: an application that stopped reading loses reports, the keyboard
    // never waits on it.
    const std::string text = line + '\n';
    [[maybe_unused]] const ssize_t written = ::write(m_output, text.data(), text.size());
}
