#include "Backends/CLIOutputParsers.h"

#include "Backends/EventArrayText.h"
#include "Utilities/UnicodeText.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringEncoder>
#include <QStringList>

namespace {

bool isLineBreak(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

NormalizedCLIResult splitJSONLines(const QString &output, const QString &tool, JSONLinesEventReader &reader)
{
    // Each line is encoded into one reused buffer and parsed from there: no copy of the whole
    // output, no allocation per line. The events' own text goes straight into the array text.
    QStringEncoder encoder(QStringEncoder::Utf8);
    QByteArray line;
    EventArrayText eventsText(output.size());
    qsizetype events = 0;
    QStringList lineErrors;
    bool anyLine = false;

    const QChar *const begin = output.constData();
    const qsizetype length = output.size();
    qsizetype start = 0;
    while (start <= length) {
        qsizetype end = start;
        while (end < length && !isLineBreak(begin[end].unicode()))
            ++end;
        const QStringView raw(begin + start, end - start);
        // A CR LF pair splits twice; the empty piece between is dropped like every empty line.
        start = end + 1;
        if (raw.isEmpty())
            continue;
        anyLine = true;
        const QStringView trimmed = raw.trimmed();
        if (trimmed.isEmpty())
            continue;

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
