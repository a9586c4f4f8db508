/*
 * Declares the Linux implementation of the FileOperations interface, which callers reach through
 * the shared instance from FileOperations::system().
 */
#pragma once

#include "Utilities/FileOperations.h"

// FileOperations on the local file system through POSIX calls.
class SystemFileOperations final : public FileOperations {
public:
    bool exists(const QString &path) override;
    Expected<void, FileError> makeFolder(const QString &path) override;
    // Fails with EEXIST when the destination exists, instead of replacing it.
    Expected<void, FileError> move(const QString &source, const QString &destination) override;
    Expected<void, FileError> copyFile(const QString &source, const QString &destination) override;
    Expected<void, FileError> remove(const QString &path) override;
    Expected<void, FileError> removeFolder(const QString &path) override;
    Expected<void, FileError> setExcludedFromBackup(const QString &path) override;
};
