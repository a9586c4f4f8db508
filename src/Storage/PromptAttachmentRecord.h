/*
 * Holds an attachment row as plain column values, between the SQL layer and the PromptAttachment
 * model. Identifiers stay text here, so a row with a malformed one can still be decoded and is
 * refused only by makeAttachment.
 */
#pragma once

#include "Models/PromptAttachment.h"
#include "Storage/RecordCodingError.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/Row.h"
#include "Storage/Sql/SqlValue.h"
#include "Utilities/Expected.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One row of `prompt_attachments`.
struct PromptAttachmentRecord {
    QString id;
    QString promptID;
    QString displayName;
    // None stands for a column without a value, as in contentType and checksum.
    std::optional<QString> originalPath;
    QString storedPath;
    std::optional<QString> contentType;
    qint64 sizeBytes = 0;
    std::optional<QString> checksum;
    QDateTime createdAt;

    // Gives decode an empty record to fill field by field.
    PromptAttachmentRecord() = default;
    explicit PromptAttachmentRecord(const PromptAttachment &attachment);

    // Back to the value; an id or prompt id that is not UUID text is reported.
    Expected<PromptAttachment, InvalidRecordIdentifier> makeAttachment() const;

    static QString tableName() { return QStringLiteral("prompt_attachments"); }
    static const QStringList &columnNames();
    SqlArguments columnValues() const;
    static Expected<PromptAttachmentRecord, DatabaseError> decode(const Row &row);
};
