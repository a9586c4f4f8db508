/*
 * Turns a backend into a finished square logo: its file is named, the cache is asked, and on a
 * miss the image is loaded, trimmed to its visible content, scaled and stored. Only finished
 * squares are stored, so a missing file is looked for again on each request. The tile colour is
 * worked out separately from the average colour of a logo. The cache is shared without a lock, so
 * the callers have to stay on one thread.
 */
#include "Views/Style/ProviderLogos.h"

#include "Views/Style/ContrastRatio.h"
#include "Views/Style/Theme.h"

#include <QFile>
#include <QHash>
#include <QPainter>

#include <cmath>
#include <limits>

namespace ProviderLogos {

namespace {

// Filled on first use; only successful results, never replaced or removed.
QHash<QString, QImage> &providerLogoCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

std::optional<QImage> readResource(const QString &path)
{
    if (!QFile::exists(path))
        return std::nullopt;
    // A file that exists but cannot be decoded gives a null image, which counts as not found.
    QImage image(path);
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

LogoFile logoFile(AIBackend backend)
{
    switch (backend) {
    case AIBackend::claudeCLI:
        return {QStringLiteral("ClaudeIcon-Rounded"),
                QStringLiteral("ProviderLogos/Anthropic/Anthropic logos/Claude logos/4 Claude icon/PNG")};
    case AIBackend::codexCLI:
    case AIBackend::openAICompatibleAPI:
        return {QStringLiteral("OpenAI-black-monoblossom"), QStringLiteral("ProviderLogos/OpenAI/PNGs")};
    case AIBackend::geminiCLI:
        return {QStringLiteral("gemini-icon"), QStringLiteral("ProviderLogos/Gemini")};
    case AIBackend::opencodeCLI:
        return {QStringLiteral("opencode-logo-dark"), QStringLiteral("ProviderLogos/OpenCode/Logo")};
    }
    return {};
}

std::optional<QString> cacheKey(const QString &name, const QString &extension, const QString &subdirectory,
                                qreal size)
{
    // Has to come first: comparisons with NaN are false, so NaN would slip through the range check
    // below.
    if (!std::isfinite(size))
        return std::nullopt;
    const double rounded = std::round(size); // halves away from zero
    // Compared as doubles, before the conversion to an integer, because converting an out-of-range
    // double is undefined.
    if (rounded < double(std::numeric_limits<int>::min()) ||
        rounded > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    // The Gemini logo at size 34 gets "ProviderLogos/Gemini/gemini-icon.png#34". A size of 33.5
    // rounds to 34 as well, so both share one entry.
    return subdirectory + QLatin1Char('/') + name + QLatin1Char('.') + extension + QLatin1Char('#') +
           QString::number(qint64(rounded));
}

std::optional<QImage> loadBundleImage(const QString &name, const QString &extension,
                                      const QString &subdirectory)
{
    const QString file = name + QLatin1Char('.') + extension;
    // A readable file at the top level wins over one of the same name in the subdirectory.
    if (auto topLevel = readResource(QStringLiteral(":/") + file))
        return topLevel;
    return readResource(QStringLiteral(":/") + subdirectory + QLatin1Char('/') + file);
}

std::optional<QRectF> visibleContentRect(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    int alphaByte = -1; // byte of the alpha value within a 4-byte pixel, for the byte-ordered layout
    bool readsQRgb = false;
    switch (image.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // These formats store each pixel as one native 32-bit value, so qAlpha finds the alpha
        // whatever the machine's byte order. The RGBA8888 formats fix the order of the bytes
        // instead, with alpha as the fourth.
        readsQRgb = true;
        break;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        alphaByte = 3;
        break;
    default:
        return std::nullopt;
    }
    const int width = image.width();
    const int height = image.height();
    // The bounds start inverted, so the first visible pixel sets all four; a maxX still at -1
    // afterwards means that none was found.
    int minX = width, minY = height, maxX = -1, maxY = -1;
    for (int y = 0; y < height; ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const int alpha =
                readsQRgb ? qAlpha(reinterpret_cast<const QRgb *>(row)[x]) : row[x * 4 + alphaByte];
            if (alpha > 8) {
                minX = qMin(minX, x);
                maxX = qMax(maxX, x);
                minY = qMin(minY, y);
                maxY = qMax(maxY, y);
            }
        }
    }
    if (maxX < 0)
        return std::nullopt;
    const QSizeF points = image.deviceIndependentSize();
    const qreal sx = points.width() / width;
    const qreal sy = points.height() / height;
    // The maxima are inclusive, hence the + 1: columns 10 to 19 are 10 pixels wide, and at a
    // device pixel ratio of 2 that gives a left edge of 5 and a width of 5.
    return QRectF(minX * sx, minY * sy, (maxX - minX + 1) * sx, (maxY - minY + 1) * sy);
}

QImage coverSquare(const QImage &image, qreal size, qreal devicePixelRatio)
{
    const QRectF source =
        visibleContentRect(image).value_or(QRectF(QPointF(0, 0), image.deviceIndependentSize()));
    // For content of 200 by 100 and a size of 34 the ratios are 0.17 and 0.34. The larger makes it
    // 68 by 34, placed at x = -17, so 17 is cut from each side.
    const qreal scale = qMax(size / source.width(), size / source.height());
    const QSizeF destinationSize(source.width() * scale, source.height() * scale);
    const QRectF destination(
        QPointF((size - destinationSize.width()) / 2, (size - destinationSize.height()) / 2),
        destinationSize);

    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QImage square(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is created, so that drawing happens in logical units: at a ratio of
    // 1.5 a size of 34 covers all 51 pixels.
    square.setDevicePixelRatio(devicePixelRatio);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The source rectangle is in the image's logical coordinates; drawImage takes pixels.
    const qreal ratio = image.devicePixelRatio();
    const QRectF sourcePixels(source.x() * ratio, source.y() * ratio, source.width() * ratio,
                              source.height() * ratio);
    painter.drawImage(destination, image, sourcePixels);
    painter.end();
    return square;
}

std::optional<QImage> providerLogoImage(const QString &name, const QString &extension,
                                        const QString &subdirectory, qreal size, qreal devicePixelRatio)
{
    // A size without a key ends the request before any file is read. The finished key ends in
    // "#34" at a ratio of 1 and in "#34@2" at a ratio of 2.
    std::optional<QString> key = cacheKey(name, extension, subdirectory, size);
    if (!key)
        return std::nullopt;
    // The key names the size as the logo files are asked for; a sharper copy for a denser screen
    // is an entry of its own.
    if (devicePixelRatio != 1.0)
        *key += QStringLiteral("@") + QString::number(devicePixelRatio);
    QHash<QString, QImage> &cache = providerLogoCache();
    if (const auto found = cache.constFind(*key); found != cache.constEnd())
        return *found;
    const std::optional<QImage> loaded = loadBundleImage(name, extension, subdirectory);
    if (!loaded)
        return std::nullopt;
    const QImage logo = coverSquare(*loaded, size, devicePixelRatio);
    // Stored only after loading succeeded, which keeps failures out of the cache.
    cache.insert(*key, logo);
    return logo;
}

std::optional<QImage> logoImage(AIBackend backend, qreal devicePixelRatio)
{
    const LogoFile file = logoFile(backend);
    return providerLogoImage(file.name, QStringLiteral("png"), file.subdirectory, canvasSize,
                             devicePixelRatio);
}

std::optional<QColor> markColor(const QImage &logo)
{
    // The conversion also undoes premultiplication; otherwise the alpha would be counted twice and
    // soft edges would darken the average.
    const QImage pixels = logo.convertToFormat(QImage::Format_ARGB32);
    double red = 0, green = 0, blue = 0, weight = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // An opaque black pixel and a half-transparent white one average to 127.5 / 1.5 = 85,
            // not 127, and fully transparent pixels add nothing.
            const double alpha = qAlpha(line[x]) / 255.0;
            red += qRed(line[x]) * alpha;
            green += qGreen(line[x]) * alpha;
            blue += qBlue(line[x]) * alpha;
            weight += alpha;
        }
    }
    // A blank or null image has no weight to divide by.
    if (weight <= 0)
        return std::nullopt;
    return QColor(qRound(red / weight), qRound(green / weight), qRound(blue / weight));
}

QColor tileColor(const QImage &logo, ColorScheme scheme)
{
    const QColor own = Theme::color(scheme, ThemeColor::controlBackground);
    const std::optional<QColor> mark = markColor(logo);
    // A logo without a visible mark keeps the scheme's own tile. The ratio runs from 1 for equal
    // colours to 21 for black on white.
    if (!mark || contrastRatio(*mark, own) >= 3.0)
        return own;
    const ColorScheme other = scheme == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark;
    return Theme::color(other, ThemeColor::controlBackground);
}

bool isCached(const QString &key)
{
    // Needs the complete key, including the "@" part of an entry made for a ratio other than 1.
    return providerLogoCache().contains(key);
}

} // namespace ProviderLogos
