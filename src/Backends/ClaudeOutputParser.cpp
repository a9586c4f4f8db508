/*
 * Turns the JSON that claude prints into a NormalizedCLIResult, and for a whole run into a
 * CLIRunReport that also says whether the run reported an error. In readClaudeRunReport(), text
 * that begins with '[' is fed object by object to a ClaudeEventReader; if that fails,
 * parseClaudeDocument() parses the whole text and it is read again from the start. A single object
 * goes to readClaudeObject() instead. The event reader gathers state as it goes, so events must
 * come in their printed order, with finish() called once after the last. In both forms the
 * per-model counts take precedence over plain "usage".
 */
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
    // An entry that is not an object is skipped. If no object is found, the empty return sends the
    // callers to "usage" instead of giving them a sum of nothing.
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
    // The total is filled in once, on the finished sum. The raw text is that of the whole
    // "modelUsage" object, skipped entries included.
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
    // Only the first entry counts: if it is neither a string nor an object with a usable
    // "message", the later ones are not tried.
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

// From the '{' at `start`, the index of its matching '}'; -1 when the text ends first or the
// object nests deeper than is safe to read apart from its array (the parser's depth limit counts
// the array too).
qsizetype objectEnd(QStringView text, qsizetype start)
{
    constexpr int deepest = 512;
    int depth = 0;
    // Braces inside a string are text, not structure: in {"a":"}"} the one at index 6 is passed
    // over and 8 is returned.
    bool inString = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (inString) {
            // Skips the unit after a backslash, so that an escaped quote does not end the string
            // and the second of two backslashes does not escape what follows it.
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'{' || c == u'[') {
            if (++depth > deepest)
                return -1;
        } else if (c == u'}' || c == u']') {
            // One depth serves both kinds of bracket, so a mismatch further in goes unnoticed here
            // and is left to the JSON parser. Only the bracket that brings the depth to zero must
            // be a '}'.
            if (--depth == 0)
                return c == u'}' ? i : -1;
        }
    }
    return -1;
}

// Hands the objects of a top-level event array to `each`, one parsed and released at a time, so
// that a long output is never held as one parsed document. False, with nothing decided, when the
// text is anything else or any element does not read as an object: the whole-document parse then
// names the fault exactly as it always has. Each element is converted as the whole text would be,
// and a valid array of valid objects reads the same element by element as in one piece.
template <class Each> bool forEachArrayObject(QStringView text, Each each)
{
    // Expects text trimmed at both ends: success requires '[' as the first unit and its ']' as the
    // last.
    if (text.isEmpty() || text.front() != u'[')
        return false;
    qsizetype i = skipSpace(text, 1);
    if (i < text.size() && text[i] == u']')
        return i + 1 == text.size();
    while (i < text.size()) {
        if (text[i] != u'{')
            return false;
        const qsizetype end = objectEnd(text, i);
        if (end < 0)
            return false;
        QJsonParseError error;
        // The end index is inclusive, hence the + 1: in [{"a":1},{}] the first object runs from 1
        // to 7, so seven units are cut out.
        const QJsonDocument element = QJsonDocument::fromJson(text.sliced(i, end + 1 - i).toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !element.isObject())
            return false;
        // When a later element fails, the earlier ones have already been handed over, so a caller
        // that gets false must discard what it gathered from them.
        each(element.object());
        i = skipSpace(text, end + 1);
        if (i >= text.size())
            return false;
        if (text[i] == u']')
            return i + 1 == text.size();
        if (text[i] != u',')
            return false;
        // Another object must follow a comma: after a trailing one the loop meets ']' or runs out
        // of text, and both give false.
        i = skipSpace(text, i + 1);
    }
    return false;
}

// What the events of a claude --verbose run say, read one event at a time.
class ClaudeEventReader {
public:
    explicit ClaudeEventReader(qsizetype expectedBytes) : m_eventsText(expectedBytes) {}

    void read(const QJsonObject &event)
    {
        // The first session id found is kept, whereas text and usage below are replaced by later
        // events.
        if (!m_session)
            m_session = stringField(event, u"session_id");

        const std::optional<QString> resultText = stringField(event, u"result");
        // The last non-empty text wins, so a closing result replaces the assistant messages before
        // it. An empty "result" does not erase the text already held.
        if (resultText && !resultText->isEmpty()) {
            m_text = resultText;
        } else if (std::optional<QString> message = assistantMessageText(event);
                   message && !message->isEmpty()) {
            m_text = message;
        }

        const QJsonValue eventUsage = event.value(u"usage");
        const QJsonValue message = event.value(u"message");
        // Usage blocks are replaced, not added up; the event's own block goes before the one
        // inside its message.
        if (eventUsage.isObject())
            m_usage = eventUsage.toObject();
        else if (message.isObject() && message.toObject().value(u"usage").isObject())
            m_usage = message.toObject().value(u"usage").toObject();

        if (stringField(event, u"type") == QStringLiteral("result")) {
            m_resultEvent = event;
            // The first key present decides, even if its value is null. A result event with none
            // of them leaves an earlier cost in place.
            for (const QStringView key : {u"total_cost_usd", u"cost_usd", u"costUsd"}) {
                if (event.contains(key)) {
                    m_cost = event.value(key);
                    break;
                }
            }
        }
        m_eventsText.append(event);
    }

    // The last event of type "result": the run's outcome.
    const std::optional<QJsonObject> &resultEvent() const { return m_resultEvent; }

    // Call this once, after the last read(), because take() empties the collected events.
    // resultEvent() stays valid afterwards.
    NormalizedCLIResult finish(const QString &rawOutput)
    {
        NormalizedCLIResult result;
        result.rawJsonResult = rawOutput;
        result.parsedTextOutput = m_text.value_or(rawOutput);
        setSession(result, m_session);

        const std::optional<ModelUsage> models = m_resultEvent ? modelUsage(*m_resultEvent) : std::nullopt;
        if (models) {
            result.tokens = models->tokens;
            result.metadata.tokenRaw = models->raw;
        } else {
            result.tokens = normalizeTokenBlock(m_usage.value_or(QJsonObject()));
            if (m_usage)
                result.metadata.tokenRaw = rawJSONText(*m_usage);
        }
        if (m_resultEvent) {
            result.duration = readDurations(*m_resultEvent);
            result.metadata.timingRaw = rawJSONText(*m_resultEvent);
        }
        result.cost.usd = numberValue(m_cost);
        result.cost.raw = rawJSONText(m_cost);
        result.metadata.providerRaw = m_eventsText.take();

        // The status tells whether a text was found, not whether the run went well: a result event
        // with "is_error" set and a text still gives success. Without a text, the session, counts
        // and cost are kept all the same.
        if (m_text) {
            result.parseStatus = CLIJsonParseStatus::success;
        } else {
            result.parseStatus = CLIJsonParseStatus::partial;
            result.parseError = QStringLiteral("No Claude result or assistant text event found.");
        }
        return result;
    }

private:
    std::optional<QString> m_session;
    std::optional<QString> m_text;
    std::optional<QJsonObject> m_usage;
    std::optional<QJsonObject> m_resultEvent;
    QJsonValue m_cost = QJsonValue(QJsonValue::Undefined);
    EventArrayText m_eventsText;
};

// parseClaudeDocument() fills exactly one of the three on each return; its caller relies on that
// when it dereferences the events after ruling out the other two.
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
    // One element that is not an object refuses the whole array, while an empty array passes and
    // later ends as a partial result.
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
        // Without a "usage" object the counts are looked for in the object itself, and tokenRaw
        // stays unset.
        result.tokens = normalizeTokenBlock(usage.value_or(object));
        if (usage)
            result.metadata.tokenRaw = rawJSONText(*usage);
    }

    // Unlike in the event reader, an empty "result" string is accepted as the answer. The raw
    // output is the last resort and still counts as success below.
    if (std::optional<QString> text = stringField(object, u"result"))
        result.parsedTextOutput = *text;
    else if (std::optional<QString> message = assistantMessageText(object))
        result.parsedTextOutput = *message;
    else
        result.parsedTextOutput = rawOutput;

    setSession(result, stringField(object, u"session_id"));
    result.duration = readDurations(object);
    result.cost.usd = numberValue(object.value(u"total_cost_usd"));
    // The amount comes from "total_cost_usd" alone, while the raw text prefers a "cost" field when
    // there is one.
    result.cost.raw = rawJSONText(object.value(u"cost"));
    if (!result.cost.raw)
        result.cost.raw = rawJSONText(object.value(u"total_cost_usd"));
    if (const std::optional<QJsonObject> timing = timingObject(object))
        result.metadata.timingRaw = rawJSONText(*timing);
    result.metadata.providerRaw = rawOutput;
    result.parseStatus = CLIJsonParseStatus::success;
    return result;
}

NormalizedCLIResult readClaudeEvents(const QJsonArray &events, const QString &rawOutput)
{
    ClaudeEventReader reader(rawOutput.size());
    for (const QJsonValue &event : events)
        reader.read(event.toObject());
    return reader.finish(rawOutput);
}

CLIRunReport readClaudeRunReport(const QString &output)
{
    CLIRunReport report;
    std::optional<QJsonObject> outcome;
    // An event array is read element by element; anything else, and an array that does not read
    // that way, as one document.
    const QStringView trimmed = QStringView(output).trimmed();
    // Optional so that a reader fed with part of an array can be thrown away; the second attempt
    // starts with a fresh one and takes no event twice.
    std::optional<ClaudeEventReader> reader;
    if (trimmed.startsWith(u'[')) {
        reader.emplace(output.size());
        if (!forEachArrayObject(trimmed, [&](const QJsonObject &event) { reader->read(event); }))
            reader.reset();
    }
    if (reader) {
        outcome = reader->resultEvent();
        report.result = reader->finish(output);
    } else {
        ParsedDocument document = parseClaudeDocument(output);
        // Text that does not parse says nothing about the run's outcome, so the parse failure is
        // returned with reportsError false.
        if (document.failure)
            return {*document.failure, false, std::nullopt};
        if (document.object) {
            report.result = readClaudeObject(*document.object, output);
            outcome = document.object;
        } else {
            ClaudeEventReader whole(output.size());
            for (const QJsonValue &event : std::as_const(*document.events))
                whole.read(event.toObject());
            // The reader already holds what it needs, so the parsed array is let go before
            // finish() builds the result.
            document.events.reset();
            outcome = whole.resultEvent();
            report.result = whole.finish(output);
        }
    }
    // Without a "result" event the error fields keep their defaults. errorMessage is filled even
    // when "is_error" is false, so on a good run it can hold the answer; reportsError must be
    // checked first.
    if (outcome) {
        report.reportsError = outcome->value(u"is_error").toBool(false);
        report.errorMessage = failureText(*outcome);
    }
    return report;
}

NormalizedCLIResult normalizeClaudeOutput(const QString &output)
{
    return readClaudeRunReport(output).result;
}
