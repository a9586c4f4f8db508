#include "Backends/CLIOutputParsers.h"

#include "Backends/JSONFieldReaders.h"

#include <QJsonDocument>
#include <QJsonParseError>

using namespace JSONFields;

namespace {

struct ModelStats {
    NormalizedCLITokens tokens;
    std::optional<qint64> apiDurationMs;
};

// gemini reports its counts per model under "stats"."models" (a run usually has two: the router
// call and the main call); "prompt" includes the cached tokens, "input" is prompt minus cached.
std::optional<ModelStats> modelStats(const QJsonObject &stats)
{
    const QJsonValue modelsValue = stats.value(u"models");
    if (!modelsValue.isObject())
        return std::nullopt;
    const QJsonObject models = modelsValue.toObject();
    bool anyModel = false;
    ModelStats sum;
    for (auto it = models.constBegin(); it != models.constEnd(); ++it) {
        if (!it.value().isObject())
            continue;
        anyModel = true;
        const QJsonObject model = it.value().toObject();
        const QJsonObject tokens = model.value(u"tokens").toObject();
        sum.tokens.input = countSum(sum.tokens.input, intField(tokens, u"prompt"));
        sum.tokens.output = countSum(sum.tokens.output, intField(tokens, u"candidates"));
        sum.tokens.reasoning = countSum(sum.tokens.reasoning, intField(tokens, u"thoughts"));
        sum.tokens.cacheRead = countSum(sum.tokens.cacheRead, intField(tokens, u"cached"));
        sum.tokens.total = countSum(sum.tokens.total, intField(tokens, u"total"));
        sum.apiDurationMs =
            countSum(sum.apiDurationMs, intField(model.value(u"api").toObject(), u"totalLatencyMs"));
    }
    if (!anyModel)
        return std::nullopt;
    sum.tokens = fillingTotal(sum.tokens);
    return sum;
}

// Where the value that ends `text` (with "}") opens: the "{" that matches the last "}", found by
// one scan back that skips over strings; -1 when the brackets do not pair up. A quote belongs to a
// string's delimiters unless an odd number of backslashes stands before it, which holds for any
// valid JSON; in text that is no JSON the answer is some brace from which the parse then fails.
qsizetype openingBraceOfLastObject(const QByteArray &text)
{
    qsizetype depth = 0;
    bool inString = false;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const char c = text[i];
        if (c == '"') {
            qsizetype backslashes = 0;
            while (i - 1 - backslashes >= 0 && text[i - 1 - backslashes] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0)
                inString = !inString;
        } else if (inString) {
            continue;
        } else if (c == '}' || c == ']') {
            ++depth;
        } else if (c == '{' || c == '[') {
            if (--depth == 0)
                return c == '{' ? i : -1;
        }
    }
    return -1;
}

} // namespace

NormalizedCLIResult readGeminiObject(const QJsonObject &object, const QString &rawOutput)
{
    NormalizedCLIResult result;
    result.rawJsonResult = rawOutput;

    const QJsonValue statsValue = object.value(u"stats");
    const std::optional<QJsonObject> stats =
        statsValue.isObject() ? std::optional<QJsonObject>(statsValue.toObject()) : std::nullopt;
    const QJsonObject source = stats.value_or(object);

    result.parsedTextOutput = stringField(object, u"response").value_or(rawOutput);
    for (const QStringView key : {u"session_id", u"sessionId", u"sessionID"}) {
        if (std::optional<QString> session = stringField(object, key)) {
            result.sessionId = session;
            result.sessionIdSource = key.toString();
            break;
        }
    }

    result.tokens = fillingTotal(readTokens(source, eventTokenAliases));
    result.duration = readDurations(source);
    if (const std::optional<ModelStats> models = stats ? modelStats(*stats) : std::nullopt) {
        result.tokens = models->tokens;
        if (models->apiDurationMs)
            result.duration.apiDurationMs = models->apiDurationMs;
    }

    result.cost.usd = numberValue(source.value(u"cost_usd"));
    if (!result.cost.usd)
        result.cost.usd = numberValue(source.value(u"costUsd"));
    result.cost.raw = rawJSONText(source.value(u"cost"));
    if (stats) {
        result.metadata.tokenRaw = rawJSONText(*stats);
        result.metadata.timingRaw = result.metadata.tokenRaw;
    }
    result.metadata.providerRaw = rawOutput;
    result.parseStatus = CLIJsonParseStatus::success;
    return result;
}

NormalizedCLIResult normalizeGeminiOutput(const QString &output)
{
    const QString tool = QStringLiteral("gemini");
    const QStringView trimmed = QStringView(output).trimmed();
    if (trimmed.isEmpty())
        return NormalizedCLIResult::failed(output, QStringLiteral("Empty %1 JSON output.").arg(tool));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return NormalizedCLIResult::failed(output, error.errorString());
    if (!document.isObject())
        return NormalizedCLIResult::failed(output,
                                           QStringLiteral("%1 output was not a JSON object.").arg(tool));
    return readGeminiObject(document.object(), output);
}

std::optional<GeminiFailure> readGeminiFailure(const QString &stderrText)
{
    // The object stands at the end, after whatever stack trace or log came first. Its opening brace
    // is the only one at the start of a line (nested objects open on their key's line). Only the
    // brace that matches the last one can start a parse that reaches the end of the text, so that
    // brace is found by one scan back and parsed once: trying every brace line would parse up to
    // the rest of the text per line (a debug log of nested JSON lines took a minute).
    const QByteArray text = QStringView(stderrText).trimmed().toUtf8();
    if (!text.endsWith('}'))
        return std::nullopt;
    const qsizetype brace = openingBraceOfLastObject(text);
    if (brace < 0)
        return std::nullopt;
    qsizetype lineStart = brace;
    while (lineStart > 0 && (text[lineStart - 1] == ' ' || text[lineStart - 1] == '\t'))
        --lineStart;
    if (lineStart > 0 && text[lineStart - 1] != '\n' && text[lineStart - 1] != '\r')
        return std::nullopt;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(text.constData() + brace, text.size() - brace));
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue error = object.value(u"error");
    if (!error.isObject())
        return std::nullopt;
    const std::optional<QString> message = stringField(error.toObject(), u"message");
    if (!message)
        return std::nullopt;
    const QString extracted = extractErrorMessage(*message);
    if (extracted.trimmed().isEmpty())
        return std::nullopt;
    return GeminiFailure{extracted, stringField(object, u"session_id")};
}
