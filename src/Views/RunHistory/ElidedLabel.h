#pragma once

#include "Views/Style/Theme.h"

#include <QWidget>

// One line of text in a semantic colour, elided where the width ends (in the middle, at the end…).
// The whole text is its accessible name and, when cut, its tooltip.
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    ElidedLabel(const QString &text, const QFont &font, ThemeColor role, Qt::TextElideMode mode,
                QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setRole(ThemeColor role);
    // What fits in the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_text;
    ThemeColor m_role;
    Qt::TextElideMode m_mode;
};
