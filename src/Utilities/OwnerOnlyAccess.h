#pragma once

#include "Utilities/Expected.h"
#include "Utilities/FileError.h"

#include <QString>

// The library, its backups and the data folder are the user's alone: folders 0700, files 0600.
namespace OwnerOnlyAccess {

// Takes the group's and others' permissions away from the folder or file at `path`, also from one
// made earlier with wider ones. A symbolic link is never followed and left as it is; nothing at the
// path is fine.
Expected<void, FileError> restrict(const QString &path);
// As restrict(), for a folder and the files and folders directly inside it.
Expected<void, FileError> restrictWithContents(const QString &folder);
// Creates an empty file only the user may read and write, unless something is at the path already
// (which is left alone). Never through a symbolic link.
Expected<void, FileError> createFile(const QString &path);
// Makes sure a folder only the user may use is at `path`: creates it (0700, its missing parents as
// usual) unless something is there already. Fails, changing nothing, when what is there is a
// symbolic link, no folder, or another user's: a shared place could hold one planted there.
Expected<void, FileError> ensurePrivateFolder(const QString &path);

} // namespace OwnerOnlyAccess
