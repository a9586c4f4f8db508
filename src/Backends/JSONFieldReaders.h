#pragma once

#include "Backends/NormalizedCLIResult.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <initializer_list>
#include <optional>
#include <span>

// Lenient readers that every output parser and response normaliser shares. A missing key, a key
// of something that is not an object and a value of the wrong type all read as absent; nothing
// here fails. Booleans are neither numbers nor text.
namespace JSONFields {

using KeyList = std::span<const QStringView>;

// Objects and arrays as compact JSON with sorted keys, a number as its shortest decimal text, a
// string as itself; anything else (null, booleans, absent) gives nothing.
std::optional<QString> rawJSONText(const QJsonValue &value);

// A string unchanged (empty included) or a number's decimal text.
std::optional<QString> stringField(const QJsonObject &object, QStringView key);
std::optional<QString> firstStringField(const QJsonObject &object, KeyList keys);
std::optional<QString> firstStringField(const QJsonObject &object, std::initializer_list<QStringView> keys);

// A number, or a string that spells a whole decimal floating-point number under C-locale rules
// ("12.5", "1e3"; not " 12", "12 tokens", "0x10", "inf"). Non-finite values read as absent.
std::optional<double> numberValue(const QJsonValue &value);
// numberValue truncated toward zero; values outside the signed 64-bit range read as absent.
std::optional<qint64> integerValue(const QJsonValue &value);
std::optional<qint64> intField(const QJsonObject &object, QStringView key);
// The first key whose value reads as a number; keys holding anything else are passed over.
std::optional<qint64> firstIntField(const QJsonObject &object, KeyList keys);
std::optional<qint64> firstIntField(const QJsonObject &object, std::initializer_list<QStringView> keys);
std::optional<double> firstDoubleField(const QJsonObject &object, KeyList keys);
std::optional<double> firstDoubleField(const QJsonObject &object, std::initializer_list<QStringView> keys);

// Two counts added; one alone when the other is absent; absent when the sum passes 64 bits.
std::optional<qint64> countSum(std::optional<qint64> a, std::optional<qint64> b);

// An array whose every element is an object; anything else, a mixed array included, reads as
// absent.
std::optional<QJsonArray> arrayOfObjects(const QJsonValue &value);

// A number's decimal text, as rawJSONText writes it.
QString decimalText(double number);

// Fills an absent total with the sum of the counts that are present; a sum beyond 64 bits stays
// absent.
NormalizedCLITokens fillingTotal(NormalizedCLITokens tokens);

// Keys tried in order for each count.
struct TokenAliases {
    KeyList input;
    KeyList output;
    KeyList reasoning;
    KeyList cacheRead;
    KeyList cacheWrite;
    KeyList total;
};
// Usage objects of the claude tool and of Anthropic responses.
extern const TokenAliases usageTokenAliases;
// Events of the codex and gemini tools; the cache keys stand in another order than above.
extern const TokenAliases eventTokenAliases;
// The counts as given, without completing the total.
NormalizedCLITokens readTokens(const QJsonObject &object, const TokenAliases &aliases);
// The usage-object aliases, then fillingTotal.
NormalizedCLITokens normalizeTokenBlock(const QJsonObject &object);

extern const KeyList cliDurationKeys;
extern const KeyList apiDurationKeys;
NormalizedCLIDuration readDurations(const QJsonObject &object);

// "timing", "duration", "stats": the first that holds an object.
extern const KeyList timingKeys;
std::optional<QJsonObject> timingObject(const QJsonObject &object);

// The concatenated text blocks of an assistant message event; absent for any other event.
std::optional<QString> assistantMessageText(const QJsonObject &event);

// The "message" inside a JSON error text ({"error":{"message":…}} or {"message":…}); any other
// text comes back unchanged.
QString extractErrorMessage(const QString &text);

// JSON's own white space: space, tab, line feed and carriage return, nothing else.
inline bool isJSONSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The first index from `i` that is not JSON white space (the text's size at its end).
inline qsizetype skipSpace(QStringView text, qsizetype i)
{
    while (i < text.size() && isJSONSpace(text[i].unicode()))
        ++i;
    return i;
}

// The value of a hexadecimal digit, or -1.
inline int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The unit a one-letter escape (the letter after the backslash) stands for; -1 for \u and for any
// letter JSON has no escape for.
inline int escapedLetter(char16_t letter)
{
    switch (letter) {
    case u'"':
    case u'\\':
    case u'/':
        return letter;
    case u'b':
        return 0x08;
    case u'f':
        return 0x0C;
    case u'n':
        return 0x0A;
    case u'r':
        return 0x0D;
    case u't':
        return 0x09;
    default:
        return -1;
    }
}

} // namespace JSONFields
