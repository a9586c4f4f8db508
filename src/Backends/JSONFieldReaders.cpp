/*
 * Reads text, token counts and durations from JSON whose key names and value types vary between
 * producers. Key lists give the accepted spellings of a field, and the first* readers try them in
 * order until one holds a usable value. Single values go through numberValue, integerValue or
 * stringField, which accept numbers written as strings and the reverse. A missing or unusable
 * value stays an empty optional and is not turned into zero, and the token and duration readers
 * pass that on to their callers.
 */
#include "Backends/JSONFieldReaders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace JSONFields {

namespace {

// The order is the priority: an object with "input_tokens" 5 and "input" 9 gives 5. A new spelling
// placed earlier can change the result for objects that already matched.
constexpr std::array<QStringView, 3> usageInput{u"input_tokens", u"inputTokens", u"input"};
constexpr std::array<QStringView, 3> usageOutput{u"output_tokens", u"outputTokens", u"output"};
constexpr std::array<QStringView, 3> usageReasoning{u"reasoning_tokens", u"reasoningTokens", u"reasoning"};
constexpr std::array<QStringView, 5> usageCacheRead{u"cache_read_input_tokens", u"cacheReadInputTokens",
                                                    u"cacheReadTokens", u"cache_read", u"cacheRead"};
constexpr std::array<QStringView, 5> usageCacheWrite{u"cache_creation_input_tokens",
                                                     u"cacheCreationInputTokens", u"cacheWriteTokens",
                                                     u"cache_write", u"cacheWrite"};
constexpr std::array<QStringView, 3> anyTotal{u"total_tokens", u"totalTokens", u"total"};

// Events share the input, output and total spellings with usage blocks but differ in the three
// lists below. "reasoning_output_tokens" and "cached_input_tokens", for example, are accepted here
// alone.
constexpr std::array<QStringView, 4> eventReasoning{u"reasoning_tokens", u"reasoning_output_tokens",
                                                    u"reasoningTokens", u"reasoning"};
constexpr std::array<QStringView, 5> eventCacheRead{u"cache_read_tokens", u"cached_input_tokens",
                                                    u"cacheReadTokens", u"cacheRead", u"cache_read"};
// codex reports its cache writes as "cache_write_input_tokens".
constexpr std::array<QStringView, 5> eventCacheWrite{
    u"cache_write_tokens", u"cacheWriteTokens", u"cacheWrite", u"cache_write", u"cache_write_input_tokens"};

constexpr std::array<QStringView, 4> cliDurations{u"duration_ms", u"durationMs", u"duration",
                                                  u"total_duration_ms"};
constexpr std::array<QStringView, 5> apiDurations{u"api_duration_ms", u"duration_api_ms", u"apiDurationMs",
                                                  u"api_ms", u"apiDuration"};
// "duration" is also in cliDurations. The two do not clash, because timingObject takes an object
// under that key while readDurations takes a number.
constexpr std::array<QStringView, 3> timings{u"timing", u"duration", u"stats"};

// The callers use the result within the same call, while the array behind the initializer list
// still exists.
KeyList listOf(std::initializer_list<QStringView> keys)
{
    return KeyList(keys.begin(), keys.size());
}

// Created once and kept for the life of the program. It makes strtod_l read "1.5" with a point
// even when the process locale uses a decimal comma.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// Filters characters and does not check grammar: "1-2" and "e5" pass here and are rejected by
// parseDecimal. Text that passes is plain ASCII, so the later conversion to Latin-1 loses nothing.
bool isDecimalSpelling(QStringView text)
{
    if (text.isEmpty())
        return false;
    bool digit = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            digit = true;
        else if (u != u'+' && u != u'-' && u != u'.' && u != u'e' && u != u'E')
            return false;
    }
    return digit;
}

bool isIntegerSpelling(QStringView text)
{
    qsizetype i = (text.startsWith(u'-') || text.startsWith(u'+')) ? 1 : 0;
    // Covers both the empty text and a lone sign.
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

std::optional<double> parseDecimal(QStringView text)
{
    // strtod alone would skip leading blanks and stop at trailing words, and read hex and "inf".
    if (!isDecimalSpelling(text))
        return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    char *end = nullptr;
    const double value = strtod_l(ascii.constData(), &end, cLocale());
    // The whole text must have been consumed, which rejects "1-2", where strtod stops after the 1.
    // A value such as "1e999" overflows to infinity and is rejected too.
    if (end != ascii.constData() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Drops the fraction toward zero: 9.9 gives 9 and -1.5 gives -1. The range test must come before
// the cast, since casting a double outside the range is undefined behaviour.
std::optional<qint64> truncated(double value)
{
    // 2^63 is exact as a double; every double below it truncates into range.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    // The bounds differ on purpose of the type: -2^63 is a valid qint64, while 2^63 is one too
    // large.
    if (whole >= limit || whole < -limit)
        return std::nullopt;
    return static_cast<qint64>(whole);
}

// Qt keeps integers in JSON values apart from doubles, though both report the type Double. The
// variant's type reveals which one is stored.
bool isStoredInteger(const QJsonValue &value)
{
    return value.toVariant().metaType().id() == QMetaType::LongLong;
}

// An absent count leaves the sum as it is, so a sum of absent counts stays absent. On overflow the
// old sum is returned and the flag set, so the caller must check the flag before using the result.
std::optional<qint64> addCounts(std::optional<qint64> sum, std::optional<qint64> count, bool &overflow)
{
    if (!count)
        return sum;
    if (!sum)
        return count;
    qint64 result = 0;
    if (__builtin_add_overflow(*sum, *count, &result)) {
        overflow = true;
        return sum;
    }
    return result;
}

} // namespace

// These initializers are positional, so the lists must keep the order input, output, reasoning,
// cache read, cache write, total. Two swapped lists would still compile and file counts under the
// wrong name.
const TokenAliases usageTokenAliases{usageInput,     usageOutput,     usageReasoning,
                                     usageCacheRead, usageCacheWrite, anyTotal};
const TokenAliases eventTokenAliases{usageInput,     usageOutput,     eventReasoning,
                                     eventCacheRead, eventCacheWrite, anyTotal};
const KeyList cliDurationKeys{cliDurations};
const KeyList apiDurationKeys{apiDurations};
const KeyList timingKeys{timings};

// One absent side yields the other, so 5 and nothing give 5. An empty result means either that
// both were absent or that the sum does not fit 64 bits.
std::optional<qint64> countSum(std::optional<qint64> a, std::optional<qint64> b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    qint64 sum = 0;
    if (__builtin_add_overflow(*a, *b, &sum))
        return std::nullopt;
    return sum;
}

// A single element of another type rejects the whole array. An empty array passes and comes back
// as an empty array, distinct from no result.
std::optional<QJsonArray> arrayOfObjects(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
    }
    return array;
}

// Uses the fewest digits that read back as the same double, so 0.1 gives "0.1".
QString decimalText(double number)
{
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

std::optional<QString> rawJSONText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object:
        // QJsonObject keeps its keys sorted, so the compact form is the sorted form.
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Double:
        // Formatting through double would change large integers: 9007199254740993 would come out
        // as 9007199254740992.
        if (isStoredInteger(value))
            return QString::number(value.toInteger());
        return decimalText(value.toDouble());
    case QJsonValue::String:
        // Returned without quotes or escapes, so the string "5" and the number 5 give the same
        // text.
        return value.toString();
    default:
        return std::nullopt;
    }
}

// Numbers are turned into text. Booleans, null, arrays, objects and missing keys give no value.
std::optional<QString> stringField(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return rawJSONText(value);
    return std::nullopt;
}

std::optional<QString> firstStringField(const QJsonObject &object, KeyList keys)
{
    for (const QStringView key : keys) {
        // An empty string is a value as well and ends the search.
        if (std::optional<QString> text = stringField(object, key))
            return text;
    }
    return std::nullopt;
}

std::optional<QString> firstStringField(const QJsonObject &object, std::initializer_list<QStringView> keys)
{
    return firstStringField(object, listOf(keys));
}

// Strings must be a number from end to end, so " 5" and "5 ms" give nothing. Large integers may be
// rounded here; integerValue keeps them exact.
std::optional<double> numberValue(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (value.isString())
        return parseDecimal(value.toString());
    return std::nullopt;
}

std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (value.isDouble()) {
        // A stored integer is exact; going through double would round values beyond 2^53.
        if (isStoredInteger(value))
            return value.toInteger();
        return truncated(value.toDouble());
    }
    if (value.isString()) {
        const QString text = value.toString();
        // Plain digits are parsed as an integer to avoid rounding through double. Other spellings
        // take the decimal path below, where "1.5e3" gives 1500 and "12.7" gives 12.
        if (isIntegerSpelling(text)) {
            const QByteArray ascii = text.toLatin1();
            // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE
            // would look like a failure of this call.
            errno = 0;
            char *end = nullptr;
            const long long number = std::strtoll(ascii.constData(), &end, 10);
            if (errno == ERANGE)
                return std::nullopt;
            return qint64(number);
        }
        if (const std::optional<double> number = parseDecimal(text))
            return truncated(*number);
    }
    return std::nullopt;
}

std::optional<qint64> intField(const QJsonObject &object, QStringView key)
{
    return integerValue(object.value(key));
}

// With "input_tokens" 1e30 and "input" 5 the result is empty, not 5: the first numeric key
// decides. A key holding null or a word is passed over.
std::optional<qint64> firstIntField(const QJsonObject &object, KeyList keys)
{
    for (const QStringView key : keys) {
        const QJsonValue value = object.value(key);
        // A key counts once it holds a number, even one too large for 64 bits.
        if (numberValue(value))
            return integerValue(value);
    }
    return std::nullopt;
}

std::optional<qint64> firstIntField(const QJsonObject &object, std::initializer_list<QStringView> keys)
{
    return firstIntField(object, listOf(keys));
}

std::optional<double> firstDoubleField(const QJsonObject &object, KeyList keys)
{
    for (const QStringView key : keys) {
        if (const std::optional<double> number = numberValue(object.value(key)))
            return number;
    }
    return std::nullopt;
}

std::optional<double> firstDoubleField(const QJsonObject &object, std::initializer_list<QStringView> keys)
{
    return firstDoubleField(object, listOf(keys));
}

// A total that is present is kept, even if it differs from the sum of the parts. Otherwise input
// 10 and output 5 give 15. The total stays empty when no part is known or the sum overflows, so no
// partial sum gets out.
NormalizedCLITokens fillingTotal(NormalizedCLITokens tokens)
{
    if (tokens.total)
        return tokens;
    bool overflow = false;
    std::optional<qint64> sum;
    for (const std::optional<qint64> &count :
         {tokens.input, tokens.output, tokens.reasoning, tokens.cacheRead, tokens.cacheWrite})
        sum = addCounts(sum, count, overflow);
    if (!overflow)
        tokens.total = sum;
    return tokens;
}

// Leaves the total as reported; normalizeTokenBlock adds the computed one.
NormalizedCLITokens readTokens(const QJsonObject &object, const TokenAliases &aliases)
{
    NormalizedCLITokens tokens;
    tokens.input = firstIntField(object, aliases.input);
    tokens.output = firstIntField(object, aliases.output);
    tokens.reasoning = firstIntField(object, aliases.reasoning);
    tokens.cacheRead = firstIntField(object, aliases.cacheRead);
    tokens.cacheWrite = firstIntField(object, aliases.cacheWrite);
    tokens.total = firstIntField(object, aliases.total);
    return tokens;
}

NormalizedCLITokens normalizeTokenBlock(const QJsonObject &object)
{
    return fillingTotal(readTokens(object, usageTokenAliases));
}

// Values are taken as they stand, with no unit conversion whichever key matched. Fractions are cut
// off, so 12.9 gives 12.
NormalizedCLIDuration readDurations(const QJsonObject &object)
{
    return {firstIntField(object, cliDurationKeys), firstIntField(object, apiDurationKeys)};
}

std::optional<QJsonObject> timingObject(const QJsonObject &object)
{
    for (const QStringView key : timingKeys) {
        const QJsonValue value = object.value(key);
        if (value.isObject())
            return value.toObject();
    }
    return std::nullopt;
}

// Joins the text blocks of an assistant message without a separator, so "Hel" and "lo" give
// "Hello". The result is empty for another role, a malformed message or one without text blocks,
// whereas a block with empty text gives an empty string.
std::optional<QString> assistantMessageText(const QJsonObject &event)
{
    const QJsonValue messageValue = event.value(u"message");
    if (!messageValue.isObject())
        return std::nullopt;
    const QJsonObject message = messageValue.toObject();
    if (stringField(message, u"role") != QStringLiteral("assistant"))
        return std::nullopt;
    const QJsonValue contentValue = message.value(u"content");
    if (!contentValue.isArray())
        return std::nullopt;
    const QJsonArray content = contentValue.toArray();
    // Checked before any text is collected, so one malformed block discards the message and no
    // partial text is returned.
    for (const QJsonValue &block : content) {
        if (!block.isObject())
            return std::nullopt;
    }
    std::optional<QString> text;
    for (const QJsonValue &blockValue : content) {
        const QJsonObject block = blockValue.toObject();
        // A block without a type compares unequal as well and is skipped.
        if (stringField(block, u"type") != QStringLiteral("text"))
            continue;
        if (const std::optional<QString> part = stringField(block, u"text"))
            text = text.value_or(QString()) + *part;
    }
    return text;
}

// Looks for "message" inside an "error" object first, then at the top level. Whatever does not
// match, including broken JSON, comes back as the original text with its blanks kept.
QString extractErrorMessage(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(u'{'))
        return text;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8());
    if (!document.isObject())
        return text;
    const QJsonObject object = document.object();
    const QJsonValue error = object.value(u"error");
    if (error.isObject()) {
        if (std::optional<QString> message = stringField(error.toObject(), u"message"))
            return *message;
    }
    if (std::optional<QString> message = stringField(object, u"message"))
        return *message;
    return text;
}

} // namespace JSONFields
