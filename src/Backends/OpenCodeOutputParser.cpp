#include "Backends/CLIOutputParsers.h"

#include "Backends/JSONFieldReaders.h"
#include "Backends/JSONLinesStatus.h"

#include <QStringList>

using namespace JSONFields;

namespace {

QString openCodeTool()
{
    return QStringLiteral("opencode");
}

// The message of the last "error" event: {"type":"error","error":{"name",…,"data":{"message"}}}.
std::optional<QString> lastErrorMessage(const QJsonArray &events)
{
    for (qsizetype i = events.size() - 1; i >= 0; --i) {
        const QJsonObject event = events.at(i).toObject();
        if (stringField(event, u"type") != QStringLiteral("error"))
            continue;
        const QJsonObject data = event.value(u"error").toObject().value(u"data").toObject();
        const std::optional<QString> message = stringField(data, u"message");
        if (message && !message->trimmed().isEmpty())
            return message;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

NormalizedCLIResult readOpenCodeEvents(const QJsonArray &events, CLIJsonParseStatus lineStatus,
                                       const std::optional<QString> &lineErrors, const QString &rawOutput)
{
    NormalizedCLIResult result;
    result.rawJsonResult = rawOutput;

    QStringList texts;
    std::optional<QJsonObject> tokens;
    // opencode bills every step of a run; the run cost is their sum.
    std::optional<double> cost;

    for (const QJsonValue &value : events) {
        const QJsonObject event = value.toObject();
        const QJsonValue partValue = event.value(u"part");
        const QJsonObject part = partValue.toObject();
        if (!result.sessionId) {
            std::optional<QString> session = stringField(event, u"sessionID");
            if (!session && partValue.isObject())
                session = stringField(part, u"sessionID");
            if (session) {
                result.sessionId = session;
                result.sessionIdSource = QStringLiteral("sessionID");
            }
        }
        if (!partValue.isObject())
            continue;
        const std::optional<QString> type = stringField(event, u"type");
        if (type == QStringLiteral("text")) {
            // Each text event is a finished paragraph.
            if (std::optional<QString> text = stringField(part, u"text"); text && !text->isEmpty())
                texts.append(*text);
        } else if (type == QStringLiteral("step_finish")) {
            const QJsonValue stepTokens = part.value(u"tokens");
            if (stepTokens.isObject())
                tokens = stepTokens.toObject();
            if (const std::optional<double> stepCost = numberValue(part.value(u"cost")))
                cost = cost.value_or(0.0) + *stepCost;
        }
    }

    const QString text = texts.join(u'\n');
    result.parsedTextOutput = text.isEmpty() ? rawOutput : text;

    const QJsonObject tokenObject = tokens.value_or(QJsonObject());
    const QJsonObject cache = tokenObject.value(u"cache").toObject();
    result.tokens = fillingTotal({intField(tokenObject, u"input"), intField(tokenObject, u"output"),
                                  intField(tokenObject, u"reasoning"), intField(cache, u"read"),
                                  intField(cache, u"write"), intField(tokenObject, u"total")});
    if (cost) {
        result.cost.usd = cost;
        result.cost.raw = decimalText(*cost);
    }
    if (tokens)
        result.metadata.tokenRaw = rawJSONText(*tokens);
    result.metadata.providerRaw = rawJSONText(events);
    applyJSONLinesStatus(result, !text.isEmpty(), lineStatus, lineErrors, QStringLiteral("No text events found."));
    return result;
}

NormalizedCLIResult normalizeOpenCodeOutput(const QString &output)
{
    return splitJSONLines(output, openCodeTool(), readOpenCodeEvents);
}

CLIRunReport readOpenCodeRunReport(const QString &output)
{
    CLIRunReport report;
    std::optional<QString> message;
    report.result = splitJSONLines(output, openCodeTool(),
                                   [&message](const QJsonArray &events, CLIJsonParseStatus lineStatus,
                                              const std::optional<QString> &lineErrors, const QString &raw) {
                                       message = lastErrorMessage(events);
                                       return readOpenCodeEvents(events, lineStatus, lineErrors, raw);
                                   });
    report.errorMessage = message;
    return report;
}
