#pragma once

#include "Models/AIProfile.h"
#include "Storage/AIProfileKeyStorage.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/DatabasePool.h"
#include "Storage/Sql/RecordQuery.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QUuid>

#include <memory>
#include <optional>

// Reads and writes of the `ai_profiles` table. A value holding the library's pool and the store of
// API keys; copies share both. Every operation blocks until its database access has ended; the
// key store is used on the calling thread, outside any database access.
//
// Every profile read (all but the deletion impact) moves a typed "apiKey" out of the library into
// the key store and writes the changed rows back, so callers get profiles whose keys live outside
// the database whenever the store accepts them. Rows whose id is not an identifier are left out
// of lists and read as none, with one log line each.
class AIProfileRepository {
public:
    struct DeletionImpact {
        // Prompts whose default profile is the one to delete.
        qint64 assignedPromptCount = 0;
        // Another profile marked default: those prompts move to it; none leaves them without one.
        std::optional<AIProfile> defaultProfile;

        bool operator==(const DeletionImpact &) const = default;
    };

    AIProfileRepository(std::shared_ptr<DatabasePool> pool, std::shared_ptr<AIProfileKeyStorage> keys)
        : m_pool(std::move(pool)), m_keys(std::move(keys))
    {
    }

    // By name under the user's locale, letter case ignored.
    Expected<QList<AIProfile>, DatabaseError> fetchAllAIProfiles() const;
    Expected<std::optional<AIProfile>, DatabaseError> fetchProfile(const QUuid &id) const;
    // The first profile marked default, or none.
    Expected<std::optional<AIProfile>, DatabaseError> fetchDefaultProfile() const;
    // Stores a typed key first (it stays stored when the write fails), stamps updatedAt, then
    // inserts or updates the row. Other profiles' default flags are left alone.
    Expected<void, DatabaseError> saveProfile(const AIProfile &profile) const;
    // Makes the profile the only default and stamps it. An id without a row changes nothing.
    Expected<void, DatabaseError> makeDefaultProfile(const QUuid &id) const;
    Expected<DeletionImpact, DatabaseError> deletionImpact(const QUuid &id) const;
    // Moves the profile's prompts to another default profile (or to none), deletes the row, and
    // only after the commit deletes the profile's stored key.
    Expected<void, DatabaseError> deleteProfile(const QUuid &id) const;
    // Passes every profile through the key store and saves, in one write, those whose settings
    // changed; updatedAt is left as it was. No write when nothing changed. Same length and order.
    Expected<QList<AIProfile>, DatabaseError> moveAPIKeysToKeychain(const QList<AIProfile> &profiles) const;

private:
    Expected<std::optional<AIProfile>, DatabaseError> fetchSingle(const RecordQuery &query) const;

    std::shared_ptr<DatabasePool> m_pool;
    std::shared_ptr<AIProfileKeyStorage> m_keys;
};
