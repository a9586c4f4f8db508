/*
 * Prepares the environment of child processes and looks up single variables that this process may
 * not have itself. childEnvironment widens PATH with the folders a login shell reports, while
 * environmentValue asks this process, then the session, then the login shells. For the last step
 * loginShellValue runs a script from environmentCaptureScript and passes the output to
 * capturedValue. Those two must agree on the markers and on which shells print them.
 */
#include "Backends/LoginShellEnvironment.h"

#include "Backends/ExecutableResolver.h"
#include "Backends/HostSystem.h"

namespace ProcessRunner {

namespace {

// "/bin/zsh" gives "zsh"; a path without a slash comes back whole.
QString lastComponent(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

bool isZshOrBash(const QString &shellPath)
{
    const QString name = lastComponent(shellPath);
    return name == QLatin1String("zsh") || name == QLatin1String("bash");
}

QString pathQuery()
{
    // The shell expands $PATH, and %s prints it literally, so a percent sign or backslash in a
    // folder name is not taken as formatting.
    return QStringLiteral("/usr/bin/printf %s \"$PATH\"");
}

} // namespace

// Accepts ASCII letters, digits and underscores with no digit in front: "_A1" passes, "1A" and
// "A-B" do not.
bool isValidVariableName(const QString &name)
{
    if (name.isEmpty())
        return false;
    auto isLetter = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
    };
    if (!isLetter(name.front()))
        return false;
    return std::all_of(name.begin(), name.end(), [&](QChar c) {
        return isLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    });
}

Environment childEnvironment(const QString &executable, const Environment &invocationEnvironment,
                             const CancellationToken &token)
{
    Environment environment = HostSystem::environment();

    const qsizetype slash = executable.lastIndexOf(QLatin1Char('/'));
    QStringList folders;
    // "/opt/x/tool" adds "/opt/x". For "/tool" the part before the slash would be empty, hence the
    // explicit root; a bare "tool" adds nothing.
    if (slash >= 0)
        folders.append(slash == 0 ? QStringLiteral("/") : executable.left(slash));
    // The order here is the search order: the executable's own folder goes in first and the login
    // shell's folders last.
    folders << pathDirectories() << commonExecutableDirectories() << loginShellPATH(token);

    const QString path = normalizedDirectories(folders).join(QLatin1Char(':'));
    // With no folders at all, the PATH from the host environment stays as it was.
    if (!path.isEmpty())
        environment.insert(QStringLiteral("PATH"), path);
    // Applied last, so the invocation's own variables win, even over the PATH just built.
    for (auto it = invocationEnvironment.cbegin(); it != invocationEnvironment.cend(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

// Returns the folders from the first candidate shell that prints anything but white space, or an
// empty list when none does.
QStringList loginShellPATH(const CancellationToken &token)
{
    for (const QString &shell : loginShellCandidates()) {
        if (!HostSystem::isExecutableFile(shell))
            continue;
        const auto result = run(shell, {QStringLiteral("-lc"), pathQuery()}, std::nullopt, QString(),
                                shellTimeoutSeconds, token);
        if (!result)
            continue;
        const QString printed = result->stdout.trimmed();
        // Empty parts are dropped: "/a::/b" gives two folders.
        if (!printed.isEmpty())
            return printed.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    }
    return {};
}

std::optional<QString> environmentValue(const QString &name, const CancellationToken &token)
{
    const QString trimmed = name.trimmed();
    // The name goes into shell scripts below: this check is what keeps it a plain word.
    if (!isValidVariableName(trimmed))
        return std::nullopt;
    // A blank value counts as unset and the search goes on. A value found here is returned
    // untrimmed, unlike one from a login shell.
    if (const auto own = HostSystem::environmentVariable(trimmed); own && !own->trimmed().isEmpty())
        return own;
    if (const auto session = launchServiceValue(trimmed, token))
        return session;
    return loginShellValue(trimmed, token);
}

std::optional<QString> environmentEntryValue(const QStringList &entries, const QString &name)
{
    // The equals sign belongs to the prefix, so looking for KEY does not match "KEY2=x".
    const QString prefix = name + QLatin1Char('=');
    for (const QString &entry : entries) {
        if (!entry.startsWith(prefix))
            continue;
        const QString value = entry.mid(prefix.size()).trimmed();
        // The first matching entry decides: if it is blank, later ones with the same name are not
        // consulted.
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// Writes the script that prints one variable. The zsh, bash and fish forms insert the name
// unquoted, so it must already have passed isValidVariableName. In the first form "${NAME-}"
// yields an empty text for an unset variable, even where the shell treats unset ones as errors.
QString environmentCaptureScript(const QString &name, const QString &shellPath)
{
    const QString begin = QLatin1String(environmentBeginMarker);
    const QString end = QLatin1String(environmentEndMarker);
    const QString shell = lastComponent(shellPath);
    // The shell's own printf: an argument of /usr/bin/printf would show the value (an API key) to
    // every local user in /proc/<pid>/cmdline. "builtin" also passes over a function named printf.
    if (isZshOrBash(shellPath))
        return QStringLiteral("value=${") + name + QStringLiteral("-}; builtin printf '\\n") + begin +
               QStringLiteral("\\n%s\\n") + end + QStringLiteral("\\n' \"$value\"");
    // fish has no ${NAME-} form, so set -q tests for the variable first; when it is unset, only
    // line breaks stand between the markers.
    if (shell == QLatin1String("fish"))
        return QStringLiteral("printf '\\n") + begin + QStringLiteral("\\n'; if set -q ") + name +
               QStringLiteral("; printf '%s' $") + name + QStringLiteral("; end; printf '\\n") + end +
               QStringLiteral("\\n'");
    QString quoted = name;
    // A single quote cannot be escaped inside single quotes: the replacement closes them, adds a
    // double-quoted quote and opens them again.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\"'\"'"));
    return QStringLiteral("/usr/bin/printenv '") + quoted + QStringLiteral("' 2>/dev/null");
}

std::optional<QString> capturedValue(const QString &output, const QString &shellPath)
{
    const QString shell = lastComponent(shellPath);
    // Other shells run printenv, which prints no markers, so their whole output is the value.
    if (!isZshOrBash(shellPath) && shell != QLatin1String("fish"))
        return output;
    const QString begin = QLatin1String(environmentBeginMarker);
    // Start files may print text of their own before the script runs. Only what stands between the
    // markers counts, and if either is missing there is no value.
    const qsizetype start = output.indexOf(begin);
    if (start < 0)
        return std::nullopt;
    const qsizetype valueStart = start + begin.size();
    const qsizetype end = output.indexOf(QLatin1String(environmentEndMarker), valueStart);
    if (end < 0)
        return std::nullopt;
    // The line breaks the script puts around the value are still included; loginShellValue trims
    // them.
    return output.mid(valueStart, end - valueStart);
}

std::optional<QString> loginShellValue(const QString &name, const CancellationToken &token)
{
    for (const QString &shell : loginShellCandidates()) {
        if (!HostSystem::isExecutableFile(shell))
            continue;
        const QString script = environmentCaptureScript(name, shell);
        QStringList modes = {QStringLiteral("-lc")};
        // Variables exported only from an interactive start file (.zshrc, .bashrc) need "-ic".
        if (isZshOrBash(shell))
            modes.append(QStringLiteral("-ic"));
        // The login mode goes first, and the interactive one runs only if that gave no usable
        // value.
        for (const QString &mode : std::as_const(modes)) {
            const auto result =
                run(shell, {mode, script}, std::nullopt, QString(), shellTimeoutSeconds, token);
            // printenv exits with a non-zero status for an unset variable, so that case moves on
            // to the next mode or shell too.
            if (!result || result->exitCode != 0)
                continue;
            const auto value = capturedValue(result->stdout, shell);
            if (value && !value->trimmed().isEmpty())
                return value->trimmed();
        }
    }
    return std::nullopt;
}

} // namespace ProcessRunner
