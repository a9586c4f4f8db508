/*
 * Turns the stored keyboard shortcuts into desktop-wide hot keys that toggle parts of AppState. A
 * single registration reads the settings afresh and ends either in a registered hot key or in an
 * unregistered one, so it can be repeated after any change. While observing, the last seen
 * shortcut map is kept to tell a real shortcut change from other settings changes, and a real one
 * queues a new pass over both ids.
 */
#include "App/GlobalShortcutRegistrar.h"

#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Utilities/AppLog.h"
#include "Utilities/GlobalHotKey.h"

GlobalShortcutRegistrar::GlobalShortcutRegistrar(SettingsService &settings, GlobalHotKey &hotKeys,
                                                 AppState &state, QObject *parent)
    : QObject(parent), m_settings(settings), m_hotKeys(hotKeys), m_state(state)
{
}

void GlobalShortcutRegistrar::registerGlobalShortcut(AppShortcutID id)
{
    const AppKeyboardShortcut shortcut = m_settings.settings().shortcut(id);
    const quint32 hotKey = hotKeyID(id);
    if (!shortcut.isRegistrable()) {
        // Only a hand-edited record holds such values; cutting them down would grab another key.
        AppLog::error(AppLog::shell(),
                      "The shortcut \"%1\" was not registered: key code %2 or modifiers %3 are out of range.",
                      title(id), QString::number(shortcut.keyCode), QString::number(shortcut.modifiers));
        // Releases what this id held before, so a shortcut that has become unusable does not leave
        // its former key active.
        m_hotKeys.unregisterHotKey(hotKey);
        return;
    }
    if (!shortcut.hasGlobalModifier()) {
        m_hotKeys.unregisterHotKey(hotKey);
        return;
    }
    std::function<void()> action;
    switch (id) {
    case AppShortcutID::showCommandBar:
        action = [this] { m_state.toggleCommandBar(); };
        break;
    case AppShortcutID::togglePromptSidebar:
        action = [this] { m_state.togglePromptSidebarFromHotKey(); };
        break;
    }
    m_hotKeys.registerHotKey(hotKey,
                             {quint32(shortcut.keyCode), shortcut.keyEquivalent, shortcut.carbonModifiers()},
                             std::move(action));
}

void GlobalShortcutRegistrar::registerAll()
{
    registerGlobalShortcut(AppShortcutID::showCommandBar);
    registerGlobalShortcut(AppShortcutID::togglePromptSidebar);
}

void GlobalShortcutRegistrar::observeShortcutSettings()
{
    // Ends an earlier subscription first; otherwise a second call would leave two observers.
    stopObserving();
    m_lastShortcuts = m_settings.settings().keyboardShortcuts;
    // subscribe() calls back at once with the current record: its shortcuts are the ones above, so
    // that call registers nothing.
    m_observer = m_settings.subscribe(this, [this](const AppSettings &settings) {
        if (settings.keyboardShortcuts == m_lastShortcuts)
            return;
        // Stored before the call is queued, so a repeat of the same map is ignored. The queued
        // call reads the settings when it runs and therefore registers the values current then.
        m_lastShortcuts = settings.keyboardShortcuts;
        QMetaObject::invokeMethod(
            this, [this] { registerAll(); }, Qt::QueuedConnection);
    });
}

void GlobalShortcutRegistrar::stopObserving()
{
    // Disconnecting an empty handle does nothing, so this may run before the first subscription. A
    // registerAll() that is already queued still runs.
    disconnect(m_observer);
    m_observer = {};
}
