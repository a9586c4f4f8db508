/*
 * Runs the reads and writes of attachment rows through the shared pool. Queries match identifiers
 * as text in the form UuidText gives, and rows pass through PromptAttachmentRecord in both
 * directions. Errors of the database go back to the caller as they are.
 */
#include "Storage/PromptAttachmentRepository.h"

#include "Storage/PromptAttachmentRecord.h"
#include "Storage/RecordValues.h"
#include "Storage/Sql/RecordOperations.h"
#include "Utilities/UuidText.h"

Expected<QList<PromptAttachment>, DatabaseError>
PromptAttachmentRepository::fetchAttachments(const QUuid &promptID) const
{
    return RecordValues::fetchValues(*m_pool,
                                     RecordQuery()
                                         .filter(QStringLiteral("promptID"), UuidText::format(promptID))
                                         .orderBy(QStringLiteral("createdAt")),
                                     &PromptAttachmentRecord::makeAttachment);
}

Expected<void, DatabaseError>
PromptAttachmentRepository::saveAttachment(const PromptAttachment &attachment) const
{
    const PromptAttachmentRecord record(attachment);
    return m_pool->write([&](DatabaseConnection &db) { return RecordOperations::save(db, record); });
}

Expected<std::optional<PromptAttachment>, DatabaseError>
PromptAttachmentRepository::deleteAttachment(const QUuid &id) const
{
    const QString idText = UuidText::format(id);
    // Fetching and deleting share one write, so the record returned is the row that was removed,
    // with no other write in between.
    auto deleted = m_pool->write(
        [&](DatabaseConnection &db) -> Expected<std::optional<PromptAttachmentRecord>, DatabaseError> {
            const RecordQuery byID = RecordQuery().filter(QStringLiteral("id"), idText);
            auto record = RecordOperations::fetchOne<PromptAttachmentRecord>(db, byID);
            // Covers two cases, a failed read and no such row. Either is returned as it stands,
            // and no delete is run.
            if (!record || !*record)
                return record;
            if (auto removed = RecordOperations::deleteAll<PromptAttachmentRecord>(db, byID); !removed)
                return unexpected(std::move(removed.error()));
            return record;
        });
    if (!deleted)
        return unexpected(std::move(deleted.error()));
    // The record becomes a value only after the write has ended, so the conversion has no say in
    // whether the row is deleted.
    return RecordValues::valueOf(*deleted, &PromptAttachmentRecord::makeAttachment);
}
