/*
 * Converts a prompt attachment to and from JSON, turns it into a run input and checks whether a
 * name can serve as a file name. Reading and writing take the key of the stored path as a
 * parameter, so one pair of methods serves both the library record and the package record. A
 * record must be read with the same path key it was written with, since that key is required.
 */
#include "Models/PromptAttachment.h"

#include "Models/HashSupport.h"
#include "Models/JsonRecordReader.h"
#include "Utilities/UuidText.h"

// The input points at the stored copy, not at originalPath, so a run does not depend on the user's
// file still being there. The display name goes into the metadata because the stored file may be
// named differently.
InputAsset PromptAttachment::asInputAsset() const
{
    return InputAsset{
        .id = UuidText::generate(),
        .type = InputAssetType::file,
        .path = storedPath,
        .content = std::nullopt,
        .metadata = {{InputAsset::sourceKey(), inputSource()}, {InputAsset::displayNameKey(), displayName}},
    };
}

bool PromptAttachment::isSafeFileName(QStringView name)
{
    // A control (a NUL above all) would cut or bend the name on disk; "/" and a backslash would make it
    // a path (the second one on other systems and in a package); half a surrogate pair is written
    // to the file system as U+FFFD, so the file could never be found again.
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
        // A complete pair is stepped over as one character. For "a" followed by an emoji the size
        // is 3: the high half is at 1, i moves to 2, and the loop ends. The bounds test comes
        // first so that at(i + 1) is not called past the end.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // What arrives here is unpaired: a high half without a low one after it, or a low half on
        // its own.
        if (c.isSurrogate())
            return false;
    }
    return true;
}

void PromptAttachment::writeJson(JsonWriter &writer, JsonDateForm dateForm, QStringView pathKey) const
{
    writer.beginObject();
    writer.key(u"id").value(UuidText::format(id));
    writer.key(u"promptID").value(UuidText::format(promptID));
    writer.key(u"displayName").value(displayName);
    if (originalPath)
        writer.key(u"originalPath").value(*originalPath);
    writer.key(pathKey).value(storedPath);
    if (contentType)
        writer.key(u"contentType").value(*contentType);
    writer.key(u"sizeBytes").value(sizeBytes);
    if (checksum)
        writer.key(u"checksum").value(*checksum);
    writer.key(u"createdAt").value(JsonDate::format(createdAt, dateForm));
    writer.endObject();
}

QByteArray PromptAttachment::toJson(JsonDateForm dateForm, JsonWriteOptions options) const
{
    JsonWriter writer(options);
    // Uses the default path key; for a package record, call writeJson() with its key.
    writeJson(writer, dateForm);
    return writer.take();
}

Expected<PromptAttachment, DecodingError>
PromptAttachment::fromJson(const QJsonObject &object, JsonDateForm dateForm, QStringView pathKey)
{
    JsonRecordReader in(object, dateForm);
    PromptAttachment attachment;
    attachment.id = in.uuid(u"id");
    attachment.promptID = in.uuid(u"promptID");
    attachment.displayName = in.string(u"displayName");
    attachment.originalPath = in.optionalString(u"originalPath");
    attachment.storedPath = in.string(pathKey);
    attachment.contentType = in.optionalString(u"contentType");
    attachment.sizeBytes = in.integer(u"sizeBytes");
    attachment.checksum = in.optionalString(u"checksum");
    attachment.createdAt = in.date(u"createdAt");
    if (in.failed())
        return unexpected(in.error());
    return attachment;
}

size_t qHash(const PromptAttachment &attachment, size_t seed)
{
    return qHashMulti(seed, attachment.id, attachment.promptID, attachment.displayName,
                      optionalHash(attachment.originalPath), attachment.storedPath,
                      optionalHash(attachment.contentType), attachment.sizeBytes,
                      optionalHash(attachment.checksum), attachment.createdAt);
}
