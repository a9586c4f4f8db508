/*
 * Converts between a lookup step and its text form, with one table read in both directions so that
 * the two functions cannot disagree.
 */
#include "Backends/ExecutableResolution.h"

namespace ProcessRunner {

namespace {

using Source = ExecutableResolution::Source;

constexpr std::pair<Source, const char *> rawValues[] = {
    {Source::explicitPath, "explicitPath"},
    {Source::processPath, "processPath"},
    {Source::commonDirectory, "commonDirectory"},
    {Source::loginShell, "loginShell"},
};

} // namespace

QString rawValue(Source source)
{
    for (const auto &[value, text] : rawValues) {
        if (value == source)
            return QString::fromLatin1(text);
    }
    return {};
}

std::optional<Source> sourceFromRawValue(const QString &rawValue)
{
    for (const auto &[value, text] : rawValues) {
        // The match is exact, case included: "loginShell" gives a value, while "LoginShell" or an
        // empty text gives none.
        if (rawValue == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

} // namespace ProcessRunner
