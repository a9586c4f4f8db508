/*
 * Renders a run request as text, either a shell command or a summary of an HTTP request. The
 * backend decides which: for a CLI backend its adapter builds the invocation and shellQuote()
 * writes it out, otherwise renderAPIPreview() lists the request. renderCommandPreview() then
 * redacts the finished text as a whole. The functions below it do not do that themselves, apart
 * from the base URL in the HTTP summary.
 */
#include "Backends/RunCommandPreview.h"

#include "Backends/APIEndpoint.h"
#include "Backends/APIRequestBodies.h"
#include "Backends/ClaudeCLIAdapter.h"
#include "Backends/CodexCLIAdapter.h"
#include "Backends/GeminiCLIAdapter.h"
#include "Backends/HostSystem.h"
#include "Backends/OpenCodeCLIAdapter.h"
#include "Backends/SecretRedaction.h"
#include "Utilities/CredentialShapes.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UserAccount.h"

#include <QStringList>

#include <algorithm>

namespace RunCommandPreview {

namespace {

// ASCII only, by explicit ranges. Anything else, such as "~", "=", "$" or an accented letter,
// makes quoteWord() quote the word.
bool isBare(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
           u == u'.' || u == u'_' || u == u'/' || u == u':';
}

std::optional<QString> configValue(const StringDictionary &config, const QString &key)
{
    const auto found = config.constFind(key);
    if (found == config.cend())
        return std::nullopt;
    return *found;
}

// A missing key and a blank value both come out empty, so callers need only one test;
// configValue() keeps a missing key apart from an empty value.
QString trimmedSetting(const StringDictionary &config, const QString &key)
{
    return UnicodeText::trimmed(config.value(key));
}

} // namespace

QString quoteWord(const QString &word)
{
    // Without the quotes an empty argument would vanish from the command line and the following
    // ones would move up.
    if (word.isEmpty())
        return QStringLiteral("''");
    if (std::all_of(word.cbegin(), word.cend(), isBare))
        return word;
    QString quoted = word;
    // A single-quoted shell word cannot contain a single quote, so the quotes are closed, an
    // escaped one is added and they are opened again: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

std::optional<QString> previewExecutablePath(const std::optional<QString> &path)
{
    const QString trimmed = UnicodeText::trimmed(path.value_or(QString()));
    if (trimmed.isEmpty())
        return std::nullopt;
    // The expanded path is also what is returned: quoteWord() puts a word with "~" in single
    // quotes, where a shell would not expand it.
    const QString expanded = UserAccount::expandTilde(trimmed);
    if (!HostSystem::isExecutableFile(expanded))
        return std::nullopt;
    return expanded;
}

// For the folder /tmp, the input "hi" and the argument "run" this gives "cd /tmp", then on the
// next line "printf '%s' hi | opencode run". The '%s' format prints the input unchanged, without
// reading its percent signs or backslashes and without adding a line break.
QString shellQuote(const QString &toolName, const std::optional<QString> &executablePath,
                   const CLIInvocation &invocation)
{
    // A path that is blank or names no executable file falls back to the plain tool name.
    QStringList words{quoteWord(previewExecutablePath(executablePath).value_or(toolName))};
    for (const QString &argument : invocation.arguments)
        words.append(quoteWord(argument));
    QString command = words.join(u' ');
    // What the tool reads on its standard input comes through a pipe, as in the run.
    if (invocation.standardInput)
        command = QStringLiteral("printf '%s' ") + quoteWord(*invocation.standardInput) +
                  QStringLiteral(" | ") + command;
    if (invocation.currentDirectory && !invocation.currentDirectory->isEmpty())
        return QStringLiteral("cd ") + quoteWord(*invocation.currentDirectory) + u'\n' + command;
    return command;
}

QString previewFileLabel(const InputAsset &input)
{
    const QString name = UnicodeText::trimmed(input.displayName());
    const QString path = UnicodeText::trimmed(input.path.value_or(QString()));
    if (!name.isEmpty()) {
        // A path equal to the name is not repeated. The name a.txt with the path /tmp/a.txt gives
        // "a.txt (/tmp/a.txt)".
        if (path.isEmpty() || path == name)
            return name;
        return name + QStringLiteral(" (") + path + u')';
    }
    return path.isEmpty() ? QStringLiteral("file") : path;
}

QString renderAPIPreview(const RunRequest &request)
{
    const StringDictionary &config = request.profile.config;
    // The same trimmed text the adapter builds its URL from.
    const QString baseText = UnicodeText::trimmed(
        configValue(config, QStringLiteral("baseURL")).value_or(APIEndpoint::defaultBaseURL));
    // Strict mode rejects malformed text, which the default mode would try to repair. Such text,
    // like a blank setting, leads to the default base URL.
    QUrl base(baseText, QUrl::StrictMode);
    if (!base.isValid() || base.isEmpty())
        base = QUrl(APIEndpoint::defaultBaseURL);
    // Only the OpenAI test: an Anthropic base is summarised in the chat-completions form.
    const bool openAI = APIEndpoint::usesResponsesAPI(baseText);

    QStringList lines;
    // The preview is stored with the run: credentials written into the base URL never go there.
    lines.append(QStringLiteral("POST ") +
                 AIProfile::redactedURLText(APIEndpoint::appendingPath(
                     base, openAI ? QStringLiteral("responses") : QStringLiteral("chat/completions"))));
    lines.append(QStringLiteral("model: ") +
                 APIRequestBodies::model(request.profile, openAI ? APIRequestBodies::defaultResponsesModel
                                                                 : APIRequestBodies::defaultChatModel));
    QStringList files;
    for (const InputAsset &input : request.inputs) {
        if (APIRequestBodies::isFileInput(input))
            files.append(QStringLiteral("- ") + previewFileLabel(input));
    }
    if (!files.isEmpty()) {
        lines.append(QStringLiteral("files:"));
        lines.append(files);
    }
    if (openAI)
        lines.append(QStringLiteral("tools: image_generation, web_search, code_interpreter"));
    // These settings are shown as trimmed text and not parsed as numbers; a blank one gets no
    // line.
    if (const QString temperature = trimmedSetting(config, QStringLiteral("temperature"));
        !temperature.isEmpty())
        lines.append(QStringLiteral("temperature: ") + temperature);
    if (const QString limit = trimmedSetting(config, QStringLiteral("max_tokens")); !limit.isEmpty())
        lines.append(QStringLiteral("max_tokens: ") + limit);
    if (const QString user = trimmedSetting(config, QStringLiteral("openai.sessionID")); !user.isEmpty())
        lines.append(QStringLiteral("user: ") + user);
    // The prompt comes last because it may span several lines, and nothing after it has to be told
    // apart from it.
    lines.append(QString());
    lines.append(QStringLiteral("prompt:"));
    lines.append(composeAPIPrompt(request));
    return lines.join(u'\n');
}

// Answers from the text of the settings, without testing the executable's file. A path that is not
// blank is enough, since previewExecutablePath() would then look at the file.
bool readsBeyondRequest(const RunRequest &request)
{
    if (!trimmedSetting(request.profile.config, QStringLiteral("executablePath")).isEmpty())
        return true;
    const StringDictionary &config = request.profile.config;
    // Looks at each value whatever its key, so a setting that the chosen backend does not use can
    // also make the answer true.
    return std::any_of(config.cbegin(), config.cend(), [](const QString &value) {
        return UserAccount::otherUserNamed(UnicodeText::trimmed(value)).has_value();
    });
}

namespace {

// The text still holds keys as the user wrote them, so it must leave this file only through
// renderCommandPreview().
QString unredactedPreview(const RunRequest &request)
{
    const std::optional<QString> executablePath =
        configValue(request.profile.config, QStringLiteral("executablePath"));
    // There is no default label, so a compiler can warn when a new backend is not listed. Whatever
    // leaves the switch is rendered as an HTTP request.
    switch (request.profile.backend) {
    case AIBackend::claudeCLI:
        return shellQuote(QStringLiteral("claude"), executablePath,
                          ClaudeCLIAdapter::makeInvocation(request));
    case AIBackend::codexCLI:
        return shellQuote(QStringLiteral("codex"), executablePath, CodexCLIAdapter::makeInvocation(request));
    case AIBackend::geminiCLI:
        return shellQuote(QStringLiteral("gemini"), executablePath,
                          GeminiCLIAdapter::makeInvocation(request));
    case AIBackend::opencodeCLI:
        return shellQuote(QStringLiteral("opencode"), executablePath,
                          OpenCodeCLIAdapter::makeInvocation(request));
    case AIBackend::openAICompatibleAPI:
        break;
    }
    return renderAPIPreview(request);
}

} // namespace

// The known key values are replaced first, while they still stand whole in the text. If the search
// by shape ran first and replaced part of a key, the rest would no longer match its value.
QString renderCommandPreview(const RunRequest &request)
{
    // The profile's extra flags and system prompt and the prompt itself go into the command line as
    // the user wrote them, keys included ("--api-key …"): the keys the profile holds go by value, any
    // other credential by its shape. The line is the application's own rendering, not the prompt.
    return CredentialShapes::redacted(SecretRedaction::redacted(
        unredactedPreview(request), SecretRedaction::configSecrets(request.profile)));
}

} // namespace RunCommandPreview
