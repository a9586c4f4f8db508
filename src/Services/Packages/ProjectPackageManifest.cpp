/*
 * Turns an all-projects manifest into JSON bytes and back. Encoding writes the projects as an
 * array in list order; decoding reads the top-level keys and the entries through a record reader
 * whose failure state is checked once, after the reads. Both directions use the package's one date
 * form, so a written date can be read back.
 */
#include "Services/Packages/ProjectPackageManifest.h"

#include "Services/Packages/PackageJson.h"
#include "Utilities/UuidText.h"

QByteArray ProjectPackageManifest::encode() const
{
    QJsonArray entries;
    for (const ProjectEntry &entry : projects) {
        entries.append(QJsonObject{{QStringLiteral("id"), UuidText::format(entry.id)},
                                   {QStringLiteral("name"), entry.name},
                                   {QStringLiteral("path"), entry.path}});
    }
    QJsonObject object;
    // The member is written rather than currentSchemaVersion, so a decoded manifest keeps the
    // version it came with when it is encoded again.
    object.insert(QStringLiteral("schemaVersion"), schemaVersion);
    object.insert(QStringLiteral("exportedAt"), JsonDate::format(exportedAt, PackageJson::dateForm));
    object.insert(QStringLiteral("projects"), entries);
    return PackageJson::write(object);
}

Expected<ProjectPackageManifest, DecodingError> ProjectPackageManifest::decode(const QByteArray &bytes)
{
    auto object = PackageJson::parse(bytes);
    if (!object)
        return unexpected(object.error());
    JsonRecordReader in(*object, PackageJson::dateForm);
    ProjectPackageManifest manifest;
    manifest.schemaVersion = in.integer(u"schemaVersion");
    manifest.exportedAt = in.date(u"exportedAt");
    manifest.projects = PackageJson::readRecords<ProjectEntry>(in, u"projects", true);
    // The reads above return plain values even when a key is missing or wrong, so nothing in
    // `manifest` may be used until this check has passed.
    if (in.failed())
        return unexpected(in.error());
    return manifest;
}

Expected<ProjectPackageManifest::ProjectEntry, DecodingError>
ProjectPackageManifest::ProjectEntry::fromJson(const QJsonObject &object, JsonDateForm dateForm)
{
    JsonRecordReader in(object, dateForm);
    ProjectEntry entry;
    entry.id = in.uuid(u"id");
    entry.name = in.string(u"name");
    entry.path = in.string(u"path");
    if (in.failed())
        return unexpected(in.error());
    return entry;
}
