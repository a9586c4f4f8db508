#pragma once

#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

#include <optional>

// The editor's own edits of its document: the toolbar's formatting commands and the list
// continuation of Return. Each works through a QTextCursor in one edit block, so it is one undo
// step recorded against the content it changed; none needs a widget.
//
// A command that leaves the text alone where the caret stands answers the format that text typed
// next should carry (the editor makes it the text view's current format); otherwise it answers
// nothing.

enum class FontTrait { bold, italic };

// A selection: every character in it gains the trait (bold stays bold, italic made bold is bold
// italic); characters without a font take the body font first. A caret: `typing` with the trait.
std::optional<QTextCharFormat> applyFontTrait(QTextCursor selection, FontTrait trait,
                                              const QTextCharFormat &typing);

// A selection: the code font and the inline-code mark over it; the line's block style stays.
// A caret: exactly the inline-code format, the block style dropped.
std::optional<QTextCharFormat> applyInlineCodeStyle(QTextCursor selection);

// Gives the non-empty lines of the selection the block style of `level`/`isBody` (as
// blockAttributes takes them): an existing list marker is removed, font and block style are
// replaced (bold and italic go, the inline-code mark stays), and list commands put "-\t" or
// "N.\t" in front, N counting the non-empty lines from 1, or on from a numbered item right above.
// Only empty lines selected: list commands insert their first marker at the selection's start, the
// heading answers its format for typing.
std::optional<QTextCharFormat> applyBlockStyle(QTextCursor selection, int level, bool isBody);

struct ListContinuation {
    bool handled = false;
    QTextCharFormat typingFormat; // for the text typed next, when handled
};

// Return with a caret on a list item. An item with content gets "\n- " or "\n(N+1). " inserted at
// the caret (the rest of the line moves into the new item); an empty item loses its marker and
// becomes a plain paragraph, without a new line. Not handled: a selection, or no marker.
ListContinuation continueListOnReturn(QTextCursor caret);

// The number after `number` in decimal, also past the largest 64-bit value.
QString listNumberSuccessor(qint64 number);
