/*
 * Builds the error values that the access layer returns and sorts them for callers. The engine
 * factories mask the SQLite result code down to its primary part and keep the full code beside it.
 * The access layer's own failures borrow a SQLite code but set a different kind, and the tests
 * below look at the kind first, so such a failure never counts as an engine one.
 */
#include "Storage/Sql/DatabaseError.h"

#include <sqlite3.h>

DatabaseError DatabaseError::fromConnection(sqlite3 *handle, int resultCode, const QString &sql)
{
    DatabaseError error;
    // The low byte is the primary code: 2067 (a UNIQUE violation) gives 19, SQLITE_CONSTRAINT.
    error.primaryCode = resultCode & 0xff;
    error.extendedCode = resultCode;
    // The connection describes its latest failure, which may not be this one, so its message is
    // used only when the primary codes agree. Otherwise, or without a handle, the generic text for
    // the code is used.
    if (handle && (sqlite3_extended_errcode(handle) & 0xff) == error.primaryCode) {
        // The connection's own code is more precise when the call returned only the primary one.
        if (resultCode == error.primaryCode)
            error.extendedCode = sqlite3_extended_errcode(handle);
        error.message = QString::fromUtf8(sqlite3_errmsg(handle));
    } else {
        error.message = QString::fromUtf8(sqlite3_errstr(resultCode));
    }
    error.sql = sql;
    return error;
}

DatabaseError DatabaseError::fromCode(int resultCode, const QString &message, const QString &sql)
{
    DatabaseError error;
    error.primaryCode = resultCode & 0xff;
    error.extendedCode = resultCode;
    error.message = message.isEmpty() ? QString::fromUtf8(sqlite3_errstr(resultCode)) : message;
    error.sql = sql;
    return error;
}

DatabaseError DatabaseError::recordNotFound(const QString &table, const QString &key)
{
    DatabaseError error;
    error.kind = Kind::recordNotFound;
    error.primaryCode = error.extendedCode = SQLITE_NOTFOUND;
    error.message = QStringLiteral("Key not found in table %1: %2").arg(table, key);
    return error;
}

DatabaseError DatabaseError::nestedAccess()
{
    DatabaseError error;
    error.kind = Kind::nestedAccess;
    // misuse() carries the same code, so only the kind tells the two apart.
    error.primaryCode = error.extendedCode = SQLITE_MISUSE;
    error.message = QStringLiteral("Database access is not reentrant: the closure of a read or write "
                                   "called read or write again.");
    return error;
}

DatabaseError DatabaseError::valueMismatch(const QString &message, const QString &sql)
{
    DatabaseError error;
    error.kind = Kind::valueMismatch;
    error.primaryCode = error.extendedCode = SQLITE_MISMATCH;
    error.message = message;
    error.sql = sql;
    return error;
}

DatabaseError DatabaseError::misuse(const QString &message, const QString &sql)
{
    DatabaseError error;
    error.kind = Kind::misuse;
    error.primaryCode = error.extendedCode = SQLITE_MISUSE;
    error.message = message;
    error.sql = sql;
    return error;
}

bool DatabaseError::isNotADatabase() const
{
    return kind == Kind::engine && primaryCode == SQLITE_NOTADB;
}

bool DatabaseError::isCorrupt() const
{
    return kind == Kind::engine && primaryCode == SQLITE_CORRUPT;
}

bool DatabaseError::isBusy() const
{
    return kind == Kind::engine && (primaryCode == SQLITE_BUSY || primaryCode == SQLITE_LOCKED);
}

bool DatabaseError::isIOError() const
{
    // Extended codes match through the mask: 266, a failed read, has primary code 10,
    // SQLITE_IOERR.
    return kind == Kind::engine && (primaryCode == SQLITE_IOERR || primaryCode == SQLITE_CANTOPEN);
}

bool DatabaseError::isFull() const
{
    return kind == Kind::engine && primaryCode == SQLITE_FULL;
}

bool DatabaseError::isConstraint() const
{
    return kind == Kind::engine && primaryCode == SQLITE_CONSTRAINT;
}

QString DatabaseError::description() const
{
    // The message goes in last, so a percent sign followed by a digit inside it is not taken for a
    // placeholder.
    return QStringLiteral("SQLite error %1: %2").arg(primaryCode).arg(message);
}
