/*
 * Creates, places and shows the main window and the settings window, at most one of each at a
 * time. Both are parentless and delete themselves on close, which clears the guarded pointers, so
 * the next open call builds afresh. While a window exists, opening it again just brings it to the
 * front. A new main window gets its controller first, then its view, then the menus and the
 * reopening hook, and it is shown last.
 */
#include "App/MainWindowScene.h"

#include "App/MainWindowMenus.h"
#include "App/MainWindowOpenerRegistrar.h"
#include "App/linux/X11FocusReturn.h"
#include "Utilities/AppInfo.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/MainWindow/MainWindowView.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Style/Accessibility.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace {

// A main window with its own controller, which outlives the view bound to it: the view goes in
// the window's destructor, the controller right after it.
class MainWindow final : public QMainWindow {
public:
    MainWindow(std::unique_ptr<MainWindowController> controller, std::unique_ptr<MainWindowScreens> screens)
        : m_controller(std::move(controller))
    {
        setCentralWidget(new MainWindowView(*m_controller, std::move(screens)));
    }
    // Deletes the view in the destructor body, while m_controller is still alive. Left to the base
    // class, the view would go after the members and hold a dangling controller reference.
    ~MainWindow() override { delete takeCentralWidget(); }

private:
    std::unique_ptr<MainWindowController> m_controller;
};

// Prefers the screen under the mouse pointer. screenAt() gives null when the pointer is on no
// screen, and the primary screen can be null as well, so callers check the result.
QScreen *screenForNewWindow()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

MainWindowScene::MainWindowScene(const ViewEnvironment &environment, AppMenuCommands &commands,
                                 ControllerSetup setup, QObject *parent)
    : QObject(parent), m_environment(environment), m_commands(commands), m_setup(std::move(setup))
{
}

MainWindowScene::~MainWindowScene()
{
    // The windows have no parent to delete them. A window that was already closed has left a null
    // pointer here, and deleting null does nothing.
    delete m_settingsWindow;
    delete m_mainWindow;
}

QMainWindow *MainWindowScene::openMainWindow()
{
    if (!m_mainWindow)
        m_mainWindow = buildMainWindow();
    // Showing alone would leave an already open window behind others, so it is also raised and
    // asked to become active.
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
    return m_mainWindow;
}

QMainWindow *MainWindowScene::buildMainWindow()
{
    auto controller =
        std::make_unique<MainWindowController>(MainWindowController::Parts::from(m_environment));
    // The setup sees the controller before any view is bound to it, and it may be empty.
    if (m_setup)
        m_setup(*controller);
    auto *window = new MainWindow(std::move(controller), std::make_unique<ScreenFactory>(m_environment));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("MainWindow"));
    window->setWindowTitle(AppInfo::displayName());
    window->setMinimumSize(mainWindowMinimumSize);

    // Needs the central widget, which the window's constructor has set; the View menu and "New
    // Project" come from it.
    MainWindowMenus::install(*window->menuBar(), m_commands,
                             qobject_cast<MainWindowView *>(window->centralWidget()));
    // Installed before the first show, so that show event already registers the action. The window
    // owns the registrar.
    new MainWindowOpenerRegistrar(
        m_environment.appState, [this] { openMainWindow(); }, window);

    // The size comes first because the centring below reads it. On a free area of 1920 by 1080 at
    // the origin, the window lands at x = 960 - 550 = 410 and y = 540 - 340 = 200.
    window->resize(mainWindowMinimumSize);
    if (QScreen *screen = screenForNewWindow())
        window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(),
                                                screen->availableGeometry()));
    return window;
}

QWidget *MainWindowScene::openSettingsWindow()
{
    if (!m_settingsWindow) {
        auto *window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("SettingsWindow"));
        window->setWindowTitle(settingsWindowTitle());
        // A window to a screen reader, named as titled (a plain widget reads as a filler).
        Accessibility::setRole(window, QAccessible::Window);
        Accessibility::setLabel(window, settingsWindowTitle());
        window->setFixedSize(settingsWindowSize);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(ScreenFactory(m_environment).settings(window));
        // A window of its own with no buttons to leave it: the keys a dialog answers close it too.
        for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            auto *close = new QShortcut(keys, window);
            close->setContext(Qt::WindowShortcut);
            // Closing also deletes the window, so the next call builds a new one.
            connect(close, &QShortcut::activated, window, &QWidget::close);
        }
        // Closed, it gives the keyboard back to the window it took it from.
        X11FocusReturn::install(window);
        if (QScreen *screen = screenForNewWindow())
            window->move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(),
                                             screen->availableGeometry())
                             .topLeft());
        m_settingsWindow = window;
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
    return m_settingsWindow;
}
