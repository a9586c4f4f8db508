#pragma once

#include "Views/Style/Theme.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

// Text that fits its width the way the dashboard's labels do: it wraps to at most `maximumLines`
// lines (0: no limit), shrinks its font step by step down to `minimumScale` of its size while it
// still does not fit, and only then truncates the last line with "…". Its height is always the
// full height of the lines it shows. Paints in a semantic colour or a fixed one.
class FittingLabel : public QWidget {
    Q_OBJECT

public:
    FittingLabel(const QFont &font, int maximumLines, qreal minimumScale, ThemeColor role = ThemeColor::label,
                 QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const std::optional<QColor> &color);
    void setRole(ThemeColor role);
    QColor currentColor() const;
    void setAlignment(Qt::Alignment alignment);

    QFont baseFont() const { return m_font; }
    // The font the text is drawn in at `width`: the base font, or a smaller one down to the
    // minimum scale.
    QFont fittedFont(qreal width) const;
    // Whether the text is cut at `width`.
    bool isTruncated(qreal width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The number of lines the text takes at `width` in `font`, without a limit.
    int lineCount(const QFont &font, qreal width) const;
    // Whether the text fits its lines at `width` in `font` without breaking a word.
    bool fitsWholeWords(const QFont &font, qreal width) const;

    QString m_text;
    QFont m_font;
    int m_maximumLines;
    qreal m_minimumScale;
    ThemeColor m_role;
    std::optional<QColor> m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};
