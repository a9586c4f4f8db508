#pragma once

#include <QString>

#include <optional>

namespace ProcessRunner {

// A found executable and the lookup step that found it.
struct ExecutableResolution {
    enum class Source { explicitPath, processPath, commonDirectory, loginShell };

    QString path; // absolute file path
    Source source = Source::explicitPath;

    bool operator==(const ExecutableResolution &) const = default;
};

// "explicitPath", "processPath", "commonDirectory", "loginShell".
QString rawValue(ExecutableResolution::Source source);
std::optional<ExecutableResolution::Source> sourceFromRawValue(const QString &rawValue);

} // namespace ProcessRunner
