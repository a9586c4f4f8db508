/*
 * Finds a fetched row's values by column name and converts them to the types a record needs. A row
 * pairs its values with a shared layout that maps names to positions. RowReader looks a column up,
 * passes the value through a conversion helper and records the first problem, so a decoder can
 * read all its columns in a row and check error() once. The reader keeps a reference to the row,
 * which must outlive it.
 */
#include "Storage/Sql/Row.h"

#include "Storage/Sql/DatabaseDate.h"

#include <cmath>

// The values must follow the order of the names the layout was built from, since positions found
// in the layout index straight into them.
Row::Row(std::shared_ptr<const Layout> layout, QList<SqlValue> values)
    : m_layout(std::move(layout)), m_values(std::move(values))
{
}

std::shared_ptr<const Row::Layout> Row::makeLayout(const QStringList &names)
{
    auto layout = std::make_shared<Layout>();
    layout->names = names;
    for (int i = 0; i < names.size(); ++i) {
        const QString folded = names.at(i).toCaseFolded();
        // QHash::insert would overwrite an earlier entry, so this check is what lets the first of
        // several equal names win.
        if (!layout->indexByFoldedName.contains(folded))
            layout->indexByFoldedName.insert(folded, i);
    }
    // Needs the finished folded index. Names "ID" and "id" both map to column 0, so an exact match
    // gives the same answer as a case-insensitive one.
    for (const QString &name : names)
        layout->indexByName.insert(name, layout->indexByFoldedName.value(name.toCaseFolded()));
    return layout;
}

const QStringList &Row::columnNames() const
{
    // A default-constructed row has no layout; the static list gives the returned reference
    // something lasting to refer to.
    static const QStringList none;
    return m_layout ? m_layout->names : none;
}

std::optional<int> Row::indexOf(const QString &name) const
{
    if (!m_layout)
        return std::nullopt;
    if (const auto exact = m_layout->indexByName.constFind(name); exact != m_layout->indexByName.constEnd())
        return *exact;
    // Reached only when the caller's spelling differs from the statement's, for example
    // "projectid" for "projectID".
    const auto found = m_layout->indexByFoldedName.constFind(name.toCaseFolded());
    if (found == m_layout->indexByFoldedName.constEnd())
        return std::nullopt;
    return *found;
}

// The pointer refers into this row's own values, so it must not be kept beyond the row. A null
// pointer means no such column, whereas a NULL in the database comes back as a value.
const SqlValue *Row::valueNamed(const QString &name) const
{
    const auto index = indexOf(name);
    return index ? &m_values.at(*index) : nullptr;
}

void RowReader::fail(const QString &column, const QString &problem)
{
    // Later failures are dropped, so the error names the first bad column, and the methods below
    // may report the same column twice without harm.
    if (!m_error)
        m_error = DatabaseError::valueMismatch(QStringLiteral("Column %1: %2").arg(column, problem));
}

const SqlValue *RowReader::lookup(const QString &column)
{
    const SqlValue *value = m_row.valueNamed(column);
    if (!value)
        fail(column, QStringLiteral("no such column in the row"));
    return value;
}

namespace {

std::optional<QString> toText(const SqlValue &value)
{
    if (const QString *text = value.textValue())
        return *text;
    if (const QByteArray *bytes = value.blobValue()) {
        // Bytes that are not valid UTF-8 yield nothing, which the reader reports as an error,
        // rather than text with replacement characters.
        if (bytes->isValidUtf8())
            return QString::fromUtf8(*bytes);
    }
    return std::nullopt;
}

std::optional<qint64> toInteger(const SqlValue &value)
{
    if (auto integer = value.integerValue())
        return integer;
    // A REAL counts only when it is whole: 3.0 reads as 3, while 3.5 yields nothing and becomes an
    // error.
    if (auto real = value.realValue())
        return SqlValue::wholeNumber(*real);
    return std::nullopt;
}

std::optional<double> toReal(const SqlValue &value)
{
    if (auto real = value.realValue())
        return real;
    // A double holds whole numbers exactly up to 2^53; larger integers may be rounded.
    if (auto integer = value.integerValue())
        return double(*integer);
    return std::nullopt;
}

std::optional<QByteArray> toBlob(const SqlValue &value)
{
    if (const QByteArray *bytes = value.blobValue())
        return *bytes;
    if (const QString *text = value.textValue())
        return text->toUtf8();
    return std::nullopt;
}

} // namespace

// An empty result has three causes: NULL, which is no error, and a missing column or an unreadable
// value, which both set the error. The other optional reads work the same way.
std::optional<QString> RowReader::optionalText(const QString &column)
{
    const SqlValue *value = lookup(column);
    if (!value || value->isNull())
        return std::nullopt;
    auto text = toText(*value);
    if (!text)
        fail(column, QStringLiteral("cannot read %1 as text").arg(value->debugText()));
    return text;
}

QString RowReader::text(const QString &column)
{
    const SqlValue *value = lookup(column);
    // NULL has to be caught here, because optionalText accepts it silently. The call below then
    // looks the column up again and supplies the empty string as the neutral value.
    if (value && value->isNull())
        fail(column, QStringLiteral("NULL where text is required"));
    return optionalText(column).value_or(QString());
}

std::optional<qint64> RowReader::optionalInteger(const QString &column)
{
    const SqlValue *value = lookup(column);
    if (!value || value->isNull())
        return std::nullopt;
    auto integer = toInteger(*value);
    if (!integer)
        fail(column, QStringLiteral("cannot read %1 as an integer").arg(value->debugText()));
    return integer;
}

qint64 RowReader::integer(const QString &column)
{
    const SqlValue *value = lookup(column);
    if (value && value->isNull())
        fail(column, QStringLiteral("NULL where an integer is required"));
    // The 0 stands in for NULL, a missing column or a failed conversion alike; only error() tells
    // it from a stored 0.
    return optionalInteger(column).value_or(0);
}

bool RowReader::boolean(const QString &column)
{
    const SqlValue *value = lookup(column);
    if (!value)
        return false;
    if (value->isNull()) {
        fail(column, QStringLiteral("NULL where a boolean is required"));
        return false;
    }
    // Going through toReal accepts INTEGER and REAL alike, so 2 and 0.5 are both true. TEXT does
    // not convert, so even the text "1" is an error.
    const auto real = toReal(*value);
    if (!real) {
        fail(column, QStringLiteral("cannot read %1 as a boolean").arg(value->debugText()));
        return false;
    }
    return *real != 0;
}

std::optional<double> RowReader::optionalReal(const QString &column)
{
    const SqlValue *value = lookup(column);
    if (!value || value->isNull())
        return std::nullopt;
    auto real = toReal(*value);
    if (!real)
        fail(column, QStringLiteral("cannot read %1 as a number").arg(value->debugText()));
    return real;
}

double RowReader::real(const QString &column)
{
    const SqlValue *value = lookup(column);
    if (value && value->isNull())
        fail(column, QStringLiteral("NULL where a number is required"));
    return optionalReal(column).value_or(0.0);
}

std::optional<QByteArray> RowReader::optionalBlob(const QString &column)
{
    const SqlValue *value = lookup(column);
    if (!value || value->isNull())
        return std::nullopt;
    // TEXT is accepted as its UTF-8 bytes, so of the non-NULL values only numbers fail here.
    auto bytes = toBlob(*value);
    if (!bytes)
        fail(column, QStringLiteral("cannot read %1 as bytes").arg(value->debugText()));
    return bytes;
}

QByteArray RowReader::blob(const QString &column)
{
    const SqlValue *value = lookup(column);
    if (value && value->isNull())
        fail(column, QStringLiteral("NULL where bytes are required"));
    return optionalBlob(column).value_or(QByteArray());
}

std::optional<QDateTime> RowReader::optionalDate(const QString &column)
{
    const SqlValue *value = lookup(column);
    if (!value || value->isNull())
        return std::nullopt;
    // Which stored forms count as a date is decided by DatabaseDate; this method only turns its
    // refusal into the reader's error.
    auto date = DatabaseDate::fromValue(*value);
    if (!date)
        fail(column, QStringLiteral("cannot read %1 as a date").arg(value->debugText()));
    return date;
}

QDateTime RowReader::date(const QString &column)
{
    const SqlValue *value = lookup(column);
    if (value && value->isNull())
        fail(column, QStringLiteral("NULL where a date is required"));
    // The neutral value is a default QDateTime, which is null and invalid, so check error() before
    // using the date.
    return optionalDate(column).value_or(QDateTime());
}
