/*
 * Maps an artifact to what its card shows and offers, and carries out the file actions. A
 * citation's address goes through two stages: targetURL parses the metadata for display, and
 * linkURL narrows that result to what may be opened. The actions function picks file buttons or a
 * link, and openArtifactFile checks the file again at click time, since its permissions may have
 * changed since the card was built. The thumbnail functions supply a cache key and a decoded,
 * bounded image. Nothing here keeps state between calls.
 */
#include "Views/RunHistory/RunArtifactPresentation.h"

#include "Views/Presenters/UrlOpener.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace RunArtifactPresentation {

KindBadge kindBadge(RunArtifactKind kind)
{
    switch (kind) {
    case RunArtifactKind::image:
        return {QStringLiteral("photo"), ThemeColor::green, label(kind)};
    case RunArtifactKind::file:
        return {QStringLiteral("doc"), ThemeColor::blue, label(kind)};
    case RunArtifactKind::logs:
        return {QStringLiteral("terminal"), ThemeColor::purple, label(kind)};
    case RunArtifactKind::citation:
        return {QStringLiteral("link"), ThemeColor::orange, label(kind)};
    }
    // Reached only for a value outside the enumerators; it is drawn like a file.
    return {QStringLiteral("doc"), ThemeColor::blue, label(kind)};
}

qreal previewHeight(RunArtifactKind kind)
{
    return kind == RunArtifactKind::image ? imagePreviewHeight : otherPreviewHeight;
}

std::optional<QUrl> targetURL(const RunArtifact &artifact)
{
    if (artifact.kind != RunArtifactKind::citation || !artifact.metadataJson)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(artifact.metadataJson->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue url = document.object().value(QStringLiteral("url"));
    if (!url.isString())
        return std::nullopt;
    // Strict parsing rejects a malformed address instead of repairing it, and the subtitle then
    // falls back to the source type.
    const QUrl parsed(url.toString(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isEmpty())
        return std::nullopt;
    return parsed;
}

std::optional<QUrl> linkURL(const RunArtifact &artifact)
{
    auto url = targetURL(artifact);
    if (!url)
        return std::nullopt;
    const QString scheme = url->scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url->host().isEmpty())
        return std::nullopt;
    return url;
}

QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString artifactSubtitle(const RunArtifact &artifact)
{
    switch (artifact.kind) {
    case RunArtifactKind::image:
    case RunArtifactKind::file: {
        const QString type = artifact.contentType.value_or(label(artifact.kind));
        // A size of zero or less counts as unknown and gives way to the source type. With a
        // content type of "image/png" and 2,500,000 bytes, an English locale shows "image/png ·
        // 2.5 MB".
        const QString detail = artifact.sizeBytes >= 1 ? sizeText(artifact.sizeBytes) : artifact.sourceType;
        return type + QStringLiteral(" \u00B7 ") + detail;
    }
    case RunArtifactKind::logs:
        return artifact.sizeBytes > 0 ? sizeText(artifact.sizeBytes) : artifact.sourceType;
    case RunArtifactKind::citation:
        if (const auto url = targetURL(artifact))
            return url->toString(QUrl::FullyEncoded);
        return artifact.sourceType;
    }
    return artifact.sourceType;
}

Actions actions(const RunArtifact &artifact)
{
    // A stored path wins for every kind, so a citation that has one gets file buttons and no link.
    if (artifact.storedPath)
        return {true, std::nullopt};
    return {false, linkURL(artifact)};
}

bool mayRunWhenOpened(const QString &path)
{
    const QFileInfo info(path);
    // Launchers are matched by suffix alone, in any letter case, before the execute bits are
    // looked at and even if the file does not exist.
    if (info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        return true;
    const auto executeBits =
        QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    // The isFile test matters because directories usually carry execute bits too, where they mean
    // permission to enter.
    return info.isFile() && (info.permissions() & executeBits);
}

void openArtifactFile(const QString &path, UrlOpener &opener)
{
    if (mayRunWhenOpened(path)) {
        openArtifactFolder(path, opener);
        return;
    }
    opener.openUrl(QUrl::fromLocalFile(path));
}

void openArtifactFolder(const QString &path, UrlOpener &opener)
{
    opener.openUrl(QUrl::fromLocalFile(path).adjusted(QUrl::RemoveFilename));
}

QString artifactThumbnailCacheKey(const QString &path)
{
    const QFileInfo info(path);
    double seconds = 0;
    qint64 size = 0;
    if (info.exists()) {
        const QDateTime modified = info.fileTime(QFileDevice::FileModificationTime);
        if (modified.isValid())
            seconds = double(modified.toMSecsSinceEpoch()) / 1000.0;
        size = info.size();
    }
    // The shortest digits that still identify the value: 1,700,000,000,500 ms gives
    // "1700000000.5". Whole seconds come out without a point, so ".0" is added below to keep one
    // form of key.
    QString time = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
    if (!time.contains(u'.'))
        time += QStringLiteral(".0");
    return path + u'|' + time + u'|' + QString::number(size);
}

std::optional<QImage> makeArtifactThumbnail(const QString &path, int maxPixelSize)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead() || maxPixelSize <= 0)
        return std::nullopt;
    const QSize size = reader.size();
    // Scaling while reading avoids a full-size result: 4000 by 3000 becomes 360 by 270 at a limit
    // of 360. The bounding box is square, so a later quarter turn by the auto-transform still
    // fits. Smaller images are not enlarged.
    if (size.isValid() && (size.width() > maxPixelSize || size.height() > maxPixelSize))
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches images whose size the reader could not tell before decoding.
    if (image.width() > maxPixelSize || image.height() > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace RunArtifactPresentation
