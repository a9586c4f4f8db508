#include "Storage/Sql/RecordOperations.h"

namespace RecordOperations::detail {

Expected<void, DatabaseError> insertRow(DatabaseConnection &db, const QString &table,
                                        const QStringList &columns, const SqlArguments &values)
{
    QStringList names;
    QStringList placeholders;
    for (const QString &column : columns) {
        names.append(quotedIdentifier(column));
        placeholders.append(QStringLiteral("?"));
    }
    const QString sql = QLatin1String("INSERT INTO ") + quotedIdentifier(table) + QLatin1String(" (") +
                        names.join(QLatin1String(", ")) + QLatin1String(") VALUES (") +
                        placeholders.join(QLatin1String(", ")) + QLatin1Char(')');
    return db.execute(sql, values);
}

Expected<bool, DatabaseError> updateRow(DatabaseConnection &db, const QString &table,
                                        const QStringList &columns, const SqlArguments &values,
                                        const QString &id)
{
    QStringList assignments;
    SqlArguments arguments;
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i) == QLatin1String("id"))
            continue;
        assignments.append(quotedIdentifier(columns.at(i)) + QLatin1String(" = ?"));
        arguments.append(values.at(i));
    }
    arguments.append(id);
    const QString sql = QLatin1String("UPDATE ") + quotedIdentifier(table) + QLatin1String(" SET ") +
                        assignments.join(QLatin1String(", ")) + QLatin1String(" WHERE \"id\" = ?");
    if (auto updated = db.execute(sql, arguments); !updated)
        return unexpected(std::move(updated.error()));
    return db.changes() > 0;
}

} // namespace RecordOperations::detail
