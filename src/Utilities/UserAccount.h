#pragma once

#include <QString>

#include <optional>

// The current user's account facts, read afresh on every call.
namespace UserAccount {

// $HOME, or the user database's home folder when it is unset or empty.
QString homeFolder();
// The home folder of the named user; none for an unknown user.
std::optional<QString> homeFolderOf(const QString &userName);
// The login shell the user database names for the current user; empty when it names none.
QString loginShell();
// "~" and "~/..." become the home folder, "~user" and "~user/..." that user's home folder;
// anything else (and an unknown user) is returned unchanged.
QString expandTilde(const QString &path);
// The user of "~user" and "~user/...", whom expandTilde looks up in the user database (which may
// be a network service); none for any other path, "~" and "~/..." included.
std::optional<QString> otherUserNamed(const QString &path);

} // namespace UserAccount
