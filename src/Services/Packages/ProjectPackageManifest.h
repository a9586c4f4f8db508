#pragma once

#include "Models/DecodingError.h"
#include "Utilities/Expected.h"
#include "Utilities/JsonDate.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

// The "manifest.json" of an all-projects package: where each project's document lies.
struct ProjectPackageManifest {
    static constexpr qint64 currentSchemaVersion = 1;

    struct ProjectEntry {
        QUuid id;
        QString name;
        QString path; // "projects/<folder>/project.json"

        // Every key required.
        static Expected<ProjectEntry, DecodingError> fromJson(const QJsonObject &object,
                                                              JsonDateForm dateForm);
        bool operator==(const ProjectEntry &) const = default;
    };

    qint64 schemaVersion = currentSchemaVersion;
    QDateTime exportedAt;
    QList<ProjectEntry> projects;

    QByteArray encode() const;
    // Every key is required, in the manifest and in each entry. The version is not judged here.
    static Expected<ProjectPackageManifest, DecodingError> decode(const QByteArray &bytes);

    bool operator==(const ProjectPackageManifest &) const = default;
};
