#pragma once

#include "Backends/CLIInvocation.h"
#include "Backends/RunRequest.h"

#include <QString>

#include <optional>

// What a run sends, as plain text for its record: a CLI run as a command line that could be pasted
// into a POSIX shell (built by the same builders the adapters run), an HTTP run as a short summary
// of the request. Never executed, never fails, and never shows a key or the request headers.
namespace RunCommandPreview {

// The command line or request summary with every credential-shaped part redacted (CredentialShapes).
QString renderCommandPreview(const RunRequest &request);
// Whether rendering the preview reads more than the request: the configured executable's file
// (whether it can be run), or another user's home folder ("~user" in a setting) from the user
// database, which may be a network service.
bool readsBeyondRequest(const RunRequest &request);

// The executable word and the invocation's arguments, each quoted, joined with blanks, after
// "printf '%s' <input> | " when the tool reads its input on standard input; a working folder goes
// on a "cd" line of its own before them. The environment is not shown.
QString shellQuote(const QString &toolName, const std::optional<QString> &executablePath,
                   const CLIInvocation &invocation);
// A word bare when it consists of letters, digits and - . _ / : only; "''" when empty; otherwise
// in single quotes, each single quote written as '\''.
QString quoteWord(const QString &word);

// The trimmed setting with "~" expanded, when it names an executable file; the preview never
// searches PATH.
std::optional<QString> previewExecutablePath(const std::optional<QString> &path);

// The endpoint (credentials in the base URL redacted), model, files, tools, settings and prompt of
// an HTTP run.
QString renderAPIPreview(const RunRequest &request);
// "name", "name (path)" or the path of a file input.
QString previewFileLabel(const InputAsset &input);

} // namespace RunCommandPreview
