/*
 * Reads and changes the active window over Qt's own X connection, which the object borrows and
 * does not close. create() looks up the root window and three atoms once; after that nothing is
 * cached, and each query is a blocking round trip to the server. Activation is a message to the
 * root window for the window manager to act on, while focus() sets the input focus itself.
 * activate() falls back to the second when the manager does not list support for the first.
 */
#include "App/linux/X11ActiveWindow.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>
// Xlib last: its macros must not meet Qt's headers.
#include <X11/Xlib.h>

namespace {

// xcb hands out replies from malloc(), so they go back through free() and not delete.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T> Reply<T> reply(T *value)
{
    return Reply<T>(value, &std::free);
}

quint32 internAtom(xcb_connection_t *connection, const char *name)
{
    // The 0 lets the server create an unknown atom, so XCB_ATOM_NONE means that the request
    // failed, not that the name is new.
    const auto atom = reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr));
    return atom ? atom->atom : quint32(XCB_ATOM_NONE);
}

} // namespace

std::unique_ptr<X11ActiveWindow> X11ActiveWindow::create()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Null on other platforms such as Wayland, and without a GUI application.
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !x11->display())
        return nullptr;
    xcb_connection_t *connection = x11->connection();

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // xcb lists the screens but not which is the default; Xlib knows its number. Default screen 1
    // takes one step, to the second root.
    for (int i = 0; i < DefaultScreen(x11->display()) && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return nullptr;

    const quint32 active = internAtom(connection, "_NET_ACTIVE_WINDOW");
    const quint32 supported = internAtom(connection, "_NET_SUPPORTED");
    const quint32 check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    if (active == XCB_ATOM_NONE || supported == XCB_ATOM_NONE || check == XCB_ATOM_NONE)
        return nullptr;
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<X11ActiveWindow>(
        new X11ActiveWindow(connection, screens.data->root, active, supported, check));
}

quint32 X11ActiveWindow::windowProperty(quint32 window, quint32 property) const
{
    xcb_generic_error_t *error = nullptr;
    const auto value = reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), &error));
    std::free(error);
    // A missing property has format 0, and one of another type comes back without a value; both
    // give 0, as does a window that is gone.
    if (!value || value->format != 32 || xcb_get_property_value_length(value.get()) < 4)
        return 0;
    return *static_cast<const quint32 *>(xcb_get_property_value(value.get()));
}

quint32 X11ActiveWindow::activeWindow() const
{
    if (const quint32 active = windowProperty(m_root, m_activeWindowAtom); active != 0)
        return active;
    // A running manager's empty answer is final: no window is active, whatever holds the input
    // focus.
    if (windowManagerRuns())
        return 0;
    // Nobody keeps _NET_ACTIVE_WINDOW: the focus is where the last window that took it put it.
    const quint32 focused = inputFocus();
    return focused > 1 && focused != m_root ? focused : 0;
}

bool X11ActiveWindow::windowManagerRuns() const
{
    const quint32 check = windowProperty(m_root, m_checkAtom);
    // For a window that is gone the second read gives 0, which cannot equal check.
    return check != 0 && windowProperty(check, m_checkAtom) == check;
}

quint32 X11ActiveWindow::inputFocus() const
{
    const auto focus =
        reply(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return focus ? focus->focus : 0;
}

bool X11ActiveWindow::exists(quint32 window) const
{
    if (window == 0)
        return false;
    xcb_generic_error_t *error = nullptr;
    const auto attributes = reply(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), &error));
    std::free(error);
    return attributes != nullptr;
}

void X11ActiveWindow::activate(quint32 window) const
{
    requestActivation(window, XCB_CURRENT_TIME);
    // Asked at each activation, since a manager can start or quit while the application runs.
    if (!windowManagerActivates())
        focus(window);
}

void X11ActiveWindow::requestActivation(quint32 window, quint32 time) const
{
    xcb_client_message_event_t event;
    // All 32 bytes of the event are sent, including the data words not set below.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = m_activeWindowAtom;
    // Source indication: a pager's, which window managers obey. The requests come from the user's
    // own action (a hot key, a closed panel), not from an application that wants attention.
    event.data.data32[0] = 2;
    // 0 equals XCB_CURRENT_TIME, which activate() passes for want of a real time.
    event.data.data32[1] = time;
    event.data.data32[2] = 0;
    // These masks on the root window deliver the message to the window manager; the window to
    // activate is named inside the event.
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    // No reply is awaited here, so without the flush the request could stay in the output buffer.
    xcb_flush(m_connection);
}

bool X11ActiveWindow::windowManagerActivates() const
{
    // The limit counts 32-bit units: up to 1024 atoms are read, and later ones would not be found.
    const auto property = reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, m_supportedAtom, XCB_ATOM_ATOM, 0, 1024),
        nullptr));
    if (!property || property->format != 32)
        return false;
    const auto *atoms = static_cast<const quint32 *>(xcb_get_property_value(property.get()));
    // The length is in bytes: 240 of them are 60 atoms.
    const int count = xcb_get_property_value_length(property.get()) / 4;
    return std::find(atoms, atoms + count, m_activeWindowAtom) != atoms + count;
}

// Waits for the server's answer, so the focus change has been handled on return;
// X11FocusReturn::giveBack() relies on this order. If the window later goes, the focus reverts to
// its parent.
void X11ActiveWindow::focus(quint32 window) const
{
    // Checked: a window that is gone or not viewable answers with an error, which is not Qt's to log.
    std::free(
        xcb_request_check(m_connection, xcb_set_input_focus_checked(m_connection, XCB_INPUT_FOCUS_PARENT,
                                                                    window, XCB_CURRENT_TIME)));
}
