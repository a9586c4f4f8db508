#pragma once

#include "Backends/ProcessRunner.h"

#include <QString>

#include <optional>

// The operating-system facts the process runner and the lookups read, afresh on every call.
// The application never changes its own environment after start, so reading it is thread-safe.
namespace HostSystem {

ProcessRunner::Environment environment();
std::optional<QString> environmentVariable(const QString &name);

// $HOME, or the user database's home folder when it is unset or empty.
QString homeFolder();
// The home folder of the named user; none for an unknown user.
std::optional<QString> homeFolderOf(const QString &userName);
// The login shell the user database names for the current user; empty when it names none.
QString userLoginShell();
QString currentFolder();

// "~" and "~/..." become the home folder, "~user" and "~user/..." that user's home folder;
// anything else (and an unknown user) is returned unchanged.
QString expandTilde(const QString &path);

// The access test for execute permission (passes folders the user may search).
bool isExecutableByUser(const QString &path);
// A regular file, links followed, that passes the execute-permission test.
bool isExecutableFile(const QString &path);
bool isDirectory(const QString &path);

} // namespace HostSystem
