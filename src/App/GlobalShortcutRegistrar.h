#pragma once

#include "Models/AppShortcutID.h"

#include <QMap>
#include <QMetaObject>
#include <QObject>

class AppState;
class GlobalHotKey;
class SettingsService;

// Keeps the two global hot keys in step with the settings: hot key 1 toggles the command bar,
// hot key 2 the prompt sidebar. A shortcut becomes a hot key only with command, option or control
// (shift alone is not enough); one whose key code or mask does not fit 32 bits is not registered
// and is logged. GUI thread only.
class GlobalShortcutRegistrar : public QObject {
    Q_OBJECT

public:
    // The services must outlive the registrar.
    GlobalShortcutRegistrar(SettingsService &settings, GlobalHotKey &hotKeys, AppState &state,
                            QObject *parent = nullptr);

    // Registers (or unregisters) the hot key of `id` from the current settings.
    void registerGlobalShortcut(AppShortcutID id);
    // The command bar's, then the sidebar's.
    void registerAll();

    // Re-registers both, one event-loop turn later, whenever the settings' shortcut map changes to
    // a different one. The map current now, and changes of other fields, register nothing.
    void observeShortcutSettings();
    void stopObserving();

private:
    SettingsService &m_settings;
    GlobalHotKey &m_hotKeys;
    AppState &m_state;
    QMetaObject::Connection m_observer;
    QMap<QString, AppKeyboardShortcut> m_lastShortcuts;
};
