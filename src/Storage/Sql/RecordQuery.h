#pragma once

#include "Storage/Sql/SqlValue.h"

#include <QList>
#include <QString>

#include <optional>

// Quotes an identifier for SQL: "name", with embedded quotes doubled.
QString quotedIdentifier(const QString &name);

// Which rows of one table a record operation reads or deletes: filters (all must hold), ordering
// terms and a limit. Built fluently: RecordQuery().filter("projectID", id).orderBy("createdAt").
class RecordQuery {
public:
    enum class Order { ascending, descending };

    // column = value; a NULL value means "column IS NULL".
    RecordQuery &filter(const QString &column, const SqlValue &value);
    // column != value; a NULL value means "column IS NOT NULL".
    RecordQuery &filterNot(const QString &column, const SqlValue &value);
    // A Boolean column that holds true.
    RecordQuery &filterTrue(const QString &column);
    RecordQuery &orderBy(const QString &column, Order order = Order::ascending);
    // Ordered under the locale-aware, case-insensitive collation of every connection.
    RecordQuery &orderByLocalized(const QString &column, Order order = Order::ascending);
    RecordQuery &limit(qint64 count);

    bool hasFilters() const { return !m_filters.isEmpty(); }

    // "SELECT * FROM table WHERE ... ORDER BY ... LIMIT n", with the filter values appended to `arguments`.
    QString selectSql(const QString &table, SqlArguments &arguments) const;
    // "DELETE FROM table WHERE ...", with the filter values appended to `arguments`.
    QString deleteSql(const QString &table, SqlArguments &arguments) const;

private:
    struct Filter {
        enum class Kind { equals, notEquals, isTrue } kind;
        QString column;
        SqlValue value;
    };
    struct Ordering {
        QString column;
        Order order;
        bool localized;
    };

    QString whereClause(SqlArguments &arguments) const;

    QList<Filter> m_filters;
    QList<Ordering> m_ordering;
    std::optional<qint64> m_limit;
};
