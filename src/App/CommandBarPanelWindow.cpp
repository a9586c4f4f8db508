#include "App/CommandBarPanelWindow.h"

#include "App/linux/X11FocusReturn.h"
#include "App/linux/X11KeyboardHandOff.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/PanelPlacement.h"
#include "Utilities/AppLog.h"
#include "Views/Style/Accessibility.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>

CommandBarPanelWindow::CommandBarPanelWindow(AppState &state)
    : FloatingPanelWindow(Activation::takesFocus, 14), m_state(state)
{
    setObjectName(QStringLiteral("CommandBarPanel"));
    setWindowTitle(title());
    // A window to a screen reader, named as titled (a plain widget reads as a filler).
    Accessibility::setRole(this, QAccessible::Window);
    Accessibility::setLabel(this, title());
    resize(PanelPlacement::commandBarSize);
    // The bar draws its own rounded surface edge to edge and sizes the window itself.
    layout()->setContentsMargins(0, 0, 0, 0);
    // Escape closes the bar while the user types on: the next keys go to the window that gets the
    // keyboard back, whole and in order.
    X11FocusReturn::closesOnEscape(this);
}

CommandBarPanelWindow::~CommandBarPanelWindow() = default;

void CommandBarPanelWindow::present()
{
    // The keyboard first: the window takes a few turns to be mapped and focused, and the keys typed
    // meanwhile are the user's first letters. An earlier hand-off ends first, or its end would
    // let go of the new hold.
    m_keyboard.reset();
    m_keyboard = X11KeyboardHandOff::begin(windowHandle());
    if (m_keyboard && m_keyboard->pressLetGo()) {
        // The application answered its hot key late: the keys typed since went on to the window the
        // user typed into, and the bar would take the ones typed next. It does not open.
        AppLog::info(AppLog::shell(),
                     "A global hot key pressed while the application did not answer was dropped.");
        QMetaObject::invokeMethod(
            this, [this] { m_state.dismissCommandBar(false); }, Qt::QueuedConnection);
        return;
    }
    show();
    raise();
    activateWindow();
}

void CommandBarPanelWindow::takeKeyboard()
{
    // A hand-off still under way already brings the keyboard (and would let go of the keys it holds).
    if (!isVisible() || (m_keyboard && m_keyboard->isHolding()))
        return;
    m_keyboard.reset();
    m_keyboard = X11KeyboardHandOff::begin(windowHandle());
    raise();
    activateWindow();
}

void CommandBarPanelWindow::place()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    move(PanelPlacement::commandBarOrigin(screen->availableGeometry(), size()));
}

bool CommandBarPanelWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate) {
        // Only a bar that is still the one shown may dismiss itself: an older bar reports its loss
        // of focus after it was replaced or closed. A bar that has the keyboard again lost it only
        // for a moment (the end of the keyboard grab that held the first keys moves the focus out
        // and back in).
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isVisible() && !isActiveWindow())
                    m_state.commandBarDidResignKey();
            },
            Qt::QueuedConnection);
    }
    return FloatingPanelWindow::event(event);
}

void CommandBarPanelWindow::hideEvent(QHideEvent *event)
{
    m_keyboard.reset();
    FloatingPanelWindow::hideEvent(event);
}

void CommandBarPanelWindow::mousePressEvent(QMouseEvent *event)
{
    // Presses that no control took land here: the background moves the window.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    FloatingPanelWindow::mousePressEvent(event);
}
