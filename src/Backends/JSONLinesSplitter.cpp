#include "Backends/CLIOutputParsers.h"

#include "Utilities/UnicodeText.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

namespace {

bool isAsciiBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Length of the line break that starts at `p`, or 0. Line breaks in UTF-8: LF, VT, FF, CR (a CR LF
// pair splits twice, which only adds an empty line), U+0085 (C2 85), U+2028 and U+2029 (E2 80 A8/A9).
qsizetype lineBreakAt(const char *p, const char *end)
{
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x0A && c <= 0x0D)
        return 1;
    if (c == 0xC2 && end - p >= 2 && static_cast<unsigned char>(p[1]) == 0x85)
        return 2;
    if (c == 0xE2 && end - p >= 3 && static_cast<unsigned char>(p[1]) == 0x80
        && (static_cast<unsigned char>(p[2]) == 0xA8 || static_cast<unsigned char>(p[2]) == 0xA9))
        return 3;
    return 0;
}

} // namespace

NormalizedCLIResult splitJSONLines(const QString &output, const QString &tool, JSONLinesEventReader &reader)
{
    // One UTF-8 copy of the whole output; every line is parsed in place from it.
    QByteArray utf8 = output.toUtf8();
    const char *const begin = utf8.constData();
    const char *const end = begin + utf8.size();

    // The events as one array text, written as they are read; compact text is rarely longer than
    // the lines it came from.
    QByteArray eventsText;
    eventsText.reserve(utf8.size() + 2);
    eventsText.append('[');
    qsizetype events = 0;
    QStringList lineErrors;
    bool anyLine = false;

    const char *lineStart = begin;
    const char *p = begin;
    while (lineStart) {
        const char *first = lineStart;
        const char *last = end;
        lineStart = nullptr;
        for (; p < end; ++p) {
            if (const qsizetype breakLength = lineBreakAt(p, end)) {
                last = p;
                p += breakLength;
                lineStart = p;
                break;
            }
        }
        if (first == last)
            continue;
        anyLine = true;

        while (first < last && isAsciiBlank(*first))
            ++first;
        while (last > first && isAsciiBlank(last[-1]))
            --last;
        if (first == last)
            continue;
        QByteArray line = QByteArray::fromRawData(first, last - first);
        if (static_cast<unsigned char>(*first) >= 0x80 || static_cast<unsigned char>(last[-1]) >= 0x80) {
            // Unicode blanks (no-break space, ideographic space…) at either end: the rare slow path.
            line = QString::fromUtf8(line).trimmed().toUtf8();
            if (line.isEmpty())
                continue;
        }

        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError) {
            lineErrors.append(error.errorString());
        } else if (!document.isObject()) {
            const QString text = QString::fromUtf8(line);
            lineErrors.append(QStringLiteral("Line was not a JSON object: ") + UnicodeText::graphemePrefix(text, 80));
        } else {
            const QJsonObject event = document.object();
            if (events++ > 0)
                eventsText.append(',');
            eventsText.append(QJsonDocument(event).toJson(QJsonDocument::Compact));
            reader.readEvent(event);
        }
    }

    if (!anyLine)
        return NormalizedCLIResult::failed(output, QStringLiteral("Empty %1 JSONL output.").arg(tool));
    utf8 = QByteArray();
    if (events == 0) {
        if (!lineErrors.isEmpty())
            return NormalizedCLIResult::failed(output, lineErrors.first());
        return NormalizedCLIResult::failed(output, QStringLiteral("No parseable %1 JSONL events.").arg(tool));
    }
    const CLIJsonParseStatus lineStatus = lineErrors.isEmpty() ? CLIJsonParseStatus::success : CLIJsonParseStatus::partial;
    const std::optional<QString> joinedErrors =
        lineErrors.isEmpty() ? std::nullopt : std::optional<QString>(lineErrors.join(u'\n'));
    eventsText.append(']');
    QString eventsString = QString::fromUtf8(eventsText);
    eventsText = QByteArray();
    return reader.finish(lineStatus, joinedErrors, output, std::move(eventsString));
}
