/*
 * Stores snippets and keeps the prompts that refer to them in step. Snippets are found by id or by
 * the normal form of their code, while references live inside the prompts' texts and output paths,
 * so finding or renaming them means reading every prompt. saveSnippet may change a code and then
 * rewrites those references within the same write; updateSnippet keeps the stored code and so
 * needs no rewriting. Both first pass the snippet through preparedForSave.
 */
#include "Storage/SnippetRepository.h"

#include "Models/SnippetRenderer.h"
#include "Storage/CodedSave.h"
#include "Storage/PromptRecord.h"
#include "Storage/RecordValues.h"
#include "Storage/SnippetRecord.h"
#include "Storage/Sql/RecordOperations.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

#include <QSet>

namespace {

const QString idColumn = QStringLiteral("id");

// The code keys of the snippets `prompt` names in its text and output path, each once.
QSet<QString> namedSnippetKeys(const Prompt &prompt)
{
    // Names are reduced to keys before they are collected, so two spellings of one code count as
    // one.
    QSet<QString> keys;
    const QStringList names = SnippetRenderer::referencedNames(
        QStringList{prompt.promptText, prompt.outputFilePath.value_or(QString())});
    for (const QString &name : names)
        keys.insert(CodedSave::codeKey(name));
    return keys;
}

// Works on a copy, so the caller's snippet keeps its old title and time. A title of nothing but
// spaces is trimmed to empty and then replaced, so no blank title is saved from here.
Snippet preparedForSave(const Snippet &snippet)
{
    Snippet copy = snippet;
    copy.title = UnicodeText::trimmed(copy.title);
    if (copy.title.isEmpty())
        copy.title = QStringLiteral("Untitled snippet");
    copy.updatedAt = QDateTime::currentDateTimeUtc();
    return copy;
}

} // namespace

PlatformError SnippetRepository::notFoundError()
{
    return PlatformError{QStringLiteral("SnippetRepository"), 1, std::nullopt};
}

Expected<QList<Snippet>, DatabaseError> SnippetRepository::fetchSnippets() const
{
    return RecordValues::fetchValues(*m_pool, RecordQuery().orderByLocalized(QStringLiteral("title")),
                                     &SnippetRecord::makeSnippet);
}

Expected<std::optional<Snippet>, DatabaseError> SnippetRepository::fetchSnippet(const QUuid &id) const
{
    return RecordValues::fetchValue(*m_pool, RecordQuery().filter(idColumn, UuidText::format(id)),
                                    &SnippetRecord::makeSnippet);
}

// The code is normalised the same way as the stored key, so spellings that differ only in what
// normalising removes find the same snippet.
Expected<std::optional<Snippet>, DatabaseError>
SnippetRepository::fetchSnippetByIdentifier(const QString &code) const
{
    return RecordValues::fetchValue(
        *m_pool, RecordQuery().filter(QStringLiteral("identifierKey"), CodedSave::codeKey(code)),
        &SnippetRecord::makeSnippet);
}

Expected<QList<Prompt>, DatabaseError> SnippetRepository::promptsUsingSnippet(const QString &code) const
{
    const QString key = CodedSave::codeKey(code);
    // Every prompt is loaded and tested in memory, in order of name, so the cost grows with the
    // number of prompts and not with the number of matches.
    auto prompts = RecordValues::fetchValues(*m_pool, RecordQuery().orderByLocalized(QStringLiteral("name")),
                                             &PromptRecord::makePrompt);
    if (!prompts)
        return unexpected(std::move(prompts.error()));
    QList<Prompt> users;
    for (Prompt &prompt : *prompts) {
        if (namedSnippetKeys(prompt).contains(key))
            users.append(std::move(prompt));
    }
    return users;
}

Expected<qint64, DatabaseError> SnippetRepository::countPromptsUsingSnippet(const QString &code) const
{
    auto users = promptsUsingSnippet(code);
    if (!users)
        return unexpected(std::move(users.error()));
    return qint64(users->size());
}

// The hash is keyed by the normal form, so look a code up through CodedSave::codeKey. A snippet no
// prompt names has no entry, while a name in a prompt gets one even if no such snippet exists. One
// read serves all codes, where countPromptsUsingSnippet would read the prompts again for each.
Expected<QHash<QString, qint64>, DatabaseError> SnippetRepository::countPromptsUsingSnippets() const
{
    auto prompts = RecordValues::fetchValues(*m_pool, RecordQuery(), &PromptRecord::makePrompt);
    if (!prompts)
        return unexpected(std::move(prompts.error()));
    QHash<QString, qint64> counts;
    for (const Prompt &prompt : *prompts) {
        // A prompt counts once per code, however often it names it.
        for (const QString &key : namedSnippetKeys(prompt))
            ++counts[key];
    }
    return counts;
}

Expected<void, RepositoryFailure> SnippetRepository::saveSnippet(const Snippet &snippet) const
{
    Snippet copy = preparedForSave(snippet);
    return m_pool->write([&](DatabaseConnection &db) -> Expected<void, RepositoryFailure> {
        std::optional<QString> previousIdentifier;
        if (auto saved = CodedSave::saveSnippet(db, copy, &previousIdentifier); !saved)
            return saved;
        // The previous identifier is compared by key, so a change that leaves the key the same,
        // such as one of case alone, rewrites no prompt.
        if (previousIdentifier &&
            CodedSave::codeKey(*previousIdentifier) != CodedSave::codeKey(copy.identifier)) {
            if (auto renamed = renameSnippetReferences(db, *previousIdentifier, copy.identifier); !renamed)
                return unexpected(RepositoryFailure(std::move(renamed.error())));
        }
        return {};
    });
}

Expected<void, RepositoryFailure> SnippetRepository::updateSnippet(const Snippet &snippet) const
{
    const Snippet copy = preparedForSave(snippet);
    return m_pool->write([&](DatabaseConnection &db) -> Expected<void, RepositoryFailure> {
        auto stored = RecordOperations::fetchOne<SnippetRecord>(
            db, RecordQuery().filter(idColumn, UuidText::format(copy.id)));
        if (!stored)
            return unexpected(RepositoryFailure(std::move(stored.error())));
        // Two levels are tested: the outer one tells whether the read worked, the inner one
        // whether there is a row. A missing row is an error here, so an update never creates a
        // snippet.
        if (!*stored)
            return unexpected(RepositoryFailure(notFoundError()));
        Snippet kept = copy;
        // The code and its lock come from the stored row, whatever the caller passed; the other
        // fields are the caller's. SnippetRecord then derives the same key again, and the
        // references in prompts stay valid.
        kept.identifier = (*stored)->identifier;
        kept.isCodeLocked = (*stored)->isCodeLocked;
        if (auto saved = RecordOperations::save(db, SnippetRecord(kept)); !saved)
            return unexpected(RepositoryFailure(std::move(saved.error())));
        return {};
    });
}

// Removes the snippet alone; references to it in prompts are not rewritten here.
Expected<qint64, DatabaseError> SnippetRepository::deleteSnippet(const QUuid &id) const
{
    return m_pool->write([&](DatabaseConnection &db) {
        return RecordOperations::deleteAll<SnippetRecord>(
            db, RecordQuery().filter(idColumn, UuidText::format(id)));
    });
}

// Runs on the caller's connection, so it belongs to the same write as the save of the renamed
// snippet. The first failure ends the loop and is passed up.
Expected<void, DatabaseError> SnippetRepository::renameSnippetReferences(DatabaseConnection &db,
                                                                         const QString &oldCode,
                                                                         const QString &newCode)
{
    auto records = RecordOperations::fetchAll<PromptRecord>(db);
    if (!records)
        return unexpected(std::move(records.error()));
    // Taken once, so all prompts changed by one renaming carry the same time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Rewritten on the stored rows themselves, so every other column is written back exactly as
    // it was read.
    for (PromptRecord &record : *records) {
        const QString text = SnippetRenderer::renameReferences(record.promptText, oldCode, newCode);
        std::optional<QString> outputPath = record.outputFilePath;
        if (outputPath)
            outputPath = SnippetRenderer::renameReferences(*outputPath, oldCode, newCode);
        // Prompts without the old code are not saved, which keeps their updatedAt and with it
        // their place among the recently changed. An absent output path stays absent and compares
        // equal.
        if (text == record.promptText && outputPath == record.outputFilePath)
            continue;
        record.promptText = text;
        record.outputFilePath = outputPath;
        record.updatedAt = now;
        if (auto saved = RecordOperations::save(db, record); !saved)
            return saved;
    }
    return {};
}
