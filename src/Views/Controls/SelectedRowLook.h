#pragma once

class QWidget;

// A list row's look while selected: on the accent fill every text, symbol and badge of `row`
// takes the fill's text colour, so each reads as well as the title; unselected, each goes back to
// its own colour.
void showRowSelected(QWidget &row, bool selected);
