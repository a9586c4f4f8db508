#pragma once

#include "Models/Run.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <memory>

class DatabasePool;
class MonotonicClock;
class QThread;
class RunWriterWorker;

// Writes run rows on a database thread of its own, so that no change of a run's state makes the
// GUI thread wait for the disk. Changes arrive in order and commit in that order; the changes that
// arrive within a short interval of the last commit go together in one transaction (at once when
// the writer has been idle), each run's row updated in the columns that changed. The thread's
// writer connection is opened on its first write and closed by drain().
//
// A library that cannot be written (a full disk, an I/O error, a lock held too long) loses nothing:
// the changes are kept, in order, and tried again after a growing pause (1 s doubling to 1 min, on
// the clock), and whenever flush() or drain() is called; a change that fails for another reason (a
// row the library refuses) is given up after one retry, logged.
//
// A GUI-thread object; its worker lives on the thread. A crash loses at most the changes of the
// interval not yet written (or kept while the library could not be written), never a change that
// was committed.
class RunWriter final : public QObject {
    Q_OBJECT

public:
    // `clock` times the retries and must outlive the writer.
    RunWriter(std::shared_ptr<DatabasePool> pool, const MonotonicClock &clock,
              std::chrono::milliseconds interval = std::chrono::milliseconds(50), QObject *parent = nullptr);
    // Drains.
    ~RunWriter() override;

    // Hands the run's current record to the thread; `isNew` when no row can exist yet. Gives the
    // change's number: written() reports each number once its change was written or given up.
    quint64 write(const Run &run, bool isNew);
    // The same without a copy: the record is shared, never changed again.
    quint64 write(std::shared_ptr<const Run> run, bool isNew);
    // Blocks until every change handed over so far was tried. Gives the number up to which every
    // change is written (the last change's number unless the library cannot be written).
    quint64 flush();
    // Flushes, then closes the thread's connection and ends the thread; later writes are refused
    // with a log line. Changes that still cannot be written are logged and handed to the owner
    // (runsUnwrittenAtClose()), which may keep them elsewhere. Gives the number up to which every
    // change is written.
    quint64 drain();
    // After drain(): how many runs' changes could not be written, and their latest records.
    qsizetype unwrittenAtClose() const { return m_unwrittenAtClose.size(); }
    const QList<Run> &runsUnwrittenAtClose() const { return m_unwrittenAtClose; }

Q_SIGNALS:
    // Every change up to `sequence` is written (or was given up after a retry, logged). Queued to
    // the GUI thread after the commit.
    void written(quint64 sequence);
    // The library could not be written (`reason` says why) and changes are kept; or, with
    // `writable`, everything kept is written now. Queued to the GUI thread.
    void writableChanged(bool writable, const QString &reason);

private:
    QThread *m_thread = nullptr;
    RunWriterWorker *m_worker = nullptr;
    quint64 m_lastSequence = 0;
    quint64 m_writtenUpTo = 0;
    QList<Run> m_unwrittenAtClose;
    bool m_drained = false;
};
