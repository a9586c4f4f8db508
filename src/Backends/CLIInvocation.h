#pragma once

#include "Backends/ProcessRunner.h"
#include "Backends/RunRequest.h"

#include <QString>
#include <QStringList>

#include <optional>

// One command line of a CLI tool, ready for the process runner; never passed through a shell.
struct CLIInvocation {
    // The arguments after the executable, one element per argument.
    QStringList arguments;
    // Variables added to the child's environment.
    ProcessRunner::Environment environment;
    // The child's working folder; none inherits the application's.
    std::optional<QString> currentDirectory;
    // Written to the tool's standard input as UTF-8, then closed; none closes it at once.
    std::optional<QString> standardInput;
    // Settings whose values were left out because the tool would read them as options, one
    // sentence each; a run with any starts nothing.
    QStringList refusals;

    bool operator==(const CLIInvocation &) const = default;
};

// The pieces the four tools' builders share. Pure apart from reading the home folder and the
// application's working folder; callable on any thread (the command preview runs them on the GUI
// thread).

// The prompt text handed to a CLI tool: "System: …" when the profile has a system prompt, the
// prompt text, then one block per input, joined with "\n".
QString composeCLIPrompt(const RunRequest &request);
// The user text of an HTTP request: no system part and no triggered-by form.
QString composeAPIPrompt(const RunRequest &request);

// The folder of the first file input; none when there is none or it has no path.
std::optional<QString> defaultWorkingDirectory(const RunRequest &request);
// The configured folder: "changeDirectory", or for codex "codex.changeDirectory" when
// "codex.changeDirectoryEnabled" is on; expanded against the default folder.
std::optional<QString> resolveWorkingDirectory(const RunRequest &request,
                                               const std::optional<QString> &defaultFolder);
// Trimmed, "~" expanded, a relative path joined onto the default folder (else the application's
// working folder), standardised; none for a blank path.
std::optional<QString> expandDirectoryPath(const QString &path, const std::optional<QString> &defaultFolder);
// The working folder a tool runs in: the configured folder, else the default folder.
std::optional<QString> invocationDirectory(const RunRequest &request);
