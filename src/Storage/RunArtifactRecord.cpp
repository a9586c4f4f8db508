/*
 * Converts a run artifact between its model value and its table row. Saving goes through the
 * constructor, then columnNames and columnValues; loading goes through decode, which reads the
 * columns, then makeArtifact, which checks the identifiers. The two loading steps fail with
 * different error types, so a caller can drop one damaged row without treating the read as failed.
 * A new column has to be added to the constructor, makeArtifact, both column lists and decode.
 */
#include "Storage/RunArtifactRecord.h"

#include "Storage/RowRecordSupport.h"

using namespace RowRecordSupport;

RunArtifactRecord::RunArtifactRecord(const RunArtifact &artifact)
    : id(idText(artifact.id)), runID(idText(artifact.runID)), kind(rawValue(artifact.kind)),
      displayName(artifact.displayName), storedPath(artifact.storedPath), contentType(artifact.contentType),
      sizeBytes(artifact.sizeBytes), sourceProvider(artifact.sourceProvider), sourceType(artifact.sourceType),
      metadataJson(artifact.metadataJson), createdAt(artifact.createdAt)
{
}

Expected<RunArtifact, InvalidRecordIdentifier> RunArtifactRecord::makeArtifact() const
{
    // The id is checked before the run id, so a row with both damaged reports only its id.
    auto artifactID = requiredID(id, tableName(), QStringLiteral("id"));
    if (!artifactID)
        return unexpected(artifactID.error());
    auto run = requiredID(runID, tableName(), QStringLiteral("runID"));
    if (!run)
        return unexpected(run.error());
    // Unknown kind text becomes the file kind here, so saving the resulting value again replaces
    // the stored text with that kind.
    return RunArtifact{
        .id = *artifactID,
        .runID = *run,
        .kind = enumValue(kind, RunArtifactKind::file),
        .displayName = displayName,
        .storedPath = storedPath,
        .contentType = contentType,
        .sizeBytes = sizeBytes,
        .sourceProvider = sourceProvider,
        .sourceType = sourceType,
        .metadataJson = metadataJson,
        .createdAt = createdAt,
    };
}

const QStringList &RunArtifactRecord::columnNames()
{
    static const QStringList names = {
        QStringLiteral("id"),           QStringLiteral("runID"),          QStringLiteral("kind"),
        QStringLiteral("displayName"),  QStringLiteral("storedPath"),     QStringLiteral("contentType"),
        QStringLiteral("sizeBytes"),    QStringLiteral("sourceProvider"), QStringLiteral("sourceType"),
        QStringLiteral("metadataJson"), QStringLiteral("createdAt"),
    };
    return names;
}

// Values stand in the order of columnNames, so the third value, kind, belongs to the third name;
// change both lists together.
SqlArguments RunArtifactRecord::columnValues() const
{
    return {id,        runID,          kind,       displayName,  storedPath, contentType,
            sizeBytes, sourceProvider, sourceType, metadataJson, createdAt};
}

Expected<RunArtifactRecord, DatabaseError> RunArtifactRecord::decode(const Row &row)
{
    RowReader r(row);
    RunArtifactRecord record;
    record.id = r.text(QStringLiteral("id"));
    record.runID = r.text(QStringLiteral("runID"));
    record.kind = r.text(QStringLiteral("kind"));
    record.displayName = r.text(QStringLiteral("displayName"));
    record.storedPath = r.optionalText(QStringLiteral("storedPath"));
    record.contentType = r.optionalText(QStringLiteral("contentType"));
    record.sizeBytes = r.integer(QStringLiteral("sizeBytes"));
    record.sourceProvider = r.text(QStringLiteral("sourceProvider"));
    record.sourceType = r.text(QStringLiteral("sourceType"));
    record.metadataJson = r.optionalText(QStringLiteral("metadataJson"));
    record.createdAt = r.date(QStringLiteral("createdAt"));
    // Checked once after the last column, because the reader remembers a failure; until then the
    // record may hold values that did not read.
    if (r.hasError())
        return unexpected(rowFailure(r, tableName()));
    return record;
}
