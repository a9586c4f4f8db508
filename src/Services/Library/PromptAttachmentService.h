#pragma once

#include "Models/PromptAttachment.h"
#include "Storage/PromptAttachmentRepository.h"
#include "Storage/Sql/DatabaseError.h"
#include "Utilities/Expected.h"
#include "Utilities/FileError.h"
#include "Utilities/FileOperations.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <variant>

// What the attachment store can fail with: the file system's or the database's own error, passed on
// unchanged.
class AttachmentStoreError {
public:
    AttachmentStoreError(FileError error) : m_error(std::move(error)) {}
    AttachmentStoreError(DatabaseError error) : m_error(std::move(error)) {}

    const FileError *fileError() const { return std::get_if<FileError>(&m_error); }
    const DatabaseError *databaseError() const { return std::get_if<DatabaseError>(&m_error); }
    QString description() const;

private:
    std::variant<FileError, DatabaseError> m_error;
};

// The files attached to prompts: a copy of each source file in its own folder,
// Attachments/<prompt id>/<attachment id>/<file name>, recorded with its size, type and SHA-256.
// Runs use the copy, never the source. GUI thread; every database step is one read or write.
class PromptAttachmentService {
public:
    using Clock = std::function<QDateTime()>;

    explicit PromptAttachmentService(PromptAttachmentRepository repository,
                                     FileOperations &files = FileOperations::system(),
                                     Clock now = &QDateTime::currentDateTimeUtc);

    // The attachments folder, created with its parents when missing.
    Expected<QString, AttachmentStoreError> attachmentsDirectory() const;
    // The prompt's attachments, oldest first.
    Expected<QList<PromptAttachment>, AttachmentStoreError> attachments(const QUuid &promptID) const;
    // Copies the file in and records it. When a step after the attachment's folder was made fails,
    // that folder goes again, so a failure leaves neither a record nor an orphaned copy.
    Expected<PromptAttachment, AttachmentStoreError> addAttachment(const QString &sourcePath,
                                                                   const QUuid &promptID) const;
    // Deletes the record, then its folder; an unknown id, or a folder already gone or that cannot
    // be removed, is not an error. The prompt's folder stays.
    Expected<void, AttachmentStoreError> removeAttachment(const QUuid &attachmentID) const;

private:
    PromptAttachmentRepository m_repository;
    FileOperations &m_files;
    Clock m_now;
};
