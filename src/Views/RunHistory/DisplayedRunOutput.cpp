#include "Views/RunHistory/DisplayedRunOutput.h"

#include "Backends/CLIOutputParsers.h"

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
    static constexpr std::array<QStringView, 6> keys{u"\"type\"",       u"\"result\"",    u"\"response\"",
                                                     u"\"session_id\"", u"\"thread_id\"", u"\"sessionID\""};
    for (const QStringView key : keys) {
        if (trimmed.contains(key))
            return true;
    }
    return false;
}

std::optional<QString> textFromRawJSONResult(const QString &text)
{
    using Normalizer = NormalizedCLIResult (*)(const QString &);
    static constexpr std::array<Normalizer, 4> normalizers{&normalizeClaudeOutput, &normalizeGeminiOutput,
                                                           &normalizeCodexOutput, &normalizeOpenCodeOutput};
    for (const Normalizer normalize : normalizers) {
        NormalizedCLIResult result = normalize(text);
        if (result.parseStatus == CLIJsonParseStatus::failed)
            continue;
        if (isBlank(result.parsedTextOutput) || looksLikeRawCLIJSON(result.parsedTextOutput))
            continue;
        return std::move(result.parsedTextOutput);
    }
    return std::nullopt;
}

QString displayedOutput(const Run &run)
{
    if (run.parsedTextOutput && !isBlank(*run.parsedTextOutput) &&
        !looksLikeRawCLIJSON(*run.parsedTextOutput))
        return *run.parsedTextOutput;
    for (const std::optional<QString> &candidate : {run.rawJsonResult, std::optional<QString>(run.output)}) {
        if (!candidate || isBlank(*candidate))
            continue;
        if (auto text = textFromRawJSONResult(*candidate))
            return std::move(*text);
    }
    return run.output;
}

} // namespace DisplayedRunOutput
