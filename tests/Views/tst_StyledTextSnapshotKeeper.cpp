// Snapshots kept line by line across edits write exactly what a snapshot of the whole document
// writes, after every kind of edit the editor makes: typing, deleting across lines, pasting
// several lines, undo and redo, list and heading commands, tokens, and a reload.
#include "Views/MarkdownEditor/MarkdownConversion.h"
#include "Views/MarkdownEditor/MarkdownFormatting.h"
#include "Views/MarkdownEditor/MarkdownTokenCandidates.h"
#include "Views/MarkdownEditor/MarkdownTokenHighlighting.h"
#include "Views/MarkdownEditor/StyledTextSnapshotKeeper.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <functional>

namespace {

// The scripts count lines from 0, so 4 is the empty line and 8 is "last line". The numbered items
// starting at 3 and the double spaces in "1.  kept" must survive being parsed and written again,
// as must the CRLF line ends.
const QString stored = QStringLiteral("# Plan\r\n"
                                      "- read **all** files {{VAR:folder}}\r\n"
                                      "3. check `x`\r\n"
                                      "4. write *notes*\r\n"
                                      "\r\n"
                                      "Then {{PROMPT:summary}} and {{SNIPPET:sign-off}}.\r\n"
                                      "## Tail\r\n"
                                      "1.  kept  as **stored**\r\n"
                                      "last line");

using Step = std::function<void(QTextDocument &)>;
using Script = QList<Step>;

// The line has to exist, but the column may lie past its end. A block's length includes its
// separator, so length - 1 is the end of the text, and on an empty line every column becomes 0.
QTextCursor at(QTextDocument &document, int line, int column)
{
    QTextCursor cursor(document.findBlockByNumber(line));
    cursor.setPosition(cursor.block().position() + std::min(column, cursor.block().length() - 1));
    return cursor;
}

// Selects from the start of the first line to the end of the last one, leaving out the separator
// after it.
QTextCursor lines(QTextDocument &document, int first, int last)
{
    QTextCursor cursor = at(document, first, 0);
    const QTextBlock end = document.findBlockByNumber(last);
    cursor.setPosition(end.position() + end.length() - 1, QTextCursor::KeepAnchor);
    return cursor;
}

// Inserts one character at a time, each as its own edit with a freshly found position, so the
// document changes the way it does under typing.
Step type(int line, int column, const QString &text)
{
    // Captures by value, as the other steps do, because a step runs long after the call that made
    // it has returned.
    return [=](QTextDocument &document) {
        for (qsizetype i = 0; i < text.size(); ++i)
            at(document, line, int(column + i)).insertText(text.mid(i, 1));
    };
}

// Across lines this joins what is left of the first and the last, so the steps that follow in a
// script must count lines in the shortened document.
Step removeBetween(int fromLine, int fromColumn, int toLine, int toColumn)
{
    return [=](QTextDocument &document) {
        QTextCursor cursor = at(document, fromLine, fromColumn);
        cursor.setPosition(at(document, toLine, toColumn).position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    };
}

// The text is parsed in a document of its own and goes in as one fragment, so several formatted
// lines arrive in a single insertion.
Step paste(int line, int column, const QString &markdown)
{
    return [=](QTextDocument &document) {
        QTextDocument source;
        parseMarkdownToAttributed(markdown, source);
        QTextCursor all(&source);
        all.select(QTextCursor::Document);
        at(document, line, column).insertFragment(all.selection());
    };
}

// Counts the document's own undo commands. Qt can merge neighbouring insertions into one command,
// so the number need not match the steps of a script.
Step undo(int times)
{
    return [=](QTextDocument &document) {
        for (int i = 0; i < times; ++i)
            document.undo();
    };
}

Step redo(int times)
{
    return [=](QTextDocument &document) {
        for (int i = 0; i < times; ++i)
            document.redo();
    };
}

Step blockStyle(int first, int last, int level, bool isBody)
{
    return [=](QTextDocument &document) { applyBlockStyle(lines(document, first, last), level, isBody); };
}

Step bold(int line, int from, int to)
{
    return [=](QTextDocument &document) {
        QTextCursor cursor = at(document, line, from);
        cursor.setPosition(at(document, line, to).position(), QTextCursor::KeepAnchor);
        applyFontTrait(cursor, FontTrait::bold, QTextCharFormat());
    };
}

// The list handling gets the first chance; a plain new block is inserted only when it reports that
// it did not handle the key.
Step pressReturn(int line, int column)
{
    return [=](QTextDocument &document) {
        QTextCursor caret = at(document, line, column);
        if (!continueListOnReturn(caret).handled)
            caret.insertBlock();
    };
}

Step backspaceAtLineStart(int line)
{
    return [=](QTextDocument &document) { at(document, line, 0).deletePreviousChar(); };
}

// Does nothing to a line that needs no rendering, so a script may name such a line.
Step renderLine(int line)
{
    return [=](QTextDocument &document) {
        const QTextBlock block = document.findBlockByNumber(line);
        if (blockNeedsRendering(block))
            renderMarkdownBlock(QTextCursor(&document), block);
    };
}

// Parses into the same document object, so the keeper meets new contents under a document it
// already knows.
Step reload(const QString &markdown)
{
    return [=](QTextDocument &document) { parseMarkdownToAttributed(markdown, document); };
}

// Unlike reload, this goes through a cursor as an ordinary edit, and the reload script takes it
// back with undo(1).
Step replaceAll(const QString &text)
{
    return [=](QTextDocument &document) {
        QTextCursor cursor(&document);
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
    };
}

} // namespace

// Lets a Script travel through a QVariant, which the test data columns and QFETCH need. It has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Script)

class tst_StyledTextSnapshotKeeper : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keptSnapshotsWriteWhatWholeOnesWrite_data();
    void keptSnapshotsWriteWhatWholeOnesWrite();
    void aSnapshotKeepsItsTextWhileTheDocumentChanges();
    void aTextTakenInTurnsWritesWhatAWholeSnapshotWrites();
};

void tst_StyledTextSnapshotKeeper::keptSnapshotsWriteWhatWholeOnesWrite_data()
{
    QTest::addColumn<Script>("script");
    // 1: a snapshot after every step; 3: the changes of three steps between two snapshots.
    QTest::addColumn<int>("every");

    const Script typing{type(1, 7, QStringLiteral("x")), type(2, 4, QStringLiteral("**b")),
                        type(5, 0, QStringLiteral("new ")), type(8, 9, QStringLiteral(" end")),
                        type(0, 0, QStringLiteral("# "))};
    const Script deleting{removeBetween(1, 5, 3, 2), removeBetween(0, 0, 0, 2), backspaceAtLineStart(2),
                          removeBetween(2, 1, 6, 3), removeBetween(0, 0, 4, 0)};
    const Script pasting{
        paste(2, 3, QStringLiteral("# Head\n- one {{VAR:a}}\n2. two\r\nplain")),
        paste(0, 0, QStringLiteral("first\n\nsecond")),
        paste(12, 2, QStringLiteral("x")),
        paste(4, 0, QStringLiteral("a\nb\n")),
    };
    const Script undoing{type(1, 3, QStringLiteral("abc")),
                         removeBetween(2, 1, 4, 1),
                         paste(3, 0, QStringLiteral("p\nq\nr")),
                         blockStyle(0, 2, 2, true),
                         undo(2),
                         redo(1),
                         undo(3),
                         redo(4)};
    const Script lists{blockStyle(4, 6, 2, true),          blockStyle(0, 1, 1, true), pressReturn(2, 8),
                       type(3, 3, QStringLiteral("item")), pressReturn(3, 7),         pressReturn(4, 3),
                       blockStyle(5, 8, 1, false),         blockStyle(1, 3, 0, true)};
    const Script formats{bold(1, 2, 6), bold(5, 0, 4), renderLine(1), type(4, 0, QStringLiteral("**b** ok")),
                         renderLine(4), bold(2, 0, 3)};
    // Tokens are typed in whole, opened or closed without their other half, and cut into, so the
    // ranges found differ from one comparison to the next.
    const Script tokens{type(4, 0, QStringLiteral("{{VAR:x}}")), type(1, 3, QStringLiteral("{{")),
                        type(5, 5, QStringLiteral("}}")), removeBetween(5, 7, 5, 12),
                        type(5, 2, QStringLiteral("{{PROMPT:y}}"))};
    const Script reloads{type(1, 1, QStringLiteral("zz")),   reload(QStringLiteral("a\nb\nc")),
                         type(1, 1, QStringLiteral("q")),    reload(stored),
                         replaceAll(QStringLiteral("x\ny")), undo(1),
                         type(3, 1, QStringLiteral("w"))};

    for (const int every : {1, 3}) {
        // A script that fails only in the row for every third step points to how several edits add
        // up between two snapshots, not to one kind of edit.
        const QByteArray suffix = every == 1 ? " each step" : " every third step";
        QTest::newRow(QByteArray("typing" + suffix).constData()) << typing << every;
        QTest::newRow(QByteArray("deleting across lines" + suffix).constData()) << deleting << every;
        QTest::newRow(QByteArray("pasting several lines" + suffix).constData()) << pasting << every;
        QTest::newRow(QByteArray("undo and redo" + suffix).constData()) << undoing << every;
        QTest::newRow(QByteArray("list and heading commands" + suffix).constData()) << lists << every;
        QTest::newRow(QByteArray("bold and rendered lines" + suffix).constData()) << formats << every;
        QTest::newRow(QByteArray("tokens" + suffix).constData()) << tokens << every;
        QTest::newRow(QByteArray("reloads" + suffix).constData()) << reloads << every;
    }
}

void tst_StyledTextSnapshotKeeper::keptSnapshotsWriteWhatWholeOnesWrite()
{
    QFETCH(Script, script);
    QFETCH(int, every);

    QTextDocument document;
    parseMarkdownToAttributed(stored, document);
    // One keeper serves the whole script. A new one for each comparison would have no kept lines
    // and prove nothing about them.
    StyledTextSnapshotKeeper keeper;
    const auto compare = [&](int step) {
        // The tokens are found afresh in the current text, and both ways of writing get the same
        // list, so a difference can come only from the kept lines.
        const QList<TextRange> tokens = findTokenRanges(editorText(document));
        const QString whole = serializeAttributedToMarkdown(document, tokens);
        const QString kept = serializeStyledTextSnapshot(keeper.take(document, tokens));
        // Prints both texts together with the step number, which the comparison below does not
        // report.
        if (kept != whole)
            qWarning().noquote() << "after step" << step << "\nkept: " << kept << "\nwhole:" << whole;
        // Inside a lambda this returns only from the lambda, so the loop goes on to the later
        // steps after a mismatch.
        QCOMPARE(kept, whole);
    };
    // Gives the keeper its first snapshot before any edit, so that the first step already works on
    // kept lines.
    compare(0);
    for (int step = 1; step <= script.size(); ++step) {
        script.at(step - 1)(document);
        // The last step is compared whatever the interval: five steps with an interval of 3 are
        // compared after 3 and 5, eight after 3, 6 and 8.
        if (step % every == 0 || step == script.size())
            compare(step);
    }
}

void tst_StyledTextSnapshotKeeper::aSnapshotKeepsItsTextWhileTheDocumentChanges()
{
    QTextDocument document;
    parseMarkdownToAttributed(stored, document);
    StyledTextSnapshotKeeper keeper;
    const StyledTextSnapshot first = keeper.take(document, {});
    type(1, 2, QStringLiteral("later"))(document);
    removeBetween(3, 0, 6, 0)(document);
    const StyledTextSnapshot second = keeper.take(document, {});
    // Compared with the source text itself: the first snapshot must neither follow the later edits
    // nor lose anything of what was loaded.
    QCOMPARE(serializeStyledTextSnapshot(first), stored);
    QCOMPARE(serializeStyledTextSnapshot(second), serializeAttributedToMarkdown(document));
    // The lines no edit touched are shared, not taken again.
    QCOMPARE(first.blocks.at(0).get(), second.blocks.at(0).get());
    // Compares the pointers, not the contents. The last block is reached through last() because
    // its index has moved from 8 to 5.
    QCOMPARE(first.blocks.last().get(), second.blocks.last().get());
    QVERIFY(first.blocks.at(1).get() != second.blocks.at(1).get());
}

// A long text loaded is taken a slice per turn; edits between the slices (lines typed into, lines
// removed and pasted ahead of the slices and behind them) leave the next snapshot what a whole one
// writes, taken before the slices end and after.
void tst_StyledTextSnapshotKeeper::aTextTakenInTurnsWritesWhatAWholeSnapshotWrites()
{
    QStringList lines;
    // 120 copies of nine lines give 1080 blocks, enough for the high line numbers used below.
    for (int n = 0; n < 120; ++n)
        lines << stored;
    QTextDocument document;
    parseMarkdownToAttributed(lines.join(QStringLiteral("\r\n")), document);
    QVERIFY(document.blockCount() > 1000);
    StyledTextSnapshotKeeper keeper;
    // Uses a plain check with a label, so a failure names the moment it happened instead of
    // comparing two very long texts.
    const auto expectWhole = [&](const char *when) {
        const QList<TextRange> tokens = findTokenRanges(editorText(document));
        QVERIFY2(serializeStyledTextSnapshot(keeper.take(document, tokens)) ==
                     serializeAttributedToMarkdown(document, tokens),
                 when);
    };
    // The edits fall near the start, in the middle and towards the end, so lines move both in the
    // part already taken and in the part still to come. They leave 1060 lines: three removed,
    // three added by the paste, twenty removed.
    const Script edits{type(700, 2, QStringLiteral("later")), removeBetween(3, 0, 6, 0),
                       paste(900, 1, QStringLiteral("- one\r\n- two\r\n\r\nthree")),
                       removeBetween(500, 2, 520, 1), type(2, 0, QStringLiteral("first"))};
    keeper.takeInTurns(document);
    for (const Step &edit : edits) {
        // Lets the event loop run once before each edit, so the edits fall between slices and not
        // before the first one.
        QCoreApplication::processEvents();
        edit(document);
    }
    expectWhole("before the slices end: ");
    // Starts the slices again on the edited text, and the turns below give them time to finish.
    keeper.takeInTurns(document);
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    type(1000, 0, QStringLiteral("x"))(document);
    expectWhole("after them: ");
}

QTEST_MAIN(tst_StyledTextSnapshotKeeper)
#include "tst_StyledTextSnapshotKeeper.moc"
