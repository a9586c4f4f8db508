/*
 * Listens for the show event of its parent window and then stores the reopening action in the
 * navigation state.
 */
#include "App/MainWindowOpenerRegistrar.h"

#include "Services/Shell/AppState.h"

#include <QEvent>
#include <QWidget>

MainWindowOpenerRegistrar::MainWindowOpenerRegistrar(AppState &state, std::function<void()> openMainWindow,
                                                     QWidget *window)
    : QObject(window), m_state(state), m_openMainWindow(std::move(openMainWindow))
{
    window->installEventFilter(this);
}

bool MainWindowOpenerRegistrar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Show)
        m_state.setOpenMainWindowScene(m_openMainWindow);
    // The event is passed on unconsumed, so the window still handles its own showing.
    return QObject::eventFilter(watched, event);
}
