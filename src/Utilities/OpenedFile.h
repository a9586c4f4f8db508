#pragma once

#include "Utilities/Expected.h"
#include "Utilities/FileError.h"

#include <QByteArray>
#include <QString>

// A file held open for reading. What is read is the file that was opened and checked, whatever
// takes its path afterwards: no second look-up of the path stands between the check and the read.
// Move-only; closes the file when destroyed. Safe on any thread.
class OpenedFile {
public:
    // Opens the file as the system finds it, following links (a file the user chose themselves).
    // Fails with EISDIR for a folder.
    static Expected<OpenedFile, FileError> open(const QString &path);
    // Opens the regular file at `path` below `folder` without leaving the folder: each folder below
    // it is opened without following a link (the folder itself and those above it are followed). A
    // link on the way, or at the file's place, is followed only when its target is below `folder`
    // too, and that target is then opened the same way; otherwise the open fails with EXDEV, the
    // message naming the link and where it points, as does a path that is not below `folder`.
    // Anything other than a regular file fails with EINVAL (a named pipe without waiting for a
    // writer). A failure's message starts with "<path>: ".
    static Expected<OpenedFile, FileError> openBelow(const QString &path, const QString &folder);

    // Where the file was opened: for openBelow, the path below the folder with no link in it.
    const QString &path() const { return m_path; }
    // Every byte of the file, from its start. Fails naming the path.
    Expected<QByteArray, FileError> readAll() const;

    OpenedFile(OpenedFile &&other) noexcept;
    OpenedFile &operator=(OpenedFile &&other) noexcept;
    OpenedFile(const OpenedFile &) = delete;
    OpenedFile &operator=(const OpenedFile &) = delete;
    ~OpenedFile();

private:
    OpenedFile(int fd, const QString &path) : m_fd(fd), m_path(path) {}
    int m_fd = -1;
    QString m_path;
};
