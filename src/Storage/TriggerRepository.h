#pragma once

#include "Models/Trigger.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/DatabasePool.h"
#include "Utilities/Expected.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

// Reads and writes of the `triggers` table, and the fire locks of `trigger_fire_locks`. A value
// holding the library's pool; copies share it. Every operation blocks until its one read or write
// has ended. Rows whose id is not an identifier are left out of lists and read as none, with one
// log line each.
class TriggerRepository {
public:
    explicit TriggerRepository(std::shared_ptr<DatabasePool> pool) : m_pool(std::move(pool)) {}

    // Newest first. With a prompt id, only the triggers whose prompt list names it (a trigger whose
    // first-prompt column alone names it is left out).
    Expected<QList<Trigger>, DatabaseError> fetchAllTriggers(const std::optional<QUuid> &promptID = {}) const;
    Expected<std::optional<Trigger>, DatabaseError> fetchTrigger(const QUuid &id) const;
    // Stores the prompt list without repeats, its first entry as promptID (an empty list keeps
    // promptID). No time stamp is changed.
    Expected<void, DatabaseError> saveTrigger(const Trigger &trigger) const;
    Expected<void, DatabaseError> deleteTrigger(const QUuid &id) const;

    // What a claim on one file's fire lock came to.
    enum class FireLockClaim {
        taken,   // it was free or its previous lock had expired
        held,    // another lock holds it
        notTried // the batch had taken as many locks as it was allowed before this file
    };

    // Claims the trigger's locks on `filePaths` in order, each from `now` for `lifetimeMilliseconds`
    // (at least 1 ms), in one write (one sweep of expired locks, one commit), until `maxLocks` are
    // taken: the files after that are not tried. A file is taken when it was free or its previous
    // lock had expired, and held while another lock holds it. Paths are made absolute against the
    // current folder and "." and ".." resolved without touching the disk, so spellings of one path
    // share one lock. One claim per path, in the order given; a second spelling of a path in the
    // list finds it held.
    Expected<QList<FireLockClaim>, DatabaseError>
    acquireFireLocks(const QUuid &triggerID, const QStringList &filePaths, qint64 lifetimeMilliseconds,
                     const QDateTime &now, qint64 maxLocks) const;
    // Gives back, in one write, the trigger's locks on `filePaths` that were taken at `takenAt` and
    // started nothing. A lock taken again since (the first one had expired) is another firing's and
    // stays.
    Expected<void, DatabaseError> releaseFireLocks(const QUuid &triggerID, const QStringList &filePaths,
                                                   const QDateTime &takenAt) const;

    // The form of a path that names its lock.
    static QString standardizedPath(const QString &filePath);

private:
    std::shared_ptr<DatabasePool> m_pool;
};
