#pragma once

#include "Models/Prompt.h"
#include "Models/Snippet.h"
#include "Storage/RepositoryFailure.h"
#include "Storage/Sql/DatabaseConnection.h"
#include "Storage/Sql/DatabaseError.h"
#include "Utilities/Expected.h"

#include <QString>
#include <QUuid>

// The save of a prompt or snippet, whose code must be valid and unique in the library under its
// code key. Every function runs inside the caller's write closure, so the checks and the save
// see the same state and no other write can come between them.
namespace CodedSave {

// The form under which codes are compared and stored as keys: trimmed, then lower-cased.
QString codeKey(QStringView code);

// A code not held by any other row: the code key of `desired` ("untitled-prompt" when that is not
// a valid code), else its first free numbered variant "-2", "-3", … shortened to fit 64
// characters. The row of `promptID` itself is left out, so a prompt never collides with itself.
Expected<QString, DatabaseError> uniquePromptCode(DatabaseConnection &db, const QString &desired,
                                                  const QUuid &promptID);
// The same over snippets, with the fallback "untitled-snippet".
Expected<QString, DatabaseError> uniqueSnippetIdentifier(DatabaseConnection &db, const QString &desired,
                                                         const QUuid &snippetID);

// Saves the prompt (update, or insert for a new id) after settling its code:
// - a new prompt whose code is not the slug of its name gets its code locked;
// - an unlocked code follows the name when the prompt is new or its name changed (exact text),
//   and never otherwise;
// - the code as typed must be valid (invalidChainCode), is then stored in its normal form, and
//   must not be another prompt's key (duplicateChainCode quoting the normal form).
// `prompt` is changed in place to what was stored. A failure stores nothing once the write rolls back.
Expected<void, RepositoryFailure> savePrompt(DatabaseConnection &db, Prompt &prompt);

// The same for a snippet (title, identifier, invalidIdentifier, duplicateIdentifier). The slug of
// the title is the prompt-code slug, so a title without usable characters gives "untitled-prompt".
// `previousIdentifier` receives the stored identifier before the save (nothing for a new snippet).
Expected<void, RepositoryFailure> saveSnippet(DatabaseConnection &db, Snippet &snippet,
                                              std::optional<QString> *previousIdentifier = nullptr);

} // namespace CodedSave
