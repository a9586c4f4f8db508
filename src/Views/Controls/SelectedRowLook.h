#pragma once

class QPainter;
class QRect;
class QStyleOptionViewItem;
class QWidget;

// A list row's look while selected: on the accent fill every text, symbol and badge of `row`
// takes the fill's text colour, so each reads as well as the title; unselected, each goes back to
// its own colour.
void showRowSelected(QWidget &row, bool selected);

// The ground of a list row (or a table cell) as every list shows it: selected, one flat fill of
// the palette's highlight for the row's window state; otherwise the style's own ground (the
// pointer's hover, a background the model gives). `option` as the delegate's initStyleOption made it.
void paintRowGround(QPainter &painter, const QStyleOptionViewItem &option);

// The item's text and icon as the style draws them, over paintRowGround's ground: for a
// delegate that leaves a cell's text to the style. Selected, the text takes the highlight's
// text colour.
void paintItemOnRowGround(QPainter &painter, const QStyleOptionViewItem &option);

// Paints `row` (laid out at `rect`'s size) into a list's painter at `rect`, as the row's own widget
// would paint on the viewport, so its texts reach the painter as texts; the painter's state is put
// back for the rows drawn after it.
void paintRowWidget(QPainter &painter, QWidget &row, const QRect &rect);
