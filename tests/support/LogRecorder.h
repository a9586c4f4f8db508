#pragma once

#include "Utilities/AppLog.h"

#include <QList>
#include <QMutex>
#include <QString>

// Records every log line written while it exists (any thread), by category and level.
// Installs itself as Qt's message handler and restores the previous one when destroyed.
class LogRecorder {
public:
    struct Entry {
        QString category;
        QtMsgType type;
        QString message;
    };

    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    QList<Entry> entries() const;
    // Messages of one category (full name, e.g. "app.vellumcraft.Vellumcraft.storage") at one level.
    QStringList messages(const QLoggingCategory &category, AppLog::Level level) const;
    bool contains(const QString &fragment) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
};
