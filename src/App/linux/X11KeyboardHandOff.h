#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <QKeyEvent>

#include <memory>
#include <vector>

class X11ActiveWindow;

struct xcb_connection_t;

// Brings the keyboard to a window that is being shown, or that should have it again after a dialog
// of its own closed. The keyboard keeper holds the keys typed from the call on (and, for a window
// shown for a hot key, those typed since its press) in the X server until the window has the input
// focus, so none goes to the application that had the keyboard and they arrive in the order typed;
// the keeper lets go by itself within its limit, whatever this application does. Under a window
// manager the window is activated through it, once it is mapped, with the time of the hot key that
// asked for it; the focus is never set behind its back, or it would hand the focus back to the window
// it activated last. Without one, the input focus is set on the window directly. A window shown
// without a hot key (from a menu) asks the keeper to hold the keys without waiting for it: keys typed
// before the keeper holds them reach the application's window that had the keyboard, and are given
// to the shown window once it has it, before the keys the keeper held.
class X11KeyboardHandOff final : public QObject, private QAbstractNativeEventFilter {
public:
    // Null when the application does not run on X11.
    static std::unique_ptr<X11KeyboardHandOff> begin(QWindow *window);
    ~X11KeyboardHandOff() override;

    // The window does not have the keyboard yet.
    bool isHolding() const { return m_holding; }
    // Asked for a hot key's press that the keeper let go of before (the application was late): the
    // keys typed since went on to the window the user typed into, and the window must not take the
    // ones typed next. Nothing is held, and the window is not given the keyboard.
    bool pressLetGo() const { return m_pressLetGo; }

    static constexpr int focusRetryMs = 100;

private:
    X11KeyboardHandOff(xcb_connection_t *connection, QWindow *window);
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void finish();
    void focusDirectly();
    // Whether the server gave the window the input focus.
    bool hasInputFocus() const;
    // Whether the keyboard is still grabbed, as the keeper does from a hot key's press until it lets go.
    bool keyboardGrabbed() const;
    // Once the window is mapped: asks the window manager for it, or takes the focus where none runs.
    void activateMapped();

    xcb_connection_t *m_connection;
    std::unique_ptr<X11ActiveWindow> m_windows;
    QPointer<QWindow> m_window;
    quint32 m_windowId = 0;
    quint32 m_time = 0; // of the key press that asked for the window, 0 when none did
    bool m_managed = false;
    bool m_activationSent = false;
    bool m_holding = true;
    bool m_pressLetGo = false;
    bool m_keeperAsked = false;
    // Keys that reached another window of the application while the keeper was being asked.
    std::vector<std::pair<QPointer<QWindow>, std::unique_ptr<QKeyEvent>>> m_early;
};
