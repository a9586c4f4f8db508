/*
 * Collects filters, ordering terms and a limit, and turns them into SQL only when selectSql or
 * deleteSql is called. Both share whereClause, which appends one value to the caller's list for
 * each placeholder it writes, in the same order.
 */
#include "Storage/Sql/RecordQuery.h"

#include "Storage/Sql/DatabaseConnection.h"

#include <QStringList>

QString quotedIdentifier(const QString &name)
{
    QString quoted = name;
    // Doubled before the outer quotes are added, or those would be doubled too: a"b becomes
    // "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

RecordQuery &RecordQuery::filter(const QString &column, const SqlValue &value)
{
    m_filters.append({Filter::Kind::equals, column, value});
    return *this;
}

RecordQuery &RecordQuery::filterNot(const QString &column, const SqlValue &value)
{
    m_filters.append({Filter::Kind::notEquals, column, value});
    return *this;
}

RecordQuery &RecordQuery::filterTrue(const QString &column)
{
    m_filters.append({Filter::Kind::isTrue, column, SqlValue()});
    return *this;
}

RecordQuery &RecordQuery::orderBy(const QString &column, Order order)
{
    m_ordering.append({column, order, false});
    return *this;
}

RecordQuery &RecordQuery::orderByLocalized(const QString &column, Order order)
{
    m_ordering.append({column, order, true});
    return *this;
}

// A later call replaces the limit, while filters and orderings accumulate; fetchOne relies on this
// to force a limit of 1.
RecordQuery &RecordQuery::limit(qint64 count)
{
    m_limit = count;
    return *this;
}

// Without filters the clause is empty and the statement covers the whole table. Filters a equal to
// 1 and b equal to NULL give WHERE "a" = ? AND "b" IS NULL, with one argument.
QString RecordQuery::whereClause(SqlArguments &arguments) const
{
    if (m_filters.isEmpty())
        return {};
    QStringList terms;
    for (const Filter &filter : m_filters) {
        const QString column = quotedIdentifier(filter.column);
        switch (filter.kind) {
        case Filter::Kind::equals:
            // In SQL a comparison with NULL is never true, so NULL needs IS NULL and binds no
            // argument.
            if (filter.value.isNull()) {
                terms.append(column + QLatin1String(" IS NULL"));
            } else {
                terms.append(column + QLatin1String(" = ?"));
                arguments.append(filter.value);
            }
            break;
        case Filter::Kind::notEquals:
            if (filter.value.isNull()) {
                terms.append(column + QLatin1String(" IS NOT NULL"));
            } else {
                // Rows whose column is NULL are not selected here, because NULL <> ? is not true
                // either.
                terms.append(column + QLatin1String(" <> ?"));
                arguments.append(filter.value);
            }
            break;
        case Filter::Kind::isTrue:
            terms.append(column + QLatin1String(" = 1"));
            break;
        }
    }
    return QLatin1String(" WHERE ") + terms.join(QLatin1String(" AND "));
}

QString RecordQuery::selectSql(const QString &table, SqlArguments &arguments) const
{
    QString sql = QLatin1String("SELECT * FROM ") + quotedIdentifier(table) + whereClause(arguments);
    if (!m_ordering.isEmpty()) {
        QStringList terms;
        for (const Ordering &ordering : m_ordering) {
            QString term = quotedIdentifier(ordering.column);
            // COLLATE belongs to the column expression and must stand before ASC or DESC.
            if (ordering.localized)
                term +=
                    QLatin1String(" COLLATE ") + QLatin1String(DatabaseConnection::localizedCollationName);
            term += ordering.order == Order::ascending ? QLatin1String(" ASC") : QLatin1String(" DESC");
            terms.append(term);
        }
        sql += QLatin1String(" ORDER BY ") + terms.join(QLatin1String(", "));
    }
    // Written as a literal, so the argument list holds filter values only.
    if (m_limit)
        sql += QLatin1String(" LIMIT ") + QString::number(*m_limit);
    return sql;
}

// Ordering and limit play no part: a query with limit(1) still deletes all rows its filters match.
QString RecordQuery::deleteSql(const QString &table, SqlArguments &arguments) const
{
    return QLatin1String("DELETE FROM ") + quotedIdentifier(table) + whereClause(arguments);
}
