#pragma once

#include "Services/Watching/WatchedFolderService.h"
#include "Views/Contracts/FolderWatcherControl.h"

// The folder-watching switches of the screens, acting on the one folder watcher.
class WatchedFolderControl final : public FolderWatcherControl {
public:
    explicit WatchedFolderControl(WatchedFolderService &watcher) : m_watcher(watcher) {}
    void reload() override { m_watcher.reload(); }
    void stop() override { m_watcher.stop(); }

private:
    WatchedFolderService &m_watcher;
};
