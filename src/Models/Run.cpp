/*
 * Writes a Run as one JSON object, reads it back and hashes it. writeJson passes each field to
 * RunWriter, whose overloads choose the JSON form from the field's C++ type, and fromJson mirrors
 * it key by key through a JsonRecordReader, with optionalBase64 turning the byte fields back into
 * bytes. Read failures are held by that reader and checked once, after the last field. Both
 * directions take the date form from the caller, so a record has to be read with the form it was
 * written in.
 */
#include "Models/Run.h"

#include "Models/HashSupport.h"
#include "Models/JsonRecordReader.h"
#include "Utilities/UuidText.h"

namespace {

// Lets writeJson name a key and a field without stating its type: overload resolution picks the
// conversion, also for the value inside an optional. It keeps only a reference to the writer, so
// the writer must outlive it, and it neither opens nor closes the object.
class RunWriter {
public:
    RunWriter(JsonWriter &writer, JsonDateForm dateForm) : m_writer(writer), m_dateForm(dateForm) {}

    void put(QStringView key, const QString &text) { m_writer.key(key).value(text); }
    // Counts need to be qint64 exactly: a plain int converts equally well to qint64 and to double,
    // so such a call would be ambiguous.
    void put(QStringView key, qint64 number) { m_writer.key(key).value(number); }
    void put(QStringView key, double number) { m_writer.key(key).value(number); }
    void put(QStringView key, const QUuid &id) { m_writer.key(key).value(UuidText::format(id)); }
    void put(QStringView key, const QDateTime &date)
    {
        m_writer.key(key).value(JsonDate::format(date, m_dateForm));
    }
    // Bytes have no JSON type of their own, so they travel as padded Base64 text: the two bytes of
    // "{}" become "e30=".
    void put(QStringView key, const QByteArray &bytes)
    {
        m_writer.key(key).value(QString::fromLatin1(bytes.toBase64()));
    }
    template <RawEnum E> void put(QStringView key, E value) { m_writer.key(key).value(rawValue(value)); }
    // An absent value writes nothing, not even the key, so no null appears. A present one goes to
    // the overload for its inner type, for example an optional QUuid to the QUuid overload.
    template <class T> void put(QStringView key, const std::optional<T> &value)
    {
        if (value)
            put(key, *value);
    }

private:
    JsonWriter &m_writer;
    JsonDateForm m_dateForm;
};

// The inverse of the QByteArray overload above. None can mean that the key gave no text or that
// the text was not Base64; only the failure recorded in `in` tells the two apart, so the caller
// must check in.failed() before using the record.
std::optional<QByteArray> optionalBase64(JsonRecordReader &in, QStringView key)
{
    const std::optional<QString> text = in.optionalString(key);
    if (!text)
        return std::nullopt;
    // A character outside Latin-1 becomes "?", which Base64 refuses like any other stray character.
    const auto decoded =
        QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Because of the abort option, one stray character makes the whole result false. Qt's default
    // mode would skip the character and return different bytes without a sign.
    if (!decoded) {
        in.fail(DecodingError::dataCorrupted(key.toString(), QStringLiteral("not Base64")));
        return std::nullopt;
    }
    return *decoded;
}

} // namespace

// The order of the calls is the order of the keys in the output. Each key has to be spelled as in
// fromJson: a mismatch on an optional field would go unnoticed, since reading takes a missing key
// there as an absent value.
void Run::writeJson(JsonWriter &writer, JsonDateForm dateForm) const
{
    writer.beginObject();
    RunWriter out(writer, dateForm);
    out.put(u"id", id);
    out.put(u"promptID", promptID);
    out.put(u"promptSnapshot", promptSnapshot);
    out.put(u"promptDataSnapshot", promptDataSnapshot);
    out.put(u"requestSnapshot", requestSnapshot);
    out.put(u"promptNameSnapshot", promptNameSnapshot);
    out.put(u"model", model);
    out.put(u"aiProfileSnapshot", aiProfileSnapshot);
    out.put(u"inputSnapshot", inputSnapshot);
    out.put(u"variableValuesSnapshot", variableValuesSnapshot);
    out.put(u"inputSummary", inputSummary);
    // Enumerations go out as their raw case names, not as numbers or labels, so reordering the
    // cases does not change stored records.
    out.put(u"status", status);
    out.put(u"startedAt", startedAt);
    out.put(u"completedAt", completedAt);
    out.put(u"durationMs", durationMs);
    out.put(u"output", output);
    out.put(u"outputFilePath", outputFilePath);
    out.put(u"errorMessage", errorMessage);
    out.put(u"fullErrorMessage", fullErrorMessage);
    out.put(u"triggerType", triggerType);
    out.put(u"triggerID", triggerID);
    out.put(u"triggerNameSnapshot", triggerNameSnapshot);
    out.put(u"rawJsonResult", rawJsonResult);
    out.put(u"sessionId", sessionId);
    out.put(u"sessionIdSource", sessionIdSource);
    out.put(u"inputTokens", inputTokens);
    out.put(u"outputTokens", outputTokens);
    out.put(u"reasoningTokens", reasoningTokens);
    out.put(u"cacheReadTokens", cacheReadTokens);
    out.put(u"cacheWriteTokens", cacheWriteTokens);
    out.put(u"totalTokens", totalTokens);
    out.put(u"tokenMetadataJson", tokenMetadataJson);
    out.put(u"cliReportedDurationMs", cliReportedDurationMs);
    out.put(u"cliReportedApiDurationMs", cliReportedApiDurationMs);
    out.put(u"cliTimingMetadataJson", cliTimingMetadataJson);
    out.put(u"costUsd", costUsd);
    out.put(u"costMetadataJson", costMetadataJson);
    out.put(u"parsedTextOutput", parsedTextOutput);
    out.put(u"cliJsonParseStatus", cliJsonParseStatus);
    out.put(u"cliJsonParseError", cliJsonParseError);
    out.put(u"parentRunId", parentRunId);
    out.put(u"rootRunId", rootRunId);
    out.put(u"chainDepth", chainDepth);
    writer.endObject();
}

QByteArray Run::toJson(JsonDateForm dateForm, JsonWriteOptions options) const
{
    JsonWriter writer(options);
    writeJson(writer, dateForm);
    // The bytes are taken only after writeJson has closed the object, so they form a complete
    // document.
    return writer.take();
}

// Fills a default Run field by field without testing each read; a failed read leaves some
// placeholder in its field, which does no harm because the run is returned only if the reader
// reports no failure at the end.
Expected<Run, DecodingError> Run::fromJson(const QJsonObject &object, JsonDateForm dateForm)
{
    JsonRecordReader in(object, dateForm);
    Run run;
    run.id = in.uuid(u"id");
    run.promptID = in.optionalUuid(u"promptID");
    run.promptSnapshot = in.string(u"promptSnapshot");
    // The four byte fields go through optionalBase64 rather than optionalString, matching the
    // Base64 that writeJson produces for them.
    run.promptDataSnapshot = optionalBase64(in, u"promptDataSnapshot");
    run.requestSnapshot = in.optionalString(u"requestSnapshot");
    run.promptNameSnapshot = in.string(u"promptNameSnapshot");
    run.model = in.string(u"model");
    run.aiProfileSnapshot = optionalBase64(in, u"aiProfileSnapshot");
    run.inputSnapshot = optionalBase64(in, u"inputSnapshot");
    run.variableValuesSnapshot = optionalBase64(in, u"variableValuesSnapshot");
    run.inputSummary = in.string(u"inputSummary");
    run.status = in.enumeration<RunStatus>(u"status");
    run.startedAt = in.date(u"startedAt");
    run.completedAt = in.optionalDate(u"completedAt");
    run.durationMs = in.optionalInteger(u"durationMs");
    run.output = in.string(u"output");
    run.outputFilePath = in.optionalString(u"outputFilePath");
    run.errorMessage = in.optionalString(u"errorMessage");
    run.fullErrorMessage = in.optionalString(u"fullErrorMessage");
    run.triggerType = in.enumeration<RunOrigin>(u"triggerType");
    run.triggerID = in.optionalUuid(u"triggerID");
    run.triggerNameSnapshot = in.optionalString(u"triggerNameSnapshot");
    run.rawJsonResult = in.optionalString(u"rawJsonResult");
    run.sessionId = in.optionalString(u"sessionId");
    run.sessionIdSource = in.optionalString(u"sessionIdSource");
    run.inputTokens = in.optionalInteger(u"inputTokens");
    run.outputTokens = in.optionalInteger(u"outputTokens");
    run.reasoningTokens = in.optionalInteger(u"reasoningTokens");
    run.cacheReadTokens = in.optionalInteger(u"cacheReadTokens");
    run.cacheWriteTokens = in.optionalInteger(u"cacheWriteTokens");
    run.totalTokens = in.optionalInteger(u"totalTokens");
    run.tokenMetadataJson = in.optionalString(u"tokenMetadataJson");
    run.cliReportedDurationMs = in.optionalInteger(u"cliReportedDurationMs");
    run.cliReportedApiDurationMs = in.optionalInteger(u"cliReportedApiDurationMs");
    run.cliTimingMetadataJson = in.optionalString(u"cliTimingMetadataJson");
    run.costUsd = in.optionalNumber(u"costUsd");
    run.costMetadataJson = in.optionalString(u"costMetadataJson");
    run.parsedTextOutput = in.optionalString(u"parsedTextOutput");
    run.cliJsonParseStatus = in.optionalEnumeration<CLIJsonParseStatus>(u"cliJsonParseStatus");
    run.cliJsonParseError = in.optionalString(u"cliJsonParseError");
    run.parentRunId = in.optionalUuid(u"parentRunId");
    run.rootRunId = in.optionalUuid(u"rootRunId");
    run.chainDepth = in.integer(u"chainDepth");
    // Has to stay after the last read: a field read below this test could fail and the incomplete
    // run would still be returned as a success.
    if (in.failed())
        return unexpected(in.error());
    return run;
}

// Takes in the same fields that the defaulted operator== compares, so equal runs get equal hashes
// under the same seed. A new field forgotten here would only cause more collisions, not wrong
// lookups.
size_t qHash(const Run &run, size_t seed)
{
    // In three groups, as the record reads: what was recorded, what the backend reported, the chain.
    const size_t recorded = qHashMulti(
        seed, run.id, optionalHash(run.promptID), run.promptSnapshot, optionalHash(run.promptDataSnapshot),
        optionalHash(run.requestSnapshot), run.promptNameSnapshot, run.model,
        optionalHash(run.aiProfileSnapshot), optionalHash(run.inputSnapshot),
        optionalHash(run.variableValuesSnapshot), run.inputSummary, run.status, run.startedAt,
        optionalHash(run.completedAt), optionalHash(run.durationMs), run.output,
        optionalHash(run.outputFilePath), optionalHash(run.errorMessage), optionalHash(run.fullErrorMessage),
        run.triggerType, optionalHash(run.triggerID), optionalHash(run.triggerNameSnapshot));
    // The previous group's hash is the seed of this one, and this one's seeds the last, so the
    // final value depends on all three groups.
    const size_t reported = qHashMulti(
        recorded, optionalHash(run.rawJsonResult), optionalHash(run.sessionId),
        optionalHash(run.sessionIdSource), optionalHash(run.inputTokens), optionalHash(run.outputTokens),
        optionalHash(run.reasoningTokens), optionalHash(run.cacheReadTokens),
        optionalHash(run.cacheWriteTokens), optionalHash(run.totalTokens),
        optionalHash(run.tokenMetadataJson), optionalHash(run.cliReportedDurationMs),
        optionalHash(run.cliReportedApiDurationMs), optionalHash(run.cliTimingMetadataJson),
        optionalHash(run.costUsd), optionalHash(run.costMetadataJson), optionalHash(run.parsedTextOutput),
        optionalHash(run.cliJsonParseStatus), optionalHash(run.cliJsonParseError));
    return qHashMulti(reported, optionalHash(run.parentRunId), optionalHash(run.rootRunId), run.chainDepth);
}
