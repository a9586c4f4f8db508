#pragma once

// Helpers for tests that look at the library schema on real files.
#include "ResultText.h"
#include "Storage/AppDatabase.h"
#include "Storage/Sql/DatabasePool.h"

#include <QStringList>
#include <QTest>

namespace SchemaTestSupport {

// An unkeyed pool. Commits skip the disk flush: these files are thrown away, and a migration is 29
// commits.
inline std::shared_ptr<DatabasePool> openPool(const QString &path)
{
    DatabasePool::Configuration configuration;
    configuration.prepare = [](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        if (auto prepared = DatabaseConnection::prepare(db, std::nullopt); !prepared)
            return prepared;
        return db.execute(QStringLiteral("PRAGMA synchronous = OFF"));
    };
    auto pool = DatabasePool::open(path, configuration);
    if (!pool)
        qFatal("cannot open %s: %s", qPrintable(path), qPrintable(pool.error().description()));
    return *pool;
}

// Runs SQL on the writer inside one transaction; the test fails on an error.
inline bool exec(DatabasePool &pool, const QString &sql, const SqlArguments &arguments = {})
{
    auto done = pool.write([&](DatabaseConnection &db) { return db.execute(sql, arguments); });
    if (!done)
        qWarning("%s", why(done));
    return bool(done);
}

inline QStringList texts(DatabasePool &pool, const QString &sql, const SqlArguments &arguments = {})
{
    auto values = pool.read([&](DatabaseConnection &db) { return db.fetchTexts(sql, arguments); });
    if (!values)
        qWarning("%s", why(values));
    return values ? *values : QStringList{QStringLiteral("<error>")};
}

inline qint64 integer(DatabasePool &pool, const QString &sql, const SqlArguments &arguments = {})
{
    auto value = pool.read([&](DatabaseConnection &db) { return db.fetchInteger(sql, arguments); });
    if (!value)
        qWarning("%s", why(value));
    return value ? value->value_or(-1) : -2;
}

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
        if (const auto fallback = r.optionalText(QStringLiteral("dflt_value")))
            text += QLatin1String(" DEFAULT ") + *fallback;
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
            auto info = db.fetchRows(QStringLiteral("SELECT name, \"desc\", coll FROM pragma_index_xinfo(?) "
                                                    "WHERE key = 1 ORDER BY seqno"),
                                     {name});
            if (!unique || !info)
                return unexpected(unique ? info.error() : unique.error());
            QStringList keyColumns;
            for (const Row &column : *info) {
                RowReader r(column);
                QString text = r.text(QStringLiteral("name"));
                if (r.text(QStringLiteral("coll")) != QLatin1String("BINARY"))
                    text += QLatin1String(" COLLATE ") + r.text(QStringLiteral("coll"));
                if (r.integer(QStringLiteral("desc")))
                    text += QLatin1String(" DESC");
                keyColumns.append(text);
            }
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
    return texts(pool,
                 QStringLiteral("SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_master "
                                "ORDER BY type, name"));
}

inline bool migrate(DatabasePool &pool, const std::optional<QString> &upTo = std::nullopt)
{
    const DatabaseMigrator migrator = AppDatabase::migrator();
    auto done = upTo ? migrator.migrate(pool, *upTo) : migrator.migrate(pool);
    if (!done)
        qWarning("migration failed: %s", why(done));
    return bool(done);
}

} // namespace SchemaTestSupport
