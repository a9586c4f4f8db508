#pragma once

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>

// A borderless button that is only a symbol (remove, clear), drawn in a semantic colour inside a
// fixed square. Space, Return and Enter press it.
class PlainSymbolButton : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    PlainSymbolButton(const QString &symbol, qreal symbolSize, int side, ThemeColor tint,
                      SymbolWeight weight = SymbolWeight::regular, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_symbolSize;
    int m_side;
    ThemeColor m_tint;
    SymbolWeight m_weight;
};
