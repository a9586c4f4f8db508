// The steps around recording a run: the input requirement, the per-file split, the batch
// confirmation, the input check, the automatic-variable facts, the snapshots and the re-run inputs.
#include "Services/Execution/ExecutionService.h"

#include "Models/PromptAttachment.h"
#include "Services/Execution/RunPrompter.h"
#include "Utilities/AppLog.h"
#include "Utilities/JsonWriter.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace {

// Both conditions are needed: a text input carrying the same source mark is not an attachment.
// perFileInputBatches relies on this to tell attachments from the files it splits on.
bool isStoredAttachment(const InputAsset &input)
{
    return input.type == InputAssetType::file &&
           input.metadata.value(InputAsset::sourceKey()) == PromptAttachment::inputSource();
}

// The pointer refers into the caller's list, so it is valid only while that list lives unchanged.
// Stored attachments count as files here, and a list without files gives null.
const InputAsset *firstFileInput(const QList<InputAsset> &inputs)
{
    const auto found = std::find_if(inputs.begin(), inputs.end(), [](const InputAsset &input) {
        return input.type == InputAssetType::file;
    });
    return found == inputs.end() ? nullptr : &*found;
}

// Why a date cannot be written in the snapshots' ISO 8601 form, or nothing when it can.
std::optional<QString> unwritableDate(const char *field, const QDateTime &date)
{
    if (!date.isValid())
        return QStringLiteral("%1 is not a valid date.").arg(QLatin1String(field));
    // The year is checked in UTC, because the shift can cross a year boundary: 31 December 9999,
    // 23:30 at UTC-5 is already year 10000 in UTC and is refused.
    const int year = date.toUTC().date().year();
    if (year < 1 || year > 9999)
        return QStringLiteral("%1 has the year %2, which ISO 8601 dates cannot hold.")
            .arg(QLatin1String(field))
            .arg(year);
    return std::nullopt;
}

// Reports one problem at a time, so a bad createdAt hides a bad updatedAt.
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

} // namespace

// --- Input requirement, split, confirmation, input check -----------------------------------------

Expected<void, RunError> ExecutionService::checkRequiredInput(
    const Prompt &prompt, const QString &textInput, const QList<QUrl> &fileURLs,
    const QList<InputAsset> &inputs, const QString &additionalContext,
    const std::optional<PromptVariableResolver::Values> &userValues, bool variablesCountAsInput)
{
    // The sources are tried in turn and the first one that holds something passes the check. Blank
    // text does not count, while a file URL counts whatever it points to.
    if (!prompt.requiresInput)
        return {};
    if (!UnicodeText::trimmed(textInput).isEmpty() || !fileURLs.isEmpty())
        return {};
    // A listed input counts through its label, so one whose label is blank does not satisfy the
    // requirement.
    if (std::any_of(inputs.begin(), inputs.end(), [](const InputAsset &input) {
            return !UnicodeText::trimmed(input.summaryLabel()).isEmpty();
        }))
        return {};
    if (!UnicodeText::trimmed(additionalContext).isEmpty())
        return {};
    // Only variables the prompt itself uses are looked up. With the names topic and tone, the
    // values topic = " " and other = "x" do not pass: topic is blank, tone has no value, and other
    // is not asked for.
    const QStringList names = PromptVariableResolver::userVariableNames(prompt);
    if (userValues) {
        if (std::any_of(names.begin(), names.end(), [&userValues](const QString &name) {
                return !UnicodeText::trimmed(userValues->value(name)).isEmpty();
            }))
            return {};
    } else if (variablesCountAsInput && !names.isEmpty()) {
        // No values were handed over at all, so the mere presence of user variables is enough if
        // the caller allows it. Once values are passed, even empty ones, variablesCountAsInput has
        // no effect.
        return {};
    }
    return unexpected(RunError::other(QStringLiteral("This prompt requires input before it can run.")));
}

// The result holds at least one list, whatever the inputs. Text T, attachment A and plain files F1
// and F2 give [T, A, F1] and [T, A, F2]; T with attachments A1 and A2 alone gives [T, A1] and [T,
// A2].
QList<QList<InputAsset>> ExecutionService::perFileInputBatches(const Prompt &prompt,
                                                               const QList<InputAsset> &inputs)
{
    if (!prompt.runOncePerFile)
        return {inputs};
    // What every list shares is gathered once, so the work grows with the lists made, not with
    // the square of the number of files.
    QList<InputAsset> plainFiles;
    QList<InputAsset> attachments;
    // Kept beside the two separate lists because joining those later would lose the order in which
    // texts and attachments were mixed.
    QList<InputAsset> textsAndAttachments;
    QList<InputAsset> texts;
    for (const InputAsset &input : inputs) {
        if (input.type != InputAssetType::file) {
            texts.append(input);
            textsAndAttachments.append(input);
        } else if (isStoredAttachment(input)) {
            attachments.append(input);
            textsAndAttachments.append(input);
        } else {
            plainFiles.append(input);
        }
    }

    // The file goes last in its list wherever it stood before: F1, T, F2 becomes [T, F1] and [T,
    // F2].
    const auto oneListPer = [](const QList<InputAsset> &files, const QList<InputAsset> &shared) {
        QList<QList<InputAsset>> batches;
        batches.reserve(files.size());
        for (const InputAsset &file : files) {
            QList<InputAsset> batch = shared;
            batch.append(file);
            batches.append(std::move(batch));
        }
        return batches;
    };
    // Each list: the texts and attachments in their order, then one plain file.
    if (plainFiles.size() >= 2)
        return oneListPer(plainFiles, textsAndAttachments);
    // Each list: the texts in their order, then one attachment (not the others).
    if (plainFiles.isEmpty() && attachments.size() >= 2)
        return oneListPer(attachments, texts);
    // With nothing to split on, the inputs stay together in their original order. This includes a
    // single plain file with several attachments, since attachments are split only when there is
    // no plain file.
    return {inputs};
}

bool ExecutionService::confirmBatch(qint64 count)
{
    // The user is asked from the threshold upwards; a smaller batch goes ahead without a question.
    if (count < batchConfirmationThreshold)
        return true;
    return m_prompter->confirmBatch(count);
}

Expected<void, RunError> ExecutionService::validateInputs(const QList<InputAsset> &inputs)
{
    for (const InputAsset &input : inputs) {
        // Stops at the first input that fails. A file input without a path passes this test, as
        // there is nothing to look for on disk.
        if (input.type == InputAssetType::file && input.path && !QFileInfo::exists(*input.path))
            return unexpected(
                RunError::invalidInput(QStringLiteral("File is missing: ") + input.summaryLabel()));
        // The size applies to inputs of every type, not just files, and one exactly at the limit
        // is accepted.
        if (input.sizeBytes() > inputSizeLimit)
            return unexpected(
                RunError::invalidInput(QStringLiteral("File exceeds 50MB limit: ") + input.summaryLabel()));
    }
    return {};
}

// An empty result stands for no output file, and variableOutputFileName depends on that.
QString ExecutionService::variableOutputFilePath(const Prompt &prompt)
{
    return UnicodeText::trimmed(prompt.outputFilePath.value_or(QString()));
}

QString ExecutionService::variableOutputFileName(const Prompt &prompt)
{
    const QString path = variableOutputFilePath(prompt);
    return path.isEmpty() ? QString() : UnicodeText::lastPathComponent(path);
}

// Only the first file input is considered: if it has no path the result is empty, even when a
// later file has one.
QString ExecutionService::variableInputFilePath(const QList<InputAsset> &inputs)
{
    const InputAsset *file = firstFileInput(inputs);
    return file ? file->path.value_or(QString()) : QString();
}

QString ExecutionService::variableInputFileName(const QList<InputAsset> &inputs)
{
    const QString path = variableInputFilePath(inputs);
    return path.isEmpty() ? QString() : UnicodeText::lastPathComponent(path);
}

// Counts attachments and files without a path too, so the count can be above zero while
// variableInputFilePath is empty.
qint64 ExecutionService::variableInputFileCount(const QList<InputAsset> &inputs)
{
    return std::count_if(inputs.begin(), inputs.end(),
                         [](const InputAsset &input) { return input.type == InputAssetType::file; });
}

// --- Snapshots ----------------------------------------------------------------------------------

std::optional<QByteArray> ExecutionService::encodeSnapshot(const Prompt &prompt, const QString &label,
                                                           const std::optional<QUuid> &runID)
{
    // The dates are checked before anything is written, so a prompt with an unusable date gives a
    // log entry and no snapshot. The date form below must match the one rerunPrompt reads with.
    if (const auto problem = unwritableDates(prompt.createdAt, prompt.updatedAt)) {
        logEncodingFailure(label, runID, *problem);
        return std::nullopt;
    }
    return prompt.toJson(JsonDateForm::iso8601);
}

std::optional<QByteArray> ExecutionService::encodeSnapshot(const AIProfile &profile, const QString &label,
                                                           const std::optional<QUuid> &runID)
{
    // The same check as for prompts; rerunProfile reads this snapshot back with the same date
    // form.
    if (const auto problem = unwritableDates(profile.createdAt, profile.updatedAt)) {
        logEncodingFailure(label, runID, *problem);
        return std::nullopt;
    }
    return profile.toJson(JsonDateForm::iso8601);
}

// An empty list still gives a snapshot, an empty array. This lets restoreInputs tell a run that
// had no inputs from one whose inputs were not saved.
std::optional<QByteArray> ExecutionService::encodeInputSnapshot(const QList<InputAsset> &inputs,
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
ExecutionService::encodeVariableValuesSnapshot(const PromptVariableResolver::Values &values,
                                               const std::optional<QUuid> &)
{
    JsonWriter writer;
    writer.beginObject();
    // Blank values are written as well, so the snapshot keeps every name in the map.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        writer.key(it.key()).value(it.value());
    writer.endObject();
    return writer.take();
}

// Takes the first that is not blank: the model, then the profile's name, then the backend's label.
// A model of only spaces therefore falls through to the name.
QString ExecutionService::modelLabel(const std::optional<AIProfile> &profile)
{
    if (!profile)
        return QString();
    if (const QString model = UnicodeText::trimmed(profile->model); !model.isEmpty())
        return model;
    if (const QString name = UnicodeText::trimmed(profile->name); !name.isEmpty())
        return name;
    return label(profile->backend);
}

Expected<QList<InputAsset>, RunError> ExecutionService::restoreInputs(const Run &run)
{
    // Without a snapshot the summary decides. A blank one means there was nothing to restore, so
    // an empty list is a success; otherwise the re-run is refused rather than started without the
    // inputs it once had.
    if (!run.inputSnapshot) {
        if (!UnicodeText::trimmed(run.inputSummary).isEmpty())
            return unexpected(
                RunError::other(QStringLiteral("This older run does not include saved input details, so it "
                                               "cannot be re-run with the same inputs.")));
        return QList<InputAsset>();
    }
    const std::optional<QList<InputAsset>> inputs = decodeInputSnapshot(*run.inputSnapshot);
    if (!inputs)
        return unexpected(RunError::other(QStringLiteral("This run's saved inputs could not be decoded.")));
    // rerun calls this before startRun, so a missing file stops the re-run before a new run is
    // started. Sizes are not checked here.
    for (const InputAsset &input : *inputs) {
        if (input.type == InputAssetType::file && input.path && !QFileInfo::exists(*input.path))
            return unexpected(RunError::other(
                QStringLiteral("This run cannot be re-run because an input file is missing: ") +
                *input.path));
    }
    return *inputs;
}

// All or nothing: one element that is not an object or cannot be read rejects the whole snapshot,
// because a shorter list would let a re-run go ahead with inputs missing. An empty array is valid
// and gives an empty list.
std::optional<QList<InputAsset>> ExecutionService::decodeInputSnapshot(const QByteArray &snapshot)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(snapshot, &parseError);
    // Both tests are needed, since a JSON object parses without error but is not a list of inputs.
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<InputAsset> inputs;
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject())
            return std::nullopt;
        auto input = InputAsset::fromJson(element.toObject());
        if (!input)
            return std::nullopt;
        inputs.append(std::move(*input));
    }
    return inputs;
}
