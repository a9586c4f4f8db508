#pragma once

// A library file with the whole schema migrated, in a throw-away folder, and the small SQL helpers
// tests use to look into it. Files are unkeyed: a keyed connection costs about 0.1 s to open.
// Header-only; a test that includes it links vc_storage.
#include "Storage/AppDatabase.h"
#include "Storage/Sql/DatabasePool.h"
#include "Storage/Sql/RecordOperations.h"
#include "support/ResultText.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace LibrarySql {

// An unkeyed pool. Commits skip the disk flush: these files are thrown away, and a migration is
// many commits.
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

inline bool migrate(DatabasePool &pool, const std::optional<QString> &upTo = std::nullopt)
{
    const DatabaseMigrator migrator = AppDatabase::migrator();
    auto done = upTo ? migrator.migrate(pool, *upTo) : migrator.migrate(pool);
    if (!done)
        qWarning("migration failed: %s", why(done));
    return bool(done);
}

} // namespace LibrarySql

class MigratedLibrary {
public:
    MigratedLibrary()
    {
        QVERIFY(m_folder.isValid());
        pool = LibrarySql::openPool(m_folder.filePath(QStringLiteral("library.sqlite")));
        if (!LibrarySql::migrate(*pool))
            qFatal("the library schema did not migrate");
    }

    QString folder() const { return m_folder.path(); }
    QString filePath() const { return m_folder.filePath(QStringLiteral("library.sqlite")); }

    bool exec(const QString &sql, const SqlArguments &arguments = {})
    {
        return LibrarySql::exec(*pool, sql, arguments);
    }
    QStringList texts(const QString &sql, const SqlArguments &arguments = {})
    {
        return LibrarySql::texts(*pool, sql, arguments);
    }
    qint64 integer(const QString &sql, const SqlArguments &arguments = {})
    {
        return LibrarySql::integer(*pool, sql, arguments);
    }

    template <class Record> bool insert(const Record &record)
    {
        auto inserted =
            pool->write([&](DatabaseConnection &db) { return RecordOperations::insert(db, record); });
        if (!inserted)
            qWarning("insert failed: %s", why(inserted));
        return bool(inserted);
    }

    std::shared_ptr<DatabasePool> pool;

private:
    QTemporaryDir m_folder;
};
