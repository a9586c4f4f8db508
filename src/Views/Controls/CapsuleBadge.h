#pragma once

#include "Views/Style/Theme.h"

#include <QMargins>
#include <QWidget>

// A short word in a capsule: a colour (the secondary label unless told) on a faint fill of the
// same colour.
class CapsuleBadge final : public QWidget {
public:
    // `padding` is added around the text's advance and line height.
    CapsuleBadge(const QString &text, const QFont &font, QSize padding, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    ThemeColor tint() const { return m_tint; }
    void setTint(ThemeColor tint);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QSize m_padding;
    ThemeColor m_tint = ThemeColor::secondaryLabel;
};
