#include "Backends/CLIOutputParsers.h"

#include "Backends/JSONFieldReaders.h"
#include "Backends/JSONLinesStatus.h"

using namespace JSONFields;

namespace {

QString eventKind(const QJsonObject &event)
{
    return stringField(event, u"type").value_or(stringField(event, u"event").value_or(QString()));
}

bool isErrorKind(const QString &kind)
{
    return kind == u"error" || kind == u"turn.failed" || kind == u"response.failed";
}

// An item.completed whose item is an "error" is a notice codex prints and goes on (a missing
// model description, say), not the run's answer or failure.
bool isNoticeItem(const QString &kind, const QJsonObject &event)
{
    const QJsonValue item = event.value(u"item");
    return kind == u"item.completed" && item.isObject() &&
           stringField(item.toObject(), u"type") == QStringLiteral("error");
}

std::optional<QString> firstErrorText(const QJsonObject &object, std::initializer_list<QStringView> keys)
{
    if (std::optional<QString> text = firstStringField(object, keys))
        return extractErrorMessage(*text);
    return std::nullopt;
}

// codex reports no total; its cached tokens lie inside the input count and its reasoning tokens
// inside the output count, so adding every count would count them twice.
NormalizedCLITokens codexTokens(const QJsonObject &usage)
{
    NormalizedCLITokens tokens = readTokens(usage, eventTokenAliases);
    if (tokens.total || (!tokens.input && !tokens.output))
        return fillingTotal(tokens);
    qint64 total = 0;
    if (__builtin_add_overflow(tokens.input.value_or(0), tokens.output.value_or(0), &total))
        return tokens;
    tokens.total = total;
    return tokens;
}

} // namespace

std::optional<QString> codexEventText(const QJsonObject &event)
{
    const QString kind = eventKind(event);
    // Error events carry their text as "message"; they feed the error message, never the answer.
    if (isErrorKind(kind) || isNoticeItem(kind, event))
        return std::nullopt;

    const QJsonValue messageValue = event.value(u"message");
    const QJsonObject message = messageValue.toObject();
    std::optional<QString> role = stringField(event, u"role");
    if (!role && messageValue.isObject())
        role = stringField(message, u"role");

    if (std::optional<QString> direct = firstStringField(event, {u"content", u"text", u"message"})) {
        if (!role || *role == u"assistant")
            return direct;
        if (kind.contains(u"assistant") || kind.contains(u"message"))
            return direct;
    }

    const QJsonValue itemValue = event.value(u"item");
    if (itemValue.isObject()) {
        const QJsonObject item = itemValue.toObject();
        if (stringField(item, u"type") == QStringLiteral("agent_message")) {
            if (std::optional<QString> text = stringField(item, u"text"))
                return text;
        }
    }

    if (messageValue.isObject() && stringField(message, u"role") == QStringLiteral("assistant"))
        return firstStringField(message, {u"content", u"text"});

    if (kind == u"assistant_message" || kind == u"turn_completed" || kind == u"response.completed")
        return firstStringField(event, {u"final_output", u"output", u"result"});
    return std::nullopt;
}

std::optional<QString> codexEventError(const QJsonObject &event)
{
    const QString kind = eventKind(event);
    if (isErrorKind(kind)) {
        if (std::optional<QString> text =
                firstErrorText(event, {u"message", u"error", u"reason", u"details"}))
            return text;
        const QJsonValue error = event.value(u"error");
        if (error.isObject()) {
            if (std::optional<QString> text =
                    firstErrorText(error.toObject(), {u"message", u"error", u"reason", u"details"}))
                return text;
        }
    }
    if (isNoticeItem(kind, event))
        return std::nullopt;
    const QJsonValue itemValue = event.value(u"item");
    if (itemValue.isObject()) {
        const QJsonObject item = itemValue.toObject();
        if (stringField(item, u"type") == QStringLiteral("error") ||
            stringField(item, u"status") == QStringLiteral("failed"))
            return firstErrorText(item, {u"message", u"error", u"reason", u"text", u"aggregated_output"});
    }
    return std::nullopt;
}

namespace {

class CodexEventReader final : public JSONLinesEventReader {
public:
    void readEvent(const QJsonObject &event) override
    {
        if (!m_result.sessionId) {
            if (std::optional<QString> session = firstStringField(event, {u"session_id", u"sessionId"})) {
                m_result.sessionId = session;
                m_result.sessionIdSource = event.contains(u"session_id") ? QStringLiteral("session_id")
                                                                         : QStringLiteral("sessionId");
            } else if (std::optional<QString> thread = stringField(event, u"thread_id")) {
                m_result.sessionId = thread;
                m_result.sessionIdSource = QStringLiteral("thread_id");
            }
        }
        for (const QStringView key : {u"usage", u"tokens", u"token_usage"}) {
            const QJsonValue candidate = event.value(key);
            if (candidate.isObject()) {
                m_usage = candidate.toObject();
                break;
            }
        }
        if (std::optional<QJsonObject> timing = timingObject(event))
            m_timing = timing;
        for (const QStringView key : {u"cost", u"cost_usd", u"costUsd"}) {
            if (event.contains(key)) {
                m_cost = event.value(key);
                break;
            }
        }
        if (std::optional<QString> text = codexEventText(event); text && !text->isEmpty())
            m_text = text;
        if (std::optional<QString> error = codexEventError(event); error && !error->isEmpty()) {
            if (eventKind(event) == u"turn.failed")
                m_turnFailure = error;
            else
                m_error = error;
        }
    }

    NormalizedCLIResult finish(CLIJsonParseStatus lineStatus, const std::optional<QString> &lineErrors,
                               const QString &rawOutput, QString eventsText) override
    {
        NormalizedCLIResult result = std::move(m_result);
        result.rawJsonResult = rawOutput;
        const std::optional<QString> error = m_turnFailure ? m_turnFailure : m_error;
        result.parsedTextOutput = m_text ? *m_text : error ? *error : rawOutput;
        result.tokens = codexTokens(m_usage.value_or(QJsonObject()));
        if (m_timing)
            result.duration = readDurations(*m_timing);
        result.cost.usd = numberValue(m_cost);
        result.cost.raw = rawJSONText(m_cost);
        if (m_usage)
            result.metadata.tokenRaw = rawJSONText(*m_usage);
        if (m_timing)
            result.metadata.timingRaw = rawJSONText(*m_timing);
        result.metadata.providerRaw = std::move(eventsText);
        applyJSONLinesStatus(result, m_text || error, lineStatus, lineErrors,
                             QStringLiteral("No final assistant message or error event found."));
        return result;
    }

private:
    NormalizedCLIResult m_result;
    std::optional<QJsonObject> m_usage;
    std::optional<QJsonObject> m_timing;
    QJsonValue m_cost = QJsonValue(QJsonValue::Undefined);
    std::optional<QString> m_text;
    std::optional<QString> m_error;
    // A failed turn is the run's failure; the top-level errors before it are retries
    // ("Reconnecting… 2/5") that codex recovered from or gave up on.
    std::optional<QString> m_turnFailure;
};

} // namespace

NormalizedCLIResult readCodexEvents(const QJsonArray &events, CLIJsonParseStatus lineStatus,
                                    const std::optional<QString> &lineErrors, const QString &rawOutput)
{
    CodexEventReader reader;
    for (const QJsonValue &event : events)
        reader.readEvent(event.toObject());
    return reader.finish(lineStatus, lineErrors, rawOutput, rawJSONText(events).value_or(QString()));
}

NormalizedCLIResult normalizeCodexOutput(const QString &output)
{
    CodexEventReader reader;
    return splitJSONLines(output, QStringLiteral("codex"), reader);
}
