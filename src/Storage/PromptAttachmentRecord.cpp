/*
 * Carries an attachment between its model value and its table row. Going out, the constructor
 * turns both identifiers into text and columnValues lists the fields for the columns of
 * columnNames. Coming in, decode fills a record from a row and makeAttachment parses the
 * identifiers back. Reading can fail at two separate stages: decode reports a column that cannot
 * be read, makeAttachment an identifier that is not UUID text.
 */
#include "Storage/PromptAttachmentRecord.h"

#include "Storage/RowRecordSupport.h"

using namespace RowRecordSupport;

PromptAttachmentRecord::PromptAttachmentRecord(const PromptAttachment &attachment)
    : id(idText(attachment.id)), promptID(idText(attachment.promptID)), displayName(attachment.displayName),
      originalPath(attachment.originalPath), storedPath(attachment.storedPath),
      contentType(attachment.contentType), sizeBytes(attachment.sizeBytes), checksum(attachment.checksum),
      createdAt(attachment.createdAt)
{
}

Expected<PromptAttachment, InvalidRecordIdentifier> PromptAttachmentRecord::makeAttachment() const
{
    // The row's own id is checked first, so a row with both identifiers malformed reports only
    // this one.
    auto attachmentID = requiredID(id, tableName(), QStringLiteral("id"));
    if (!attachmentID)
        return unexpected(attachmentID.error());
    auto prompt = requiredID(promptID, tableName(), QStringLiteral("promptID"));
    if (!prompt)
        return unexpected(prompt.error());
    return PromptAttachment{
        .id = *attachmentID,
        .promptID = *prompt,
        .displayName = displayName,
        .originalPath = originalPath,
        .storedPath = storedPath,
        .contentType = contentType,
        .sizeBytes = sizeBytes,
        .checksum = checksum,
        .createdAt = createdAt,
    };
}

// The names stand in the same order as the values of columnValues. A new column goes at the same
// place in both lists, and into decode as well.
const QStringList &PromptAttachmentRecord::columnNames()
{
    static const QStringList names = {
        QStringLiteral("id"),           QStringLiteral("promptID"),   QStringLiteral("displayName"),
        QStringLiteral("originalPath"), QStringLiteral("storedPath"), QStringLiteral("contentType"),
        QStringLiteral("sizeBytes"),    QStringLiteral("checksum"),   QStringLiteral("createdAt"),
    };
    return names;
}

SqlArguments PromptAttachmentRecord::columnValues() const
{
    return {id, promptID, displayName, originalPath, storedPath, contentType, sizeBytes, checksum, createdAt};
}

Expected<PromptAttachmentRecord, DatabaseError> PromptAttachmentRecord::decode(const Row &row)
{
    // The reader remembers a failure while the remaining columns are read, so the one check after
    // the last column covers them all.
    RowReader r(row);
    PromptAttachmentRecord record;
    record.id = r.text(QStringLiteral("id"));
    record.promptID = r.text(QStringLiteral("promptID"));
    record.displayName = r.text(QStringLiteral("displayName"));
    record.originalPath = r.optionalText(QStringLiteral("originalPath"));
    record.storedPath = r.text(QStringLiteral("storedPath"));
    record.contentType = r.optionalText(QStringLiteral("contentType"));
    record.sizeBytes = r.integer(QStringLiteral("sizeBytes"));
    record.checksum = r.optionalText(QStringLiteral("checksum"));
    record.createdAt = r.date(QStringLiteral("createdAt"));
    if (r.hasError())
        return unexpected(rowFailure(r, tableName()));
    return record;
}
