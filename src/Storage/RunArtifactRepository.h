#pragma once

#include "Models/RunArtifact.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/DatabasePool.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QUuid>

#include <memory>

// The records of runs' artifacts (`run_artifacts`); the files belong to the artifact store and the
// rows go with their run. A value holding the library's pool; copies share it. Rows whose ids are
// not identifiers are left out, with one log line each.
class RunArtifactRepository {
public:
    explicit RunArtifactRepository(std::shared_ptr<DatabasePool> pool) : m_pool(std::move(pool)) {}

    // Oldest first.
    Expected<QList<RunArtifact>, DatabaseError> fetchArtifacts(const QUuid &runID) const;
    // The artifacts of all these runs in one list, oldest first; no read for an empty list. Read
    // in chunks inside one read, so any number of runs stays below SQLite's parameter limit.
    Expected<QList<RunArtifact>, DatabaseError> fetchArtifactsForRuns(const QList<QUuid> &runIDs) const;
    // Updates the row with the artifact's id, or inserts it.
    Expected<void, DatabaseError> saveArtifact(const RunArtifact &artifact) const;

    // Ids per IN list.
    static constexpr qsizetype chunkSize = 500;

private:
    std::shared_ptr<DatabasePool> m_pool;
};
