#pragma once

#include "Models/AppKeyboardShortcut.h"
#include "Models/RawEnum.h"

// The application's global keyboard shortcuts. The raw value keys the settings' shortcut map.
enum class AppShortcutID { showCommandBar, togglePromptSidebar };

template <> struct RawEnumTraits<AppShortcutID> {
    using E = AppShortcutID;
    static constexpr std::array cases{
        RawEnumCase<E>{E::showCommandBar, u"showCommandBar"},
        RawEnumCase<E>{E::togglePromptSidebar, u"togglePromptSidebar"},
    };
};

inline size_t qHash(AppShortcutID value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}

// "Show Command Bar", "Toggle Prompt Sidebar".
QString title(AppShortcutID id);
// One sentence for the settings window.
QString summary(AppShortcutID id);
// The number the global hot key of this shortcut is registered under: 1 and 2.
quint32 hotKeyID(AppShortcutID id);
// Ctrl+Shift+Space for the command bar, Super+Alt+Space for the sidebar.
AppKeyboardShortcut defaultShortcut(AppShortcutID id);
