#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWindow>

#include <memory>

struct xcb_connection_t;

// Takes the keyboard for a window that is being shown, or that should have it again after a dialog
// of its own closed. From the call on, an active grab on the root window holds every key typed, so
// none goes to the application that had the keyboard; once the window has the input focus, the
// held keys are sent to it in the order typed and the grab ends. A window manager that does not
// activate the window within a moment (it refuses what it takes for focus stealing, or none runs)
// is passed by: the input focus is set on the window directly. The keyboard is never held longer
// than a second, and the grab ends with this object or when the application quits.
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

    xcb_connection_t *m_connection;
    QPointer<QWindow> m_window;
    quint32 m_windowId = 0;
    quint32 m_root = 0;
    quint32 m_marker = 0;
    bool m_grabbed = false;
    Phase m_phase = Phase::holding;
    QList<QByteArray> m_held;
    // Keys pressed while the grab held them; the release of any other key (the hot key's own) is
    // left to whoever saw its press.
    QSet<quint8> m_pressed;
};
