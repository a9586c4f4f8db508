#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextFormat>

#include <memory>
#include <optional>
#include <utility>

class QTextBlock;
class QTextCursor;
class QTextDocument;

// The stored markdown of prompt texts and snippets and its styled form in the editor. The subset is
// line-oriented: "# " and "## " headings, "- " and "N. " list items, and within a line **bold**,
// *italic* and `code`, without nesting or escapes. List markers stay visible as real characters;
// heading marks do not. The structure travels through the styled text in three character
// properties.
namespace MarkdownAttribute {
// QString: "h1", "h2", "ul", "ol" or "p"; the first character of a line decides the line's style.
inline constexpr int blockStyle = QTextFormat::UserProperty + 1;
// bool: the characters are inline code.
inline constexpr int inlineCode = QTextFormat::UserProperty + 2;
// bool: the characters form a highlighted {{...}} token.
inline constexpr int tokenHighlight = QTextFormat::UserProperty + 3;
// bool: the characters are bold in the markdown. Heading fonts are bold anyway, so their weight
// cannot say it.
inline constexpr int strong = QTextFormat::UserProperty + 4;
// QString, on the tab shown after a number: the blanks the stored marker had there.
inline constexpr int markerSpacing = QTextFormat::UserProperty + 5;

// Block format properties: each block remembers the markdown line it was loaded from, so that a line
// no edit touched is written back byte for byte (the styled form cannot tell "1.  x" from "1. x" or
// "**a****b**" from "**ab**").
// QString: the stored line, without its terminator.
inline constexpr int sourceLine = QTextFormat::UserProperty + 6;
// QString: what the line's styled form wrote when it was loaded; another result means an edit.
inline constexpr int renderedLine = QTextFormat::UserProperty + 7;
// QString: the terminator that followed the line ("\n", "\r\n", U+2028 ...); empty for the last.
inline constexpr int lineTerminator = QTextFormat::UserProperty + 8;
} // namespace MarkdownAttribute

struct ListMarker {
    qint64 number = 0; // 0 for a bullet
    bool isBullet = false;
    // The marker with its following blanks, in UTF-16 units of the line.
    qsizetype location = 0;
    qsizetype length = 0;
};

// A run of the styled text, as positions of its document.
using TextRange = std::pair<int, int>; // location, length

// "- " or "-\t" (a bullet), or digits + "." + blanks/tabs at the line's start (numbered; a number
// that does not read as a 64-bit decimal counts as 1).
std::optional<ListMarker> detectListMarker(const QString &line);

// Character formats shared by the editor, its commands and its highlighting. The text and code
// formats carry no colour, so that a change of light and dark applies at once: the text takes the
// palette's text colour and the text view paints the inline-code background itself (a colour stored
// in the document would keep the scheme it was loaded in).
QFont bodyFont();
QFont inlineCodeFont();
// level 0 paragraph, 1 bulleted, 2 numbered; for headings, the heading level.
QTextCharFormat blockAttributes(int level, bool isBody);
QTextCharFormat inlineCodeAttributes();
// `text` (the accent as text, readable on it) on a pale accent background; the scheme decides both.
QTextCharFormat tokenHighlightAttributes(const QColor &accent, const QColor &text);

// Replaces the document's content with the styled form of the markdown. The caller decides about
// undo (loads disable it).
void parseMarkdownToAttributed(const QString &markdown, QTextDocument &document);
// The markdown of the whole document. Lines that still show what they were loaded from are written
// as they were stored, with their own terminators; the others from their styled form. Runs are also split at
// the edges of `tokenRanges` (document positions), as the highlighted tokens split them: "**see
// ****{{VAR:x}}**** now**".
QString serializeAttributedToMarkdown(const QTextDocument &document,
                                      const QList<TextRange> &tokenRanges = {});

// What serializeAttributedToMarkdown reads of a document, taken apart from it so that the markdown
// can be written on another thread while the document goes on changing: each block's characters
// (without its separator), its format and its fragments' runs, the formats copied. A block entry is
// never changed once made, so that snapshots taken one after the other share the entries of the
// blocks no edit touched between them (StyledTextSnapshotKeeper).
struct StyledTextSnapshot {
    struct Run {
        int offset = 0; // from the block's start
        int length = 0;
        QTextCharFormat format;
    };
    struct Block {
        QString text;
        QTextBlockFormat format;
        QList<Run> runs;
    };
    QList<std::shared_ptr<const Block>> blocks;
    QList<TextRange> tokenRanges;
};
// The entry of one block, on the document's thread. `copies` holds the copies of the formats made
// so far, by their index in the document; it is valid while the document does not change.
std::shared_ptr<const StyledTextSnapshot::Block> takeStyledBlock(const QTextBlock &block,
                                                                 QHash<int, QTextFormat> &copies);
// Every block, on the document's thread.
StyledTextSnapshot takeStyledTextSnapshot(const QTextDocument &document,
                                          const QList<TextRange> &tokenRanges = {});
// On any thread: the markdown serializeAttributedToMarkdown writes for the document as it was taken.
QString serializeStyledTextSnapshot(const StyledTextSnapshot &snapshot);

// Typed markdown ("**x**", "# ") is shown as plain characters until its line is read again: true
// when the block's text would show differently once written and loaded. renderMarkdownBlock then
// shows it as a load would; the written markdown stays the same.
bool blockNeedsRendering(const QTextBlock &block);
void renderMarkdownBlock(QTextCursor cursor, const QTextBlock &block);
