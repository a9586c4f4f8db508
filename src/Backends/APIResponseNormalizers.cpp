/*
 * Converts a provider's JSON response into one common result holding text, session, tokens, cost
 * and the raw fragments. The entry point picks one of three normalizers from the response's own
 * fields and the endpoint flag. Each finds its text, passes it to a shared base step that also
 * sets the parse status, then fills in session, tokens and cost. Lookups try lists of alternative
 * keys and take the first match, so the order of a list decides which value wins. Missing fields
 * leave optionals empty, and missing text falls back to the raw JSON.
 */
#include "Backends/APIResponseNormalizers.h"

#include "Backends/JSONFieldReaders.h"
#include "Backends/UTF8Text.h"

#include <QJsonArray>

using namespace JSONFields;

namespace {

// A missing key or another JSON type gives none, whereas toObject() alone would give an empty
// object that callers could not tell from a real one.
std::optional<QJsonObject> objectValue(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

// Treats an empty string as not found, so that a lookup chain moves on to its next candidate.
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// The "text" of every element that has one, joined without separator; none when no element had one.
std::optional<QString> joinedTexts(const QJsonArray &elements)
{
    std::optional<QString> joined;
    for (const QJsonValue &element : elements) {
        // Starting from an empty string only once a text is found keeps "no element had text"
        // apart from "the texts were all empty".
        if (std::optional<QString> text = stringField(element.toObject(), u"text"))
            joined = joined.value_or(QString()) + *text;
    }
    return joined;
}

void readSession(NormalizedCLIResult &result, const QJsonObject &object,
                 std::initializer_list<QStringView> keys)
{
    // Stops at the first key that holds a string and records that key as the source. Without a
    // match the result stays untouched, which lets a caller test sessionId and try a second
    // object.
    for (const QStringView key : keys) {
        if (std::optional<QString> session = stringField(object, key)) {
            result.sessionId = session;
            result.sessionIdSource = key.toString();
            return;
        }
    }
}

// Text, raw fragments, durations and status: what the three shapes share.
NormalizedCLIResult baseResult(const QJsonObject &response, const QString &rawText,
                               const std::optional<QString> &text, const QString &missingTextMessage)
{
    NormalizedCLIResult result;
    result.rawJsonResult = rawText;
    result.metadata.providerRaw = rawText;
    // Without extracted text the user still gets the whole raw response as output.
    result.parsedTextOutput = text.value_or(rawText);
    result.duration = readDurations(response);
    if (const std::optional<QJsonObject> timing = timingObject(response))
        result.metadata.timingRaw = rawJSONText(*timing);
    // Compares contents and not whether `text` is set, so a found text identical to the raw text
    // also counts as partial.
    if (result.parsedTextOutput == rawText) {
        result.parseStatus = CLIJsonParseStatus::partial;
        result.parseError = missingTextMessage;
    } else {
        result.parseStatus = CLIJsonParseStatus::success;
    }
    return result;
}

// The first of "cost", "billing", "pricing" that holds an object.
std::optional<QJsonObject> costObject(const QJsonObject &response)
{
    // Skips a key whose value is not an object: with "cost": 0.02 and "billing": {...} the billing
    // object is returned. costRawText() below differs, as there the mere presence of "cost" is
    // enough.
    for (const QStringView key : {u"cost", u"billing", u"pricing"}) {
        if (std::optional<QJsonObject> object = objectValue(response.value(key)))
            return object;
    }
    return std::nullopt;
}

} // namespace

// The response's own cost keys come first, and `other` is consulted only if none of them is
// present. Callers pass the usage object there, or none to limit the search to the top level.
std::optional<QString> costRawText(const QJsonObject &response, const std::optional<QJsonObject> &other)
{
    for (const QStringView key : {u"cost", u"billing", u"pricing"}) {
        if (response.contains(key))
            return rawJSONText(response.value(key));
    }
    if (other) {
        for (const QStringView key : {u"cost", u"cost_usd", u"costUsd", u"total_cost_usd"}) {
            if (other->contains(key))
                return rawJSONText(other->value(key));
        }
    }
    return std::nullopt;
}

// Either a top-level "sessionID" or a "part" object with a session or token entry is enough. The
// spelling matters, since "session_id" and "sessionId" do not count here.
bool looksLikeOpenCodeAPIResponse(const QJsonObject &response)
{
    if (response.contains(u"sessionID"))
        return true;
    const std::optional<QJsonObject> part = objectValue(response.value(u"part"));
    return part && (part->contains(u"sessionID") || part->contains(u"tokens"));
}

std::optional<QString> openCodeAPIText(const QJsonObject &response)
{
    // Top-level strings win over the single "part", and that wins over the "parts" list. Empty
    // strings are passed over at each stage, so "result": "" does not hide a filled "text".
    for (const QStringView key : {u"result", u"output", u"text"}) {
        if (std::optional<QString> text = nonEmpty(stringField(response, key)))
            return text;
    }
    if (const std::optional<QJsonObject> part = objectValue(response.value(u"part"))) {
        if (std::optional<QString> text = nonEmpty(stringField(*part, u"text")))
            return text;
    }
    if (const std::optional<QJsonArray> parts = arrayOfObjects(response.value(u"parts")))
        return nonEmpty(joinedTexts(*parts));
    return std::nullopt;
}

std::optional<QString> anthropicContentText(const QJsonObject &response)
{
    const std::optional<QJsonArray> blocks = arrayOfObjects(response.value(u"content"));
    if (!blocks)
        return std::nullopt;
    std::optional<QString> text;
    for (const QJsonValue &blockValue : *blocks) {
        const QJsonObject block = blockValue.toObject();
        const std::optional<QString> type = stringField(block, u"type");
        // A block without a type is accepted as text, and only one with a different type is
        // skipped. The blocks "Hel", a "tool_use" and "lo" therefore give "Hello".
        if (type && *type != QStringLiteral("text"))
            continue;
        if (std::optional<QString> part = stringField(block, u"text"))
            text = text.value_or(QString()) + *part;
    }
    return text;
}

std::optional<QString> openAIMessageText(const QJsonObject &response)
{
    // The chat form comes first. The first choice with usable text ends the search, so
    // alternatives are not joined. Within a choice, string content is tried before a list of
    // content parts, and the choice's own "text" last.
    if (const std::optional<QJsonArray> choices = arrayOfObjects(response.value(u"choices"))) {
        for (const QJsonValue &choiceValue : *choices) {
            const QJsonObject choice = choiceValue.toObject();
            if (const std::optional<QJsonObject> message = objectValue(choice.value(u"message"))) {
                if (std::optional<QString> content = nonEmpty(stringField(*message, u"content")))
                    return content;
                if (const std::optional<QJsonArray> parts = arrayOfObjects(message->value(u"content"))) {
                    if (std::optional<QString> text = nonEmpty(joinedTexts(*parts)))
                        return text;
                }
            }
            if (std::optional<QString> text = nonEmpty(stringField(choice, u"text")))
                return text;
        }
    }
    // The Responses form spreads its answer over several output items, so here the texts of all
    // items are joined in order. Items that offer neither a content list nor a text, such as tool
    // calls, add nothing.
    if (const std::optional<QJsonArray> items = arrayOfObjects(response.value(u"output"))) {
        QString joined;
        for (const QJsonValue &itemValue : *items) {
            const QJsonObject item = itemValue.toObject();
            if (const std::optional<QJsonArray> content = arrayOfObjects(item.value(u"content")))
                joined += joinedTexts(*content).value_or(QString());
            else if (const std::optional<QString> text = stringField(item, u"text"))
                joined += *text;
        }
        // An empty join counts as not found, which lets normalizeOpenAIResponse() go on to
        // "output_text" and "text".
        if (!joined.isEmpty())
            return joined;
    }
    return std::nullopt;
}

NormalizedCLITokens openAITokens(const QJsonObject &usage)
{
    // Returns the first details object present, or the usage object itself when neither exists.
    // Cached tokens are thus found both as {"prompt_tokens_details": {"cached_tokens": 80}} and as
    // a flat "cached_tokens" in usage.
    const auto details = [&usage](QStringView first, QStringView second) {
        if (std::optional<QJsonObject> object = objectValue(usage.value(first)))
            return *object;
        return objectValue(usage.value(second)).value_or(usage);
    };
    const QJsonObject inputDetails = details(u"prompt_tokens_details", u"input_tokens_details");
    const QJsonObject outputDetails = details(u"completion_tokens_details", u"output_tokens_details");

    NormalizedCLITokens tokens;
    tokens.input = firstIntField(usage, {u"prompt_tokens", u"input_tokens", u"inputTokens", u"input"});
    tokens.output =
        firstIntField(usage, {u"completion_tokens", u"output_tokens", u"outputTokens", u"output"});
    tokens.reasoning = firstIntField(
        outputDetails, {u"reasoning_tokens", u"reasoning_output_tokens", u"reasoningTokens", u"reasoning"});
    tokens.cacheRead = firstIntField(inputDetails, {u"cached_tokens", u"cached_input_tokens",
                                                    u"cache_read_input_tokens", u"cacheReadInputTokens",
                                                    u"cacheReadTokens", u"cache_read", u"cacheRead"});
    tokens.cacheWrite =
        firstIntField(inputDetails, {u"cache_creation_input_tokens", u"cacheCreationInputTokens",
                                     u"cacheWriteTokens", u"cache_write", u"cacheWrite"});
    tokens.total = firstIntField(usage, {u"total_tokens", u"totalTokens", u"total"});
    return fillingTotal(tokens);
}

NormalizedCLIResult normalizeOpenCodeAPIResponse(const QJsonObject &response, const QString &rawText)
{
    const std::optional<QJsonObject> part = objectValue(response.value(u"part"));
    // The most specific source wins: the part's "tokens", then the top-level "tokens", then
    // "usage". If none is an object this stays empty, and the raw token text is left unset further
    // down.
    QJsonObject tokenObject;
    if (part && part->value(u"tokens").isObject())
        tokenObject = part->value(u"tokens").toObject();
    else if (response.value(u"tokens").isObject())
        tokenObject = response.value(u"tokens").toObject();
    else if (response.value(u"usage").isObject())
        tokenObject = response.value(u"usage").toObject();

    NormalizedCLIResult result = baseResult(response, rawText, openCodeAPIText(response),
                                            QStringLiteral("No OpenCode API text found."));

    // The generic "id" is last in the list, so it serves only when no explicit session key holds a
    // string. The part is searched only after the whole top-level list has failed.
    readSession(result, response, {u"sessionID", u"session_id", u"sessionId", u"id"});
    if (!result.sessionId)
        readSession(result, part.value_or(QJsonObject()), {u"sessionID", u"session_id", u"sessionId", u"id"});

    const QJsonObject cache = objectValue(tokenObject.value(u"cache")).value_or(QJsonObject());
    NormalizedCLITokens tokens;
    tokens.input = firstIntField(tokenObject, {u"input", u"input_tokens", u"inputTokens"});
    tokens.output = firstIntField(tokenObject, {u"output", u"output_tokens", u"outputTokens"});
    tokens.reasoning = firstIntField(tokenObject, {u"reasoning", u"reasoning_tokens", u"reasoningTokens"});
    // A nested {"cache": {"read": 5}} takes precedence, and the flat keys are read only when it
    // gives no number. Testing the optional rather than its value keeps a reported 0 from being
    // replaced.
    tokens.cacheRead = firstIntField(cache, {u"read"});
    if (!tokens.cacheRead)
        tokens.cacheRead = firstIntField(tokenObject, {u"cacheRead", u"cache_read", u"cached_input_tokens"});
    tokens.cacheWrite = firstIntField(cache, {u"write"});
    if (!tokens.cacheWrite)
        tokens.cacheWrite =
            firstIntField(tokenObject, {u"cacheWrite", u"cache_write", u"cache_creation_input_tokens"});
    tokens.total = firstIntField(tokenObject, {u"total", u"total_tokens", u"totalTokens"});
    result.tokens = fillingTotal(tokens);

    // The number is read from the part when there is one, but the raw text below comes only from
    // the response's top level. When just the number was found, its decimal form stands in as the
    // raw text.
    result.cost.usd =
        firstDoubleField(part.value_or(response), {u"cost", u"cost_usd", u"costUsd", u"total_cost_usd"});
    result.cost.raw = costRawText(response, std::nullopt);
    if (!result.cost.raw && result.cost.usd)
        result.cost.raw = decimalText(*result.cost.usd);

    if (!tokenObject.isEmpty())
        result.metadata.tokenRaw = rawJSONText(tokenObject);
    return result;
}

NormalizedCLIResult normalizeAnthropicResponse(const QJsonObject &response, const QString &rawText)
{
    const std::optional<QJsonObject> usage = objectValue(response.value(u"usage"));
    std::optional<QString> text = anthropicContentText(response);
    if (!text)
        text = stringField(response, u"text");

    NormalizedCLIResult result =
        baseResult(response, rawText, text, QStringLiteral("No Anthropic message content found."));
    readSession(result, response, {u"session_id", u"sessionId", u"sessionID", u"id"});
    // Without a usage object the whole response is searched, which covers counts placed at the top
    // level.
    result.tokens = normalizeTokenBlock(usage.value_or(response));

    // A nested cost object narrows the search, so a short key such as "usd" is read in the right
    // context. Otherwise flat keys such as "total_cost_usd" are looked up in the response itself.
    const QJsonObject costSource = costObject(response).value_or(response);
    result.cost.usd = firstDoubleField(
        costSource, {u"total_cost_usd", u"cost_usd", u"costUsd", u"totalCostUsd", u"usd", u"cost"});
    result.cost.raw = costRawText(response, usage);
    if (usage)
        result.metadata.tokenRaw = rawJSONText(*usage);
    return result;
}

NormalizedCLIResult normalizeOpenAIResponse(const QJsonObject &response, const QString &rawText)
{
    const std::optional<QJsonObject> usage = objectValue(response.value(u"usage"));
    std::optional<QString> text = openAIMessageText(response);
    // These shorter forms are tried only after the structured choices and output items gave no
    // text.
    if (!text)
        text = stringField(response, u"output_text");
    if (!text)
        text = stringField(response, u"text");

    NormalizedCLIResult result =
        baseResult(response, rawText, text, QStringLiteral("No OpenAI-compatible message content found."));
    readSession(result, response, {u"session_id", u"sessionId", u"sessionID", u"id"});
    result.tokens = openAITokens(usage.value_or(response));

    // A dedicated cost object comes first, then the usage object, and the response itself only
    // when neither exists.
    QJsonObject costSource = response;
    if (const std::optional<QJsonObject> object = costObject(response))
        costSource = *object;
    else if (usage)
        costSource = *usage;
    result.cost.usd = firstDoubleField(
        costSource, {u"cost_usd", u"costUsd", u"total_cost_usd", u"totalCostUsd", u"usd", u"cost"});
    result.cost.raw = costRawText(response, usage);
    if (usage)
        result.metadata.tokenRaw = rawJSONText(*usage);
    return result;
}

NormalizedCLIResult normalizeAPIResponse(const QJsonObject &response, const QByteArray &body,
                                         bool anthropicEndpoint)
{
    // The text is rebuilt from the parsed object, and the received bytes are used only if that
    // gives nothing. When they are not valid UTF-8 either, the raw text ends up empty.
    std::optional<QString> rawText = rawJSONText(response);
    if (!rawText)
        rawText = decodeUTF8Strictly(body);
    const QString raw = rawText.value_or(QString());

    // Has to run first: an OpenCode response is recognised by its own fields even when the
    // endpoint is flagged as Anthropic.
    if (looksLikeOpenCodeAPIResponse(response))
        return normalizeOpenCodeAPIResponse(response, raw);
    // The type check also routes Anthropic-style messages here when they come from another host. A
    // response without a type compares unequal and goes on to the OpenAI reader, which is the
    // default.
    if (anthropicEndpoint || stringField(response, u"type") == QStringLiteral("message"))
        return normalizeAnthropicResponse(response, raw);
    return normalizeOpenAIResponse(response, raw);
}
