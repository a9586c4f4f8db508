#pragma once

#include "Models/Run.h"

#include <QObject>

#include <chrono>
#include <memory>

class DatabasePool;
class QThread;
class RunWriterWorker;

// Writes run rows on a database thread of its own, so that no change of a run's state makes the
// GUI thread wait for the disk. Changes arrive in order and commit in that order; the changes that
// arrive within a short interval of the last commit go together in one transaction (at once when
// the writer has been idle), each run's row updated in the columns that changed. The thread's
// writer connection is opened on its first write and closed by drain().
//
// A GUI-thread object; its worker lives on the thread. A crash loses at most the changes of the
// interval not yet written, never a change that was committed.
class RunWriter final : public QObject {
    Q_OBJECT

public:
    explicit RunWriter(std::shared_ptr<DatabasePool> pool,
                       std::chrono::milliseconds interval = std::chrono::milliseconds(50),
                       QObject *parent = nullptr);
    // Drains.
    ~RunWriter() override;

    // Hands the run's current record to the thread; `isNew` when no row can exist yet. Gives the
    // change's number: written() reports each number once its change was written or given up.
    quint64 write(const Run &run, bool isNew);
    // The same without a copy: the record is shared, never changed again.
    quint64 write(std::shared_ptr<const Run> run, bool isNew);
    // Blocks until every change handed over so far is written. Gives the last change's number.
    quint64 flush();
    // Flushes, then closes the thread's connection and ends the thread; later writes are refused
    // with a log line. Gives the last change's number.
    quint64 drain();

Q_SIGNALS:
    // Every change up to `sequence` is written (or was given up after a retry, logged). Queued to
    // the GUI thread after the commit.
    void written(quint64 sequence);

private:
    QThread *m_thread = nullptr;
    RunWriterWorker *m_worker = nullptr;
    quint64 m_lastSequence = 0;
    bool m_drained = false;
};
