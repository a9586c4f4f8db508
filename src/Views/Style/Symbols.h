#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QObject;
class QPainter;

// Stroke weights of a symbol, as the screens name them.
enum class SymbolWeight { regular, medium, semibold, bold };

// The one table from the screens' symbol names ("bolt.fill", "tray.full") to the application's
// own monochrome drawings, tinted when painted. A widget that shows a symbol carries its name in
// the dynamic property "symbolName" (tag), so tests can find every symbol on a screen.
namespace Symbols {

inline constexpr const char *nameProperty = "symbolName";

bool contains(const QString &name);
QStringList names();

// The edge of the square a symbol takes beside text of `pointSize` logical pixels.
qreal boxSize(qreal pointSize);

// The symbol drawn into a square of `size` logical pixels in `color`; a null pixmap for an unknown
// name. Cached per name, size, colour, weight and pixel ratio.
QPixmap pixmap(const QString &name, qreal size, const QColor &color,
               SymbolWeight weight = SymbolWeight::regular, qreal devicePixelRatio = 1.0);
// Paints the symbol centred in `rect` at the largest square that fits.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
           SymbolWeight weight = SymbolWeight::regular);

void tag(QObject *object, const QString &name);

} // namespace Symbols
