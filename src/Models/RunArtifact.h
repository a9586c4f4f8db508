#pragma once

#include "Models/DecodingError.h"
#include "Models/RunArtifactKind.h"
#include "Utilities/Expected.h"
#include "Utilities/JsonDate.h"
#include "Utilities/JsonWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// A recorded run artifact: the file that holds what a backend returned besides its text output.
struct RunArtifact {
    QUuid id;
    QUuid runID;
    RunArtifactKind kind = RunArtifactKind::file;
    QString displayName;
    // Absent when the result carried no content, so nothing was written.
    std::optional<QString> storedPath{};
    std::optional<QString> contentType{};
    // Bytes written to the file; 0 when nothing was stored.
    qint64 sizeBytes = 0;
    QString sourceProvider;
    QString sourceType;
    std::optional<QString> metadataJson{};
    QDateTime createdAt;

    // One object with the field names as keys, in field order; absent optionals are left out.
    void writeJson(JsonWriter &writer, JsonDateForm dateForm) const;
    QByteArray toJson(JsonDateForm dateForm, JsonWriteOptions options = {}) const;
    // Every non-optional key is required; there are no defaults.
    static Expected<RunArtifact, DecodingError> fromJson(const QJsonObject &object, JsonDateForm dateForm);

    bool operator==(const RunArtifact &) const = default;
};

size_t qHash(const RunArtifact &artifact, size_t seed = 0);
