#include "Services/Execution/RunWriter.h"

#include "Storage/RunRepository.h"
#include "Storage/Sql/DatabasePool.h"
#include "Utilities/AppLog.h"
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

// The thread's half: the pending changes, the batch timer and the writer connection.
class RunWriterWorker final : public QObject {
    Q_OBJECT

public:
    RunWriterWorker(std::shared_ptr<DatabasePool> pool, std::chrono::milliseconds interval)
        : m_pool(std::move(pool)), m_interval(interval)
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

    void flush()
    {
        takeInbox();
        if (m_timer)
            m_timer->stop();
        if (m_order.isEmpty())
            return;
        const QList<QUuid> order = std::exchange(m_order, {});
        QHash<QUuid, Change> changes = std::exchange(m_pending, {});
        const quint64 sequence = m_lastSequence;
        if (!writeBatch(order, changes)) {
            // One transaction per run, each retried once: a failure of one run must not take the
            // others with it, and a passing lock or I/O hiccup usually goes through the second time.
            for (const QUuid &id : order) {
                const Change &change = changes.value(id);
                bool written = false;
                std::optional<DatabaseError> failure;
                for (int attempt = 0; attempt < 2 && !written; ++attempt) {
                    failure = writeOne(change);
                    written = !failure;
                }
                if (!written)
                    AppLog::error(AppLog::storage(), "Failed to persist run %1 with status %2: %3",
                                  UuidText::format(id), rawValue(change.run->status), failure->description());
            }
        }
        m_sinceCommit.start();
        Q_EMIT written(sequence);
    }

    // The last flush, then the connection closes (before the library it belongs to).
    void finish()
    {
        flush();
        delete m_timer;
        m_timer = nullptr;
        m_connection.reset();
        m_written.clear();
    }

Q_SIGNALS:
    void written(quint64 sequence);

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
            m_pending.insert(id, Change{std::move(run), isNew});
        }
        m_lastSequence = sequence;
        if (!m_timer->isActive()) {
            // Idle since the last commit for a whole interval: at once; busy: when the interval ends.
            const qint64 since = m_sinceCommit.isValid() ? m_sinceCommit.elapsed() : m_interval.count();
            m_timer->start(int(std::max<qint64>(0, m_interval.count() - since)));
        }
    }

    struct Change {
        std::shared_ptr<const Run> run;
        bool isNew = false;
    };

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

    bool writeBatch(const QList<QUuid> &order, const QHash<QUuid, Change> &changes)
    {
        QHash<QUuid, SqlArguments> stored;
        const auto failure = inTransaction([&]() -> std::optional<DatabaseError> {
            for (const QUuid &id : order) {
                if (auto failed = writeChange(changes.value(id), stored))
                    return failed;
            }
            return std::nullopt;
        });
        if (failure)
            return false;
        remember(stored, changes);
        return true;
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
    const std::chrono::milliseconds m_interval;
    std::unique_ptr<DatabaseConnection> m_connection;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_sinceCommit;
    QList<QUuid> m_order;
    QHash<QUuid, Change> m_pending;
    quint64 m_lastSequence = 0;
    // The stored values of the open runs this writer wrote, the base of their next change.
    QHash<QUuid, SqlArguments> m_written;
};

RunWriter::RunWriter(std::shared_ptr<DatabasePool> pool, std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent), m_thread(new QThread(this)), m_worker(new RunWriterWorker(std::move(pool), interval))
{
    m_thread->setObjectName(QStringLiteral("Run writer"));
    m_worker->moveToThread(m_thread);
    connect(m_worker, &RunWriterWorker::written, this, &RunWriter::written, Qt::QueuedConnection);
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
            m_worker, [worker = m_worker] { worker->flush(); }, Qt::BlockingQueuedConnection);
    return m_lastSequence;
}

quint64 RunWriter::drain()
{
    if (m_drained)
        return m_lastSequence;
    m_drained = true;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->finish(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    return m_lastSequence;
}

#include "RunWriter.moc"
