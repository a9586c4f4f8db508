/*
 * Converts a project to and from one JSON object and hashes it. toJson() wraps writeJson() with a
 * writer of its own, while writeJson() can also add the object to a larger document. The date form
 * used for reading must match the one used for writing, or the dates are refused.
 */
#include "Models/Project.h"

#include "Models/HashSupport.h"
#include "Models/JsonRecordReader.h"
#include "Utilities/UuidText.h"

void Project::writeJson(JsonWriter &writer, JsonDateForm dateForm) const
{
    writer.beginObject();
    writer.key(u"id").value(UuidText::format(id));
    writer.key(u"name").value(name);
    writer.key(u"description").value(description);
    writer.key(u"iconEmoji").value(iconEmoji);
    writer.key(u"colorToken").value(rawValue(colorToken));
    // A folder set to an empty string still gets its key; only an unset one is left out.
    if (artifactFolderPath)
        writer.key(u"artifactFolderPath").value(*artifactFolderPath);
    writer.key(u"isDefault").value(isDefault);
    writer.key(u"createdAt").value(JsonDate::format(createdAt, dateForm));
    writer.key(u"updatedAt").value(JsonDate::format(updatedAt, dateForm));
    writer.endObject();
}

QByteArray Project::toJson(JsonDateForm dateForm, JsonWriteOptions options) const
{
    JsonWriter writer(options);
    writeJson(writer, dateForm);
    return writer.take();
}

Expected<Project, DecodingError> Project::fromJson(const QJsonObject &object, JsonDateForm dateForm)
{
    JsonRecordReader in(object, dateForm);
    Project project;
    project.id = in.uuid(u"id");
    project.name = in.string(u"name");
    project.description = in.string(u"description");
    project.iconEmoji = in.string(u"iconEmoji");
    project.colorToken = in.enumeration<PromptColorToken>(u"colorToken");
    project.artifactFolderPath = in.optionalString(u"artifactFolderPath");
    project.isDefault = in.boolean(u"isDefault");
    project.createdAt = in.date(u"createdAt");
    project.updatedAt = in.date(u"updatedAt");
    // One check is enough, because the reader keeps the first error and the half-filled project is
    // dropped here.
    if (in.failed())
        return unexpected(in.error());
    return project;
}

// Equality is defaulted and picks up a new field by itself, but this list does not: add the field
// here too.
size_t qHash(const Project &project, size_t seed)
{
    return qHashMulti(seed, project.id, project.name, project.description, project.iconEmoji,
                      project.colorToken, optionalHash(project.artifactFolderPath), project.isDefault,
                      project.createdAt, project.updatedAt);
}
