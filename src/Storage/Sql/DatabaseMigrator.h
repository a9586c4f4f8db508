#pragma once

#include "Storage/Sql/DatabaseConnection.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/DatabasePool.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Named schema migrations, each run at most once per database file, in registration order.
// Applied identifiers are kept in the table `schema_migrations` (one TEXT NOT NULL PRIMARY KEY
// column `identifier`), created when missing. Files written by the application depend on that name:
// never change it.
//
// Each migration runs in its own transaction with foreign-key enforcement off; before the commit
// "PRAGMA foreign_key_check" must report nothing. A failure rolls that migration back, leaves its
// identifier unrecorded and stops the run; migrations committed before it stay applied.
class DatabaseMigrator {
public:
    static constexpr const char *bookkeepingTableName = "schema_migrations";

    using Step = std::function<Expected<void, DatabaseError>(DatabaseConnection &)>;

    void registerMigration(const QString &identifier, Step step);
    QStringList identifiers() const;
    // Called once, on the migrating thread, before the first migration the file has not had runs:
    // the opening will take longer than usual.
    void setBeforeFirstPending(std::function<void()> notice) { m_beforeFirstPending = std::move(notice); }

    // Runs every migration not yet recorded, on the pool's writer, outside any write transaction.
    Expected<void, DatabaseError> migrate(const DatabasePool &pool) const;
    // The same, stopping after the migration `upTo` (which must be registered).
    Expected<void, DatabaseError> migrate(const DatabasePool &pool, const QString &upTo) const;
    // The same on one connection, which must not be inside a transaction.
    Expected<void, DatabaseError> migrate(DatabaseConnection &db,
                                          const std::optional<QString> &upTo = std::nullopt) const;

    // The identifiers recorded in the file (empty when the bookkeeping table does not exist).
    static Expected<QStringList, DatabaseError> appliedIdentifiers(DatabaseConnection &db);

private:
    struct Migration {
        QString identifier;
        Step step;
    };
    Expected<void, DatabaseError> runMigration(DatabaseConnection &db, const Migration &migration) const;

    QList<Migration> m_migrations;
    std::function<void()> m_beforeFirstPending;
};
