#pragma once

#include "Models/Prompt.h"
#include "Models/Snippet.h"
#include "Storage/RepositoryFailure.h"
#include "Storage/Sql/DatabaseConnection.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/DatabasePool.h"
#include "Utilities/Expected.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// Reads and writes of the `snippets` table. A value holding the library's pool; copies share it.
// Every operation blocks until its one read or write has ended. Rows whose id is not an identifier
// are left out of lists and read as none, with one log line each.
class SnippetRepository {
public:
    explicit SnippetRepository(std::shared_ptr<DatabasePool> pool) : m_pool(std::move(pool)) {}

    // By title under the user's locale, letter case ignored.
    Expected<QList<Snippet>, DatabaseError> fetchSnippets() const;
    Expected<std::optional<Snippet>, DatabaseError> fetchSnippet(const QUuid &id) const;
    // By code key.
    Expected<std::optional<Snippet>, DatabaseError> fetchSnippetByIdentifier(const QString &code) const;
    // The prompts whose text or output file path names the snippet (by code key) in a
    // "{{SNIPPET:...}}" token, by name under the user's locale (letter case ignored).
    Expected<QList<Prompt>, DatabaseError> promptsUsingSnippet(const QString &code) const;
    Expected<qint64, DatabaseError> countPromptsUsingSnippet(const QString &code) const;
    // For every code key that some prompt names, how many prompts name it; one read of the prompts.
    Expected<QHash<QString, qint64>, DatabaseError> countPromptsUsingSnippets() const;

    // Saves a new or stored snippet through the coded save (a blank title becomes "Untitled
    // snippet"; updatedAt stamped). When the code's key changes, every prompt's references follow
    // inside the same write. Fails with RepositoryError invalidIdentifier or duplicateIdentifier,
    // storing nothing and changing no prompt.
    Expected<void, RepositoryFailure> saveSnippet(const Snippet &snippet) const;
    // Saves every field but the code and its lock, which stay as stored; renames nothing. Fails
    // with the error of domain "SnippetRepository", code 1, when the snippet is not stored.
    Expected<void, RepositoryFailure> updateSnippet(const Snippet &snippet) const;
    // The number of rows deleted (0 or 1). Prompts keep their references.
    Expected<qint64, DatabaseError> deleteSnippet(const QUuid &id) const;

    // Inside the caller's write: rewrites the references to `oldCode` in every prompt's text and
    // output file path to `newCode`; only prompts that change are written, with updatedAt stamped.
    static Expected<void, DatabaseError>
    renameSnippetReferences(DatabaseConnection &db, const QString &oldCode, const QString &newCode);

    static PlatformError notFoundError();

private:
    std::shared_ptr<DatabasePool> m_pool;
};
