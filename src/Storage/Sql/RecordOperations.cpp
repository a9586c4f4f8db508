/*
 * Builds the text and arguments of single-row INSERT and UPDATE statements and runs the updates.
 * Names go into the SQL as quoted identifiers and values as bound arguments, so the statement and
 * its argument list must agree in order. The header's templates keep the SQL per record type,
 * whereas updateColumns builds it on each call.
 */
#include "Storage/Sql/RecordOperations.h"

namespace RecordOperations {

namespace detail {

QString insertSql(const QString &table, const QStringList &columns)
{
    QStringList names;
    QStringList placeholders;
    for (const QString &column : columns) {
        names.append(quotedIdentifier(column));
        placeholders.append(QStringLiteral("?"));
    }
    return QLatin1String("INSERT INTO ") + quotedIdentifier(table) + QLatin1String(" (") +
           names.join(QLatin1String(", ")) + QLatin1String(") VALUES (") +
           placeholders.join(QLatin1String(", ")) + QLatin1Char(')');
}

// The id moves from SET to WHERE: id, name, size give SET "name" = ?, "size" = ? WHERE "id" = ?.
QString updateSql(const QString &table, const QStringList &columns)
{
    QStringList assignments;
    for (const QString &column : columns) {
        if (column != QLatin1String("id"))
            assignments.append(quotedIdentifier(column) + QLatin1String(" = ?"));
    }
    return QLatin1String("UPDATE ") + quotedIdentifier(table) + QLatin1String(" SET ") +
           assignments.join(QLatin1String(", ")) + QLatin1String(" WHERE \"id\" = ?");
}

SqlArguments updateArguments(const QStringList &columns, const SqlArguments &values, const QString &id)
{
    SqlArguments arguments;
    arguments.reserve(values.size());
    // Skips the same column as updateSql, or later values would bind to the wrong column: A, B, C
    // for id, name, size become B, C, id.
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i) != QLatin1String("id"))
            arguments.append(values.at(i));
    }
    arguments.append(id);
    return arguments;
}

Expected<bool, DatabaseError> runUpdate(DatabaseConnection &db, const QString &sql,
                                        const SqlArguments &arguments)
{
    if (auto updated = db.execute(sql, arguments); !updated)
        return unexpected(std::move(updated.error()));
    // Read right after the update, before another statement changes the count. False is no error:
    // save() goes on to insert.
    return db.changes() > 0;
}

} // namespace detail

Expected<bool, DatabaseError> updateColumns(DatabaseConnection &db, const QString &table,
                                            const QStringList &columns, const SqlArguments &values,
                                            const QString &id)
{
    return detail::runUpdate(db, detail::updateSql(table, columns),
                             detail::updateArguments(columns, values, id));
}

} // namespace RecordOperations
