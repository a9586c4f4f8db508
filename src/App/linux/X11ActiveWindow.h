#pragma once

#include <QtGlobal>

#include <memory>

struct xcb_connection_t;

// The window manager's idea of the active window (_NET_ACTIVE_WINDOW on the root window), read and
// requested through Qt's X11 connection.
class X11ActiveWindow {
public:
    // Null when the application does not run on X11.
    static std::unique_ptr<X11ActiveWindow> create();

    // The active window, 0 when none is (or no window manager says).
    quint32 activeWindow() const;
    bool exists(quint32 window) const;
    // Asks the window manager to activate `window`, as a pager would (source indication 2). Where no
    // window manager says it handles _NET_ACTIVE_WINDOW (none runs, or a minimal one), nobody would
    // answer that request, so the input focus is also set on the window directly.
    void activate(quint32 window) const;
    // Whether the running window manager lists _NET_ACTIVE_WINDOW in _NET_SUPPORTED.
    bool windowManagerActivates() const;
    // Sets the input focus on `window` (XSetInputFocus); a window that cannot take it is left alone.
    void focus(quint32 window) const;

private:
    X11ActiveWindow(xcb_connection_t *connection, quint32 root, quint32 activeWindowAtom,
                    quint32 supportedAtom)
        : m_connection(connection), m_root(root), m_activeWindowAtom(activeWindowAtom),
          m_supportedAtom(supportedAtom)
    {
    }

    xcb_connection_t *m_connection;
    quint32 m_root;
    quint32 m_activeWindowAtom;
    quint32 m_supportedAtom;
};
