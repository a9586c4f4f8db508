#include "Backends/CLIOutputParsers.h"

#include "Backends/JSONFieldReaders.h"
#include "Backends/JSONLinesStatus.h"

using namespace JSONFields;

namespace {

// What both readers ask of an event, read once.
struct CodexEvent {
    explicit CodexEvent(const QJsonObject &object) : object(object)
    {
        std::optional<QString> type = stringField(object, u"type");
        if (!type)
            type = stringField(object, u"event");
        kind = type.value_or(QString());
        const QJsonValue itemValue = object.value(u"item");
        if (itemValue.isObject()) {
            item = itemValue.toObject();
            itemType = stringField(*item, u"type");
        }
    }

    bool isError() const { return kind == u"error" || kind == u"turn.failed" || kind == u"response.failed"; }
    // An item.completed whose item is an "error" is a notice codex prints and goes on (a missing
    // model description, say), not the run's answer or failure.
    bool isNotice() const { return kind == u"item.completed" && itemType == QStringLiteral("error"); }

    const QJsonObject &object;
    QString kind;
    std::optional<QJsonObject> item;
    std::optional<QString> itemType;
};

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

namespace {

std::optional<QString> eventText(const CodexEvent &codex)
{
    // Error events carry their text as "message"; they feed the error message, never the answer.
    if (codex.isError() || codex.isNotice())
        return std::nullopt;
    const QJsonObject &event = codex.object;
    const QJsonValue messageValue = event.value(u"message");
    const QJsonObject message = messageValue.toObject();
    std::optional<QString> role = stringField(event, u"role");
    if (!role && messageValue.isObject())
        role = stringField(message, u"role");

    if (std::optional<QString> direct = firstStringField(event, {u"content", u"text", u"message"})) {
        if (!role || *role == u"assistant")
            return direct;
        if (codex.kind.contains(u"assistant") || codex.kind.contains(u"message"))
            return direct;
    }
    if (codex.item && codex.itemType == QStringLiteral("agent_message")) {
        if (std::optional<QString> text = stringField(*codex.item, u"text"))
            return text;
    }
    if (messageValue.isObject() && stringField(message, u"role") == QStringLiteral("assistant"))
        return firstStringField(message, {u"content", u"text"});
    const QString &kind = codex.kind;
    if (kind == u"assistant_message" || kind == u"turn_completed" || kind == u"response.completed")
        return firstStringField(event, {u"final_output", u"output", u"result"});
    return std::nullopt;
}

std::optional<QString> eventError(const CodexEvent &codex)
{
    const QJsonObject &event = codex.object;
    if (codex.isError()) {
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
    if (!codex.item || codex.isNotice())
        return std::nullopt;
    if (codex.itemType == QStringLiteral("error") ||
        stringField(*codex.item, u"status") == QStringLiteral("failed"))
        return firstErrorText(*codex.item, {u"message", u"error", u"reason", u"text", u"aggregated_output"});
    return std::nullopt;
}

} // namespace

std::optional<QString> codexEventText(const QJsonObject &event)
{
    return eventText(CodexEvent(event));
}

std::optional<QString> codexEventError(const QJsonObject &event)
{
    return eventError(CodexEvent(event));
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
        const CodexEvent codex(event);
        if (std::optional<QString> text = eventText(codex); text && !text->isEmpty())
            m_text = text;
        if (std::optional<QString> error = eventError(codex); error && !error->isEmpty()) {
            if (codex.kind == u"turn.failed")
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
    return readJSONLinesEvents(events, reader, lineStatus, lineErrors, rawOutput);
}

NormalizedCLIResult normalizeCodexOutput(const QString &output)
{
    CodexEventReader reader;
    return splitJSONLines(output, QStringLiteral("codex"), reader);
}
