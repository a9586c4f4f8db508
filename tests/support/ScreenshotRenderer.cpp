/*
 * Paints a widget in both colour schemes, writes the images as PNG files, and offers checks on
 * pixels and symbol names. One entry point sizes and shows the widget first, the other takes it as
 * it stands; both then grab light before dark through the same helper, which puts the theme's
 * scheme back. The scaled rendering paints into an image of its own and leaves the theme alone. A
 * failure is recorded in the running test and yields empty images.
 */
#include "ScreenshotRenderer.h"

#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The first round of events delivers what the scheme change queued, the second the repaint asked
// for by update(), so the grab follows both.
QImage grabIn(QWidget &widget, ColorScheme scheme, Theme &theme)
{
    theme.setScheme(scheme);
    QCoreApplication::processEvents();
    widget.update();
    QCoreApplication::processEvents();
    return widget.grab().toImage();
}

ScreenshotRenderer::Shots save(QWidget &widget, const QString &screen, Theme &theme)
{
    ScreenshotRenderer::Shots shots;
    // Kept because the theme belongs to the caller and outlives this call.
    const ColorScheme before = theme.scheme();
    const QDir folder(ScreenshotRenderer::directory());
    if (!folder.mkpath(QStringLiteral("."))) {
        QTest::qFail(qPrintable(QStringLiteral("cannot create ") + folder.path()), __FILE__, __LINE__);
        return {};
    }
    shots.light = grabIn(widget, ColorScheme::light, theme);
    shots.dark = grabIn(widget, ColorScheme::dark, theme);
    // Put back before the files are written, so the early return on a failed write leaves the
    // scheme as it was found.
    theme.setScheme(before);
    for (const auto &[image, suffix] : {std::pair{shots.light, "light"}, std::pair{shots.dark, "dark"}}) {
        const QString file = folder.filePath(QStringLiteral("%1-%2.png").arg(screen, QLatin1String(suffix)));
        if (image.isNull() || !image.save(file)) {
            QTest::qFail(qPrintable(QStringLiteral("cannot write ") + file), __FILE__, __LINE__);
            return {};
        }
    }
    return shots;
}

} // namespace

namespace ScreenshotRenderer {

QString directory()
{
    return QStringLiteral(VC_SCREENSHOT_DIR);
}

Shots render(QWidget &widget, const QString &screen, const QSize &size, Theme &theme)
{
    widget.resize(size);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget)) {
        QTest::qFail("the screen was never exposed", __FILE__, __LINE__);
        return {};
    }
    return save(widget, screen, theme);
}

Shots renderShown(QWidget &widget, const QString &screen, Theme &theme)
{
    return save(widget, screen, theme);
}

QImage renderScaled(QWidget &widget, const QString &screen, qreal ratio)
{
    const QDir folder(directory());
    // The image is sized in device pixels: a widget of 200 x 100 at 1.25 gets 250 x 125. With the
    // ratio set on the image, the painting still uses the widget's own coordinates.
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised memory, which would show wherever the widget paints
    // nothing.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const QString file = folder.filePath(QStringLiteral("%1-%2.png").arg(screen).arg(qRound(ratio * 100)));
    if (!folder.mkpath(QStringLiteral(".")) || !image.save(file)) {
        QTest::qFail(qPrintable(QStringLiteral("cannot write ") + file), __FILE__, __LINE__);
        return {};
    }
    return image;
}

QStringList unresolvedSymbols(const QWidget &root)
{
    QStringList missing;
    // findChildren descends through all levels but leaves out the root itself, so the root goes in
    // first.
    QList<const QWidget *> widgets{&root};
    for (const QWidget *child : root.findChildren<const QWidget *>())
        widgets.append(child);
    for (const QWidget *widget : widgets) {
        const QVariant name = widget->property(Symbols::nameProperty);
        // A widget without the property gives an invalid variant and is passed over. A missing
        // name carried by two widgets is listed twice.
        if (name.isValid() && !Symbols::contains(name.toString()))
            missing.append(name.toString());
    }
    return missing;
}

bool hasSaturatedPixel(const QImage &image, const QRect &area)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    // Clipping keeps pixel() within the image; an area wholly outside leaves an empty rectangle,
    // the loops do not run and the answer is false.
    const QRect bounded = area.intersected(pixels.rect());
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        for (int x = bounded.left(); x <= bounded.right(); ++x) {
            const QColor color = QColor::fromRgba(pixels.pixel(x, y));
            // An opaque (200, 60, 60) passes with saturation 140/200 = 0.7 and value 0.78; a pure
            // grey has saturation 0 at any brightness.
            if (color.alpha() > 200 && color.hsvSaturationF() > 0.55f && color.valueF() > 0.35f)
                return true;
        }
    }
    return false;
}

qreal inkContrast(const QImage &image, const QRect &area)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const QRect bounded = area.intersected(pixels.rect());
    if (bounded.isEmpty())
        return 0;
    const auto luminance = [&pixels](int x, int y) {
        return QColor::fromRgb(pixels.pixel(x, y)).lightnessF();
    };
    // The distance is absolute, so dark text on light and light text on dark measure alike: black
    // on white gives 1, an even area 0.
    const qreal background = luminance(bounded.left(), bounded.top());
    qreal farthest = 0;
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        for (int x = bounded.left(); x <= bounded.right(); ++x)
            farthest = std::max(farthest, std::abs(luminance(x, y) - background));
    }
    return farthest;
}

} // namespace ScreenshotRenderer
