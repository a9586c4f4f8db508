/*
 * Reads each answer straight from the updater, the settings or the navigation state and keeps no
 * copy, so a menu that asks again on changed() shows the present state. Signals from all three
 * sources are merged into that one signal, which doesn't say what changed.
 */
#include "App/AppMenuCommands.h"

#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Updates/UpdateManager.h"

AppMenuCommands::AppMenuCommands(AppState &state, SettingsService &settings, UpdateManager &updates,
                                 Actions actions, QObject *parent)
    : QObject(parent), m_state(state), m_settings(settings), m_updates(updates), m_actions(std::move(actions))
{
    connect(&m_updates, &UpdateManager::canCheckForUpdatesChanged, this, &AppMenuCommands::changed);
    connect(&m_settings, &SettingsService::settingsChanged, this, &AppMenuCommands::changed);
    connect(&m_state, &AppState::sidebarSelectionChanged, this, &AppMenuCommands::changed);
}

bool AppMenuCommands::canCheckForUpdates() const
{
    return m_updates.canCheckForUpdates();
}

void AppMenuCommands::checkForUpdates()
{
    // Tests the condition again at the moment of the call: a menu entry enabled earlier may be
    // stale, and the call then does nothing.
    if (canCheckForUpdates())
        m_updates.checkForUpdates();
}

QKeySequence AppMenuCommands::showCommandBarShortcut() const
{
    return m_settings.settings().shortcut(AppShortcutID::showCommandBar).menuShortcut();
}

QString AppMenuCommands::showCommandBarShortcutText() const
{
    return m_settings.settings().shortcut(AppShortcutID::showCommandBar).displayText();
}

void AppMenuCommands::showCommandBar()
{
    m_state.openCommandBar();
}

bool AppMenuCommands::canCreatePrompt() const
{
    return m_state.isProjectSelected();
}

void AppMenuCommands::newPrompt()
{
    if (canCreatePrompt())
        m_state.requestNewPrompt();
}

void AppMenuCommands::openSettings()
{
    // Calling an empty std::function throws, so a command whose action was left empty does
    // nothing.
    if (m_actions.openSettings)
        m_actions.openSettings();
}

void AppMenuCommands::quit()
{
    if (m_actions.quit)
        m_actions.quit();
}
