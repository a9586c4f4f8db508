#pragma once

#include "Storage/PromptSearchResult.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/DatabasePool.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QString>

#include <memory>

// Finds prompts for the places where the user types to pick one. A value holding the library's
// pool; copies share it. Each operation is one read, bounded by its limit inside SQL.
class SearchService {
public:
    explicit SearchService(std::shared_ptr<DatabasePool> pool) : m_pool(std::move(pool)) {}

    // Best first: pinned prompts, then names equal to the query apart from ASCII case, then
    // full-text relevance, then the most recently changed. Every word of the query must start a
    // word of the prompt's name, description or text. A query without a searchable word matches
    // as a substring (a "%" or "_" in it is a wildcard); a blank query gives recentPrompts.
    Expected<QList<PromptSearchResult>, DatabaseError> search(const QString &query, qint64 limit) const;
    // Pinned first, then the most recently changed.
    Expected<QList<PromptSearchResult>, DatabaseError> recentPrompts(qint64 limit) const;
    // Pinned prompts only, the most recently changed first.
    Expected<QList<PromptSearchResult>, DatabaseError> pinnedPrompts(qint64 limit) const;

    // The statements search runs, for measuring them against the bare database.
    static const QString &fullTextSearchSql();
    static const QString &substringSearchSql();

private:
    Expected<QList<PromptSearchResult>, DatabaseError> fetchResults(const QString &sql,
                                                                    const SqlArguments &arguments) const;

    std::shared_ptr<DatabasePool> m_pool;
};
