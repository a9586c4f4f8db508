#pragma once

class SettingsService;

// What the folder-watching switches need of the shared folder watcher: start it over the current
// folder triggers, or stop it and drop what waits for its debounce. GUI thread only.
class FolderWatcherControl {
public:
    virtual ~FolderWatcherControl() = default;

    // Rebuilds one stream per enabled folder trigger.
    virtual void reload() = 0;
    // A new configuration generation (callbacks of older streams are ignored), every stream
    // stopped, pending fires dropped, not running; in that order.
    virtual void stop() = 0;
};

// What every folder-watching switch does on a click (the sidebar's control and the icon rail's
// button): flips automationEnabled with one settings change, which saves the record once, then
// starts the watcher over the stored triggers or stops it, by the flag as stored.
void toggleFolderWatching(SettingsService &settings, FolderWatcherControl &watcher);
