// The editor's own edits of its document: the formatting commands and the list continuation, on
// a QTextDocument as the editor holds it, each checked through what it shows, what it writes back
// and its single undo step.
#include "Views/MarkdownEditor/MarkdownConversion.h"
#include "Views/MarkdownEditor/MarkdownFormatting.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <limits>

namespace {

// Reads the document as one string whose indices are also its cursor positions: each block
// separator counts as one character in both. The index of a marker in such a string can therefore
// be used directly as a caret position.
QString shown(const QTextDocument &document)
{
    // toRawText leaves U+2028 and no-break spaces as they are, where toPlainText would turn them
    // into "\n" and plain spaces. A line break inside a block therefore can't pass for a new block
    // in a comparison.
    QString text = document.toRawText();
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    return text;
}

// The markdown loaded as the editor loads it: outside the undo history.
void load(QTextDocument &document, const QString &markdown)
{
    // Switching undo off also clears the undo stack, and switching it on again starts an empty
    // one. The tests rely on this: after one command and one undo(), isUndoAvailable() must be
    // false, which would fail if the load had left a step behind.
    document.setUndoRedoEnabled(false);
    parseMarkdownToAttributed(markdown, document);
    document.setUndoRedoEnabled(true);
}

// A cursor over [start, end) of the shown text; a caret when they are equal.
QTextCursor select(QTextDocument &document, int start, int end)
{
    // charFormat() reports the character before the cursor's position. With the anchor at p and
    // the position at p + 1 it therefore gives the format of character p, which is how the format
    // checks below read a single character.
    QTextCursor cursor(&document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    return cursor;
}

// Positions of a shown text given with a "[" and a "]" around the selection, or a "|" for a caret.
struct Marked {
    // The positions are half open: end is the position after the last selected character and
    // equals start for a caret.
    QString markdown;
    int start = 0;
    int end = 0;
};

// `marked` is the markdown with the markers placed in its shown form's coordinates: the markers are
// looked up in the shown text of the markdown without them.
Marked mark(const QString &markdown, const QString &shownWithMarkers)
{
    Marked result{markdown};
    // A "|" wins over brackets. Otherwise the "[" itself shifts what follows it by one, hence the
    // - 1 on the end: in "abc [def]" the brackets are at 4 and 8, which gives the selection 4 to
    // 7. A fixture needs one of the two forms, since a text without markers would give negative
    // positions.
    if (const qsizetype caret = shownWithMarkers.indexOf(QLatin1Char('|')); caret >= 0) {
        result.start = result.end = int(caret);
    } else {
        result.start = int(shownWithMarkers.indexOf(QLatin1Char('[')));
        result.end = int(shownWithMarkers.indexOf(QLatin1Char(']'))) - 1;
    }
    return result;
}

// Loads the markdown into a throwaway document to get the shown text that a fresh load gives. Undo
// plays no part here, so the parser is called directly.
QString shownOf(const QString &markdown)
{
    QTextDocument document;
    parseMarkdownToAttributed(markdown, document);
    return shown(document);
}

// Gives the block style stored on one character as a string. A character without the property
// gives an empty string, so "" stands for no block style in the comparisons.
QString styleAt(QTextDocument &document, int position)
{
    return select(document, position, position + 1)
        .charFormat()
        .property(MarkdownAttribute::blockStyle)
        .toString();
}

} // namespace

// QTestLib runs the private slots and feeds each one that has a partner named with _data once per
// row of it. No document is shared: a slot that needs one builds it locally, so rows and slots
// don't depend on their order.
class tst_MarkdownFormatting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fontTraits_data();
    void fontTraits();
    void fontTraitWithCaretChangesOnlyTheTypingFormat();
    void inlineCode_data();
    void inlineCode();
    void inlineCodeWithCaretDropsTheBlockStyle();
    void blockStyles_data();
    void blockStyles();
    void headingOnEmptyLineOnlySetsTheTypingFormat();
    void blockCommandReplacesEmphasisButKeepsCode();
    void blockCommandChangesOnlyWhatDiffers_data();
    void blockCommandChangesOnlyWhatDiffers();
    void listContinuation_data();
    void listContinuation();
    void listContinuationLeavesOtherLinesAlone_data();
    void listContinuationLeavesOtherLinesAlone();
    void successorNeverOverflows_data();
    void successorNeverOverflows();
};

// The traits are set, not toggled, and they add up: bold on bold text changes nothing, and italic
// on bold gives three asterisks. The expected markdown also fixes where the asterisks go, which
// depends on how neighbouring characters with equal formats are joined into one run.
void tst_MarkdownFormatting::fontTraits_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("marked"); // the shown text with the selection in brackets
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("written");

    QTest::newRow("plain word") << "abc def"
                                << "abc [def]" << true << "abc **def**";
    QTest::newRow("bold stays bold") << "**abc**"
                                     << "[abc]" << true << "**abc**";
    QTest::newRow("italic on bold") << "**abc**"
                                    << "[abc]" << false << "***abc***";
    QTest::newRow("bold on italic") << "*abc*"
                                    << "[abc]" << true << "***abc***";
    // The selection covers a bold "a" and a plain " b". After the command all three characters are
    // bold, so they must be written as one run, "**a b**", and not as two bold runs side by side.
    QTest::newRow("joins a bold neighbour") << "**a** b"
                                            << "[a b]" << true << "**a b**";
    // A loaded "- item" is shown as "-\titem", with a tab after the dash, so the text starts at
    // position 2. The asterisks must land after the marker for the line to be read as a list item
    // again.
    QTest::newRow("list item keeps its style") << "- item"
                                               << "-\t[item]" << true << "- **item**";
    // Emphasis is closed at the end of each line and opened again on the next, so a selection over
    // two lines is written as two runs, "*a*" and "*b*".
    QTest::newRow("across lines") << "a\nb"
                                  << "[a\nb]" << false << "*a*\n*b*";
    // The heading font is bold anyway; the mark still records the command, as a load of "**" would.
    QTest::newRow("bold in a heading") << "# Title"
                                       << "[Title]" << true << "# **Title**";
    // The code run is skipped and keeps its backticks, while the rest of the selection turns bold.
    // The blank between them belongs to the bold run, which is why the opening asterisks stand
    // before it.
    QTest::newRow("code stays code") << "`x` y"
                                     << "[x y]" << true << "`x`** y**";
}

// Applies one trait to a selection and expects the change in the document itself. The typing
// format passed in is empty, so the list style or emphasis that the rows expect to survive can
// come only from the formats already in the document.
void tst_MarkdownFormatting::fontTraits()
{
    QFETCH(QString, markdown);
    QFETCH(QString, marked);
    QFETCH(bool, bold);
    QFETCH(QString, written);
    QTextDocument document;
    load(document, markdown);
    // A trait changes no shown character, so the shown text would look the same before, during and
    // after the command. The markdown is compared instead, because it reveals the formats.
    const QString before = serializeAttributedToMarkdown(document);
    const Marked at = mark(markdown, marked);

    const auto typing = applyFontTrait(select(document, at.start, at.end),
                                       bold ? FontTrait::bold : FontTrait::italic, QTextCharFormat());
    // The result holds a format when the command applies to the next typing. For a selection it
    // must be empty, or the caller would also change how the following characters are typed.
    QVERIFY(!typing);
    QCOMPARE(serializeAttributedToMarkdown(document), written);
    // One undo step, which brings the text back exactly.
    document.undo();
    QCOMPARE(serializeAttributedToMarkdown(document), before);
    QVERIFY(!document.isUndoAvailable());
}

// At a caret there is nothing to restyle, so the command returns the format for the next typing
// and leaves the document and its undo stack alone. Typing with that format then has to give the
// expected markdown.
void tst_MarkdownFormatting::fontTraitWithCaretChangesOnlyTheTypingFormat()
{
    QTextDocument document;
    // Shown as "-\titem", six characters long, so position 6 is the end of the line and
    // charFormat() there is that of the "m", list style included.
    load(document, QStringLiteral("- item"));
    QTextCursor caret = select(document, 6, 6);
    const auto typing = applyFontTrait(caret, FontTrait::bold, caret.charFormat());
    QVERIFY(typing);
    QVERIFY(!document.isUndoAvailable());
    QVERIFY(typing->fontWeight() >= QFont::Bold);
    // The trait is added to the format that was passed in, so the list style carried by the "m" is
    // still there next to the bold weight.
    QCOMPARE(typing->property(MarkdownAttribute::blockStyle).toString(), QStringLiteral("ul"));
    caret.insertText(QStringLiteral("ab"), *typing);
    QCOMPARE(serializeAttributedToMarkdown(document), QStringLiteral("- item**ab**"));

    // A format without a font of its own takes the body font, then the trait.
    const auto fromNothing = applyFontTrait(QTextCursor(&document), FontTrait::italic, QTextCharFormat());
    QVERIFY(fromNothing->fontItalic());
    QCOMPARE(fromNothing->font().pixelSize(), bodyFont().pixelSize());
}

// Code differs from bold and italic in that it replaces emphasis: "**bold**" becomes "`bold`",
// without asterisks. The style of the line survives, so a list item keeps its dash and a heading
// its "##".
void tst_MarkdownFormatting::inlineCode_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QString>("written");

    QTest::newRow("word") << "say hi"
                          << "say [hi]"
                          << "say `hi`";
    QTest::newRow("list item keeps its style") << "- say hi"
                                               << "-\tsay [hi]"
                                               << "- say `hi`";
    QTest::newRow("bold becomes code") << "**bold** x"
                                       << "[bold]"
                                       << "`bold` x";
    QTest::newRow("heading keeps its style") << "## T x"
                                             << "T [x]"
                                             << "## T `x`";
}

// Applies code to a selection, then checks both the markdown and the font of the first selected
// character. The weight must be below bold in every row, including those where the text was bold
// or stood in a heading.
void tst_MarkdownFormatting::inlineCode()
{
    QFETCH(QString, markdown);
    QFETCH(QString, marked);
    QFETCH(QString, written);
    QTextDocument document;
    load(document, markdown);
    const Marked at = mark(markdown, marked);

    QVERIFY(!applyInlineCodeStyle(select(document, at.start, at.end)));
    QCOMPARE(serializeAttributedToMarkdown(document), written);
    const QTextCharFormat code = select(document, at.start, at.start + 1).charFormat();
    QCOMPARE(code.font().family(), inlineCodeFont().family());
    QVERIFY(code.fontWeight() < QFont::Bold);
    document.undo();
    QVERIFY(!document.isUndoAvailable());
    QCOMPARE(shown(document), shownOf(markdown));
}

// Position 6 is the end of a list item, yet the returned format carries no list style. It must
// equal inlineCodeAttributes() as a whole, unlike the font traits, which keep what the passed
// format holds.
void tst_MarkdownFormatting::inlineCodeWithCaretDropsTheBlockStyle()
{
    QTextDocument document;
    load(document, QStringLiteral("- item"));
    const auto typing = applyInlineCodeStyle(select(document, 6, 6));
    QVERIFY(typing);
    QCOMPARE(*typing, inlineCodeAttributes());
    QVERIFY(!typing->hasProperty(MarkdownAttribute::blockStyle));
}

// The rows cover which lines a command touches, how an old marker is replaced and how numbers are
// chosen. A caret stands for its whole line, and the markers in the second column are positions in
// the shown text, where a "#" no longer appears and a list marker ends in a tab.
void tst_MarkdownFormatting::blockStyles_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("marked"); // shown text with "[...]" or "|"
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<QString>("written");

    QTest::newRow("heading") << "abc"
                             << "a|bc"
                             << "heading"
                             << "abc"
                             << "## abc";
    // The shown marker "-\t" is part of the document's text, so a heading has to delete it.
    // Restyling alone would leave the dash in front of the heading.
    QTest::newRow("heading on a bullet") << "- abc"
                                         << "-\tabc|"
                                         << "heading"
                                         << "abc"
                                         << "## abc";
    QTest::newRow("heading on a number") << "4. abc"
                                         << "4.\t[abc]"
                                         << "heading"
                                         << "abc"
                                         << "## abc";
    QTest::newRow("bullets skip empty lines") << "a\n\nb"
                                              << "[a\n\nb]"
                                              << "bulleted"
                                              << "-\ta\n\n-\tb"
                                              << "- a\n\n- b";
    // The empty line gets no marker and uses up no number, so "b" is 2 and not 3.
    QTest::newRow("numbers count non-empty lines") << "a\n\nb"
                                                   << "[a\n\nb]"
                                                   << "numbered"
                                                   << "1.\ta\n\n2.\tb"
                                                   << "1. a\n\n2. b";
    QTest::newRow("bullets become numbers") << "- a\n- b"
                                            << "[-\ta\n-\tb]"
                                            << "numbered"
                                            << "1.\ta\n2.\tb"
                                            << "1. a\n2. b";
    QTest::newRow("numbers become bullets") << "3. a\n4. b"
                                            << "[3.\ta\n4.\tb]"
                                            << "bulleted"
                                            << "-\ta\n-\tb"
                                            << "- a\n- b";
    // The caret is in the first line, so only that line is numbered. No item stands above it, so
    // it starts at 1, and the 7 below stays because it is outside the selection.
    QTest::newRow("numbers renumbered") << "5. a\n7. b"
                                        << "5.\ta|\n7.\tb"
                                        << "numbered"
                                        << "1.\ta\n7.\tb"
                                        << "1. a\n7. b";
    // The line above the selection is item 5, so the selected lines continue with 6 and 7. The
    // item above is read for its number but isn't changed.
    QTest::newRow("numbers go on from the item above") << "5. a\nb\nc"
                                                       << "5.\ta\n[b\nc]"
                                                       << "numbered"
                                                       << "5.\ta\n6.\tb\n7.\tc"
                                                       << "5. a\n6. b\n7. c";
    QTest::newRow("heading becomes a bullet") << "# T"
                                              << "|T"
                                              << "bulleted"
                                              << "-\tT"
                                              << "- T";
    // The selection runs from 0 to 2, and 2 is the start of "b". Nothing of that line is selected,
    // so it gets no bullet.
    QTest::newRow("selection up to a line start") << "a\nb"
                                                  << "[a\n]b"
                                                  << "bulleted"
                                                  << "-\ta\nb"
                                                  << "- a\nb";
    // The selection runs from 1 to 5, and the second line starts at 4. One selected character in a
    // line is enough for the whole line to become an item.
    QTest::newRow("partial lines widen") << "one\ntwo"
                                         << "o[ne\nt]wo"
                                         << "bulleted"
                                         << "-\tone\n-\ttwo"
                                         << "- one\n- two";
    // An empty line inside a selection is skipped, but an empty line that holds the caret becomes
    // an item. The blank after "1." is written as well, although no text follows.
    QTest::newRow("numbered at a caret on an empty line") << "a\n\nb"
                                                          << "a\n|\nb"
                                                          << "numbered"
                                                          << "a\n1.\t\nb"
                                                          << "a\n1. \nb";
    // The smallest case: a document with one empty block still gets its marker, just like the
    // caret on an empty line above.
    QTest::newRow("bulleted in an empty text") << ""
                                               << "|"
                                               << "bulleted"
                                               << "-\t"
                                               << "- ";
}

// Runs one command on the marked lines and checks the shown text, the markdown and, for headings,
// the font. The shown text and the markdown are compared separately, since a marker is "-\t" in
// one and "- " in the other.
void tst_MarkdownFormatting::blockStyles()
{
    QFETCH(QString, markdown);
    QFETCH(QString, marked);
    QFETCH(QString, command);
    QFETCH(QString, shownAfter);
    QFETCH(QString, written);
    QTextDocument document;
    load(document, markdown);
    const QString before = shown(document);
    QString unmarked = marked;
    unmarked.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char('|'));
    QCOMPARE(unmarked, before); // the fixture's markers sit in the shown text
    const Marked at = mark(markdown, marked);

    // Level and body flag together pick the command: 1 with true is bulleted, 2 with true is
    // numbered, and 2 with false is the heading written as "##".
    const int level = command == QLatin1String("bulleted") ? 1 : 2;
    const bool isBody = command != QLatin1String("heading");
    QVERIFY(!applyBlockStyle(select(document, at.start, at.end), level, isBody));
    QCOMPARE(shown(document), shownAfter);
    QCOMPARE(serializeAttributedToMarkdown(document), written);
    if (!isBody) {
        // The rows that run the heading command all use "abc" as their text, which is how the
        // heading is found here. A new heading row with other text would make indexOf return -1
        // and select an invalid position.
        const int heading = int(shownAfter.indexOf(QLatin1String("abc")));
        const QTextCharFormat format = select(document, heading, heading + 1).charFormat();
        QCOMPARE(format.font().pixelSize(), 18);
        QVERIFY(format.fontWeight() >= QFont::Bold);
    }
    // One command, one undo step, which brings the text back exactly.
    document.undo();
    QCOMPARE(shown(document), before);
    QVERIFY(!document.isUndoAvailable());
}

// In "a\n\nb" position 2 is the empty middle line. There are no characters to carry the heading
// format and a heading has no marker to insert, so the format is returned for the next typing and
// the document stays untouched.
void tst_MarkdownFormatting::headingOnEmptyLineOnlySetsTheTypingFormat()
{
    QTextDocument document;
    load(document, QStringLiteral("a\n\nb"));
    const auto typing = applyBlockStyle(select(document, 2, 2), 2, false);
    QVERIFY(typing);
    QCOMPARE(*typing, blockAttributes(2, false));
    QCOMPARE(shown(document), QStringLiteral("a\n\nb"));
    QVERIFY(!document.isUndoAvailable());
}

// Turns a line with mixed formats into a bullet and then into a heading. Bold and italic are lost
// at the first step, while the code run keeps its backticks through both.
void tst_MarkdownFormatting::blockCommandReplacesEmphasisButKeepsCode()
{
    QTextDocument document;
    load(document, QStringLiteral("x **bold** *it* `code`"));
    // A caret at 0 is enough, as a block command works on the whole line.
    applyBlockStyle(select(document, 0, 0), 1, true);
    QCOMPARE(serializeAttributedToMarkdown(document), QStringLiteral("- x bold it `code`"));
    // The marker takes positions 0 and 1, so "x" is at 2 and "code" starts at 12. The loop ends at
    // 13, inside the code run, which shows that code also carries the list style.
    for (int position = 2; position < 14; ++position)
        QCOMPARE(styleAt(document, position), QStringLiteral("ul"));
    const QTextCharFormat bold = select(document, 4, 5).charFormat();
    QVERIFY(bold.fontWeight() < QFont::Bold);
    QVERIFY(!bold.fontItalic());
    applyBlockStyle(select(document, 0, 0), 2, false);
    QCOMPARE(serializeAttributedToMarkdown(document), QStringLiteral("## x bold it `code`"));
}

namespace {

// Maps a command name to its level and body flag in the same way as blockStyles(): any name other
// than "bulleted" or "heading" means numbered. The returned typing format is dropped, since only
// the document matters here.
void applyNamedBlockStyle(QTextCursor selection, const QString &command)
{
    applyBlockStyle(selection, command == QLatin1String("bulleted") ? 1 : 2,
                    command != QLatin1String("heading"));
}

} // namespace

void tst_MarkdownFormatting::blockCommandChangesOnlyWhatDiffers_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("first");        // applied over everything, then
    QTest::addColumn<QString>("typed");        // a last line typed ("" for none), then
    QTest::addColumn<QString>("second");       // applied over everything
    QTest::addColumn<int>("firstChangedLine"); // of the second command, -1 for no change at all
    QTest::addColumn<QString>("written");

    QTest::newRow("numbered again") << "a\nb"
                                    << "numbered"
                                    << ""
                                    << "numbered" << -1 << "1. a\n2. b";
    QTest::newRow("bulleted again") << "a\nb"
                                    << "bulleted"
                                    << ""
                                    << "bulleted" << -1 << "- a\n- b";
    QTest::newRow("heading again") << "a\nb"
                                   << "heading"
                                   << ""
                                   << "heading" << -1 << "## a\n## b";
    // The first command numbers two lines, then "c" is typed as a third. Numbering everything
    // again leaves items 1 and 2 as they are, so the change must begin at block 2, counted from
    // zero.
    QTest::newRow("a line typed after the items") << "a\nb"
                                                  << "numbered"
                                                  << "c"
                                                  << "numbered" << 2 << "1. a\n2. b\n3. c";
    QTest::newRow("numbered becomes bulleted") << "a\nb"
                                               << "numbered"
                                               << ""
                                               << "bulleted" << 0 << "- a\n- b";
    // The heading command first takes the loaded markers away, so numbering has to put them back
    // on each line from block 0, although the markdown ends up as it was loaded.
    QTest::newRow("loaded items are restyled") << "1. a\n2. b"
                                               << "heading"
                                               << ""
                                               << "numbered" << 0 << "1. a\n2. b";
}

// Lines that already have their new form are left alone, so that the text engine lays out only
// what changed and the undo step holds only the change.
void tst_MarkdownFormatting::blockCommandChangesOnlyWhatDiffers()
{
    QFETCH(QString, markdown);
    QFETCH(QString, first);
    QFETCH(QString, typed);
    QFETCH(QString, second);
    QFETCH(int, firstChangedLine);
    QFETCH(QString, written);
    QTextDocument document;
    load(document, markdown);
    // characterCount() includes the separator that ends the last block, so the last valid position
    // is one less: "a\nb" counts 4 and ends at 3.
    applyNamedBlockStyle(select(document, 0, document.characterCount() - 1), first);
    if (!typed.isEmpty()) {
        QTextCursor end(&document);
        end.movePosition(QTextCursor::End);
        // A "\n" passed to insertText starts a new block, so the typed text becomes a last line of
        // its own that the first command has not seen.
        end.insertText(QLatin1Char('\n') + typed);
    }
    const QString before = shown(document);
    QList<int> changedFrom;
    document.documentLayout(); // a document reports changes once it has a layout, as the editor's has
    connect(&document, &QTextDocument::contentsChange, this,
            [&changedFrom](int from, int, int) { changedFrom.append(from); });
    const bool couldUndo = document.isUndoAvailable();
    applyNamedBlockStyle(select(document, 0, document.characterCount() - 1), second);

    QCOMPARE(serializeAttributedToMarkdown(document), written);
    if (firstChangedLine < 0) {
        QVERIFY(changedFrom.isEmpty());
        QCOMPARE(shown(document), before);
        QCOMPARE(document.isUndoAvailable(), couldUndo);
        return;
    }
    // Checked before undo(), which reports a change too and would add to the list. One entry means
    // the view was told of the whole command as a single change.
    QCOMPARE(changedFrom.size(), 1);
    QCOMPARE(document.findBlock(changedFrom.first()).blockNumber(), firstChangedLine);
    // The change must begin exactly at the start of its line. An earlier position would take in
    // the end of a line that already had its form.
    QCOMPARE(document.findBlock(changedFrom.first()).position(), changedFrom.first());
    document.undo();
    QCOMPARE(shown(document), before);
}

// A new item's marker is inserted with a space, as if typed, while loaded markers show a tab. The
// caret position follows from the lengths: "-\titem" is 6, the separator 1 and "- " 2, which makes
// 9.
void tst_MarkdownFormatting::listContinuation_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("marked"); // the caret as "|" in the shown text
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<QString>("typingStyle"); // block style of the typing format, "" for none
    QTest::addColumn<int>("caretAfter");

    QTest::newRow("bullet") << "- item"
                            << "-\titem|"
                            << "-\titem\n- "
                            << "ul" << 9;
    QTest::newRow("bullet with a blank kept as typed") << "-\titem"
                                                       << "-\titem|"
                                                       << "-\titem\n- "
                                                       << "ul" << 9;
    QTest::newRow("nine to ten") << "9. ninth"
                                 << "9.\tninth|"
                                 << "9.\tninth\n10. "
                                 << "ol" << 13;
    QTest::newRow("tab after the number") << "3.\tthree"
                                          << "3.\tthree|"
                                          << "3.\tthree\n4. "
                                          << "ol" << 12;
    // Return in the middle splits the item. The caret lands after the new marker and before the
    // "m", at 5 + 1 + 2 = 8.
    QTest::newRow("caret inside the item") << "- item"
                                           << "-\tite|m"
                                           << "-\tite\n- m"
                                           << "ul" << 8;
    // The number is the largest a qint64 holds, and its successor no longer fits one, so it has to
    // be produced as text. The caret is at 22 + 1 + 21 = 44.
    QTest::newRow("largest number") << "9223372036854775807. x"
                                    << "9223372036854775807.\tx|"
                                    << "9223372036854775807.\tx\n9223372036854775808. "
                                    << "ol" << 44;
    QTest::newRow("empty bullet ends the list") << "- "
                                                << "-\t|"
                                                << ""
                                                << "" << 0;
    QTest::newRow("empty number ends the list") << "12.   "
                                                << "12.\t|"
                                                << ""
                                                << "" << 0;
    // Ending the list in the middle clears the marker and leaves an empty line between the two
    // other items. The caret stays on that line, at position 4.
    QTest::newRow("empty item among others") << "- a\n- \n- b"
                                             << "-\ta\n-\t|\n-\tb"
                                             << "-\ta\n\n-\tb"
                                             << "" << 4;
}

// Runs Return at the marked caret, then checks the text, the format for further typing, the caret
// and the number of blocks. An empty typingStyle column marks the rows where the list ends.
void tst_MarkdownFormatting::listContinuation()
{
    QFETCH(QString, markdown);
    QFETCH(QString, marked);
    QFETCH(QString, shownAfter);
    QFETCH(QString, typingStyle);
    QFETCH(int, caretAfter);
    QTextDocument document;
    load(document, markdown);
    const int blocks = document.blockCount();
    const QString before = shown(document);
    QTextCursor caret =
        select(document, int(marked.indexOf(QLatin1Char('|'))), int(marked.indexOf(QLatin1Char('|'))));

    const ListContinuation continuation = continueListOnReturn(caret);
    QVERIFY(continuation.handled);
    QCOMPARE(shown(document), shownAfter);
    QCOMPARE(continuation.typingFormat.property(MarkdownAttribute::blockStyle).toString(), typingStyle);
    QCOMPARE(continuation.typingFormat.font().pixelSize(), bodyFont().pixelSize());
    // The caret of the view moves with the document.
    QCOMPARE(caret.position(), caretAfter);
    // An ended list keeps its line count: the line stays, empty.
    QCOMPARE(document.blockCount(), typingStyle.isEmpty() ? blocks : blocks + 1);
    if (!typingStyle.isEmpty()) {
        // The new item is written as an item of its list.
        const QTextBlock item = document.findBlock(caretAfter);
        // The block's first character is the marker itself, so the inserted marker must carry the
        // list style and not just the text typed after it.
        QCOMPARE(styleAt(document, item.position()), typingStyle);
    }
    document.undo();
    QCOMPARE(shown(document), before);
    QVERIFY(!document.isUndoAvailable());
}

// These are the cases the function has to decline: a line without a marker, a selection even if it
// lies on an item, a marker with a blank before it, and a dash that text follows directly.
void tst_MarkdownFormatting::listContinuationLeavesOtherLinesAlone_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    QTest::newRow("plain line") << "abc" << 3 << 3;
    QTest::newRow("selection on an item") << "- item" << 2 << 6;
    QTest::newRow("indented marker") << " - item" << 7 << 7;
    QTest::newRow("dash without a gap") << "-item" << 5 << 5;
}

// Besides returning handled as false, the function must leave the document unedited, since the
// caller then lets Return do its usual work. An available undo step would betray an edit.
void tst_MarkdownFormatting::listContinuationLeavesOtherLinesAlone()
{
    QFETCH(QString, markdown);
    QFETCH(int, start);
    QFETCH(int, end);
    QTextDocument document;
    load(document, markdown);
    QVERIFY(!continueListOnReturn(select(document, start, end)).handled);
    QVERIFY(!document.isUndoAvailable());
}

// The successor column is text because the last row's value, one above the qint64 maximum, has no
// representation in the type of the first column.
void tst_MarkdownFormatting::successorNeverOverflows_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("successor");
    QTest::newRow("zero") << qint64(0) << "1";
    QTest::newRow("nine") << qint64(9) << "10";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "9223372036854775808";
}

void tst_MarkdownFormatting::successorNeverOverflows()
{
    QFETCH(qint64, number);
    QFETCH(QString, successor);
    QCOMPARE(listNumberSuccessor(number), successor);
}

// QTEST_MAIN creates the application object that Qt's fonts need before any slot runs. The include
// below brings in the moc output, which a Q_OBJECT class defined in a .cpp file needs to link.
QTEST_MAIN(tst_MarkdownFormatting)
#include "tst_MarkdownFormatting.moc"
