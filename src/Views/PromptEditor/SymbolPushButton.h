#pragma once

#include "Views/Symbols.h"

#include <QPushButton>

// A bordered push button with a symbol before its title, tinted like its text in either scheme.
class SymbolPushButton : public QPushButton {
    Q_OBJECT

public:
    SymbolPushButton(const QString &symbol, const QString &title, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateIcon();

    QString m_symbol;
};
