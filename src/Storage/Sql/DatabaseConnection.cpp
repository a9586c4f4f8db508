#include "Storage/Sql/DatabaseConnection.h"

#include "Utilities/AppLog.h"
#include "Utilities/FileStatus.h"
#include "Utilities/OwnerOnlyAccess.h"

#include <QCollator>
#include <QFile>
#include <QLocale>

#include <cctype>
#include <map>
#include <mutex>
#include <utility>

#include <sqlite3.h>

namespace {

// One collator per connection: QCollator is reentrant, not thread-safe, and a connection is only
// ever used by one thread at a time.
int compareLocalized(void *context, int leftLength, const void *left, int rightLength, const void *right)
{
    auto *collator = static_cast<QCollator *>(context);
    // SQLite passes UTF-8 that is not NUL-terminated.
    const QString a = QString::fromUtf8(static_cast<const char *>(left), leftLength);
    const QString b = QString::fromUtf8(static_cast<const char *>(right), rightLength);
    const int result = collator->compare(a, b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

void destroyCollator(void *context)
{
    delete static_cast<QCollator *>(context);
}

Expected<void, DatabaseError> bindArgument(sqlite3 *handle, sqlite3_stmt *statement, int index,
                                           const SqlValue &value, const QString &sql)
{
    int rc = SQLITE_OK;
    switch (value.type()) {
    case SqlValue::Type::Null:
        rc = sqlite3_bind_null(statement, index);
        break;
    case SqlValue::Type::Integer:
        rc = sqlite3_bind_int64(statement, index, *value.integerValue());
        break;
    case SqlValue::Type::Real:
        rc = sqlite3_bind_double(statement, index, *value.realValue());
        break;
    case SqlValue::Type::Text: {
        const QByteArray utf8 = value.textValue()->toUtf8();
        rc = sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case SqlValue::Type::Blob: {
        const QByteArray &bytes = *value.blobValue();
        // A null data pointer would bind NULL; an empty blob stays an empty blob.
        if (bytes.isEmpty())
            rc = sqlite3_bind_zeroblob(statement, index, 0);
        else
            rc = sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        return unexpected(DatabaseError::fromConnection(handle, rc, sql));
    return {};
}

struct StatementGuard {
    sqlite3_stmt *statement = nullptr;
    ~StatementGuard() { sqlite3_finalize(statement); }
};

// Ends one use of a kept statement, however the use ends: reset (so it holds no read transaction),
// its bound values let go, and free for the next use.
struct StatementUse {
    sqlite3_stmt *statement;
    bool &inUse;
    ~StatementUse()
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        inUse = false;
    }
};

// The files connections of this process have open, with how many connections each. Never destroyed:
// a connection may close during the process's exit.
template <class File> struct OpenFiles {
    std::mutex lock;
    std::map<File, int> connections;

    static OpenFiles &instance()
    {
        static auto *files = new OpenFiles;
        return *files;
    }
};

// Before the process's first connection to a file: an earlier version may have left the file and
// its companions readable by others. Opening and closing them is safe only now, while no connection
// of this process holds a lock that the close would drop.
void makeFamilyPrivate(const QString &path)
{
    for (const QString &suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        if (auto restricted = OwnerOnlyAccess::restrict(path + suffix); !restricted)
            AppLog::error(AppLog::storage(), "%1", restricted.error().description());
    }
}

bool onlyWhiteSpaceLeft(const char *cursor, const char *end)
{
    for (; cursor < end; ++cursor) {
        if (!std::isspace(static_cast<unsigned char>(*cursor)))
            return false;
    }
    return true;
}

} // namespace

DatabaseConnection::DatabaseConnection(sqlite3 *handle, QString path, std::optional<FileIdentity> file)
    : m_handle(handle), m_path(std::move(path)), m_file(file)
{
}

DatabaseConnection::~DatabaseConnection()
{
    for (auto &entry : m_statements)
        sqlite3_finalize(entry.second.statement);
    sqlite3_close_v2(m_handle);
    if (m_file) {
        auto &files = OpenFiles<FileIdentity>::instance();
        const std::lock_guard lock(files.lock);
        if (auto found = files.connections.find(*m_file);
            found != files.connections.end() && --found->second == 0)
            files.connections.erase(found);
    }
}

std::optional<DatabaseConnection::FileIdentity> DatabaseConnection::identityOf(const QString &path)
{
    // By path: a descriptor of the file, once closed, would drop the process's locks on it.
    const std::optional<FileStatus> status = FileStatus::of(path);
    if (!status)
        return std::nullopt;
    return FileIdentity{status->device, status->inode};
}

bool DatabaseConnection::isFileOpenInProcess(const QString &path)
{
    const std::optional<FileIdentity> file = identityOf(path);
    if (!file)
        return false;
    auto &files = OpenFiles<FileIdentity>::instance();
    const std::lock_guard lock(files.lock);
    return files.connections.count(*file) > 0;
}

void DatabaseConnection::trimStatementCache()
{
    if (m_statements.size() < maximumCachedStatements)
        return;
    for (auto it = m_statements.begin(); it != m_statements.end();) {
        if (it->second.inUse) {
            ++it;
            continue;
        }
        sqlite3_finalize(it->second.statement);
        it = m_statements.erase(it);
    }
}

Expected<std::unique_ptr<DatabaseConnection>, DatabaseError>
DatabaseConnection::open(const QString &path, OpenMode mode, int busyTimeoutMilliseconds)
{
    // No connection lock: a connection and its statements are only ever used by one thread at a
    // time. The pool hands its writer out under its writer mutex and each reader to one caller
    // under its readers' mutex; the run writer's own connection lives and closes on its thread;
    // every other connection is local to one function or thread. Nothing calls into a connection
    // from the side (no interrupt, progress or hook callbacks), and the hand-overs between threads
    // go through a mutex, a future or a queued call. Locked, every column read and step entered
    // the connection's mutex, a tenth of reading a large history.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::readWriteCreate)
        flags |= SQLITE_OPEN_CREATE;
    // ":memory:" and "" (a temporary database) have no file of their own.
    const bool onDisk = !path.isEmpty() && !path.startsWith(QLatin1Char(':'));
    // Held from the look at the files until the connection is counted, so that no other thread's
    // first connection to the same file can come in between.
    std::unique_lock<std::mutex> openFilesLock;
    std::optional<FileIdentity> file;
    if (onDisk) {
        auto &files = OpenFiles<FileIdentity>::instance();
        openFilesLock = std::unique_lock(files.lock);
        // SQLite creates the file under the umask (0644) and gives its "-wal" and "-shm" the file's
        // mode: made empty first, a new library is the user's alone from the start (an empty file is
        // a new database to SQLite).
        if (mode == OpenMode::readWriteCreate) {
            if (auto created = OwnerOnlyAccess::createFile(path); !created)
                AppLog::error(AppLog::storage(), "%1", created.error().description());
        }
        file = identityOf(path);
        if (file && files.connections.count(*file) == 0)
            makeFamilyPrivate(path);
    }
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        DatabaseError error = DatabaseError::fromConnection(handle, rc);
        sqlite3_close_v2(handle);
        return unexpected(std::move(error));
    }
    if (onDisk) {
        if (!file)
            file = identityOf(path);
        if (file)
            ++OpenFiles<FileIdentity>::instance().connections[*file];
        openFilesLock.unlock();
    }
    std::unique_ptr<DatabaseConnection> connection(new DatabaseConnection(handle, path, file));
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, busyTimeoutMilliseconds);

    auto *collator = new QCollator(QLocale::system());
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    const int collationRc = sqlite3_create_collation_v2(handle, localizedCollationName, SQLITE_UTF8, collator,
                                                        &compareLocalized, &destroyCollator);
    if (collationRc != SQLITE_OK) {
        // SQLite calls the destructor itself only when registration succeeded.
        delete collator;
        return unexpected(DatabaseError::fromConnection(handle, collationRc));
    }
    return connection;
}

Expected<void, DatabaseError> DatabaseConnection::prepare(DatabaseConnection &connection,
                                                          const std::optional<QString> &passphrase)
{
    if (passphrase) {
        if (auto keyed = connection.setKey(*passphrase); !keyed)
            return keyed;
    }
    return connection.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
}

Expected<void, DatabaseError> DatabaseConnection::setKey(const QString &passphrase)
{
    const QByteArray utf8 = passphrase.toUtf8();
    const int rc = sqlite3_key(m_handle, utf8.constData(), int(utf8.size()));
    if (rc != SQLITE_OK)
        return unexpected(DatabaseError::fromConnection(m_handle, rc));
    return {};
}

Expected<void, DatabaseError> DatabaseConnection::setCheckpointOnClose(bool enabled)
{
    const int rc = sqlite3_db_config(m_handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, enabled ? 0 : 1, nullptr);
    if (rc != SQLITE_OK)
        return unexpected(DatabaseError::fromConnection(m_handle, rc));
    return {};
}

template <class OnRow>
Expected<bool, DatabaseError> DatabaseConnection::step(sqlite3_stmt *statement, const QString &sql,
                                                       const SqlArguments &arguments, int &nextArgument,
                                                       OnRow &onRow, bool lastStatement)
{
    const int parameterCount = sqlite3_bind_parameter_count(statement);
    // The last statement of the text must take every argument left; the check comes before it runs.
    if (lastStatement && nextArgument + parameterCount != arguments.size())
        return unexpected(
            DatabaseError::misuse(QStringLiteral("wrong number of statement arguments: %1 given, %2 used")
                                      .arg(arguments.size())
                                      .arg(nextArgument + parameterCount),
                                  sql));
    if (nextArgument + parameterCount > arguments.size())
        return unexpected(DatabaseError::misuse(
            QStringLiteral("wrong number of statement arguments: %1 given").arg(arguments.size()), sql));
    for (int i = 1; i <= parameterCount; ++i) {
        if (auto bound = bindArgument(m_handle, statement, i, arguments.at(nextArgument++), sql); !bound)
            return unexpected(std::move(bound.error()));
    }
    RowCursor cursor(statement);
    for (;;) {
        const int stepped = sqlite3_step(statement);
        if (stepped == SQLITE_DONE)
            return true;
        if (stepped != SQLITE_ROW)
            return unexpected(DatabaseError::fromConnection(m_handle, stepped, sql));
        cursor.nextRow();
        if (!onRow(cursor))
            return false;
    }
}

template <class OnRow>
Expected<void, DatabaseError> DatabaseConnection::run(const QString &sql, const SqlArguments &arguments,
                                                      OnRow &&onRow)
{
    const auto argumentsAllUsed = [&](int used) -> Expected<void, DatabaseError> {
        if (used != arguments.size())
            return unexpected(
                DatabaseError::misuse(QStringLiteral("wrong number of statement arguments: %1 given, %2 used")
                                          .arg(arguments.size())
                                          .arg(used),
                                      sql));
        return {};
    };
    int nextArgument = 0;
    if (auto kept = m_statements.find(sql); kept != m_statements.end() && !kept->second.inUse) {
        kept->second.inUse = true;
        const StatementUse use{kept->second.statement, kept->second.inUse};
        auto stepped = step(use.statement, sql, arguments, nextArgument, onRow, true);
        if (!stepped)
            return unexpected(std::move(stepped.error()));
        return *stepped ? argumentsAllUsed(nextArgument) : Expected<void, DatabaseError>();
    }

    const QByteArray utf8 = sql.toUtf8();
    const char *cursor = utf8.constData();
    const char *const end = cursor + utf8.size();
    bool first = true;
    while (cursor < end) {
        StatementGuard guard;
        const char *tail = nullptr;
        const int prepared = sqlite3_prepare_v2(m_handle, cursor, int(end - cursor), &guard.statement, &tail);
        if (prepared != SQLITE_OK)
            return unexpected(DatabaseError::fromConnection(m_handle, prepared, sql));
        cursor = tail;
        if (!guard.statement) // only white space or a comment was left
            continue;

        // The whole text is this one statement, and no use of the same text is under way: keep it.
        if (first && onlyWhiteSpaceLeft(tail, end) && !m_statements.count(sql)) {
            trimStatementCache();
            CachedStatement &entry = m_statements[sql];
            entry.statement = std::exchange(guard.statement, nullptr);
            entry.inUse = true;
            const StatementUse use{entry.statement, entry.inUse};
            auto stepped = step(use.statement, sql, arguments, nextArgument, onRow, true);
            if (!stepped)
                return unexpected(std::move(stepped.error()));
            return *stepped ? argumentsAllUsed(nextArgument) : Expected<void, DatabaseError>();
        }
        first = false;
        auto stepped =
            step(guard.statement, sql, arguments, nextArgument, onRow, onlyWhiteSpaceLeft(tail, end));
        if (!stepped)
            return unexpected(std::move(stepped.error()));
        if (!*stepped)
            return {};
    }
    return argumentsAllUsed(nextArgument);
}

Expected<void, DatabaseError> DatabaseConnection::execute(const QString &sql, const SqlArguments &arguments)
{
    return run(sql, arguments, [](RowCursor &) { return true; });
}

Expected<QList<Row>, DatabaseError> DatabaseConnection::fetchRows(const QString &sql,
                                                                  const SqlArguments &arguments)
{
    QList<Row> rows;
    if (auto ran = run(sql, arguments,
                       [&](RowCursor &cursor) {
                           rows.append(cursor.row());
                           return true;
                       });
        !ran)
        return unexpected(std::move(ran.error()));
    return rows;
}

Expected<void, DatabaseError> DatabaseConnection::forEachRow(const QString &sql,
                                                             const SqlArguments &arguments,
                                                             const std::function<bool(const Row &)> &onRow)
{
    return run(sql, arguments, [&](RowCursor &cursor) { return onRow(cursor.row()); });
}

Expected<void, DatabaseError>
DatabaseConnection::forEachRowCursor(const QString &sql, const SqlArguments &arguments,
                                     const std::function<bool(RowCursor &)> &onRow)
{
    return run(sql, arguments, onRow);
}

Expected<void, DatabaseError>
DatabaseConnection::scanWithFewCachedPages(const std::function<Expected<void, DatabaseError>()> &scan)
{
    // Enough for the paths from the roots of a table and an index down to their leaves.
    constexpr int scanPages = 32;
    auto usual = fetchInteger(QStringLiteral("PRAGMA cache_size"));
    if (!usual)
        return unexpected(std::move(usual.error()));
    if (auto held = execute(QStringLiteral("PRAGMA cache_size = %1").arg(scanPages)); !held)
        return held;
    auto scanned = scan();
    sqlite3_db_release_memory(m_handle);
    if (usual->has_value()) {
        if (auto restored = execute(QStringLiteral("PRAGMA cache_size = %1").arg(**usual));
            !restored && scanned)
            return restored;
    }
    return scanned;
}

Expected<std::optional<Row>, DatabaseError> DatabaseConnection::fetchRow(const QString &sql,
                                                                         const SqlArguments &arguments)
{
    std::optional<Row> first;
    if (auto ran = run(sql, arguments,
                       [&](RowCursor &cursor) {
                           first = cursor.row();
                           return false;
                       });
        !ran)
        return unexpected(std::move(ran.error()));
    return first;
}

Expected<QStringList, DatabaseError> DatabaseConnection::fetchTexts(const QString &sql,
                                                                    const SqlArguments &arguments)
{
    QStringList texts;
    std::optional<DatabaseError> failure;
    auto ran = run(sql, arguments, [&](RowCursor &cursor) {
        const Row row = cursor.row();
        const QString *text = row.count() > 0 ? row.value(0).textValue() : nullptr;
        if (!text) {
            failure = DatabaseError::valueMismatch(QStringLiteral("cannot read %1 as text")
                                                       .arg(row.count() > 0
                                                                ? row.value(0).debugText()
                                                                : QStringLiteral("a row without columns")),
                                                   sql);
            return false;
        }
        texts.append(*text);
        return true;
    });
    if (!ran)
        return unexpected(std::move(ran.error()));
    if (failure)
        return unexpected(std::move(*failure));
    return texts;
}

Expected<std::optional<QString>, DatabaseError> DatabaseConnection::fetchText(const QString &sql,
                                                                              const SqlArguments &arguments)
{
    auto row = fetchRow(sql, arguments);
    if (!row)
        return unexpected(std::move(row.error()));
    if (!*row || (*row)->count() == 0)
        return std::optional<QString>();
    RowReader reader(**row);
    auto text = reader.optionalText((*row)->columnNames().constFirst());
    if (reader.error())
        return unexpected(DatabaseError::valueMismatch(reader.error()->message, sql));
    return text;
}

Expected<std::optional<qint64>, DatabaseError> DatabaseConnection::fetchInteger(const QString &sql,
                                                                                const SqlArguments &arguments)
{
    auto row = fetchRow(sql, arguments);
    if (!row)
        return unexpected(std::move(row.error()));
    if (!*row || (*row)->count() == 0)
        return std::optional<qint64>();
    RowReader reader(**row);
    auto integer = reader.optionalInteger((*row)->columnNames().constFirst());
    if (reader.error())
        return unexpected(DatabaseError::valueMismatch(reader.error()->message, sql));
    return integer;
}

qint64 DatabaseConnection::changes() const
{
    return sqlite3_changes64(m_handle);
}

qint64 DatabaseConnection::lastInsertRowID() const
{
    return sqlite3_last_insert_rowid(m_handle);
}

bool DatabaseConnection::isInsideTransaction() const
{
    return sqlite3_get_autocommit(m_handle) == 0;
}
