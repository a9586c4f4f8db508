#pragma once

#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/Row.h"
#include "Storage/Sql/SqlValue.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

struct sqlite3_stmt;
struct sqlite3_value;

// The row a statement stands on while DatabaseConnection steps it, read by column index straight
// from the engine's buffers: one conversion per value and no copy of the row. It serves large
// reads whose columns are known by position; row() gives the usual Row value.
//
// The conversions and the error rule are RowReader's: the first column that is missing, NULL where a
// value is required, or of a type that does not convert is remembered as the row's error, and every
// read goes on with a neutral value. The error is cleared when the cursor moves to the next row.
// A cursor is valid only inside the callback it was handed to.
class RowCursor {
public:
    int count() const { return m_columnCount; }
    QString columnName(int column) const;
    bool isNull(int column) const;
    // The value with its storage class, as Row holds it.
    SqlValue value(int column) const;
    // The whole row as a value that outlives the statement.
    Row row() const;

    QString text(int column);
    std::optional<QString> optionalText(int column);
    qint64 integer(int column);
    std::optional<qint64> optionalInteger(int column);
    double real(int column);
    std::optional<double> optionalReal(int column);
    QDateTime date(int column);
    std::optional<QDateTime> optionalDate(int column);
    // A text column holding an identifier in UuidText's strict form, parsed from the stored bytes.
    // Nothing for NULL and for a text that is no identifier (not an error); a value that is not text
    // fails as text() would.
    std::optional<QUuid> optionalIdentifier(int column);
    // The same for a column that must hold a value: NULL fails as text() would.
    std::optional<QUuid> identifier(int column);
    // The text's UTF-8 bytes as the engine holds them, valid until the cursor moves: for texts that
    // are compared rather than kept. Conversions and failures as optionalText().
    std::optional<QByteArrayView> optionalUtf8(int column);
    QByteArrayView utf8(int column);

    bool hasError() const { return m_error.has_value(); }
    const std::optional<DatabaseError> &error() const { return m_error; }

private:
    friend class DatabaseConnection;
    explicit RowCursor(sqlite3_stmt *statement);
    void nextRow() { m_error.reset(); }

    // A column's value and its storage class (SQLITE_*); type 0 with the error set when there is no
    // such column.
    struct Column {
        sqlite3_value *value = nullptr;
        int type = 0;
    };
    Column columnOf(int column);
    // Whether there is no value to read; a NULL fails when `required` names what was required.
    bool isMissing(int column, const Column &value, const char *required);
    std::optional<QByteArrayView> utf8Of(int column, const Column &value);
    std::optional<QByteArrayView> readUtf8(int column, const char *required);
    std::optional<QString> readText(int column, const char *required);
    std::optional<qint64> readInteger(int column, const char *required);
    std::optional<double> readReal(int column, const char *required);
    std::optional<QDateTime> readDate(int column, const char *required);
    std::optional<QUuid> readIdentifier(int column, const char *required);
    void fail(int column, const QString &problem);
    void failConversion(int column, const char *what);

    sqlite3_stmt *m_statement;
    int m_columnCount;
    mutable std::shared_ptr<const Row::Layout> m_layout;
    std::optional<DatabaseError> m_error;
};
