/*
 * Turns the schema of a migrated library into lists of plain strings, so a test can compare a
 * table, the indexes or the whole schema with one literal list. The functions query SQLite's own
 * catalogue through the given pool and keep no state between calls. A failed query in the column
 * or index list comes back as an entry of that list, which makes the comparison fail instead of
 * passing unnoticed. The using declarations let a test reach the shared library helpers through
 * this one namespace.
 */
#pragma once

// Helpers for tests that look at the library schema on real files.
#include "Storage/AppDatabase.h"
#include "Storage/Sql/DatabasePool.h"
#include "support/MigratedLibrary.h"

#include <QStringList>
#include <QTest>

namespace SchemaTestSupport {

// The library helpers every storage test shares.
using LibrarySql::exec;
using LibrarySql::integer;
using LibrarySql::migrate;
using LibrarySql::openPool;
using LibrarySql::texts;

// Each column as "name TYPE[ NOT NULL][ DEFAULT x][ PK]", in table order.
inline QStringList columns(DatabasePool &pool, const QString &table)
{
    auto rows = pool.read([&](DatabaseConnection &db) {
        return db.fetchRows(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    });
    QStringList list;
    if (!rows)
        return {QStringLiteral("<error>")};
    for (const Row &row : *rows) {
        RowReader r(row);
        QString text = r.text(QStringLiteral("name")) + QLatin1Char(' ') + r.text(QStringLiteral("type"));
        if (r.integer(QStringLiteral("notnull")))
            text += QLatin1String(" NOT NULL");
        // SQLite keeps the default as SQL text, so a string default appears with its quotes.
        if (const auto fallback = r.optionalText(QStringLiteral("dflt_value")))
            text += QLatin1String(" DEFAULT ") + *fallback;
        // The pk value is the column's place in the primary key, counted from 1, so every column
        // of a composite key is marked.
        if (r.integer(QStringLiteral("pk")))
            text += QLatin1String(" PK");
        list.append(text);
    }
    return list;
}

// Every named index (the automatic ones left out) as "name: [UNIQUE ]table(col[ COLLATE c][ DESC], …)".
inline QStringList indexes(DatabasePool &pool)
{
    auto result = pool.read([&](DatabaseConnection &db) -> Expected<QStringList, DatabaseError> {
        auto names =
            db.fetchRows(QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' "
                                        "AND name NOT LIKE 'sqlite_autoindex_%' ORDER BY name"));
        if (!names)
            return unexpected(names.error());
        QStringList list;
        for (const Row &row : *names) {
            const QString name = *row.value(0).textValue();
            const QString table = *row.value(1).textValue();
            auto unique = db.fetchInteger(
                QStringLiteral("SELECT \"unique\" FROM pragma_index_list(?) WHERE name = ?"), {table, name});
            // The extended listing also holds columns SQLite appends by itself, such as the rowid.
            // Only rows with key = 1 belong to the index as declared.
            auto info = db.fetchRows(QStringLiteral("SELECT name, \"desc\", coll FROM pragma_index_xinfo(?) "
                                                    "WHERE key = 1 ORDER BY seqno"),
                                     {name});
            if (!unique || !info)
                return unexpected(unique ? info.error() : unique.error());
            QStringList keyColumns;
            for (const Row &column : *info) {
                RowReader r(column);
                QString text = r.text(QStringLiteral("name"));
                // BINARY is SQLite's default collation and is left out to keep the expected lists
                // short.
                if (r.text(QStringLiteral("coll")) != QLatin1String("BINARY"))
                    text += QLatin1String(" COLLATE ") + r.text(QStringLiteral("coll"));
                if (r.integer(QStringLiteral("desc")))
                    text += QLatin1String(" DESC");
                keyColumns.append(text);
            }
            // An index notes_text on notes(text) gives "notes_text: notes(text)".
            list.append(name + QLatin1String(": ") +
                        (unique->value_or(0) ? QLatin1String("UNIQUE ") : QLatin1String()) + table +
                        QLatin1Char('(') + keyColumns.join(QLatin1String(", ")) + QLatin1Char(')'));
        }
        return list;
    });
    return result ? *result : QStringList{QString::fromUtf8(why(result))};
}

// The whole stored schema, for before/after comparisons.
inline QStringList schemaDump(DatabasePool &pool)
{
    // Automatic indexes have no SQL, and joining a NULL would turn their whole line into NULL,
    // hence the ifnull.
    return texts(pool,
                 QStringLiteral("SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_master "
                                "ORDER BY type, name"));
}

} // namespace SchemaTestSupport
