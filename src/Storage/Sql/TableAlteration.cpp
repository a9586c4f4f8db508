/*
 * Collects column definitions and adds them to a table with one statement each, stopping at the
 * first failure.
 */
#include "Storage/Sql/TableAlteration.h"

#include "Storage/Sql/RecordQuery.h"

void TableAlteration::addColumn(const QString &name, const QString &definition)
{
    m_columns.append({name, definition});
}

QStringList TableAlteration::addedColumnNames() const
{
    QStringList names;
    for (const Column &column : m_columns)
        names.append(column.name);
    return names;
}

Expected<void, DatabaseError> TableAlteration::execute(DatabaseConnection &db) const
{
    for (const Column &column : m_columns) {
        const QString sql = QLatin1String("ALTER TABLE ") + quotedIdentifier(m_table) +
                            QLatin1String(" ADD COLUMN ") + quotedIdentifier(column.name) + QLatin1Char(' ') +
                            column.definition;
        // No transaction is opened here, so columns added before a failure stay unless the caller
        // rolls them back.
        if (auto added = db.execute(sql); !added)
            return added;
    }
    return {};
}
