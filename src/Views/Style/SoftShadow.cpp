#include "Views/Style/SoftShadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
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
    std::vector<int> line(length);
    const int span = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> int & {
            return alongRows ? alpha[size_t(l) * width + i] : alpha[size_t(i) * width + l];
        };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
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

// Device pixels cut from the straight middle of one side of a rounded rectangle before blurring:
// `removed` pixels after pixel `kept`, which stands for them all.
struct StraightCut {
    int kept = 0;
    int removed = 0;

    int sourceOf(int pixel) const
    {
        if (pixel <= kept)
            return pixel;
        return pixel > kept + removed ? pixel - removed : kept;
    }
};

// The cut for a side of `length` between corners of `corner`, placed `margin` into the image. A
// pixel stays the same under the blur while every pixel within `reach` of it is of the straight
// part; one more pixel at each end keeps the anti-aliased corners out of it.
StraightCut straightCut(qreal margin, qreal length, qreal corner, qreal ratio, int reach)
{
    const int straightFirst = int(std::ceil((margin + corner) * ratio)) + 1;
    const int straightLast = int(std::floor((margin + length - corner) * ratio)) - 2;
    const int first = straightFirst + reach;
    const int last = straightLast - reach;
    if (last - first < 2)
        return {};
    return {first, last - first};
}

QPixmap shadowImage(const QSizeF &size, qreal cornerRadius, bool ellipse, const QColor &color,
                    qreal blurRadius, qreal ratio)
{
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

    const qreal margin = std::ceil(blurRadius);
    const int width = qMax(1, int(std::ceil((size.width() + 2 * margin) * ratio)));
    const int height = qMax(1, int(std::ceil((size.height() + 2 * margin) * ratio)));
    // Three box passes approach a Gaussian whose spread matches the blur radius.
    const int radius = qMax(1, int(std::lround(blurRadius * ratio / 3)));
    // A rounded rectangle's blurred image is the same in every column of its straight middle, and
    // in every row: blur a copy with that middle cut short, then widen it again by repeating one
    // column and row. The pixels are those of blurring the whole shape, for a fraction of the work
    // (a large card took a good part of the first paint).
    const bool cuttable = !ellipse && cornerRadius <= std::min(size.width(), size.height()) / 2;
    const StraightCut across =
        cuttable ? straightCut(margin, size.width(), cornerRadius, ratio, 3 * radius) : StraightCut{};
    const StraightCut down =
        cuttable ? straightCut(margin, size.height(), cornerRadius, ratio, 3 * radius) : StraightCut{};
    const int cutWidth = width - across.removed;
    const int cutHeight = height - down.removed;

    QImage shape(cutWidth, cutHeight, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const QRectF outline(margin, margin, size.width() - across.removed / ratio,
                             size.height() - down.removed / ratio);
        if (ellipse)
            painter.drawEllipse(outline);
        else
            painter.drawRoundedRect(outline, cornerRadius, cornerRadius);
    }
    std::vector<int> alpha(size_t(cutWidth) * cutHeight);
    for (int y = 0; y < cutHeight; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(shape.constScanLine(y));
        for (int x = 0; x < cutWidth; ++x)
            alpha[size_t(y) * cutWidth + x] = qAlpha(row[x]);
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, cutWidth, cutHeight, radius, true);
        boxBlur(alpha, cutWidth, cutHeight, radius, false);
    }
    // Tinted once per row of the cut image; every row of the straight middle is the same one, so
    // it is copied rather than tinted again (the first paint makes one image per card size).
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const QRgb tint = color.rgba();
    std::vector<QRgb> tinted(static_cast<size_t>(cutWidth));
    int previousSource = -1;
    for (int y = 0; y < height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const int sourceRow = down.sourceOf(y);
        if (sourceRow == previousSource) {
            std::copy_n(reinterpret_cast<const QRgb *>(image.constScanLine(y - 1)), width, row);
            continue;
        }
        previousSource = sourceRow;
        const int *source = alpha.data() + size_t(sourceRow) * cutWidth;
        for (int x = 0; x < cutWidth; ++x) {
            const int a = source[x] * qAlpha(tint) / 255;
            tinted[size_t(x)] = qRgba(qRed(tint) * a / 255, qGreen(tint) * a / 255, qBlue(tint) * a / 255, a);
        }
        // Widened as StraightCut::sourceOf maps pixels: up to `kept`, `removed` copies of it, the rest.
        const auto keptEnd = tinted.begin() + across.kept + 1;
        row = std::copy(tinted.begin(), keptEnd, row);
        row = std::fill_n(row, across.removed, tinted[size_t(across.kept)]);
        std::copy(keptEnd, tinted.end(), row);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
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
