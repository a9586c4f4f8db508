// The stored markdown and its styled form: what the editor shows, and what it writes back.
#include "MarkdownStoredTexts.h"
#include "Views/MarkdownEditor/MarkdownCompletion.h"
#include "Views/MarkdownEditor/MarkdownConversion.h"
#include "Views/MarkdownEditor/MarkdownTokenCandidates.h"
#include "Views/MarkdownEditor/MarkdownTokenHighlighting.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// toRawText() keeps U+2028 and no-break spaces as they are, where toPlainText() would turn them
// into ordinary breaks and blanks. Only the block separator U+2029 is replaced, so expected texts
// can be written with "\n" and still tell the two breaks apart.
QString shown(const QTextDocument &document)
{
    QString text = document.toRawText();
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    return text;
}

// The format of the character at a document position.
QTextCharFormat formatAt(QTextDocument &document, int position)
{
    // QTextCursor::charFormat() reports the character before the cursor, so the cursor has to end
    // up at position + 1. For position 0 it stands at 1 and reads character 0. The position must
    // be that of an existing character.
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    return cursor.charFormat();
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. Each test builds its own QTextDocument, so no state
// passes from one to the next. Most follow one path: parse markdown into the document, change it
// through a cursor or not at all, then compare the shown text, the formats or the serialized
// markdown.
class tst_MarkdownConversion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrips_data();
    void roundTrips();
    void editedLineWritesItsStyledForm_data();
    void editedLineWritesItsStyledForm();
    void newLinesFollowTheTerminators();
    void typedMarkdownRendersAsALoadWould_data();
    void typedMarkdownRendersAsALoadWould();
    void runsCarryTheirFormats();
    void displayedMarkerDeletedStillWritesPrefix();
    void tokenRangesSplitRuns();
    void boldAndItalicTogether();
    void detectsListMarkers_data();
    void detectsListMarkers();
    void candidateOrders();
};

void tst_MarkdownConversion::roundTrips_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("styled");
    // The rows come from a shared list, so a text added there is tested here without a change to
    // this file. Each name becomes the row's label in a failure report.
    for (const MarkdownStoredTexts::StoredText &text : MarkdownStoredTexts::all())
        QTest::newRow(text.name) << text.markdown << text.shown;
}

void tst_MarkdownConversion::roundTrips()
{
    QFETCH(QString, markdown);
    QFETCH(QString, styled);
    QTextDocument document;
    parseMarkdownToAttributed(markdown, document);
    QCOMPARE(shown(document), styled);
    // Nothing was edited, so the result must equal the stored text character for character,
    // including spellings that the styled form alone could not tell apart.
    QCOMPARE(serializeAttributedToMarkdown(document), markdown);
    // Also with the tokens highlighted, whose edges split the runs of edited lines only.
    const QList<TextRange> tokens = findTokenRanges(editorText(document));
    QCOMPARE(serializeAttributedToMarkdown(document, tokens), markdown);
}

void tst_MarkdownConversion::editedLineWritesItsStyledForm_data()
{
    // `line` is a block number counted from 0, with blank lines included: in "1. a\n\n2. b" the
    // line "2. b" is number 2.
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("written"); // after typing "+" at the end of `line`

    QTest::newRow("number 10 after 9") << "9. a\n10. b" << 1 << "9. a\n10. b+";
    QTest::newRow("number 0") << "0. a\n\n1. b" << 0 << "0. a+\n\n1. b";
    QTest::newRow("number after a blank line") << "1. a\n\n2. b" << 2 << "1. a\n\n2. b+";
    QTest::newRow("leading zeros") << "007. a" << 0 << "007. a+";
    QTest::newRow("arabic-indic digits")
        << QStringLiteral(u"\u0661. x") << 0 << QStringLiteral(u"\u0661. x+");
    QTest::newRow("two blanks after the number") << "1.  x" << 0 << "1.  x+";
    QTest::newRow("tab after the number") << "1.\tx" << 0 << "1.\tx+";
    // Heading text is bold throughout, so font weight alone cannot tell "**Plan**" from " now".
    // The written line must still mark just that word.
    QTest::newRow("heading keeps bold") << "# **Plan** now" << 0 << "# **Plan** now+";
    QTest::newRow("heading keeps italic and code") << "## *it* and `c` x" << 0 << "## *it* and `c` x+";
    // Only the first line is typed into. The other two keep "**a****b**" and the tab after "3.",
    // although an edit of such a line would write it anew, as the next row shows.
    QTest::newRow("other lines stay as stored")
        << "1.  x\n**a****b**\n3.\ty" << 0 << "1.  x+\n**a****b**\n3.\ty";
    // The two bold pieces are shown as one run "ab", and the typed "+" takes on its bold. The
    // edited line is therefore written as a single stretch, "**ab+**".
    QTest::newRow("edited line takes its styled form") << "**a****b**" << 0 << "**ab+**";
    QTest::newRow("CR LF stays") << "a\r\nb\r\n" << 1 << "a\r\nb+\r\n";
    // The "+" goes to the end of block 0 and is expected before U+2028, so the parser has to end a
    // block at that character and the serializer has to put the same character back.
    QTest::newRow("line separator stays") << QStringLiteral(u"a\u2028b") << 0 << QStringLiteral(u"a+\u2028b");
    QTest::newRow("trailing line breaks stay") << "a\n\n\n" << 0 << "a+\n\n\n";
    // The first line has no visible character to carry the heading style, yet text typed there
    // must still be written after "# ".
    QTest::newRow("empty heading typed into") << "# \nx" << 0 << "# +\nx";
}

void tst_MarkdownConversion::editedLineWritesItsStyledForm()
{
    QFETCH(QString, markdown);
    QFETCH(int, line);
    QFETCH(QString, written);
    QTextDocument document;
    parseMarkdownToAttributed(markdown, document);
    const QTextBlock block = document.findBlockByNumber(line);
    QTextCursor cursor(&document);
    // QTextBlock::length() counts the block separator, so one is subtracted to stop before it. The
    // block "a" at position 0 has length 2, which puts the cursor at 1; in an empty block it stays
    // at the block's start.
    cursor.setPosition(block.position() + block.length() - 1);
    cursor.insertText(QStringLiteral("+")); // in the format there, as typing does
    QCOMPARE(serializeAttributedToMarkdown(document), written);
}

void tst_MarkdownConversion::newLinesFollowTheTerminators()
{
    // A line break typed into a CR LF text is a CR LF; at the end of a text without one, a "\n".
    QTextDocument document;
    parseMarkdownToAttributed(QStringLiteral("a\r\nb"), document);
    QTextCursor cursor(&document);
    // Position 1 is between "a" and its line break, so the new block takes over the old break and
    // "c" lands on a line of its own between "a" and "b".
    cursor.setPosition(1);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("c"));
    QCOMPARE(serializeAttributedToMarkdown(document), QStringLiteral("a\r\nc\r\nb"));
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    // The last block is now empty. It adds no text of its own, only the break after "b", which
    // follows the CR LF used in the rest of the text.
    QCOMPARE(serializeAttributedToMarkdown(document), QStringLiteral("a\r\nc\r\nb\r\n"));
}

void tst_MarkdownConversion::typedMarkdownRendersAsALoadWould_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shownAfter");
    // `bold` is the expected weight of the line's first character once rendered; for "**x** y"
    // that is the "x", not the whole line.
    QTest::addColumn<bool>("bold");

    QTest::newRow("bold") << "**x** y"
                          << "x y" << true;
    QTest::newRow("heading") << "# T"
                             << "T" << true;
    QTest::newRow("bullet") << "- a"
                            << "-\ta" << false;
    QTest::newRow("number") << "4. a"
                            << "4.\ta" << false;
    // A lone asterisk is no markup, so typed and shown text are equal. The test takes that
    // equality to mean the line needs no rendering.
    QTest::newRow("plain text stays") << "a * b"
                                      << "a * b" << false;
}

void tst_MarkdownConversion::typedMarkdownRendersAsALoadWould()
{
    QFETCH(QString, typed);
    QFETCH(QString, shownAfter);
    QFETCH(bool, bold);
    QTextDocument document;
    parseMarkdownToAttributed(QStringLiteral("first\n"), document);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // The parsed "first\n" leaves an empty last block, and the typed text goes there. The format
    // is passed explicitly, so the insertion does not depend on what the cursor would pick up.
    cursor.insertText(typed, blockAttributes(0, true));
    const QString written = serializeAttributedToMarkdown(document);
    // Before rendering, the typed markers are ordinary characters and must be written unchanged,
    // without escaping.
    QCOMPARE(written, QStringLiteral("first\n") + typed);
    const QTextBlock line = document.lastBlock();
    // Rendering is due exactly when the shown form would differ from what was typed. The finished
    // first line must not ask for it.
    QCOMPARE(blockNeedsRendering(line), typed != shownAfter);
    QVERIFY(!blockNeedsRendering(document.firstBlock()));
    renderMarkdownBlock(QTextCursor(&document), line);
    QCOMPARE(shown(document), QStringLiteral("first\n") + shownAfter);
    QCOMPARE(formatAt(document, document.lastBlock().position()).fontWeight() >= QFont::Bold, bold);
    // Rendering changes what is shown but not what is written. The check after it makes sure that
    // a rendered line does not ask to be rendered again, so a repeated pass would find nothing to
    // do.
    QCOMPARE(serializeAttributedToMarkdown(document), written);
    QVERIFY(!blockNeedsRendering(document.lastBlock()));
}

void tst_MarkdownConversion::runsCarryTheirFormats()
{
    QTextDocument document;
    parseMarkdownToAttributed(QStringLiteral("## T\n- a **b** `c` *d*"), document);
    // The "## " is not shown, so position 0 is the "T" itself and the heading level survives only
    // in the blockStyle property.
    QCOMPARE(formatAt(document, 0).property(MarkdownAttribute::blockStyle).toString(), QStringLiteral("h2"));
    QCOMPARE(formatAt(document, 0).font().pixelSize(), 18);
    QVERIFY(formatAt(document, 0).fontWeight() >= QFont::Bold);
    // Offsets from here count shown characters: "-" is 0, the tab 1, "a" 2, "b" 4, "c" 6 and "d"
    // 8. The asterisks and backticks take no positions.
    const int line = document.findBlockByNumber(1).position();
    // "-\ta b c d": the bold, code and italic characters, each still marked as a bulleted line.
    const QTextCharFormat bold = formatAt(document, line + 4);
    const QTextCharFormat code = formatAt(document, line + 6);
    const QTextCharFormat italic = formatAt(document, line + 8);
    QVERIFY(bold.fontWeight() >= QFont::Bold);
    QVERIFY(code.property(MarkdownAttribute::inlineCode).toBool());
    QCOMPARE(code.font().family(), inlineCodeFont().family());
    QVERIFY(italic.fontItalic());
    for (const QTextCharFormat &format : {bold, code, italic})
        QCOMPARE(format.property(MarkdownAttribute::blockStyle).toString(), QStringLiteral("ul"));
    // The plain "a" in the list has the body size of 13 pixels, so the heading's 18 must not run
    // over into the next line.
    QCOMPARE(formatAt(document, line + 2).font().pixelSize(), 13);
}

void tst_MarkdownConversion::displayedMarkerDeletedStillWritesPrefix()
{
    QTextDocument document;
    parseMarkdownToAttributed(QStringLiteral("5. x\n- y"), document);
    QTextCursor cursor(&document);
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor); // "5.\t"
    cursor.removeSelectedText();
    // This is looked up after the first deletion, because removing three characters moves the
    // second line from position 5 to 2.
    const int bullet = document.findBlockByNumber(1).position();
    cursor.setPosition(bullet);
    cursor.setPosition(bullet + 2, QTextCursor::KeepAnchor); // "-\t"
    cursor.removeSelectedText();
    // The remaining characters still carry their list style, which is enough to write a prefix.
    // The 5 existed only in the deleted marker, so the number falls back to 1.
    QCOMPARE(serializeAttributedToMarkdown(document), QStringLiteral("1. x\n- y"));
}

void tst_MarkdownConversion::tokenRangesSplitRuns()
{
    QTextDocument document;
    parseMarkdownToAttributed(QStringLiteral("**see {{VAR:x}} now**"), document);
    const QString token = QStringLiteral("{{VAR:x}}");
    // The shown text is "see {{VAR:x}} now", so the token starts at 4 and covers 9 characters.
    // Typing "!" at the end does not move it, and the same range stays valid for the second call.
    const int at = int(shown(document).indexOf(token));
    // A line as loaded is written as stored; an edited one from its runs.
    QCOMPARE(serializeAttributedToMarkdown(document, {{at, int(token.size())}}),
             QStringLiteral("**see {{VAR:x}} now**"));
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("!"));
    // The token's edges cut the bold line into "see ", the token and " now!", and each piece gets
    // its own pair of markers. That is where the four asterisks in a row come from.
    QCOMPARE(serializeAttributedToMarkdown(document, {{at, int(token.size())}}),
             QStringLiteral("**see ****{{VAR:x}}**** now!**"));
    // Read back, the pieces are one bold stretch again.
    QTextDocument again;
    parseMarkdownToAttributed(QStringLiteral("**see ****{{VAR:x}}**** now**"), again);
    QCOMPARE(shown(again), QStringLiteral("see {{VAR:x}} now"));
    // A single format range shows that the parser gives all three pieces equal formats, so the
    // split leaves no trace in the document.
    QCOMPARE(again.firstBlock().textFormats().size(), 1);
}

void tst_MarkdownConversion::boldAndItalicTogether()
{
    QTextDocument document;
    parseMarkdownToAttributed(QStringLiteral("a x b"), document);
    QTextCursor cursor(&document);
    cursor.setPosition(2);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    QTextCharFormat emphasis;
    emphasis.setFontWeight(QFont::Bold);
    emphasis.setFontItalic(true);
    // Merging sets only weight and slant and leaves the other properties of "x" alone. No text
    // changes here, so a change of format by itself must be enough for the line to be written from
    // its runs.
    cursor.mergeCharFormat(emphasis);
    QCOMPARE(serializeAttributedToMarkdown(document), QStringLiteral("a ***x*** b"));
}

void tst_MarkdownConversion::detectsListMarkers_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("bullet");
    QTest::addColumn<qint64>("number");
    // `length` covers the number, the dot and all blanks after it: "12.  x" gives 2 + 1 + 2 = 5.
    // In rows where nothing is found, the last three values are fillers that the test does not
    // reach.
    QTest::addColumn<int>("length");

    QTest::newRow("dash blank") << "- a" << true << true << qint64(0) << 2;
    QTest::newRow("dash tab") << "-\ta" << true << true << qint64(0) << 2;
    QTest::newRow("dash alone") << "-" << false << false << qint64(0) << 0;
    QTest::newRow("number blanks") << "12.  x" << true << false << qint64(12) << 5;
    QTest::newRow("number tab and blank") << "3.\t x" << true << false << qint64(3) << 4;
    QTest::newRow("no gap") << "1.x" << false << false << qint64(0) << 0;
    QTest::newRow("indented") << " 1. x" << false << false << qint64(0) << 0;
    // This is the largest qint64. Its 19 digits, the dot and one blank make 21.
    QTest::newRow("largest") << "9223372036854775807. x" << true << false << qint64(9223372036854775807LL)
                             << 21;
    // Twenty digits do not fit a qint64, so the number becomes 1, but the marker is still found at
    // its full length of 22. The Arabic-Indic digits below are treated alike: a marker of length 4
    // with number 1, not 12.
    QTest::newRow("too many digits") << "99999999999999999999. x" << true << false << qint64(1) << 22;
    QTest::newRow("arabic-indic digits")
        << QStringLiteral(u"\u0661\u0662. x") << true << false << qint64(1) << 4;
}

void tst_MarkdownConversion::detectsListMarkers()
{
    QFETCH(QString, line);
    QFETCH(bool, found);
    QFETCH(bool, bullet);
    QFETCH(qint64, number);
    QFETCH(int, length);
    const auto marker = detectListMarker(line);
    QCOMPARE(marker.has_value(), found);
    if (!marker)
        return;
    QCOMPARE(marker->isBullet, bullet);
    QCOMPARE(marker->number, number);
    QCOMPARE(marker->location, qsizetype(0));
    QCOMPARE(marker->length, qsizetype(length));
}

void tst_MarkdownConversion::candidateOrders()
{
    QList<Prompt> prompts(4);
    prompts[0].chainCode = QStringLiteral("beta");
    prompts[0].name = QStringLiteral("first");
    prompts[1].chainCode = QStringLiteral("Alpha");
    prompts[2].chainCode = QStringLiteral("BETA");
    prompts[2].name = QStringLiteral("second");
    prompts[3].chainCode = QStringLiteral("alpha2");
    sortPromptsByCode(prompts);
    QStringList codes;
    for (const Prompt &prompt : prompts)
        codes.append(prompt.chainCode);
    // Codes are ordered without regard to case, and a shorter code comes before a longer one that
    // starts with it. "beta" and "BETA" tie, so only a stable sort keeps them in this order.
    QCOMPARE(codes, (QStringList{"Alpha", "alpha2", "beta", "BETA"}));
    QCOMPARE(prompts[2].name, QStringLiteral("first")); // equal codes keep their order

    QList<Snippet> snippets(2);
    snippets[0].identifier = QStringLiteral("zed");
    snippets[1].identifier = QStringLiteral("Apple");
    sortSnippetsByIdentifier(snippets);
    QCOMPARE(snippets[0].identifier, QStringLiteral("Apple"));

    // Variable names, unlike prompt codes, are ordered by character code: capitals first, then
    // "_", then small letters. This puts "Zebra" before "apple".
    QCOMPARE(sortedVariableNames({QStringLiteral("apple"), QStringLiteral("Zebra"), QStringLiteral("_x"),
                                  QStringLiteral("B")}),
             (QStringList{"B", "Zebra", "_x", "apple"}));
}

// The generated main() creates the application object before the tests run, which the font checks
// need. The .moc include must stay because a class with Q_OBJECT is defined in this source file
// rather than in a header.
QTEST_MAIN(tst_MarkdownConversion)
#include "tst_MarkdownConversion.moc"
