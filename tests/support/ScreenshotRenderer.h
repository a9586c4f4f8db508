#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;
class Theme;

// Renders a screen to PNG files for a person to look at: <build>/screenshots/<screen>-light.png
// and -dark.png, switched through the theme as the application switches. The widget is shown
// offscreen at a fixed size and grabbed once per scheme.
namespace ScreenshotRenderer {

struct Shots {
    QImage light;
    QImage dark;
};

QString directory();
// Empty images when something failed; the failure is recorded in the running test.
Shots render(QWidget &widget, const QString &screen, const QSize &size, Theme &theme);
// Renders an already shown widget (a popup, a dialog) at its own size.
Shots renderShown(QWidget &widget, const QString &screen, Theme &theme);
// Renders `widget` at its size as a screen scaled to `ratio` times 100 % shows it, in the scheme
// it has: <screen>-<percent>.png. Null when something failed, which is recorded in the running test.
QImage renderScaled(QWidget &widget, const QString &screen, qreal ratio);

// The symbol names carried by `root` and its children that the symbol table lacks.
QStringList unresolvedSymbols(const QWidget &root);
// Whether `image` holds a pixel of clearly saturated colour inside `area` (colour emoji do; text
// and tinted symbols in grey do not).
bool hasSaturatedPixel(const QImage &image, const QRect &area);
// How far the lightest or darkest pixel of `area` stands from the area's top-left pixel (the
// background there), in luminance from 0 to 1: text that reads well stands far from its background.
qreal inkContrast(const QImage &image, const QRect &area);

} // namespace ScreenshotRenderer
