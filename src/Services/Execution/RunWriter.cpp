#include "Services/Execution/RunWriter.h"

#include "Storage/RunRepository.h"
#include "Storage/Sql/DatabasePool.h"
#include "Utilities/AppLog.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UuidText.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QTimer>

// Changes handed over and not yet taken by the thread. The GUI thread wakes the thread only when
// it adds to an empty inbox: one posted event carries every change added until the thread takes
// them, so a burst of transitions costs the GUI thread no wake-up each.
struct RunWriterInbox {
    struct Change {
        quint64 sequence = 0;
        std::shared_ptr<const Run> run;
        bool isNew = false;
    };

    // Whether the inbox was empty, so that the thread must be woken.
    bool add(Change change)
    {
        const QMutexLocker lock(&mutex);
        changes.append(std::move(change));
        return changes.size() == 1;
    }

    QList<Change> take()
    {
        const QMutexLocker lock(&mutex);
        return std::exchange(changes, {});
    }

    QMutex mutex;
    QList<Change> changes;
};

// Whether the failure says the library cannot be written now (a full disk, an I/O error, a lock
// held too long) rather than that this change cannot be: such changes are kept and tried again.
bool isPassingFailure(const DatabaseError &error)
{
    return error.isFull() || error.isIOError() || error.isBusy();
}

// The thread's half: the pending changes, the batch timer and the writer connection.
class RunWriterWorker final : public QObject {
    Q_OBJECT

public:
    RunWriterWorker(std::shared_ptr<DatabasePool> pool, const MonotonicClock &clock,
                    std::chrono::milliseconds interval)
        : m_pool(std::move(pool)), m_clock(clock), m_interval(interval)
    {
    }

    // Everything in the inbox joins the pending changes, in the order it was handed over.
    void takeInbox()
    {
        for (RunWriterInbox::Change &change : inbox.take())
            add(change.sequence, std::move(change.run), change.isNew);
    }

    // Filled by the GUI thread; see RunWriterInbox.
    RunWriterInbox inbox;

    // Tries every pending change; gives the number up to which every change is written.
    quint64 flush()
    {
        takeInbox();
        if (m_timer)
            m_timer->stop();
        if (m_order.isEmpty())
            return m_lastSequence;
        const QList<QUuid> order = std::exchange(m_order, {});
        QHash<QUuid, Change> changes = std::exchange(m_pending, {});
        std::optional<DatabaseError> passing;
        if (auto failure = writeBatch(order, changes)) {
            if (isPassingFailure(*failure)) {
                // The library cannot be written at all: one run at a time would fail the same way.
                passing = std::move(failure);
                m_order = order;
                m_pending = changes;
            } else {
                // One transaction per run, each retried once: a failure of one run must not take the
                // others with it, and a passing lock or I/O hiccup usually goes through the second
                // time.
                for (const QUuid &id : order) {
                    const Change &change = changes.value(id);
                    std::optional<DatabaseError> failed;
                    for (int attempt = 0; attempt < 2; ++attempt) {
                        failed = writeOne(change);
                        if (!failed)
                            break;
                    }
                    if (!failed)
                        continue;
                    if (isPassingFailure(*failed)) {
                        passing = std::move(failed);
                        m_order.append(id);
                        m_pending.insert(id, change);
                    } else {
                        AppLog::error(AppLog::storage(), "Failed to persist run %1 with status %2: %3",
                                      UuidText::format(id), rawValue(change.run->status),
                                      failed->description());
                    }
                }
            }
        }
        m_sinceCommit.start();
        if (passing)
            keepForRetry(*passing);
        else
            writtenAgain();
        const quint64 sequence = writtenUpTo();
        Q_EMIT written(sequence);
        return sequence;
    }

    // The last flush, then the connection closes (before the library it belongs to). Gives the
    // latest record of each run whose changes could not be written, in the order they came.
    QList<Run> finish()
    {
        flush();
        QList<Run> unwritten;
        for (const QUuid &id : std::as_const(m_order))
            unwritten.append(*m_pending.value(id).run);
        if (!unwritten.isEmpty())
            AppLog::error(AppLog::storage(),
                          "The changes of %1 runs could not be stored before quitting: %2. Free space on the "
                          "disk that holds the library.",
                          QString::number(unwritten.size()), m_lastFailure);
        m_order.clear();
        m_pending.clear();
        ++m_retryGeneration;
        delete m_timer;
        m_timer = nullptr;
        m_connection.reset();
        m_written.clear();
        return unwritten;
    }

Q_SIGNALS:
    void written(quint64 sequence);
    void writableChanged(bool writable, const QString &reason);

private:
    void add(quint64 sequence, std::shared_ptr<const Run> run, bool isNew)
    {
        if (!m_timer) {
            m_timer = new QTimer(this);
            m_timer->setSingleShot(true);
            connect(m_timer, &QTimer::timeout, this, &RunWriterWorker::flush);
        }
        // A run changed again before its last change was written: one write of the latest record
        // carries both, at the place of the first in the batch.
        const QUuid id = run->id;
        if (auto pending = m_pending.find(id); pending != m_pending.end()) {
            pending->run = std::move(run);
            pending->isNew = pending->isNew || isNew;
        } else {
            m_order.append(id);
            m_pending.insert(id, Change{std::move(run), isNew, sequence});
        }
        m_lastSequence = sequence;
        // While the library cannot be written, the changes wait for the next retry.
        if (m_retryScheduled)
            return;
        if (!m_timer->isActive()) {
            // Idle since the last commit for a whole interval: at once; busy: when the interval ends.
            const qint64 since = m_sinceCommit.isValid() ? m_sinceCommit.elapsed() : m_interval.count();
            m_timer->start(int(std::max<qint64>(0, m_interval.count() - since)));
        }
    }

    struct Change {
        std::shared_ptr<const Run> run;
        bool isNew = false;
        // The number of the run's first change not yet written.
        quint64 firstSequence = 0;
    };

    // Every change before the first kept one is written (or given up).
    quint64 writtenUpTo() const
    {
        quint64 upTo = m_lastSequence;
        for (const Change &change : m_pending)
            upTo = std::min(upTo, change.firstSequence - 1);
        return upTo;
    }

    void keepForRetry(const DatabaseError &failure)
    {
        // A connection that met an I/O error is opened afresh for the next attempt.
        m_connection.reset();
        m_lastFailure = failure.description();
        if (!m_retryDelay) {
            m_retryDelay = firstRetryDelay;
            AppLog::error(
                AppLog::storage(),
                "The library cannot be written: %1. The changes of %2 runs are kept and written once "
                "it can be written again",
                m_lastFailure, QString::number(m_order.size()));
            Q_EMIT writableChanged(false, m_lastFailure);
        } else {
            m_retryDelay = std::min(m_retryDelay * 2, lastRetryDelay);
        }
        m_retryScheduled = true;
        const quint64 generation = ++m_retryGeneration;
        m_clock.callAt(m_clock.monotonicMilliseconds() + m_retryDelay, this, [this, generation] {
            // The clock may call on another thread.
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    if (generation != m_retryGeneration)
                        return;
                    m_retryScheduled = false;
                    flush();
                },
                Qt::QueuedConnection);
        });
    }

    void writtenAgain()
    {
        m_retryScheduled = false;
        ++m_retryGeneration;
        if (!m_retryDelay)
            return;
        m_retryDelay = 0;
        AppLog::info(AppLog::storage(), "The library can be written again; the kept run changes are stored");
        Q_EMIT writableChanged(true, QString());
    }

    static constexpr qint64 firstRetryDelay = 1000;
    static constexpr qint64 lastRetryDelay = 60'000;

    std::optional<DatabaseError> openConnection()
    {
        if (m_connection)
            return std::nullopt;
        auto opened = m_pool->openSeparateWriter();
        if (!opened)
            return std::move(opened.error());
        m_connection = std::move(*opened);
        return std::nullopt;
    }

    // Writes the change on the open transaction; the values now stored go to `stored`.
    std::optional<DatabaseError> writeChange(const Change &change, QHash<QUuid, SqlArguments> &stored)
    {
        std::optional<SqlArguments> previous;
        if (const auto known = stored.constFind(change.run->id); known != stored.constEnd()) {
            previous = *known;
        } else if (const auto held = m_written.constFind(change.run->id); held != m_written.constEnd()) {
            previous = *held;
        } else if (!change.isNew) {
            auto read = RunRepository::storedColumnValues(*m_connection, change.run->id);
            if (!read)
                return std::move(read.error());
            previous = std::move(*read);
        }
        auto values = RunRepository::writeRunChanges(*m_connection, *change.run, previous);
        if (!values)
            return std::move(values.error());
        stored.insert(change.run->id, std::move(*values));
        return std::nullopt;
    }

    std::optional<DatabaseError> inTransaction(const std::function<std::optional<DatabaseError>()> &body)
    {
        if (auto failure = openConnection())
            return failure;
        DatabaseConnection &db = *m_connection;
        if (auto begun = db.execute(QStringLiteral("BEGIN IMMEDIATE")); !begun)
            return std::move(begun.error());
        std::optional<DatabaseError> failure = body();
        if (!failure) {
            if (auto done = db.execute(QStringLiteral("COMMIT")); !done)
                failure = std::move(done.error());
        }
        if (failure && db.isInsideTransaction())
            (void)db.execute(QStringLiteral("ROLLBACK"));
        return failure;
    }

    // What was written becomes the base of the next change of the run; an ended run is forgotten.
    void remember(const QHash<QUuid, SqlArguments> &stored, const QHash<QUuid, Change> &changes)
    {
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if (isTerminal(changes.value(it.key()).run->status))
                m_written.remove(it.key());
            else
                m_written.insert(it.key(), it.value());
        }
    }

    std::optional<DatabaseError> writeBatch(const QList<QUuid> &order, const QHash<QUuid, Change> &changes)
    {
        QHash<QUuid, SqlArguments> stored;
        const auto failure = inTransaction([&]() -> std::optional<DatabaseError> {
            for (const QUuid &id : order) {
                if (auto failed = writeChange(changes.value(id), stored))
                    return failed;
            }
            return std::nullopt;
        });
        if (!failure)
            remember(stored, changes);
        return failure;
    }

    std::optional<DatabaseError> writeOne(const Change &change)
    {
        QHash<QUuid, SqlArguments> stored;
        const auto failure = inTransaction([&] { return writeChange(change, stored); });
        if (!failure)
            remember(stored, {{change.run->id, change}});
        return failure;
    }

    std::shared_ptr<DatabasePool> m_pool;
    const MonotonicClock &m_clock;
    const std::chrono::milliseconds m_interval;
    std::unique_ptr<DatabaseConnection> m_connection;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_sinceCommit;
    QList<QUuid> m_order;
    QHash<QUuid, Change> m_pending;
    quint64 m_lastSequence = 0;
    // The stored values of the open runs this writer wrote, the base of their next change.
    QHash<QUuid, SqlArguments> m_written;
    // Non-zero while the library cannot be written: the pause before the next attempt.
    qint64 m_retryDelay = 0;
    bool m_retryScheduled = false;
    // Moves on with every retry scheduled or made moot, so that an outdated one does nothing.
    quint64 m_retryGeneration = 0;
    QString m_lastFailure;
};

RunWriter::RunWriter(std::shared_ptr<DatabasePool> pool, const MonotonicClock &clock,
                     std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent), m_thread(new QThread(this)),
      m_worker(new RunWriterWorker(std::move(pool), clock, interval))
{
    m_thread->setObjectName(QStringLiteral("Run writer"));
    m_worker->moveToThread(m_thread);
    connect(m_worker, &RunWriterWorker::written, this, &RunWriter::written, Qt::QueuedConnection);
    connect(m_worker, &RunWriterWorker::writableChanged, this, &RunWriter::writableChanged,
            Qt::QueuedConnection);
    m_thread->start();
}

RunWriter::~RunWriter()
{
    drain();
    delete m_worker;
}

quint64 RunWriter::write(const Run &run, bool isNew)
{
    return write(std::make_shared<const Run>(run), isNew);
}

quint64 RunWriter::write(std::shared_ptr<const Run> run, bool isNew)
{
    if (m_drained) {
        AppLog::error(AppLog::storage(), "Run %1 changed after its writer closed; the change is not stored",
                      UuidText::format(run->id));
        return m_lastSequence;
    }
    const quint64 sequence = ++m_lastSequence;
    if (m_worker->inbox.add({sequence, std::move(run), isNew}))
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker] { worker->takeInbox(); }, Qt::QueuedConnection);
    return sequence;
}

quint64 RunWriter::flush()
{
    if (!m_drained)
        QMetaObject::invokeMethod(
            m_worker, [this] { m_writtenUpTo = m_worker->flush(); }, Qt::BlockingQueuedConnection);
    return m_writtenUpTo;
}

quint64 RunWriter::drain()
{
    if (m_drained)
        return m_writtenUpTo;
    m_drained = true;
    QMetaObject::invokeMethod(
        m_worker, [this] { m_unwrittenAtClose = m_worker->finish(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // Given up: what was not written is lost, and counts as done.
    m_writtenUpTo = m_lastSequence;
    return m_writtenUpTo;
}

#include "RunWriter.moc"
