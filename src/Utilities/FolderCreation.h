#pragma once

#include "Utilities/Expected.h"
#include "Utilities/FileError.h"

#include <QString>

// How the application makes folders (below a run output's anchor folder FileWriting makes them,
// one by one without following links, and records them the same way). Every folder made is
// recorded as its own write (WrittenFiles) as soon as it exists, so that a folder watcher never
// takes it, or what the application writes into it, for someone else's change: an output folder
// made beside a watched input would otherwise start the trigger again, and that run's output
// folder again, without end. Safe on any thread.
namespace FolderCreation {

// Makes the folder and every missing folder above it, each with `mode` under the umask; a folder
// already there is left as it is. Fails with ENOTDIR when something else is in the way.
Expected<void, FileError> makePath(const QString &path, unsigned mode);

} // namespace FolderCreation
