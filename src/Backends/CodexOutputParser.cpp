/*
 * Reads the events that codex prints, one per line, into a NormalizedCLIResult. An event arrives
 * either parsed, as a QJsonObject, or scanned, as a ScannedObject, and paired overloads of a few
 * small accessors let the same templates read both. CodexEventReader::read() looks in each event
 * for session, usage, timing, cost, text and error and keeps what it finds, so events must come in
 * their printed order. finish() then turns that state into the result; it moves data out of the
 * reader, so a reader serves one output only.
 */
#include "Backends/CLIOutputParsers.h"

#include "Backends/JSONFieldReaders.h"
#include "Backends/JSONLinesStatus.h"

using namespace JSONFields;

namespace {

// The few questions the readers below ask of an event, for an event parsed by QJsonDocument and
// for one read straight from its line, so that both are read by the same code.
std::optional<QJsonObject> objectField(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    return value.isObject() ? std::optional<QJsonObject>(value.toObject()) : std::nullopt;
}

// Must answer as the overload above does: an absent key and a value of another kind both give
// nothing.
std::optional<ScannedObject> objectField(const ScannedObject &object, QStringView key)
{
    const int index = object.member(key);
    if (index < 0 || object.scan().node(index).kind != JSONLineScan::Kind::Object)
        return std::nullopt;
    return ScannedObject(object.scan(), index);
}

const QJsonObject &asJsonObject(const QJsonObject &object)
{
    return object;
}

// Builds a QJsonObject of its own, so that the reader can keep usage and timing without depending
// on the scan.
QJsonObject asJsonObject(const ScannedObject &object)
{
    return object.scan().value(object.index()).toObject();
}

bool contains(const QJsonObject &object, QStringView key)
{
    return object.contains(key);
}

bool contains(const ScannedObject &object, QStringView key)
{
    return object.member(key) >= 0;
}

QJsonValue valueField(const QJsonObject &object, QStringView key)
{
    return object.value(key);
}

QJsonValue valueField(const ScannedObject &object, QStringView key)
{
    const int index = object.member(key);
    // An absent key gives Undefined, as QJsonObject::value() does, which keeps it distinct from a
    // JSON null.
    return index < 0 ? QJsonValue(QJsonValue::Undefined) : object.scan().value(index);
}

// What both readers ask of an event, read once.
template <class Object> struct CodexEvent {
    // The event is held by reference and has to outlive this object.
    explicit CodexEvent(const Object &object) : object(object)
    {
        // "type" goes before "event". With neither, kind is empty and matches none of the names
        // tested below.
        std::optional<QString> type = stringField(object, u"type");
        if (!type)
            type = stringField(object, u"event");
        kind = type.value_or(QString());
        item = objectField(object, u"item");
        if (item)
            itemType = stringField(*item, u"type");
    }

    bool isError() const { return kind == u"error" || kind == u"turn.failed" || kind == u"response.failed"; }
    // An item.completed whose item is an "error" is a notice codex prints and goes on (a missing
    // model description, say), not the run's answer or failure.
    bool isNotice() const { return kind == u"item.completed" && itemType == QStringLiteral("error"); }

    const Object &object;
    QString kind;
    std::optional<Object> item;
    std::optional<QString> itemType;
};

template <class Object>
std::optional<QString> firstErrorText(const Object &object, std::initializer_list<QStringView> keys)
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
    // A total that was reported is kept. Otherwise it is input plus output: 1000 input tokens, 800
    // of them cached, and 200 output tokens, 50 of them reasoning, make 1200, not 2050.
    if (tokens.total || (!tokens.input && !tokens.output))
        return fillingTotal(tokens);
    qint64 total = 0;
    // If one of the two counts is missing it is taken as 0. A sum that overflows 64 bits leaves
    // the total unset and the counts as they were.
    if (__builtin_add_overflow(tokens.input.value_or(0), tokens.output.value_or(0), &total))
        return tokens;
    tokens.total = total;
    return tokens;
}

} // namespace

namespace {

template <class Object> std::optional<QString> eventText(const CodexEvent<Object> &codex)
{
    // Error events carry their text as "message"; they feed the error message, never the answer.
    if (codex.isError() || codex.isNotice())
        return std::nullopt;
    const Object &event = codex.object;
    // "message" may be an object with its own role and text, or a plain string; the string form is
    // picked up by the direct fields below.
    const std::optional<Object> message = objectField(event, u"message");
    std::optional<QString> role = stringField(event, u"role");
    if (!role && message)
        role = stringField(*message, u"role");

    if (std::optional<QString> direct = firstStringField(event, {u"content", u"text", u"message"})) {
        // Text without a role is accepted. Text of another role, "user" say, is accepted only if
        // the event's kind contains "assistant" or "message"; otherwise the search goes on.
        if (!role || *role == u"assistant")
            return direct;
        if (codex.kind.contains(u"assistant") || codex.kind.contains(u"message"))
            return direct;
    }
    // For example, an "item.completed" event whose item is {"type":"agent_message","text":"Done"}
    // has no direct text and yields "Done" here.
    if (codex.item && codex.itemType == QStringLiteral("agent_message")) {
        if (std::optional<QString> text = stringField(*codex.item, u"text"))
            return text;
    }
    if (message && stringField(*message, u"role") == QStringLiteral("assistant"))
        return firstStringField(*message, {u"content", u"text"});
    const QString &kind = codex.kind;
    // These output fields are read for the closing kinds only, so that an "output" field in some
    // other event is not mistaken for the answer.
    if (kind == u"assistant_message" || kind == u"turn_completed" || kind == u"response.completed")
        return firstStringField(event, {u"final_output", u"output", u"result"});
    return std::nullopt;
}

template <class Object> std::optional<QString> eventError(const CodexEvent<Object> &codex)
{
    const Object &event = codex.object;
    if (codex.isError()) {
        if (std::optional<QString> text =
                firstErrorText(event, {u"message", u"error", u"reason", u"details"}))
            return text;
        // "error" can be a string, which the lookup above has already tried, or an object with the
        // text inside it.
        if (const std::optional<Object> error = objectField(event, u"error")) {
            if (std::optional<QString> text =
                    firstErrorText(*error, {u"message", u"error", u"reason", u"details"}))
                return text;
        }
    }
    if (!codex.item || codex.isNotice())
        return std::nullopt;
    // An item's failure counts even when the event itself is no error. "aggregated_output" comes
    // last, used only if no more specific field holds a string.
    if (codex.itemType == QStringLiteral("error") ||
        stringField(*codex.item, u"status") == QStringLiteral("failed"))
        return firstErrorText(*codex.item, {u"message", u"error", u"reason", u"text", u"aggregated_output"});
    return std::nullopt;
}

} // namespace

std::optional<QString> codexEventText(const QJsonObject &event)
{
    return eventText(CodexEvent<QJsonObject>(event));
}

std::optional<QString> codexEventError(const QJsonObject &event)
{
    return eventError(CodexEvent<QJsonObject>(event));
}

namespace {

class CodexEventReader final : public JSONLinesEventReader {
public:
    void readEvent(const QJsonObject &event) override { read(event); }
    bool readsScannedEvents() const override { return true; }
    void readScannedEvent(const ScannedObject &event) override { read(event); }

    NormalizedCLIResult finish(CLIJsonParseStatus lineStatus, const std::optional<QString> &lineErrors,
                               const QString &rawOutput, QString eventsText) override
    {
        // Until now m_result holds just the session id and its source; the rest is filled in here
        // from the other members.
        NormalizedCLIResult result = std::move(m_result);
        result.rawJsonResult = rawOutput;
        // A failed turn outranks other errors, whichever came last.
        const std::optional<QString> error = m_turnFailure ? m_turnFailure : m_error;
        // An answer goes before an error, and the raw output is used only when there is neither.
        // The adapter's outcome() recognises that last case by comparing this text with stdout.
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
        // An error text counts as a find as much as an answer does, so the message about nothing
        // found is meant for output with neither.
        applyJSONLinesStatus(result, m_text || error, lineStatus, lineErrors,
                             QStringLiteral("No final assistant message or error event found."));
        return result;
    }

private:
    template <class Object> void read(const Object &event)
    {
        // The first event with an id settles it. Within one event the session keys go before
        // "thread_id", but a "thread_id" from an earlier event is not replaced by a later session
        // id.
        if (!m_result.sessionId) {
            if (std::optional<QString> session = firstStringField(event, {u"session_id", u"sessionId"})) {
                m_result.sessionId = session;
                m_result.sessionIdSource = contains(event, u"session_id") ? QStringLiteral("session_id")
                                                                          : QStringLiteral("sessionId");
            } else if (std::optional<QString> thread = stringField(event, u"thread_id")) {
                m_result.sessionId = thread;
                m_result.sessionIdSource = QStringLiteral("thread_id");
            }
        }
        // A later usage block replaces the earlier one as a whole; nothing is added up across
        // events. Within one event the first key that holds an object wins.
        for (const QStringView key : {u"usage", u"tokens", u"token_usage"}) {
            if (const std::optional<Object> usage = objectField(event, key)) {
                m_usage = asJsonObject(*usage);
                break;
            }
        }
        for (const QStringView key : timingKeys) {
            if (const std::optional<Object> timing = objectField(event, key)) {
                m_timing = asJsonObject(*timing);
                break;
            }
        }
        // Tested by presence, not by kind, as a cost may be a plain number. A null value therefore
        // also ends the search and replaces an earlier cost.
        for (const QStringView key : {u"cost", u"cost_usd", u"costUsd"}) {
            if (contains(event, key)) {
                m_cost = valueField(event, key);
                break;
            }
        }
        const CodexEvent<Object> codex(event);
        // The last non-empty text is kept, so an empty one cannot erase an answer already found.
        // Errors follow the same rule, in two separate slots so that a later plain error does not
        // overwrite the turn's failure.
        if (std::optional<QString> text = eventText(codex); text && !text->isEmpty())
            m_text = text;
        if (std::optional<QString> error = eventError(codex); error && !error->isEmpty()) {
            if (codex.kind == u"turn.failed")
                m_turnFailure = error;
            else
                m_error = error;
        }
    }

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

// For events that are already parsed: the caller supplies the line status and errors, which
// normalizeCodexOutput() leaves to splitJSONLines().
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
