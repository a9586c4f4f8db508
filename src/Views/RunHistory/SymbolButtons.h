#pragma once

#include "Views/Symbols.h"
#include "Views/Theme.h"

#include <QAbstractButton>
#include <QPushButton>

#include <optional>

// A bordered push button of a text and a symbol; the symbol follows the scheme (and a tint, for
// the prominent stop button).
class SymbolPushButton : public QPushButton {
    Q_OBJECT

public:
    SymbolPushButton(const QString &text, const QString &symbolName, QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    // A filled button in `tint` with white text and symbol.
    void setProminentTint(ThemeColor tint);

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshLook();

    QString m_symbolName;
    std::optional<ThemeColor> m_prominentTint;
};

// A borderless button drawn as a link: a symbol and a text in the accent colour, reached with Tab
// and pressed with Space, Return or Enter.
class SymbolLinkButton : public QAbstractButton {
    Q_OBJECT

public:
    SymbolLinkButton(const QString &text, const QString &symbolName, const QFont &font, QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_symbolName;
};
