#pragma once

#include <QString>

#include <optional>

// What went wrong when the shared library could not be opened normally; read once by the
// application shell for its warning.
struct SharedOpenIssue {
    std::optional<QString> originalDatabaseURL; // where the library should have been opened
    std::optional<QString> backupDirectoryURL;  // where its unreadable files were moved
    QString errorDescription;                   // what made the normal opening fail

    bool operator==(const SharedOpenIssue &) const = default;
};
