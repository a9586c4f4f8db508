/*
 * Sorts what a drop or paste delivers into a Reading of accepted paths and refused entries, both
 * in input order. readMimeData hands URLs to readURL, or plain text to readDroppedValue, which
 * picks a reader by the value's type and calls itself for nested lists. Text is split by readText,
 * and each line goes to readPath or readURL. Every accepted path passes through readPath, so
 * pathProblem is the one gate for paths. The filePaths functions run the same readers and drop the
 * refusals.
 */
#include "Utilities/DroppedFilePaths.h"

#include "Utilities/UnicodeText.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace DroppedFilePaths {

namespace {

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

bool hasControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), isControl);
}

// Why `path` is no absolute local path, or nothing when it is one.
std::optional<QString> pathProblem(const QString &path)
{
    // Tested first because an empty path would also fail the next test and get a less exact
    // reason.
    if (path.isEmpty())
        return QStringLiteral("is empty");
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("is not an absolute path");
    if (hasControl(path))
        return QStringLiteral("holds a control character");
    return std::nullopt;
}

// `path` is judged and stored, while `entry` is the text as delivered, quoted when the path is
// refused.
void readPath(const QString &path, const QString &entry, Reading &reading)
{
    if (const auto problem = pathProblem(path))
        reading.refused.append(RefusedEntry{entry, *problem});
    else
        reading.paths.append(path);
}

// A file URL gives its path or a refusal; any other URL nothing.
void readURL(const QUrl &url, const QString &entry, Reading &reading)
{
    // Tested before validity, so ordinary prose, which has no file scheme, is skipped instead of
    // refused.
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return;
    if (!url.isValid()) {
        reading.refused.append(RefusedEntry{entry, QStringLiteral("is not a valid file URL")});
        return;
    }
    const QString host = url.host(QUrl::FullyDecoded);
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
        reading.refused.append(RefusedEntry{entry, QStringLiteral("names a file on another computer")});
        return;
    }
    if (url.hasQuery() || url.hasFragment()) {
        reading.refused.append(RefusedEntry{entry, QStringLiteral("is not a plain file URL")});
        return;
    }
    // Decoding comes before the checks, so "%20" becomes a space and a hidden "%0A" becomes a line
    // feed that pathProblem refuses.
    readPath(url.path(QUrl::FullyDecoded), entry, reading);
}

void append(Reading &into, const Reading &from)
{
    into.paths.append(from.paths);
    into.refused.append(from.refused);
}

QString shown(const QString &entry)
{
    QString text;
    for (const QChar c : entry) {
        if (isControl(c))
            text += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            text += c;
    }
    // The limit counts the escaped text; a longer one becomes 120 characters plus the ellipsis.
    constexpr qsizetype longest = 120;
    if (text.size() > longest)
        text = text.left(longest) + QChar(0x2026);
    return text;
}

} // namespace

Reading readText(const QString &text)
{
    // Line feed, vertical tab, form feed, carriage return, NEL, line and paragraph separators, NUL.
    static const QRegularExpression lineBreaks(
        QStringLiteral("[\\x{0}\\n\\x{0B}\\x{0C}\\r\\x{85}\\x{2028}\\x{2029}]"));
    Reading reading;
    // Skipping empty parts also drops the empty piece between the two characters of a CRLF.
    for (const QString &piece : text.split(lineBreaks, Qt::SkipEmptyParts)) {
        const QString line = UnicodeText::trimmed(piece);
        if (line.isEmpty())
            continue;
        // A plain path is taken literally, so "/tmp/a%20b" keeps its percent sign, while a URL is
        // decoded.
        if (line.startsWith(QLatin1Char('/')))
            readPath(line, line, reading);
        else
            readURL(QUrl(line, QUrl::StrictMode), line, reading);
    }
    return reading;
}

Reading readDroppedValue(const QVariant &value)
{
    Reading reading;
    if (!value.isValid() || value.isNull())
        return reading;
    const QMetaType type = value.metaType();
    // Types are compared exactly because QVariant also converts: a QString would pass as a
    // one-entry string list and never be split into lines.
    if (type == QMetaType::fromType<QStringList>()) {
        for (const QString &entry : value.toStringList()) {
            // Trimming only decides whether the entry is blank. The entry itself is kept
            // untrimmed, since spaces can belong to a file name.
            if (!UnicodeText::trimmed(entry).isEmpty())
                readPath(entry, entry, reading);
        }
    } else if (type == QMetaType::fromType<QList<QUrl>>()) {
        for (const QUrl &url : value.value<QList<QUrl>>())
            readURL(url, url.toDisplayString(), reading);
    } else if (type == QMetaType::fromType<QVariantList>()) {
        for (const QVariant &element : value.toList())
            append(reading, readDroppedValue(element));
    } else if (type == QMetaType::fromType<QString>()) {
        const QString text = value.toString();
        if (!UnicodeText::trimmed(text).isEmpty())
            reading = readText(text);
    } else if (type == QMetaType::fromType<QUrl>()) {
        readURL(value.toUrl(), value.toUrl().toDisplayString(), reading);
    } else if (type == QMetaType::fromType<QByteArray>()) {
        // Property lists have no counterpart here; bytes are read as UTF-8 text.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(value.toByteArray());
        // The decoder does its work when its result becomes a QString, so the error state means
        // something only after that. An error drops the whole text, not just one line.
        if (!decoder.hasError())
            reading = readText(text);
    }
    return reading;
}

Reading readMimeData(const QMimeData &data)
{
    // URLs win over text, even when none of them gives a path; a source that offers both forms
    // would otherwise have its files listed twice.
    if (data.hasUrls()) {
        Reading reading;
        for (const QUrl &url : data.urls())
            readURL(url, url.toDisplayString(), reading);
        return reading;
    }
    if (data.hasText())
        return readDroppedValue(data.text());
    return {};
}

QString refusalMessage(const QList<RefusedEntry> &refused)
{
    QStringList parts;
    // Both values go into one arg() call, so a "%2" inside an entry is not mistaken for a
    // placeholder.
    for (const RefusedEntry &entry : refused)
        parts.append(QStringLiteral("\u201C%1\u201D %2").arg(shown(entry.entry), entry.reason));
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("Not added: ") + parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

QStringList filePathsFromText(const QString &text)
{
    return readText(text).paths;
}

QStringList filePathsFromDroppedValue(const QVariant &value)
{
    return readDroppedValue(value).paths;
}

QStringList filePathsFromMimeData(const QMimeData &data)
{
    return readMimeData(data).paths;
}

bool mayCarryFiles(const QMimeData &data)
{
    if (data.hasUrls())
        return true;
    if (!data.hasText())
        return false;
    // Refusals count too, so that the drop is let through and its reasons can be shown.
    const Reading reading = readText(data.text());
    return !reading.paths.isEmpty() || !reading.refused.isEmpty();
}

} // namespace DroppedFilePaths
