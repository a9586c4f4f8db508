#pragma once

#include "Backends/ProcessRunner.h"
#include "Utilities/CancellationToken.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the user's environment holds beyond the application's own: the PATH a tool should be
// started with, and the value of a named variable. Both fall back on the user's login shells,
// started one after another with fixed scripts and a 3 s time-out each. Nothing is cached and
// nothing fails: a shell that is missing, slow, failing or unhelpful is passed over, and a
// cancelled token makes every shell run fail at once, which counts as a shell that did not answer.
namespace ProcessRunner {

inline constexpr const char *environmentBeginMarker = "__COBBLESTRAND_ENV_BEGIN__";
inline constexpr const char *environmentEndMarker = "__COBBLESTRAND_ENV_END__";

// The complete environment for a tool: the application's, with PATH made of the executable's
// folder, the application's PATH, the common folders and the login shell's PATH (each folder once),
// then every invocation entry put over it (one named "PATH" replaces the composed value).
Environment childEnvironment(const QString &executable, const Environment &invocationEnvironment,
                             const CancellationToken &token);

// The value of a variable: the application's own when it is not blank (returned untrimmed), else
// the desktop session's (the systemd user manager), else the login shells'. None for a name that is
// not a plain identifier, without starting anything.
std::optional<QString> environmentValue(const QString &name, const CancellationToken &token);

// The PATH folders printed by the first login shell ("-lc") that prints any; empty when none does.
QStringList loginShellPATH(const CancellationToken &token);

// The value that the desktop session sets for every program of the login: the `Environment` of the
// systemd user manager on the session bus, trimmed; none when unset, empty or when no manager
// answers within 3 s. `name` must be a valid variable name.
std::optional<QString> launchServiceValue(const QString &name, const CancellationToken &token);

// The value of "NAME=value" among `entries`, trimmed; none when missing or blank.
std::optional<QString> environmentEntryValue(const QStringList &entries, const QString &name);

// The script that prints the variable `name` in the shell at `shellPath`: between the markers for
// zsh, bash and fish, through printenv for any other shell. `name` must be a valid variable name.
QString environmentCaptureScript(const QString &name, const QString &shellPath);

// The text between the markers for zsh, bash and fish (none when a marker is missing); the whole
// output for other shells.
std::optional<QString> capturedValue(const QString &output, const QString &shellPath);

// The variable's value from the first login shell that prints a non-blank one, trimmed: each shell
// with "-lc", then with "-ic" for zsh and bash.
std::optional<QString> loginShellValue(const QString &name, const CancellationToken &token);

// A letter or "_" followed by letters, digits or "_", all ASCII.
bool isValidVariableName(const QString &name);

} // namespace ProcessRunner
