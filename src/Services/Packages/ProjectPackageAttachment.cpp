#include "Services/Packages/ProjectPackageAttachment.h"

#include "Models/JsonRecordReader.h"
#include "Utilities/UuidText.h"

QString ProjectPackageAttachment::relativePathFor(const QUuid &promptID, const QUuid &id,
                                                  const QString &displayName)
{
    return QStringLiteral("attachments/") + UuidText::format(promptID) + u'/' + UuidText::format(id) + u'/' +
           displayName;
}

void ProjectPackageAttachment::writeJson(JsonWriter &writer, JsonDateForm dateForm) const
{
    writer.beginObject();
    writer.key(u"id").value(UuidText::format(id));
    writer.key(u"promptID").value(UuidText::format(promptID));
    writer.key(u"displayName").value(displayName);
    if (originalPath)
        writer.key(u"originalPath").value(*originalPath);
    writer.key(u"relativePath").value(relativePath);
    if (contentType)
        writer.key(u"contentType").value(*contentType);
    writer.key(u"sizeBytes").value(sizeBytes);
    if (checksum)
        writer.key(u"checksum").value(*checksum);
    writer.key(u"createdAt").value(JsonDate::format(createdAt, dateForm));
    writer.endObject();
}

Expected<ProjectPackageAttachment, DecodingError>
ProjectPackageAttachment::fromJson(const QJsonObject &object, JsonDateForm dateForm)
{
    JsonRecordReader in(object, dateForm);
    ProjectPackageAttachment attachment;
    attachment.id = in.uuid(u"id");
    attachment.promptID = in.uuid(u"promptID");
    attachment.displayName = in.string(u"displayName");
    attachment.originalPath = in.optionalString(u"originalPath");
    attachment.relativePath = in.string(u"relativePath");
    attachment.contentType = in.optionalString(u"contentType");
    attachment.sizeBytes = in.integer(u"sizeBytes");
    attachment.checksum = in.optionalString(u"checksum");
    attachment.createdAt = in.date(u"createdAt");
    if (in.failed())
        return unexpected(in.error());
    return attachment;
}
