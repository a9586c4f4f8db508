#pragma once

#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QWidget>

#include <optional>

// A symbol beside text, sized like the text of `pointSize` logical pixels and tinted with a
// semantic colour (or a fixed one). Decorative: hidden from accessibility, since the control it
// belongs to carries the label.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(const QString &name, qreal pointSize, SymbolWeight weight = SymbolWeight::regular,
               ThemeColor tint = ThemeColor::label, QWidget *parent = nullptr);

    QString symbolName() const { return m_name; }
    void setSymbolName(const QString &name);
    void setTint(ThemeColor tint);
    // A fixed colour instead of the tint; nothing goes back to the tint.
    void setColor(const std::optional<QColor> &color);
    QColor currentColor() const;
    // The square the symbol is drawn in; defaults to Symbols::boxSize(pointSize).
    void setBoxSize(qreal size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_box = 0;
    SymbolWeight m_weight;
    ThemeColor m_tint;
    std::optional<QColor> m_color;
};
