#include "Backends/CLIOutputParsers.h"

#include "Backends/EventArrayText.h"
#include "Backends/JSONFieldReaders.h"

#include <QJsonDocument>
#include <QJsonParseError>

using namespace JSONFields;

namespace {

struct ModelUsage {
    NormalizedCLITokens tokens;
    QString raw;
};

// "modelUsage" holds the counts of every model the run used (sub-agents and helper calls
// included), while "usage" covers the main loop only; the sum over the models is what the run
// consumed.
std::optional<ModelUsage> modelUsage(const QJsonObject &owner)
{
    const QJsonValue value = owner.value(u"modelUsage");
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject models = value.toObject();
    bool anyModel = false;
    NormalizedCLITokens sum;
    for (auto it = models.constBegin(); it != models.constEnd(); ++it) {
        if (!it.value().isObject())
            continue;
        anyModel = true;
        const NormalizedCLITokens tokens = normalizeTokenBlock(it.value().toObject());
        sum.input = countSum(sum.input, tokens.input);
        sum.output = countSum(sum.output, tokens.output);
        sum.reasoning = countSum(sum.reasoning, tokens.reasoning);
        sum.cacheRead = countSum(sum.cacheRead, tokens.cacheRead);
        sum.cacheWrite = countSum(sum.cacheWrite, tokens.cacheWrite);
        sum.total = countSum(sum.total, tokens.total);
    }
    if (!anyModel)
        return std::nullopt;
    return ModelUsage{fillingTotal(sum), rawJSONText(models).value_or(QString())};
}

void setSession(NormalizedCLIResult &result, const std::optional<QString> &session)
{
    if (!session)
        return;
    result.sessionId = session;
    result.sessionIdSource = QStringLiteral("session_id");
}

// "result" when it is a non-blank string, else the first entry of "errors".
std::optional<QString> failureText(const QJsonObject &object)
{
    const QJsonValue result = object.value(u"result");
    if (result.isString() && !result.toString().trimmed().isEmpty())
        return result.toString();
    const QJsonValue errors = object.value(u"errors");
    if (!errors.isArray() || errors.toArray().isEmpty())
        return std::nullopt;
    const QJsonValue first = errors.toArray().first();
    std::optional<QString> text;
    if (first.isString())
        text = first.toString();
    else if (first.isObject())
        text = stringField(first.toObject(), u"message");
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QJsonObject> lastResultEvent(const QJsonArray &events)
{
    for (qsizetype i = events.size() - 1; i >= 0; --i) {
        const QJsonObject event = events.at(i).toObject();
        if (stringField(event, u"type") == QStringLiteral("result"))
            return event;
    }
    return std::nullopt;
}

struct ParsedDocument {
    std::optional<QJsonObject> object;
    std::optional<QJsonArray> events;
    std::optional<NormalizedCLIResult> failure;
};

ParsedDocument parseClaudeDocument(const QString &output)
{
    const QStringView trimmed = QStringView(output).trimmed();
    if (trimmed.isEmpty())
        return {{}, {}, NormalizedCLIResult::failed(output, QStringLiteral("Empty claude JSON output."))};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return {{}, {}, NormalizedCLIResult::failed(output, error.errorString())};
    if (document.isObject())
        return {document.object(), {}, {}};
    const QJsonArray events = document.array();
    for (const QJsonValue &event : events) {
        if (!event.isObject())
            return {{},
                    {},
                    NormalizedCLIResult::failed(
                        output, QStringLiteral("claude output was not a JSON object or event array."))};
    }
    return {{}, events, {}};
}

} // namespace

NormalizedCLIResult readClaudeObject(const QJsonObject &object, const QString &rawOutput)
{
    NormalizedCLIResult result;
    result.rawJsonResult = rawOutput;

    const QJsonValue usageValue = object.value(u"usage");
    const std::optional<QJsonObject> usage =
        usageValue.isObject() ? std::optional<QJsonObject>(usageValue.toObject()) : std::nullopt;
    if (const std::optional<ModelUsage> models = modelUsage(object)) {
        result.tokens = models->tokens;
        result.metadata.tokenRaw = models->raw;
    } else {
        result.tokens = normalizeTokenBlock(usage.value_or(object));
        if (usage)
            result.metadata.tokenRaw = rawJSONText(*usage);
    }

    if (std::optional<QString> text = stringField(object, u"result"))
        result.parsedTextOutput = *text;
    else if (std::optional<QString> message = assistantMessageText(object))
        result.parsedTextOutput = *message;
    else
        result.parsedTextOutput = rawOutput;

    setSession(result, stringField(object, u"session_id"));
    result.duration = readDurations(object);
    result.cost.usd = numberValue(object.value(u"total_cost_usd"));
    result.cost.raw = rawJSONText(object.value(u"cost"));
    if (!result.cost.raw)
        result.cost.raw = rawJSONText(object.value(u"total_cost_usd"));
    if (const std::optional<QJsonObject> timing = timingObject(object))
        result.metadata.timingRaw = rawJSONText(*timing);
    result.metadata.providerRaw = rawOutput;
    result.parseStatus = CLIJsonParseStatus::success;
    return result;
}

namespace {

// Takes the events so that the parsed document is released as soon as it has been read.
NormalizedCLIResult readClaudeEventsTaking(QJsonArray events, const QString &rawOutput)
{
    std::optional<QString> session;
    std::optional<QString> text;
    std::optional<QJsonObject> usage;
    std::optional<QJsonObject> resultEvent;
    QJsonValue cost = QJsonValue(QJsonValue::Undefined);

    for (const QJsonValue &value : events) {
        const QJsonObject event = value.toObject();
        if (!session)
            session = stringField(event, u"session_id");

        const std::optional<QString> resultText = stringField(event, u"result");
        if (resultText && !resultText->isEmpty()) {
            text = resultText;
        } else if (std::optional<QString> message = assistantMessageText(event);
                   message && !message->isEmpty()) {
            text = message;
        }

        const QJsonValue eventUsage = event.value(u"usage");
        const QJsonValue message = event.value(u"message");
        if (eventUsage.isObject())
            usage = eventUsage.toObject();
        else if (message.isObject() && message.toObject().value(u"usage").isObject())
            usage = message.toObject().value(u"usage").toObject();

        if (stringField(event, u"type") == QStringLiteral("result")) {
            resultEvent = event;
            for (const QStringView key : {u"total_cost_usd", u"cost_usd", u"costUsd"}) {
                if (event.contains(key)) {
                    cost = event.value(key);
                    break;
                }
            }
        }
    }

    NormalizedCLIResult result;
    result.rawJsonResult = rawOutput;
    result.parsedTextOutput = text.value_or(rawOutput);
    setSession(result, session);

    const std::optional<ModelUsage> models = resultEvent ? modelUsage(*resultEvent) : std::nullopt;
    if (models) {
        result.tokens = models->tokens;
        result.metadata.tokenRaw = models->raw;
    } else {
        result.tokens = normalizeTokenBlock(usage.value_or(QJsonObject()));
        if (usage)
            result.metadata.tokenRaw = rawJSONText(*usage);
    }
    if (resultEvent) {
        result.duration = readDurations(*resultEvent);
        result.metadata.timingRaw = rawJSONText(*resultEvent);
    }
    result.cost.usd = numberValue(cost);
    result.cost.raw = rawJSONText(cost);
    EventArrayText eventsText(rawOutput.size());
    for (const QJsonValue &event : std::as_const(events))
        eventsText.append(event.toObject());
    events = QJsonArray();
    result.metadata.providerRaw = eventsText.take();

    if (text) {
        result.parseStatus = CLIJsonParseStatus::success;
    } else {
        result.parseStatus = CLIJsonParseStatus::partial;
        result.parseError = QStringLiteral("No Claude result or assistant text event found.");
    }
    return result;
}

} // namespace

NormalizedCLIResult readClaudeEvents(const QJsonArray &events, const QString &rawOutput)
{
    return readClaudeEventsTaking(events, rawOutput);
}

CLIRunReport readClaudeRunReport(const QString &output)
{
    ParsedDocument document = parseClaudeDocument(output);
    if (document.failure)
        return {*document.failure, false, std::nullopt};

    CLIRunReport report;
    std::optional<QJsonObject> outcome;
    if (document.object) {
        report.result = readClaudeObject(*document.object, output);
        outcome = document.object;
    } else {
        outcome = lastResultEvent(*document.events);
        report.result = readClaudeEventsTaking(std::move(*document.events), output);
        document.events.reset();
    }
    if (outcome) {
        report.reportsError = outcome->value(u"is_error").toBool(false);
        report.errorMessage = failureText(*outcome);
    }
    return report;
}

NormalizedCLIResult normalizeClaudeOutput(const QString &output)
{
    ParsedDocument document = parseClaudeDocument(output);
    if (document.failure)
        return *document.failure;
    if (document.object)
        return readClaudeObject(*document.object, output);
    return readClaudeEventsTaking(std::move(*document.events), output);
}
