/*
 * Brings a database file's schema up to date by running the registered steps that its bookkeeping
 * table does not list. The pool overloads borrow the writer and hand over to the connection
 * overload, which reads the recorded identifiers once and walks the list in registration order.
 * Each pending step then goes through runMigration, which commits the step and its identifier
 * together. The first error ends the walk and is returned to the caller.
 */
#include "Storage/Sql/DatabaseMigrator.h"

#include "Storage/Sql/RecordQuery.h"

#include <QSet>

#include <sqlite3.h>

// Identifiers must be unique, which is not checked here. On a new file a second step with the same
// name would run, then fail on the table's primary key and be rolled back.
void DatabaseMigrator::registerMigration(const QString &identifier, Step step)
{
    m_migrations.append({identifier, std::move(step)});
}

QStringList DatabaseMigrator::identifiers() const
{
    QStringList identifiers;
    for (const Migration &migration : m_migrations)
        identifiers.append(migration.identifier);
    return identifiers;
}

// The pool's ordinary write opens a transaction, which the connection overload refuses.
Expected<void, DatabaseError> DatabaseMigrator::migrate(const DatabasePool &pool) const
{
    return pool.writeWithoutTransaction([this](DatabaseConnection &db) { return migrate(db); });
}

Expected<void, DatabaseError> DatabaseMigrator::migrate(const DatabasePool &pool, const QString &upTo) const
{
    return pool.writeWithoutTransaction([this, &upTo](DatabaseConnection &db) { return migrate(db, upTo); });
}

Expected<QStringList, DatabaseError> DatabaseMigrator::appliedIdentifiers(DatabaseConnection &db)
{
    auto exists = db.fetchInteger(
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
        {QString::fromLatin1(bookkeepingTableName)});
    if (!exists)
        return unexpected(std::move(exists.error()));
    // A file that was never migrated has no bookkeeping table, and selecting from it would be an
    // error rather than an empty list.
    if (exists->value_or(0) == 0)
        return QStringList();
    return db.fetchTexts(QLatin1String("SELECT identifier FROM ") +
                         quotedIdentifier(QString::fromLatin1(bookkeepingTableName)));
}

Expected<void, DatabaseError> DatabaseMigrator::migrate(DatabaseConnection &db,
                                                        const std::optional<QString> &upTo) const
{
    // Checked before anything is written. With an unknown name the loop below would never reach
    // its break and would run every migration.
    if (upTo && !identifiers().contains(*upTo))
        return unexpected(DatabaseError::misuse(QStringLiteral("no migration named %1").arg(*upTo)));
    if (db.isInsideTransaction())
        return unexpected(
            DatabaseError::misuse(QStringLiteral("migrations cannot run inside a transaction")));

    const QString table = quotedIdentifier(QString::fromLatin1(bookkeepingTableName));
    // Created outside the migrations' transactions, so the table stays even when the first
    // migration fails.
    if (auto created = db.execute(QLatin1String("CREATE TABLE IF NOT EXISTS ") + table +
                                  QLatin1String(" (identifier TEXT NOT NULL PRIMARY KEY)"));
        !created)
        return created;
    auto applied = db.fetchTexts(QLatin1String("SELECT identifier FROM ") + table);
    if (!applied)
        return unexpected(std::move(applied.error()));
    const QSet<QString> done(applied->cbegin(), applied->cend());

    bool noticed = false;
    for (const Migration &migration : m_migrations) {
        if (!done.contains(migration.identifier)) {
            if (!noticed && m_beforeFirstPending)
                m_beforeFirstPending();
            noticed = true;
            if (auto ran = runMigration(db, migration); !ran)
                return ran;
        }
        // Tested for applied migrations too: with a, b and c registered, a and b recorded and upTo
        // b, the loop stops at b and c does not run.
        if (upTo && migration.identifier == *upTo)
            break;
    }
    return {};
}

Expected<void, DatabaseError> DatabaseMigrator::runMigration(DatabaseConnection &db,
                                                             const Migration &migration) const
{
    // The pragma has no effect inside a transaction, so it is switched before BEGIN.
    auto enforced = db.fetchInteger(QStringLiteral("PRAGMA foreign_keys"));
    if (!enforced)
        return unexpected(std::move(enforced.error()));
    // With enforcement on, dropping a parent table deletes its rows first, which can cascade into
    // child tables while a step rebuilds the parent.
    if (enforced->value_or(0) != 0) {
        if (auto off = db.execute(QStringLiteral("PRAGMA foreign_keys = OFF")); !off)
            return off;
    }

    auto inTransaction = [&]() -> Expected<void, DatabaseError> {
        // IMMEDIATE takes the write lock now, so a competing writer is met before the step has
        // done any work.
        if (auto begun = db.execute(QStringLiteral("BEGIN IMMEDIATE")); !begun)
            return begun;
        // The step must leave this transaction open, because the record, the check and the commit
        // below rely on it.
        if (auto stepped = migration.step(db); !stepped)
            return stepped;
        // Recorded in the step's own transaction, so a schema change is never kept without its
        // identifier, nor the identifier without the change.
        if (auto recorded = db.execute(QLatin1String("INSERT INTO ") +
                                           quotedIdentifier(QString::fromLatin1(bookkeepingTableName)) +
                                           QLatin1String(" (identifier) VALUES (?)"),
                                       {migration.identifier});
            !recorded)
            return recorded;
        // Returns one row per violation, with the child table's name in the first column. It looks
        // at the whole database, so violations that were there before the step also fail the
        // migration.
        auto violations = db.fetchRows(QStringLiteral("PRAGMA foreign_key_check"));
        if (!violations)
            return unexpected(std::move(violations.error()));
        if (!violations->isEmpty()) {
            const Row &first = violations->constFirst();
            const QString table =
                first.count() > 0 && first.value(0).textValue() ? *first.value(0).textValue() : QString();
            return unexpected(DatabaseError::fromCode(
                SQLITE_CONSTRAINT_FOREIGNKEY,
                QStringLiteral("FOREIGN KEY constraint failed in table %1 after migration %2 (%3 violations)")
                    .arg(table, migration.identifier)
                    .arg(violations->size())));
        }
        return db.execute(QStringLiteral("COMMIT"));
    };

    auto result = inTransaction();
    if (!result && db.isInsideTransaction())
        (void)db.execute(QStringLiteral("ROLLBACK"));
    // Enforcement is always switched back on, after a failure too.
    if (auto on = db.execute(QStringLiteral("PRAGMA foreign_keys = ON")); !on && result)
        return on;
    return result;
}
