// The run-history CSV export of RunRepository.
#include "Storage/RunRepository.h"

#include "Storage/Sql/RowCursor.h"
#include "Utilities/PrivateFileReplacement.h"

#include <QStringEncoder>

#include <charconv>
#include <functional>

namespace {

QString text(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

QString integer(const std::optional<qint64> &value)
{
    // An absent number becomes an empty text rather than 0, so a missing count and a real zero
    // stay distinct in the export.
    return value ? QString::number(*value) : QString();
}

// The shortest text that reads back as the same double, with ".0" added to whole numbers, so that
// 2 reads "2.0" and 0.00005 reads "5e-05".
QString doubleText(double value)
{
    char buffer[64];
    // The shortest form of a double takes at most 24 characters, so 64 bytes are ample.
    // std::to_chars writes no terminator, which is why the length comes from `end`.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return QString::number(value, 'g', 17);
    QString result = QString::fromLatin1(buffer, end - buffer);
    // 2 comes out as "2" and gains ".0"; 2.5 and 1e+22 already show that they are reals. "inf" has
    // neither a point nor an "e", so it has to be excluded by name, and "nan" likewise.
    if (!result.contains(QLatin1Char('.')) && !result.contains(QLatin1Char('e')) &&
        !result.contains(QLatin1String("inf")) && !result.contains(QLatin1String("nan")))
        result += QLatin1String(".0");
    return result;
}

// Writes `value` with leading zeros and moves `out` past it. Digits are filled from the right: 7
// at width 2 puts '7' in out[1], then '0' in out[0]. The value must not be negative, and digits
// beyond the width are dropped.
void appendDigits(char *&out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    out += width;
}

// ISO 8601 internet date-time in UTC with milliseconds: 2026-03-05T14:07:09.123Z.
QString isoDate(const QDateTime &date)
{
    // CsvStream::date relies on this: it passes an invalid date for an absent one to get an empty
    // cell.
    if (!date.isValid())
        return QString();
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    // The form is always 24 characters long, and no terminator is written; the length comes from
    // `out`.
    char buffer[32];
    char *out = buffer;
    appendDigits(out, day.year(), 4);
    *out++ = '-';
    appendDigits(out, day.month(), 2);
    *out++ = '-';
    appendDigits(out, day.day(), 2);
    *out++ = 'T';
    appendDigits(out, time.hour(), 2);
    *out++ = ':';
    appendDigits(out, time.minute(), 2);
    *out++ = ':';
    appendDigits(out, time.second(), 2);
    *out++ = '.';
    appendDigits(out, time.msec(), 3);
    *out++ = 'Z';
    return QString::fromLatin1(buffer, out - buffer);
}

// Appends one cell to the UTF-8 text: the value in double quotes, inner double quotes doubled.
// Encodes straight into the buffer, so a large export makes no copy per cell.
void appendQuoted(QByteArray &csv, QStringView value, QStringEncoder &encoder)
{
    csv += '"';
    if (!value.contains(QLatin1Char('"'))) {
        const qsizetype start = csv.size();
        // requiredSpace gives an upper bound, so the buffer grows by that much first and is cut
        // back to the bytes really written. The data pointer must be taken after the resize, which
        // may move the buffer.
        csv.resize(start + encoder.requiredSpace(value.size()));
        char *end = encoder.appendToBuffer(csv.data() + start, value);
        csv.truncate(end - csv.constData());
    } else {
        // a"b becomes "a""b". Looking at single bytes is enough, because in UTF-8 the byte of a
        // double quote never occurs inside a longer character.
        for (const char c : value.toUtf8()) {
            if (c == '"')
                csv += '"';
            csv += c;
        }
    }
    csv += '"';
}

void appendLine(QByteArray &csv, const RunRecord &record, QStringEncoder &encoder)
{
    const QStringList values = RunRepository::csvValues(record);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            csv += ',';
        appendQuoted(csv, values[i], encoder);
    }
    csv += '\n';
}

// The names go out without quotes, unlike the data cells. That holds as long as no name contains a
// comma, a double quote or a line break.
QByteArray headerLine()
{
    return RunRepository::csvHeader().join(QLatin1Char(',')).toUtf8() + '\n';
}

} // namespace

// The names do three jobs: they are the heading line, the columns selected by csvSql and the keys
// csvColumnKind looks up. A new name therefore has to be a column or expression of `runs`, needs
// its value at the same position in csvValues, and must be listed in csvColumnKind unless it is an
// optional text.
const QStringList &RunRepository::csvHeader()
{
    static const QStringList header = {
        QStringLiteral("id"),
        QStringLiteral("promptID"),
        QStringLiteral("promptSnapshot"),
        QStringLiteral("requestSnapshot"),
        QStringLiteral("promptNameSnapshot"),
        QStringLiteral("model"),
        QStringLiteral("inputSummary"),
        QStringLiteral("status"),
        QStringLiteral("startedAt"),
        QStringLiteral("completedAt"),
        QStringLiteral("durationMs"),
        QStringLiteral("output"),
        QStringLiteral("outputFilePath"),
        QStringLiteral("errorMessage"),
        QStringLiteral("triggerType"),
        QStringLiteral("triggerID"),
        QStringLiteral("triggerNameSnapshot"),
        QStringLiteral("rawJsonResult"),
        QStringLiteral("sessionId"),
        QStringLiteral("sessionIdSource"),
        QStringLiteral("inputTokens"),
        QStringLiteral("outputTokens"),
        QStringLiteral("reasoningTokens"),
        QStringLiteral("cacheReadTokens"),
        QStringLiteral("cacheWriteTokens"),
        QStringLiteral("totalTokens"),
        QStringLiteral("tokenMetadataJson"),
        QStringLiteral("cliReportedDurationMs"),
        QStringLiteral("cliReportedApiDurationMs"),
        QStringLiteral("cliTimingMetadataJson"),
        QStringLiteral("costUsd"),
        QStringLiteral("costMetadataJson"),
        QStringLiteral("parsedTextOutput"),
        QStringLiteral("cliJsonParseStatus"),
        QStringLiteral("cliJsonParseError"),
        QStringLiteral("parentRunId"),
        QStringLiteral("rootRunId"),
        QStringLiteral("chainDepth"),
    };
    return header;
}

// Gives one value per name of csvHeader, in the same order; nothing checks that the two lists
// agree. Absent values become empty texts, so the CSV does not tell a missing text from an empty
// one.
QStringList RunRepository::csvValues(const RunRecord &r)
{
    return {
        r.id,
        text(r.promptID),
        r.promptSnapshot,
        text(r.requestSnapshot),
        r.promptNameSnapshot,
        r.model,
        r.inputSummary,
        r.status,
        isoDate(r.startedAt),
        r.completedAt ? isoDate(*r.completedAt) : QString(),
        integer(r.durationMs),
        r.output,
        text(r.outputFilePath),
        // The error as the run's details show it, whole.
        text(r.fullErrorMessage ? r.fullErrorMessage : r.errorMessage),
        r.triggerType,
        text(r.triggerID),
        text(r.triggerNameSnapshot),
        text(r.rawJsonResult),
        text(r.sessionId),
        text(r.sessionIdSource),
        integer(r.inputTokens),
        integer(r.outputTokens),
        integer(r.reasoningTokens),
        integer(r.cacheReadTokens),
        integer(r.cacheWriteTokens),
        integer(r.totalTokens),
        text(r.tokenMetadataJson),
        integer(r.cliReportedDurationMs),
        integer(r.cliReportedApiDurationMs),
        text(r.cliTimingMetadataJson),
        r.costUsd ? doubleText(*r.costUsd) : QString(),
        text(r.costMetadataJson),
        text(r.parsedTextOutput),
        text(r.cliJsonParseStatus),
        text(r.cliJsonParseError),
        text(r.parentRunId),
        text(r.rootRunId),
        QString::number(r.chainDepth),
    };
}

QString RunRepository::exportRunsCSV(const QList<RunRecord> &records)
{
    // One encoder serves all cells, so none is set up per cell. An empty list still gives the
    // heading line.
    QStringEncoder encoder(QStringEncoder::Utf8);
    QByteArray csv = headerLine();
    for (const RunRecord &record : records)
        appendLine(csv, record, encoder);
    return QString::fromUtf8(csv);
}

namespace {

// The export's lines written straight from the engine's values, in pieces handed to `flush`: the
// same bytes as exportRunsCSV over the decoded records, without a record, a QString or a list per
// row. Texts are copied as stored when they are valid UTF-8 (what a QString round trip gives back
// unchanged); anything else takes the record path's conversions.
class CsvStream {
public:
    // A threshold of 1,048,576 bytes, not a cap: it is tested after a whole row, so a piece may be
    // longer by up to nearly one row.
    static constexpr qsizetype pieceSize = 1 << 20;

    explicit CsvStream(std::function<bool(QByteArrayView)> flush) : m_flush(std::move(flush))
    {
        // The extra half piece gives the row that crosses the threshold room to end without a
        // reallocation, unless it runs more than 524,288 bytes past it.
        m_buffer.reserve(pieceSize + pieceSize / 2);
        // Since the heading is in the buffer from the start, an export without runs still hands on
        // its heading line through finish().
        m_buffer += headerLine();
    }

    // False when the piece could not be handed on.
    bool appendRow(RowCursor &row);
    // To be called once after the last row, to hand on what is left. The buffer is empty here when
    // the last row itself filled a piece, and then there is nothing to hand on.
    bool finish() { return m_buffer.isEmpty() || hand(); }

private:
    bool hand()
    {
        // The view is good only during this call, as the buffer is reused right after it, so the
        // receiver has to copy or write the bytes at once. The buffer is emptied even when the
        // piece was refused.
        const bool handed = m_flush(m_buffer);
        m_buffer.truncate(0);
        return handed;
    }
    void separator(int column)
    {
        if (column > 0)
            m_buffer += ',';
    }
    // Must quote exactly as appendQuoted does, or the two ways of exporting would differ. It takes
    // bytes that are already UTF-8, so nothing is converted.
    void quoted(QByteArrayView utf8)
    {
        m_buffer += '"';
        if (!utf8.contains('"')) {
            m_buffer += utf8;
        } else {
            for (const char c : utf8) {
                if (c == '"')
                    m_buffer += '"';
                m_buffer += c;
            }
        }
        m_buffer += '"';
    }
    // Invalid bytes go through QString, which puts the replacement character U+FFFD in their
    // place, as decoding into a record would. An absent text becomes an empty quoted cell.
    void text(std::optional<QByteArrayView> utf8)
    {
        if (!utf8 || utf8->isValidUtf8())
            quoted(utf8.value_or(QByteArrayView()));
        else
            quoted(QString::fromUtf8(*utf8).toUtf8());
    }
    void integer(std::optional<qint64> value)
    {
        if (!value) {
            quoted({});
            return;
        }
        char digits[24];
        // The longest 64-bit integer, the minimum with its sign, has 20 characters, so the
        // conversion cannot run out of room and its error is not looked at.
        const auto end = std::to_chars(digits, digits + sizeof digits, *value).ptr;
        quoted(QByteArrayView(digits, end - digits));
    }
    void date(RowCursor &row, int column, bool required);

    std::function<bool(QByteArrayView)> m_flush;
    QByteArray m_buffer;
};

// How each column of the export is read: as the record reads it.
enum class CsvColumn { requiredText, optionalText, requiredDate, optionalDate, optionalInteger, cost, depth };

// Sorts a column by its name. Whatever is in neither list and has no test of its own counts as an
// optional text, so a new number or required column must be added here to be read as one.
CsvColumn csvColumnKind(const QString &name)
{
    static const QStringList requiredTexts = {
        QStringLiteral("id"),     QStringLiteral("promptSnapshot"), QStringLiteral("promptNameSnapshot"),
        QStringLiteral("model"),  QStringLiteral("inputSummary"),   QStringLiteral("status"),
        QStringLiteral("output"), QStringLiteral("triggerType")};
    static const QStringList integers = {QStringLiteral("durationMs"),
                                         QStringLiteral("inputTokens"),
                                         QStringLiteral("outputTokens"),
                                         QStringLiteral("reasoningTokens"),
                                         QStringLiteral("cacheReadTokens"),
                                         QStringLiteral("cacheWriteTokens"),
                                         QStringLiteral("totalTokens"),
                                         QStringLiteral("cliReportedDurationMs"),
                                         QStringLiteral("cliReportedApiDurationMs")};
    if (name == QLatin1String("startedAt"))
        return CsvColumn::requiredDate;
    if (name == QLatin1String("completedAt"))
        return CsvColumn::optionalDate;
    if (name == QLatin1String("costUsd"))
        return CsvColumn::cost;
    if (name == QLatin1String("chainDepth"))
        return CsvColumn::depth;
    if (requiredTexts.contains(name))
        return CsvColumn::requiredText;
    if (integers.contains(name))
        return CsvColumn::optionalInteger;
    return CsvColumn::optionalText;
}

// The kinds of the export's columns, in its order.
const QList<CsvColumn> &csvColumnKinds()
{
    // Worked out once, so that no row pays for comparing names.
    static const QList<CsvColumn> kinds = [] {
        QList<CsvColumn> list;
        for (const QString &name : RunRepository::csvHeader())
            list.append(csvColumnKind(name));
        return list;
    }();
    return kinds;
}

// The export's columns are followed by the storage classes of its two dates.
int storageClassColumn(int dateColumn)
{
    return int(csvColumnKinds().size()) + (csvColumnKinds()[dateColumn] == CsvColumn::optionalDate ? 1 : 0);
}

// The stored form "yyyy-MM-dd HH:mm:ss.SSS" of a real date and time becomes the export's form by
// moving its characters; every other form goes through the date as the record reads it.
void CsvStream::date(RowCursor &row, int column, bool required)
{
    // Only a text is looked at: reading a number as text would fail the row.
    const bool storedAsText = row.utf8(storageClassColumn(column)) == QByteArrayView("text");
    // For any other storage class the view stays empty, fails the length test and falls through to
    // the date reading below.
    const QByteArrayView s = storedAsText ? row.utf8(column) : QByteArrayView();
    if (s.size() == 23) {
        // Gives -1 as soon as a character is not a digit, which the range checks below then
        // reject, so no separate error is needed.
        const auto number = [&s](int from, int count) {
            int value = 0;
            for (int i = from; i < from + count; ++i) {
                if (s[i] < '0' || s[i] > '9')
                    return -1;
                value = value * 10 + (s[i] - '0');
            }
            return value;
        };
        const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
        const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
        const int millisecond = number(20, 3);
        // QDate accepts negative years, so `year >= 1` is what turns away the -1 of an unreadable
        // year. The validity checks keep a text such as 2026-02-30 from being copied as if it were
        // a date.
        if (s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' && s[16] == ':' && s[19] == '.' &&
            year >= 1 && QDate::isValid(year, month, day) &&
            QTime::isValid(hour, minute, second, millisecond)) {
            // 2026-03-05 14:07:09.123 becomes "2026-03-05T14:07:09.123Z": the first ten
            // characters, a T in place of the space, then the rest from index 11. The time is not
            // shifted, as the stored text already counts as UTC. Only digits and punctuation are
            // copied, so no quote needs doubling.
            m_buffer += '"';
            m_buffer += s.first(10);
            m_buffer += 'T';
            m_buffer += s.sliced(11);
            m_buffer += "Z\"";
            return;
        }
    }
    if (required)
        quoted(isoDate(row.date(column)).toLatin1());
    else
        quoted(isoDate(row.optionalDate(column).value_or(QDateTime())).toLatin1());
}

// A column's index here is its place in csvHeader and in the SELECT alike. The result tells only
// whether a full piece was handed on; a value that could not be read shows in row.hasError(),
// which streamRuns checks after each row.
bool CsvStream::appendRow(RowCursor &row)
{
    const QList<CsvColumn> &kinds = csvColumnKinds();
    for (int column = 0; column < kinds.size(); ++column) {
        separator(column);
        switch (kinds[column]) {
        case CsvColumn::requiredText:
            text(row.utf8(column));
            break;
        case CsvColumn::optionalText:
            text(row.optionalUtf8(column));
            break;
        case CsvColumn::requiredDate:
            date(row, column, true);
            break;
        case CsvColumn::optionalDate:
            date(row, column, false);
            break;
        case CsvColumn::optionalInteger:
            integer(row.optionalInteger(column));
            break;
        case CsvColumn::cost: {
            const std::optional<double> cost = row.optionalReal(column);
            quoted(cost ? doubleText(*cost).toLatin1() : QByteArray());
            break;
        }
        case CsvColumn::depth:
            integer(row.integer(column));
            break;
        }
    }
    m_buffer += '\n';
    // Pieces are cut only after a complete line. Below the threshold nothing is handed on and the
    // row counts as a success.
    return m_buffer.size() < pieceSize || hand();
}

const QString &csvSql()
{
    static const QString sql = [] {
        // A copy, so the replacement below leaves the shared heading list as it is. The expression
        // takes the place of errorMessage and keeps its index; the two typeof columns come last so
        // that they shift no export column.
        QStringList columns = RunRepository::csvHeader();
        // The error as the run's details show it, whole.
        columns.replace(columns.indexOf(QStringLiteral("errorMessage")),
                        QStringLiteral("coalesce(fullErrorMessage, errorMessage)"));
        return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
               QStringLiteral(", typeof(startedAt), typeof(completedAt) FROM runs "
                              "ORDER BY startedAt DESC");
    }();
    return sql;
}

// Reads every run, newest first, into `stream`. A failed hand-over stops the read and is left to
// the caller, which knows why.
Expected<void, DatabaseError> streamRuns(const DatabasePool &pool, CsvStream &stream)
{
    return pool.read([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        // The row callback can only say whether to go on, so the reason for stopping is kept out
        // here: `failure` for a bad row, `handed` for a refused piece.
        std::optional<DatabaseError> failure;
        bool handed = true;
        auto stepped = db.forEachRowCursor(csvSql(), {}, [&](RowCursor &row) {
            // Values are read by index alone, so the count has to be right first: 38 export
            // columns and two storage classes make 40.
            if (row.count() != csvColumnKinds().size() + 2) {
                failure =
                    DatabaseError::misuse(QStringLiteral("the export reads %1 columns").arg(row.count()));
                return false;
            }
            handed = stream.appendRow(row);
            // Tested before `handed`, so an unreadable value is reported even when the same row's
            // piece was refused.
            if (row.hasError()) {
                failure = row.error();
                return false;
            }
            return handed;
        });
        if (!stepped)
            return unexpected(std::move(stepped.error()));
        if (failure) {
            failure->sql = csvSql();
            return unexpected(std::move(*failure));
        }
        // Skipped after a refusal, so no further piece follows a refused one. The result of this
        // last hand-over is not returned; the caller learns of it from what its own flush callback
        // recorded.
        if (handed)
            stream.finish();
        return {};
    });
}

} // namespace

Expected<QByteArray, DatabaseError> RunRepository::runHistoryCSVData() const
{
    QByteArray csv;
    // Copies each piece, since the stream reuses its buffer, and never refuses one. The whole
    // export ends up in memory, unlike in writeRunHistoryCSV.
    CsvStream stream([&csv](QByteArrayView piece) {
        csv += piece;
        return true;
    });
    if (auto streamed = streamRuns(*m_pool, stream); !streamed)
        return unexpected(std::move(streamed.error()));
    return csv;
}

Expected<void, RunHistoryExportError> RunRepository::writeRunHistoryCSV(const QString &destinationPath) const
{
    const auto writeFailure = [&](const QString &reason) {
        return unexpected(RunHistoryExportError::write(
            QStringLiteral("Could not write %1: %2").arg(destinationPath, reason)));
    };
    PrivateFileReplacement file(destinationPath);
    // Opened before the database is read, so a destination that cannot be opened costs no query.
    if (auto opened = file.open(); !opened)
        return writeFailure(opened.error());
    std::optional<QString> written;
    // Returning false stops the read at the first failed write; the reason is kept in `written`,
    // because streamRuns does not report it.
    CsvStream stream([&](QByteArrayView piece) {
        auto step = file.write(piece);
        if (!step)
            written = step.error();
        return bool(step);
    });
    if (auto streamed = streamRuns(*m_pool, stream); !streamed)
        return unexpected(RunHistoryExportError::read(std::move(streamed.error())));
    // streamRuns succeeds even when a write failed, so this test has to come before the commit;
    // without it an incomplete export would be committed.
    if (written)
        return writeFailure(*written);
    if (auto committed = file.commit(); !committed)
        return writeFailure(committed.error());
    return {};
}
