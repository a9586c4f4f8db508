#pragma once

#include "Models/RawEnum.h"
#include "Storage/RecordCodingError.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/Row.h"
#include "Utilities/Expected.h"
#include "Utilities/UuidText.h"

#include <QString>
#include <QUuid>

#include <optional>

// Conversions shared by the row records.
namespace RowRecordSupport {

inline QString idText(const QUuid &id)
{
    return UuidText::format(id);
}

inline std::optional<QString> idText(const std::optional<QUuid> &id)
{
    if (!id)
        return std::nullopt;
    return UuidText::format(*id);
}

// An optional identifier column: absent when NULL or not UUID text.
inline std::optional<QUuid> optionalID(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return UuidText::parse(*text);
}

// A required identifier column of `table`; the failure names the column and the stored text.
inline Expected<QUuid, InvalidRecordIdentifier> requiredID(const QString &text, const QString &table,
                                                           const QString &column)
{
    if (auto id = UuidText::parse(text))
        return *id;
    return unexpected(InvalidRecordIdentifier{table, column, text});
}

// An enumeration column: the case with that exact raw string, else the fallback.
template <RawEnum E> E enumValue(const QString &raw, E fallback)
{
    return fromRawValue<E>(raw).value_or(fallback);
}

// The access layer's failure for a row whose columns did not read.
inline DatabaseError rowFailure(const RowReader &reader, const QString &table)
{
    DatabaseError error = *reader.error();
    error.message = table + QLatin1String(": ") + error.message;
    return error;
}

} // namespace RowRecordSupport
