#pragma once

#include "Storage/Sql/DatabaseConnection.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/RecordQuery.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The record operations of the access layer, generic over a row record type R that provides:
//
//   static QString tableName();                  // the table it maps to
//   static const QStringList &columnNames();     // every column, in column order
//   SqlArguments columnValues() const;           // the values of those columns, same order
//   QString id;                                  // the primary key, UUID text
//   static Expected<R, DatabaseError> decode(const Row &row);  // columns read by name
//
// Writes carry no conflict clause, so a clash with a unique key fails the statement. save() is an
// UPDATE, then an INSERT when no row changed: never INSERT OR REPLACE, which would delete the old row
// (cascading to its children) and give it a new rowid, breaking the full-text link.
namespace RecordOperations {

template <class R> Expected<QList<R>, DatabaseError> decodeRows(const QList<Row> &rows)
{
    QList<R> records;
    records.reserve(rows.size());
    for (const Row &row : rows) {
        auto record = R::decode(row);
        if (!record)
            return unexpected(std::move(record.error()));
        records.append(std::move(*record));
    }
    return records;
}

// The records of a raw SQL query whose columns are a record's columns.
template <class R>
Expected<QList<R>, DatabaseError> fetchAll(DatabaseConnection &db, const QString &sql,
                                           const SqlArguments &arguments)
{
    auto rows = db.fetchRows(sql, arguments);
    if (!rows)
        return unexpected(std::move(rows.error()));
    auto records = decodeRows<R>(*rows);
    if (!records)
        records.error().sql = sql;
    return records;
}

// Every row the query selects (all rows of the table without filters), in the query's order.
template <class R>
Expected<QList<R>, DatabaseError> fetchAll(DatabaseConnection &db, const RecordQuery &query = {})
{
    SqlArguments arguments;
    const QString sql = query.selectSql(R::tableName(), arguments);
    return fetchAll<R>(db, sql, arguments);
}

// The first row the query yields, or nothing.
template <class R>
Expected<std::optional<R>, DatabaseError> fetchOne(DatabaseConnection &db, RecordQuery query = {})
{
    query.limit(1);
    auto records = fetchAll<R>(db, query);
    if (!records)
        return unexpected(std::move(records.error()));
    if (records->isEmpty())
        return std::optional<R>();
    return std::optional<R>(std::move(records->first()));
}

namespace detail {
// "INSERT INTO table (all columns) VALUES (?, ...)".
QString insertSql(const QString &table, const QStringList &columns);
// "UPDATE table SET every listed column but id = ? ... WHERE id = ?".
QString updateSql(const QString &table, const QStringList &columns);
// The update's arguments: the values of every column but "id", then the id.
SqlArguments updateArguments(const QStringList &columns, const SqlArguments &values, const QString &id);
// Runs an update; reports whether a row was changed.
Expected<bool, DatabaseError> runUpdate(DatabaseConnection &db, const QString &sql,
                                        const SqlArguments &arguments);

// A record type's statements, built once: the columns of a record type never change.
template <class R> const QString &insertSqlOf()
{
    static const QString sql = insertSql(R::tableName(), R::columnNames());
    return sql;
}
template <class R> const QString &updateSqlOf()
{
    static const QString sql = updateSql(R::tableName(), R::columnNames());
    return sql;
}
template <class R> Expected<bool, DatabaseError> updateRecord(DatabaseConnection &db, const R &record)
{
    return runUpdate(db, updateSqlOf<R>(),
                     updateArguments(R::columnNames(), record.columnValues(), record.id));
}
} // namespace detail

// One INSERT of all the record's columns.
template <class R> Expected<void, DatabaseError> insert(DatabaseConnection &db, const R &record)
{
    return db.execute(detail::insertSqlOf<R>(), record.columnValues());
}

// One UPDATE of the record's columns in the row with the record's id; fails with
// DatabaseError::Kind::recordNotFound when there is no such row.
template <class R> Expected<void, DatabaseError> update(DatabaseConnection &db, const R &record)
{
    auto updated = detail::updateRecord(db, record);
    if (!updated)
        return unexpected(std::move(updated.error()));
    if (!*updated)
        return unexpected(DatabaseError::recordNotFound(R::tableName(), record.id));
    return {};
}

// Update, then insert when no row has the record's id.
template <class R> Expected<void, DatabaseError> save(DatabaseConnection &db, const R &record)
{
    auto updated = detail::updateRecord(db, record);
    if (!updated)
        return unexpected(std::move(updated.error()));
    if (*updated)
        return {};
    return insert(db, record);
}

// Updates only the named columns (with their values, in the same order) of the row with the given
// id; reports whether a row was changed. For a change of a few columns of a wide row.
Expected<bool, DatabaseError> updateColumns(DatabaseConnection &db, const QString &table,
                                            const QStringList &columns, const SqlArguments &values,
                                            const QString &id);

// Deletes the rows the query's filters select (every row without filters) and returns their count.
template <class R> Expected<qint64, DatabaseError> deleteAll(DatabaseConnection &db, const RecordQuery &query)
{
    SqlArguments arguments;
    const QString sql = query.deleteSql(R::tableName(), arguments);
    if (auto deleted = db.execute(sql, arguments); !deleted)
        return unexpected(std::move(deleted.error()));
    return db.changes();
}

} // namespace RecordOperations
