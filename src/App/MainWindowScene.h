#pragma once

#include "Views/Shell/ViewEnvironment.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>

class AppMenuCommands;
class MainWindowController;
class QWidget;

// The application's two windows. The main window carries the display name as its title (that is
// how the navigation state finds it), is at least 1100 by 680, opens centred, holds the main
// window view and the menus, and is deleted when closed: opening it again builds a new one with
// fresh layout state. The settings window is 620 by 540, one at a time. GUI thread only.
class MainWindowScene : public QObject {
    Q_OBJECT

public:
    static constexpr QSize mainWindowMinimumSize{1100, 680};
    static constexpr QSize settingsWindowSize{620, 540};
    static QString settingsWindowTitle() { return QStringLiteral("Settings"); }

    // Called with the controller of every new main window (to feed it what the graph reports).
    using ControllerSetup = std::function<void(MainWindowController &controller)>;

    // The parts of `environment` and `commands` must outlive the scene.
    MainWindowScene(const ViewEnvironment &environment, AppMenuCommands &commands, ControllerSetup setup = {},
                    QObject *parent = nullptr);
    ~MainWindowScene() override;

    // Shows the main window, building one when none exists.
    QMainWindow *openMainWindow();
    QMainWindow *mainWindow() const { return m_mainWindow; }

    // Shows the settings window, building it when none is open.
    QWidget *openSettingsWindow();
    QWidget *settingsWindow() const { return m_settingsWindow; }

private:
    QMainWindow *buildMainWindow();

    ViewEnvironment m_environment;
    AppMenuCommands &m_commands;
    ControllerSetup m_setup;
    QPointer<QMainWindow> m_mainWindow;
    QPointer<QWidget> m_settingsWindow;
};
