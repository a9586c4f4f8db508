/*
 * Turns compact text into JSON for tests and parsed results back into text, so that a comparison
 * of two strings shows every field when it fails. The show() overloads keep an absent value apart
 * from an empty or zero one.
 */
#pragma once

#include "Backends/NormalizedCLIResult.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QString>

#include <optional>

// Test helpers: JSON written with single quotes for readability, and optionals as text.
namespace JsonTestText {

// "{'a':1}" becomes {"a":1}.
inline QString json(const char *text)
{
    // Replaces every single quote, so the text cannot contain an apostrophe.
    return QString::fromUtf8(text).replace(u'\'', u'"');
}

inline QJsonObject object(const char *text)
{
    // Malformed text gives an empty object, not a failure.
    return QJsonDocument::fromJson(json(text).toUtf8()).object();
}

inline const QString absent = QStringLiteral("<absent>");

inline QString show(const std::optional<QString> &value)
{
    return value ? *value : absent;
}

inline QString show(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : absent;
}

inline QString show(const std::optional<double> &value)
{
    // The fewest digits that read back as the same number: 0.1 stays "0.1".
    return value ? QString::number(*value, 'g', QLocale::FloatingPointShortest) : absent;
}

// "input output reasoning cacheRead cacheWrite total", "-" for an absent count.
inline QString show(const NormalizedCLITokens &tokens)
{
    QStringList parts;
    for (const std::optional<qint64> &count :
         {tokens.input, tokens.output, tokens.reasoning, tokens.cacheRead, tokens.cacheWrite, tokens.total})
        parts.append(count ? QString::number(*count) : QStringLiteral("-"));
    return parts.join(u' ');
}

inline QString show(CLIJsonParseStatus status)
{
    switch (status) {
    case CLIJsonParseStatus::success:
        return QStringLiteral("success");
    case CLIJsonParseStatus::partial:
        return QStringLiteral("partial");
    case CLIJsonParseStatus::failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumerators.
    return QString();
}

} // namespace JsonTestText
