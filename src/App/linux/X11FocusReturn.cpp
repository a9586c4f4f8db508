#include "App/linux/X11FocusReturn.h"

#include "App/DesktopWindowSystem.h"
#include "App/linux/X11ActiveWindow.h"
#include "Utilities/linux/KeyboardKeeperProcess.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <utility>

#include <xcb/xcb.h>

namespace {

// None and PointerRoot: not a window.
constexpr quint32 pointerRoot = 1;
constexpr quint32 escapeKeysym = 0xff1b;

bool isViewable(quint32 window)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_generic_error_t *error = nullptr;
    auto *attributes = xcb_get_window_attributes_reply(
        x11->connection(), xcb_get_window_attributes(x11->connection(), window), &error);
    std::free(error);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

xcb_connection_t *connection()
{
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Keys typed in the moment before the focus went back (Escape and the next letter at once) reach
// the hiding window still: the server sent them there as they were typed. They go on to the window
// that has the keyboard now, in the order typed, until the server tells that the focus has left
// (no key for the hiding window comes after that). Keys Qt read already come as its own key events
// for the window, the rest as X events, for as long as the window is known at all.
class StrayKeys final : public QObject, private QAbstractNativeEventFilter {
public:
    static constexpr int limitMs = 2000;

    StrayKeys(QWindow *from, quint32 to)
        : m_from(from), m_fromId(quint32(from->winId())), m_to(to),
          m_root(xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root)
    {
        qApp->installNativeEventFilter(this);
        qApp->installEventFilter(this);
        QTimer::singleShot(limitMs, this, &QObject::deleteLater);
    }
    ~StrayKeys() override
    {
        if (auto *app = QCoreApplication::instance()) {
            app->removeNativeEventFilter(this);
            app->removeEventFilter(this);
        }
    }

    // Shown again: the keys are its own.
    void stop() { deleteLater(); }

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
            if (key->event != m_fromId)
                return false;
            send(*key);
            return true;
        }
        if (type == XCB_FOCUS_OUT) {
            // Key events Qt read before this one may still wait to be delivered: on the next turn.
            const auto *focus = reinterpret_cast<const xcb_focus_out_event_t *>(event);
            if (focus->event == m_fromId && focus->mode == XCB_NOTIFY_MODE_NORMAL &&
                focus->detail != XCB_NOTIFY_DETAIL_POINTER)
                QMetaObject::invokeMethod(this, &QObject::deleteLater, Qt::QueuedConnection);
        }
        return false;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) ||
            !event->spontaneous() || !m_from || watched != m_from)
            return false;
        const auto *typed = static_cast<const QKeyEvent *>(event);
        xcb_key_press_event_t key = {};
        key.response_type = event->type() == QEvent::KeyPress ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        key.detail = xcb_keycode_t(typed->nativeScanCode());
        key.time = xcb_timestamp_t(typed->timestamp());
        key.state = quint16(typed->nativeModifiers());
        send(key);
        return true;
    }

    void send(xcb_key_press_event_t key)
    {
        key.event = m_to;
        key.root = m_root;
        key.child = XCB_NONE;
        key.event_x = 0;
        key.event_y = 0;
        key.same_screen = 1;
        xcb_send_event(connection(), 0, m_to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&key));
        xcb_flush(connection());
    }

    QPointer<QWindow> m_from;
    quint32 m_fromId;
    quint32 m_to;
    quint32 m_root;
};

} // namespace

void X11FocusReturn::install(QWidget *window)
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->connection() ||
        window->findChild<X11FocusReturn *>({}, Qt::FindDirectChildrenOnly))
        return;
    new X11FocusReturn(window);
}

void X11FocusReturn::rememberFocus(QWidget *window)
{
    if (auto *focusReturn =
            window ? window->findChild<X11FocusReturn *>({}, Qt::FindDirectChildrenOnly) : nullptr)
        focusReturn->remember();
}

void X11FocusReturn::giveBackBeforeHiding(QWidget *window)
{
    if (auto *focusReturn =
            window ? window->findChild<X11FocusReturn *>({}, Qt::FindDirectChildrenOnly) : nullptr)
        focusReturn->giveBack();
}

void X11FocusReturn::closesOnEscape(QWidget *window)
{
    if (auto *focusReturn =
            window ? window->findChild<X11FocusReturn *>({}, Qt::FindDirectChildrenOnly) : nullptr)
        focusReturn->m_closesOnEscape = true;
}

X11FocusReturn::X11FocusReturn(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

X11FocusReturn::~X11FocusReturn()
{
    // A hold asked for by its Escape goes on for the window that gets the keyboard.
    if (KeyboardKeeperProcess *keeper = m_escapeKey != 0 ? KeyboardKeeperProcess::current() : nullptr)
        keeper->release(m_escapeKey);
}

void X11FocusReturn::keyPressed(quint32 id, quint64 press)
{
    if (id != m_escapeKey)
        return;
    // As the key itself would, to the control with the focus; closing the window asks the keeper
    // to hold the keys typed since for the window that gets the keyboard.
    QWindow *window = m_window->windowHandle();
    if (m_window->isVisible() && window) {
        m_escaping = true;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &escape);
        m_escaping = false;
    }
    if (KeyboardKeeperProcess *keeper = KeyboardKeeperProcess::current())
        keeper->handled(press);
}

void X11FocusReturn::holdKeysFor(quint32 to)
{
    if (!m_escaping || to == 0)
        return;
    // The hold outlives this window, which goes with the key.
    if (KeyboardKeeperProcess *keeper = KeyboardKeeperProcess::current())
        keeper->hold(to, qApp);
}

bool X11FocusReturn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && !event->spontaneous()) {
        if (event->type() == QEvent::Show)
            remember();
        else if (event->type() == QEvent::Hide)
            giveBack();
    }
    return false;
}

void X11FocusReturn::remember()
{
    const auto windows = X11ActiveWindow::create();
    if (!windows)
        return;
    const quint32 focus = windows->inputFocus();
    // The window itself already has it (shown again): what was remembered before still holds.
    if (m_window->windowHandle() && m_window->windowHandle()->handle() && focus == quint32(m_window->winId()))
        return;
    m_previous = focus;
    m_remembered = true;
    if (m_strays)
        static_cast<StrayKeys *>(m_strays.data())->stop();
    if (m_closesOnEscape && m_escapeKey == 0) {
        if (KeyboardKeeperProcess *keeper = KeyboardKeeperProcess::current()) {
            m_escapeKey = keeper->grabOnWindow(quint32(m_window->winId()), escapeKeysym, 0);
            connect(keeper, &KeyboardKeeperProcess::windowKeyPressed, this, &X11FocusReturn::keyPressed);
        }
    }
}

void X11FocusReturn::giveBack()
{
    const bool remembered = std::exchange(m_remembered, false);
    const auto windows = X11ActiveWindow::create();
    if (!windows || (windows->windowManagerRuns() && !m_escaping))
        return;
    // Still on the window about to hide, or (the window unmapped by now, the request having gone
    // before the question) back on the root window; or somebody else took it, who keeps it.
    const quint32 focus = windows->inputFocus();
    const bool nowhere = focus == 0 || focus == windows->root() ||
                         (m_window->windowHandle() && m_window->windowHandle()->handle() &&
                          focus == quint32(m_window->winId()));
    if (!nowhere)
        return;
    quint32 to = 0;
    if (remembered && m_previous > pointerRoot && m_previous != windows->root() && isViewable(m_previous)) {
        to = m_previous;
    } else if (QWidget *main = DesktopWindowSystem::mainWindow(); main && main != m_window &&
                                                                  main->isVisible() && main->windowHandle() &&
                                                                  isViewable(quint32(main->winId()))) {
        to = quint32(main->winId());
    }
    // The manager gives the keyboard to the next window itself, once this one is unmapped; most
    // likely the one that had it.
    if (windows->windowManagerRuns()) {
        holdKeysFor(to);
        return;
    }
    if (to != 0) {
        // Set (and answered) before the keeper is told: it lets the keys go once it finds it there.
        windows->focus(to);
        passOnStrayKeys(to);
        holdKeysFor(to);
        return;
    }
    if (remembered && m_previous == pointerRoot)
        windows->focus(pointerRoot);
}

void X11FocusReturn::passOnStrayKeys(quint32 to)
{
    QWindow *from = m_window->windowHandle();
    if (!from || !from->handle())
        return;
    if (m_strays)
        static_cast<StrayKeys *>(m_strays.data())->stop();
    // Not the window's child: it outlives a window deleted as it hides.
    m_strays = new StrayKeys(from, to);
}
