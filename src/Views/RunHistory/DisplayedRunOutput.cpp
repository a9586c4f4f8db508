/*
 * Finds the text to show for a run, trying the cheap source before those that need parsing.
 * displayedOutput takes the stored text if readableStoredText accepts it; otherwise it gets the
 * tool from backendOf and hands the raw result, then the output, to textFromRawJSONResult.
 * looksLikeRawCLIJSON guards both stages, so raw tool JSON is not accepted as readable from
 * either. When nothing passes, the output is returned as it is.
 */
#include "Views/RunHistory/DisplayedRunOutput.h"

#include "Backends/CLIOutputParsers.h"
#include "Models/AIProfile.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace DisplayedRunOutput {

namespace {

bool isBlank(QStringView text)
{
    return text.trimmed().isEmpty();
}

} // namespace

bool looksLikeRawCLIJSON(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (!trimmed.startsWith(u'{') && !trimmed.startsWith(u'['))
        return false;
    // A plain search without parsing, so output that breaks off in the middle of an object still
    // counts. JSON with none of these keys, such as {"name": 1}, is taken as a readable answer.
    static constexpr std::array<QStringView, 6> keys{u"\"type\"",       u"\"result\"",    u"\"response\"",
                                                     u"\"session_id\"", u"\"thread_id\"", u"\"sessionID\""};
    for (const QStringView key : keys) {
        if (trimmed.contains(key))
            return true;
    }
    return false;
}

std::optional<AIBackend> backendOf(const Run &run)
{
    if (!run.aiProfileSnapshot)
        return std::nullopt;
    // Bytes that do not parse give a null document, which the object test below turns into no
    // backend.
    const QJsonDocument document = QJsonDocument::fromJson(*run.aiProfileSnapshot);
    if (!document.isObject())
        return std::nullopt;
    const auto profile = AIProfile::fromJson(document.object(), JsonDateForm::iso8601);
    if (!profile)
        return std::nullopt;
    return profile->backend;
}

std::optional<QString> textFromRawJSONResult(const QString &text, std::optional<AIBackend> backend)
{
    using Normalizer = NormalizedCLIResult (*)(const QString &);
    static constexpr std::array<Normalizer, 4> everyTool{&normalizeClaudeOutput, &normalizeGeminiOutput,
                                                         &normalizeCodexOutput, &normalizeOpenCodeOutput};
    QList<Normalizer> normalizers;
    if (!backend) {
        // An older run that recorded no profile: any tool may have written it.
        normalizers = {everyTool.begin(), everyTool.end()};
    } else {
        switch (*backend) {
        case AIBackend::claudeCLI:
            normalizers = {&normalizeClaudeOutput};
            break;
        case AIBackend::geminiCLI:
            normalizers = {&normalizeGeminiOutput};
            break;
        case AIBackend::codexCLI:
            normalizers = {&normalizeCodexOutput};
            break;
        case AIBackend::opencodeCLI:
            normalizers = {&normalizeOpenCodeOutput};
            break;
        // The list stays empty, so the loop below does not run and the result is none.
        case AIBackend::openAICompatibleAPI:
            break;
        }
    }
    for (const Normalizer normalize : std::as_const(normalizers)) {
        NormalizedCLIResult result = normalize(text);
        if (result.parseStatus == CLIJsonParseStatus::failed)
            continue;
        // A parse can succeed and still yield nothing worth showing. With an unknown backend the
        // next tool then gets its turn.
        if (isBlank(result.parsedTextOutput) || looksLikeRawCLIJSON(result.parsedTextOutput))
            continue;
        return std::move(result.parsedTextOutput);
    }
    return std::nullopt;
}

std::optional<QString> readableStoredText(const Run &run)
{
    if (run.parsedTextOutput && !isBlank(*run.parsedTextOutput) &&
        !looksLikeRawCLIJSON(*run.parsedTextOutput))
        return *run.parsedTextOutput;
    return std::nullopt;
}

QString storedOutput(const Run &run)
{
    return readableStoredText(run).value_or(run.output);
}

QString displayedOutput(const Run &run)
{
    if (auto stored = readableStoredText(run))
        return std::move(*stored);
    const std::optional<AIBackend> backend = backendOf(run);
    // Both sources take the same path, the raw result first; a missing or blank one is passed
    // over.
    for (const std::optional<QString> &candidate : {run.rawJsonResult, std::optional<QString>(run.output)}) {
        if (!candidate || isBlank(*candidate))
            continue;
        if (auto text = textFromRawJSONResult(*candidate, backend))
            return std::move(*text);
    }
    // The last resort is not tested, so it may be blank or raw JSON.
    return run.output;
}

} // namespace DisplayedRunOutput
