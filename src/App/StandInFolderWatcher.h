#pragma once

#include "Views/FolderWatcherControl.h"

// Stands in for the shared folder watcher until it is part of the application: the switches
// still store automationEnabled, and the next launch starts watching by that flag.
class StandInFolderWatcher final : public FolderWatcherControl {
public:
    void reload() override;
    void stop() override;
};
