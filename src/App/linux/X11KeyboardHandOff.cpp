#include "App/linux/X11KeyboardHandOff.h"

#include "App/linux/X11ActiveWindow.h"
#include "Utilities/HotKeyGrabBackend.h"
#include "Utilities/linux/KeyboardKeeper.h"
#include "Utilities/linux/KeyboardKeeperProcess.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdlib>

#include <xcb/xcb.h>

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
    m_managed = m_windows && m_windows->windowManagerRuns();
    if (hasInputFocus()) {
        m_holding = false;
        return;
    }
    if (m_time != 0 && !keyboardGrabbed()) {
        m_holding = false;
        m_pressLetGo = true;
        return;
    }
    // Not waited for: the keeper holds from the request on, whenever its answer comes.
    if (KeyboardKeeperProcess *keeper = KeyboardKeeperProcess::current()) {
        m_keeperAsked = true;
        keeper->hold(m_windowId, this);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    // A hot key's press froze the keyboard at the press already.
    if (m_time == 0)
        QCoreApplication::instance()->installEventFilter(this);

    // Qt may count the window as active before the server gave it the focus. Handled as Qt takes in
    // the focus change, before the keys the keeper held and let go after it.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
        if (focus && focus == m_window && hasInputFocus())
            finish();
    });
    if (!m_managed) {
        // Nobody else moves the focus: set it again while it has not arrived (Qt maps the window
        // on one of the next turns, and only a mapped window can take it).
        auto *retry = new QTimer(this);
        retry->setInterval(focusRetryMs);
        connect(retry, &QTimer::timeout, this, [this, retry] {
            if (!m_holding)
                retry->stop();
            else
                focusDirectly();
        });
        retry->start();
    }
    // The keeper has let go by then.
    QTimer::singleShot(KeyboardKeeper::holdLimitMs, this, &X11KeyboardHandOff::finish);
    if (window->isExposed())
        activateMapped();
}

X11KeyboardHandOff::~X11KeyboardHandOff()
{
    if (auto *app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
        app->removeEventFilter(this);
    }
    // A window closed before it had the keyboard leaves the keys to whoever has it; a hold answered
    // after this is undone by the keeper. (Asked before finish(), which ends the holding.)
    const bool holding = m_holding;
    finish();
    if (holding && m_keeperAsked) {
        if (KeyboardKeeperProcess *keeper = KeyboardKeeperProcess::current())
            keeper->unhold(m_windowId);
    }
}

bool X11KeyboardHandOff::hasInputFocus() const
{
    const auto focus = std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)>(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), &std::free);
    return focus && focus->focus == m_windowId;
}

bool X11KeyboardHandOff::keyboardGrabbed() const
{
    // A grab at a time ahead of the server's clock is refused as such, unless another client holds
    // the keyboard: it asks without ever taking it.
    const auto grab = std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)>(
        xcb_grab_keyboard_reply(
            m_connection,
            xcb_grab_keyboard(m_connection, 0,
                              xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root,
                              m_time + (1u << 30), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr),
        &std::free);
    if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
    return !grab || grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED || grab->status == XCB_GRAB_STATUS_FROZEN;
}

void X11KeyboardHandOff::activateMapped()
{
    if (!m_holding || !m_window || hasInputFocus())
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

void X11KeyboardHandOff::finish()
{
    const bool focused = m_holding && m_window && hasInputFocus();
    m_holding = false;
    if (m_early.empty())
        return;
    // In the order typed: to the window that has the keyboard now, else where they went.
    auto early = std::move(m_early);
    m_early.clear();
    for (auto &[window, key] : early) {
        QWindow *to = focused ? m_window.data() : window.data();
        if (to)
            QCoreApplication::sendEvent(to, key.get());
    }
}

bool X11KeyboardHandOff::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_holding || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) ||
        !event->spontaneous())
        return false;
    // Taken at the window, before Qt hands it to a control. Once keys were taken, those that reach
    // the shown window wait behind them too: the keeper lets its keys go as the focus arrives, and Qt
    // may hand them over before the ones taken are given.
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window || (window == m_window && m_early.empty()))
        return false;
    m_early.emplace_back(window, std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent *>(event->clone())));
    return true;
}

bool X11KeyboardHandOff::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_holding || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type == XCB_FOCUS_IN) {
        // Left to Qt as well.
        const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
        if (focus->event == m_windowId && focus->detail != XCB_NOTIFY_DETAIL_POINTER)
            QMetaObject::invokeMethod(this, &X11KeyboardHandOff::finish, Qt::QueuedConnection);
    } else if (type == XCB_MAP_NOTIFY) {
        // Left to Qt as well; the window manager knows the window from here on.
        if (reinterpret_cast<const xcb_map_notify_event_t *>(event)->window == m_windowId)
            QMetaObject::invokeMethod(this, &X11KeyboardHandOff::activateMapped, Qt::QueuedConnection);
    }
    return false;
}
