#pragma once

#include "Models/PromptAttachment.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/DatabasePool.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QUuid>

#include <memory>
#include <optional>

// The records of prompts' attachments (`prompt_attachments`); the files themselves belong to the
// attachment store. A value holding the library's pool; copies share it. Rows whose ids are not
// identifiers are left out of lists and read as none, with one log line each.
class PromptAttachmentRepository {
public:
    explicit PromptAttachmentRepository(std::shared_ptr<DatabasePool> pool) : m_pool(std::move(pool)) {}

    // Oldest first.
    Expected<QList<PromptAttachment>, DatabaseError> fetchAttachments(const QUuid &promptID) const;
    // Updates the row with the attachment's id, or inserts it.
    Expected<void, DatabaseError> saveAttachment(const PromptAttachment &attachment) const;
    // Deletes the row and returns what it held, so the caller can remove the stored file; none
    // when there was no such row.
    Expected<std::optional<PromptAttachment>, DatabaseError> deleteAttachment(const QUuid &id) const;

private:
    std::shared_ptr<DatabasePool> m_pool;
};
