/*
 * Reads, saves and deletes prompts and keeps the references between them in step when a code
 * changes. Reads build a query or SQL text, run it through the pool and turn records into prompts
 * with makePrompt. Saves first prepare a copy outside the write, then do their checks and changes
 * inside a single write, so that these belong together. Codes are compared by their key rather
 * than as typed. Deleting touches the disk only after the database write has succeeded.
 */
#include "Storage/PromptRepository.h"

#include "Models/ExecutionTokenParser.h"
#include "Models/PromptChainCode.h"
#include "Models/PromptReferenceRewriter.h"
#include "Storage/AttachmentFolderRemoval.h"
#include "Storage/CodedSave.h"
#include "Storage/PromptRecord.h"
#include "Storage/PromptTriggerCleanup.h"
#include "Storage/RecordValues.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/UniqueCode.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

#include <QSet>

namespace {

using RecordValues::valueOf;

const QString idColumn = QStringLiteral("id");

// The preparation every save makes on its own copy, outside the write.
Prompt preparedForSave(const Prompt &prompt)
{
    // The caller's prompt is left as it was, so the new updatedAt is not visible there after a
    // save.
    Prompt copy = prompt;
    if (copy.artifactFolderPath) {
        // A folder path of blanks alone is stored as none, so a stored path is never empty: "
        // /out " becomes "/out" and "   " becomes none.
        const QString folder = UnicodeText::trimmed(*copy.artifactFolderPath);
        copy.artifactFolderPath = folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    }
    copy.updatedAt = QDateTime::currentDateTimeUtc();
    return copy;
}

Expected<QList<Prompt>, DatabaseError> fetchList(const DatabasePool &pool, const RecordQuery &query)
{
    // The pointer to makePrompt also tells fetchValues which record type to read, as nothing else
    // in the call names it.
    return RecordValues::fetchValues(pool, query, &PromptRecord::makePrompt);
}

Expected<std::optional<Prompt>, DatabaseError> fetchSingle(const DatabasePool &pool, const RecordQuery &query)
{
    return RecordValues::fetchValue(pool, query, &PromptRecord::makePrompt);
}

// The update-only coded save, inside the caller's write: checked in the same write, so no delete
// can come between the check and the save.
Expected<void, RepositoryFailure> updateStoredPrompt(DatabaseConnection &db, Prompt &prompt)
{
    auto stored =
        db.fetchTexts(QStringLiteral("SELECT id FROM prompts WHERE id = ?"), {UuidText::format(prompt.id)});
    if (!stored)
        return unexpected(RepositoryFailure(std::move(stored.error())));
    // An update must not bring a deleted prompt back by inserting it, so a missing row ends here
    // with the not-found error and nothing is saved.
    if (stored->isEmpty())
        return unexpected(RepositoryFailure(PromptRepository::notFoundError()));
    return CodedSave::savePrompt(db, prompt);
}

// Rewrites the workflow tokens naming `oldCode` in every other prompt, inside the caller's write.
// Only rows whose text changes are written and stamped.
Expected<void, DatabaseError> rewriteReferences(DatabaseConnection &db, const QString &oldCode,
                                                const QString &newCode,
                                                const std::optional<QUuid> &excludedPromptID)
{
    // Both codes are reduced to keys first. Codes that differ only in what the key drops have
    // equal keys, and then no prompt is read or written.
    const QString oldKey = CodedSave::codeKey(oldCode);
    const QString newKey = CodedSave::codeKey(newCode);
    if (oldKey == newKey)
        return {};
    const QMap<QString, QString> mapping{{oldKey, newKey}};
    SqlArguments arguments;
    QString sql = QStringLiteral("SELECT id, promptText FROM prompts");
    if (excludedPromptID) {
        sql += QStringLiteral(" WHERE id != ?");
        arguments.append(UuidText::format(*excludedPromptID));
    }
    // All rows are fetched before the first update, so the updates do not change a table that is
    // still being stepped through.
    auto rows = db.fetchRows(sql, arguments);
    if (!rows)
        return unexpected(std::move(rows.error()));
    // Taken once, so every prompt changed by this rename carries the same updatedAt.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Row &row : std::as_const(*rows)) {
        RowReader reader(row);
        const QString id = reader.text(idColumn);
        const QString text = reader.text(QStringLiteral("promptText"));
        if (reader.hasError())
            return unexpected(*reader.error());
        const QString rewritten = PromptReferenceRewriter::rewrite(text, mapping);
        // An unchanged text is skipped, which keeps prompts without the old code from moving up in
        // the lists ordered by updatedAt.
        if (rewritten == text)
            continue;
        if (auto updated =
                db.execute(QStringLiteral("UPDATE prompts SET promptText = ?, updatedAt = ? WHERE id = ?"),
                           {rewritten, now, id});
            !updated)
            return updated;
    }
    return {};
}

} // namespace

PlatformError PromptRepository::notFoundError()
{
    return PlatformError{QStringLiteral("PromptRepository"), 3, std::nullopt};
}

// Without a project id the prompts of all projects are returned. Pinned ones come first, and
// within each group the newest created: an old pinned prompt stands above a new unpinned one.
Expected<QList<Prompt>, DatabaseError>
PromptRepository::fetchPrompts(const std::optional<QUuid> &projectID) const
{
    RecordQuery query;
    if (projectID)
        query.filter(QStringLiteral("projectID"), UuidText::format(*projectID));
    query.orderBy(QStringLiteral("isPinned"), RecordQuery::Order::descending)
        .orderBy(QStringLiteral("createdAt"), RecordQuery::Order::descending);
    return fetchList(*m_pool, query);
}

Expected<QList<Prompt>, DatabaseError> PromptRepository::fetchPromptListing() const
{
    // Every column as stored but the text, of which SQLite keeps the start, and only where a row
    // shows it: a library of long prompts lists without turning every text into a string, and a
    // large one does not hold thousands of texts that no row shows.
    static const QString sql = [] {
        QStringList columns = PromptRecord::columnNames();
        const qsizetype text = columns.indexOf(QStringLiteral("promptText"));
        // The alias keeps the column's name, so PromptRecord::decode reads this shortened row like
        // a full one. The prompts listed this way hold cut or empty texts and must not be saved
        // back as whole prompts.
        columns[text] =
            QStringLiteral(
                "CASE WHEN description = '' THEN substr(promptText, 1, %1) ELSE '' END AS promptText")
                .arg(listingTextLength);
        return QStringLiteral("SELECT %1 FROM prompts ORDER BY isPinned DESC, createdAt DESC")
            .arg(columns.join(QStringLiteral(", ")));
    }();
    // Each row becomes its prompt as it is stepped: holding every row, then every record, beside
    // the prompts tripled the read's peak, and what it freed stayed scattered between the prompts.
    QList<Prompt> prompts;
    auto read = m_pool->read([&prompts](DatabaseConnection &db) {
        // The list lives outside the callback, so it is emptied at the start; a repeated run would
        // otherwise add the same prompts twice.
        prompts.clear();
        return db.scanWithFewCachedPages([&]() -> Expected<void, DatabaseError> {
            // The row callback can only answer whether to go on, so a decoding error is kept here
            // and returned once the scan has stopped.
            std::optional<DatabaseError> failure;
            auto stepped = db.forEachRow(sql, {}, [&](const Row &row) {
                auto record = PromptRecord::decode(row);
                if (!record) {
                    failure = std::move(record.error());
                    // decode knows the row but not the statement, so the SQL is added to the error
                    // here.
                    failure->sql = sql;
                    return false;
                }
                // A malformed identifier costs only its own row, which is logged and left out,
                // whereas a column that cannot be read fails the whole listing.
                if (auto prompt = record->makePrompt())
                    prompts.append(std::move(*prompt));
                else
                    prompt.error().log();
                return true;
            });
            if (!stepped)
                return stepped;
            if (failure)
                return unexpected(std::move(*failure));
            return {};
        });
    });
    if (!read)
        return unexpected(std::move(read.error()));
    return prompts;
}

// Gives a full prompt the same shape as a row of fetchPromptListing: no text when there is a
// description, else the first listingTextLength characters. The two have to change together, or a
// prompt would look different depending on where it came from.
Prompt PromptRepository::listedPrompt(Prompt prompt)
{
    if (!prompt.description.isEmpty()) {
        prompt.promptText.clear();
        return prompt;
    }
    // SQLite's substr counts characters, not UTF-16 units: a pair of surrogates is one.
    const QString &text = prompt.promptText;
    qsizetype units = 0;
    // Counts characters but adds up UTF-16 units. With a limit of 2, the text "a", a surrogate
    // pair, "b" gives 1 + 2 = 3 units, so the pair is kept whole and "b" is cut. An unpaired
    // surrogate counts as one character of one unit.
    for (qsizetype characters = 0; units < text.size() && characters < listingTextLength; ++characters)
        units +=
            text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate()
                ? 2
                : 1;
    prompt.promptText.truncate(units);
    return prompt;
}

Expected<QList<Prompt>, DatabaseError>
PromptRepository::fetchPinnedPrompts(const std::optional<qint64> &limit) const
{
    RecordQuery query;
    query.filterTrue(QStringLiteral("isPinned"))
        .orderBy(QStringLiteral("updatedAt"), RecordQuery::Order::descending);
    // Without a limit every pinned prompt is returned.
    if (limit)
        query.limit(*limit);
    return fetchList(*m_pool, query);
}

Expected<QList<Prompt>, DatabaseError> PromptRepository::fetchRecentPrompts(qint64 limit) const
{
    return fetchList(
        *m_pool,
        RecordQuery().orderBy(QStringLiteral("updatedAt"), RecordQuery::Order::descending).limit(limit));
}

Expected<std::optional<Prompt>, DatabaseError> PromptRepository::fetchPrompt(const QUuid &id) const
{
    return fetchSingle(*m_pool, RecordQuery().filter(idColumn, UuidText::format(id)));
}

Expected<std::optional<Prompt>, DatabaseError> PromptRepository::fetchPromptByCode(const QString &code) const
{
    const QString key = CodedSave::codeKey(code);
    // A code with an empty key names no prompt, so the answer is none without a read.
    if (key.isEmpty())
        return std::optional<Prompt>();
    return fetchSingle(*m_pool, RecordQuery().filter(QStringLiteral("chainCodeKey"), key));
}

Expected<std::optional<Prompt>, DatabaseError> PromptRepository::fetchPromptByName(const QString &name) const
{
    const QString trimmed = UnicodeText::trimmed(name);
    if (trimmed.isEmpty())
        return std::optional<Prompt>();
    // Names need not be unique, so the most recently updated match wins. SQLite's NOCASE folds
    // only the 26 ASCII letters: "Draft" finds "draft", but "É" does not find "é".
    auto records = m_pool->read([&](DatabaseConnection &db) {
        return RecordOperations::fetchAll<PromptRecord>(
            db,
            QStringLiteral(
                "SELECT * FROM prompts WHERE name = ? COLLATE NOCASE ORDER BY updatedAt DESC LIMIT 1"),
            {trimmed});
    });
    if (!records)
        return unexpected(std::move(records.error()));
    if (records->isEmpty())
        return std::optional<Prompt>();
    return valueOf(std::optional<PromptRecord>(records->first()), &PromptRecord::makePrompt);
}

// Proposes the slug of the name, or the first numbered form of it that no stored key uses,
// counting from 2. If the slug and its form for 2 are both taken, the form for 3 is tried next.
// This is only a read: nothing is reserved, and the code counts as taken once a prompt is saved
// with it.
Expected<QString, DatabaseError> PromptRepository::suggestPromptCode(const QString &name) const
{
    const QString base = PromptChainCode::slug(name);
    auto keys = m_pool->read([](DatabaseConnection &db) {
        return db.fetchTexts(QStringLiteral("SELECT chainCodeKey FROM prompts"));
    });
    if (!keys)
        return unexpected(std::move(keys.error()));
    const QSet<QString> used(keys->cbegin(), keys->cend());
    if (!used.contains(base))
        return base;
    for (qint64 n = 2;; ++n) {
        QString candidate = numberedCode(base, n);
        if (!used.contains(candidate))
            return candidate;
    }
}

// Counts prompts, not tokens: a text that names the code three times adds one. The texts are
// parsed after the read has ended, so the connection is not held meanwhile.
Expected<qint64, DatabaseError>
PromptRepository::countPromptsReferencingCode(const QString &code,
                                              const std::optional<QUuid> &excludedPromptID) const
{
    const QString key = CodedSave::codeKey(code);
    if (key.isEmpty())
        return qint64(0);
    auto texts = m_pool->read([&](DatabaseConnection &db) {
        if (excludedPromptID)
            return db.fetchTexts(QStringLiteral("SELECT promptText FROM prompts WHERE id != ?"),
                                 {UuidText::format(*excludedPromptID)});
        return db.fetchTexts(QStringLiteral("SELECT promptText FROM prompts"));
    });
    if (!texts)
        return unexpected(std::move(texts.error()));
    qint64 count = 0;
    for (const QString &text : std::as_const(*texts)) {
        if (ExecutionTokenParser::referencedCodes(text).contains(key))
            ++count;
    }
    return count;
}

// Unlike the updates, this does not ask for a stored row first.
Expected<void, RepositoryFailure> PromptRepository::createPrompt(const Prompt &prompt) const
{
    Prompt copy = preparedForSave(prompt);
    return m_pool->write([&](DatabaseConnection &db) { return CodedSave::savePrompt(db, copy); });
}

Expected<void, RepositoryFailure> PromptRepository::updatePrompt(const Prompt &prompt) const
{
    Prompt copy = preparedForSave(prompt);
    return m_pool->write([&](DatabaseConnection &db) { return updateStoredPrompt(db, copy); });
}

Expected<void, RepositoryFailure>
PromptRepository::updatePromptRewritingReferences(const Prompt &prompt, const QString &oldCode,
                                                  const QString &newCode) const
{
    Prompt copy = preparedForSave(prompt);
    return m_pool->write([&](DatabaseConnection &db) -> Expected<void, RepositoryFailure> {
        // The prompt is saved before the others are rewritten, so a missing row or a failed save
        // ends the write with no reference touched.
        if (auto saved = updateStoredPrompt(db, copy); !saved)
            return saved;
        // Leaves out the prompt just saved, whose text stays as the caller passed it. The rewrite
        // fails with a plain DatabaseError, which is wrapped to fit the result of this write.
        if (auto rewritten = rewriteReferences(db, oldCode, newCode, copy.id); !rewritten)
            return unexpected(RepositoryFailure(std::move(rewritten.error())));
        return {};
    });
}

Expected<void, RepositoryFailure> PromptRepository::updatePromptPreservingCode(const Prompt &prompt) const
{
    const Prompt copy = preparedForSave(prompt);
    return m_pool->write([&](DatabaseConnection &db) -> Expected<void, RepositoryFailure> {
        // The stored row is read in the same write as the save, so the code put back is the
        // current one and not an earlier copy.
        auto stored = RecordOperations::fetchOne<PromptRecord>(
            db, RecordQuery().filter(idColumn, UuidText::format(copy.id)));
        if (!stored)
            return unexpected(RepositoryFailure(std::move(stored.error())));
        if (!*stored)
            return unexpected(RepositoryFailure(notFoundError()));
        PromptRecord record(copy);
        // The stored code stays exactly as it is, key included.
        record.chainCode = (*stored)->chainCode;
        // The record's constructor has already filled these fields from the caller's prompt, so
        // they are overwritten after it. Saving goes through RecordOperations directly instead of
        // CodedSave, as the code does not change.
        record.chainCodeKey = (*stored)->chainCodeKey;
        record.isCodeLocked = (*stored)->isCodeLocked;
        if (auto saved = RecordOperations::save(db, record); !saved)
            return unexpected(RepositoryFailure(std::move(saved.error())));
        return {};
    });
}

Expected<void, DatabaseError>
PromptRepository::rewriteCodeReferences(const QString &oldCode, const QString &newCode,
                                        const std::optional<QUuid> &excludedPromptID) const
{
    // rewriteReferences makes the same check, but making it here first avoids taking a write when
    // there is nothing to do.
    if (CodedSave::codeKey(oldCode) == CodedSave::codeKey(newCode))
        return {};
    return m_pool->write(
        [&](DatabaseConnection &db) { return rewriteReferences(db, oldCode, newCode, excludedPromptID); });
}

Expected<void, DatabaseError> PromptRepository::deletePrompt(const QUuid &id) const
{
    const QString idText = UuidText::format(id);
    auto deleted = m_pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        // The triggers are cleaned in the same write as the delete, and an error here returns
        // before the row is removed.
        if (auto cleaned = PromptTriggerCleanup::removePromptIDsFromTriggers(db, {id}); !cleaned)
            return cleaned;
        auto removed = RecordOperations::deleteAll<PromptRecord>(db, RecordQuery().filter(idColumn, idText));
        if (!removed)
            return unexpected(std::move(removed.error()));
        return {};
    });
    if (!deleted)
        return deleted;
    // Reached only when the write has succeeded, so a failed delete leaves the prompt with its
    // files. An unknown id also gets here, since deleting no rows is not an error.
    AttachmentFolderRemoval::removeFolders({idText});
    return {};
}
