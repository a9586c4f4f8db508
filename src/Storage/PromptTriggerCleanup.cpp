/*
 * Strips a set of prompt ids from the stored triggers, on the caller's connection. It loads every
 * trigger row, filters its prompt list, then deletes, rewrites or leaves the row. The first
 * database error ends the pass with earlier rows already changed, so undoing those rests with the
 * caller's transaction.
 */
#include "Storage/PromptTriggerCleanup.h"

#include "Models/Trigger.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/TriggerRecord.h"

namespace PromptTriggerCleanup {

Expected<void, DatabaseError> removePromptIDsFromTriggers(DatabaseConnection &db,
                                                          const QSet<QUuid> &promptIDs)
{
    if (promptIDs.isEmpty())
        return {};
    auto records = RecordOperations::fetchAll<TriggerRecord>(db);
    if (!records)
        return unexpected(std::move(records.error()));
    for (const TriggerRecord &record : std::as_const(*records)) {
        auto converted = record.makeTrigger();
        // A row that cannot become a trigger is logged and left as stored; it does not stop the
        // cleanup of the others.
        if (!converted) {
            converted.error().log();
            continue;
        }
        Trigger trigger = std::move(*converted);
        const QList<QUuid> unique = Trigger::uniquePromptIDs(trigger.promptIDs);
        QList<QUuid> remaining;
        for (const QUuid &id : unique) {
            if (!promptIDs.contains(id))
                remaining.append(id);
        }
        // Compared with the list without repeats: [A, A, B] counts as 2, so removing an unrelated
        // id leaves 2 and writes nothing, while removing B leaves 1 and goes on.
        if (remaining.size() == unique.size())
            continue;
        if (remaining.isEmpty()) {
            auto deleted = RecordOperations::deleteAll<TriggerRecord>(
                db, RecordQuery().filter(QStringLiteral("id"), record.id));
            if (!deleted)
                return unexpected(std::move(deleted.error()));
            continue;
        }
        trigger.setLinkedPromptIDs(remaining);
        TriggerRecord updated(trigger);
        // Addressed by the row's own id text, whatever form it was stored in.
        updated.id = record.id;
        if (auto saved = RecordOperations::save(db, updated); !saved)
            return saved;
    }
    return {};
}

} // namespace PromptTriggerCleanup
