#pragma once

#include "Utilities/Expected.h"
#include "Utilities/FileError.h"

#include <QString>

// The file operations that move, remove and mark a library's files. Callers go through this
// interface so that tests can make a chosen step fail.
class FileOperations {
public:
    virtual ~FileOperations() = default;

    // Whether anything (file, folder, link) is at the path.
    virtual bool exists(const QString &path) = 0;
    // Creates the folder with any missing intermediate folders, each private to the user (0700);
    // an existing folder is fine and left as it is.
    virtual Expected<void, FileError> makeFolder(const QString &path) = 0;
    // Moves (renames) a file or folder. Never replaces: fails when something is at `destination`.
    virtual Expected<void, FileError> move(const QString &source, const QString &destination) = 0;
    // Copies one file's bytes into a file private to the user (0600). Never replaces: fails when
    // something is at `destination`, and leaves no partial copy behind when the copy fails.
    virtual Expected<void, FileError> copyFile(const QString &source, const QString &destination) = 0;
    // Removes one file.
    virtual Expected<void, FileError> remove(const QString &path) = 0;
    // Removes a folder with everything in it. A symbolic link in its place is refused, never
    // followed: emptying it would delete what it leads to.
    virtual Expected<void, FileError> removeFolder(const QString &path) = 0;
    // Marks the file so that backup tools leave it out (the extended attribute
    // "user.xdg.robots.backup" = "false").
    virtual Expected<void, FileError> setExcludedFromBackup(const QString &path) = 0;

    // The real file system.
    static FileOperations &system();
};
