/*
 * Answers questions about the running process and the file system through POSIX calls and Qt.
 * Variables are decoded from the local 8-bit encoding, and paths are encoded with
 * QFile::encodeName before a system call sees them. Failed checks simply give false, without the
 * reason.
 */
#include "Backends/HostSystem.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace HostSystem {

ProcessRunner::Environment environment()
{
    ProcessRunner::Environment result;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        const qsizetype equals = text.indexOf('=');
        // Skips entries without an equals sign (-1) and those with an empty name (0), such as
        // "=x".
        if (equals <= 0)
            continue;
        const QString name = QString::fromLocal8Bit(text.left(equals));
        // The first definition wins, as getenv() sees it.
        if (!result.contains(name))
            result.insert(name, QString::fromLocal8Bit(text.mid(equals + 1)));
    }
    return result;
}

std::optional<QString> environmentVariable(const QString &name)
{
    const QByteArray key = name.toLocal8Bit();
    const char *value = getenv(key.constData());
    // A variable that is set but empty still gives an empty string; only an unset one gives
    // nullopt.
    if (!value)
        return std::nullopt;
    return QString::fromLocal8Bit(value);
}

QString currentFolder()
{
    return QDir::currentPath();
}

bool isExecutableByUser(const QString &path)
{
    if (path.isEmpty())
        return false;
    return access(QFile::encodeName(path).constData(), X_OK) == 0;
}

bool isExecutableFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat info {};
    // access() with X_OK also succeeds for a searchable folder, so the file type is checked first.
    // stat follows symbolic links, so a link to a program counts.
    if (stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return isExecutableByUser(path);
}

bool isDirectory(const QString &path)
{
    struct stat info {};
    return !path.isEmpty() && stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace HostSystem
