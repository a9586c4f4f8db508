#pragma once

#include <QString>

// A failure of the file system, with the user-facing text that says what could not be done and why.
struct FileError {
    QString message;
    int code = 0; // errno when the system gave one, else 0

    // A failure of `what` (for example "Could not move a to b"), with the system's reason for `code`.
    static FileError fromErrno(const QString &what, int code);

    QString description() const { return message; }
};
