#pragma once

#include "Views/Contracts/FolderWatcherControl.h"
#include "support/CallLog.h"

// The folder watcher as the screens reach it: every reload and stop lands in the log.
class RecordingFolderWatcher final : public FolderWatcherControl {
public:
    explicit RecordingFolderWatcher(CallLog &log) : m_log(log) {}
    void reload() override { m_log.add(QStringLiteral("watcher.reload")); }
    void stop() override { m_log.add(QStringLiteral("watcher.stop")); }

private:
    CallLog &m_log;
};
