// The snapshots a run record keeps, and the way back from them to inputs and a profile.
#include "Services/Execution/RunSnapshots.h"

#include "Utilities/AppLog.h"
#include "Utilities/JsonWriter.h"
#include "Utilities/ShownText.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

#include <QFileInfo>

namespace {

// The placeholder that run snapshots hold in place of secrets.
const QString &redactedPlaceholder()
{
    // Asked of AIProfile rather than spelled out again, so the comparisons below match what
    // redaction writes. Built on the first call and reused.
    static const QString text = AIProfile::redactedConfigValue(QStringLiteral("secret"));
    return text;
}

// Why a date cannot be written in the snapshots' ISO 8601 form, or nothing when it can.
std::optional<QString> unwritableDate(const char *field, const QDateTime &date)
{
    // Must come before the year check: an invalid date reports the year 0 and would be logged with
    // the wrong reason.
    if (!date.isValid())
        return QStringLiteral("%1 is not a valid date.").arg(QLatin1String(field));
    // The year is judged in UTC, which can differ from the local one: 23:30 on 31 December 9999 at
    // UTC-1 is already the year 10000 and is refused.
    const int year = date.toUTC().date().year();
    if (year < 1 || year > 9999)
        return QStringLiteral("%1 has the year %2, which ISO 8601 dates cannot hold.")
            .arg(QLatin1String(field))
            .arg(year);
    return std::nullopt;
}

// Stops at the first problem, so when both dates are bad the log names createdAt alone.
std::optional<QString> unwritableDates(const QDateTime &createdAt, const QDateTime &updatedAt)
{
    if (auto problem = unwritableDate("createdAt", createdAt))
        return problem;
    return unwritableDate("updatedAt", updatedAt);
}

void logEncodingFailure(const QString &label, const std::optional<QUuid> &runID, const QString &problem)
{
    if (runID)
        AppLog::error(AppLog::execution(), "Failed to encode %1 snapshot for run %2: %3", label,
                      UuidText::format(*runID), problem);
    else
        AppLog::error(AppLog::execution(), "Failed to encode %1 snapshot: %2", label, problem);
}

// A base URL as a snapshot shows it, with the placeholder user information and the query items
// whose value is the placeholder taken out. Everything else stays as written.
QString withoutRedactedURLParts(const QString &text)
{
    const QString &placeholder = redactedPlaceholder();
    if (!text.contains(placeholder))
        return text;
    QString url = text;
    const qsizetype schemeEnd = url.indexOf(QStringLiteral("://"));
    const qsizetype authority =
        schemeEnd >= 0 ? schemeEnd + 3 : (url.startsWith(QStringLiteral("//")) ? 2 : -1);
    // The '@' is part of the match, so a host that merely begins with the placeholder stays.
    if (authority >= 0 && QStringView(url).mid(authority).startsWith(placeholder + u'@'))
        url.remove(authority, placeholder.size() + 1);

    // Searched only now, because removing the user information shifts every later position.
    const qsizetype queryStart = url.indexOf(u'?');
    if (queryStart < 0)
        return url;
    const qsizetype fragmentStart = url.indexOf(u'#', queryStart);
    // Without a fragment the length is -1, which takes everything to the end.
    const QString query = url.mid(queryStart + 1, fragmentStart < 0 ? -1 : fragmentStart - queryStart - 1);
    QStringList kept;
    for (const QString &item : query.split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        // The value is all that follows the first '='. Items without '=' are kept, as are empty
        // ones, so "a&&b" comes back unchanged.
        if (equals < 0 || QStringView(item).mid(equals + 1) != placeholder)
            kept.append(item);
    }
    // The '?' goes too once no item is left: "/v1?key=[redacted]&v=2#top" gives "/v1?v=2#top",
    // while "/v1?key=[redacted]#top" gives "/v1#top".
    return url.left(queryStart) + (kept.isEmpty() ? QString() : u'?' + kept.join(u'&')) +
           (fragmentStart < 0 ? QString() : url.mid(fragmentStart));
}

// Labels in input order; no inputs give an empty text, which restoreInputs() relies on when a run
// has no input snapshot.
QString inputSummary(const QList<InputAsset> &inputs)
{
    QStringList labels;
    labels.reserve(inputs.size());
    for (const InputAsset &input : inputs)
        labels.append(input.summaryLabel());
    return labels.join(QStringLiteral(", "));
}

} // namespace

std::optional<QByteArray> RunSnapshots::encodeSnapshot(const Prompt &prompt, const QString &label,
                                                       const std::optional<QUuid> &runID)
{
    if (const auto problem = unwritableDates(prompt.createdAt, prompt.updatedAt)) {
        logEncodingFailure(label, runID, *problem);
        return std::nullopt;
    }
    return prompt.toJson(JsonDateForm::iso8601);
}

std::optional<QByteArray> RunSnapshots::encodeSnapshot(const AIProfile &profile, const QString &label,
                                                       const std::optional<QUuid> &runID)
{
    if (const auto problem = unwritableDates(profile.createdAt, profile.updatedAt)) {
        logEncodingFailure(label, runID, *problem);
        return std::nullopt;
    }
    return profile.toJson(JsonDateForm::iso8601);
}

// Has no failing path and so does not use the run ID. An empty list still yields an array rather
// than none, which lets restoreInputs() tell "no inputs" from "not recorded".
std::optional<QByteArray> RunSnapshots::encodeInputSnapshot(const QList<InputAsset> &inputs,
                                                            const std::optional<QUuid> &)
{
    JsonWriter writer;
    writer.beginArray();
    for (const InputAsset &input : inputs)
        input.writeJson(writer);
    writer.endArray();
    return writer.take();
}

std::optional<QByteArray>
RunSnapshots::encodeVariableValuesSnapshot(const PromptVariableResolver::Values &values,
                                           const std::optional<QUuid> &)
{
    JsonWriter writer;
    writer.beginObject();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        writer.key(it.key()).value(it.value());
    writer.endObject();
    return writer.take();
}

QString RunSnapshots::modelLabel(const std::optional<AIProfile> &profile)
{
    if (!profile)
        return QString();
    // Blank counts as missing, and the trimmed text is returned: a model of spaces with the name "
    // Work " gives "Work".
    if (const QString model = UnicodeText::trimmed(profile->model); !model.isEmpty())
        return model;
    if (const QString name = UnicodeText::trimmed(profile->name); !name.isEmpty())
        return name;
    return label(profile->backend);
}

Expected<QList<InputAsset>, RunError> RunSnapshots::restoreInputs(const Run &run)
{
    // Without a snapshot the summary decides: a non-blank one proves there were inputs that can't
    // be rebuilt, so the re-run is refused; a blank one means there were none.
    if (!run.inputSnapshot) {
        if (!UnicodeText::trimmed(run.inputSummary).isEmpty())
            return unexpected(
                RunError::other(QStringLiteral("This older run does not include saved input details, so it "
                                               "cannot be re-run with the same inputs.")));
        return QList<InputAsset>();
    }
    const std::optional<QList<InputAsset>> inputs = InputAsset::listFromSnapshot(*run.inputSnapshot);
    if (!inputs)
        return unexpected(RunError::other(QStringLiteral("This run's saved inputs could not be decoded.")));
    // Checks the disk at the time of the call and stops at the first missing file. Inputs of other
    // types, and file inputs without a path, pass unchecked.
    for (const InputAsset &input : *inputs) {
        if (input.type == InputAssetType::file && input.path && !QFileInfo::exists(*input.path))
            return unexpected(RunError::other(
                QStringLiteral("This run cannot be re-run because an input file is missing: ") +
                ShownText::shortened(*input.path, ShownText::messageLength)));
    }
    return *inputs;
}

AIProfile RunSnapshots::withoutRedactedValues(AIProfile profile)
{
    const QString &placeholder = redactedPlaceholder();
    // The loop header has no increment because erase() already returns the next entry; advancing
    // again would skip one.
    for (auto it = profile.config.begin(); it != profile.config.end();) {
        // Drops a setting only when its whole value is the placeholder. A base URL can carry it as
        // a part, so that one is edited instead of dropped.
        if (it.value() == placeholder) {
            it = profile.config.erase(it);
            continue;
        }
        if (it.key() == u"baseURL")
            it.value() = withoutRedactedURLParts(it.value());
        ++it;
    }
    return profile;
}

// The record's identity (ID and name) comes from `prompt`, its text and data from `sent`, so it
// shows what was sent under the prompt it belongs to. Fields not assigned here keep the defaults
// of Run.
Run RunSnapshots::newRun(const Prompt &prompt, const Prompt &sent, const std::optional<AIProfile> &profile,
                         const QList<InputAsset> &inputs, const RunStartOptions &options,
                         const QDateTime &now)
{
    Run run;
    // Set before the snapshots are encoded, since their failure log lines name the run by it.
    run.id = UuidText::generate();
    run.promptID = prompt.id;
    // Redacted before encoding, so the record holds placeholders, which withoutRedactedValues()
    // takes out again for a later start.
    if (profile)
        run.aiProfileSnapshot =
            encodeSnapshot(profile->redactedForSnapshot(), QStringLiteral("AI profile"), run.id);
    run.promptSnapshot = sent.promptText;
    // None when a date of the prompt can't be written; the run is still recorded, with its text in
    // promptSnapshot.
    run.promptDataSnapshot = encodeSnapshot(sent, QStringLiteral("prompt"), run.id);
    run.inputSnapshot = encodeInputSnapshot(inputs, run.id);
    run.model = modelLabel(profile);
    run.promptNameSnapshot = prompt.name;
    run.inputSummary = inputSummary(inputs);
    run.startedAt = now;
    run.triggerType = options.origin;
    run.triggerID = options.triggerID;
    run.triggerNameSnapshot = options.triggerName;
    // The chain links are copied as the caller gives them, neither derived nor checked here; a
    // start that sets none has no parent or root and depth 0.
    run.parentRunId = options.parentRunID;
    run.rootRunId = options.rootRunID;
    run.chainDepth = options.chainDepth;
    return run;
}
