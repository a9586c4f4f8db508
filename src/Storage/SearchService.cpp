/*
 * Turns a typed query into a list of prompts, each paired with the name of its project. search
 * trims the text and picks one of three statements: recent prompts for a blank query, full-text
 * matching when a pattern can be built, and a substring match otherwise. Whichever is chosen,
 * fetchResults runs it on the pool, decodes the rows and keeps their order, so ranking is entirely
 * the work of the SQL. The arguments are bound by position and must follow the order of the
 * question marks in each statement.
 */
#include "Storage/SearchService.h"

#include "Storage/FullTextQuery.h"
#include "Storage/PromptRecord.h"
#include "Utilities/UnicodeText.h"

namespace {

// Takes the match pattern, the plain query for the comparison of names, and the limit. bm25 gives
// smaller numbers to better matches, hence its ascending order between descending terms.
const QString fullTextSql = QStringLiteral("SELECT p.*, pr.name as projectName\n"
                                           "FROM prompts p\n"
                                           "JOIN projects pr ON pr.id = p.projectID\n"
                                           "JOIN prompts_fts fts ON fts.rowid = p.rowid\n"
                                           "WHERE prompts_fts MATCH ?\n"
                                           "ORDER BY\n"
                                           "  p.isPinned DESC,\n"
                                           "  (CASE WHEN LOWER(p.name) = LOWER(?) THEN 1 ELSE 0 END) DESC,\n"
                                           "  bm25(prompts_fts),\n"
                                           "  p.updatedAt DESC\n"
                                           "LIMIT ?");

// The same LIKE pattern is bound three times, once per column, followed by the limit. With no
// relevance to sort by, the order is that of recentSql.
const QString substringSql =
    QStringLiteral("SELECT p.*, pr.name as projectName\n"
                   "FROM prompts p\n"
                   "JOIN projects pr ON pr.id = p.projectID\n"
                   "WHERE p.name LIKE ? OR p.description LIKE ? OR p.promptText LIKE ?\n"
                   "ORDER BY p.isPinned DESC, p.updatedAt DESC\n"
                   "LIMIT ?");

const QString recentSql = QStringLiteral("SELECT p.*, pr.name as projectName\n"
                                         "FROM prompts p\n"
                                         "JOIN projects pr ON pr.id = p.projectID\n"
                                         "ORDER BY p.isPinned DESC, p.updatedAt DESC\n"
                                         "LIMIT ?");

const QString pinnedSql = QStringLiteral("SELECT p.*, pr.name as projectName\n"
                                         "FROM prompts p\n"
                                         "JOIN projects pr ON pr.id = p.projectID\n"
                                         "WHERE p.isPinned = true\n"
                                         "ORDER BY p.updatedAt DESC\n"
                                         "LIMIT ?");

} // namespace

const QString &SearchService::fullTextSearchSql()
{
    return fullTextSql;
}

const QString &SearchService::substringSearchSql()
{
    return substringSql;
}

Expected<QList<PromptSearchResult>, DatabaseError> SearchService::search(const QString &query,
                                                                         qint64 limit) const
{
    const QString trimmed = UnicodeText::trimmed(query);
    if (trimmed.isEmpty())
        return recentPrompts(limit);
    // The trimmed query goes along with the pattern because the statement compares it with the
    // whole name, which the pattern could not serve for.
    if (const std::optional<QString> pattern = FullTextQuery::prefixPattern(trimmed))
        return fetchResults(fullTextSql, {*pattern, trimmed, limit});
    // A query of ++ that gives no pattern is looked for as %++%.
    const QString like = QLatin1Char('%') + trimmed + QLatin1Char('%');
    return fetchResults(substringSql, {like, like, like, limit});
}

Expected<QList<PromptSearchResult>, DatabaseError> SearchService::recentPrompts(qint64 limit) const
{
    return fetchResults(recentSql, {limit});
}

Expected<QList<PromptSearchResult>, DatabaseError> SearchService::pinnedPrompts(qint64 limit) const
{
    return fetchResults(pinnedSql, {limit});
}

Expected<QList<PromptSearchResult>, DatabaseError>
SearchService::fetchResults(const QString &sql, const SqlArguments &arguments) const
{
    auto rows = m_pool->read([&](DatabaseConnection &db) { return db.fetchRows(sql, arguments); });
    if (!rows)
        return unexpected(std::move(rows.error()));
    QList<PromptSearchResult> results;
    results.reserve(rows->size());
    for (const Row &row : std::as_const(*rows)) {
        auto record = PromptRecord::decode(row);
        if (!record) {
            // Names the statement in the error. A row that cannot be decoded fails the whole
            // search.
            record.error().sql = sql;
            return unexpected(std::move(record.error()));
        }
        auto prompt = record->makePrompt();
        // A decoded row that does not make a valid prompt is only logged and left out, so the list
        // can be shorter than the limit even when more prompts match.
        if (!prompt) {
            prompt.error().log();
            continue;
        }
        const SqlValue *projectName = row.valueNamed(QStringLiteral("projectName"));
        // A project name that is missing or not a text gives an empty name instead of an error.
        const QString *name = projectName ? projectName->textValue() : nullptr;
        results.append(PromptSearchResult{std::move(*prompt), name ? *name : QString()});
    }
    return results;
}
