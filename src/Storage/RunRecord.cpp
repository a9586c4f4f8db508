/*
 * Maps a run to its row and back from a single table of field descriptions. Each entry ties a
 * column name to a RunRecord member and a Run member; forEachField walks the entries, and
 * overloads picked by the members' types do the converting. Saving runs the constructor, then
 * columnValues; loading runs decode, then makeRun. A new column needs its two members and one
 * entry, plus new overloads if its types are not covered yet.
 */
#include "Storage/RunRecord.h"

#include "Storage/RowRecordSupport.h"

#include <tuple>
#include <type_traits>

using namespace RowRecordSupport;

namespace {

// One stored field of a run: its column, the record member that holds the stored form and the
// run member it comes from.
template <class Stored, class Value> struct Field {
    QString column;
    Stored RunRecord::*stored;
    Value Run::*value;
};

// Deduces both member types from the pointers, so the entries in the table need not spell them
// out.
template <class Stored, class Value>
Field<Stored, Value> field(const QString &column, Stored RunRecord::*stored, Value Run::*value)
{
    return {column, stored, value};
}

// Every column of `runs`, in table order, each listed once: the conversions from and to Run and
// the row writer and reader below are all driven from here.
const auto &fields()
{
    // The entries differ in type, which is why they sit in a tuple and not in a list. The tuple is
    // built on the first call and shared from then on.
    static const auto all = std::tuple{
        field(QStringLiteral("id"), &RunRecord::id, &Run::id),
        field(QStringLiteral("promptID"), &RunRecord::promptID, &Run::promptID),
        field(QStringLiteral("promptSnapshot"), &RunRecord::promptSnapshot, &Run::promptSnapshot),
        field(QStringLiteral("promptDataSnapshot"), &RunRecord::promptDataSnapshot, &Run::promptDataSnapshot),
        field(QStringLiteral("requestSnapshot"), &RunRecord::requestSnapshot, &Run::requestSnapshot),
        field(QStringLiteral("promptNameSnapshot"), &RunRecord::promptNameSnapshot, &Run::promptNameSnapshot),
        field(QStringLiteral("model"), &RunRecord::model, &Run::model),
        field(QStringLiteral("aiProfileSnapshot"), &RunRecord::aiProfileSnapshot, &Run::aiProfileSnapshot),
        field(QStringLiteral("inputSnapshot"), &RunRecord::inputSnapshot, &Run::inputSnapshot),
        field(QStringLiteral("variableValuesSnapshot"), &RunRecord::variableValuesSnapshot,
              &Run::variableValuesSnapshot),
        field(QStringLiteral("inputSummary"), &RunRecord::inputSummary, &Run::inputSummary),
        field(QStringLiteral("status"), &RunRecord::status, &Run::status),
        field(QStringLiteral("startedAt"), &RunRecord::startedAt, &Run::startedAt),
        field(QStringLiteral("completedAt"), &RunRecord::completedAt, &Run::completedAt),
        field(QStringLiteral("durationMs"), &RunRecord::durationMs, &Run::durationMs),
        field(QStringLiteral("output"), &RunRecord::output, &Run::output),
        field(QStringLiteral("outputFilePath"), &RunRecord::outputFilePath, &Run::outputFilePath),
        field(QStringLiteral("errorMessage"), &RunRecord::errorMessage, &Run::errorMessage),
        field(QStringLiteral("triggerType"), &RunRecord::triggerType, &Run::triggerType),
        field(QStringLiteral("triggerID"), &RunRecord::triggerID, &Run::triggerID),
        field(QStringLiteral("triggerNameSnapshot"), &RunRecord::triggerNameSnapshot,
              &Run::triggerNameSnapshot),
        field(QStringLiteral("rawJsonResult"), &RunRecord::rawJsonResult, &Run::rawJsonResult),
        field(QStringLiteral("sessionId"), &RunRecord::sessionId, &Run::sessionId),
        field(QStringLiteral("sessionIdSource"), &RunRecord::sessionIdSource, &Run::sessionIdSource),
        field(QStringLiteral("inputTokens"), &RunRecord::inputTokens, &Run::inputTokens),
        field(QStringLiteral("outputTokens"), &RunRecord::outputTokens, &Run::outputTokens),
        field(QStringLiteral("reasoningTokens"), &RunRecord::reasoningTokens, &Run::reasoningTokens),
        field(QStringLiteral("cacheReadTokens"), &RunRecord::cacheReadTokens, &Run::cacheReadTokens),
        field(QStringLiteral("cacheWriteTokens"), &RunRecord::cacheWriteTokens, &Run::cacheWriteTokens),
        field(QStringLiteral("totalTokens"), &RunRecord::totalTokens, &Run::totalTokens),
        field(QStringLiteral("tokenMetadataJson"), &RunRecord::tokenMetadataJson, &Run::tokenMetadataJson),
        field(QStringLiteral("cliReportedDurationMs"), &RunRecord::cliReportedDurationMs,
              &Run::cliReportedDurationMs),
        field(QStringLiteral("cliReportedApiDurationMs"), &RunRecord::cliReportedApiDurationMs,
              &Run::cliReportedApiDurationMs),
        field(QStringLiteral("cliTimingMetadataJson"), &RunRecord::cliTimingMetadataJson,
              &Run::cliTimingMetadataJson),
        field(QStringLiteral("costUsd"), &RunRecord::costUsd, &Run::costUsd),
        field(QStringLiteral("costMetadataJson"), &RunRecord::costMetadataJson, &Run::costMetadataJson),
        field(QStringLiteral("parsedTextOutput"), &RunRecord::parsedTextOutput, &Run::parsedTextOutput),
        field(QStringLiteral("cliJsonParseStatus"), &RunRecord::cliJsonParseStatus, &Run::cliJsonParseStatus),
        field(QStringLiteral("cliJsonParseError"), &RunRecord::cliJsonParseError, &Run::cliJsonParseError),
        field(QStringLiteral("parentRunId"), &RunRecord::parentRunId, &Run::parentRunId),
        field(QStringLiteral("rootRunId"), &RunRecord::rootRunId, &Run::rootRunId),
        field(QStringLiteral("chainDepth"), &RunRecord::chainDepth, &Run::chainDepth),
        field(QStringLiteral("fullErrorMessage"), &RunRecord::fullErrorMessage, &Run::fullErrorMessage)};
    return all;
}

// Calls the visitor once per entry, from first to last: a fold over the comma operator fixes that
// order, and the column names and values rely on it to line up. The visitor is instantiated for
// each entry's type, so it has to be a generic callable. It has no way to end the walk early.
template <class Visit> void forEachField(Visit &&visit)
{
    std::apply([&](const auto &...each) { (visit(each), ...); }, fields());
}

// A run's value in its stored form: identifiers as UUID text, enumerations as their raw strings.
template <class T> const T &toStored(const T &value)
{
    // The fallback for types stored as they are; the overloads below are preferred wherever they
    // match. It returns a reference to its argument, so the copy is made by the assignment in the
    // constructor.
    return value;
}

QString toStored(const QUuid &id)
{
    return idText(id);
}

std::optional<QString> toStored(const std::optional<QUuid> &id)
{
    return idText(id);
}

// For an enumeration the RawEnum constraint makes this overload win over the pass-through
// template, which would hand back the enumeration itself instead of its text.
template <RawEnum E> QString toStored(const E &value)
{
    return rawValue(value);
}

template <RawEnum E> std::optional<QString> toStored(const std::optional<E> &value)
{
    // None stays none, so an unset value is not turned into some case's text.
    if (!value)
        return std::nullopt;
    return rawValue(*value);
}

// The stored form back into a run value. Text that names no case keeps the run's default for an
// enumeration and is none for an optional one; an optional identifier that is not UUID text is
// none. The required identifier can fail and is read in makeRun.
template <class T> void fromStored(const T &stored, T &value)
{
    // Both parameters share one type, so this fits only fields stored in the same type as the run
    // holds. A field whose two types differ and that has no overload of its own does not compile.
    value = stored;
}

void fromStored(const std::optional<QString> &stored, std::optional<QUuid> &value)
{
    value = optionalID(stored);
}

template <RawEnum E> void fromStored(const QString &stored, E &value)
{
    // Unknown text leaves the value untouched, so the default survives only because makeRun starts
    // from a fresh Run.
    if (const std::optional<E> known = fromRawValue<E>(stored))
        value = *known;
}

template <RawEnum E> void fromStored(const std::optional<QString> &stored, std::optional<E> &value)
{
    value = stored ? fromRawValue<E>(*stored) : std::nullopt;
}

// One column read with the reader's conversion for the member's type.
void read(RowReader &r, const QString &column, QString &out)
{
    // The out parameter is a non-const reference, so a member has to match one of these overloads
    // exactly; a plain int member, for instance, would fail to compile and not be silently
    // converted.
    out = r.text(column);
}

void read(RowReader &r, const QString &column, std::optional<QString> &out)
{
    out = r.optionalText(column);
}

void read(RowReader &r, const QString &column, std::optional<QByteArray> &out)
{
    out = r.optionalBlob(column);
}

void read(RowReader &r, const QString &column, QDateTime &out)
{
    out = r.date(column);
}

void read(RowReader &r, const QString &column, std::optional<QDateTime> &out)
{
    out = r.optionalDate(column);
}

void read(RowReader &r, const QString &column, qint64 &out)
{
    out = r.integer(column);
}

void read(RowReader &r, const QString &column, std::optional<qint64> &out)
{
    out = r.optionalInteger(column);
}

void read(RowReader &r, const QString &column, std::optional<double> &out)
{
    out = r.optionalReal(column);
}

} // namespace

RunRecord::RunRecord(const Run &run)
{
    // Each entry reads one run member and assigns one record member. There is no failure path in
    // this direction, unlike in makeRun.
    forEachField([&](const auto &f) { this->*f.stored = toStored(run.*f.value); });
}

Expected<Run, InvalidRecordIdentifier> RunRecord::makeRun() const
{
    Run run;
    // The walk cannot stop early, so it goes on after a bad identifier, and only the first failure
    // in table order is kept for the caller.
    std::optional<InvalidRecordIdentifier> failure;
    forEachField([&](const auto &f) {
        using Value = std::remove_cvref_t<decltype(run.*f.value)>;
        // A plain QUuid marks a required identifier; an optional one takes the other branch and
        // becomes none when unreadable. The test has to be made at compile time, because no
        // fromStored overload turns a QString into a QUuid.
        if constexpr (std::is_same_v<Value, QUuid>) {
            auto id = requiredID(this->*f.stored, tableName(), f.column);
            if (id)
                run.*f.value = *id;
            else if (!failure)
                failure = id.error();
        } else {
            fromStored(this->*f.stored, run.*f.value);
        }
    });
    // The other fields may be filled by now, but a run lacking a required identifier is not handed
    // out.
    if (failure)
        return unexpected(*failure);
    return run;
}

const QStringList &RunRecord::columnNames()
{
    // The lambda runs once, on the first call; later calls return a reference to the same list.
    static const QStringList names = [] {
        QStringList all;
        forEachField([&](const auto &f) { all.append(f.column); });
        return all;
    }();
    return names;
}

SqlArguments RunRecord::columnValues() const
{
    SqlArguments values;
    values.reserve(columnNames().size());
    // The same walk as in columnNames, so positions agree: value 0 belongs to "id" and value 1 to
    // "promptID". Reordering the table moves both lists together.
    forEachField([&](const auto &f) { values.append(SqlValue(this->*f.stored)); });
    return values;
}

Expected<RunRecord, DatabaseError> RunRecord::decode(const Row &row)
{
    RowReader r(row);
    RunRecord record;
    // The type of the record member picks the read overload, and with it whether the column is
    // read as required or optional.
    forEachField([&](const auto &f) { read(r, f.column, record.*f.stored); });
    // Asked once after all columns are read. rowFailure dereferences the reader's error, so it may
    // be called only when there is one.
    if (r.hasError())
        return unexpected(rowFailure(r, tableName()));
    return record;
}
