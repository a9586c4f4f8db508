/*
 * Reads typed values straight out of a SQLite statement's current row. The public typed reads
 * share one path: columnOf() checks the index and fetches the cell, isMissing() sorts out absent
 * values, then a read method converts by storage class. The optional and required forms of a read
 * differ in whether they pass a `required` text, which turns NULL into an error. Problems end in
 * fail(), which keeps the first until nextRow(), so a caller can read a whole row and check
 * hasError() once.
 */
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
    // The range test must stand first, as SQLite leaves the type of a column out of range
    // undefined. Such a column counts as NULL here and sets no error.
    return column < 0 || column >= m_columnCount || sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

SqlValue RowCursor::value(int column) const
{
    if (column < 0 || column >= m_columnCount)
        return SqlValue();
    // Each case asks for the value in the storage class just reported, so SQLite converts nothing
    // and the class stays valid for later reads of the cell.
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
    // Built on the first call and shared by later rows: nextRow() leaves it alone, since a
    // statement's column names stay the same from row to row.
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
        // columnOf() also reports indexes outside the row, which have no name: index 7 in a row of
        // three columns gives "Column #7: no such column in the row".
        const QString name =
            column >= 0 && column < m_columnCount ? columnName(column) : QStringLiteral("#%1").arg(column);
        m_error = DatabaseError::valueMismatch(QStringLiteral("Column %1: %2").arg(name, problem));
    }
}

void RowCursor::failConversion(int column, const char *what)
{
    // Reads the value again with its class for the message: 2.5 read as an integer gives "cannot
    // read 2.5 as an integer".
    fail(column, QStringLiteral("cannot read %1 as %2").arg(value(column).debugText(), QLatin1String(what)));
}

RowCursor::Column RowCursor::columnOf(int column)
{
    if (column < 0 || column >= m_columnCount) {
        fail(column, QStringLiteral("no such column in the row"));
        // Type 0 is no SQLite storage class, so isMissing() can tell this from NULL and does not
        // fail a second time.
        return {};
    }
    // One handle per read: each sqlite3_column_* call looks the column up again and checks the
    // statement's state, three calls for a text. The handle is the statement's own result cell,
    // valid until the next step. SQLite calls it unprotected, as reading it takes no connection
    // lock; our connections have none (DatabaseConnection).
    sqlite3_value *value = sqlite3_column_value(m_statement, column);
    return {value, sqlite3_value_type(value)};
}

bool RowCursor::isMissing(int column, const Column &value, const char *what)
{
    if (value.type == SQLITE_NULL && what)
        fail(column, QStringLiteral("NULL where %1 is required").arg(QLatin1String(what)));
    return value.type == 0 || value.type == SQLITE_NULL;
}

namespace {

QByteArrayView bytesOf(sqlite3_value *value, int type)
{
    // Asking for the text of a blob (or the blob of a text) would make SQLite convert it first.
    const void *data = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(value))
                                           : sqlite3_value_blob(value);
    // The length is asked after the pointer: fetching the text may convert it from UTF-16, and the
    // length must be that of the converted bytes. The view points into SQLite's memory and owns
    // nothing.
    return QByteArrayView(static_cast<const char *>(data), sqlite3_value_bytes(value));
}

} // namespace

std::optional<QByteArrayView> RowCursor::utf8Of(int column, const Column &value)
{
    if (value.type == SQLITE_TEXT || value.type == SQLITE_BLOB) {
        const QByteArrayView bytes = bytesOf(value.value, value.type);
        // TEXT is passed on unchecked, while a blob counts as text only when it is valid UTF-8. A
        // blob of the single byte 0xFF falls through to the failure, as numbers do.
        if (value.type == SQLITE_TEXT || bytes.isValidUtf8())
            return bytes;
    }
    failConversion(column, "text");
    return std::nullopt;
}

std::optional<QString> RowCursor::readText(int column, const char *required)
{
    const Column value = columnOf(column);
    if (isMissing(column, value, required))
        return std::nullopt;
    const std::optional<QByteArrayView> bytes = utf8Of(column, value);
    // fromUtf8() copies, so this string outlives the step, unlike the view from readUtf8().
    return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
}

std::optional<QString> RowCursor::optionalText(int column)
{
    return readText(column, nullptr);
}

QString RowCursor::text(int column)
{
    return readText(column, "text").value_or(QString());
}

std::optional<QByteArrayView> RowCursor::readUtf8(int column, const char *required)
{
    const Column value = columnOf(column);
    if (isMissing(column, value, required))
        return std::nullopt;
    return utf8Of(column, value);
}

std::optional<QByteArrayView> RowCursor::optionalUtf8(int column)
{
    return readUtf8(column, nullptr);
}

QByteArrayView RowCursor::utf8(int column)
{
    return readUtf8(column, "text").value_or(QByteArrayView());
}

std::optional<qint64> RowCursor::readInteger(int column, const char *required)
{
    const Column value = columnOf(column);
    if (isMissing(column, value, required))
        return std::nullopt;
    if (value.type == SQLITE_INTEGER)
        return qint64(sqlite3_value_int64(value.value));
    if (value.type == SQLITE_FLOAT) {
        // 3.0 is read as 3, while 2.5 falls through to the failure. Text such as '42' is not
        // parsed as a number.
        if (auto whole = SqlValue::wholeNumber(sqlite3_value_double(value.value)))
            return whole;
    }
    failConversion(column, "an integer");
    return std::nullopt;
}

std::optional<qint64> RowCursor::optionalInteger(int column)
{
    return readInteger(column, nullptr);
}

qint64 RowCursor::integer(int column)
{
    // 0 may be a stored zero or stand for a failed read, so check hasError() before using it.
    return readInteger(column, "an integer").value_or(0);
}

std::optional<double> RowCursor::readReal(int column, const char *required)
{
    const Column value = columnOf(column);
    if (isMissing(column, value, required))
        return std::nullopt;
    if (value.type == SQLITE_FLOAT)
        return sqlite3_value_double(value.value);
    // Above 2^53 a double cannot hold every integer: 9007199254740993 becomes 9007199254740992.
    if (value.type == SQLITE_INTEGER)
        return double(sqlite3_value_int64(value.value));
    failConversion(column, "a number");
    return std::nullopt;
}

std::optional<double> RowCursor::optionalReal(int column)
{
    return readReal(column, nullptr);
}

double RowCursor::real(int column)
{
    return readReal(column, "a number").value_or(0.0);
}

std::optional<QDateTime> RowCursor::readDate(int column, const char *required)
{
    const Column value = columnOf(column);
    if (isMissing(column, value, required))
        return std::nullopt;
    // Stored dates are text; numbers are rare enough to go through the value.
    std::optional<QDateTime> date = value.type == SQLITE_TEXT
                                        ? DatabaseDate::fromUtf8(bytesOf(value.value, value.type))
                                        : DatabaseDate::fromValue(this->value(column));
    if (!date)
        failConversion(column, "a date");
    return date;
}

std::optional<QDateTime> RowCursor::optionalDate(int column)
{
    return readDate(column, nullptr);
}

QDateTime RowCursor::date(int column)
{
    return readDate(column, "a date").value_or(QDateTime());
}

std::optional<QUuid> RowCursor::readIdentifier(int column, const char *required)
{
    const Column value = columnOf(column);
    if (isMissing(column, value, required))
        return std::nullopt;
    const std::optional<QByteArrayView> bytes = utf8Of(column, value);
    return bytes ? UuidText::parseUtf8(*bytes) : std::nullopt;
}

std::optional<QUuid> RowCursor::optionalIdentifier(int column)
{
    return readIdentifier(column, nullptr);
}

std::optional<QUuid> RowCursor::identifier(int column)
{
    // There is no neutral value here: text that is not an identifier gives nothing without setting
    // an error, so callers must test the result as well as hasError().
    return readIdentifier(column, "text");
}
