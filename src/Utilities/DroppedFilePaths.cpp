#include "Utilities/DroppedFilePaths.h"

#include "Utilities/UnicodeText.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace DroppedFilePaths {

namespace {

std::optional<QString> pathOfFileURL(const QUrl &url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return url.path(QUrl::FullyDecoded);
}

} // namespace

QStringList filePathsFromText(const QString &text)
{
    // Line feed, vertical tab, form feed, carriage return, NEL, line and paragraph separators, NUL.
    static const QRegularExpression lineBreaks(
        QStringLiteral("[\\x{0}\\n\\x{0B}\\x{0C}\\r\\x{85}\\x{2028}\\x{2029}]"));
    QStringList paths;
    for (const QString &piece : text.split(lineBreaks, Qt::SkipEmptyParts)) {
        const QString line = UnicodeText::trimmed(piece);
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('/'))) {
            paths.append(line);
            continue;
        }
        if (const auto path = pathOfFileURL(QUrl(line, QUrl::StrictMode)))
            paths.append(*path);
    }
    return paths;
}

QStringList filePathsFromDroppedValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QStringList>()) {
        QStringList paths;
        for (const QString &entry : value.toStringList()) {
            if (!UnicodeText::trimmed(entry).isEmpty())
                paths.append(entry);
        }
        return paths;
    }
    if (type == QMetaType::fromType<QList<QUrl>>()) {
        QStringList paths;
        for (const QUrl &url : value.value<QList<QUrl>>()) {
            if (const auto path = pathOfFileURL(url))
                paths.append(*path);
        }
        return paths;
    }
    if (type == QMetaType::fromType<QVariantList>()) {
        QStringList paths;
        for (const QVariant &element : value.toList())
            paths.append(filePathsFromDroppedValue(element));
        return paths;
    }
    if (type == QMetaType::fromType<QString>()) {
        const QString text = value.toString();
        if (!UnicodeText::trimmed(text).isEmpty())
            return filePathsFromText(text);
        return {};
    }
    if (type == QMetaType::fromType<QUrl>()) {
        if (const auto path = pathOfFileURL(value.toUrl()))
            return {*path};
        return {};
    }
    if (type == QMetaType::fromType<QByteArray>()) {
        // Property lists have no counterpart here; bytes are read as UTF-8 text.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(value.toByteArray());
        if (decoder.hasError())
            return {};
        return filePathsFromText(text);
    }
    return {};
}

QStringList filePathsFromMimeData(const QMimeData &data)
{
    if (data.hasUrls()) {
        QStringList paths;
        for (const QUrl &url : data.urls()) {
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
        }
        return paths;
    }
    if (data.hasText())
        return filePathsFromDroppedValue(data.text());
    return {};
}

bool mayCarryFiles(const QMimeData &data)
{
    if (data.hasUrls())
        return true;
    return data.hasText() && !filePathsFromText(data.text()).isEmpty();
}

} // namespace DroppedFilePaths
