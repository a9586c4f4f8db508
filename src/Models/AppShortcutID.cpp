/*
 * Maps each shortcut id to its window texts, hot key number and default key combination. The
 * switches have no default label, so a compiler can warn when a new id is left out. The returns
 * after them cover values outside the enumeration.
 */
#include "Models/AppShortcutID.h"

QString title(AppShortcutID id)
{
    switch (id) {
    case AppShortcutID::showCommandBar:
        return QStringLiteral("Show Command Bar");
    case AppShortcutID::togglePromptSidebar:
        return QStringLiteral("Toggle Prompt Sidebar");
    }
    return QString();
}

QString summary(AppShortcutID id)
{
    switch (id) {
    case AppShortcutID::showCommandBar:
        return QStringLiteral("Open the command bar from anywhere.");
    case AppShortcutID::togglePromptSidebar:
        return QStringLiteral("Show or hide the drag-to-run sidebar.");
    }
    return QString();
}

quint32 hotKeyID(AppShortcutID id)
{
    switch (id) {
    case AppShortcutID::showCommandBar:
        return 1;
    case AppShortcutID::togglePromptSidebar:
        return 2;
    }
    // No listed shortcut uses 0, so it cannot be confused with a real number.
    return 0;
}

AppKeyboardShortcut defaultShortcut(AppShortcutID id)
{
    // 49 is the space bar's macOS key code; the masks are Carbon bits.
    switch (id) {
    // Both defaults use the same key, so only the modifiers tell them apart.
    case AppShortcutID::showCommandBar:
        return {49, QStringLiteral("space"), AppKeyboardShortcut::commandBit | AppKeyboardShortcut::shiftBit};
    case AppShortcutID::togglePromptSidebar:
        return {49, QStringLiteral("space"),
                AppKeyboardShortcut::optionBit | AppKeyboardShortcut::controlBit};
    }
    return {};
}
