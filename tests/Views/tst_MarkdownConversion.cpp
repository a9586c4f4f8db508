// The stored markdown and its styled form: what the editor shows, and what it writes back.
#include "Views/MarkdownEditor/MarkdownCompletion.h"
#include "Views/MarkdownEditor/MarkdownConversion.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

QString shown(const QTextDocument &document)
{
    QString text = document.toRawText();
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    return text;
}

QString roundTrip(const QString &markdown)
{
    QTextDocument document;
    parseMarkdownToAttributed(markdown, document);
    return serializeAttributedToMarkdown(document);
}

// The format of the character at a document position.
QTextCharFormat formatAt(QTextDocument &document, int position)
{
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    return cursor.charFormat();
}

} // namespace

class tst_MarkdownConversion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrips_data();
    void roundTrips();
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
    QTest::addColumn<QString>("written");

    QTest::newRow("worked example")
        << "# Plan\n- read **all** files\n3. check `x`\n4. write *notes*\n"
        << "Plan\n-\tread all files\n3.\tcheck x\n4.\twrite notes\n"
        << "# Plan\n- read **all** files\n1. check `x`\n2. write *notes*";
    for (const char *plain : {"### x", "#x", "1) x", "1.x", "-x", "-\tx", "a * b", "a ` b"})
        QTest::newRow(plain) << plain << plain << plain;
    QTest::newRow("two blanks after #") << "#  A" << " A" << "#  A";
    QTest::newRow("bare bullet") << "- " << "-\t" << "- ";
    QTest::newRow("wide number gap") << "3.   a" << "3.\ta" << "1. a";
    QTest::newRow("tab after number") << "7.\tseven" << "7.\tseven" << "1. seven";
    QTest::newRow("blank line restarts numbering") << "1. a\n\n2. b" << "1.\ta\n\n2.\tb" << "1. a\n\n1. b";
    QTest::newRow("bullet restarts numbering") << "1. a\n- b\n2. c" << "1.\ta\n-\tb\n2.\tc" << "1. a\n- b\n1. c";
    QTest::newRow("CR LF") << "a\r\nb" << "a\nb" << "a\nb";
    QTest::newRow("lone CR") << "a\rb" << "a\nb" << "a\nb";
    QTest::newRow("line separator") << QStringLiteral(u"a\u2028b") << "a\nb" << "a\nb";
    QTest::newRow("next line") << QStringLiteral(u"a\u0085b") << "a\nb" << "a\nb";
    QTest::newRow("trailing newline") << "a\n" << "a\n" << "a";
    QTest::newRow("two newlines") << "\n\n" << "\n\n" << "\n";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("three spans") << "**bold**, *it* and `code`" << "bold, it and code" << "**bold**, *it* and `code`";
    QTest::newRow("italic inside bold stays literal") << "**a *b* c**" << "a *b* c" << "**a *b* c**";
    QTest::newRow("emphasis in heading dropped") << "# A *b*" << "A b" << "# A b";
    QTest::newRow("code in heading kept") << "# A `b`" << "A b" << "# A `b`";
    QTest::newRow("triple star") << "***x***" << "*x*" << "***x***";
    QTest::newRow("empty code span") << "a `` b" << "a `` b" << "a `` b";
    QTest::newRow("stars in arithmetic") << "2**3" << "2**3" << "2**3";
    QTest::newRow("four stars") << "****" << "****" << "****";
    QTest::newRow("code fence") << "```\ncode\n```" << "```\ncode\n```" << "```\ncode\n```";
    QTest::newRow("non-breaking space kept") << QStringLiteral(u"a\u00A0b") << QStringLiteral(u"a\u00A0b") << QStringLiteral(u"a\u00A0b");
}

void tst_MarkdownConversion::roundTrips()
{
    QFETCH(QString, markdown);
    QFETCH(QString, styled);
    QFETCH(QString, written);
    QTextDocument document;
    parseMarkdownToAttributed(markdown, document);
    QCOMPARE(shown(document), styled);
    QCOMPARE(serializeAttributedToMarkdown(document), written);
    // What was written reads back to itself, so the stored form settles after one edit; a final
    // line break is the exception, as every trailing one is dropped.
    if (!written.endsWith(QLatin1Char('\n')))
        QCOMPARE(roundTrip(written), written);
}

void tst_MarkdownConversion::runsCarryTheirFormats()
{
    QTextDocument document;
    parseMarkdownToAttributed(QStringLiteral("## T\n- a **b** `c` *d*"), document);
    QCOMPARE(formatAt(document, 0).property(MarkdownAttribute::blockStyle).toString(), QStringLiteral("h2"));
    QCOMPARE(formatAt(document, 0).font().pixelSize(), 18);
    QVERIFY(formatAt(document, 0).fontWeight() >= QFont::Bold);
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
    const int bullet = document.findBlockByNumber(1).position();
    cursor.setPosition(bullet);
    cursor.setPosition(bullet + 2, QTextCursor::KeepAnchor); // "-\t"
    cursor.removeSelectedText();
    QCOMPARE(serializeAttributedToMarkdown(document), QStringLiteral("1. x\n- y"));
}

void tst_MarkdownConversion::tokenRangesSplitRuns()
{
    QTextDocument document;
    parseMarkdownToAttributed(QStringLiteral("**see {{VAR:x}} now**"), document);
    const QString token = QStringLiteral("{{VAR:x}}");
    const int at = int(shown(document).indexOf(token));
    QCOMPARE(serializeAttributedToMarkdown(document, {{at, int(token.size())}}),
             QStringLiteral("**see ****{{VAR:x}}**** now**"));
    // Read back, the pieces are one bold stretch again.
    QCOMPARE(roundTrip(QStringLiteral("**see ****{{VAR:x}}**** now**")), QStringLiteral("**see {{VAR:x}} now**"));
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
    cursor.mergeCharFormat(emphasis);
    QCOMPARE(serializeAttributedToMarkdown(document), QStringLiteral("a ***x*** b"));
}

void tst_MarkdownConversion::detectsListMarkers_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("bullet");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<int>("length");

    QTest::newRow("dash blank") << "- a" << true << true << qint64(0) << 2;
    QTest::newRow("dash tab") << "-\ta" << true << true << qint64(0) << 2;
    QTest::newRow("dash alone") << "-" << false << false << qint64(0) << 0;
    QTest::newRow("number blanks") << "12.  x" << true << false << qint64(12) << 5;
    QTest::newRow("number tab and blank") << "3.\t x" << true << false << qint64(3) << 4;
    QTest::newRow("no gap") << "1.x" << false << false << qint64(0) << 0;
    QTest::newRow("indented") << " 1. x" << false << false << qint64(0) << 0;
    QTest::newRow("largest") << "9223372036854775807. x" << true << false << qint64(9223372036854775807LL) << 21;
    QTest::newRow("too many digits") << "99999999999999999999. x" << true << false << qint64(1) << 22;
    QTest::newRow("arabic-indic digits") << QStringLiteral(u"\u0661\u0662. x") << true << false << qint64(1) << 4;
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
    QCOMPARE(codes, (QStringList{"Alpha", "alpha2", "beta", "BETA"}));
    QCOMPARE(prompts[2].name, QStringLiteral("first")); // equal codes keep their order

    QList<Snippet> snippets(2);
    snippets[0].identifier = QStringLiteral("zed");
    snippets[1].identifier = QStringLiteral("Apple");
    sortSnippetsByIdentifier(snippets);
    QCOMPARE(snippets[0].identifier, QStringLiteral("Apple"));

    QCOMPARE(sortedVariableNames({QStringLiteral("apple"), QStringLiteral("Zebra"), QStringLiteral("_x"), QStringLiteral("B")}),
             (QStringList{"B", "Zebra", "_x", "apple"}));
}

QTEST_MAIN(tst_MarkdownConversion)
#include "tst_MarkdownConversion.moc"
