/*
 * Gives each settings tab two texts, a short name and a fuller page title.
 */
#include "Views/Settings/SettingsTab.h"

QString title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("General");
    case SettingsTab::shortcuts:
        return QStringLiteral("Shortcuts");
    case SettingsTab::storage:
        return QStringLiteral("Storage");
    case SettingsTab::transfer:
        break;
    }
    // Transfer breaks out of the switch to reach this line, so every path returns a text. With no
    // default case, compilers can warn when a new tab is not handled.
    return QStringLiteral("Transfer");
}

QString pageTitle(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("General Settings");
    case SettingsTab::shortcuts:
        return QStringLiteral("Global Keyboard Shortcuts");
    case SettingsTab::storage:
        return QStringLiteral("Storage Settings");
    case SettingsTab::transfer:
        break;
    }
    return QStringLiteral("Transfer Projects");
}
