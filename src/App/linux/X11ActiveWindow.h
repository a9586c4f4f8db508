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

    // The active window, 0 when none is. Without a window manager, the window with the input focus.
    quint32 activeWindow() const;
    bool exists(quint32 window) const;
    // Asks the window manager to activate `window`, as a pager would (source indication 2). Where no
    // window manager says it handles _NET_ACTIVE_WINDOW (none runs, or a minimal one), nobody would
    // answer that request, so the input focus is also set on the window directly.
    void activate(quint32 window) const;
    // Asks the window manager to activate `window` for the user's action at `time` (the X server's
    // time of a key press; 0 when none is known).
    void requestActivation(quint32 window, quint32 time) const;
    // Whether the running window manager lists _NET_ACTIVE_WINDOW in _NET_SUPPORTED.
    bool windowManagerActivates() const;
    // Whether a window manager runs: the root's _NET_SUPPORTING_WM_CHECK names a window that names
    // itself (a manager that quit leaves the property behind with a window that is gone).
    bool windowManagerRuns() const;
    // Sets the input focus on `window` (XSetInputFocus); a window that cannot take it is left alone.
    void focus(quint32 window) const;
    // The window with the input focus (GetInputFocus): 0 for none, 1 for the window under the
    // pointer, else a window (the root window when the focused window went).
    quint32 inputFocus() const;
    quint32 root() const { return m_root; }

private:
    X11ActiveWindow(xcb_connection_t *connection, quint32 root, quint32 activeWindowAtom,
                    quint32 supportedAtom, quint32 checkAtom)
        : m_connection(connection), m_root(root), m_activeWindowAtom(activeWindowAtom),
          m_supportedAtom(supportedAtom), m_checkAtom(checkAtom)
    {
    }
    quint32 windowProperty(quint32 window, quint32 property) const;

    xcb_connection_t *m_connection;
    quint32 m_root;
    quint32 m_activeWindowAtom;
    quint32 m_supportedAtom;
    quint32 m_checkAtom;
};
