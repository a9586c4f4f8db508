#pragma once

#include <QKeySequence>
#include <QObject>

#include <functional>

class AppState;
class SettingsService;
class UpdateManager;

// The main window's own menu commands without widgets: what each does, whether it is enabled now
// and which shortcut it shows. changed() says when any of that may have changed. GUI thread only.
class AppMenuCommands : public QObject {
    Q_OBJECT

public:
    // What the commands reach outside the services.
    struct Actions {
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    // Every argument must outlive the commands.
    AppMenuCommands(AppState &state, SettingsService &settings, UpdateManager &updates, Actions actions,
                    QObject *parent = nullptr);

    // "Check for Updates…": only while the updater says a check may start.
    bool canCheckForUpdates() const;
    void checkForUpdates();
    // "Show Command Bar": the stored shortcut, Ctrl+Shift+Space by default.
    QKeySequence showCommandBarShortcut() const;
    // How the menu shows it: "Ctrl+Shift+Space", never Qt's "Meta+".
    QString showCommandBarShortcutText() const;
    void showCommandBar();
    // "New Prompt": only while a project is the selected section.
    bool canCreatePrompt() const;
    void newPrompt();
    void openSettings();
    void quit();

Q_SIGNALS:
    void changed();

private:
    AppState &m_state;
    SettingsService &m_settings;
    UpdateManager &m_updates;
    Actions m_actions;
};
