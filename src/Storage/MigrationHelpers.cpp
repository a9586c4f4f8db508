/*
 * Builds and runs the SQL with which schema migrations inspect tables, add columns, create indexes
 * and keep FTS5 tables in step with their base tables. Nothing is kept between calls: the
 * connection or the alteration comes from the caller, and the first database error ends a call and
 * is returned. Columns are collected on a TableAlteration, which is then executed against the
 * connection as a separate step. The two full-text functions share one trigger naming scheme,
 * which lets the later one replace the update trigger of the earlier one. No function here opens a
 * transaction itself.
 */
#include "Storage/MigrationHelpers.h"

#include "Storage/Sql/RecordQuery.h"

#include <QStringList>

namespace MigrationHelpers {

Expected<QSet<QString>, DatabaseError> existingTableNames(DatabaseConnection &db)
{
    auto names = db.fetchTexts(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    if (!names)
        return unexpected(std::move(names.error()));
    return QSet<QString>(names->cbegin(), names->cend());
}

Expected<QSet<QString>, DatabaseError> existingColumnNames(DatabaseConnection &db, const QString &table)
{
    auto rows =
        db.fetchRows(QLatin1String("PRAGMA table_info(") + quotedIdentifier(table) + QLatin1Char(')'));
    if (!rows)
        return unexpected(std::move(rows.error()));
    QSet<QString> names;
    for (const Row &row : *rows) {
        // A row without a text value under "name" is skipped, which keeps the dereference below
        // from touching an absent value.
        if (const SqlValue *name = row.valueNamed(QStringLiteral("name")); name && name->textValue())
            names.insert(*name->textValue());
    }
    return names;
}

Expected<void, DatabaseError>
alterTableKnowingColumns(DatabaseConnection &db, const QString &table,
                         const std::function<void(TableAlteration &, const QSet<QString> &)> &step)
{
    auto columns = existingColumnNames(db, table);
    if (!columns)
        return unexpected(std::move(columns.error()));
    TableAlteration alteration(table);
    // The set is a snapshot from before the step: columns the step adds do not appear in it, so
    // the step must itself avoid adding a name twice.
    step(alteration, *columns);
    return alteration.execute(db);
}

Expected<void, DatabaseError> alterPromptsIfColumnMissing(DatabaseConnection &db, const QString &column,
                                                          const std::function<void(TableAlteration &)> &step)
{
    auto columns = existingColumnNames(db, QStringLiteral("prompts"));
    if (!columns)
        return unexpected(std::move(columns.error()));
    // This one column stands for the whole step. If it is present, nothing the step would add is
    // added, even when another of its columns is missing.
    if (columns->contains(column))
        return {};
    TableAlteration alteration(QStringLiteral("prompts"));
    step(alteration);
    return alteration.execute(db);
}

void addTextColumn(TableAlteration &alteration, const QString &name)
{
    // With neither NOT NULL nor a default, rows that already exist read as NULL in the new column.
    alteration.addColumn(name, QStringLiteral("TEXT"));
}

void addTextColumnWithDefault(TableAlteration &alteration, const QString &name, const QString &value)
{
    // SQLite accepts an added NOT NULL column only with a non-null default, which the existing
    // rows then take. The value it's gives TEXT NOT NULL DEFAULT 'it''s'.
    alteration.addColumn(name, QLatin1String("TEXT NOT NULL DEFAULT ") + quotedLiteral(value));
}

void addFlagColumn(TableAlteration &alteration, const QString &name)
{
    alteration.addColumn(name, QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
}

// The order of `columns` is the key order of the index. With `ifNotExists` SQLite looks only at
// the index name, so an existing index of that name is kept even if its columns differ; without
// it, such an index makes the statement fail.
Expected<void, DatabaseError> createIndex(DatabaseConnection &db, const QString &name, const QString &table,
                                          const QStringList &columns, bool unique, bool ifNotExists)
{
    QStringList quoted;
    for (const QString &column : columns)
        quoted.append(quotedIdentifier(column));
    QString sql = unique ? QStringLiteral("CREATE UNIQUE INDEX ") : QStringLiteral("CREATE INDEX ");
    if (ifNotExists)
        sql += QLatin1String("IF NOT EXISTS ");
    sql += quotedIdentifier(name) + QLatin1String(" ON ") + quotedIdentifier(table) + QLatin1Char('(') +
           quoted.join(QLatin1String(", ")) + QLatin1Char(')');
    return db.execute(sql);
}

Expected<void, DatabaseError> createSynchronizedFullTextTable(DatabaseConnection &db, const QString &ftsTable,
                                                              const QString &table,
                                                              const QStringList &columns)
{
    // The three lists are filled in step, so the value at each position belongs to the column at
    // the same position in the SQL below.
    QStringList quoted, newValues, oldValues;
    for (const QString &column : columns) {
        quoted.append(quotedIdentifier(column));
        newValues.append(QLatin1String("new.") + quotedIdentifier(column));
        oldValues.append(QLatin1String("old.") + quotedIdentifier(column));
    }
    const QString fts = quotedIdentifier(ftsTable);
    const QString base = quotedIdentifier(table);
    const QString insertNew = QLatin1String("INSERT INTO ") + fts + QLatin1String("(\"rowid\", ") +
                              quoted.join(QLatin1String(", ")) + QLatin1String(") VALUES (new.\"rowid\", ") +
                              newValues.join(QLatin1String(", ")) + QLatin1String(");");
    // An external-content FTS5 table keeps no copy of the text, so its 'delete' command must be
    // handed the old values to find the index entries to remove. They have to be exactly what was
    // indexed, hence old and not new.
    const QString deleteOld = QLatin1String("INSERT INTO ") + fts + QLatin1Char('(') + fts +
                              QLatin1String(", \"rowid\", ") + quoted.join(QLatin1String(", ")) +
                              QLatin1String(") VALUES ('delete', old.\"rowid\", ") +
                              oldValues.join(QLatin1String(", ")) + QLatin1String(");");
    // For an ftsTable named notes_fts the triggers become __notes_fts_ai, __notes_fts_ad and
    // __notes_fts_au. reindexOnlyChangedText builds the last of these names again, so both places
    // must change together.
    const QString trigger = QLatin1String("__") + ftsTable;

    // The virtual table comes first because the rebuild at the end writes to it. The triggers see
    // only later changes, so the rebuild is what indexes rows already in the base table. The
    // update trigger removes the old entry before it inserts the new one under the rowid.
    const QStringList statements = {
        // Module arguments: the columns, the tokenizer, then the external content table. No
        // content_rowid: FTS rows are keyed by the base table's implicit rowid.
        QLatin1String("CREATE VIRTUAL TABLE ") + fts + QLatin1String(" USING fts5(") +
            quoted.join(QLatin1String(", ")) + QLatin1String(", tokenize='porter unicode61', content=") +
            quotedLiteral(table) + QLatin1Char(')'),
        QLatin1String("CREATE TRIGGER ") + quotedIdentifier(trigger + QLatin1String("_ai")) +
            QLatin1String(" AFTER INSERT ON ") + base + QLatin1String(" BEGIN\n    ") + insertNew +
            QLatin1String("\nEND"),
        QLatin1String("CREATE TRIGGER ") + quotedIdentifier(trigger + QLatin1String("_ad")) +
            QLatin1String(" AFTER DELETE ON ") + base + QLatin1String(" BEGIN\n    ") + deleteOld +
            QLatin1String("\nEND"),
        QLatin1String("CREATE TRIGGER ") + quotedIdentifier(trigger + QLatin1String("_au")) +
            QLatin1String(" AFTER UPDATE ON ") + base + QLatin1String(" BEGIN\n    ") + deleteOld +
            QLatin1String("\n    ") + insertNew + QLatin1String("\nEND"),
        QLatin1String("INSERT INTO ") + fts + QLatin1Char('(') + fts + QLatin1String(") VALUES('rebuild')"),
    };
    for (const QString &statement : statements) {
        if (auto done = db.execute(statement); !done)
            return done;
    }
    return {};
}

// `columns` must name the indexed columns of the FTS table: a change in one left out would not
// reach the index. The list must not be empty, since WHEN would then have no condition and the
// statement would fail.
Expected<void, DatabaseError> reindexOnlyChangedText(DatabaseConnection &db, const QString &ftsTable,
                                                     const QString &table, const QStringList &columns)
{
    QStringList quoted, newValues, oldValues, changed;
    for (const QString &column : columns) {
        const QString name = quotedIdentifier(column);
        quoted.append(name);
        newValues.append(QLatin1String("new.") + name);
        oldValues.append(QLatin1String("old.") + name);
        // IS NOT compares NULL like a value: NULL against 'a' is true and NULL against NULL is
        // false. With <> both would be NULL, and a text set from or to NULL would not be
        // re-indexed.
        changed.append(QLatin1String("old.") + name + QLatin1String(" IS NOT new.") + name);
    }
    const QString fts = quotedIdentifier(ftsTable);
    const QString trigger = quotedIdentifier(QLatin1String("__") + ftsTable + QLatin1String("_au"));
    const QStringList statements = {
        QLatin1String("DROP TRIGGER IF EXISTS ") + trigger,
        QLatin1String("CREATE TRIGGER ") + trigger + QLatin1String(" AFTER UPDATE ON ") +
            quotedIdentifier(table) + QLatin1String(" WHEN ") + changed.join(QLatin1String(" OR ")) +
            QLatin1String(" BEGIN\n    INSERT INTO ") + fts + QLatin1Char('(') + fts +
            QLatin1String(", \"rowid\", ") + quoted.join(QLatin1String(", ")) +
            QLatin1String(") VALUES ('delete', old.\"rowid\", ") + oldValues.join(QLatin1String(", ")) +
            QLatin1String(");\n    INSERT INTO ") + fts + QLatin1String("(\"rowid\", ") +
            quoted.join(QLatin1String(", ")) + QLatin1String(") VALUES (new.\"rowid\", ") +
            newValues.join(QLatin1String(", ")) + QLatin1String(");\nEND"),
    };
    // The old trigger has to go first because the new one takes its name. If the second statement
    // fails, the drop has already run, and only a transaction of the caller can bring the trigger
    // back.
    for (const QString &statement : statements) {
        if (auto done = db.execute(statement); !done)
            return done;
    }
    return {};
}

QString quotedLiteral(const QString &text)
{
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added; the other way round the enclosing
    // quotes would be doubled too.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace MigrationHelpers
