#pragma once

#include "Storage/Sql/DatabaseConnection.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/TableAlteration.h"
#include "Utilities/Expected.h"

#include <QSet>
#include <QString>

#include <functional>

// Building blocks of the schema migrations. Name tests compare stored names exactly.
namespace MigrationHelpers {

// Names of the tables in the file ("SELECT name FROM sqlite_master WHERE type = 'table'").
Expected<QSet<QString>, DatabaseError> existingTableNames(DatabaseConnection &db);
// Names of the table's columns, as SQLite's table information lists them.
Expected<QSet<QString>, DatabaseError> existingColumnNames(DatabaseConnection &db, const QString &table);

// Reads the table's columns once, lets `step` add to one alteration of the table knowing them, and
// runs that alteration (which adds nothing when the step added nothing).
Expected<void, DatabaseError>
alterTableKnowingColumns(DatabaseConnection &db, const QString &table,
                         const std::function<void(TableAlteration &, const QSet<QString> &)> &step);
// Runs one alteration of `prompts` with `step` when the table lacks `column`; otherwise nothing.
Expected<void, DatabaseError> alterPromptsIfColumnMissing(DatabaseConnection &db, const QString &column,
                                                          const std::function<void(TableAlteration &)> &step);

// A nullable TEXT column.
void addTextColumn(TableAlteration &alteration, const QString &name);
// A TEXT NOT NULL column with a text default.
void addTextColumnWithDefault(TableAlteration &alteration, const QString &name, const QString &value);
// An INTEGER NOT NULL column with default 0.
void addFlagColumn(TableAlteration &alteration, const QString &name);

// "CREATE [UNIQUE] INDEX [IF NOT EXISTS] name ON table(columns…)".
Expected<void, DatabaseError> createIndex(DatabaseConnection &db, const QString &name, const QString &table,
                                          const QStringList &columns, bool unique = false,
                                          bool ifNotExists = false);

// An FTS5 external-content table over `table` (keyed by its rowid), its three synchronisation
// triggers __<fts>_ai, _ad and _au, and its first 'rebuild'.
Expected<void, DatabaseError> createSynchronizedFullTextTable(DatabaseConnection &db, const QString &ftsTable,
                                                              const QString &table,
                                                              const QStringList &columns);

// Replaces that table's update trigger by one that re-indexes a row only when one of `columns`
// changed: a save writes every column of its row, and re-indexing a long text that did not change
// cost more than the rest of the save.
Expected<void, DatabaseError> reindexOnlyChangedText(DatabaseConnection &db, const QString &ftsTable,
                                                     const QString &table, const QStringList &columns);

// An SQL string literal: 'text', with quotes doubled.
QString quotedLiteral(const QString &text);

} // namespace MigrationHelpers
