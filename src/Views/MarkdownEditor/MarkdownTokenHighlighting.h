#pragma once

#include "Views/MarkdownEditor/MarkdownConversion.h"

#include <QColor>
#include <QList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QRegularExpression;

// The {{VAR:…}}, {{SNIPPET:…}}, {{PROMPT:…}} and {{CHAIN:…}} tokens: blanks may follow the opening
// braces, the kind word takes any letter case, and at least one character up to the closing braces,
// none of them "}" or a line feed.
const QRegularExpression &tokenPattern();
// Every token of the text, in order, as (location, length) in UTF-16 units.
QList<TextRange> findTokenRanges(const QString &text);

// Draws the tokens over the editor's document. The colours live in the blocks' layouts, so they are
// never part of the text, its undo history or its markdown. The matches come from one pass over the
// whole text (a token's leading blanks may cross a line break); each block keeps its own share, and
// only blocks whose share changed are drawn again, so that a keystroke in a long text redraws the
// lines it touched, not all of them. The blocks an edit touches are drawn with the edit, from their
// own text, so that the pass after it rarely has anything left to draw.
//
// Drawing a block marks the document's contents changed, which QTextEdit reports as textChanged:
// callers run it where their change handling looks away.
class MarkdownTokenHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    // Attach before the document has text: attaching to a filled one schedules a full pass later.
    explicit MarkdownTokenHighlighter(QTextDocument *document);

    // Token ranges in document positions, as findTokenRanges gives them over editorText.
    void setTokenRanges(const QList<TextRange> &ranges);
    const QList<TextRange> &tokenRanges() const { return m_ranges; }
    // Redraws every token in the new colour.
    void setAccent(const QColor &accent);

protected:
    void highlightBlock(const QString &text) override;

private:
    QList<TextRange> m_ranges;
    QTextCharFormat m_format;
    // True while this object asks for blocks to be drawn from their shares.
    bool m_drawingShares = false;
};
