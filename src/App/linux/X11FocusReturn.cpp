#include "App/linux/X11FocusReturn.h"

#include "App/DesktopWindowSystem.h"
#include "App/linux/X11ActiveWindow.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <utility>

#include <xcb/xcb.h>

namespace {

// None and PointerRoot: not a window.
constexpr quint32 pointerRoot = 1;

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

X11FocusReturn::X11FocusReturn(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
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
}

void X11FocusReturn::giveBack()
{
    const bool remembered = std::exchange(m_remembered, false);
    const auto windows = X11ActiveWindow::create();
    if (!windows || windows->windowManagerRuns())
        return;
    // Still on the window about to hide, or (the window unmapped by now, the request having gone
    // before the question) back on the root window; or somebody else took it, who keeps it.
    const quint32 focus = windows->inputFocus();
    const bool nowhere = focus == 0 || focus == windows->root() ||
                         (m_window->windowHandle() && m_window->windowHandle()->handle() &&
                          focus == quint32(m_window->winId()));
    if (!nowhere)
        return;
    if (remembered && m_previous > pointerRoot && m_previous != windows->root() && isViewable(m_previous)) {
        windows->focus(m_previous);
        return;
    }
    QWidget *main = DesktopWindowSystem::mainWindow();
    if (main && main != m_window && main->isVisible() && main->windowHandle() &&
        isViewable(quint32(main->winId()))) {
        windows->focus(quint32(main->winId()));
        return;
    }
    if (remembered && m_previous == pointerRoot)
        windows->focus(pointerRoot);
}
