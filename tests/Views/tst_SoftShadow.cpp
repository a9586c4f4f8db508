/*
 * Checks that the shadow SoftShadow paints equals, pixel for pixel, one made the slow and plain
 * way. A reference function draws the complete shape, blurs its alpha and tints it; the test
 * paints the same size, corner, colour, blur and pixel ratio through SoftShadow onto a canvas of
 * equal size and counts the pixels that differ. No difference is tolerated, so the integer
 * rounding of the reference is part of what is compared, and a change to the arithmetic on either
 * side has to be matched on the other.
 */
#include "Views/Style/SoftShadow.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QTest>

#include <cmath>
#include <vector>

namespace {

// The shadow as the whole shape blurred: drawn, three box passes along rows and columns, tinted.
QImage wholeShapeShadow(const QSizeF &size, qreal corner, const QColor &color, qreal blurRadius, qreal ratio)
{
    // Leaves room for the blur on each side. The card of 320 by 180 with a blur of 24 gives an
    // image of 368 by 228 at ratio 1.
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
        painter.drawRoundedRect(QRectF(margin, margin, size.width(), size.height()), corner, corner);
    }
    std::vector<int> alpha(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * width + x] = qAlpha(image.pixel(x, y));
    // Three passes each reach one radius further, so a third of the blur is used for each. A blur
    // of 24 at ratio 1 gives 8, a window of 17 pixels; 20 at 1.25 gives 8.33, rounded to 8.
    const int radius = qMax(1, int(std::lround(blurRadius * ratio / 3)));
    const auto blur = [&](bool alongRows) {
        const int lines = alongRows ? height : width;
        const int length = alongRows ? width : height;
        for (int l = 0; l < lines; ++l) {
            // Returns a reference into the alpha values, so the same loop reads and writes rows or
            // columns.
            auto at = [&](int i) -> int & {
                return alongRows ? alpha[size_t(l) * width + i] : alpha[size_t(i) * width + l];
            };
            // The averages are taken from a copy, because values already written back to the line
            // would otherwise flow into the next ones.
            std::vector<int> line(length);
            for (int i = 0; i < length; ++i)
                line[i] = at(i);
            for (int i = 0; i < length; ++i) {
                int sum = 0;
                // Pixels outside the image count as 0 while the divisor stays the full window, so
                // the shadow fades towards the border. The division drops the remainder.
                for (int j = i - radius; j <= i + radius; ++j)
                    sum += (j >= 0 && j < length) ? line[j] : 0;
                at(i) = sum / (2 * radius + 1);
            }
        }
    };
    for (int pass = 0; pass < 3; ++pass) {
        blur(true);
        blur(false);
    }
    const QRgb tint = color.rgba();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The image is premultiplied, so the colours are scaled by the resulting alpha. Full
            // coverage with the test's colour (20, 30, 60, 90) gives alpha 90 and the channels 7,
            // 10 and 21.
            const int a = alpha[size_t(y) * width + x] * qAlpha(tint) / 255;
            image.setPixel(x, y,
                           qRgba(qRed(tint) * a / 255, qGreen(tint) * a / 255, qBlue(tint) * a / 255, a));
        }
    return image;
}

} // namespace

class tst_SoftShadow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Large cards are blurred cut short and widened again: every pixel must still be the one that
    // blurring the whole shape gives, at every pixel ratio, including sides too short to cut.
    void roundedRectShadowIsTheWholeShapeBlurred_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("corner");
        QTest::addColumn<qreal>("blur");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("card") << QSizeF(320, 180) << qreal(16) << qreal(24) << qreal(1);
        QTest::newRow("wide strip, hidpi") << QSizeF(900, 64) << qreal(14) << qreal(18) << qreal(2);
        QTest::newRow("fractional size and ratio")
            << QSizeF(251.5, 140.25) << qreal(12) << qreal(20) << qreal(1.25);
        QTest::newRow("too small to cut") << QSizeF(40, 40) << qreal(12) << qreal(16) << qreal(1);
        QTest::newRow("round ends") << QSizeF(300, 30) << qreal(15) << qreal(10) << qreal(1.5);
        QTest::newRow("square corners") << QSizeF(200, 120) << qreal(0) << qreal(8) << qreal(1);
    }
    void roundedRectShadowIsTheWholeShapeBlurred()
    {
        QFETCH(QSizeF, size);
        QFETCH(qreal, corner);
        QFETCH(qreal, blur);
        QFETCH(qreal, ratio);
        // Each row starts with an empty pixmap cache, so nothing an earlier row left there can be
        // painted in its place.
        QPixmapCache::clear();
        const QColor color(20, 30, 60, 90);
        const QImage expected = wholeShapeShadow(size, corner, color, blur, ratio);

        // Painted where its image lands at the origin of a canvas of the same pixels.
        QImage painted(expected.size(), QImage::Format_ARGB32_Premultiplied);
        // Set before the painter is opened, so that painting uses logical coordinates, as the
        // reference does through scale.
        painted.setDevicePixelRatio(ratio);
        painted.fill(Qt::transparent);
        {
            QPainter painter(&painted);
            // Replaces the pixels instead of blending them, which keeps the comparison with the
            // reference exact.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            const qreal margin = std::ceil(blur);
            SoftShadow::paintRoundedRect(painter, QRectF(QPointF(margin, margin), size), corner, color, blur,
                                         QPointF(0, 0));
        }
        int differing = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                differing += painted.pixel(x, y) != expected.pixel(x, y);
        QCOMPARE(differing, 0);
    }
};

QTEST_MAIN(tst_SoftShadow)
#include "tst_SoftShadow.moc"
