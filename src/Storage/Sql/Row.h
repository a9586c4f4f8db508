#pragma once

#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/SqlValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One fetched row: its values with the storage class SQLite reported, and the statement's column
// names. Rows are plain values and outlive the statement and the access that produced them.
class Row {
public:
    struct Layout {
        QStringList names;
        QHash<QString, int> indexByFoldedName; // first column of each case-folded name
        // The same answers keyed by each name as the statement spells it, so the usual lookup
        // needs no folded copy of the name.
        QHash<QString, int> indexByName;
    };

    Row() = default;
    Row(std::shared_ptr<const Layout> layout, QList<SqlValue> values);
    static std::shared_ptr<const Layout> makeLayout(const QStringList &names);

    int count() const { return int(m_values.size()); }
    const QStringList &columnNames() const;
    const SqlValue &value(int index) const { return m_values.at(index); }
    const QList<SqlValue> &values() const { return m_values; }

    // The column of that name, compared without regard to case; nothing when there is none.
    std::optional<int> indexOf(const QString &name) const;
    const SqlValue *valueNamed(const QString &name) const;

private:
    std::shared_ptr<const Layout> m_layout;
    QList<SqlValue> m_values;
};

// Typed reads of a row's columns by name. The first column that is missing, NULL where a value is
// required, or of a type that does not convert, is remembered as the reader's error and every read
// goes on with a neutral value; a decoder checks error() once at the end.
//
// Conversions: text from TEXT (or a BLOB holding UTF-8); integers from INTEGER (or a REAL holding a
// whole number); booleans from INTEGER or REAL (non-zero is true); reals from REAL or INTEGER; bytes
// from BLOB or TEXT; dates as DatabaseDate reads them.
class RowReader {
public:
    explicit RowReader(const Row &row) : m_row(row) {}

    QString text(const QString &column);
    std::optional<QString> optionalText(const QString &column);
    qint64 integer(const QString &column);
    std::optional<qint64> optionalInteger(const QString &column);
    bool boolean(const QString &column);
    double real(const QString &column);
    std::optional<double> optionalReal(const QString &column);
    QByteArray blob(const QString &column);
    std::optional<QByteArray> optionalBlob(const QString &column);
    QDateTime date(const QString &column);
    std::optional<QDateTime> optionalDate(const QString &column);

    bool hasError() const { return m_error.has_value(); }
    const std::optional<DatabaseError> &error() const { return m_error; }

private:
    // The value of a column that must exist; nullptr (and the error set) when it does not.
    const SqlValue *lookup(const QString &column);
    void fail(const QString &column, const QString &problem);

    const Row &m_row;
    std::optional<DatabaseError> m_error;
};
