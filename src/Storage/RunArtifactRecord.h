#pragma once

#include "Models/RunArtifact.h"
#include "Storage/RecordCodingError.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/Row.h"
#include "Storage/Sql/SqlValue.h"
#include "Utilities/Expected.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One row of `run_artifacts`. metadataJson is plain text here.
struct RunArtifactRecord {
    QString id;
    QString runID;
    QString kind;
    QString displayName;
    std::optional<QString> storedPath;
    std::optional<QString> contentType;
    qint64 sizeBytes = 0;
    QString sourceProvider;
    QString sourceType;
    std::optional<QString> metadataJson;
    QDateTime createdAt;

    RunArtifactRecord() = default;
    explicit RunArtifactRecord(const RunArtifact &artifact);

    // Back to the value: an unknown kind reads as file; an id or run id that is not UUID text is
    // reported.
    Expected<RunArtifact, InvalidRecordIdentifier> makeArtifact() const;

    static QString tableName() { return QStringLiteral("run_artifacts"); }
    static const QStringList &columnNames();
    SqlArguments columnValues() const;
    static Expected<RunArtifactRecord, DatabaseError> decode(const Row &row);
};
