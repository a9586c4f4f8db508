#pragma once

#include "Backends/ExecutableResolution.h"
#include "Utilities/CancellationToken.h"

#include <QString>
#include <QStringList>

#include <optional>

// Finding a command-line tool by name: an explicit path, the application's PATH, the folders where
// package managers put tools, and finally the user's login shells. Nothing is cached; the lookups
// read the file system and the environment on every call. The calls that ask shells block for up
// to 3 s per shell and fail fast once `token` is cancelled.
namespace ProcessRunner {

// Every shell started to question the user's environment gets this long.
inline constexpr double shellTimeoutSeconds = 3.0;

// Steps, first match wins: the explicit path (leading "~" expanded, not trimmed) when it names an
// executable regular file; the PATH folders; the common folders that are not on PATH; `which` in
// the login shells. None when the tool was not found (a wrong explicit path is not an error).
std::optional<ExecutableResolution> resolveExecutable(const QString &name,
                                                      const std::optional<QString> &explicitPath,
                                                      const CancellationToken &token);

// The application's PATH split at ":", empty parts dropped, nothing else changed.
QStringList pathDirectories();
// Where package managers put tools, normalised; the home folder is read on every call.
QStringList commonExecutableDirectories();
// $SHELL (the user's login shell when unset or empty), then the usual zsh, bash and fish paths,
// normalised. Callers skip the ones that are not executable.
QStringList loginShellCandidates();

// Each entry trimmed, dropped when empty, a leading "~" or "~user" expanded, repeats dropped; the
// order of first appearance is kept.
QStringList normalizedDirectories(const QStringList &directories);

// `path` (relative to the current folder when relative) when it names an existing regular file,
// links followed, that the user may execute; returned unchanged apart from being made absolute.
std::optional<QString> executableCandidate(const QString &path);

// The standardised path (".", ".." resolved textually, links kept) of the first folder + "/" + name
// that is an executable regular file; folders are normalised first.
std::optional<QString> findExecutable(const QString &name, const QStringList &directories);

// Asks each executable login shell ("-lc") for `/usr/bin/which '<name>'`, and takes the first line
// of the first answer that names an executable file, standardised.
std::optional<QString> loginShellWhich(const QString &name, const CancellationToken &token);

// The command given to the shells by loginShellWhich; single quotes in the name are escaped.
QString whichCommand(const QString &name);

} // namespace ProcessRunner
