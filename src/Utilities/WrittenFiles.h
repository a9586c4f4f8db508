#pragma once

#include <QString>

// The files this process wrote, each remembered by what was at its path right after the write
// (device, inode, size, modification time), so that a folder watcher can tell the application's
// own writes from anyone else's: a file still as written is ours; once changed by someone else it
// no longer matches. Every writer of files the user may watch records here. Safe on any thread;
// the newest few thousand writes are kept.
namespace WrittenFiles {

// Remembers the file at `path` as it is now. Does nothing when nothing is there.
void record(const QString &path);
// Remembers the file open at `descriptor` (after the last write, before closing).
void recordDescriptor(int descriptor);
// Remembers the folder at `path`, made by this process, by its identity and birth time: the files
// written into it change its other times, and it stays ours. Does nothing when no folder is there.
void recordFolder(const QString &path);
// A temporary file of a write, with a name nobody else uses: any event about it is ours.
void recordTemporary(const QString &path);
// Whether what is at `path` now is exactly what this process wrote, a folder it made, or `path` is
// one of its temporaries (named, or the kernel's "#<inode>" name of an unnamed one).
bool isOwnWrite(const QString &path);
// Forgets everything (tests).
void clear();

} // namespace WrittenFiles
