#pragma once

#include "Models/Prompt.h"
#include "Storage/RepositoryFailure.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/DatabasePool.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// Reads and writes of the `prompts` table. A value holding the library's pool; copies share it.
// Every operation blocks until its one read or write has ended. Rows whose id or project id is not
// an identifier are left out of lists and read as none, with one log line each.
class PromptRepository {
public:
    // How much of a prompt's text a listing keeps: the 1,000 characters a list row shows, and one
    // more to tell that more follows. A row shows the text only when the prompt has no
    // description; a listing keeps none of the others' texts.
    static constexpr qsizetype listingTextLength = 1001;

    explicit PromptRepository(std::shared_ptr<DatabasePool> pool) : m_pool(std::move(pool)) {}

    // Pinned first, then newest creation first; only the project's prompts when one is given.
    Expected<QList<Prompt>, DatabaseError> fetchPrompts(const std::optional<QUuid> &projectID = {}) const;
    // Every prompt as a list shows it, in fetchPrompts' order, in one read: each field as stored but
    // the text, of which only listedPrompt's part is read (none beside a description). Never to be
    // written back.
    Expected<QList<Prompt>, DatabaseError> fetchPromptListing() const;
    // The listing's copy of a stored prompt: its text cut as fetchPromptListing cuts it.
    static Prompt listedPrompt(Prompt prompt);
    // Pinned prompts, most recently changed first; every one without a limit.
    Expected<QList<Prompt>, DatabaseError> fetchPinnedPrompts(const std::optional<qint64> &limit = {}) const;
    // Most recently changed first.
    Expected<QList<Prompt>, DatabaseError> fetchRecentPrompts(qint64 limit) const;
    Expected<std::optional<Prompt>, DatabaseError> fetchPrompt(const QUuid &id) const;
    // By code key; a blank code answers none without reading.
    Expected<std::optional<Prompt>, DatabaseError> fetchPromptByCode(const QString &code) const;
    // The most recently changed prompt of that name (trimmed; ASCII case ignored); a blank name
    // answers none without reading.
    Expected<std::optional<Prompt>, DatabaseError> fetchPromptByName(const QString &name) const;
    // The slug of the name, or its first numbered variant that no prompt holds.
    Expected<QString, DatabaseError> suggestPromptCode(const QString &name) const;
    // How many prompts (each once) name the code in a workflow token of their text, leaving out
    // `excludedPromptID`. A blank code counts 0 without reading.
    Expected<qint64, DatabaseError>
    countPromptsReferencingCode(const QString &code, const std::optional<QUuid> &excludedPromptID = {}) const;

    // Saves a new or stored prompt through the coded save: the code is settled, checked and stored
    // in its normal form. Stamps updatedAt; a blank artifact folder is stored as none. Fails with
    // RepositoryError invalidChainCode or duplicateChainCode, storing nothing.
    Expected<void, RepositoryFailure> createPrompt(const Prompt &prompt) const;
    // The same coded save for a prompt that must already be stored: one deleted meanwhile (a late
    // save from an editor) stays deleted, failing with notFoundError() and storing nothing.
    Expected<void, RepositoryFailure> updatePrompt(const Prompt &prompt) const;
    // A code change and the references that follow it, in one write: the update-only coded save
    // of `prompt`, then the workflow tokens of every other prompt naming `oldCode` rewritten to
    // `newCode` (as rewriteCodeReferences does). Either both are stored or nothing is.
    Expected<void, RepositoryFailure> updatePromptRewritingReferences(const Prompt &prompt,
                                                                      const QString &oldCode,
                                                                      const QString &newCode) const;
    // Saves every field but the code and its lock, which stay as stored. Fails with the error of
    // domain "PromptRepository", code 3, when the prompt is not stored.
    Expected<void, RepositoryFailure> updatePromptPreservingCode(const Prompt &prompt) const;
    // Makes the workflow tokens of other prompts follow a code change. Only rows whose text
    // changes are written and stamped; every token met is rewritten in canonical form.
    Expected<void, DatabaseError>
    rewriteCodeReferences(const QString &oldCode, const QString &newCode,
                          const std::optional<QUuid> &excludedPromptID = {}) const;
    // Takes the prompt out of every trigger (deleting triggers left without prompts), deletes it
    // with its attachments, and after the commit removes its attachment folder.
    Expected<void, DatabaseError> deletePrompt(const QUuid &id) const;

    static PlatformError notFoundError();

private:
    std::shared_ptr<DatabasePool> m_pool;
};
