#pragma once

#include "Backends/linux/ChildSpawner.h"

#include <QString>

// The user-facing text of a failed start: "Could not start <file name>: <reason>". For E2BIG the
// reason names what is too long and the sizes involved, since the prompt travels as one argument.
QString spawnErrorText(const QString &executable, int error, const SpawnRequest &request = {});
QString missingFolderText(const QString &executable, const QString &folder);
// The text of a request that exec would silently cut short: an argument or a variable holding a NUL
// character. Empty when there is none.
QString embeddedNulText(const QString &executable, const SpawnRequest &request);

// The kernel's limit on one argument or environment entry, terminating zero included.
inline constexpr qsizetype maximumArgumentBytes = 131072;
