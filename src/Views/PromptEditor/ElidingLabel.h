#pragma once

#include "Views/Style/Theme.h"

#include <QWidget>

#include <optional>

// One line of text in a semantic colour, cut with "…" at its end or in its middle where the width
// ends; never wraps. Its minimum width is zero, so it gives way first in a row.
class ElidingLabel : public QWidget {
    Q_OBJECT

public:
    ElidingLabel(const QString &text, const QFont &font, ThemeColor role,
                 Qt::TextElideMode mode = Qt::ElideRight, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setRole(ThemeColor role);
    ThemeColor role() const { return m_role; }
    // A fixed colour instead of the role's; none goes back to the role.
    void setColor(const std::optional<QColor> &color);
    QColor currentColor() const;
    // What fits the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    ThemeColor m_role;
    Qt::TextElideMode m_mode;
    std::optional<QColor> m_color;
};
