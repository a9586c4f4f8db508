#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Readers of a profile's free-text tool options.
namespace ProfileOptions {

// Appends `flag` and the trimmed value as two arguments, or nothing when the trimmed value is
// empty.
void appendFlagValue(const QString &flag, const std::optional<QString> &value, QStringList &arguments);

// Items of a list option: split at white space and commas, with shell-like quoting.
QStringList parseListOption(const std::optional<QString> &text);
// Extra command-line flags: split at white space only, with shell-like quoting.
QStringList splitShellFlags(const std::optional<QString> &text);

} // namespace ProfileOptions
