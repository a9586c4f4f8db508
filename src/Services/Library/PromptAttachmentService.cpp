/*
 * Keeps private copies of files attached to prompts, pairing a folder on disk with a database
 * record. Attaching works in a fixed order: check the name, make the folder, copy the file, read
 * the copy back for its size and hash, and save the record last. Removing goes the other way,
 * record first and folder second. Either way, a failed database step does not leave a record whose
 * copy this code has already deleted.
 */
#include "Services/Library/PromptAttachmentService.h"

#include "Utilities/AttachmentsFolder.h"
#include "Utilities/FileTypeIdentifier.h"
#include "Utilities/UuidText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

struct StoredCopy {
    qint64 size = 0;
    QString checksum;
};

// Size and SHA-256 of the stored copy, read as a stream so that a large file is never held whole.
Expected<StoredCopy, FileError> readBack(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unexpected(
            FileError{QStringLiteral("Could not read %1: %2").arg(path, file.errorString()), 0});
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return unexpected(
            FileError{QStringLiteral("Could not read %1: %2").arg(path, file.errorString()), 0});
    // The 32-byte digest becomes 64 lowercase hex characters, which are stored as the attachment's
    // checksum.
    return StoredCopy{file.size(), QString::fromLatin1(hash.result().toHex())};
}

} // namespace

QString AttachmentStoreError::description() const
{
    // The generic lambda is compiled for each alternative of the variant, so an error type added
    // there must also have description().
    return std::visit([](const auto &error) { return error.description(); }, m_error);
}

// The file operations are held by reference and must outlive the service; the repository and the
// clock are owned members.
PromptAttachmentService::PromptAttachmentService(PromptAttachmentRepository repository, FileOperations &files,
                                                 Clock now)
    : m_repository(std::move(repository)), m_files(files), m_now(std::move(now))
{
}

Expected<QString, AttachmentStoreError> PromptAttachmentService::attachmentsDirectory() const
{
    auto location = AttachmentsFolder::location(m_files);
    if (!location)
        return unexpected(AttachmentStoreError(std::move(location).error()));
    return std::move(location).value();
}

Expected<QList<PromptAttachment>, AttachmentStoreError>
PromptAttachmentService::attachments(const QUuid &promptID) const
{
    auto records = m_repository.fetchAttachments(promptID);
    if (!records)
        return unexpected(AttachmentStoreError(std::move(records).error()));
    return std::move(records).value();
}

Expected<PromptAttachment, AttachmentStoreError>
PromptAttachmentService::addAttachment(const QString &sourcePath, const QUuid &promptID) const
{
    const QUuid id = QUuid::createUuid();
    QString displayName = QFileInfo(sourcePath).fileName();
    // A path ending in a slash has no file name: "/tmp/docs/" gives "", so the copy is called
    // "Attachment".
    if (displayName.isEmpty())
        displayName = QStringLiteral("Attachment");
    // A name a project's backup could not hold is refused here, not at the next export.
    if (!PromptAttachment::isSafeFileName(displayName))
        return unexpected(AttachmentStoreError(FileError{
            QStringLiteral("This file's name holds a control character or a backslash, which a backup of "
                           "the project could not keep. Rename the file, then attach it."),
            EINVAL}));

    const auto root = attachmentsDirectory();
    if (!root)
        return unexpected(root.error());
    // The new id names both this folder and the record. Two files called notes.txt on one prompt
    // therefore land in different folders and cannot overwrite each other.
    const QString folder =
        QDir(*root).filePath(UuidText::format(promptID) + QLatin1Char('/') + UuidText::format(id));
    if (auto made = m_files.makeFolder(folder); !made)
        return unexpected(AttachmentStoreError(std::move(made).error()));

    // Only for failures after makeFolder has succeeded; the earlier ones return directly because
    // there is no folder to undo.
    const auto fail = [&](AttachmentStoreError error) -> Expected<PromptAttachment, AttachmentStoreError> {
        // Best effort: the error the user sees is the one that stopped the attachment.
        (void)m_files.removeFolder(folder);
        return unexpected(std::move(error));
    };

    const QString destination = QDir(folder).filePath(displayName);
    if (m_files.exists(destination)) {
        if (auto removed = m_files.remove(destination); !removed)
            return fail(std::move(removed).error());
    }
    if (auto copied = m_files.copyFile(sourcePath, destination); !copied)
        return fail(std::move(copied).error());
    // Size and hash are taken from the copy, not the source, so they still describe the stored
    // bytes if the source changes later.
    auto stored = readBack(destination);
    if (!stored)
        return fail(std::move(stored).error());

    PromptAttachment attachment;
    attachment.id = id;
    attachment.promptID = promptID;
    attachment.displayName = displayName;
    attachment.originalPath = sourcePath;
    attachment.storedPath = destination;
    attachment.contentType = FileTypeIdentifier::forFileName(sourcePath);
    attachment.sizeBytes = stored->size;
    attachment.checksum = stored->checksum;
    attachment.createdAt = m_now();
    if (auto saved = m_repository.saveAttachment(attachment); !saved)
        return fail(std::move(saved).error());
    return attachment;
}

Expected<void, AttachmentStoreError>
PromptAttachmentService::removeAttachment(const QUuid &attachmentID) const
{
    // The delete hands back the removed record, whose storedPath is needed below to find the
    // folder. If it fails, the files are still untouched.
    auto deleted = m_repository.deleteAttachment(attachmentID);
    if (!deleted)
        return unexpected(AttachmentStoreError(std::move(deleted).error()));
    if (!deleted->has_value())
        return {};
    // The parent of the stored file is the attachment's own folder: <root>/<prompt>/<id>/notes.txt
    // gives <root>/<prompt>/<id>. This relies on addAttachment giving each copy a folder to
    // itself, since the whole folder is removed.
    const QString folder = QFileInfo((*deleted)->storedPath).path();
    // The record is gone; a folder already removed by hand or one that cannot go is no failure.
    if (!folder.isEmpty() && m_files.exists(folder))
        (void)m_files.removeFolder(folder);
    return {};
}
