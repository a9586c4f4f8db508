#pragma once

#include "Storage/Sql/DatabaseConnection.h"
#include "Storage/Sql/DatabaseError.h"
#include "Utilities/Expected.h"

#include <QSet>
#include <QUuid>

// Keeps folder triggers pointing at existing prompts when prompts are deleted. Runs inside the
// deleting write, before the prompts go: the database cascade only follows a trigger's first prompt.
namespace PromptTriggerCleanup {

// Takes the ids out of every trigger's prompt list. A trigger left with prompts is saved with the
// remaining list (its first entry as promptID); a trigger left with none is deleted; a trigger
// that names none of the ids is not written, even when its stored list has repeats.
Expected<void, DatabaseError> removePromptIDsFromTriggers(DatabaseConnection &db,
                                                          const QSet<QUuid> &promptIDs);

} // namespace PromptTriggerCleanup
