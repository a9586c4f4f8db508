#pragma once

#include "Models/DecodingError.h"
#include "Utilities/Expected.h"
#include "Utilities/JsonDate.h"
#include "Utilities/JsonWriter.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One attachment file carried by a package: the stored attachment's record, with where its bytes
// lie in the archive instead of where they lie in a library.
struct ProjectPackageAttachment {
    QUuid id;
    QUuid promptID;
    QString displayName;
    std::optional<QString> originalPath;
    // "attachments/<prompt id>/<attachment id>/<display name>", from the folder of its project.json.
    QString relativePath;
    std::optional<QString> contentType;
    qint64 sizeBytes = 0;
    std::optional<QString> checksum;
    QDateTime createdAt;

    // The path an attachment's file gets in the archive.
    static QString relativePathFor(const QUuid &promptID, const QUuid &id, const QString &displayName);

    // One object with the field names as keys, in field order; absent optionals are left out.
    void writeJson(JsonWriter &writer, JsonDateForm dateForm) const;
    // Every key is required except originalPath, contentType and checksum, which may be missing or null.
    static Expected<ProjectPackageAttachment, DecodingError> fromJson(const QJsonObject &object,
                                                                      JsonDateForm dateForm);

    bool operator==(const ProjectPackageAttachment &) const = default;
};
