#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWindow>

#include <memory>

class X11ActiveWindow;

struct xcb_connection_t;

// Takes the keyboard for a window that is being shown, or that should have it again after a dialog
// of its own closed. From the call on, an active grab on the root window holds every key typed, so
// none goes to the application that had the keyboard; once the window has the input focus, the
// held keys are sent to it in the order typed and the grab ends. Under a window manager the window
// is activated through it, once it is mapped, with the time of the hot key that asked for it; the
// focus is never set behind its back, or it would hand the focus back to the window it activated
// last. Without one, the input focus is set on the window directly. The keyboard is never held
// longer than a second, and the grab ends with this object or when the application quits.
class X11KeyboardHandOff final : public QObject, private QAbstractNativeEventFilter {
    enum class Phase { holding, draining, done };

public:
    // Null when the application does not run on X11.
    static std::unique_ptr<X11KeyboardHandOff> begin(QWindow *window);
    ~X11KeyboardHandOff() override;

    // Keys are held for the window still.
    bool isHolding() const { return m_phase == Phase::holding; }

    static constexpr int focusRetryMs = 100;
    static constexpr int holdLimitMs = 1000;

private:
    X11KeyboardHandOff(xcb_connection_t *connection, QWindow *window);
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void handOver();
    void sendToWindow(QByteArray event);
    void focusDirectly();
    // Whether the server gave the window the input focus.
    bool hasInputFocus() const;
    // Once the window is mapped: asks the window manager for it, or takes the focus where none runs.
    void activateMapped();

    xcb_connection_t *m_connection;
    std::unique_ptr<X11ActiveWindow> m_windows;
    QPointer<QWindow> m_window;
    quint32 m_windowId = 0;
    quint32 m_root = 0;
    quint32 m_marker = 0;
    quint32 m_time = 0; // of the key press that asked for the window, 0 when none did
    bool m_managed = false;
    bool m_activationSent = false;
    bool m_grabbed = false;
    Phase m_phase = Phase::holding;
    QList<QByteArray> m_held;
    // Keys pressed while the grab held them; the release of any other key (the hot key's own) is
    // left to whoever saw its press.
    QSet<quint8> m_pressed;
};
