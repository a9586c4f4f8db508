#pragma once

#include "Utilities/Expected.h"
#include "Utilities/FileError.h"

#include <QByteArray>
#include <QString>

// How the run pipeline writes a file (three ways) and makes the folders it goes into. Everything
// made is recorded as the application's own write (WrittenFiles), so that a folder watcher does
// not take it for a change. Each write either writes all the bytes or leaves the target as it was.
// A failure's message is "<path>: <reason>" and its code the errno, so a caller can tell
// "something is already there" (EEXIST) from other failures. Safe on any thread.
namespace FileWriting {

// Creates the file with the bytes, never replacing anything at the path: the bytes go to a
// temporary file in the same folder, which is then moved into place without replacing (hard link
// and removal where the file system refuses that). Fails with EEXIST when the path is taken. The
// file gets `mode` under the umask (0600 for a file only the user may read).
Expected<void, FileError> createNew(const QString &path, const QByteArray &bytes, unsigned mode = 0666);
// Creates or replaces the file as a whole; a reader sees the old or the new content, never a mix.
Expected<void, FileError> replace(const QString &path, const QByteArray &bytes);
// Adds the bytes at the end of an existing file (O_APPEND). Fails with ENOENT when there is no file.
Expected<void, FileError> appendToExisting(const QString &path, const QByteArray &bytes);
// Makes the folder and any missing folder above it, under the umask, as the output files are: the
// user chose the place and shares what is there as they like.
Expected<void, FileError> makeFolders(const QString &path);

} // namespace FileWriting
