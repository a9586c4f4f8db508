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
// Only ASCII units decide, so the scan finds the same brace in the text as in its UTF-8 form.
qsizetype openingBraceOfLastObject(QStringView text)
{
    qsizetype depth = 0;
    bool inString = false;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const char16_t c = text[i].unicode();
        if (c == u'"') {
            qsizetype backslashes = 0;
            while (i - 1 - backslashes >= 0 && text[i - 1 - backslashes] == u'\\')
                ++backslashes;
            if (backslashes % 2 == 0)
                inString = !inString;
        } else if (inString) {
            continue;
        } else if (c == u'}' || c == u']') {
            ++depth;
        } else if (c == u'{' || c == u'[') {
            if (--depth == 0)
                return c == u'{' ? i : -1;
        }
    }
    return -1;
}

// From the '"' at `start`, the index just past the string's closing quote; -1 when the text ends.
qsizetype stringEnd(QStringView text, qsizetype start)
{
    for (qsizetype i = start + 1; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\\')
            ++i;
        else if (c == u'"')
            return i + 1;
    }
    return -1;
}

// The index just past the value that starts at `start`; -1 when it does not end. Only strings and
// brackets are followed: whether the value is valid JSON is left to the parser.
qsizetype valueEnd(QStringView text, qsizetype start)
{
    const char16_t first = text[start].unicode();
    if (first == u'"')
        return stringEnd(text, start);
    if (first != u'{' && first != u'[') {
        qsizetype i = start;
        while (i < text.size() && !isJSONSpace(text[i].unicode()) && text[i] != u',' && text[i] != u'}')
            ++i;
        return i;
    }
    qsizetype depth = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'"') {
            i = stringEnd(text, i);
            if (i < 0)
                return -1;
            --i;
        } else if (c == u'{' || c == u'[') {
            ++depth;
        } else if ((c == u'}' || c == u']') && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

// The length of `body` once its escapes are read: the answer is nearly all of a long output, and
// its text is made at that size, with no room to spare beside the output it comes from.
qsizetype decodedLength(QStringView body)
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < body.size(); ++length) {
        if (body[i] != u'\\')
            ++i;
        else
            i += i + 1 < body.size() && body[i + 1] == u'u' ? 6 : 2;
    }
    return length;
}

// The text of the JSON string `quoted` (quotes included), or nothing for anything the whole-object
// parse might read otherwise: a raw control character, a surrogate out of its pair, escaped
// surrogates, an escape JSON has not, a byte order mark (dropped there at a string's start).
std::optional<QString> decodedString(QStringView quoted)
{
    const QStringView body = quoted.sliced(1, quoted.size() - 2);
    QString text;
    text.reserve(decodedLength(body));
    const char16_t *source = body.utf16();
    const char16_t *const end = source + body.size();
    while (source != end) {
        const char16_t *plain = source;
        while (plain != end && *plain >= 0x20 && *plain != u'\\' && !QChar::isSurrogate(*plain) &&
               *plain != 0xFEFF)
            ++plain;
        text.append(QStringView(source, plain - source));
        source = plain;
        if (source == end)
            break;
        const char16_t unit = *source++;
        if (QChar::isHighSurrogate(unit) && source != end && QChar::isLowSurrogate(*source)) {
            text.append(QChar(unit));
            text.append(QChar(*source++));
            continue;
        }
        if (unit != u'\\' || source == end)
            return std::nullopt;
        const char16_t escape = *source++;
        if (const int letter = JSONFields::escapedLetter(escape); letter >= 0) {
            text.append(QChar(char16_t(letter)));
            continue;
        }
        if (escape != u'u' || end - source < 4)
            return std::nullopt;
        int value = 0;
        for (int digit = 0; digit < 4; ++digit) {
            const int nibble = JSONFields::hexValue(*source++);
            if (nibble < 0)
                return std::nullopt;
            value = value * 16 + nibble;
        }
        if (QChar::isSurrogate(char16_t(value)))
            return std::nullopt;
        text.append(QChar(char16_t(value)));
    }
    return text;
}

// gemini's object with its answer read apart: "response" decoded straight from the output's text,
// the other members parsed as an object of their own. The answer is nearly all of a long output;
// parsing the whole object would hold it as UTF-8, in the parser's store and as a string at once.
struct ObjectAndAnswer {
    QJsonObject rest;
    QString response;
};

// Nothing, with nothing decided, unless `text` is one object whose only "response" member is a
// string that reads the same either way; the whole-object parse then reads it as it always has.
std::optional<ObjectAndAnswer> splitOffAnswer(QStringView text)
{
    if (text.isEmpty() || text.front() != u'{')
        return std::nullopt;
    QByteArray rest("{");
    std::optional<QString> response;
    qsizetype i = skipSpace(text, 1);
    while (i < text.size() && text[i] == u'"') {
        const qsizetype memberStart = i;
        const qsizetype keyEnd = stringEnd(text, i);
        if (keyEnd < 0)
            return std::nullopt;
        const QStringView key = text.sliced(i + 1, keyEnd - i - 2);
        if (key.contains(u'\\'))
            return std::nullopt;
        i = skipSpace(text, keyEnd);
        if (i >= text.size() || text[i] != u':')
            return std::nullopt;
        const qsizetype start = skipSpace(text, i + 1);
        if (start >= text.size())
            return std::nullopt;
        const qsizetype end = valueEnd(text, start);
        if (end < 0)
            return std::nullopt;
        if (key == u"response") {
            if (response || text[start] != u'"')
                return std::nullopt;
            response = decodedString(text.sliced(start, end - start));
            if (!response)
                return std::nullopt;
        } else {
            if (rest.size() > 1)
                rest += ',';
            rest += text.sliced(memberStart, end - memberStart).toUtf8();
        }
        i = skipSpace(text, end);
        if (i >= text.size() || text[i] != u',')
            break;
        // A comma must lead to another member: the parser refuses a trailing one.
        i = skipSpace(text, i + 1);
        if (i >= text.size() || text[i] != u'"')
            return std::nullopt;
    }
    if (!response || i >= text.size() || text[i] != u'}' || i + 1 != text.size())
        return std::nullopt;
    rest += '}';
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(rest, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return ObjectAndAnswer{document.object(), std::move(*response)};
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
    if (std::optional<ObjectAndAnswer> split = splitOffAnswer(trimmed)) {
        NormalizedCLIResult result = readGeminiObject(split->rest, output);
        result.parsedTextOutput = std::move(split->response);
        return result;
    }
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
    // Only the object is converted for the parser: the log before it may be most of a long stderr.
    const QStringView text = QStringView(stderrText).trimmed();
    if (!text.endsWith(u'}'))
        return std::nullopt;
    const qsizetype brace = openingBraceOfLastObject(text);
    if (brace < 0)
        return std::nullopt;
    qsizetype lineStart = brace;
    while (lineStart > 0 && (text[lineStart - 1] == u' ' || text[lineStart - 1] == u'\t'))
        --lineStart;
    if (lineStart > 0 && text[lineStart - 1] != u'\n' && text[lineStart - 1] != u'\r')
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text.sliced(brace).toUtf8());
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
