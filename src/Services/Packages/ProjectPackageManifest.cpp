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
    const QJsonArray entries = in.array(u"projects");
    for (qsizetype i = 0; !in.failed() && i < entries.size(); ++i) {
        if (!entries.at(i).isObject()) {
            in.fail(PackageJson::elementError(u"projects", i, DecodingError::typeMismatch(QString())));
            break;
        }
        JsonRecordReader entryIn(entries.at(i).toObject(), PackageJson::dateForm);
        ProjectEntry entry;
        entry.id = entryIn.uuid(u"id");
        entry.name = entryIn.string(u"name");
        entry.path = entryIn.string(u"path");
        if (entryIn.failed())
            in.fail(PackageJson::elementError(u"projects", i, entryIn.error()));
        else
            manifest.projects.append(entry);
    }
    if (in.failed())
        return unexpected(in.error());
    return manifest;
}
