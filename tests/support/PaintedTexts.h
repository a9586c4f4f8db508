#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class QImage;
class QModelIndex;
class QRect;
class QWidget;

// The texts a widget paints, in painting order, as they reach the paint engine: after any eliding,
// so a title cut to "W…" is recorded so. The widget and its children are painted at their size.
QStringList paintedTexts(QWidget &widget);

// One text as painted: its words, the pen it was drawn with (the painter's opacity in its alpha)
// and the box of its line in the widget's coordinates.
struct PaintedText {
    QString text;
    QColor color;
    QRectF box;
};
QList<PaintedText> paintedTextItems(QWidget &widget);
// The same on a device of `ratio` device pixels to a pixel, as on a screen scaled to `ratio` times
// 100 % (125 %: 1.25); the boxes still in the widget's own pixels.
QList<PaintedText> paintedTextItems(QWidget &widget, qreal ratio);

// The texts `widget` paints at `ratio` that stand more than `tolerance` pixels from where it paints
// them at 100 %, or that it paints at 100 % only. One line each, naming the text and both places.
QStringList textsMovedByScale(QWidget &widget, qreal ratio, qreal tolerance = 2);

// Of the rows `view` shows whole, those whose name (`nameOf` the row's index in `nameColumn`; its
// display text when not given) is not painted inside the row at `ratio`, or whose name as painted
// is where the view finds another row (a click on it would pick that one). One line each.
QStringList misplacedRows(QAbstractItemView &view, qreal ratio,
                          const std::function<QString(const QModelIndex &)> &nameOf = {}, int nameColumn = 0);

// The ground a drawing in `area` of `image` stands on: the area's most common colour.
QColor groundColor(const QImage &image, const QRect &area);

// The texts `widget` paints (list rows, pills and badges drawn by delegates included) whose colour
// reads below `minimum` against the ground under them in the widget's own rendering: the most
// common colour of the text's box. One line each, naming the text, both colours and the ratio.
QStringList lowContrastTexts(QWidget &widget, double minimum = 4.5);

// Of the texts `widget` paints that are among `texts`, those whose strongest pixel (the one most
// apart from the ground under the text) reads below `minimum` against that ground in the widget's
// own rendering: thin glyphs, smoothed to a shade of their colour, read fainter than their
// colour says. One line each, naming the text, the pixel, the ground and the ratio.
QStringList faintPixelTexts(QWidget &widget, const QStringList &texts, double minimum = 4.5);

// lowContrastTexts of `view` with each of its rows from `firstRow` on selected, and then with the
// pointer over another row: one line per finding, naming the row and its state.
QStringList lowContrastRows(QAbstractItemView &view, int firstRow = 1, double minimum = 4.5);
