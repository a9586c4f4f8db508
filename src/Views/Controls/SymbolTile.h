#pragma once

#include "Views/Style/Symbols.h"

#include <QWidget>

class SymbolView;

// A row's symbol on its tile: a square of `side` pixels, rounded (radius 6) and filled with the
// secondary colour at 0.1, with the symbol centred in the secondary colour. Hidden from
// accessibility.
class SymbolTile final : public QWidget {
public:
    SymbolTile(const QString &symbolName, int side, qreal pointSize, SymbolWeight weight, QWidget *parent);

    SymbolView *symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SymbolView *m_symbol;
};
