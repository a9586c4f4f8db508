/*
 * Turns a run request into the text a tool or an HTTP endpoint is given, and into the folder a
 * tool runs in. Both prompt composers walk the inputs in order, quoting the content of inline ones
 * but giving only name and path for files, which are not opened here. The folder is settled in two
 * stages: the first file input yields a default, which is then both the base for a relative
 * configured folder and the fallback when none is configured. Paths are handled as text, so a
 * folder returned here need not exist.
 */
#include "Backends/CLIInvocation.h"

#include "Backends/HostSystem.h"
#include "Utilities/UnicodeText.h"

#include <QDir>

namespace {

bool isFile(const InputAsset &input)
{
    return input.type == InputAssetType::file;
}

// A display name of nothing but spaces counts as missing, so the heading falls back to the last
// component of the path.
QString fileName(const InputAsset &input, const QString &path)
{
    const QString displayName = input.metadata.value(InputAsset::displayNameKey()).trimmed();
    return displayName.isEmpty() ? UnicodeText::lastPathComponent(path) : displayName;
}

} // namespace

QString composeCLIPrompt(const RunRequest &request)
{
    QStringList parts;
    if (request.profile.systemPrompt && !request.profile.systemPrompt->isEmpty())
        parts.append(QStringLiteral("System: ") + *request.profile.systemPrompt);
    parts.append(request.prompt.promptText);
    for (const InputAsset &input : request.inputs) {
        if (!isFile(input)) {
            // An input without content adds no heading either. The heading's leading "\n" and the
            // "\n" of the join together leave a blank line before each block.
            if (input.content)
                parts.append(QStringLiteral("\n--- input ---\n") + *input.content);
            continue;
        }
        if (!input.path)
            continue;
        const QString triggeredBy = input.metadata.value(InputAsset::triggeredByKey()).trimmed();
        // This form carries the path in its heading, so no "Path: " line follows it.
        if (!triggeredBy.isEmpty()) {
            parts.append(QStringLiteral("\n--- triggered by: ") + triggeredBy + QStringLiteral(", file: ") +
                         *input.path + QStringLiteral(" ---"));
        } else {
            parts.append(QStringLiteral("\n--- attached file: ") + fileName(input, *input.path) +
                         QStringLiteral(" ---"));
            parts.append(QStringLiteral("Path: ") + *input.path);
        }
    }
    return parts.join(u'\n');
}

QString composeAPIPrompt(const RunRequest &request)
{
    QStringList parts{request.prompt.promptText};
    for (const InputAsset &input : request.inputs) {
        if (!isFile(input)) {
            if (input.content)
                parts.append(QStringLiteral("\n--- input ---\n") + *input.content);
        } else if (input.path) {
            parts.append(QStringLiteral("\n--- file: ") + fileName(input, *input.path) +
                         QStringLiteral(" ---"));
            parts.append(QStringLiteral("Path: ") + *input.path);
        }
    }
    return parts.join(u'\n');
}

std::optional<QString> defaultWorkingDirectory(const RunRequest &request)
{
    for (const InputAsset &input : request.inputs) {
        if (!isFile(input))
            continue;
        // Only the first file input counts, even when it has no path and a later one has.
        if (!input.path || input.path->isEmpty())
            return std::nullopt;
        const QString absolute = QDir::isAbsolutePath(*input.path)
                                     ? *input.path
                                     : HostSystem::currentFolder() + u'/' + *input.path;
        // Cleaned before the cut, so that the last slash really separates the parent:
        // "/a/b/../c.txt" becomes "/a/c.txt" and gives "/a".
        const QString clean = QDir::cleanPath(absolute);
        const qsizetype slash = clean.lastIndexOf(u'/');
        // For "/c.txt" the slash is at 0, and cutting there would give an empty string instead of
        // the root.
        return slash <= 0 ? QStringLiteral("/") : clean.first(slash);
    }
    return std::nullopt;
}

std::optional<QString> resolveWorkingDirectory(const RunRequest &request,
                                               const std::optional<QString> &defaultFolder)
{
    const AIProfile &profile = request.profile;
    QString candidate = profile.config.value(QStringLiteral("changeDirectory")).trimmed();
    if (candidate.isEmpty()) {
        // "changeDirectory" holds for every backend and wins over the codex setting, which counts
        // only while its flag is on.
        if (profile.backend != AIBackend::codexCLI ||
            !profile.configFlag(QStringLiteral("codex.changeDirectoryEnabled"), false))
            return std::nullopt;
        // May be blank or padded: expandDirectoryPath trims it and gives none for a blank one,
        // which leaves invocationDirectory with the default folder.
        candidate = profile.config.value(QStringLiteral("codex.changeDirectory"));
    }
    return expandDirectoryPath(candidate, defaultFolder);
}

std::optional<QString> expandDirectoryPath(const QString &path, const std::optional<QString> &defaultFolder)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString expanded = UserAccount::expandTilde(trimmed);
    // Tested after the tilde is expanded, so that a home path is not joined onto the base. With
    // the default folder "/w", "sub/../out" becomes "/w/sub/../out" and is returned as "/w/out".
    if (!expanded.startsWith(u'/'))
        expanded = defaultFolder.value_or(HostSystem::currentFolder()) + u'/' + expanded;
    return QDir::cleanPath(expanded);
}

std::optional<QString> invocationDirectory(const RunRequest &request)
{
    const std::optional<QString> defaultFolder = defaultWorkingDirectory(request);
    if (const std::optional<QString> configured = resolveWorkingDirectory(request, defaultFolder))
        return QDir::cleanPath(*configured);
    return defaultFolder;
}
