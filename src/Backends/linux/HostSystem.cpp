#include "Backends/HostSystem.h"

#include <QByteArray>
#include <QDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace {

// Runs `lookup` (getpwnam_r or getpwuid_r) with a buffer that grows until the entry fits.
template <class Lookup> std::optional<QString> passwdField(Lookup lookup, char *passwd::*field)
{
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 1024);
    for (;;) {
        passwd entry{};
        passwd *found = nullptr;
        const int status = lookup(&entry, buffer.data(), buffer.size(), &found);
        if (status == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0 || !found || !(found->*field))
            return std::nullopt;
        return QString::fromLocal8Bit(found->*field);
    }
}

std::optional<QString> currentUserField(char *passwd::*field)
{
    const uid_t uid = getuid();
    return passwdField([uid](passwd *entry, char *buffer, size_t size,
                             passwd **found) { return getpwuid_r(uid, entry, buffer, size, found); },
                       field);
}

} // namespace

namespace HostSystem {

ProcessRunner::Environment environment()
{
    ProcessRunner::Environment result;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        const qsizetype equals = text.indexOf('=');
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
    if (!value)
        return std::nullopt;
    return QString::fromLocal8Bit(value);
}

QString homeFolder()
{
    const QString home = environmentVariable(QStringLiteral("HOME")).value_or(QString());
    if (!home.isEmpty())
        return home;
    return currentUserField(&passwd::pw_dir).value_or(QString());
}

std::optional<QString> homeFolderOf(const QString &userName)
{
    const QByteArray name = userName.toLocal8Bit();
    return passwdField(
        [&name](passwd *entry, char *buffer, size_t size, passwd **found) {
            return getpwnam_r(name.constData(), entry, buffer, size, found);
        },
        &passwd::pw_dir);
}

QString userLoginShell()
{
    return currentUserField(&passwd::pw_shell).value_or(QString());
}

QString currentFolder()
{
    return QDir::currentPath();
}

QString expandTilde(const QString &path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    qsizetype slash = path.indexOf(QLatin1Char('/'));
    if (slash < 0)
        slash = path.size();
    const QString user = path.mid(1, slash - 1);
    const std::optional<QString> home =
        user.isEmpty() ? std::optional<QString>(homeFolder()) : homeFolderOf(user);
    if (!home)
        return path;
    return *home + path.mid(slash);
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
