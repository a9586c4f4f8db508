#pragma once

#include <QString>
#include <QStringList>

struct FileStatus;

// The files this process wrote, each remembered by what was at its path right after the write
// (device, inode, size, modification time), so that a folder watcher can tell the application's
// own writes from anyone else's: a file still as written is ours; once changed by someone else it
// no longer matches. Every writer of files the user may watch records here. Safe on any thread;
// the newest few thousand writes are kept.
namespace WrittenFiles {

// Remembers the file at `path` as it is now, and notes the change in its folder (recordChangeIn).
// Does nothing when nothing is there.
void record(const QString &path);
// Remembers the file open at `descriptor` (after the last write, before closing).
void recordDescriptor(int descriptor);
// Remembers the folder at `path`, made by this process (see isSameFolder), and notes the change in
// the folder that holds it (recordChangeIn). Does nothing when no folder is there.
void recordFolder(const QString &path);
// This process has just added, renamed or removed a name in `folder`. When it is a folder this
// process made, its new change time is still this process's own (see isSameFolder).
void recordChangeIn(const QString &folder);
// Whether `now` is still the folder that this process made and recorded as `made`: the same
// identity and birth time. The files written into it change its other times, and it stays ours.
// Where the file system keeps no birth time, its change time must match instead: a folder made
// again under the freed inode number has a later one, while this process's own changes in its
// folders are recorded as they happen. Two made within the same tick of a coarse clock (a second on
// ext2/3) pass for one. Public for its tests.
bool isSameFolder(const FileStatus &made, const FileStatus &now);
// A temporary file of a write, with a name nobody else uses: any event about it is ours.
void recordTemporary(const QString &path);
// A folder of the application's own (its data, state, configuration, cache and tools' temporary
// folders): whatever happens in it or below it is the application's. Known by its path as given and
// as resolved now.
void recordOwnFolder(const QString &path);
// A file the application keeps open and writes by other means (the library): it, and the files
// named after it ("-wal", "-shm", "-journal"), are the application's.
void recordOwnFile(const QString &path);
// Whether `path` lies in one of those places; the folder that holds it is resolved when its path as
// written names none.
bool isInOwnPlace(const QString &path);
// The recorded places that lie in `folder` (a watched folder that holds them), by their paths alone:
// asks nothing of the disk.
QStringList ownPlacesIn(const QString &folder);
// Whether what is at `path` now is exactly what this process wrote, a folder it made, or `path` is
// one of its temporaries (named, or the kernel's "#<inode>" name of an unnamed one), or lies in one
// of its own places (isInOwnPlace).
bool isOwnWrite(const QString &path);
// Something at `path` was removed: a folder made again there at once is not the one this process
// made, even where its identity and times cannot tell (the freed inode taken again within one tick
// of the file system's clock), so the record of what is there now is dropped.
void forgetFolderAt(const QString &path);
// Forgets every write, folder and temporary (tests); the own places stay.
void clear();
// Reads every status as a file system without birth times gives it (tests).
void setBirthTimesIgnored(bool ignored);

} // namespace WrittenFiles
