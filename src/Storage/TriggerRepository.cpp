/*
 * Loads, saves and deletes triggers through the connection pool, and keeps short-lived locks that
 * stop a trigger from firing twice for one file. A lock is a table row keyed by trigger and
 * cleaned path, with a creation and an expiry time. acquireFireLocks() clears expired rows and
 * then tries to insert new ones; releaseFireLocks() deletes them again and needs the same time
 * that was passed as `now` when they were taken.
 */
#include "Storage/TriggerRepository.h"

#include "Storage/RecordValues.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/TriggerRecord.h"
#include "Utilities/UuidText.h"

#include <QDir>

#include <algorithm>

namespace {

const QString idColumn = QStringLiteral("id");

// One lock per trigger and file.
QString fireLockKey(const QString &triggerText, const QString &standardizedPath)
{
    return triggerText + QLatin1Char('|') + standardizedPath;
}

} // namespace

Expected<QList<Trigger>, DatabaseError>
TriggerRepository::fetchAllTriggers(const std::optional<QUuid> &promptID) const
{
    auto fetched = RecordValues::fetchValues(
        *m_pool, RecordQuery().orderBy(QStringLiteral("createdAt"), RecordQuery::Order::descending),
        &TriggerRecord::makeTrigger);
    if (!fetched)
        return unexpected(std::move(fetched.error()));
    QList<Trigger> triggers = std::move(*fetched);
    // The prompt list is JSON text inside one column, so matching runs on the decoded triggers
    // after they have been loaded. Removing entries keeps the newest-first order.
    if (promptID) {
        triggers.removeIf([&](const Trigger &trigger) {
            return !Trigger::uniquePromptIDs(trigger.promptIDs).contains(*promptID);
        });
    }
    return triggers;
}

Expected<std::optional<Trigger>, DatabaseError> TriggerRepository::fetchTrigger(const QUuid &id) const
{
    return RecordValues::fetchValue(*m_pool, RecordQuery().filter(idColumn, UuidText::format(id)),
                                    &TriggerRecord::makeTrigger);
}

Expected<void, DatabaseError> TriggerRepository::saveTrigger(const Trigger &trigger) const
{
    Trigger copy = trigger;
    copy.promptIDs = Trigger::uniquePromptIDs(copy.promptIDs);
    // Keeps the single prompt in step with the list's first entry. With an empty list the
    // trigger's own promptID stays.
    if (!copy.promptIDs.isEmpty())
        copy.promptID = copy.promptIDs.first();
    const TriggerRecord record(copy);
    return m_pool->write([&](DatabaseConnection &db) { return RecordOperations::save(db, record); });
}

Expected<void, DatabaseError> TriggerRepository::deleteTrigger(const QUuid &id) const
{
    return m_pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        auto deleted = RecordOperations::deleteAll<TriggerRecord>(
            db, RecordQuery().filter(idColumn, UuidText::format(id)));
        if (!deleted)
            return unexpected(std::move(deleted.error()));
        // Success says that the delete ran, not that a trigger with this id was there.
        return {};
    });
}

// With the working directory /home/u, "a/../b.png" becomes "/home/u/b.png". A relative path
// therefore needs the same working directory at release as at acquisition, or the keys differ.
QString TriggerRepository::standardizedPath(const QString &filePath)
{
    // Resolved as text: the file may be gone already, and links must not change which lock is taken.
    return QDir::cleanPath(QDir::current().absoluteFilePath(filePath));
}

Expected<QList<TriggerRepository::FireLockClaim>, DatabaseError>
TriggerRepository::acquireFireLocks(const QUuid &triggerID, const QStringList &filePaths,
                                    qint64 lifetimeMilliseconds, const QDateTime &now, qint64 maxLocks) const
{
    const QString triggerText = UuidText::format(triggerID);
    // At least one millisecond, because the sweep removes rows with expiresAt <= now: with a
    // lifetime of 0 a second call at the same time would delete the lock and take it again.
    const QDateTime expiry = now.addMSecs(std::max<qint64>(lifetimeMilliseconds, 1));
    return m_pool->write([&](DatabaseConnection &db) -> Expected<QList<FireLockClaim>, DatabaseError> {
        QList<FireLockClaim> claims;
        claims.reserve(filePaths.size());
        // Expired rows of whatever trigger go first. If they stayed, the insert below would be
        // ignored and a lapsed lock would still count as held.
        if (auto swept =
                db.execute(QStringLiteral("DELETE FROM trigger_fire_locks WHERE expiresAt <= ?"), {now});
            !swept)
            return unexpected(std::move(swept.error()));
        qint64 taken = 0;
        for (const QString &filePath : filePaths) {
            // The limit counts locks taken, not files looked at. With maxLocks 1 and a first file
            // that is held, the second can still be taken and the third is notTried. The result
            // keeps one claim per path, in the order given.
            if (taken >= maxLocks) {
                claims.append(FireLockClaim::notTried);
                continue;
            }
            const QString path = standardizedPath(filePath);
            if (auto inserted =
                    db.execute(QStringLiteral("INSERT OR IGNORE INTO trigger_fire_locks\n"
                                              "(dedupeKey, triggerID, inputPath, createdAt, expiresAt)\n"
                                              "VALUES (?, ?, ?, ?, ?)"),
                               {fireLockKey(triggerText, path), triggerText, path, now, expiry});
                !inserted)
                return unexpected(std::move(inserted.error()));
            // OR IGNORE reports no error when the row clashes with an existing one, so the count
            // tells the cases apart: 1 for a new lock, 0 for a held one. It covers the
            // connection's latest insert, update or delete, so no other such statement may come
            // between.
            auto added = db.fetchInteger(QStringLiteral("SELECT changes()"));
            if (!added)
                return unexpected(std::move(added.error()));
            const bool isTaken = added->has_value() && **added > 0;
            taken += isTaken ? 1 : 0;
            claims.append(isTaken ? FireLockClaim::taken : FireLockClaim::held);
        }
        return claims;
    });
}

Expected<void, DatabaseError> TriggerRepository::releaseFireLocks(const QUuid &triggerID,
                                                                  const QStringList &filePaths,
                                                                  const QDateTime &takenAt) const
{
    if (filePaths.isEmpty())
        return {};
    const QString triggerText = UuidText::format(triggerID);
    return m_pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        for (const QString &filePath : filePaths) {
            // Matching createdAt protects a later holder: if this lock expired and was taken again
            // at another time, the key is the same but the new row stays. A lock that is already
            // gone deletes nothing and is no error.
            if (auto deleted = db.execute(
                    QStringLiteral("DELETE FROM trigger_fire_locks WHERE dedupeKey = ? AND createdAt = ?"),
                    {fireLockKey(triggerText, standardizedPath(filePath)), takenAt});
                !deleted)
                return unexpected(std::move(deleted.error()));
        }
        return {};
    });
}
