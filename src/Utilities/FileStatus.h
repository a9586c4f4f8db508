#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What the file system says of one path, read without opening it (a descriptor closed again would
// drop the process's locks on a file SQLite has open): its type, size, identity, modification
// time to the nanosecond and whether this user owns it.
struct FileStatus {
    enum class Type { regularFile, folder, symbolicLink, other };

    Type type = Type::other;
    qint64 size = 0;
    // Device and inode: the same file under any of its names.
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    bool ownedByThisUser = false;

    // Each leaves errno as the system set it when nothing comes back.
    // Follows a final symbolic link; nothing when the path leads nowhere.
    static std::optional<FileStatus> of(const QString &path);
    // Describes a final symbolic link itself.
    static std::optional<FileStatus> ofLink(const QString &path);
    // The file behind an open descriptor.
    static std::optional<FileStatus> ofDescriptor(int descriptor);
};
