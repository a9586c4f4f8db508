#pragma once

class QPainter;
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
