#include "Views/Contracts/FolderWatcherControl.h"

#include "Services/Settings/SettingsService.h"

void toggleFolderWatching(SettingsService &settings, FolderWatcherControl &watcher)
{
    settings.set(&AppSettings::automationEnabled, !settings.settings().automationEnabled);
    // Never reload to switch off: reloading reads the triggers and may start streams again.
    if (settings.settings().automationEnabled)
        watcher.reload();
    else
        watcher.stop();
}
