#pragma once

#include "Storage/Sql/DatabasePool.h"
#include "Storage/Sql/RecordOperations.h"

#include <QList>

#include <optional>
#include <type_traits>

// Turning fetched row records into values. A record whose required identifier is not UUID text
// cannot become a value; it is left out with one log line (InvalidRecordIdentifier::log), so one
// damaged row never hides the rest of a list.
namespace RecordValues {

// The values of `records` in order, damaged ones skipped. `make` is a member such as
// &PromptRecord::makePrompt returning Expected<Value, InvalidRecordIdentifier>.
template <class Record, class Make> auto valuesOf(const QList<Record> &records, Make make)
{
    using Value = std::decay_t<decltype((std::declval<const Record &>().*make)().value())>;
    QList<Value> values;
    values.reserve(records.size());
    for (const Record &record : records) {
        auto value = (record.*make)();
        if (!value) {
            value.error().log();
            continue;
        }
        values.append(std::move(*value));
    }
    return values;
}

// The value of a single fetched record: nothing when there was none or it is damaged.
template <class Record, class Make> auto valueOf(const std::optional<Record> &record, Make make)
{
    using Value = std::decay_t<decltype((std::declval<const Record &>().*make)().value())>;
    if (!record)
        return std::optional<Value>();
    auto value = ((*record).*make)();
    if (!value) {
        value.error().log();
        return std::optional<Value>();
    }
    return std::optional<Value>(std::move(*value));
}

// The values of the rows `query` selects, read on `pool`; `make` as for valuesOf.
template <class Record, class Result>
auto fetchValues(const DatabasePool &pool, const RecordQuery &query, Result (Record::*make)() const)
    -> Expected<decltype(valuesOf(QList<Record>(), make)), DatabaseError>
{
    auto records =
        pool.read([&](DatabaseConnection &db) { return RecordOperations::fetchAll<Record>(db, query); });
    if (!records)
        return unexpected(std::move(records.error()));
    return valuesOf(*records, make);
}

// The value of the first row `query` selects, read on `pool`; `make` as for valueOf.
template <class Record, class Result>
auto fetchValue(const DatabasePool &pool, const RecordQuery &query, Result (Record::*make)() const)
    -> Expected<decltype(valueOf(std::optional<Record>(), make)), DatabaseError>
{
    auto record =
        pool.read([&](DatabaseConnection &db) { return RecordOperations::fetchOne<Record>(db, query); });
    if (!record)
        return unexpected(std::move(record.error()));
    return valueOf(*record, make);
}

} // namespace RecordValues
