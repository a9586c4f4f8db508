#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <xcb/xcb.h>

// Another application on the X server: a connection of its own with one plain window, which counts
// and reads back the key presses it receives, other than modifiers (the hot key's Ctrl goes down before the
// hot key itself, in the application that had the keyboard).
class OtherXClient {
public:
    OtherXClient() : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_connection);
        const quint32 events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 20, 520, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        const char title[] = "Another application";
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                            8, sizeof title - 1, title);
        xcb_map_window(m_connection, m_window);
        m_activeAtom = atom("_NET_ACTIVE_WINDOW");
        m_checkAtom = atom("_NET_SUPPORTING_WM_CHECK");
        xcb_get_modifier_mapping_reply_t *modifiers =
            xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
        if (modifiers) {
            const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(modifiers);
            for (int i = 0; i < xcb_get_modifier_mapping_keycodes_length(modifiers); ++i)
                m_modifierKeys[codes[i]] = true;
        }
        std::free(modifiers);
        // The first keysym of every key: enough to read back lower-case letters and digits.
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        m_firstKeycode = setup->min_keycode;
        xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
            m_connection,
            xcb_get_keyboard_mapping(m_connection, setup->min_keycode,
                                     quint8(setup->max_keycode - setup->min_keycode + 1)),
            nullptr);
        if (mapping) {
            const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
            const int count = xcb_get_keyboard_mapping_keysyms_length(mapping);
            for (int i = 0; i < count; i += mapping->keysyms_per_keycode)
                m_firstKeysyms.push_back(keysyms[i]);
        }
        std::free(mapping);
        xcb_flush(m_connection);
    }
    ~OtherXClient() { xcb_disconnect(m_connection); }
    OtherXClient(const OtherXClient &) = delete;
    OtherXClient &operator=(const OtherXClient &) = delete;

    quint32 window() const { return m_window; }

    // Asks for the keyboard as a user's click would give it: through the window manager, or from
    // the server where none runs.
    void activate()
    {
        if (windowProperty(m_root, m_checkAtom) != 0) {
            xcb_client_message_event_t event;
            std::memset(&event, 0, sizeof event);
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = m_window;
            event.type = m_activeAtom;
            event.data.data32[0] = 2;
            xcb_send_event(m_connection, 0, m_root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&event));
        } else {
            xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, m_window, XCB_CURRENT_TIME);
        }
        xcb_flush(m_connection);
    }

    // Takes the window off the screen, as closing it would; without a window manager the focus goes
    // to `next` at once.
    void unmap(quint32 next = 0)
    {
        xcb_unmap_window(m_connection, m_window);
        if (next != 0)
            xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, next, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // Whether the window has the input focus now (for QTRY_VERIFY).
    bool hasFocus()
    {
        xcb_get_input_focus_reply_t *focus =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const bool focused = focus && focus->focus == m_window;
        std::free(focus);
        return focused;
    }

    // The key presses received so far.
    int keyPresses()
    {
        readEvents();
        return m_keyPresses;
    }

    // What the key presses received so far typed: letters and digits as such, any other key as "?".
    QString typed()
    {
        readEvents();
        return m_typed;
    }

private:
    void readEvents()
    {
        // A round trip first: every event sent before is read.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const quint8 keycode = reinterpret_cast<const xcb_key_press_event_t *>(event)->detail;
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS && !m_modifierKeys[keycode]) {
                ++m_keyPresses;
                const size_t index = size_t(keycode - m_firstKeycode);
                const xcb_keysym_t keysym = index < m_firstKeysyms.size() ? m_firstKeysyms[index] : 0;
                const bool readable = (keysym >= 'a' && keysym <= 'z') || (keysym >= '0' && keysym <= '9');
                m_typed.append(readable ? QChar(char16_t(keysym)) : QChar(u'?'));
            }
            std::free(event);
        }
    }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    quint32 windowProperty(quint32 window, xcb_atom_t property)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        quint32 value = 0;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const quint32 *>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    xcb_atom_t m_activeAtom = XCB_ATOM_NONE;
    xcb_atom_t m_checkAtom = XCB_ATOM_NONE;
    int m_keyPresses = 0;
    QString m_typed;
    bool m_modifierKeys[256] = {};
    quint8 m_firstKeycode = 0;
    std::vector<xcb_keysym_t> m_firstKeysyms;
};

// Whether another X client can take the keyboard now, that is, nobody holds it; it lets go at once.
inline bool keyboardIsFree()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_grab_keyboard_reply_t *grab = xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool free = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(grab);
    xcb_disconnect(connection);
    return free;
}
