/*
 * Talks to the X server directly over the connection Qt already holds, to set window-manager
 * properties on a window and to read them back. Public calls get that connection through x11()
 * and, without it, do nothing or return an empty list, -1 or false, so callers need no platform
 * check. Atoms are looked up by name at each use, one round trip apiece, and nothing is cached.
 * The writer only queues its property changes and flushes them, while the readers block until the
 * server answers.
 */
#include "App/linux/X11WindowHints.h"

#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>
// Xlib last: its macros must not meet Qt's headers.
#include <X11/Xlib.h>

namespace {

// XCB allocates replies with malloc and leaves them to the caller, so they must be released with
// free, not delete.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T> Reply<T> reply(T *value)
{
    return Reply<T>(value, &std::free);
}

QNativeInterface::QX11Application *x11()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *native = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Both handles are needed: requests go through the XCB connection, but the default screen's
    // number comes from the Xlib display.
    return native && native->connection() && native->display() ? native : nullptr;
}

xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name)
{
    // The 0 creates the atom when no client has used the name yet, so a hint can be set before a
    // window manager starts. Errors are dropped and show only as a null reply.
    const auto answer = reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr));
    return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray atomName(xcb_connection_t *connection, xcb_atom_t value)
{
    const auto answer =
        reply(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, value), nullptr));
    if (!answer)
        return {};
    // The name in the reply has no terminating zero, so its length must be passed along.
    return QByteArray(xcb_get_atom_name_name(answer.get()), xcb_get_atom_name_name_length(answer.get()));
}

// Whether a client owns the selection `prefix` followed by the default screen's number.
bool screenSelectionOwned(const QByteArray &prefix)
{
    auto *native = x11();
    if (!native)
        return false;
    xcb_connection_t *connection = native->connection();
    // On screen 0, the prefix _NET_WM_CM_S gives _NET_WM_CM_S0.
    const QByteArray name = prefix + QByteArray::number(DefaultScreen(native->display()));
    const auto owner = reply(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom(connection, name)), nullptr));
    return owner && owner->owner != xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

namespace X11WindowHints {

void markFloating(QWindow *window, bool skipTaskbarAndPager)
{
    auto *native = x11();
    if (!native || !window)
        return;
    xcb_connection_t *connection = native->connection();
    // winId() creates the native window if there is none yet, so the properties have a target
    // before the window is shown.
    const xcb_window_t id = xcb_window_t(window->winId());

    QList<xcb_atom_t> states{atom(connection, "_NET_WM_STATE_STICKY"),
                             atom(connection, "_NET_WM_STATE_ABOVE")};
    if (skipTaskbarAndPager)
        states << atom(connection, "_NET_WM_STATE_SKIP_TASKBAR")
               << atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    // Replaces the whole list, so states set earlier are lost. Once a window is mapped, window
    // managers expect a client message for state changes instead.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, quint32(states.size()), states.constData());
    const quint32 everyDesktop = 0xFFFFFFFFu;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    xcb_flush(connection);
}

QStringList netWmState(QWindow *window)
{
    auto *native = x11();
    if (!native || !window)
        return {};
    xcb_connection_t *connection = native->connection();
    // The length counts 32-bit units: at most 64 atoms are read and later ones are left out.
    const auto property = reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, xcb_window_t(window->winId()),
                                                atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
                               nullptr));
    QStringList names;
    if (!property || property->format != 32)
        return names;
    const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(property.get()));
    // The length is in bytes, so 12 bytes make 3 atoms.
    const int count = xcb_get_property_value_length(property.get()) / 4;
    for (int i = 0; i < count; ++i)
        names << QString::fromLatin1(atomName(connection, values[i]));
    return names;
}

qint64 netWmDesktop(QWindow *window)
{
    auto *native = x11();
    if (!native || !window)
        return -1;
    xcb_connection_t *connection = native->connection();
    const auto property = reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, xcb_window_t(window->winId()),
                                                atom(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1),
                               nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 4)
        return -1;
    // Widened to 64 bits, so a window on every desktop reads as 4294967295 and stays distinct from
    // the -1 for unset.
    return *static_cast<const quint32 *>(xcb_get_property_value(property.get()));
}

bool compositorRunning()
{
    return screenSelectionOwned("_NET_WM_CM_S");
}

bool systemTrayRunning()
{
    return screenSelectionOwned("_NET_SYSTEM_TRAY_S");
}

} // namespace X11WindowHints
