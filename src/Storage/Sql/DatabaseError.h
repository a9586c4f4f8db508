#pragma once

#include <QString>

struct sqlite3;

// A failure of the database: SQLite's primary and extended result codes with its message, or one of
// the access layer's own failures (kind other than engine). Callers tell an unreadable file
// ("not a database", "corrupt") from a transient or local one (busy, I/O, full) or a rejected row
// (constraint) by the codes.
struct DatabaseError {
    enum class Kind {
        engine,         // SQLite reported the failure
        recordNotFound, // an update by id found no row
        nestedAccess,   // read or write called from inside another access to the same pool
        valueMismatch,  // a fetched column is missing, NULL or of a type its reader cannot convert
        misuse,         // a statement got the wrong number of arguments, or similar caller errors
    };

    Kind kind = Kind::engine;
    int primaryCode = 0;  // SQLITE_* primary result code
    int extendedCode = 0; // SQLITE_* extended result code (equal to primaryCode when there is none)
    QString message;      // SQLite's message, or ours for the access layer's failures
    QString sql;          // the statement that failed, when there was one (never holds bound values)

    // An engine failure from a connection: codes and message as the connection reports them for rc.
    static DatabaseError fromConnection(sqlite3 *handle, int resultCode, const QString &sql = {});
    // An engine failure without a usable connection (for example when opening failed).
    static DatabaseError fromCode(int resultCode, const QString &message, const QString &sql = {});
    static DatabaseError recordNotFound(const QString &table, const QString &key);
    static DatabaseError nestedAccess();
    static DatabaseError valueMismatch(const QString &message, const QString &sql = {});
    static DatabaseError misuse(const QString &message, const QString &sql = {});

    bool isNotADatabase() const; // SQLITE_NOTADB: wrong key, or not an SQLite file
    bool isCorrupt() const;      // SQLITE_CORRUPT
    bool isBusy() const;         // SQLITE_BUSY or SQLITE_LOCKED
    bool isIOError() const;      // SQLITE_IOERR and its extended codes, SQLITE_CANTOPEN
    bool isFull() const;         // SQLITE_FULL
    bool isConstraint() const;   // SQLITE_CONSTRAINT and its extended codes

    // The user-facing description: "SQLite error 19: UNIQUE constraint failed: prompts.chainCodeKey".
    QString description() const;
};
