#pragma once

#include "Models/AIBackend.h"
#include "Views/Style/ColorScheme.h"

#include <QColor>

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

// The provider marks shown beside AI profiles: PNG files among the application's resources under
// ProviderLogos/, each trimmed of its transparent margin, scaled to cover a square and kept in one
// process-wide cache. GUI thread only; no widgets.
namespace ProviderLogos {

// The edge of the logo square in the editor, and of the frame it is centred in.
inline constexpr qreal canvasSize = 34;
inline constexpr qreal frameSize = 38;

struct LogoFile {
    QString name;
    QString subdirectory;
};
// The file of a backend's logo (extension "png"); the two OpenAI-style backends share one.
LogoFile logoFile(AIBackend backend);

// "<subdirectory>/<name>.<extension>#<size rounded half away from zero>"; none for a size that is
// not finite or outside the integer range.
std::optional<QString> cacheKey(const QString &name, const QString &extension, const QString &subdirectory,
                                qreal size);

// The finished square logo of `size` logical pixels at `devicePixelRatio`, from the cache or made
// now; none (and nothing cached) when no file can be read.
std::optional<QImage> providerLogoImage(const QString &name, const QString &extension,
                                        const QString &subdirectory, qreal size,
                                        qreal devicePixelRatio = 1.0);
// The backend's logo at the editor's size; none when its file is missing.
std::optional<QImage> logoImage(AIBackend backend, qreal devicePixelRatio = 1.0);

// The resource at the top level, else in the subdirectory; none when neither exists or reads.
std::optional<QImage> loadBundleImage(const QString &name, const QString &extension,
                                      const QString &subdirectory);

// The bounding box of the pixels whose alpha is above 8, in the image's logical coordinates (rows
// from the first row of the pixel data). None when no pixel is visible or the image's layout keeps
// no readable alpha byte (only 8-bit ARGB32 and RGBA8888, premultiplied or not, are read).
std::optional<QRectF> visibleContentRect(const QImage &image);

// `image` drawn into a new square of `size` logical pixels: its visible content (the whole image
// when there is none to find) scaled to cover the square by the larger ratio and centred, so the
// longer side is cut equally at both ends.
QImage coverSquare(const QImage &image, qreal size, qreal devicePixelRatio = 1.0);

// What a logo's visible pixels average to, weighted by their opacity; none for a blank image.
std::optional<QColor> markColor(const QImage &logo);
// The tile a logo is shown on: the scheme's field colour, unless the mark would stand less than
// 3:1 against it (a dark mark in dark), then the other scheme's.
QColor tileColor(const QImage &logo, ColorScheme scheme);

// Whether the cache holds `key`; for tests.
bool isCached(const QString &key);

} // namespace ProviderLogos
