#include "Storage/Sql/RowCursor.h"

#include "Storage/Sql/DatabaseDate.h"
#include "Utilities/UuidText.h"

#include <QByteArrayView>
#include <QStringList>

#include <sqlite3.h>

RowCursor::RowCursor(sqlite3_stmt *statement)
    : m_statement(statement), m_columnCount(sqlite3_column_count(statement))
{
}

QString RowCursor::columnName(int column) const
{
    if (column < 0 || column >= m_columnCount)
        return QString();
    return QString::fromUtf8(sqlite3_column_name(m_statement, column));
}

bool RowCursor::isNull(int column) const
{
    return column < 0 || column >= m_columnCount || sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

SqlValue RowCursor::value(int column) const
{
    if (column < 0 || column >= m_columnCount)
        return SqlValue();
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return SqlValue(qint64(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return SqlValue(sqlite3_column_double(m_statement, column));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return SqlValue(QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        return SqlValue(QByteArray(data, sqlite3_column_bytes(m_statement, column)));
    }
    default:
        return SqlValue();
    }
}

Row RowCursor::row() const
{
    if (!m_layout) {
        QStringList names;
        names.reserve(m_columnCount);
        for (int c = 0; c < m_columnCount; ++c)
            names.append(columnName(c));
        m_layout = Row::makeLayout(names);
    }
    QList<SqlValue> values;
    values.reserve(m_columnCount);
    for (int c = 0; c < m_columnCount; ++c)
        values.append(value(c));
    return Row(m_layout, std::move(values));
}

void RowCursor::fail(int column, const QString &problem)
{
    if (!m_error) {
        const QString name =
            column >= 0 && column < m_columnCount ? columnName(column) : QStringLiteral("#%1").arg(column);
        m_error = DatabaseError::valueMismatch(QStringLiteral("Column %1: %2").arg(name, problem));
    }
}

void RowCursor::failConversion(int column, const char *what)
{
    fail(column, QStringLiteral("cannot read %1 as %2").arg(value(column).debugText(), QLatin1String(what)));
}

int RowCursor::typeOf(int column)
{
    if (column < 0 || column >= m_columnCount) {
        fail(column, QStringLiteral("no such column in the row"));
        return 0;
    }
    return sqlite3_column_type(m_statement, column);
}

void RowCursor::requireValue(int column, const char *what)
{
    if (typeOf(column) == SQLITE_NULL)
        fail(column, QStringLiteral("NULL where %1 is required").arg(QLatin1String(what)));
}

namespace {

QByteArrayView bytesOf(sqlite3_stmt *statement, int column, int type)
{
    // Asking for the text of a blob (or the blob of a text) would make SQLite convert it first.
    const void *data = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_column_text(statement, column))
                                           : sqlite3_column_blob(statement, column);
    return QByteArrayView(static_cast<const char *>(data), sqlite3_column_bytes(statement, column));
}

} // namespace

std::optional<QString> RowCursor::optionalText(int column)
{
    const int type = typeOf(column);
    if (type == 0 || type == SQLITE_NULL)
        return std::nullopt;
    if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
        const QByteArrayView bytes = bytesOf(m_statement, column, type);
        if (type == SQLITE_TEXT || bytes.isValidUtf8())
            return QString::fromUtf8(bytes);
    }
    failConversion(column, "text");
    return std::nullopt;
}

QString RowCursor::text(int column)
{
    requireValue(column, "text");
    return optionalText(column).value_or(QString());
}

std::optional<qint64> RowCursor::optionalInteger(int column)
{
    switch (typeOf(column)) {
    case 0:
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        if (auto whole = SqlValue::wholeNumber(sqlite3_column_double(m_statement, column)))
            return whole;
        break;
    default:
        break;
    }
    failConversion(column, "an integer");
    return std::nullopt;
}

qint64 RowCursor::integer(int column)
{
    requireValue(column, "an integer");
    return optionalInteger(column).value_or(0);
}

std::optional<double> RowCursor::optionalReal(int column)
{
    switch (typeOf(column)) {
    case 0:
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_INTEGER:
        return double(sqlite3_column_int64(m_statement, column));
    default:
        break;
    }
    failConversion(column, "a number");
    return std::nullopt;
}

double RowCursor::real(int column)
{
    requireValue(column, "a number");
    return optionalReal(column).value_or(0.0);
}

std::optional<QDateTime> RowCursor::optionalDate(int column)
{
    const int type = typeOf(column);
    if (type == 0 || type == SQLITE_NULL)
        return std::nullopt;
    // Stored dates are text; numbers are rare enough to go through the value.
    std::optional<QDateTime> date = type == SQLITE_TEXT
                                        ? DatabaseDate::fromUtf8(bytesOf(m_statement, column, type))
                                        : DatabaseDate::fromValue(value(column));
    if (!date)
        failConversion(column, "a date");
    return date;
}

QDateTime RowCursor::date(int column)
{
    requireValue(column, "a date");
    return optionalDate(column).value_or(QDateTime());
}

std::optional<QUuid> RowCursor::optionalIdentifier(int column)
{
    const int type = typeOf(column);
    if (type == 0 || type == SQLITE_NULL)
        return std::nullopt;
    if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
        const QByteArrayView bytes = bytesOf(m_statement, column, type);
        if (type == SQLITE_TEXT || bytes.isValidUtf8())
            return UuidText::parseUtf8(bytes);
    }
    failConversion(column, "text");
    return std::nullopt;
}
