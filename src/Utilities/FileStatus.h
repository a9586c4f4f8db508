#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What the file system says of one path, read without opening it (a descriptor closed again would
// drop the process's locks on a file SQLite has open): its type, size, identity, modification,
// change and birth times to the nanosecond and whether this user owns it.
struct FileStatus {
    enum class Type { regularFile, folder, symbolicLink, other };

    Type type = Type::other;
    qint64 size = 0;
    // Device and inode: the same file under any of its names.
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    // The last change of its content, name list, permissions or names (ctime).
    qint64 changedSeconds = 0;
    qint64 changedNanoseconds = 0;
    // When it was made, where the file system keeps that (ext2/3, ext4 with small inodes, most FUSE
    // and network file systems do not): an inode number freed by a removal is soon given to a new
    // file, which was made later.
    bool hasBirthTime = false;
    qint64 bornSeconds = 0;
    qint64 bornNanoseconds = 0;
    bool ownedByThisUser = false;

    // Each leaves errno as the system set it when nothing comes back.
    // Follows a final symbolic link; nothing when the path leads nowhere.
    static std::optional<FileStatus> of(const QString &path);
    // Describes a final symbolic link itself.
    static std::optional<FileStatus> ofLink(const QString &path);
    // The file behind an open descriptor.
    static std::optional<FileStatus> ofDescriptor(int descriptor);
};
