#pragma once

#include "Storage/Sql/SqlValue.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

// Dates in the library file: UTC text "yyyy-MM-dd HH:mm:ss.SSS". The fixed width makes text order
// time order, which every ORDER BY and comparison on a date column relies on.
namespace DatabaseDate {

// The stored text of a date, in UTC, with millisecond precision (finer parts are dropped).
QString text(const QDateTime &date);
// Whether the date has a stored text: it is valid and its UTC year has four digits (1 to 9999).
// Other texts would break the fixed width that text order relies on, and no reader accepts them.
bool isStorable(const QDateTime &date);

// Reads a date column: the stored text, its shorter forms "yyyy-MM-dd", "yyyy-MM-dd HH:mm" and
// "yyyy-MM-dd HH:mm:ss" (all UTC), or an INTEGER or REAL count of seconds since 1970-01-01 UTC.
// Nothing for NULL, blobs, texts that are not such a date, and numbers whose date is not storable.
std::optional<QDateTime> fromValue(const SqlValue &value);
std::optional<QDateTime> fromText(const QString &text);
// The same text forms read from the engine's UTF-8 bytes, without a QString in between.
std::optional<QDateTime> fromUtf8(QByteArrayView text);

} // namespace DatabaseDate
