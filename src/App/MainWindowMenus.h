#pragma once

class AppMenuCommands;
class MainWindowView;
class QMenuBar;

// The main window's menus on Linux, which has no application menu: the first menu, titled with
// the display name, holds "Check for Updates…", a separator, "Show Command Bar", then
// "Settings…" and "Quit …"; the File menu holds "New Prompt" where a new-window item would be,
// and the window's "New Project"; the View menu the window's layout commands. Every title and
// item has a mnemonic. The actions follow the commands' state as it changes.
namespace MainWindowMenus {

// `view`: the window whose own commands (New Project, the View menu) the menus offer; none
// leaves them out.
void install(QMenuBar &bar, AppMenuCommands &commands, MainWindowView *view = nullptr);

} // namespace MainWindowMenus
