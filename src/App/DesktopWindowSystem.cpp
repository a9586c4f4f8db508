/*
 * Finds, raises and inspects windows by asking Qt or the X11 helper afresh on each call; the
 * helper is the only state kept. An id from activeForeignWindow() can be remembered, checked with
 * foreignWindowExists() and handed to activateForeignWindow(), with 0 standing for no window.
 */
#include "App/DesktopWindowSystem.h"

#include "App/linux/X11ActiveWindow.h"
#include "Utilities/AppInfo.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>
#include <QWindow>

DesktopWindowSystem::DesktopWindowSystem() : m_x11(X11ActiveWindow::create()) {}

DesktopWindowSystem::~DesktopWindowSystem() = default;

QWidget *DesktopWindowSystem::mainWindow()
{
    const QString title = AppInfo::displayName();
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        // Panels are tool windows; alerts are dialogs and carry the display name as their title too.
        if (widget->windowType() != Qt::Window)
            continue;
        // The title must match exactly, and the first match wins.
        if (widget->windowTitle() == title)
            return widget;
    }
    return nullptr;
}

bool DesktopWindowSystem::raiseMainWindow()
{
    QWidget *window = mainWindow();
    if (!window)
        return false;
    // Un-minimise without leaving a maximised or full-screen state.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    // topLevelWidgets() lists hidden windows too, so the one found may need showing before it can
    // be raised.
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

WindowSystem::ForeignWindow DesktopWindowSystem::activeForeignWindow()
{
    if (!m_x11)
        return 0;
    const quint32 active = m_x11->activeWindow();
    if (active == 0)
        return 0;
    // A window of this application also gives 0, so it is never remembered as foreign.
    const QWindowList windows = QGuiApplication::allWindows();
    for (const QWindow *window : windows) {
        // Only windows that exist on the server; asking others for their id would create them.
        if (window->handle() && window->winId() == active)
            return 0;
    }
    return active;
}

bool DesktopWindowSystem::foreignWindowExists(ForeignWindow window)
{
    // The bound comes before the cast, which would otherwise cut 0x100000001 down to 1 and ask
    // about an unrelated window.
    return m_x11 && window <= 0xFFFFFFFFu && m_x11->exists(quint32(window));
}

void DesktopWindowSystem::activateForeignWindow(ForeignWindow window)
{
    if (m_x11 && window != 0 && window <= 0xFFFFFFFFu)
        m_x11->activate(quint32(window));
}

bool DesktopWindowSystem::isFileChooserActive()
{
    // The second test finds a modal chooser even while another window, or none, is active.
    return qobject_cast<QFileDialog *>(QApplication::activeWindow()) != nullptr ||
           qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr;
}

bool DesktopWindowSystem::isModalDialogActive()
{
    return QApplication::activeModalWidget() != nullptr;
}
