/*
 * Turns a tool's name into the path of an executable file, trying plain file lookups before it
 * starts any shell. resolveExecutable drives the rest: executableCandidate checks the explicit
 * path, findExecutable walks first the PATH folders and then the common ones, and loginShellWhich
 * runs only when all of these fail. What a shell prints goes back through executableCandidate, so
 * a shell's answer is held to the same file test as an explicit path.
 */
#include "Backends/ExecutableResolver.h"

#include "Backends/HostSystem.h"
#include "Backends/ProcessRunner.h"

#include <QDir>
#include <QVersionNumber>

#include <algorithm>

namespace ProcessRunner {

namespace {

// Only a leading "/" counts as absolute, so "~" must be expanded before the call: "~/x" would end
// up below the current folder. Nothing is cleaned here; "../x" in /a/b gives "/a/b/../x".
QString absoluteFromCurrentFolder(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return HostSystem::currentFolder() + QLatin1Char('/') + path;
}

// The bin folders of the Node versions nvm installed, newest version first. On Debian nvm is set
// up from ~/.bashrc, which a non-interactive login shell never reads, so only this finds its tools.
QStringList nvmDirectories(const QString &home)
{
    const QDir versions(home + QStringLiteral("/.nvm/versions/node"));
    QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    auto version = [](const QString &name) {
        // Without the "v" removed, parsing would stop at once and every version would be null. A
        // name with no leading number stays null and sorts last.
        return QVersionNumber::fromString(name.startsWith(QLatin1Char('v')) ? name.mid(1) : name);
    };
    // Versions compare as numbers, so v18.20.0 comes before v9.11.2; as text, "v9" would rank
    // higher. Equal versions keep their name order.
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        return QVersionNumber::compare(version(a), version(b)) > 0;
    });
    QStringList result;
    for (const QString &name : std::as_const(names)) {
        const QString bin = versions.filePath(name) + QStringLiteral("/bin");
        if (HostSystem::isDirectory(bin))
            result.append(bin);
    }
    return result;
}

} // namespace

QStringList pathDirectories()
{
    const QString path = HostSystem::environmentVariable(QStringLiteral("PATH")).value_or(QString());
    // Shells take an empty PATH part as the current folder; here ":/usr/bin:" gives just
    // "/usr/bin".
    return path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QStringList commonExecutableDirectories()
{
    const QString home = UserAccount::homeFolder();
    QStringList directories = {
        QStringLiteral("/usr/local/bin"),
        QStringLiteral("/usr/local/sbin"),
        QStringLiteral("/usr/bin"),
        QStringLiteral("/bin"),
    };
    for (const char *inHome :
         {"/bin", "/.local/bin", "/.opencode/bin", "/.npm-global/bin", "/.yarn/bin", "/.bun/bin",
          "/.volta/bin", "/.cargo/bin", "/.asdf/shims", "/.nix-profile/bin"})
        directories.append(home + QLatin1String(inHome));
    // Where Linux package managers put tools.
    directories << QStringLiteral("/home/linuxbrew/.linuxbrew/bin")
                << QStringLiteral("/home/linuxbrew/.linuxbrew/sbin")
                << home + QStringLiteral("/.linuxbrew/bin") << home + QStringLiteral("/.local/share/pnpm")
                << QStringLiteral("/snap/bin") << QStringLiteral("/nix/var/nix/profiles/default/bin");
    // These come last, so a tool in any folder above wins over one installed under nvm.
    directories << nvmDirectories(home);
    return normalizedDirectories(directories);
}

QStringList loginShellCandidates()
{
    QString shell = HostSystem::environmentVariable(QStringLiteral("SHELL")).value_or(QString());
    if (shell.trimmed().isEmpty())
        shell = UserAccount::loginShell();
    // Normalising removes the repeat when $SHELL is itself one of the usual paths: with /bin/bash
    // it is tried first, and once.
    return normalizedDirectories({shell, QStringLiteral("/bin/zsh"), QStringLiteral("/bin/bash"),
                                  QStringLiteral("/usr/local/bin/fish"), QStringLiteral("/usr/bin/fish")});
}

QStringList normalizedDirectories(const QStringList &directories)
{
    QStringList result;
    for (const QString &entry : directories) {
        const QString trimmed = entry.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Expanding before the repeat test lets "~/bin" and its full path count as one. The test
        // compares text, so "/usr/bin" and "/usr/bin/" both stay.
        const QString expanded = UserAccount::expandTilde(trimmed);
        if (!result.contains(expanded))
            result.append(expanded);
    }
    return result;
}

std::optional<QString> executableCandidate(const QString &path)
{
    // An empty path would otherwise become the current folder plus "/". loginShellWhich passes one
    // when a shell printed nothing.
    if (path.isEmpty())
        return std::nullopt;
    const QString absolute = absoluteFromCurrentFolder(path);
    // A regular file only: a folder carrying the tool's name passes the access test but cannot run.
    if (!HostSystem::isExecutableFile(absolute))
        return std::nullopt;
    return absolute;
}

std::optional<QString> findExecutable(const QString &name, const QStringList &directories)
{
    for (const QString &directory : normalizedDirectories(directories)) {
        const QString candidate = absoluteFromCurrentFolder(directory) + QLatin1Char('/') + name;
        if (HostSystem::isExecutableFile(candidate))
            return QDir::cleanPath(candidate);
    }
    return std::nullopt;
}

QString whichCommand(const QString &name)
{
    QString quoted = name;
    // A single-quoted shell string cannot hold a single quote, so each one closes the string, adds
    // a double-quoted quote and reopens it: it's becomes 'it'"'"'s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\"'\"'"));
    return QStringLiteral("/usr/bin/which '") + quoted + QStringLiteral("' 2>/dev/null");
}

std::optional<QString> loginShellWhich(const QString &name, const CancellationToken &token)
{
    const QString command = whichCommand(name);
    for (const QString &shell : loginShellCandidates()) {
        if (!HostSystem::isExecutableFile(shell))
            continue;
        // The exit code is not consulted: the file test on the printed line decides, and a shell
        // without a usable answer gives way to the next.
        const auto result =
            run(shell, {QStringLiteral("-lc"), command}, std::nullopt, QString(), shellTimeoutSeconds, token);
        if (!result)
            continue;
        // Only the first line counts: a greeting from a start file makes this shell useless.
        const QString firstLine = result->stdout.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
        if (const auto candidate = executableCandidate(firstLine))
            return QDir::cleanPath(*candidate);
    }
    return std::nullopt;
}

std::optional<ExecutableResolution> resolveExecutable(const QString &name,
                                                      const std::optional<QString> &explicitPath,
                                                      const CancellationToken &token)
{
    using Source = ExecutableResolution::Source;
    if (explicitPath) {
        if (const auto candidate = executableCandidate(UserAccount::expandTilde(*explicitPath)))
            return ExecutableResolution{*candidate, Source::explicitPath};
    }
    const QStringList path = pathDirectories();
    if (const auto found = findExecutable(name, path))
        return ExecutableResolution{*found, Source::processPath};

    QStringList common = commonExecutableDirectories();
    // These folders were just searched. PATH entries are compared as written, so "/usr/bin/" does
    // not remove "/usr/bin"; that costs a second look and changes no result.
    common.removeIf([&path](const QString &directory) { return path.contains(directory); });
    if (const auto found = findExecutable(name, common))
        return ExecutableResolution{*found, Source::commonDirectory};

    // Last because it is slow: five candidate shells at 3 s each can take about 15 s.
    if (const auto found = loginShellWhich(name, token))
        return ExecutableResolution{*found, Source::loginShell};
    return std::nullopt;
}

} // namespace ProcessRunner
