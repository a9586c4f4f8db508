#include "App/CommandBarPanelWindow.h"

#include "Services/Shell/AppState.h"
#include "Services/Shell/PanelPlacement.h"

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
    resize(PanelPlacement::commandBarSize);
    // The bar draws its own rounded surface edge to edge and sizes the window itself.
    layout()->setContentsMargins(0, 0, 0, 0);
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
        // of focus after it was replaced or closed.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isVisible())
                    m_state.commandBarDidResignKey();
            },
            Qt::QueuedConnection);
    }
    return FloatingPanelWindow::event(event);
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
