#pragma once

#include "Storage/Sql/DatabaseError.h"

#include <QString>

#include <optional>

// Why the run history could not be exported: the read of the runs failed (the database's error,
// unchanged), or the file could not be written.
struct RunHistoryExportError {
    std::optional<DatabaseError> databaseError; // set for a failed read
    QString fileError;                          // the file-system failure otherwise

    static RunHistoryExportError read(DatabaseError error) { return {std::move(error), {}}; }
    static RunHistoryExportError write(const QString &message) { return {std::nullopt, message}; }

    QString description() const { return databaseError ? databaseError->description() : fileError; }
};
