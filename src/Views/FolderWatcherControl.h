#pragma once

// What the folder-watching switches need of the shared folder watcher: start it over the current
// folder triggers, or stop it and drop what waits for its debounce. GUI thread only.
class FolderWatcherControl {
public:
    virtual ~FolderWatcherControl() = default;

    // Rebuilds one stream per enabled folder trigger.
    virtual void reload() = 0;
    // Stops every stream and drops pending fires.
    virtual void stop() = 0;
};
