#pragma once

#include "Storage/Sql/SqlValue.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Dates in the library file: UTC text "yyyy-MM-dd HH:mm:ss.SSS". The fixed width makes text order
// time order, which every ORDER BY and comparison on a date column relies on.
namespace DatabaseDate {

// The stored text of a date, in UTC, with millisecond precision (finer parts are dropped).
QString text(const QDateTime &date);

// Reads a date column: the stored text, its shorter forms "yyyy-MM-dd", "yyyy-MM-dd HH:mm" and
// "yyyy-MM-dd HH:mm:ss" (all UTC), or an INTEGER or REAL count of seconds since 1970-01-01 UTC.
// Nothing for NULL, blobs and texts that are not such a date.
std::optional<QDateTime> fromValue(const SqlValue &value);
std::optional<QDateTime> fromText(const QString &text);

} // namespace DatabaseDate
