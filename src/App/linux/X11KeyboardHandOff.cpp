#include "App/linux/X11KeyboardHandOff.h"

#include "App/linux/X11ActiveWindow.h"
#include "Utilities/HotKeyGrabBackend.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace {

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T> Reply<T> reply(T *value)
{
    return Reply<T>(value, &std::free);
}

// Set on the window after the grab ended: every key the grab held comes before the change's
// notification. A property rather than a message, which Qt would log once this object is gone.
constexpr char markerName[] = "_VELLUMCRAFT_KEYS_HANDED_OVER";

} // namespace

std::unique_ptr<X11KeyboardHandOff> X11KeyboardHandOff::begin(QWindow *window)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->connection())
        return nullptr;
    return std::unique_ptr<X11KeyboardHandOff>(new X11KeyboardHandOff(x11->connection(), window));
}

X11KeyboardHandOff::X11KeyboardHandOff(xcb_connection_t *connection, QWindow *window)
    : m_connection(connection), m_windows(X11ActiveWindow::create()), m_window(window),
      m_windowId(quint32(window->winId())), m_time(HotKeyGrabBackend::pressTime())
{
    const auto geometry =
        reply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_windowId), nullptr));
    const auto marker = reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(markerName)), markerName),
        nullptr));
    if (!geometry || !marker) {
        m_phase = Phase::done;
        return;
    }
    m_root = geometry->root;
    m_marker = marker->atom;
    m_managed = m_windows && m_windows->windowManagerRuns();

    if (!hasInputFocus()) {
        const auto grab =
            reply(xcb_grab_keyboard_reply(m_connection,
                                          xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                          nullptr));
        // Another client holding the keyboard keeps it; the window still asks for the focus.
        m_grabbed = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    }
    QCoreApplication::instance()->installNativeEventFilter(this);

    // Qt may count the window as active before the server gave it the focus: the keys are held
    // until the server did, or they would go to the window that still has it.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
        if (focus && focus == m_window && hasInputFocus())
            handOver();
    });
    if (!m_managed) {
        // Nobody else moves the focus: set it again while it has not arrived (Qt maps the window
        // on one of the next turns, and only a mapped window can take it).
        auto *retry = new QTimer(this);
        retry->setInterval(focusRetryMs);
        connect(retry, &QTimer::timeout, this, [this, retry] {
            if (m_phase != Phase::holding)
                retry->stop();
            else
                focusDirectly();
        });
        retry->start();
    }
    QTimer::singleShot(holdLimitMs, this, &X11KeyboardHandOff::handOver);
    // A quitting application may never come back to its event loop to end the grab.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &X11KeyboardHandOff::handOver);
    if (hasInputFocus())
        handOver();
    else if (window->isExposed())
        activateMapped();
}

X11KeyboardHandOff::~X11KeyboardHandOff()
{
    // Without the application its X connection is closed, and the server ended the grab with it.
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    if (m_grabbed && m_phase == Phase::holding) {
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }
}

bool X11KeyboardHandOff::hasInputFocus() const
{
    const auto focus =
        reply(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return focus && focus->focus == m_windowId;
}

void X11KeyboardHandOff::activateMapped()
{
    if (m_phase != Phase::holding || !m_window || hasInputFocus())
        return;
    if (!m_managed) {
        focusDirectly();
        return;
    }
    if (m_activationSent || !m_windows)
        return;
    m_activationSent = true;
    m_windows->requestActivation(m_windowId, m_time);
}

void X11KeyboardHandOff::focusDirectly()
{
    // Only a mapped window can take the focus; Qt maps it on the next turns.
    if (!m_window || !m_window->isExposed() || hasInputFocus())
        return;
    std::free(
        xcb_request_check(m_connection, xcb_set_input_focus_checked(m_connection, XCB_INPUT_FOCUS_PARENT,
                                                                    m_windowId, XCB_CURRENT_TIME)));
}

void X11KeyboardHandOff::handOver()
{
    if (m_phase != Phase::holding)
        return;
    m_phase = Phase::draining;
    const QList<QByteArray> held = std::exchange(m_held, {});
    if (m_window) {
        for (const QByteArray &event : held)
            sendToWindow(event);
    }
    if (m_grabbed)
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
    if (m_window) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_windowId, m_marker, XCB_ATOM_CARDINAL, 32,
                            0, nullptr);
    } else {
        m_phase = Phase::done;
    }
    xcb_flush(m_connection);
}

void X11KeyboardHandOff::sendToWindow(QByteArray event)
{
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event.data());
    key->event = m_windowId;
    key->child = XCB_NONE;
    key->event_x = 0;
    key->event_y = 0;
    key->same_screen = 1;
    xcb_send_event(m_connection, 0, m_windowId, XCB_EVENT_MASK_NO_EVENT, event.constData());
}

bool X11KeyboardHandOff::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_phase == Phase::done || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type == XCB_FOCUS_IN) {
        // Left to Qt as well. The end of a grab reports the focus where it already was.
        const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
        if (focus->event == m_windowId && focus->mode != XCB_NOTIFY_MODE_UNGRAB &&
            focus->detail != XCB_NOTIFY_DETAIL_POINTER)
            QMetaObject::invokeMethod(this, &X11KeyboardHandOff::handOver, Qt::QueuedConnection);
        return false;
    }
    if (type == XCB_MAP_NOTIFY) {
        // Left to Qt as well; the window manager knows the window from here on.
        if (reinterpret_cast<const xcb_map_notify_event_t *>(event)->window == m_windowId)
            QMetaObject::invokeMethod(this, &X11KeyboardHandOff::activateMapped, Qt::QueuedConnection);
        return false;
    }
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (property->atom != m_marker || property->window != m_windowId)
            return false;
        m_phase = Phase::done;
        return true;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release events share one layout.
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    if (key->event != m_root)
        return false;
    if (type == XCB_KEY_RELEASE && !m_pressed.remove(key->detail))
        return false;
    if (type == XCB_KEY_PRESS)
        m_pressed.insert(key->detail);
    QByteArray copy(reinterpret_cast<const char *>(key), sizeof *key);
    if (m_phase == Phase::holding)
        m_held.append(copy);
    else if (m_window)
        sendToWindow(copy);
    return true;
}
