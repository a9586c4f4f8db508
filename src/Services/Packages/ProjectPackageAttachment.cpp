/*
 * Carries a package's attachment records to and from JSON by way of PromptAttachment, which does
 * the reading and writing. The archive path travels in that record's storedPath, and both
 * directions pass the same key for it, so what one writes the other can read. Paths are built
 * separately by relativePathFor; the conversions take whatever path the record holds and do not
 * check it.
 */
#include "Services/Packages/ProjectPackageAttachment.h"

#include "Models/PromptAttachment.h"
#include "Utilities/UuidText.h"

namespace {

// A package's record is the stored attachment's, with the archive path in place of the stored one.
constexpr QStringView relativePathKey = u"relativePath";

} // namespace

// The attachment's identifier has a folder of its own, so two files with the same name on one
// prompt do not collide. The display name is added unchanged: a "/" in it would add another folder
// level.
QString ProjectPackageAttachment::relativePathFor(const QUuid &promptID, const QUuid &id,
                                                  const QString &displayName)
{
    return QStringLiteral("attachments/") + UuidText::format(promptID) + u'/' + UuidText::format(id) + u'/' +
           displayName;
}

void ProjectPackageAttachment::writeJson(JsonWriter &writer, JsonDateForm dateForm) const
{
    // A field left out of this list would be written with its default value and no error, so a new
    // field has to be added both here and in fromJson.
    const PromptAttachment record{.id = id,
                                  .promptID = promptID,
                                  .displayName = displayName,
                                  .originalPath = originalPath,
                                  .storedPath = relativePath,
                                  .contentType = contentType,
                                  .sizeBytes = sizeBytes,
                                  .checksum = checksum,
                                  .createdAt = createdAt};
    record.writeJson(writer, dateForm, relativePathKey);
}

Expected<ProjectPackageAttachment, DecodingError>
ProjectPackageAttachment::fromJson(const QJsonObject &object, JsonDateForm dateForm)
{
    auto record = PromptAttachment::fromJson(object, dateForm, relativePathKey);
    if (!record)
        return unexpected(record.error());
    return ProjectPackageAttachment{.id = record->id,
                                    .promptID = record->promptID,
                                    .displayName = record->displayName,
                                    .originalPath = record->originalPath,
                                    .relativePath = record->storedPath,
                                    .contentType = record->contentType,
                                    .sizeBytes = record->sizeBytes,
                                    .checksum = record->checksum,
                                    .createdAt = record->createdAt};
}
