/*
 * Paints blurred shadows for rounded rectangles and ellipses. Both entry points go through
 * paintShadow, which asks shadowImage for a pixmap at the device's pixel ratio and places it.
 * shadowImage looks in Qt's global pixmap cache first; on a miss it draws the shape, blurs its
 * alpha with repeated box passes, then colours the result and stores it. Since QPixmap and its
 * cache are used, calls belong on the GUI thread.
 */
#include "Views/Dashboard/SoftShadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>
#include <vector>

namespace {

// One pass of a box blur over the alpha values, along rows (`stride` 1) or columns.
void boxBlur(std::vector<int> &alpha, int width, int height, int radius, bool alongRows)
{
    if (radius < 1)
        return;
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    // The line is copied first because results are written back in place; summing already blurred
    // values would smear them along the line.
    std::vector<int> line(length);
    const int span = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> int & {
            return alongRows ? alpha[size_t(l) * width + i] : alpha[size_t(i) * width + l];
        };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        // Sliding window: pixels beyond the ends count as 0 while the divisor stays the full span,
        // so edges fade out. With radius 1, 0 0 255 0 0 becomes 0 85 85 85 0.
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = sum / span;
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            sum -= (leaving >= 0) ? line[leaving] : 0;
            sum += (entering < length) ? line[entering] : 0;
        }
    }
}

QPixmap shadowImage(const QSizeF &size, qreal cornerRadius, bool ellipse, const QColor &color,
                    qreal blurRadius, qreal ratio)
{
    // The key holds each input that affects the pixels. Position and offset are left out, so a
    // shape that only moves reuses its image.
    const QString key = QStringLiteral("vc-shadow:%1x%2:%3:%4:%5:%6:%7")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(cornerRadius)
                            .arg(ellipse)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(blurRadius)
                            .arg(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    // Room on each side for the blur to spread. A width of 100 with a blur of 6 at ratio 2 gives
    // (100 + 12) * 2 = 224 pixels; the box radius below is then 4, and three passes reach 12
    // pixels, exactly the margin.
    const qreal margin = std::ceil(blurRadius);
    const int width = qMax(1, int(std::ceil((size.width() + 2 * margin) * ratio)));
    const int height = qMax(1, int(std::ceil((size.height() + 2 * margin) * ratio)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const QRectF shape(margin, margin, size.width(), size.height());
        if (ellipse)
            painter.drawEllipse(shape);
        else
            painter.drawRoundedRect(shape, cornerRadius, cornerRadius);
    }
    std::vector<int> alpha(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * width + x] = qAlpha(row[x]);
    }
    // Three box passes approach a Gaussian whose spread matches the blur radius.
    const int radius = qMax(1, int(std::lround(blurRadius * ratio / 3)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, width, height, radius, true);
        boxBlur(alpha, width, height, radius, false);
    }
    const QRgb tint = color.rgba();
    for (int y = 0; y < height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = alpha[size_t(y) * width + x] * qAlpha(tint) / 255;
            // The format is premultiplied, so each channel is scaled by the final alpha: full
            // coverage with a tint alpha of 128 gives 128, and a red of 200 is stored as 100.
            row[x] = qRgba(qRed(tint) * a / 255, qGreen(tint) * a / 255, qBlue(tint) * a / 255, a);
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, result);
    return result;
}

void paintShadow(QPainter &painter, const QRectF &rect, qreal cornerRadius, bool ellipse, const QColor &color,
                 qreal blurRadius, const QPointF &offset)
{
    if (rect.isEmpty() || color.alpha() == 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap image = shadowImage(rect.size(), cornerRadius, ellipse, color, blurRadius, ratio);
    const qreal margin = std::ceil(blurRadius);
    // Stepping back by the margin puts the shape inside the image, not the image's corner, at the
    // rectangle plus the offset.
    painter.drawPixmap(rect.topLeft() + offset - QPointF(margin, margin), image);
}

} // namespace

namespace SoftShadow {

void paintRoundedRect(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color,
                      qreal blurRadius, const QPointF &offset)
{
    paintShadow(painter, rect, cornerRadius, false, color, blurRadius, offset);
}

void paintEllipse(QPainter &painter, const QRectF &rect, const QColor &color, qreal blurRadius,
                  const QPointF &offset)
{
    paintShadow(painter, rect, 0, true, color, blurRadius, offset);
}

} // namespace SoftShadow
