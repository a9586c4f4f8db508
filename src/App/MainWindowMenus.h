#pragma once

class AppMenuCommands;
class QMenuBar;

// The main window's menus on Linux, which has no application menu: the first menu, titled with
// the display name, holds "Check for Updates…", a separator, "Show Command Bar", then
// "Settings…" and "Quit …"; the File menu holds "New Prompt" where a new-window item would be.
// The actions follow the commands' state as it changes.
namespace MainWindowMenus {

void install(QMenuBar &bar, AppMenuCommands &commands);

} // namespace MainWindowMenus
