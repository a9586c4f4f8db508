/*
 * Converts a project document to and from the bytes of its JSON file. Encoding gathers all the
 * fields in one object and leaves the layout of the text to PackageJson. Decoding passes one
 * reader through the fields; it holds on to a failure, which is looked at once after the last
 * list. Both directions use PackageJson::dateForm, so dates are read in the form they were written
 * in.
 */
#include "Services/Packages/ProjectPackageDocument.h"

#include "Services/Packages/PackageJson.h"

QByteArray ProjectPackageDocument::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("schemaVersion"), schemaVersion);
    object.insert(QStringLiteral("exportedAt"), JsonDate::format(exportedAt, PackageJson::dateForm));
    object.insert(QStringLiteral("project"), PackageJson::recordObject(project));
    object.insert(QStringLiteral("prompts"), PackageJson::recordArray(prompts));
    object.insert(QStringLiteral("triggers"), PackageJson::recordArray(triggers));
    object.insert(QStringLiteral("aiProfiles"), PackageJson::recordArray(aiProfiles));
    object.insert(QStringLiteral("snippets"), PackageJson::recordArray(snippets));
    object.insert(QStringLiteral("attachments"), PackageJson::recordArray(attachments));
    return PackageJson::write(object);
}

Expected<ProjectPackageDocument, DecodingError> ProjectPackageDocument::decode(const QByteArray &bytes)
{
    auto object = PackageJson::parse(bytes);
    if (!object)
        return unexpected(object.error());
    JsonRecordReader in(*object, PackageJson::dateForm);
    ProjectPackageDocument document;
    document.schemaVersion = in.integer(u"schemaVersion", 1);
    document.exportedAt = in.date(u"exportedAt");
    const QJsonObject project = in.jsonObject(u"project");
    // Skipped after an earlier failure: a missing project would otherwise be decoded from an empty
    // object and bring a second, misleading error.
    if (!in.failed()) {
        auto decoded = Project::fromJson(project, PackageJson::dateForm);
        if (decoded)
            document.project = *decoded;
        else
            in.fail(DecodingError{decoded.error().kind,
                                  nestedKey(QStringLiteral("project"), decoded.error().key),
                                  decoded.error().detail});
    }
    document.prompts = PackageJson::readRecords<Prompt>(in, u"prompts", true);
    document.triggers = PackageJson::readRecords<Trigger>(in, u"triggers", false);
    document.aiProfiles = PackageJson::readRecords<AIProfile>(in, u"aiProfiles", false);
    document.snippets = PackageJson::readRecords<Snippet>(in, u"snippets", false);
    document.attachments = PackageJson::readRecords<ProjectPackageAttachment>(in, u"attachments", false);
    // Has to follow the last read, because a failed read does not stop the function by itself;
    // this keeps a half-filled document from being returned.
    if (in.failed())
        return unexpected(in.error());
    return document;
}
