/*
 * Renders SVG resources into pixmaps at the screen's resolution, and recolours them on request by
 * using the rendered image as a mask. A null pixmap stands for every failure and passes through
 * the recolouring unchanged. Nothing is cached, so each call reads and renders the asset again.
 */
#include "Views/Style/NamedImages.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

QString assetPath(const QString &name)
{
    return QStringLiteral(":/images/%1.svg").arg(name);
}

} // namespace

namespace NamedImages {

bool contains(const QString &name)
{
    return !name.isEmpty() && QFile::exists(assetPath(name));
}

QPixmap pixmap(const QString &name, const QSizeF &size, qreal devicePixelRatio)
{
    if (!contains(name) || size.isEmpty())
        return {};
    QSvgRenderer renderer(assetPath(name));
    if (!renderer.isValid())
        return {};
    QSizeF fitted = renderer.defaultSize();
    fitted.scale(size, Qt::KeepAspectRatio);
    // Rounded up so that no fraction of a pixel is cut off: a 24 by 12 asset fitted into 16 by 16
    // becomes 16 by 8, which is 24 by 12 pixels at a ratio of 1.5.
    const QSize pixels(qMax(1, int(std::ceil(fitted.width() * devicePixelRatio))),
                       qMax(1, int(std::ceil(fitted.height() * devicePixelRatio))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is moved from.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QPixmap templatePixmap(const QString &name, const QSizeF &size, const QColor &color, qreal devicePixelRatio)
{
    const QPixmap shape = pixmap(name, size, devicePixelRatio);
    if (shape.isNull())
        return shape;
    QImage image = shape.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        // SourceIn keeps the alpha of the shape and takes the colour from the fill, so soft edges
        // survive while the asset's own colours vanish.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace NamedImages
