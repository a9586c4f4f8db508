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
    // Asks the window manager to activate `window`, as a pager would (source indication 2).
    void activate(quint32 window) const;

private:
    X11ActiveWindow(xcb_connection_t *connection, quint32 root, quint32 activeWindowAtom)
        : m_connection(connection), m_root(root), m_activeWindowAtom(activeWindowAtom)
    {
    }

    xcb_connection_t *m_connection;
    quint32 m_root;
    quint32 m_activeWindowAtom;
};
