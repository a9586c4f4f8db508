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
// never part of the text, its undo history or its markdown. Each block keeps its own share of the
// tokens, and only blocks whose share changed are drawn again.
//
// The tokens follow the document's edits on their own: each change is matched again over the
// blocks it names, the one before it and the one after it (and on through blank lines, which a
// token's leading blanks may cross), so that a keystroke in a long text costs what its lines cost.
// Of the edited blocks only those holding tokens or colours are drawn again. setTokenRanges is the
// full pass, for a load.
//
// Drawing the shares is no edit: nothing reports it as a change of the text. A new accent redraws
// through the base class, which marks the document's contents changed (QTextEdit reports that as
// textChanged): callers run it where their change handling looks away.
class MarkdownTokenHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    // Attach before the document has text: attaching to a filled one schedules a full pass later.
    explicit MarkdownTokenHighlighter(QTextDocument *document);

    // Token ranges in document positions, as findTokenRanges gives them over editorText.
    void setTokenRanges(const QList<TextRange> &ranges);
    const QList<TextRange> &tokenRanges() const { return m_ranges; }
    // Redraws every token in the new colour.
    void setAccent(const QColor &accent, const QColor &text);
    // While paused (a load replacing the whole text), edits are not followed; a full pass follows.
    void setFollowsEdits(bool follows) { m_followsEdits = follows; }
    // Keeps the tokens between the document positions `from` and `to` whole where the text engine,
    // which breaks lines wherever the characters allow, broke one inside: the character before the
    // last place such a token's line may break before it (a blank, a CJK character, a tab), or the
    // one just before the token where the line has no such place, is widened to the line's end, so
    // that the line breaks there and the token starts the next one (one wider than a line still
    // breaks, as a long word does). The widening is drawing, like the colours: the text never
    // changes. It holds for the line width it was made at; an edit of its block or another width
    // drops it. Reads the blocks' current layouts; true when a block was drawn again, which lays it
    // out anew.
    bool keepTokensWhole(int from, int to);

protected:
    void highlightBlock(const QString &text) override;

private:
    void followEdit(int position, int removed, int added);
    // Gives the blocks from `first` to `last` their shares of m_ranges, drawing those that changed
    // and, of those holding positions [editedFrom, editedTo], those with tokens or colours.
    void shareOut(const QTextBlock &first, const QTextBlock &last, int editedFrom = -1, int editedTo = -2);
    // Colours the block's share into its layout, when that differs from what the layout shows.
    void draw(const QTextBlock &block);

    QList<TextRange> m_ranges;
    QTextCharFormat m_format;
    // True while this object asks for blocks to be drawn from their shares.
    bool m_drawingShares = false;
    bool m_followsEdits = true;
    // The document's character count the ranges were last made for; an edit report that does not
    // add up to the new count is not trusted, and the full pass runs instead.
    int m_characterCount = -1;
};
