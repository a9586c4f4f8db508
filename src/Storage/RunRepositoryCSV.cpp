// The run-history CSV export of RunRepository.
#include "Storage/RunRepository.h"

#include "Storage/Sql/RecordOperations.h"
#include "Utilities/WholeFileReplacement.h"

#include <QStringEncoder>

#include <charconv>

namespace {

QString text(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

QString integer(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QString();
}

// The shortest text that reads back as the same double, with ".0" added to whole numbers, so that
// 2 reads "2.0" and 0.00005 reads "5e-05".
QString doubleText(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return QString::number(value, 'g', 17);
    QString result = QString::fromLatin1(buffer, end - buffer);
    if (!result.contains(QLatin1Char('.')) && !result.contains(QLatin1Char('e')) &&
        !result.contains(QLatin1String("inf")) && !result.contains(QLatin1String("nan")))
        result += QLatin1String(".0");
    return result;
}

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
    if (!date.isValid())
        return QString();
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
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
        csv.resize(start + encoder.requiredSpace(value.size()));
        char *end = encoder.appendToBuffer(csv.data() + start, value);
        csv.truncate(end - csv.constData());
    } else {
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

QByteArray headerLine()
{
    return RunRepository::csvHeader().join(QLatin1Char(',')).toUtf8() + '\n';
}

} // namespace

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
        text(r.errorMessage),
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
    QStringEncoder encoder(QStringEncoder::Utf8);
    QByteArray csv = headerLine();
    for (const RunRecord &record : records)
        appendLine(csv, record, encoder);
    return QString::fromUtf8(csv);
}

Expected<QByteArray, DatabaseError> RunRepository::runHistoryCSVData() const
{
    // The same text as exportRunsCSV over every record, newest first, built while the rows are
    // stepped so the whole history is never held twice.
    const QString sql = QStringLiteral("SELECT * FROM runs ORDER BY startedAt DESC");
    return m_pool->read([&](DatabaseConnection &db) -> Expected<QByteArray, DatabaseError> {
        QStringEncoder encoder(QStringEncoder::Utf8);
        QByteArray csv = headerLine();
        std::optional<DatabaseError> failure;
        auto stepped = db.forEachRow(sql, {}, [&](const Row &row) {
            auto record = RunRecord::decode(row);
            if (!record) {
                failure = std::move(record.error());
                return false;
            }
            appendLine(csv, *record, encoder);
            return true;
        });
        if (!stepped)
            return unexpected(std::move(stepped.error()));
        if (failure) {
            failure->sql = sql;
            return unexpected(std::move(*failure));
        }
        return csv;
    });
}

Expected<void, RunHistoryExportError> RunRepository::writeRunHistoryCSV(const QString &destinationPath) const
{
    auto data = runHistoryCSVData();
    if (!data)
        return unexpected(RunHistoryExportError::read(std::move(data.error())));
    if (auto written = WholeFileReplacement::replace(destinationPath, *data); !written)
        return unexpected(RunHistoryExportError::write(
            QStringLiteral("Could not write %1: %2").arg(destinationPath, written.error())));
    return {};
}
