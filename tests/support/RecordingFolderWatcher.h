#pragma once

#include "Views/Screens/FolderWatcherControl.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <utility>

// The calls in order, such as "runs.select X" or "demo.handleProfileNamed Writer".
class CallLog {
public:
    void add(const QString &call) { calls.append(call); }
    void name(const QUuid &id, const QString &name) { m_names.insert(id, name); }
    QString nameOf(const std::optional<QUuid> &id) const
    {
        if (!id || id->isNull())
            return QStringLiteral("none");
        return m_names.value(*id, QStringLiteral("?"));
    }
    // The calls since the last take, and a fresh start.
    QStringList take() { return std::exchange(calls, {}); }

    QStringList calls;

private:
    QHash<QUuid, QString> m_names;
};

// The folder watcher as the screens reach it: every reload and stop lands in the log.
class RecordingFolderWatcher final : public FolderWatcherControl {
public:
    explicit RecordingFolderWatcher(CallLog &log) : m_log(log) {}
    void reload() override { m_log.add(QStringLiteral("watcher.reload")); }
    void stop() override { m_log.add(QStringLiteral("watcher.stop")); }

private:
    CallLog &m_log;
};
