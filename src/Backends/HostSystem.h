#pragma once

#include "Backends/ProcessRunner.h"
#include "Utilities/UserAccount.h"

#include <QString>

#include <optional>

// The operating-system facts the process runner and the lookups read, afresh on every call.
// The application never changes its own environment after start, so reading it is thread-safe.
namespace HostSystem {

ProcessRunner::Environment environment();
std::optional<QString> environmentVariable(const QString &name);

QString currentFolder();

// The access test for execute permission (passes folders the user may search).
bool isExecutableByUser(const QString &path);
// A regular file, links followed, that passes the execute-permission test.
bool isExecutableFile(const QString &path);
bool isDirectory(const QString &path);

} // namespace HostSystem
