/*
 * Writes a RunArtifact as one JSON object, reads it back and hashes it. toJson wraps writeJson for
 * a standalone document, while writeJson can also add the object to a writer the caller already
 * holds. fromJson reads the same keys and needs the date form used for writing.
 */
#include "Models/RunArtifact.h"

#include "Models/HashSupport.h"
#include "Models/JsonRecordReader.h"
#include "Utilities/UuidText.h"

void RunArtifact::writeJson(JsonWriter &writer, JsonDateForm dateForm) const
{
    writer.beginObject();
    writer.key(u"id").value(UuidText::format(id));
    writer.key(u"runID").value(UuidText::format(runID));
    writer.key(u"kind").value(rawValue(kind));
    writer.key(u"displayName").value(displayName);
    // Each optional is tested by hand so that its key is left out when absent. The size below is
    // still written then, as 0 for an artifact with nothing stored.
    if (storedPath)
        writer.key(u"storedPath").value(*storedPath);
    if (contentType)
        writer.key(u"contentType").value(*contentType);
    writer.key(u"sizeBytes").value(sizeBytes);
    writer.key(u"sourceProvider").value(sourceProvider);
    writer.key(u"sourceType").value(sourceType);
    if (metadataJson)
        writer.key(u"metadataJson").value(*metadataJson);
    writer.key(u"createdAt").value(JsonDate::format(createdAt, dateForm));
    writer.endObject();
}

QByteArray RunArtifact::toJson(JsonDateForm dateForm, JsonWriteOptions options) const
{
    JsonWriter writer(options);
    writeJson(writer, dateForm);
    return writer.take();
}

Expected<RunArtifact, DecodingError> RunArtifact::fromJson(const QJsonObject &object, JsonDateForm dateForm)
{
    JsonRecordReader in(object, dateForm);
    RunArtifact artifact;
    artifact.id = in.uuid(u"id");
    artifact.runID = in.uuid(u"runID");
    artifact.kind = in.enumeration<RunArtifactKind>(u"kind");
    artifact.displayName = in.string(u"displayName");
    artifact.storedPath = in.optionalString(u"storedPath");
    artifact.contentType = in.optionalString(u"contentType");
    artifact.sizeBytes = in.integer(u"sizeBytes");
    artifact.sourceProvider = in.string(u"sourceProvider");
    artifact.sourceType = in.string(u"sourceType");
    artifact.metadataJson = in.optionalString(u"metadataJson");
    artifact.createdAt = in.date(u"createdAt");
    // One test covers all the reads above, so it must follow the last of them; until then the
    // artifact may be incomplete.
    if (in.failed())
        return unexpected(in.error());
    return artifact;
}

// Covers the fields operator== compares, so equal artifacts hash alike under one seed.
size_t qHash(const RunArtifact &artifact, size_t seed)
{
    return qHashMulti(seed, artifact.id, artifact.runID, artifact.kind, artifact.displayName,
                      optionalHash(artifact.storedPath), optionalHash(artifact.contentType),
                      artifact.sizeBytes, artifact.sourceProvider, artifact.sourceType,
                      optionalHash(artifact.metadataJson), artifact.createdAt);
}
