#pragma once

#include "Storage/Sql/DatabaseConnection.h"
#include "Storage/Sql/DatabaseError.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QString>

// Columns to append to one table. SQLite adds one column per ALTER TABLE statement, so execute()
// issues them one after another in the order they were added; an alteration without columns
// issues nothing.
class TableAlteration {
public:
    explicit TableAlteration(QString table) : m_table(std::move(table)) {}

    const QString &table() const { return m_table; }

    // `definition` is the column definition after the name: "TEXT", "TEXT NOT NULL DEFAULT ''" …
    void addColumn(const QString &name, const QString &definition);
    QStringList addedColumnNames() const;

    Expected<void, DatabaseError> execute(DatabaseConnection &db) const;

private:
    struct Column {
        QString name;
        QString definition;
    };
    QString m_table;
    QList<Column> m_columns;
};
