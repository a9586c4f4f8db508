#pragma once

#include "Utilities/Expected.h"
#include "Utilities/FileError.h"

#include <QByteArray>
#include <QString>

// How the run pipeline writes a file (three ways) and makes the folders it goes into: the one gate
// a run's output and artifact files and their folders pass. Everything made is recorded as the application's
// own write (WrittenFiles), so that a folder watcher does not take it for a change. Each write either writes
// all the bytes or leaves the target as it was.
//
// A file is never written through a symbolic link at its own place: a watched folder is one that
// others and sync tools write to, and a link planted there must not carry a run's answer into the
// user's files. Where a function takes an `anchor` (a folder that holds the path: the one the user
// chose, a relative output path is anchored in), links in the anchor and above it are the user's
// own and followed; each folder below it must be a real folder, never a link. Without an anchor,
// the file's own folder is the anchor.
//
// A failure's message is "<path>: <reason>" and its code the errno, so a caller can tell
// "something is already there" (EEXIST) and "a link is there" (ELOOP) from other failures. Safe on
// any thread.
namespace FileWriting {

// Creates the file with the bytes, never replacing anything at the path: the bytes go to a
// temporary file in the same folder, which is then moved into place without replacing (hard link
// and removal where the file system refuses that). Fails with EEXIST when the path is taken, by a
// link too. The file gets `mode` under the umask (0600 for a file only the user may read).
Expected<void, FileError> createNew(const QString &path, const QByteArray &bytes, unsigned mode = 0666,
                                    const QString &anchor = QString());
// Creates or replaces the file as a whole; a reader sees the old or the new content, never a mix. A
// replaced file keeps its permissions. Fails with ELOOP, naming the link, when a symbolic link is at
// the path.
Expected<void, FileError> replace(const QString &path, const QByteArray &bytes,
                                  const QString &anchor = QString());
// Adds the bytes at the end of an existing regular file (O_APPEND). Fails with ENOENT when there is
// no file, with ELOOP, naming the link, when a symbolic link is at the path.
Expected<void, FileError> appendToExisting(const QString &path, const QByteArray &bytes,
                                           const QString &anchor = QString());
// Makes the folder and any missing folder above it with `mode` under the umask: by default as the
// output files are, since the user chose the place and shares what is there as they like. Below
// `anchor` a link in the way fails with ELOOP.
Expected<void, FileError> makeFolders(const QString &path, const QString &anchor = QString(),
                                      unsigned mode = 0777);

} // namespace FileWriting
