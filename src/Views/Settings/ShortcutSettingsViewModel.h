#pragma once

#include "Models/AppShortcutID.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class GlobalHotKey;
class SettingsService;

// The Shortcuts page's state and operations over the settings service: one row per global
// shortcut, each change one write of the shortcut map (the service announces and saves it; the
// app shell registers the hot keys again from there). It also says which rows share a shortcut and
// which hot keys the desktop would not give us. GUI thread only.
class ShortcutSettingsViewModel : public QObject {
    Q_OBJECT

public:
    // `settings` must outlive the model; `hotKeys` may go away first (nothing is then reported as
    // unregistered).
    ShortcutSettingsViewModel(SettingsService &settings, GlobalHotKey &hotKeys, QObject *parent = nullptr);

    // Every shortcut, in the order the page lists them.
    static QList<AppShortcutID> rows();

    // The stored shortcut of `id`, or its default when the map has none.
    AppKeyboardShortcut shortcut(AppShortcutID id) const;
    // Stores `shortcut` under `id` (a conflict is stored all the same).
    void setShortcut(const AppKeyboardShortcut &shortcut, AppShortcutID id);
    // Stores the default of `id` under `id`: an entry, never a removal.
    void restoreDefaultShortcut(AppShortcutID id);
    // Replaces the whole map with the defaults; entries under other keys go.
    void restoreAllDefaultShortcuts();

    // The title of the first other row, in row order, holding the same key code, key name and
    // modifiers as `id`; nothing when there is none.
    std::optional<QString> conflictingShortcutTitle(AppShortcutID id) const;
    // "Conflicts with " + that title, or an empty text.
    QString conflictText(AppShortcutID id) const;
    // Why the hot key of `id` is not held, or an empty text: the session has no global keys, they
    // went off (their helper stopped working), or another program may hold the combination. Empty while the
    // keys are let go for recording.
    QString registrationProblem(AppShortcutID id) const;

Q_SIGNALS:
    // Something any row shows may have changed: a shortcut, a conflict or a registration.
    void changed();

private:
    SettingsService &m_settings;
    QPointer<GlobalHotKey> m_hotKeys;
};
