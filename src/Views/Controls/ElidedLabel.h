#pragma once

#include "Views/Style/Theme.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextOption>
#include <QWidget>

#include <optional>

// Text in a semantic colour (or a fixed one) that is cut with "…" where its width ends; it never
// grows taller than its lines. By default one line, cut at its end, with a line break shown as a
// space. The options carry what the places that show it need differently:
// - `elide`: cut in the middle or at the start instead (paths, identifiers);
// - `lines`: only the first line, followed by "…" when more follows (list rows: only the start of
//   a long text is read, so a whole prompt costs no more to show than its first line); or wrapped
//   to at most `maximumLines` lines (0: no limit) with a font that shrinks step by step down to
//   `minimumScale` of its size before the last line is cut (the dashboard's figures);
// - `sizing`: what it asks a layout for (see Sizing);
// - `toolTip`, `namesItself`: the whole text as tooltip and accessible name;
// - `keptCharacters`: at most this much of the text is shown, named and measured (0: all of it);
// - `passesClicks`: mouse presses go to the widget below (a row that is clicked as a whole);
// - `wordEnds`: a text cut at its end is cut after a whole word, and wrapped text breaks only
//   between words (names and sentences).
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    enum class Lines {
        joined,    // one line; a line break shows as a space
        firstLine, // one line: the first one, then "…" when more follows
        wrapped,   // wraps at words, shrinks, then cuts the last line at its end
    };
    enum class ToolTip { none, whenCut, always };
    // The size a one-line label asks for. Each keeps the place that uses it exactly as laid out.
    enum class Sizing {
        text, // its text's width (its first 500 characters), giving way first in a row
        line, // the width of its line rounded up to whole pixels; takes the width it is given
        given // the width it is given, however long its text
    };
    struct Options {
        Qt::TextElideMode elide = Qt::ElideRight;
        Lines lines = Lines::joined;
        int maximumLines = 1;
        qreal minimumScale = 1.0;
        Sizing sizing = Sizing::text;
        ToolTip toolTip = ToolTip::none;
        bool namesItself = true;
        qsizetype keptCharacters = 0;
        bool passesClicks = false;
        // Cut at the end of a word rather than inside one (a single word is still cut inside), and
        // wrapped only between words.
        bool wordEnds = false;
    };
    // The most characters of a text that a first line is taken from.
    static constexpr qsizetype firstLineCharacters = 1000;

    // A list row's text: its first line, as wide as it, named by its row.
    static Options rowText();
    // A detail's text (a run's values and paths): takes the width it is given, and the whole text
    // (its first 2,000 characters) is its tooltip when cut.
    static Options detailText(Qt::TextElideMode elide);
    // A dashboard figure: wrapped to `maximumLines`, shrinking down to `minimumScale`.
    static Options fitted(int maximumLines, qreal minimumScale);

    ElidedLabel(const QString &text, const QFont &font, ThemeColor role, const Options &options,
                QWidget *parent = nullptr);
    // One line cut at its end, asking for its text's width.
    ElidedLabel(const QString &text, const QFont &font, ThemeColor role, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    ThemeColor role() const { return m_role; }
    void setRole(ThemeColor role);
    // A fixed colour instead of the role's (a selected row's text); none goes back to the role.
    void setColor(const std::optional<QColor> &color);
    QColor currentColor() const;
    void setAlignment(Qt::Alignment alignment);

    // The first line of `text` (at most firstLineCharacters of it), with "…" when more follows.
    static QString firstLine(const QString &text);
    // The one line drawn at the current width; for wrapped text, the text itself. A direction
    // control in the text (ShownText::withoutReordering) is drawn as its escape, not obeyed.
    QString shownText() const;
    // The font the text is drawn in at `width`: its own, or a smaller one down to the minimum
    // scale.
    QFont fittedFont(qreal width) const;
    // Whether the text is cut at `width`.
    bool isTruncated(qreal width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_options.lines == Lines::wrapped; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The text on its one line before it is cut to the width.
    QString line() const;
    // Wrapped text as it is laid out (empty for one line).
    QString wrappedText() const;
    QString kept(const QString &text) const;
    // The whole text as its tooltip shows it.
    QString shownToolTip() const;
    void describe();
    // Whether a cut text shows as a tooltip depends on the width.
    void refreshToolTip();
    void paintWrapped(QPainter &painter);
    QTextOption::WrapMode lineWrapping() const;
    // The number of lines the text takes at `width` in `font`, without a limit.
    int lineCount(const QFont &font, qreal width) const;
    // Whether the text fits its lines at `width` in `font` without breaking a word.
    bool fitsWholeWords(const QFont &font, qreal width) const;

    // Fonts already fitted to a width, for the text and font they were fitted with: a layout asks
    // the same widths again and again, and each try at a size lays the text out anew.
    struct FittedFont {
        qreal width = 0;
        QFont font;
    };
    mutable QString m_fittedText;
    mutable QFont m_fittedBase;
    mutable QList<FittedFont> m_fitted;

    QFont searchFittedFont(const QFont &base, qreal width) const;

    QString m_text;
    QString m_wrapped;
    QString m_line;
    ThemeColor m_role;
    Options m_options;
    std::optional<QColor> m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};
