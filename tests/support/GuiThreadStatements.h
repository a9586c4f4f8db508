#pragma once

// The statements that a pool's connections start on the GUI thread while recording is on: a test
// opens its pool with `preparation` to see what an event on the GUI thread reads, whichever reader
// connection serves it. Header-only; a test that includes it links sqlcipher.
#include "Storage/Sql/DatabasePool.h"

#include <QCoreApplication>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

class GuiThreadStatements {
public:
    // `base` first (the pool's own preparation), then the trace that records.
    DatabasePool::Preparation preparation(DatabasePool::Preparation base)
    {
        return [this, base = std::move(base)](DatabaseConnection &db) -> Expected<void, DatabaseError> {
            if (auto prepared = base(db); !prepared)
                return prepared;
            sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, &GuiThreadStatements::traced, this);
            return {};
        };
    }

    void start()
    {
        const QMutexLocker lock(&m_mutex);
        m_recording = true;
        m_statements.clear();
    }
    // What the GUI thread started since start(); recording stops.
    QStringList stop()
    {
        const QMutexLocker lock(&m_mutex);
        m_recording = false;
        return m_statements;
    }

private:
    static int traced(unsigned, void *context, void *, void *sql)
    {
        auto *self = static_cast<GuiThreadStatements *>(context);
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            return 0;
        const QMutexLocker lock(&self->m_mutex);
        // A statement that runs another (a trigger's) reports it as "-- …"; only the outer counts.
        const QString text = QString::fromUtf8(static_cast<const char *>(sql));
        if (self->m_recording && !text.startsWith(QLatin1String("--")))
            self->m_statements.append(text);
        return 0;
    }

    QMutex m_mutex;
    bool m_recording = false;
    QStringList m_statements;
};
