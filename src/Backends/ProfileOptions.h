#pragma once

#include "Models/AIProfile.h"

#include <QString>
#include <QStringList>

#include <optional>

// Readers of a profile's free-text tool options.
namespace ProfileOptions {

// The profile's setting; none when the key is missing.
std::optional<QString> setting(const AIProfile &profile, const QString &key);

// Appends `flag` and the trimmed value as two arguments, or nothing when the trimmed value is
// empty.
void appendFlagValue(const QString &flag, const std::optional<QString> &value, QStringList &arguments);

// Items of a list option: split at white space and commas, with shell-like quoting.
QStringList parseListOption(const std::optional<QString> &text);
// Extra command-line flags: split at white space only, with shell-like quoting.
QStringList splitShellFlags(const std::optional<QString> &text);

} // namespace ProfileOptions
