/*
 * Converts snippets between the value the program works with and a row of the database. On the way
 * in, the constructor copies the value and derives its key, and columnNames and columnValues
 * supply the row to be written. On the way out, decode reads the columns by name and makeSnippet
 * checks the id before building the value. The two steps fail with different errors: decode for a
 * column that cannot be read, makeSnippet for an unusable id.
 */
#include "Storage/SnippetRecord.h"

#include "Models/PromptChainCode.h"
#include "Storage/RowRecordSupport.h"

using namespace RowRecordSupport;

// The key is always derived from the identifier here, so a record built from a snippet cannot
// carry a key that belongs to another code.
SnippetRecord::SnippetRecord(const Snippet &snippet)
    : id(idText(snippet.id)), title(snippet.title), identifier(snippet.identifier),
      identifierKey(PromptChainCode::normalized(snippet.identifier)), isCodeLocked(snippet.isCodeLocked),
      description(snippet.description), content(snippet.content), createdAt(snippet.createdAt),
      updatedAt(snippet.updatedAt), isBuiltIn(snippet.isBuiltIn)
{
}

Expected<Snippet, InvalidRecordIdentifier> SnippetRecord::makeSnippet() const
{
    auto snippetID = requiredID(id, tableName(), QStringLiteral("id"));
    if (!snippetID)
        return unexpected(snippetID.error());
    return Snippet{
        .id = *snippetID,
        .title = title.isEmpty() ? identifier : title,
        .identifier = identifier,
        .isCodeLocked = isCodeLocked,
        .description = description,
        .content = content,
        .createdAt = createdAt,
        .updatedAt = updatedAt,
        .isBuiltIn = isBuiltIn,
    };
}

const QStringList &SnippetRecord::columnNames()
{
    static const QStringList names = {
        QStringLiteral("id"),           QStringLiteral("title"),
        QStringLiteral("identifier"),   QStringLiteral("identifierKey"),
        QStringLiteral("isCodeLocked"), QStringLiteral("description"),
        QStringLiteral("content"),      QStringLiteral("createdAt"),
        QStringLiteral("updatedAt"),    QStringLiteral("isBuiltIn"),
    };
    return names;
}

// The order must match columnNames item by item, as the values carry no names of their own.
SqlArguments SnippetRecord::columnValues() const
{
    return {id,          title,   identifier, identifierKey, isCodeLocked,
            description, content, createdAt,  updatedAt,     isBuiltIn};
}

Expected<SnippetRecord, DatabaseError> SnippetRecord::decode(const Row &row)
{
    RowReader r(row);
    SnippetRecord record;
    record.id = r.text(QStringLiteral("id"));
    record.title = r.text(QStringLiteral("title"));
    record.identifier = r.text(QStringLiteral("identifier"));
    record.identifierKey = r.text(QStringLiteral("identifierKey"));
    record.isCodeLocked = r.boolean(QStringLiteral("isCodeLocked"));
    record.description = r.text(QStringLiteral("description"));
    record.content = r.text(QStringLiteral("content"));
    record.createdAt = r.date(QStringLiteral("createdAt"));
    record.updatedAt = r.date(QStringLiteral("updatedAt"));
    record.isBuiltIn = r.boolean(QStringLiteral("isBuiltIn"));
    // The reader is asked once, after all columns, so a half-read record never leaves this method.
    if (r.hasError())
        return unexpected(rowFailure(r, tableName()));
    return record;
}
