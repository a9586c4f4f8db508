#pragma once

#include "Views/Style/Theme.h"

#include <QString>
#include <QWidget>

#include <optional>

// One line of text in a semantic colour, cut with "…" where the width ends. A text of several
// lines shows its first line followed by "…". Only the start of a very long text is kept for
// painting, so a prompt's whole text costs no more to show than its first line.
class OneLineText : public QWidget {
    Q_OBJECT

public:
    // The most characters of a text that are kept for its one line.
    static constexpr qsizetype keptCharacters = 1000;

    OneLineText(const QFont &font, ThemeColor role, QWidget *parent = nullptr);

    // The text as given; what is painted is displayedLine() of it.
    QString text() const { return m_text; }
    void setText(const QString &text);
    // The first line of `text` (at most keptCharacters of it), with "…" when more follows.
    static QString displayedLine(const QString &text);
    QString shownText() const { return m_line; }

    void setRole(ThemeColor role);
    // A fixed colour instead of the role's (the selected row's text), or none to go back.
    void setColor(const std::optional<QColor> &color);
    QColor currentColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QString m_line;
    ThemeColor m_role;
    std::optional<QColor> m_color;
};
