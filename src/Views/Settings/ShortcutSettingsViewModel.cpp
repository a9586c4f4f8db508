/*
 * Answers what the shortcut rows show, working it out on each call from the settings service and
 * the hot keys instead of keeping copies. Writes go to the settings service alone; nothing here
 * registers a hot key. The service's change signal and those of the hot keys are all passed on as
 * the one changed(), after which a view asks again.
 */
#include "Views/Settings/ShortcutSettingsViewModel.h"

#include "Services/Settings/SettingsService.h"
#include "Utilities/GlobalHotKey.h"

ShortcutSettingsViewModel::ShortcutSettingsViewModel(SettingsService &settings, GlobalHotKey &hotKeys,
                                                     QObject *parent)
    : QObject(parent), m_settings(settings), m_hotKeys(&hotKeys)
{
    // The signal is not narrowed to shortcuts, so changed() can also come when no row has anything
    // new to show.
    connect(&m_settings, &SettingsService::settingsChanged, this, &ShortcutSettingsViewModel::changed);
    connect(&hotKeys, &GlobalHotKey::registrationChanged, this, &ShortcutSettingsViewModel::changed);
    connect(&hotKeys, &GlobalHotKey::waitingChanged, this, &ShortcutSettingsViewModel::changed);
    connect(&hotKeys, &GlobalHotKey::suspendedChanged, this, &ShortcutSettingsViewModel::changed);
    connect(&hotKeys, &GlobalHotKey::availabilityChanged, this, &ShortcutSettingsViewModel::changed);
}

QList<AppShortcutID> ShortcutSettingsViewModel::rows()
{
    return allCases<AppShortcutID>();
}

AppKeyboardShortcut ShortcutSettingsViewModel::shortcut(AppShortcutID id) const
{
    return m_settings.settings().shortcut(id);
}

void ShortcutSettingsViewModel::setShortcut(const AppKeyboardShortcut &shortcut, AppShortcutID id)
{
    // Edits a copy of the whole map and stores it in one write, so the entries of the other
    // shortcuts are carried over.
    QMap<QString, AppKeyboardShortcut> shortcuts = m_settings.settings().keyboardShortcuts;
    shortcuts.insert(rawValue(id), shortcut);
    m_settings.set(&AppSettings::keyboardShortcuts, shortcuts);
}

void ShortcutSettingsViewModel::restoreDefaultShortcut(AppShortcutID id)
{
    setShortcut(defaultShortcut(id), id);
}

void ShortcutSettingsViewModel::restoreAllDefaultShortcuts()
{
    m_settings.set(&AppSettings::keyboardShortcuts, AppSettings::defaultKeyboardShortcuts());
}

// With A, B and C alike in row order, A names B, while B and C both name A.
std::optional<QString> ShortcutSettingsViewModel::conflictingShortcutTitle(AppShortcutID id) const
{
    const AppKeyboardShortcut own = shortcut(id);
    for (AppShortcutID other : rows()) {
        // Without the first test each row would conflict with itself.
        if (other != id && shortcut(other) == own)
            return title(other);
    }
    return std::nullopt;
}

QString ShortcutSettingsViewModel::conflictText(AppShortcutID id) const
{
    const std::optional<QString> other = conflictingShortcutTitle(id);
    return other ? QStringLiteral("Conflicts with ") + *other : QString();
}

QString ShortcutSettingsViewModel::registrationProblem(AppShortcutID id) const
{
    // While recording every key is let go on purpose; the state before and after is what counts. An
    // unanswered request says nothing yet.
    const quint32 hotKey = hotKeyID(id);
    // The pointer is null once the hot keys object has been destroyed, so it is tested before
    // anything is asked of it.
    if (!m_hotKeys || m_hotKeys->isSuspended() || m_hotKeys->isRegistered(hotKey) ||
        m_hotKeys->isWaiting(hotKey))
        return {};
    // Comes before the checks of the single key, because keys that are off as a whole explain each
    // missing registration.
    if (!m_hotKeys->isAvailable()) {
        const QString off = m_hotKeys->offReason();
        return off.isEmpty() ? QStringLiteral("Global shortcuts need an X11 session.")
                             : QStringLiteral("Global shortcuts are off: ") + off;
    }
    if (m_hotKeys->isUnanswered(hotKey))
        return QStringLiteral("The keyboard helper is not responding. This shortcut will be registered as "
                              "soon as it responds.");
    return QStringLiteral("This shortcut could not be registered. Another application may be using it.");
}
