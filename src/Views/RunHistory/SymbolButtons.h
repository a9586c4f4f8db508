#pragma once

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Style/Symbols.h"

#include <QAbstractButton>

// A borderless button drawn as a link: a symbol and a text in the accent colour, reached with Tab
// and pressed with Space, Return or Enter.
class SymbolLinkButton : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    SymbolLinkButton(const QString &text, const QString &symbolName, const QFont &font,
                     QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbolName;
};
