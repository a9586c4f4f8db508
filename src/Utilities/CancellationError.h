#pragma once

#include <QString>

// The error of work that stopped because its cancellation token was cancelled. Callers tell it
// apart from real failures by its type, never by its text.
struct CancellationError {
    QString description() const { return QStringLiteral("The operation was cancelled."); }
    bool operator==(const CancellationError &) const = default;
};
