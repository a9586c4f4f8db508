#pragma once

#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/Row.h"
#include "Storage/Sql/RowCursor.h"
#include "Storage/Sql/SqlValue.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <compare>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

// One SQLCipher connection to a database file. It has no lock of its own: it must be used by one
// thread at a time (the pool hands it out so); it may move between threads when the hand-over
// synchronises (a mutex, a future, a queued call).
//
// A statement given as a single SQL statement is prepared once and kept, keyed by its text, for the
// connection's life: preparing costs more than most runs of it. A kept statement belongs to this
// connection alone and is reset (its bindings cleared) as soon as each use ends, so it holds no
// read transaction and no bound text between uses. A text used again while its statement is still
// being stepped (from inside a row callback) gets a statement of its own for that use.
//
// Every connection registers the collation `localizedCaseInsensitive` when it opens, before any
// statement can run: the stored definitions of three indexes name it, and SQLite refuses to write
// to those tables on a connection that lacks it.
class DatabaseConnection {
public:
    // Name under which the locale-aware, case-insensitive collation is registered. Stored in index
    // definitions of library files: never change it.
    static constexpr const char *localizedCollationName = "localizedCaseInsensitive";

    enum class OpenMode { readWriteCreate, readWrite };

    // A file on disk is made the user's alone (0600) before the process's first connection to it: a
    // new one is created so, and one of an earlier version is tightened with its "-wal", "-shm" and
    // "-journal", never through a symbolic link; SQLite gives the companions it creates the file's
    // mode. Once a connection of the process has the file open, its files are left alone.
    static Expected<std::unique_ptr<DatabaseConnection>, DatabaseError>
    open(const QString &path, OpenMode mode = OpenMode::readWriteCreate, int busyTimeoutMilliseconds = 5000);

    // Whether a connection of this process has the file at `path` open (the file the path names
    // now, followed through links as SQLite does). While one has, nothing but SQLite may open,
    // close, copy or move a file of its family: closing any descriptor of a file drops every POSIX
    // lock the process holds on it, SQLite's included, and another program's connection then takes
    // itself for the last one and deletes the write-ahead log this process still writes to.
    static bool isFileOpenInProcess(const QString &path);

    // The standard preparation of a new connection: the SQLCipher key from the UTF-8 bytes of the
    // passphrase (when one is given), then foreign-key enforcement. No other cipher setting is made,
    // so files use SQLCipher 4's defaults.
    static Expected<void, DatabaseError> prepare(DatabaseConnection &connection,
                                                 const std::optional<QString> &passphrase);

    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection &) = delete;
    DatabaseConnection &operator=(const DatabaseConnection &) = delete;

    QString path() const { return m_path; }
    sqlite3 *handle() const { return m_handle; }

    // sqlite3_key; must come before the first statement. The passphrase is never logged or kept.
    Expected<void, DatabaseError> setKey(const QString &passphrase);

    // Whether closing the last connection to the file copies the write-ahead log into it and deletes
    // the log (SQLite's default). A connection that opens a library nobody has yet found readable
    // turns this off before its first read: otherwise a failed attempt would rewrite the very files
    // that recovery is about to set aside.
    Expected<void, DatabaseError> setCheckpointOnClose(bool enabled);

    // Runs every statement of `sql` in turn. Positional arguments ("?") are taken in order across
    // the statements; their number must match the placeholders exactly.
    Expected<void, DatabaseError> execute(const QString &sql, const SqlArguments &arguments = {});

    // All rows of one statement.
    Expected<QList<Row>, DatabaseError> fetchRows(const QString &sql, const SqlArguments &arguments = {});
    // Hands each row of one statement to `onRow` as it is stepped, without keeping them: for reads
    // too large to hold as rows. `onRow` returns false to stop early.
    Expected<void, DatabaseError> forEachRow(const QString &sql, const SqlArguments &arguments,
                                             const std::function<bool(const Row &)> &onRow);
    // The same, handing over the statement's current row itself, read by column index: for large
    // reads whose columns are known by position, where copying each row would cost more than the
    // read. `onRow` returns false to stop early.
    Expected<void, DatabaseError> forEachRowCursor(const QString &sql, const SqlArguments &arguments,
                                                   const std::function<bool(RowCursor &)> &onRow);
    // Runs `scan` with this connection's page cache held to a few pages, emptied afterwards: for a
    // read that passes once over a whole table. Its pages are worth nothing after it, and a full
    // cache of them, freed later, leaves holes between the values the read kept that the process
    // can never give back.
    Expected<void, DatabaseError>
    scanWithFewCachedPages(const std::function<Expected<void, DatabaseError>()> &scan);
    // The first row of one statement, or nothing when it yields none.
    Expected<std::optional<Row>, DatabaseError> fetchRow(const QString &sql,
                                                         const SqlArguments &arguments = {});
    // The first column of every row as text; a NULL or non-text value fails the fetch.
    Expected<QStringList, DatabaseError> fetchTexts(const QString &sql, const SqlArguments &arguments = {});
    // The first column of the first row as text; nothing when there is no row or the value is NULL.
    Expected<std::optional<QString>, DatabaseError> fetchText(const QString &sql,
                                                              const SqlArguments &arguments = {});
    // The first column of the first row as an integer; nothing when there is no row or it is NULL.
    Expected<std::optional<qint64>, DatabaseError> fetchInteger(const QString &sql,
                                                                const SqlArguments &arguments = {});

    // Rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
    qint64 changes() const;
    qint64 lastInsertRowID() const;
    bool isInsideTransaction() const;
    // Statements kept for reuse.
    int cachedStatementCount() const { return int(m_statements.size()); }

private:
    // At most this many statements are kept; past it, the idle ones are dropped.
    static constexpr std::size_t maximumCachedStatements = 128;

    struct CachedStatement {
        sqlite3_stmt *statement = nullptr;
        bool inUse = false;
    };
    struct TextHash {
        std::size_t operator()(const QString &text) const noexcept { return qHash(text); }
    };

    // The device and inode of a file a connection has open.
    struct FileIdentity {
        quint64 device = 0;
        quint64 inode = 0;
        auto operator<=>(const FileIdentity &) const = default;
    };

    DatabaseConnection(sqlite3 *handle, QString path, std::optional<FileIdentity> file);

    static std::optional<FileIdentity> identityOf(const QString &path);

    // Binds the arguments from `nextArgument` on and steps the statement, calling `onRow` for each
    // row. False when `onRow` stopped the run. The last statement of a text must use up the arguments.
    template <class OnRow>
    Expected<bool, DatabaseError> step(sqlite3_stmt *statement, const QString &sql,
                                       const SqlArguments &arguments, int &nextArgument, OnRow &onRow,
                                       bool lastStatement);
    // Makes room for one more kept statement.
    void trimStatementCache();

    // Runs one statement at a time, calling `onRow` for each row of the statements that yield rows;
    // `onRow` returns false to stop the whole run early.
    template <class OnRow>
    Expected<void, DatabaseError> run(const QString &sql, const SqlArguments &arguments, OnRow &&onRow);

    sqlite3 *m_handle = nullptr;
    QString m_path;
    // Counted among the files this process has open until the connection closes.
    std::optional<FileIdentity> m_file;
    // Node-based, so an entry in use stays where it is while a nested use adds others.
    std::unordered_map<QString, CachedStatement, TextHash> m_statements;
};
