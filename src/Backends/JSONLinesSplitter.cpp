#include "Backends/CLIOutputParsers.h"

#include "Backends/EventArrayText.h"
#include "Backends/JSONFieldReaders.h"
#include "Utilities/UnicodeText.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringEncoder>
#include <QStringList>

namespace {

// LF, VT, FF and CR: JSON escapes them inside strings, so they always end a line.
bool isControlLineBreak(char16_t c)
{
    return c >= 0x0A && c <= 0x0D;
}

// NEL, LS and PS: JSON writers (serde_json, JSON.stringify) leave them raw inside strings, where
// they belong to an event's text; only between events do they end a line.
bool isUnicodeLineBreak(char16_t c)
{
    return c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The end of the line starting at `start`. Strings are passed over in a loop of their own, which
// looks for little more than their closing quote.
qsizetype lineEnd(const QChar *text, qsizetype start, qsizetype length)
{
    const char16_t *const units = reinterpret_cast<const char16_t *>(text);
    qsizetype i = start;
    while (i < length) {
        const char16_t c = units[i];
        if (isControlLineBreak(c) || isUnicodeLineBreak(c))
            return i;
        ++i;
        if (c != u'"')
            continue;
        while (i < length) {
            const char16_t inString = units[i];
            if (isControlLineBreak(inString))
                return i;
            ++i;
            if (inString == u'"')
                break;
            // The unit after a backslash is escaped, yet a line break there still ends the line.
            if (inString == u'\\' && i < length) {
                if (isControlLineBreak(units[i]))
                    return i;
                ++i;
            }
        }
    }
    return length;
}

} // namespace

NormalizedCLIResult splitJSONLines(const QString &output, const QString &tool, JSONLinesEventReader &reader)
{
    // A line in the common form is read where it stands; any other is encoded into one reused
    // buffer and parsed from there: no copy of the whole output, no allocation per line. The
    // events' own text goes straight into the array text.
    QStringEncoder encoder(QStringEncoder::Utf8);
    QByteArray line;
    EventArrayText eventsText(output.size());
    qsizetype events = 0;
    QStringList lineErrors;
    bool anyLine = false;
    JSONLineScan scan;
    const bool scans = reader.readsScannedEvents();

    const QChar *const begin = output.constData();
    const qsizetype length = output.size();
    qsizetype start = 0;
    while (start <= length) {
        const qsizetype end = lineEnd(begin, start, length);
        const QStringView raw(begin + start, end - start);
        // A CR LF pair splits twice; the empty piece between is dropped like every empty line.
        start = end + 1;
        if (raw.isEmpty())
            continue;
        anyLine = true;
        const QStringView trimmed = raw.trimmed();
        if (trimmed.isEmpty())
            continue;

        if (scans && scan.read(trimmed)) {
            eventsText.append(scan);
            ++events;
            reader.readScannedEvent(ScannedObject(scan, 0));
            continue;
        }
        line.resize(encoder.requiredSpace(trimmed.size()));
        line.resize(encoder.appendToBuffer(line.data(), trimmed) - line.constData());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError) {
            lineErrors.append(error.errorString());
        } else if (!document.isObject()) {
            lineErrors.append(QStringLiteral("Line was not a JSON object: ") +
                              UnicodeText::graphemePrefix(trimmed, 80));
        } else {
            const QJsonObject event = document.object();
            eventsText.append(event);
            ++events;
            reader.readEvent(event);
        }
    }

    if (!anyLine)
        return NormalizedCLIResult::failed(output, QStringLiteral("Empty %1 JSONL output.").arg(tool));
    if (events == 0) {
        if (!lineErrors.isEmpty())
            return NormalizedCLIResult::failed(output, lineErrors.first());
        return NormalizedCLIResult::failed(output, QStringLiteral("No parseable %1 JSONL events.").arg(tool));
    }
    const CLIJsonParseStatus lineStatus =
        lineErrors.isEmpty() ? CLIJsonParseStatus::success : CLIJsonParseStatus::partial;
    const std::optional<QString> joinedErrors =
        lineErrors.isEmpty() ? std::nullopt : std::optional<QString>(lineErrors.join(u'\n'));
    return reader.finish(lineStatus, joinedErrors, output, eventsText.take());
}

NormalizedCLIResult readJSONLinesEvents(const QJsonArray &events, JSONLinesEventReader &reader,
                                        CLIJsonParseStatus lineStatus,
                                        const std::optional<QString> &lineErrors, const QString &rawOutput)
{
    for (const QJsonValue &event : events)
        reader.readEvent(event.toObject());
    return reader.finish(lineStatus, lineErrors, rawOutput,
                         JSONFields::rawJSONText(events).value_or(QString()));
}
