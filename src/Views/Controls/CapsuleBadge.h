#pragma once

#include "Views/Style/Theme.h"

#include <QMargins>
#include <QWidget>

#include <optional>

// A short word in a capsule: a colour (the secondary label unless told) on a faint fill of the
// same colour, the word in the colour as text. A fixed colour (a selected row's) outlines the
// capsule instead, so the word stands on the row's own fill.
class CapsuleBadge final : public QWidget {
public:
    // `padding` is added around the text's advance and line height.
    CapsuleBadge(const QString &text, const QFont &font, QSize padding, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    ThemeColor tint() const { return m_tint; }
    void setTint(ThemeColor tint);
    // A fixed colour instead of the tint's; none goes back to the tint.
    void setColor(const std::optional<QColor> &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QSize m_padding;
    ThemeColor m_tint = ThemeColor::secondaryLabel;
    std::optional<QColor> m_color;
};
