/*
 * Finds home folders and login shells in the passwd database and expands a leading "~" in paths.
 * Both kinds of lookup, by uid and by name, go through one helper that owns the buffer and turns
 * every failure into nullopt. expandTilde first splits off a user name, then picks the matching
 * home folder.
 */
#include "Utilities/UserAccount.h"

#include <QByteArray>

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// Runs `lookup` (getpwnam_r or getpwuid_r) with a buffer that grows until the entry fits.
template <class Lookup> std::optional<QString> passwdField(Lookup lookup, char *passwd::*field)
{
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no figure, and a figure is only a hint, hence the loop.
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 1024);
    for (;;) {
        passwd entry{};
        passwd *found = nullptr;
        const int status = lookup(&entry, buffer.data(), buffer.size(), &found);
        // Doubling stops once the buffer has reached 1 MiB; a further ERANGE then ends as nullopt.
        if (status == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0 || !found || !(found->*field))
            return std::nullopt;
        // The field points into buffer, so it is copied out before that is freed.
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

namespace UserAccount {

QString homeFolder()
{
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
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

QString loginShell()
{
    return currentUserField(&passwd::pw_shell).value_or(QString());
}

QString expandTilde(const QString &path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const std::optional<QString> user = otherUserNamed(path);
    const std::optional<QString> home = user ? homeFolderOf(*user) : std::optional<QString>(homeFolder());
    // An unknown account leaves the path as typed.
    if (!home)
        return path;
    // For "~anna/docs" the user is "anna", so mid(5) keeps "/docs"; for "~/docs" mid(1) does.
    return *home + path.mid(1 + (user ? user->size() : 0));
}

std::optional<QString> otherUserNamed(const QString &path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return std::nullopt;
    qsizetype slash = path.indexOf(QLatin1Char('/'));
    if (slash < 0)
        slash = path.size();
    // Both "~" and "~/docs" end up here with 1: they mean the current user.
    if (slash == 1)
        return std::nullopt;
    return path.mid(1, slash - 1);
}

} // namespace UserAccount
