#pragma once

#include "Storage/Sql/DatabaseConnection.h"
#include "Storage/Sql/DatabaseError.h"
#include "Utilities/Expected.h"

// The data steps of the schema migrations that rewrite rows. Each runs inside its migration's
// transaction and never touches updatedAt.
namespace MigrationDataRewrites {

// "v13_trigger_multiple_prompts": every trigger's promptIDs becomes the JSON array of its promptID.
Expected<void, DatabaseError> fillTriggerPromptIDs(DatabaseConnection &db);

// "v16_ai_profile_default": when no profile is the default, the first by NOCASE name becomes it.
Expected<void, DatabaseError> chooseDefaultAIProfile(DatabaseConnection &db);

// "v22_prompt_chain_code": every prompt gets a valid code, unique among the codes given before it in
// creation order; an invalid or repeated code becomes the next free "prompt-<n>".
Expected<void, DatabaseError> assignPromptChainCodes(DatabaseConnection &db);

// "v26_prompt_title_codes": valid, non-generated codes are kept and locked; the others become the
// slug of the prompt's name (unique, unlocked). References to renamed codes in prompt texts follow.
Expected<void, DatabaseError> assignPromptTitleCodes(DatabaseConnection &db);

// "v27_snippet_title_codes": an empty title takes the identifier; identifiers and keys are
// lower-cased (ASCII, as SQLite's lower() does). Where two keys would become equal, the later row
// (by rowid) takes the first free "-<n>" variant instead of failing.
Expected<void, DatabaseError> lowerSnippetIdentifiers(DatabaseConnection &db);

// "v32_run_full_error_message": an error message longer than RunErrorMessage allows keeps its
// beginning, and the whole text moves to fullErrorMessage. Only the runs with such a message are
// read and written, one at a time.
Expected<void, DatabaseError> boundRunErrorMessages(DatabaseConnection &db);

} // namespace MigrationDataRewrites
