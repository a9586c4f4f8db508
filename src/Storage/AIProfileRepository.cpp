/*
 * Runs the queries behind AI profiles and moves typed API keys out of the settings on the way. The
 * list and single-profile reads end in moveAPIKeysToKeychain(), which may write, so a read can
 * also fail because of its write. Saving calls the key store before the database and deleting
 * calls it after, so a failure in between leaves a key without a row rather than a row whose key
 * is gone. Statements that belong together share one closure passed to the pool.
 */
#include "Storage/AIProfileRepository.h"

#include "Storage/AIProfileRecord.h"
#include "Storage/RecordValues.h"
#include "Storage/Sql/RecordOperations.h"
#include "Utilities/UuidText.h"

namespace {

const QString idColumn = QStringLiteral("id");

} // namespace

Expected<QList<AIProfile>, DatabaseError> AIProfileRepository::fetchAllAIProfiles() const
{
    auto profiles = RecordValues::fetchValues(*m_pool, RecordQuery().orderByLocalized(QStringLiteral("name")),
                                              &AIProfileRecord::makeProfile);
    if (!profiles)
        return unexpected(std::move(profiles.error()));
    // A failed write-back fails the whole fetch, although the rows were read.
    return moveAPIKeysToKeychain(*profiles);
}

Expected<std::optional<AIProfile>, DatabaseError> AIProfileRepository::fetchProfile(const QUuid &id) const
{
    return fetchSingle(RecordQuery().filter(idColumn, UuidText::format(id)));
}

Expected<std::optional<AIProfile>, DatabaseError> AIProfileRepository::fetchDefaultProfile() const
{
    return fetchSingle(RecordQuery().filterTrue(QStringLiteral("isDefault")));
}

Expected<std::optional<AIProfile>, DatabaseError>
AIProfileRepository::fetchSingle(const RecordQuery &query) const
{
    // Two layers come back: the outer one holds a database error, the inner one is empty when no
    // row matched or the row's id is unreadable. An empty result is a success.
    auto profile = RecordValues::fetchValue(*m_pool, query, &AIProfileRecord::makeProfile);
    if (!profile)
        return unexpected(std::move(profile.error()));
    if (!*profile)
        return std::optional<AIProfile>();
    auto moved = moveAPIKeysToKeychain({**profile});
    if (!moved)
        return unexpected(std::move(moved.error()));
    // The list passed in has one element and the result has the same length, so first() has
    // something to return.
    return std::optional<AIProfile>(moved->first());
}

Expected<void, DatabaseError> AIProfileRepository::saveProfile(const AIProfile &profile) const
{
    // Works on a copy: the caller's profile keeps its typed key and old updatedAt, and has to be
    // fetched again to show what was stored.
    AIProfile stored = m_keys->storingAPIKeyInKeychain(profile);
    stored.updatedAt = QDateTime::currentDateTimeUtc();
    const AIProfileRecord record(stored);
    return m_pool->write([&](DatabaseConnection &db) { return RecordOperations::save(db, record); });
}

Expected<void, DatabaseError> AIProfileRepository::makeDefaultProfile(const QUuid &id) const
{
    const QString idText = UuidText::format(id);
    return m_pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        // Without this test an unknown id would leave the library with no default profile at all.
        auto count =
            db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM ai_profiles WHERE id = ?"), {idText});
        if (!count)
            return unexpected(std::move(count.error()));
        // An unknown id counts as success, so the caller cannot tell from the result that nothing
        // changed.
        if (count->value_or(0) == 0)
            return {};
        // After this step at most the chosen profile is still marked. With A as default and B
        // chosen, A drops to 0 here and B becomes 1 below; only B gets a new updatedAt, as this
        // statement leaves that column alone.
        if (auto cleared =
                db.execute(QStringLiteral("UPDATE ai_profiles SET isDefault = 0 WHERE id <> ?"), {idText});
            !cleared)
            return cleared;
        return db.execute(QStringLiteral("UPDATE ai_profiles SET isDefault = 1, updatedAt = ? WHERE id = ?"),
                          {QDateTime::currentDateTimeUtc(), idText});
    });
}

Expected<AIProfileRepository::DeletionImpact, DatabaseError>
AIProfileRepository::deletionImpact(const QUuid &id) const
{
    const QString idText = UuidText::format(id);
    struct Read {
        qint64 count = 0;
        std::optional<AIProfileRecord> replacement;
    };
    // Both queries run in one read, and the record is turned into a profile only after it has
    // ended.
    auto read = m_pool->read([&](DatabaseConnection &db) -> Expected<Read, DatabaseError> {
        auto count = db.fetchInteger(
            QStringLiteral("SELECT COUNT(*) FROM prompts WHERE defaultAIProfileID = ?"), {idText});
        if (!count)
            return unexpected(std::move(count.error()));
        // Leaves out the profile itself, as deleteProfile() does: when the sole default is the one
        // to delete, there is no replacement to show.
        auto replacement = RecordOperations::fetchOne<AIProfileRecord>(
            db, RecordQuery().filterTrue(QStringLiteral("isDefault")).filterNot(idColumn, idText));
        if (!replacement)
            return unexpected(std::move(replacement.error()));
        return Read{count->value_or(0), std::move(*replacement)};
    });
    if (!read)
        return unexpected(std::move(read.error()));
    return DeletionImpact{read->count,
                          RecordValues::valueOf(read->replacement, &AIProfileRecord::makeProfile)};
}

Expected<void, DatabaseError> AIProfileRepository::deleteProfile(const QUuid &id) const
{
    const QString idText = UuidText::format(id);
    auto deleted = m_pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        // With A as the only default, deleting B gives A here and B's prompts move to A. Deleting
        // A finds no other default, so A's prompts end up with none.
        auto replacement = db.fetchText(
            QStringLiteral("SELECT id FROM ai_profiles WHERE isDefault = 1 AND id <> ? LIMIT 1"), {idText});
        if (!replacement)
            return unexpected(std::move(replacement.error()));
        // Runs before the row is removed, so no prompt is left naming a deleted profile. An id no
        // prompt uses updates nothing, which is no error.
        if (auto moved = db.execute(
                QStringLiteral(
                    "UPDATE prompts SET defaultAIProfileID = ?, updatedAt = ? WHERE defaultAIProfileID = ?"),
                {SqlValue(*replacement), QDateTime::currentDateTimeUtc(), idText});
            !moved)
            return moved;
        // Matching no row is not treated as a failure; the key is then deleted all the same, which
        // the key store accepts even if there is none.
        auto removed =
            RecordOperations::deleteAll<AIProfileRecord>(db, RecordQuery().filter(idColumn, idText));
        if (!removed)
            return unexpected(std::move(removed.error()));
        return {};
    });
    if (!deleted)
        return deleted;
    m_keys->deleteStoredAPIKey(id);
    return {};
}

Expected<QList<AIProfile>, DatabaseError>
AIProfileRepository::moveAPIKeysToKeychain(const QList<AIProfile> &profiles) const
{
    QList<AIProfile> result;
    result.reserve(profiles.size());
    QList<AIProfileRecord> changed;
    for (const AIProfile &profile : profiles) {
        // The key store is called for each profile before the write begins, so the database is not
        // held while it works.
        AIProfile stored = m_keys->storingAPIKeyInKeychain(profile);
        // A difference in the settings is the sign that a key was moved. Of three profiles with
        // one typed key, one record is saved and three profiles are returned. A profile whose key
        // could not be stored comes back unchanged, is not written, and is tried again at the next
        // fetch.
        if (stored.config != profile.config)
            changed.append(AIProfileRecord(stored));
        result.append(std::move(stored));
    }
    if (changed.isEmpty())
        return result;
    auto written = m_pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        for (const AIProfileRecord &record : std::as_const(changed)) {
            if (auto saved = RecordOperations::save(db, record); !saved)
                return saved;
        }
        return {};
    });
    // The keys moved above stay in the key store; only the database write is reported as failed.
    if (!written)
        return unexpected(std::move(written.error()));
    return result;
}
