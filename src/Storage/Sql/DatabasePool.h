#pragma once

#include "Storage/Sql/DatabaseConnection.h"
#include "Storage/Sql/DatabaseError.h"
#include "Utilities/Expected.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

template <class R> struct ExpectedParts;
template <class T, class E> struct ExpectedParts<Expected<T, E>> {
    using Value = T;
    using Error = E;
};

// The connection pool of one database file in write-ahead-log mode: one writer connection, opened
// with the pool, and up to `maximumReaderCount` reader connections, opened when a read needs one and
// kept (a keyed connection costs about 0.1 s to open).
//
// read() and write() block the calling thread until their closure has run and return its result.
// They may be called from any thread. A closure receives the connection and returns an
// Expected<T, E>; E must be constructible from DatabaseError, which carries the pool's own failures
// to the caller. A closure must not call read() or write() of the same pool again: such a call fails
// at once with DatabaseError::Kind::nestedAccess instead of deadlocking. A closure that throws leaves
// the pool as it found it: its transaction rolled back, its reader given back.
//
// The pool must outlive every access; share it through the shared_ptr that open() returns.
class DatabasePool {
public:
    using Preparation = std::function<Expected<void, DatabaseError>(DatabaseConnection &)>;

    struct Configuration {
        // Runs on every new connection (writer and readers) before any other statement. Empty means
        // DatabaseConnection::prepare without a passphrase.
        Preparation prepare;
        int maximumReaderCount = 5;
        int busyTimeoutMilliseconds = 5000;
        // Whether the pool's last connection, when it closes, copies the write-ahead log into the
        // file (SQLite's default). Off, every connection is opened with it off before its first
        // read, so a file that proves unreadable is left exactly as it was found.
        bool checkpointOnClose = true;
        // What a writer leaves of the write-ahead log once a checkpoint has copied it into the
        // file: SQLite keeps the log at the largest size it ever reached (hundreds of megabytes
        // after long outputs) unless told to give the rest back.
        qint64 walSizeLimitBytes = 32 << 20;
    };

    // Opens (and creates when missing) the file at `path`, prepares the writer with the standard
    // preparation and the given passphrase, and switches the file to write-ahead logging.
    static Expected<std::shared_ptr<DatabasePool>, DatabaseError>
    open(const QString &path, const std::optional<QString> &passphrase = std::nullopt);
    static Expected<std::shared_ptr<DatabasePool>, DatabaseError> open(const QString &path,
                                                                       Configuration configuration);

    ~DatabasePool();
    DatabasePool(const DatabasePool &) = delete;
    DatabasePool &operator=(const DatabasePool &) = delete;

    QString path() const { return m_path; }
    int maximumReaderCount() const { return m_configuration.maximumReaderCount; }
    // Reader connections opened so far (they are kept once opened).
    int openedReaderCount() const;

    // A writing connection of its own, prepared as the pool prepares its writer, for a thread that
    // writes outside the pool (its writes and the pool's are serialized by the file's write lock).
    // The caller closes it before the pool closes.
    Expected<std::unique_ptr<DatabaseConnection>, DatabaseError> openSeparateWriter() const
    {
        return openConnection(false);
    }

    // A connection to another file that belongs with this one (runs kept over a quit), prepared as
    // the pool prepares its connections: under the same key, so that what the library would hold
    // is kept under its encryption there too. The caller closes it.
    Expected<std::unique_ptr<DatabaseConnection>, DatabaseError>
    openCompanion(const QString &path, DatabaseConnection::OpenMode mode) const;

    // Changes Configuration::checkpointOnClose for the rest of the pool's life: it decides what
    // happens when the pool closes.
    void setCheckpointOnClose(bool enabled) { m_checkpointOnClose = enabled; }

    // Runs `body` on a reader connection inside BEGIN DEFERRED ... COMMIT, so every statement of the
    // closure sees the same state of the database. Waits when all readers are busy.
    template <class F> auto read(F &&body) const -> std::invoke_result_t<F, DatabaseConnection &>
    {
        return access(&DatabasePool::runRead, std::forward<F>(body));
    }

    // Runs `body` on the writer connection inside BEGIN IMMEDIATE: committed when the closure
    // succeeds, rolled back when it fails (or when the commit itself fails). Writes are serialized.
    template <class F> auto write(F &&body) const -> std::invoke_result_t<F, DatabaseConnection &>
    {
        return access(&DatabasePool::runWrite, std::forward<F>(body));
    }

    // Runs `body` on the writer connection without opening a transaction: for work that manages its
    // own transactions and connection settings, such as the migrator. A transaction that the closure
    // leaves open is rolled back.
    template <class F>
    auto writeWithoutTransaction(F &&body) const -> std::invoke_result_t<F, DatabaseConnection &>
    {
        return access(&DatabasePool::runWriteWithoutTransaction, std::forward<F>(body));
    }

private:
    // Returns true when the closure succeeded.
    using Body = std::function<bool(DatabaseConnection &)>;
    // Returns the pool's own failure; nothing when the closure ran (whatever its outcome) and the
    // pool's part succeeded.
    using Runner = std::optional<DatabaseError> (DatabasePool::*)(const Body &) const;

    DatabasePool(QString path, Configuration configuration, std::unique_ptr<DatabaseConnection> writer);

    template <class F>
    auto access(Runner runner, F &&body) const -> std::invoke_result_t<F, DatabaseConnection &>
    {
        using Result = std::invoke_result_t<F, DatabaseConnection &>;
        using Error = typename ExpectedParts<Result>::Error;
        static_assert(std::is_constructible_v<Error, DatabaseError>,
                      "the closure's error type must be constructible from DatabaseError");
        std::optional<Result> result;
        const std::optional<DatabaseError> failure = (this->*runner)([&](DatabaseConnection &connection) {
            result.emplace(body(connection));
            return result->hasValue();
        });
        if (failure)
            return Result(unexpected(Error(*failure)));
        return std::move(*result);
    }

    std::optional<DatabaseError> runRead(const Body &body) const;
    std::optional<DatabaseError> runWrite(const Body &body) const;
    std::optional<DatabaseError> runWriteWithoutTransaction(const Body &body) const;

    Expected<std::unique_ptr<DatabaseConnection>, DatabaseError> openConnection(bool reader) const;
    Expected<std::unique_ptr<DatabaseConnection>, DatabaseError> acquireReader() const;
    void releaseReader(std::unique_ptr<DatabaseConnection> reader) const;

    const QString m_path;
    const Configuration m_configuration;
    std::atomic<bool> m_checkpointOnClose;

    mutable std::mutex m_writerMutex;
    std::unique_ptr<DatabaseConnection> m_writer;

    mutable std::mutex m_readersMutex;
    mutable std::condition_variable m_readerReleased;
    mutable std::vector<std::unique_ptr<DatabaseConnection>> m_idleReaders;
    mutable int m_readerCount = 0; // opened or being opened
};
