/*
 * Settles the code of a prompt or snippet and writes the record, all over the connection it is
 * given. savePrompt and saveSnippet each hand their rules to one shared template, which reads the
 * stored version, decides whether the code follows the name, checks that it is valid and not held
 * by another record, and saves last. uniqueCode supplies a free code when the name decides it. The
 * value is changed in place, so after a refusal it may already carry a new code or lock.
 */
#include "Storage/CodedSave.h"

#include "Models/PromptChainCode.h"
#include "Models/SnippetIdentifier.h"
#include "Storage/PromptRecord.h"
#include "Storage/SnippetRecord.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/UniqueCode.h"
#include "Utilities/UuidText.h"

#include <QSet>

namespace CodedSave {

namespace {

using Validation = std::optional<QString> (*)(QStringView);

// Finds a free code but reserves nothing, so the caller must save it before another writer can
// take it.
Expected<QString, DatabaseError> uniqueCode(DatabaseConnection &db, const QString &desired, const QUuid &id,
                                            Validation validation, const QString &fallback,
                                            const QString &usedCodesSql)
{
    QString base = codeKey(desired);
    // Validation returns the message of a fault, so a value here means the base is unusable. The
    // fallback then goes through the same search for a free number.
    if (validation(base))
        base = fallback;
    // The record's own row is left out by its id, or its current code would count as taken when it
    // is saved again.
    auto used = db.fetchTexts(usedCodesSql, {UuidText::format(id)});
    if (!used)
        return unexpected(std::move(used.error()));
    const QSet<QString> usedCodes(used->cbegin(), used->cend());
    if (!usedCodes.contains(base))
        return base;
    // The lowest free number wins: with the base and number 2 both taken, n = 3 is returned.
    for (qint64 n = 2;; ++n) {
        QString candidate = numberedCode(base, n);
        if (!usedCodes.contains(candidate))
            return candidate;
    }
}

// What differs between the two instances of the coded save.
struct CodeRules {
    Validation validation;
    Expected<QString, DatabaseError> (*unique)(DatabaseConnection &, const QString &, const QUuid &);
    RepositoryError invalid;
    RepositoryError (*duplicate)(const QString &);
    QString keyColumn;
};

// Steps shared by both instances; `Record` is PromptRecord or SnippetRecord, `Value` its value.
// `storedName` gives the name of the stored version as its value shows it (a snippet row with an
// empty title shows its identifier).
template <class Record, class Value, class StoredName>
Expected<void, RepositoryFailure>
settleCodeAndSave(DatabaseConnection &db, Value &value, QString Value::*nameField, QString Value::*codeField,
                  StoredName storedName, QString Record::*storedCodeField, const CodeRules &rules,
                  std::optional<QString> *previousCode)
{
    const QString idText = UuidText::format(value.id);
    auto stored = RecordOperations::fetchOne<Record>(db, RecordQuery().filter(QStringLiteral("id"), idText));
    if (!stored)
        return unexpected(RepositoryFailure(std::move(stored.error())));
    // Filled before the checks below, so it is set even when the save is then refused; a record
    // not stored yet clears it.
    if (previousCode)
        *previousCode = *stored ? std::optional<QString>((**stored).*storedCodeField) : std::nullopt;

    QString &code = value.*codeField;
    const QString slug = PromptChainCode::slug(value.*nameField);
    // A new record whose code differs from the slug of its name has a code of its own. The lock
    // keeps the step below from replacing it.
    if (!*stored && !value.isCodeLocked && codeKey(code) != slug)
        value.isCodeLocked = true;

    // An unlocked code is worked out again only for a new record or a changed name. One that was
    // given a number keeps it on later saves, even if the plain slug has become free.
    const bool nameChanged = !*stored || storedName(**stored) != value.*nameField;
    if (!value.isCodeLocked && nameChanged) {
        auto unique = rules.unique(db, slug, value.id);
        if (!unique)
            return unexpected(RepositoryFailure(std::move(unique.error())));
        code = *unique;
    }

    // Judged as typed: a code that only normalisation would make valid is still refused.
    if (rules.validation(code))
        return unexpected(RepositoryFailure(rules.invalid));
    code = codeKey(code);

    auto holder = RecordOperations::fetchOne<Record>(db, RecordQuery().filter(rules.keyColumn, code));
    if (!holder)
        return unexpected(RepositoryFailure(std::move(holder.error())));
    // Finding the record itself is normal when it is saved again; only another id is a conflict. A
    // locked code never went through uniqueCode, so this is where its clash is caught.
    if (*holder && (**holder).id != idText)
        return unexpected(RepositoryFailure(rules.duplicate(code)));

    if (auto saved = RecordOperations::save(db, Record(value)); !saved)
        return unexpected(RepositoryFailure(std::move(saved.error())));
    return {};
}

} // namespace

QString codeKey(QStringView code)
{
    return PromptChainCode::normalized(code);
}

Expected<QString, DatabaseError> uniquePromptCode(DatabaseConnection &db, const QString &desired,
                                                  const QUuid &promptID)
{
    return uniqueCode(db, desired, promptID, &PromptChainCode::validationMessage,
                      QStringLiteral("untitled-prompt"),
                      QStringLiteral("SELECT chainCodeKey FROM prompts WHERE id != ?"));
}

Expected<QString, DatabaseError> uniqueSnippetIdentifier(DatabaseConnection &db, const QString &desired,
                                                         const QUuid &snippetID)
{
    return uniqueCode(db, desired, snippetID, &SnippetIdentifier::validationMessage,
                      QStringLiteral("untitled-snippet"),
                      QStringLiteral("SELECT identifierKey FROM snippets WHERE id != ?"));
}

Expected<void, RepositoryFailure> savePrompt(DatabaseConnection &db, Prompt &prompt)
{
    static const CodeRules rules{&PromptChainCode::validationMessage, &uniquePromptCode,
                                 RepositoryError::invalidChainCode(), &RepositoryError::duplicateChainCode,
                                 QStringLiteral("chainCodeKey")};
    const auto storedName = [](const PromptRecord &record) { return record.name; };
    return settleCodeAndSave<PromptRecord>(db, prompt, &Prompt::name, &Prompt::chainCode, storedName,
                                           &PromptRecord::chainCode, rules, nullptr);
}

Expected<void, RepositoryFailure> saveSnippet(DatabaseConnection &db, Snippet &snippet,
                                              std::optional<QString> *previousIdentifier)
{
    static const CodeRules rules{&SnippetIdentifier::validationMessage, &uniqueSnippetIdentifier,
                                 RepositoryError::invalidIdentifier(), &RepositoryError::duplicateIdentifier,
                                 QStringLiteral("identifierKey")};
    // Without the fallback, a row with an empty title and the identifier "abc" would seem renamed
    // from "" to "abc", and an unlocked identifier would be worked out again.
    const auto storedName = [](const SnippetRecord &record) {
        return record.title.isEmpty() ? record.identifier : record.title;
    };
    return settleCodeAndSave<SnippetRecord>(db, snippet, &Snippet::title, &Snippet::identifier, storedName,
                                            &SnippetRecord::identifier, rules, previousIdentifier);
}

} // namespace CodedSave
