#pragma once

#include "Models/Snippet.h"
#include "Storage/RecordCodingError.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/Row.h"
#include "Storage/Sql/SqlValue.h"
#include "Utilities/Expected.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// One row of `snippets`. The identifier keeps its case and spaces; identifierKey, the unique
// column, holds its normal form (trimmed, lower-cased).
struct SnippetRecord {
    QString id;
    QString title;
    QString identifier;
    QString identifierKey;
    bool isCodeLocked = false;
    QString description;
    QString content;
    QDateTime createdAt;
    QDateTime updatedAt;
    bool isBuiltIn = false;

    SnippetRecord() = default;
    explicit SnippetRecord(const Snippet &snippet);

    // Back to the value: an empty title reads as the identifier (a title of spaces stays), the key is
    // not read; an id that is not UUID text is reported.
    Expected<Snippet, InvalidRecordIdentifier> makeSnippet() const;

    static QString tableName() { return QStringLiteral("snippets"); }
    static const QStringList &columnNames();
    SqlArguments columnValues() const;
    static Expected<SnippetRecord, DatabaseError> decode(const Row &row);
};
