#include "Storage/Sql/DatabasePool.h"

#include <algorithm>

#include <sqlite3.h>

namespace {

// The pools this thread is inside of, to refuse a nested access at once: waiting for the writer (or
// a reader) that the same thread holds would never end.
thread_local std::vector<const DatabasePool *> activePools;

class ActiveAccess {
public:
    explicit ActiveAccess(const DatabasePool *pool) : m_pool(pool) { activePools.push_back(pool); }
    ~ActiveAccess() { activePools.erase(std::find(activePools.begin(), activePools.end(), m_pool)); }
    ActiveAccess(const ActiveAccess &) = delete;
    ActiveAccess &operator=(const ActiveAccess &) = delete;

    static bool isActive(const DatabasePool *pool)
    {
        return std::find(activePools.begin(), activePools.end(), pool) != activePools.end();
    }

private:
    const DatabasePool *m_pool;
};

// Ends a transaction that a failed closure or commit left open.
void rollbackIfNeeded(DatabaseConnection &connection)
{
    if (connection.isInsideTransaction())
        (void)connection.execute(QStringLiteral("ROLLBACK"));
}

// A writer's commit after a complete checkpoint cuts the log file back to `bytes` (or to what that
// commit wrote, when more); the automatic checkpoints after each large write make that the size it
// returns to.
Expected<void, DatabaseError> limitWriteAheadLog(DatabaseConnection &writer, qint64 bytes)
{
    return writer.execute(QStringLiteral("PRAGMA journal_size_limit = %1").arg(bytes));
}

// Runs its function when the access ends, also when the closure throws (QtConcurrent hands a
// worker's exception to its future and the process goes on): a writer left inside a transaction
// would refuse every later write, and a reader not given back would shrink the pool for good.
template <class F> struct AtAccessEnd {
    F finish;
    ~AtAccessEnd() { finish(); }
};
// clang 14 deduces no aggregate's template arguments by itself (C++20's aggregate deduction).
template <class F> AtAccessEnd(F) -> AtAccessEnd<F>;

} // namespace

Expected<std::shared_ptr<DatabasePool>, DatabaseError>
DatabasePool::open(const QString &path, const std::optional<QString> &passphrase)
{
    Configuration configuration;
    configuration.prepare = [passphrase](DatabaseConnection &connection) {
        return DatabaseConnection::prepare(connection, passphrase);
    };
    return open(path, std::move(configuration));
}

Expected<std::shared_ptr<DatabasePool>, DatabaseError> DatabasePool::open(const QString &path,
                                                                          Configuration configuration)
{
    if (!configuration.prepare) {
        configuration.prepare = [](DatabaseConnection &connection) {
            return DatabaseConnection::prepare(connection, std::nullopt);
        };
    }
    configuration.maximumReaderCount = std::max(1, configuration.maximumReaderCount);

    auto writer = DatabaseConnection::open(path, DatabaseConnection::OpenMode::readWriteCreate,
                                           configuration.busyTimeoutMilliseconds);
    if (!writer)
        return unexpected(std::move(writer.error()));
    if (!configuration.checkpointOnClose) {
        if (auto set = (*writer)->setCheckpointOnClose(false); !set)
            return unexpected(std::move(set.error()));
    }
    if (auto prepared = configuration.prepare(**writer); !prepared)
        return unexpected(std::move(prepared.error()));
    // The first statement that reads the file: a wrong key or a file that is not a database fails here.
    auto mode = (*writer)->fetchText(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (!mode)
        return unexpected(std::move(mode.error()));
    if (mode->value_or(QString()).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return unexpected(DatabaseError::fromCode(
            SQLITE_ERROR, QStringLiteral("could not switch to write-ahead logging (journal mode %1)")
                              .arg(mode->value_or(QString()))));
    if (auto limited = limitWriteAheadLog(**writer, configuration.walSizeLimitBytes); !limited)
        return unexpected(std::move(limited.error()));
    return std::shared_ptr<DatabasePool>(
        new DatabasePool(path, std::move(configuration), std::move(*writer)));
}

DatabasePool::DatabasePool(QString path, Configuration configuration,
                           std::unique_ptr<DatabaseConnection> writer)
    : m_path(std::move(path)), m_configuration(std::move(configuration)),
      m_checkpointOnClose(m_configuration.checkpointOnClose), m_writer(std::move(writer))
{
}

DatabasePool::~DatabasePool()
{
    // Readers first: the last connection to close is the one that may checkpoint the write-ahead
    // log, as decided by now.
    const bool checkpoint = m_checkpointOnClose;
    for (auto &reader : m_idleReaders)
        (void)reader->setCheckpointOnClose(checkpoint);
    (void)m_writer->setCheckpointOnClose(checkpoint);
    m_idleReaders.clear();
    m_writer.reset();
}

int DatabasePool::openedReaderCount() const
{
    std::lock_guard lock(m_readersMutex);
    return m_readerCount;
}

Expected<std::unique_ptr<DatabaseConnection>, DatabaseError> DatabasePool::openConnection(bool reader) const
{
    auto connection = DatabaseConnection::open(m_path, DatabaseConnection::OpenMode::readWrite,
                                               m_configuration.busyTimeoutMilliseconds);
    if (!connection)
        return connection;
    if (!m_checkpointOnClose) {
        if (auto set = (*connection)->setCheckpointOnClose(false); !set)
            return unexpected(std::move(set.error()));
    }
    if (auto prepared = m_configuration.prepare(**connection); !prepared)
        return unexpected(std::move(prepared.error()));
    if (!reader) {
        if (auto limited = limitWriteAheadLog(**connection, m_configuration.walSizeLimitBytes); !limited)
            return unexpected(std::move(limited.error()));
    }
    if (reader) {
        // Reads never write; the engine enforces it.
        if (auto queryOnly = (*connection)->execute(QStringLiteral("PRAGMA query_only = 1")); !queryOnly)
            return unexpected(std::move(queryOnly.error()));
        // Room for the pages one screen's reads touch together (the run history's 500 rows and
        // their artifacts are about 2 MB over a large library): with the default 2 MB each read
        // pushed the other's pages out, and every reload read and decrypted them again. Pages are
        // held only once read.
        if (auto cache = (*connection)->execute(QStringLiteral("PRAGMA cache_size = -8192")); !cache)
            return unexpected(std::move(cache.error()));
    }
    return connection;
}

Expected<std::unique_ptr<DatabaseConnection>, DatabaseError>
DatabasePool::openCompanion(const QString &path, DatabaseConnection::OpenMode mode) const
{
    auto connection = DatabaseConnection::open(path, mode, m_configuration.busyTimeoutMilliseconds);
    if (!connection)
        return connection;
    if (auto prepared = m_configuration.prepare(**connection); !prepared)
        return unexpected(std::move(prepared.error()));
    return connection;
}

Expected<std::unique_ptr<DatabaseConnection>, DatabaseError> DatabasePool::acquireReader() const
{
    {
        std::unique_lock lock(m_readersMutex);
        m_readerReleased.wait(lock, [this] {
            return !m_idleReaders.empty() || m_readerCount < m_configuration.maximumReaderCount;
        });
        if (!m_idleReaders.empty()) {
            auto reader = std::move(m_idleReaders.back());
            m_idleReaders.pop_back();
            return reader;
        }
        ++m_readerCount; // reserve the slot, then open outside the lock
    }
    auto reader = openConnection(true);
    if (!reader) {
        std::lock_guard lock(m_readersMutex);
        --m_readerCount;
        m_readerReleased.notify_one();
    }
    return reader;
}

void DatabasePool::releaseReader(std::unique_ptr<DatabaseConnection> reader) const
{
    std::lock_guard lock(m_readersMutex);
    m_idleReaders.push_back(std::move(reader));
    m_readerReleased.notify_one();
}

std::optional<DatabaseError> DatabasePool::runRead(const Body &body) const
{
    if (ActiveAccess::isActive(this))
        return DatabaseError::nestedAccess();
    ActiveAccess active(this);

    auto reader = acquireReader();
    if (!reader)
        return std::move(reader.error());
    DatabaseConnection &connection = **reader;
    const AtAccessEnd release{[&] {
        rollbackIfNeeded(connection);
        releaseReader(std::move(*reader));
    }};
    std::optional<DatabaseError> failure;
    if (auto begun = connection.execute(QStringLiteral("BEGIN DEFERRED")); !begun) {
        failure = std::move(begun.error());
    } else if (body(connection)) {
        if (auto committed = connection.execute(QStringLiteral("COMMIT")); !committed)
            failure = std::move(committed.error());
    }
    return failure;
}

std::optional<DatabaseError> DatabasePool::runWrite(const Body &body) const
{
    if (ActiveAccess::isActive(this))
        return DatabaseError::nestedAccess();
    ActiveAccess active(this);
    std::lock_guard lock(m_writerMutex);

    DatabaseConnection &connection = *m_writer;
    if (auto begun = connection.execute(QStringLiteral("BEGIN IMMEDIATE")); !begun)
        return std::move(begun.error());
    const AtAccessEnd rollback{[&] { rollbackIfNeeded(connection); }};
    std::optional<DatabaseError> failure;
    if (body(connection)) {
        if (auto committed = connection.execute(QStringLiteral("COMMIT")); !committed)
            failure = std::move(committed.error());
    }
    return failure;
}

std::optional<DatabaseError> DatabasePool::runWriteWithoutTransaction(const Body &body) const
{
    if (ActiveAccess::isActive(this))
        return DatabaseError::nestedAccess();
    ActiveAccess active(this);
    std::lock_guard lock(m_writerMutex);
    // The closure ends its own transactions; one it left open is not carried into the next write.
    const AtAccessEnd rollback{[this] { rollbackIfNeeded(*m_writer); }};
    body(*m_writer);
    return std::nullopt;
}
