// Tokens in the markdown editor as the user meets them: drawn in the accent colour, completed in a
// popup under the caret while typed, and inserted from the three toolbar pickers.
#include "MarkdownEditorHost.h"
#include "Views/MarkdownEditor/MarkdownCompletionListModel.h"
#include "Views/MarkdownEditor/MarkdownCompletionPopup.h"
#include "Views/MarkdownEditor/MarkdownConversion.h"
#include "Views/MarkdownEditor/MarkdownTokenHighlighting.h"
#include "Views/MarkdownEditor/MarkdownTokenPicker.h"
#include "Views/Style/Theme.h"
#include "support/ScreenshotRenderer.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>

using namespace MarkdownEditorTesting;

namespace {

// The name may be left out, as a prompt without one is still offered under its code. Tests pass
// these to the editor before typing, so that the popup and the pickers have rows to show.
Prompt prompt(const QString &code, const QString &name = {})
{
    Prompt p;
    p.chainCode = code;
    p.name = name;
    return p;
}

Snippet snippet(const QString &identifier, const QString &title)
{
    Snippet s;
    s.identifier = identifier;
    s.title = title;
    return s;
}

// The token colours a block's layout carries, as (start, length).
QList<std::pair<int, int>> highlighted(const QTextBlock &block)
{
    // These are the extra formats laid over the line for drawing, not the character formats stored
    // in the text. Each range counts, so the letter spacing that widens a character before a moved
    // token would be listed here as well.
    QList<std::pair<int, int>> ranges;
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        ranges.append({range.start, range.length});
    return ranges;
}

// The number must be that of an existing line: for any other the block is invalid, its layout is
// null, and highlighted() would follow that null pointer.
QTextBlock blockAt(const Host &host, int number)
{
    return host.text()->document()->findBlockByNumber(number);
}

QStringList titles(const QList<MarkdownCompletionItem> &items)
{
    QStringList result;
    for (const auto &item : items)
        result.append(item.title);
    return result;
}

} // namespace

// Each test builds its own Host, so no text, caret or history passes from one to the next. Only
// the theme is shared. Most tests type real keys into the text view and then compare the markdown,
// the layout's colours and the popup's state.
class tst_MarkdownTokenEditing : public QObject {
    Q_OBJECT

    Theme theme;

    static MarkdownCompletionPopup *popup(const Host &host)
    {
        return host.editor->completionViewController();
    }
    // isVisible() is true only when the parents are shown too, so a test has to show the host
    // before it asks.
    static bool popupShown(const Host &host) { return host.editor->completionContainer()->isVisible(); }
    // Reads the model whether or not the popup is on screen, so tests that care about that ask
    // popupShown() separately.
    static QStringList popupTitles(const Host &host) { return titles(popup(host)->model()->items()); }

    // visualRect() is in the viewport's coordinates, so the click has to go to the viewport rather
    // than to the list. The row must be scrolled into view, or the point falls outside.
    static void clickRow(QListView *list, int row, bool twice = false)
    {
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        if (twice)
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }

private Q_SLOTS:
    // Qt Test calls this once before the first test. The colour comparisons below read the light
    // scheme's values and depend on it.
    void initTestCase() { theme.setScheme(ColorScheme::light); }

    // Highlighting

    void tokensAreColouredInTheLayoutOnly()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("a {{ var:x }} b\n{{VAR:}} {{VAR :x}}\nx{{\n  SNIPPET:s}}"));
        QCOMPARE(highlighted(blockAt(host, 0)), (QList<std::pair<int, int>>{{2, 11}}));
        QVERIFY(highlighted(blockAt(host, 1)).isEmpty());
        // Blanks after the braces may cross a line break; each line colours its part.
        QCOMPARE(highlighted(blockAt(host, 2)), (QList<std::pair<int, int>>{{1, 2}}));
        QCOMPARE(highlighted(blockAt(host, 3)), (QList<std::pair<int, int>>{{0, 13}}));

        // first() is allowed here because the check above has already found exactly one range on
        // the line.
        const QTextLayout::FormatRange range = blockAt(host, 0).layout()->formats().first();
        const QColor accent = Theme::color(ColorScheme::light, ThemeColor::accent);
        // The letters take the theme's text variant of the accent and the background the plain
        // accent at 12 percent, which is why two theme functions are asked.
        QCOMPARE(range.format.foreground().color(), Theme::textColor(ColorScheme::light, ThemeColor::accent));
        QCOMPARE(range.format.background().color().rgb(), accent.rgb());
        // The alpha is rounded when a QColor stores it, so it is compared with a tolerance instead
        // of exactly.
        QVERIFY(qAbs(range.format.background().color().alphaF() - 0.12) < 0.01);
        // Nothing of it is in the text: no undo step, no stored colour.
        QVERIFY(!host.text()->document()->isUndoAvailable());
        QTextCursor inside(host.text()->document());
        // A cursor's charFormat() describes the character before it. Position 5 follows the blank
        // after the braces, which is inside the token at 2 to 12.
        inside.setPosition(5);
        QVERIFY(!inside.charFormat().hasProperty(QTextFormat::ForegroundBrush));
        QCOMPARE(host.editor->markdown(),
                 QStringLiteral("a {{ var:x }} b\n{{VAR:}} {{VAR :x}}\nx{{\n  SNIPPET:s}}"));
    }

    void highlightingIsNoEditOfItsOwn()
    {
        // The same keys with and without a token: the same undo steps, one report per key.
        QList<int> undoSteps;
        // The two texts differ in one letter and have the same number of keys, so any difference
        // in steps or reports could come only from the colouring.
        for (const QString &typed : {QStringLiteral("{{VAR:x}}"), QStringLiteral("{{XAR:x}}")}) {
            Host host;
            QVERIFY(host.showWithFocus());
            host.load(QStringLiteral("see "));
            Reports edited(host.editor);
            // Connected after the editor already has the focus, and one signal is expected for all
            // nine keys: it must not come once per key.
            QSignalSpy focused(host.editor, &MarkdownRichTextEditor::onFocus);
            QTest::keyClicks(host.text(), typed);
            QCOMPARE(edited.size(), int(typed.size()));
            QCOMPARE(edited.last(), QStringLiteral("see ") + typed);
            QCOMPARE(focused.size(), 1);
            // Qt may join typed letters into one undo step, so no fixed number is expected; the
            // two runs are compared with each other at the end.
            undoSteps.append(host.text()->document()->availableUndoSteps());
            QCOMPARE(highlighted(blockAt(host, 0)).size(), typed.startsWith(QLatin1String("{{VAR")) ? 1 : 0);
        }
        QCOMPARE(undoSteps.at(0), undoSteps.at(1));
    }

    // A key that makes or breaks a token across a line break colours the line above as well:
    // that line's colours are no edit either, and each key is still one report and one undo.
    void colouringAnotherLineIsNoEdit()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        // Without a position, load() leaves the caret at the end of the text, which is where the
        // closing braces have to go.
        host.load(QStringLiteral("a {{\n VAR:x"));
        Reports edited(host.editor);
        QTest::keyClicks(host.text(), QStringLiteral("}}"));
        QCOMPARE(highlighted(blockAt(host, 0)), (QList<std::pair<int, int>>{{2, 2}}));
        QCOMPARE(edited, (QStringList{QStringLiteral("a {{\n VAR:x}"), QStringLiteral("a {{\n VAR:x}}")}));
        QTest::keyClick(host.text(), Qt::Key_Backspace);
        QVERIFY(highlighted(blockAt(host, 0)).isEmpty());
        QCOMPARE(edited.size(), 3);
        host.editor->undoEditorChange();
        QCOMPARE(host.editor->markdown(), QStringLiteral("a {{\n VAR:x}}"));
        QCOMPARE(highlighted(blockAt(host, 0)), (QList<std::pair<int, int>>{{2, 2}}));
    }

    void aBrokenTokenLosesItsColours()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("ab {{VAR:abc}} cd"), 8); // after "VAR"
        QCOMPARE(highlighted(blockAt(host, 0)).size(), 1);
        Reports edited(host.editor);
        // The blank lands between "VAR" and the colon, which no token allows, so the whole line
        // loses its colour at once.
        QTest::keyClick(host.text(), Qt::Key_Space);
        QVERIFY(highlighted(blockAt(host, 0)).isEmpty());
        QCOMPARE(edited.size(), 1);
        QTest::keyClick(host.text(), Qt::Key_Backspace);
        QCOMPARE(highlighted(blockAt(host, 0)), (QList<std::pair<int, int>>{{3, 11}}));
        // A token typed before another moves the other's colours along.
        host.load(QStringLiteral("x {{VAR:b}}"), 1);
        QTest::keyClicks(host.text(), QStringLiteral("{{VAR:a}}"));
        // The text is now "x{{VAR:a}} {{VAR:b}}": the new token takes 1 to 9, the blank 10, and
        // the old one has moved from 2 to 11.
        QCOMPARE(highlighted(blockAt(host, 0)), (QList<std::pair<int, int>>{{1, 9}, {11, 9}}));
        QCOMPARE(host.editor->tokenRanges(), (QList<TextRange>{{1, 9}, {11, 9}}));
        // Closing a token whose blanks cross a line break colours the line above too.
        host.load(QStringLiteral("a {{\n VAR:x"));
        QTest::keyClicks(host.text(), QStringLiteral("}}"));
        QCOMPARE(highlighted(blockAt(host, 0)), (QList<std::pair<int, int>>{{2, 2}}));
        QCOMPARE(highlighted(blockAt(host, 1)), (QList<std::pair<int, int>>{{0, 8}}));
        // Without its last brace the token is gone from both lines, so the line above has to be
        // cleared as well, although the key did not touch it.
        QTest::keyClick(host.text(), Qt::Key_Backspace);
        QVERIFY(highlighted(blockAt(host, 0)).isEmpty());
        QVERIFY(highlighted(blockAt(host, 1)).isEmpty());
    }

    // The tokens follow each edit over the blocks it touches: after any edit they are what one pass
    // over the whole text finds, and every line shows its share of them.
    static void expectFullPassAgrees(const Host &host, const QString &step)
    {
        // The reference result: a search over the complete shown text, without regard to what was
        // edited.
        const QList<TextRange> full = findTokenRanges(shown(*host.text()->document()));
        // QFAIL returns from this helper only. The calling test is marked as failed but runs on,
        // so several steps can be named in one run.
        if (host.editor->tokenRanges() != full)
            QFAIL(qPrintable(step + QStringLiteral(": ranges differ")));
        for (QTextBlock block = host.text()->document()->begin(); block.isValid(); block = block.next()) {
            QList<std::pair<int, int>> share;
            const int start = block.position();
            // A block's length includes its closing paragraph separator, which is not drawn and is
            // left out here.
            const int end = start + block.length() - 1;
            for (const auto &[location, length] : full) {
                // Cuts the token to the part on this line. A token across a line break gives a
                // share to each line, and an empty line between them gets none, as from and to are
                // then equal.
                const int from = std::max(location, start);
                const int to = std::min(location + length, end);
                if (to > from)
                    share.append({from - start, to - from});
            }
            if (highlighted(block) != share)
                QFAIL(qPrintable(step + QStringLiteral(": line %1 coloured wrong").arg(block.blockNumber())));
        }
    }

    // The positions refer to the text as loaded. Equal values insert at that place; otherwise the
    // characters between them are replaced, and an empty insertion deletes them.
    void editsKeepTheTokensOfTheWholeText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("inserted");
        // A token whose blanks cross line breaks, made and broken at either end.
        QTest::newRow("closing across a blank line") << "a {{\n\n  VAR:x}" << 14 << 14 << "}";
        QTest::newRow("opening across a blank line") << "a {\n \nVAR:x}}" << 3 << 3 << "{";
        // Position 5 is the one blank on the middle line. A letter there breaks a token whose
        // braces and word are on other lines, so looking at the edited line alone would miss it.
        QTest::newRow("blank line filled in") << "a {{\n \nVAR:x}}" << 5 << 6 << "b";
        // Position 12 is the line feed after the second pair of braces. Removing it joins two
        // lines into one, and the token that spanned them must go on as a single range.
        QTest::newRow("line break taken out") << "{{VAR:a}}\n{{\nVAR:b}} {{VAR:c}}" << 12 << 13 << "";
        // Position 11 lies between the two opening braces of the second token, so the token is
        // broken and its rest moves to a new line.
        QTest::newRow("line break put in") << "{{VAR:a}} {{VAR:b}}" << 11 << 11 << "\n";
        // A brace inside a token's body starts no token of its own, until the token is broken.
        QTest::newRow("token holding braces broken") << "x {{\nVAR:a {{VAR:b}}" << 3 << 4 << "";
        // The selection runs from the second token to just before the "o" of "two". The paste adds
        // lines, a token and a token over a line break, and the untouched last token has to move
        // by the difference.
        QTest::newRow("paste over several lines")
            << "{{VAR:a}}\none {{VAR:b}}\ntwo\n{{VAR:c}}" << 14 << 26 << "{{PROMPT:p}}\n\n{{\n CHAIN:c}}\nx";
        QTest::newRow("everything replaced") << "{{VAR:a}}\n{{VAR:b}}" << 0 << 19 << "{{\nVAR:c}}";
        // Only the first line's characters go, not its line feed, so an empty line stays above the
        // second token, which moves up by nine positions.
        QTest::newRow("first line emptied") << "{{VAR:a}}\n{{VAR:b}}" << 0 << 9 << "";
    }
    // Checks the tokens after the load, the edit, its undo and its redo, each against a full
    // search. Undo must also give back exactly the ranges from before the edit.
    void editsKeepTheTokensOfTheWholeText()
    {
        QFETCH(QString, markdown);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, inserted);
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(markdown);
        expectFullPassAgrees(host, QStringLiteral("loaded"));
        const QList<TextRange> before = host.editor->tokenRanges();
        host.select(from, to);
        // Used here as a plain insertion over the selection, with texts that are no tokens too.
        // The single undo that follows relies on the replacement being one step.
        host.editor->insertTokenText(inserted);
        expectFullPassAgrees(host, QStringLiteral("edited"));
        host.editor->undoEditorChange();
        expectFullPassAgrees(host, QStringLiteral("undone"));
        QCOMPARE(host.editor->tokenRanges(), before);
        host.editor->redoEditorChange();
        expectFullPassAgrees(host, QStringLiteral("redone"));
    }

    // Keys typed anywhere, undone and done again: the followed tokens never drift from a full pass.
    void typingAndUndoKeepTheTokensOfTheWholeText()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("{{VAR:a}}\n\n{{ \n VAR:b}} x {{SNIPPET:c}}\n- {{PROMPT:d}}"));
        // Made of the characters that build or break a token, so random typing often forms part of
        // one instead of harmless text.
        const QString keys = QStringLiteral("{}\n V:AR");
        // A fixed seed makes each run press the same keys, so a failing step number can be reached
        // again.
        quint32 seed = 7;
        // A small linear congruential generator. The unsigned product wraps at 32 bits by
        // definition, and the shift drops the lowest bits, whose pattern repeats soonest. The
        // bound must not be zero.
        const auto next = [&seed](quint32 bound) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % bound;
        };
        for (int step = 0; step < 300; ++step) {
            // characterCount() includes the separator at the document's end, so one less is the
            // last caret position. The bound of count + 1 below lets the caret reach it.
            const int count = host.text()->document()->characterCount() - 1;
            QTextCursor caret = host.text()->textCursor();
            caret.setPosition(int(next(quint32(count + 1))));
            host.text()->setTextCursor(caret);
            // Of eight equally likely values, one each deletes, undoes and breaks the line; the
            // other five type a character from the keys.
            switch (next(8)) {
            case 0:
                QTest::keyClick(host.text(), Qt::Key_Backspace);
                break;
            case 1:
                host.editor->undoEditorChange();
                break;
            case 2:
                QTest::keyClick(host.text(), Qt::Key_Return);
                break;
            default: {
                const QChar key = keys.at(int(next(quint32(keys.size()))));
                if (key == QLatin1Char('\n'))
                    QTest::keyClick(host.text(), Qt::Key_Return);
                else
                    QTest::keyClicks(host.text(), QString(key));
            }
            }
            QCoreApplication::processEvents(); // the line left is shown styled
            expectFullPassAgrees(host, QStringLiteral("step %1").arg(step));
        }
    }

    // Keystrokes move tokens to and from lines' ends; each paint keeps the shown ones whole, and
    // only where they would break. Keeping them whole is no edit: painting adds no undo step and
    // loses no redo step, and undo and redo give back the exact texts.
    void typingKeepsTokensWholeAndTheHistoryAsItWas()
    {
        Host host;
        // Narrow enough that the three tokens of a paragraph often meet a line's end, where they
        // have to move.
        host.resize(360, 420);
        QVERIFY(host.showWithFocus());
        QStringList paragraphs;
        // Fillers from 1 to 60 letters shift the same sentence one letter at a time, so the line
        // ends fall at many different places in its tokens.
        for (int filler = 1; filler <= 60; ++filler)
            paragraphs << QString(filler, QLatin1Char('x')) +
                              QStringLiteral(
                                  " {{VAR:project-name}} and {{ SNIPPET:release notes}} or {{PROMPT:a/b}}");
        const QString markdown = paragraphs.join(QStringLiteral("\n\n"));
        host.load(markdown);
        const QString loaded = host.shownText();
        QTextDocument *document = host.text()->document();
        // Paints all lines and checks what the painting reports. The minimum of moved tokens keeps
        // the test from passing on a layout where none had to move. A failed check leaves only the
        // lambda, so the test itself goes on.
        const auto expectWhole = [&host](const char *when) {
            const LineFaults faults = paintEveryLine(*host.editor);
            QVERIFY2(faults.movedTokens > 10, when);
            QVERIFY2(faults.broken.isEmpty(), qPrintable(when + faults.broken.join(QLatin1Char(' '))));
            QVERIFY2(faults.movedEarly.isEmpty(),
                     qPrintable(when + faults.movedEarly.join(QLatin1Char(' '))));
        };
        expectWhole("loaded: ");

        // A letter typed at the start of every filler, each its own step.
        QStringList states{loaded};
        for (int paragraph = 0; paragraph < paragraphs.size(); ++paragraph) {
            // The blank line between paragraphs is a block of its own, so paragraph n is block 2n.
            // The cursor starts at the beginning of that block.
            host.text()->setTextCursor(QTextCursor(document->findBlockByNumber(2 * paragraph)));
            QTest::keyClick(host.text(), Qt::Key_Y);
            // Entry n is the text after n letters, and entry 0 the loaded one. The undo and redo
            // loops below use the step number as the index.
            states << host.shownText();
        }
        const int undoSteps = document->availableUndoSteps();
        // The caret jumps to another paragraph between the keys, so no two letters join into one
        // step and there are as many steps as paragraphs, 60.
        QCOMPARE(undoSteps, paragraphs.size());
        expectWhole("typed: ");
        QCOMPARE(document->availableUndoSteps(), undoSteps);

        // Starts with the index of the text before the last letter, 59, and ends with 0, the
        // loaded text.
        for (int step = undoSteps - 1; step >= 0; --step) {
            host.editor->undoEditorChange();
            QCOMPARE(host.shownText(), states.at(step));
        }
        QCOMPARE(host.editor->markdown(), markdown);
        const int redoSteps = document->availableRedoSteps();
        QVERIFY(redoSteps > 0);
        expectWhole("undone: ");
        // Any real change to the document would clear the redo steps, so their unchanged number
        // shows that painting made none.
        QCOMPARE(document->availableRedoSteps(), redoSteps);

        for (int step = 1; step <= redoSteps; ++step) {
            host.editor->redoEditorChange();
            QCOMPARE(host.shownText(), states.at(step));
        }
        expectWhole("redone: ");
    }

    // Texts loaded and painted at widths that move their tokens to new lines are written back
    // byte for byte, from the document and from a snapshot for another thread: the lines' breaks
    // are drawing, never characters. Includes characters that look like those a
    // token may break at but never break a line, inside tokens and out.
    void tokensKeptWholeLeaveTheTextAsStored_data()
    {
        QTest::addColumn<QString>("markdown");
        const QString filler = QStringLiteral("words that fill most of a narrow line then ");
        // A no-break hyphen, a no-break space and the division slash resemble "-", " " and "/".
        // They would be lost if moving a token swapped characters and later swapped them back.
        const QChar nbHyphen(0x2011), nbSpace(0x00A0), slash(0x2215);
        QTest::newRow("hyphen") << filler + QStringLiteral("{{VAR:project-name}} end");
        QTest::newRow("blanks") << filler + QStringLiteral("{{ SNIPPET:release notes v2}} end");
        QTest::newRow("slash") << filler + QStringLiteral("({{PROMPT:docs/intro}}) end");
        QTest::newRow("look-alikes inside") << filler + QStringLiteral("{{VAR:a") + nbHyphen +
                                                   QStringLiteral("b") + nbSpace + QStringLiteral("c") +
                                                   slash + QStringLiteral("d}} end");
        QTest::newRow("look-alikes outside") << QStringLiteral("a") + nbHyphen + QStringLiteral("b") +
                                                    nbSpace + filler + QStringLiteral("{{VAR:x-y}}") +
                                                    nbSpace + QStringLiteral("z");
        QTest::newRow("tokens side by side") << filler +
                                                    QStringLiteral("{{VAR:a-b}}{{CHAIN:c d}} {{VAR:e/f}}\n") +
                                                    filler + QStringLiteral("{{VAR:g-h}}");
        // None of the three is a token: one closes with a single brace, one has an unknown word
        // and one has no name. They are wrapped like any other words and must be stored unchanged
        // too.
        QTest::newRow("not tokens") << filler +
                                           QStringLiteral("{{VAR:open-ended } and {{NOTE:x-y}} and {{VAR:}}");
        QTest::newRow("token over a line break") << filler + QStringLiteral("{{\n  VAR:split-name}} end");
        // The same with tokens inside bold and inside code, where the markdown's own marks have to
        // come back in place as well.
        QTest::newRow("bold and code around") << QStringLiteral("**") + filler +
                                                     QStringLiteral("{{VAR:a-b}}** `") + filler +
                                                     QStringLiteral("{{VAR:c-d}}`");
        QTest::newRow("list item") << QStringLiteral("- ") + filler +
                                          QStringLiteral("{{VAR:list-item}}\n- b");
        // Blanks and empty lines at the end are easily lost when text is written back, so they are
        // compared too.
        QTest::newRow("trailing blanks") << filler + QStringLiteral("{{VAR:a-b}}   \n\n");
    }

    void tokensKeptWholeLeaveTheTextAsStored()
    {
        QFETCH(QString, markdown);
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(markdown);
        const QString shownText = host.shownText();
        // Created after the load, so an entry in it could come only from the resizing and painting
        // below.
        Reports reports(host.editor);
        // Each width wraps the text anew, so a token moved at one width may have to return to its
        // line at the next, in the same document.
        for (const int width : {200, 260, 320, 420}) {
            host.resize(width, 420);
            // Lets the pending layout and paint events of the resize run before the lines are
            // painted for the check.
            QCoreApplication::processEvents();
            (void)paintEveryLine(*host.editor);
            QTextDocument *document = host.text()->document();
            QCOMPARE(host.shownText(), shownText);
            QCOMPARE(serializeAttributedToMarkdown(*document, host.editor->tokenRanges()), markdown);
            // The first call takes the snapshot and the second, on what it returned, writes the
            // markdown. Here both run on the same thread.
            QCOMPARE(host.editor->markdownSnapshot()(), markdown);
        }
        QVERIFY(reports.isEmpty());
        QVERIFY(!host.text()->document()->isUndoAvailable());
    }

    // A token is moved whole to the next line whatever stands before it: blanks, CJK text with no
    // blank at all, a tab, an ideographic space, a word held to the token by a no-break space, or
    // a text with no break place before the token at all, where the token itself starts the next
    // line. Paragraphs of prose with fillers of every length meet the line's end at every width of
    // the editor between the smallest window's and a wide one's, a step of 10 px. No line starts
    // inside a token or with the character widened to move one (that would leave a gap on the line
    // before), and the text stays as loaded.
    void aTokenStaysWholeWhateverPrecedesIt_data()
    {
        QTest::addColumn<QString>("prose");
        // Whether each token starts the line it moves to (a word held to it moves with it).
        QTest::addColumn<bool>("startsLines");
        const QChar nbsp(0x00A0);
        // Long names with hyphens, since a hyphen is a place where a line may break and a token
        // would otherwise be split.
        const QString latin = QStringLiteral(
            "Summarize the figures for {{VAR:account-manager-name}} and compare them with "
            "{{PROMPT:release-notes}} before {{VAR:delivery-date}} at {{VAR:office-location}}.");
        QTest::newRow("Latin") << latin << true;
        QTest::newRow("CJK") << QStringLiteral(
                                    "四半期の数値を要約して{{VAR:account-manager-name}}"
                                    "に送り、{{PROMPT:release-notes}}と比較してから"
                                    "{{VAR:delivery-date}}までに{{VAR:office-location}}へ届けてください。")
                             << true;
        QTest::newRow("CJK and Latin words")
            << QStringLiteral("配送 date {{VAR:delivery-date}} 担当 {{VAR:account-manager-name}} 確認")
            << true;
        // replace() changes the string it is called on, so a copy of the shared sentence is made
        // first. The same holds for the row with no-break spaces.
        QTest::newRow("tab") << QString(latin).replace(QStringLiteral(" {{"), QStringLiteral("\t{{")) << true;
        QTest::newRow("ideographic space")
            << QStringLiteral("数値を要約して") + QChar(0x3000) +
                   QStringLiteral("{{VAR:account-manager-name}}") + QChar(0x3000) + QStringLiteral("比較") +
                   QChar(0x3000) + QStringLiteral("{{PROMPT:release-notes}}")
            << true;
        // The character widened is then the closing brace of the token before.
        QTest::newRow("tokens apart by tabs and ideographic spaces")
            << QStringLiteral(
                   "Send {{VAR:department}}\t{{VAR:account-manager-name}}\t{{VAR:office-location}}") +
                   QChar(0x3000) + QStringLiteral("{{PROMPT:release-notes}}\t{{VAR:delivery-date}}") +
                   QChar(0x3000) + QStringLiteral("{{VAR:team-lead}}")
            << true;
        // The word before the token cannot be parted from it, so that word starts the new line and
        // the count of tokens that start one is not required.
        QTest::newRow("word held by a no-break space")
            << QString(latin).replace(QStringLiteral(" {{"), nbsp + QStringLiteral("{{")) << false;
        // Tokens and words held together by no-break spaces move as one, the tokens' own hyphens
        // no place to break them at. (Each run fits a line: one wider breaks as a long word does.)
        QTest::newRow("tokens held together by no-break spaces")
            << QStringLiteral("Send the numbers to {{VAR:team-lead}}") + nbsp + QStringLiteral("and") + nbsp +
                   QStringLiteral("{{VAR:quarterly-figure}} today, and ask ") +
                   QStringLiteral("{{VAR:team-lead}}") + nbsp + QStringLiteral("{{VAR:account-manager}}") +
                   QStringLiteral(" for the figures of {{VAR:quarterly-figure}}") + nbsp +
                   QStringLiteral("by") + nbsp + QStringLiteral("{{VAR:delivery-date}}.")
            << false;
        // No break place before the token: the line breaks right before it.
        QTest::newRow("no-break spaces only")
            << QStringLiteral("Summarize the quarterly figures of every team and compare them with last year "
                              "before sending them to {{VAR:account-manager-name}} today.")
                   .replace(QLatin1Char(' '), nbsp)
            << true;
    }
    // Lays the same paragraphs out at 51 widths from 460 to 960 px and checks every line at each
    // of them, with the text compared after each.
    void aTokenStaysWholeWhateverPrecedesIt()
    {
        QFETCH(QString, prose);
        QFETCH(bool, startsLines);
        QStringList paragraphs;
        // The fillers' letters take no blank, so that they add no break place of their own.
        for (int filler = 1; filler <= 24; ++filler)
            paragraphs << QString(filler, prose.at(0)) + prose;
        const QString markdown = paragraphs.join(QStringLiteral("\n\n"));
        Host host;
        host.resize(460, 420);
        QVERIFY(host.showWithFocus());
        host.load(markdown);
        const QString loaded = host.shownText();
        // Summed over all widths. Wide layouts may move few tokens, so the minimum is asked of the
        // total and not of each width.
        int moved = 0;
        for (int width = 460; width <= 960; width += 10) {
            host.resize(width, 420);
            QCoreApplication::processEvents();
            const LineFaults faults = paintEveryLine(*host.editor);
            const QString at = QStringLiteral("%1 px: ").arg(width);
            moved += faults.movedTokens;
            // The width and the lines at fault go into the message, as the row's name alone would
            // not say at which of the widths it failed.
            QVERIFY2(faults.broken.isEmpty(), qPrintable(at + faults.broken.join(QStringLiteral(" / "))));
            QVERIFY2(faults.stranded.isEmpty(), qPrintable(at + faults.stranded.join(QStringLiteral(" / "))));
            QVERIFY2(faults.uncoloured.isEmpty(),
                     qPrintable(at + faults.uncoloured.join(QStringLiteral(" / "))));
            QCOMPARE(host.shownText(), loaded);
        }
        // Else the texts did not meet the lines' ends where a token stands.
        QVERIFY2(!startsLines || moved > 20, qPrintable(QString::number(moved)));
        // A picture for one row is enough. The image is also checked not to be null, so a failed
        // rendering fails the test.
        if (QTest::currentDataTag() == QLatin1String("CJK"))
            QVERIFY(!ScreenshotRenderer::render(host, QStringLiteral("markdown-tokens-after-CJK"),
                                                QSize(520, 420), theme)
                         .light.isNull());
        QCOMPARE(host.editor->markdown(), markdown);
        // None of the widths may have left an undo step, even after all the widening and
        // narrowing.
        QVERIFY(!host.text()->document()->isUndoAvailable());
    }

    // A token's closing brace widened to move the token after it (the two apart by a tab) takes a
    // click in its room as one after the token, as a click after any token's end does.
    void aClickRightOfAWidenedBraceLeavesTheToken()
    {
        // With a tab between the tokens, the character before the gap is the closing brace of the
        // token on the left, and that brace is the one widened.
        QStringList paragraphs;
        for (int filler = 1; filler <= 24; ++filler)
            paragraphs << QString(filler, u'S') +
                              QStringLiteral(
                                  " {{VAR:department}}\t{{VAR:account-manager-name}}\t{{VAR:team-lead}}");
        Host host;
        host.resize(460, 420);
        QVERIFY(host.showWithFocus());
        host.load(paragraphs.join(QStringLiteral("\n\n")));
        QCoreApplication::processEvents();
        (void)paintEveryLine(*host.editor);
        MarkdownTextView *view = host.text();
        QTextDocument *document = view->document();
        int clicks = 0;
        // Stops once six clicks are made. The limit is tested between lines, so a line already
        // begun is finished.
        for (QTextBlock block = document->begin(); block.isValid() && clicks < 6; block = block.next()) {
            // formats() returns a copy, so the loop stays valid even if the clicks inside it make
            // the line's formats change.
            for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
                // Looks for a range with added letter spacing that starts at a closing brace;
                // plain token colours have no spacing and are skipped.
                if (range.format.fontLetterSpacing() <= 0 || block.text().at(range.start) != u'}')
                    continue;
                const int brace = block.position() + range.start;
                QTextCursor caret(document);
                // The caret goes before the brace, so that cursorRect() gives the brace's left
                // edge from which the click is measured.
                caret.setPosition(brace);
                view->setTextCursor(caret);
                view->ensureCursorVisible();
                QCoreApplication::processEvents();
                const QRect at = view->cursorRect();
                // The width of the brace without the added spacing. The left edge plus this width
                // is where its empty room begins.
                const int glyph = view->fontMetrics().horizontalAdvance(u'}');
                // Just right of the brace, and a third into its room.
                const qreal room = range.format.fontLetterSpacing();
                // Both points lie in the room that belongs to the brace in the layout. The
                // expected caret is brace + 1, right after the token, and not before the brace.
                for (const int past : {2, int(room / 3)}) {
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                      QPoint(at.left() + glyph + past, at.center().y()));
                    QVERIFY2(view->textCursor().position() == brace + 1,
                             qPrintable(QStringLiteral("%1 px right of the brace in \"%2\": caret at %3")
                                            .arg(past)
                                            .arg(block.text())
                                            .arg(view->textCursor().position() - block.position())));
                    ++clicks;
                }
            }
        }
        // Without this the test would pass when no brace was widened and no click was made.
        QVERIFY(clicks > 0);
    }

    // An edit in one line colours that line again and leaves the others' layouts as they are.
    void anEditColoursOnlyItsOwnLine()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines.append(QStringLiteral("line %1 takes {{VAR:name}} here").arg(i));
        host.load(lines.join(QLatin1Char('\n')));
        QTextDocument *document = host.text()->document();
        QTextCursor caret(document->findBlockByNumber(20));
        caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
        host.text()->setTextCursor(caret);
        // Every colour taken off by hand: a line drawn again gets its token back. (Taking them off
        // marks the lines for layout; that is done at once, not left to join the edit's change.)
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            block.layout()->clearFormats();
        document->markContentsDirty(0, 0);
        QTest::keyClicks(host.text(), QStringLiteral("x"));
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const bool drawn = !highlighted(block).isEmpty();
            if (drawn != (block.blockNumber() == 20))
                QFAIL(qPrintable(QStringLiteral("line %1 drawn: %2").arg(block.blockNumber()).arg(drawn)));
        }
        QCOMPARE(highlighted(document->findBlockByNumber(20)), (QList<std::pair<int, int>>{{15, 12}}));
    }

    void aTokenInBoldIsStoredAsSplitPieces()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        // The position counts shown characters, without the bold marks: "see {{VAR:x}} now" has
        // 17, so the caret is at the end of the bold text and the typed mark becomes bold too.
        host.load(QStringLiteral("**see {{VAR:x}} now**\nend"), 17);
        QTest::keyClicks(host.text(), QStringLiteral("!"));
        // After the edit the bold text is written in three pieces, each with its own marks: before
        // the token, the token, and after it. The four asterisks in a row are one piece's end and
        // the next one's start.
        QCOMPARE(host.editor->markdown(), QStringLiteral("**see ****{{VAR:x}}**** now!**\nend"));
    }

    // Completion popup

    void bracesShowTheCommandsUnderTheCaret()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("line one\nab "));
        QVERIFY(!popupShown(host));
        QTest::keyClicks(host.text(), QStringLiteral("{{"));
        QVERIFY(popupShown(host));
        QCOMPARE(popupTitles(host), (QStringList{"VAR:", "SNIPPET:", "PROMPT:", "CHAIN:"}));
        // "line one", the line feed and "ab " make 12 characters and the braces two more, so the
        // range starts at 14, counted over the whole text and not the line.
        QCOMPARE(host.text()->currentCompletionContext()->location, 14);

        QFrame *frame = host.editor->completionContainer();
        // The popup is a child of the editor, not a window, so its geometry is in the editor's
        // coordinates and the keyboard stays with the text.
        QVERIFY(!frame->isWindow());
        const QRect caret = host.text()->cursorRect();
        // cursorRect() is relative to the viewport, while the frame is placed in the editor, so
        // the point has to be mapped before they are compared.
        const QPoint under = host.text()->viewport()->mapTo(host.editor, caret.topLeft());
        QCOMPARE(frame->geometry(), QRect(under.x(), under.y() + caret.height() + 2, 280, 4 * 36));
        QCOMPARE(QApplication::focusWidget(), host.text());
        QCOMPARE(frame->focusPolicy(), Qt::NoFocus);
        QCOMPARE(popup(host)->listView()->focusPolicy(), Qt::NoFocus);

        // Without snippets, three commands; a load hides the popup.
        host.editor->setAllowsSnippetCompletions(false);
        // The open popup follows the setting at once, without another key, and its height shrinks
        // with it.
        QCOMPARE(popupTitles(host), (QStringList{"VAR:", "PROMPT:", "CHAIN:"}));
        QCOMPARE(frame->height(), 3 * 36);
        host.editor->setMarkdown(QStringLiteral("other"));
        QVERIFY(!popupShown(host));
        QVERIFY(!host.text()->currentCompletionContext());
    }

    // A reader finds the completion list where the eyes do: a list named for what it offers, one
    // item per row read by its title, the highlighted one selected as the highlight moves, while
    // the keyboard stays in the text.
    void aReaderFindsTheCompletionListAndItsHighlight()
    {
        Host host;
        // Set before any typing, so that the fragment finds its rows. They are given unsorted and
        // read back below through the popup's own order.
        host.editor->setSnippets({snippet(QStringLiteral("sig"), QStringLiteral("Signature")),
                                  snippet(QStringLiteral("footer"), QStringLiteral("Footer")),
                                  snippet(QStringLiteral("Header"), QStringLiteral("Top matter"))});
        QVERIFY(host.showWithFocus());
        QTest::keyClicks(host.text(), QStringLiteral("{{SNIPPET:"));
        QTRY_VERIFY(popupShown(host));
        const QStringList shown = popupTitles(host);
        QCOMPARE(shown.size(), 3);

        // Found from the editor down, as a reader walks the window.
        QAccessibleInterface *list = nullptr;
        // A std::function, because the lambda has to call itself by name. Hidden nodes are passed
        // over with all they contain, as a reader would, and the search ends once the list is
        // found.
        const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            if (!node || node->state().invisible)
                return;
            // The role alone is not enough, as another list could come first; the object must be
            // the popup's own view.
            if (node->role() == QAccessible::List && node->object() == popup(host)->listView())
                list = node;
            for (int i = 0; i < node->childCount() && !list; ++i)
                walk(node->child(i));
        };
        walk(QAccessible::queryAccessibleInterface(host.editor));
        QVERIFY(list);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Completions"));
        QStringList items;
        QList<bool> selected;
        // Reads the children anew on each call, since the selected state has to be asked for again
        // after the highlight moves. Children that are not list items are skipped.
        const auto readItems = [&] {
            items.clear();
            selected.clear();
            for (int i = 0; i < list->childCount(); ++i) {
                QAccessibleInterface *item = list->child(i);
                if (item->role() != QAccessible::ListItem)
                    continue;
                items.append(item->text(QAccessible::Name));
                QVERIFY(item->state().selectable);
                selected.append(item->state().selected);
            }
        };
        readItems();
        QCOMPARE(items.size(), shown.size());
        // The name has to contain the title rather than equal it, which leaves room for more in
        // the spoken text.
        for (int i = 0; i < shown.size(); ++i)
            QVERIFY2(items.at(i).contains(shown.at(i)), qPrintable(items.at(i)));
        const int first = popup(host)->selectedIndex();
        QVERIFY(first >= 0);
        QCOMPARE(selected.indexOf(true), first);
        // indexOf() finds just the first selected row, so the count is needed to show that no
        // second one is reported.
        QCOMPARE(selected.count(true), 1);

        QTest::keyClick(host.text(), Qt::Key_Down);
        const int next = popup(host)->selectedIndex();
        QVERIFY(next != first);
        readItems();
        QCOMPARE(selected.indexOf(true), next);
        QCOMPARE(selected.count(true), 1);
        QCOMPARE(QApplication::focusWidget(), host.text());
    }

    void arrowsMoveWithinTheListAndItScrolls()
    {
        Host host;
        QList<Prompt> prompts;
        for (const char *code :
             {"alpha", "beta", "delta", "epsilon", "eta", "gamma", "iota", "kappa", "zeta"})
            prompts.append(prompt(QString::fromLatin1(code)));
        host.editor->setPrompts(prompts);
        QVERIFY(host.showWithFocus());
        QTest::keyClicks(host.text(), QStringLiteral("{{PROMPT:"));
        QCOMPARE(popupTitles(host).size(), 9);
        // Nine rows would need 324 px; the popup stops at six, 6 * 36 = 216, and the rest is
        // reached by scrolling.
        QCOMPARE(host.editor->completionContainer()->height(), 216);
        QListView *list = popup(host)->listView();
        QVERIFY(list->verticalScrollBar()->maximum() > 0);
        // Remembered to show that the arrows are taken by the popup while it is open and do not
        // move the caret in the text.
        const int caret = host.text()->textCursor().position();

        // Twelve presses on nine rows: the highlight must stop at row 8 and not start again from
        // the top. The same number goes back up and stops at 0.
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(host.text(), Qt::Key_Down);
        QCOMPARE(popup(host)->selectedIndex(), 8);
        // The whole row has to be in view, so the list must have scrolled along with the
        // highlight.
        QVERIFY(list->viewport()->rect().contains(list->visualRect(list->model()->index(8, 0))));
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(host.text(), Qt::Key_Up);
        QCOMPARE(popup(host)->selectedIndex(), 0);
        QCOMPARE(host.text()->textCursor().position(), caret);

        // Each new list starts at its first row: an index kept from the old list points anywhere.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(host.text(), Qt::Key_Down);
        QTest::keyClicks(host.text(), QStringLiteral("e"));
        QCOMPARE(popupTitles(host), (QStringList{"beta", "delta", "epsilon", "eta", "zeta"}));
        QCOMPARE(popup(host)->selectedIndex(), 0);
        QTest::keyClick(host.text(), Qt::Key_Down);
        // The query is now "eT". It ignores case and looks inside the codes, so delta and epsilon
        // drop out while beta, eta and zeta stay.
        QTest::keyClicks(host.text(), QStringLiteral("T"));
        QCOMPARE(popupTitles(host), (QStringList{"beta", "eta", "zeta"}));
        QCOMPARE(popup(host)->selectedIndex(), 0);
        QCOMPARE(host.editor->completionContainer()->height(), 3 * 36);
    }

    void popupStaysInsideTheEditor_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("right edge") << "right";
        QTest::newRow("bottom") << "bottom";
        QTest::newRow("bottom right") << "bottom right";
    }

    void popupStaysInsideTheEditor()
    {
        QFETCH(QString, where);
        Host host;
        QList<Prompt> prompts;
        for (const char *code :
             {"alpha", "beta", "delta", "epsilon", "eta", "gamma", "iota", "kappa", "zeta"})
            prompts.append(prompt(QString::fromLatin1(code)));
        host.editor->setPrompts(prompts);
        QVERIFY(host.showWithFocus());
        // A line of unbroken letters that ends near the right edge, or lines down past the bottom.
        const int room = host.text()->viewport()->width() - 100; // the typed token fits after it
        // As many letters as fit the room, measured in the editor's body font, so that the caret
        // ends near the right edge whatever the font's width.
        const QString line(room / QFontMetrics(bodyFont()).horizontalAdvance(QLatin1Char('m')),
                           QLatin1Char('m'));
        QString text = where.contains(QLatin1String("right")) ? line : QString();
        // Thirty lines are more than the editor shows. The caret is at their end, so the popup has
        // no room below it and has to open above.
        if (where.contains(QLatin1String("bottom")))
            text = QStringLiteral("line\n").repeated(30) + text;
        host.load(text);
        QTest::keyClicks(host.text(), QStringLiteral("{{PROMPT:"));
        QVERIFY(popupShown(host));
        const QRect popupFrame = host.editor->completionContainer()->geometry();
        QVERIFY2(host.editor->rect().contains(popupFrame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                          .arg(popupFrame.x())
                                                                          .arg(popupFrame.y())
                                                                          .arg(popupFrame.width())
                                                                          .arg(popupFrame.height())));
        // Next to the caret's line, not over it.
        const QRect caret =
            host.text()->cursorRect().translated(host.text()->viewport()->mapTo(host.editor, QPoint()));
        QVERIFY(!popupFrame.intersects(caret));
        if (where.contains(QLatin1String("right")))
            QVERIFY(caret.left() + CompletionPopupGeometry::width > host.editor->width()); // it had to move
        // With the popup 2 px below the caret the difference is 3, as bottom() is the last pixel
        // inside; the limit of 4 leaves a pixel to spare.
        QVERIFY(popupFrame.top() - caret.bottom() <= 4 || caret.top() - popupFrame.bottom() <= 4);
    }

    void tabOrReturnInsertsTheRow_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Tab") << int(Qt::Key_Tab);
        QTest::newRow("Return") << int(Qt::Key_Return);
    }

    void tabOrReturnInsertsTheRow()
    {
        QFETCH(int, key);
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("Write "));
        Reports edited(host.editor);
        QTest::keyClicks(host.text(), QStringLiteral("{{va"));
        // Forgets the reports of the typed keys, so that the pick alone is counted.
        edited.clear();
        QTest::keyClick(host.text(), Qt::Key(key));
        QCOMPARE(host.editor->markdown(), QStringLiteral("Write {{VAR:"));
        QCOMPARE(edited.size(), 1);
        // The caret now stands after "VAR:", where variables could be offered, but the popup stays
        // closed after a pick until the next key is typed.
        QVERIFY(!popupShown(host));
        QTest::keyClicks(host.text(), QStringLiteral("da"));
        QCOMPARE(popupTitles(host), (QStringList{"date", "day", "day-of-week"}));
        QTest::keyClick(host.text(), Qt::Key_Down);
        QTest::keyClick(host.text(), Qt::Key(key));
        QCOMPARE(host.editor->markdown(), QStringLiteral("Write {{VAR:day}}"));
        // "Write " has 6 characters and the token 11, so the caret is behind the closing braces
        // that the pick added.
        QCOMPARE(host.text()->textCursor().position(), 17);
        QVERIFY(!popupShown(host));
        QCOMPARE(highlighted(blockAt(host, 0)), (QList<std::pair<int, int>>{{6, 11}}));
        QCOMPARE(QApplication::focusWidget(), host.text());
    }

    void aHintRowLetsTabThrough()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        QTest::keyClicks(host.text(), QStringLiteral("{{prompt:xyz"));
        QCOMPARE(popupTitles(host), (QStringList{"No prompts found"}));
        // A hint row cannot be inserted, so the key reaches the text and types a tab. The query is
        // trimmed and still reads "xyz", which keeps the same hint on screen.
        QTest::keyClick(host.text(), Qt::Key_Tab);
        QCOMPARE(host.editor->markdown(), QStringLiteral("{{prompt:xyz\t"));
        QVERIFY(popupShown(host));
        QCOMPARE(popupTitles(host), (QStringList{"No prompts found"}));
        QTest::keyClick(host.text(), Qt::Key_Return);
        QCOMPARE(host.text()->document()->blockCount(), 2); // Return, too, acts as a key
        // The new line puts a line feed between the braces and the caret, and a fragment may not
        // hold one.
        QVERIFY(!popupShown(host));
    }

    void escapeAndLeavingTheTokenClose()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral(" tail"), 0);
        QTest::keyClicks(host.text(), QStringLiteral("{{VAR:da"));
        QVERIFY(popupShown(host));
        QTest::keyClick(host.text(), Qt::Key_Escape);
        QVERIFY(!popupShown(host));
        // The Escape that closes the popup is used up by the editor and must not reach the window
        // around it.
        QVERIFY(host.unhandledKeys.isEmpty());
        QCOMPARE(host.editor->markdown(), QStringLiteral("{{VAR:da tail"));
        // A caret move alone opens nothing; the next typing does.
        QTest::keyClick(host.text(), Qt::Key_Left);
        QTest::keyClick(host.text(), Qt::Key_Right);
        QVERIFY(!popupShown(host));
        QTest::keyClicks(host.text(), QStringLiteral("t"));
        QVERIFY(popupShown(host));
        // Moving the caret closes the popup, and going back to the old place does not open it
        // again; that takes another typed character.
        QTest::keyClick(host.text(), Qt::Key_Right);
        QVERIFY(!popupShown(host));
        QTest::keyClick(host.text(), Qt::Key_Left);
        QVERIFY(!popupShown(host));
    }

    void clicksOnThePopupLeaveTheKeyboardInTheText()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("go "));
        QTest::keyClicks(host.text(), QStringLiteral("{{"));
        QListView *list = popup(host)->listView();
        // A single click only moves the highlight, and the text stays "go {{". The row is inserted
        // by the double click further down.
        clickRow(list, 2);
        QCOMPARE(popup(host)->selectedIndex(), 2);
        QVERIFY(popupShown(host));
        QCOMPARE(QApplication::focusWidget(), host.text());
        QCOMPARE(host.editor->markdown(), QStringLiteral("go {{"));

        Reports edited(host.editor);
        // Row 3 is CHAIN:, the last of the four commands. The insertion counts as one edit, and
        // the focus must still be in the text after it.
        clickRow(list, 3, true);
        QCOMPARE(host.editor->markdown(), QStringLiteral("go {{CHAIN:"));
        QCOMPARE(edited.size(), 1);
        QVERIFY(!popupShown(host));
        QCOMPARE(QApplication::focusWidget(), host.text());
    }

    // Pickers

    void pickersOpenUnfilteredWithTheSearchFocused_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QStringList>("titles");
        // Three titles are enough here: the test compares only as many rows from the start of the
        // list as are given.
        QTest::newRow("variables") << "Insert variable"
                                   << "Variables"
                                   << "Search variables" << QStringList{"date", "day", "day-of-week"};
        QTest::newRow("snippets") << "Insert snippet"
                                  << "Snippets"
                                  << "Search snippets" << QStringList{"footer", "Header", "sig"};
        QTest::newRow("chained runs") << "Insert chained run"
                                      << "Chained Runs"
                                      << "Search prompt codes" << QStringList{"intro", "report"};
    }

    void pickersOpenUnfilteredWithTheSearchFocused()
    {
        QFETCH(QString, button);
        QFETCH(QString, heading);
        QFETCH(QString, placeholder);
        QFETCH(QStringList, titles);
        Host host;
        host.editor->setPrompts(
            {prompt(QStringLiteral("report"), QStringLiteral("Weekly")), prompt(QStringLiteral("intro"))});
        host.editor->setSnippets({snippet(QStringLiteral("sig"), QStringLiteral("Signature")),
                                  snippet(QStringLiteral("footer"), QString()),
                                  snippet(QStringLiteral("Header"), QStringLiteral("Top matter"))});
        QVERIFY(host.showWithFocus());
        // The second round shows that the search typed in the first, "  zzz ", does not survive
        // closing: the field is empty and the list complete again.
        for (int opening = 0; opening < 2; ++opening) {
            QTest::mouseClick(host.button(button), Qt::LeftButton);
            MarkdownTokenPicker *picker = nullptr;
            // The picker opens as a popup window, possibly a moment after the click, so the active
            // popup is asked for until it is there. The inner parentheses mark the assignment as
            // meant.
            QTRY_VERIFY((picker = qobject_cast<MarkdownTokenPicker *>(QApplication::activePopupWidget())));
            QCOMPARE(picker->size(), QSize(320, 320));
            // The picker has to start at or under the button's lower edge. Both are compared in
            // screen coordinates, as a popup's geometry is.
            QVERIFY(picker->geometry().top() >=
                    host.button(button)->mapToGlobal(QPoint(0, host.button(button)->height())).y());
            QCOMPARE(picker->titleLabel()->text(), heading);
            QCOMPARE(picker->searchField()->placeholderText(), placeholder);
            QVERIFY(picker->searchField()->text().isEmpty());
            QTRY_COMPARE(QApplication::focusWidget(), picker->searchField());
            QCOMPARE(::titles(picker->filteredItems()).mid(0, titles.size()), titles);
            QCOMPARE(picker->filteredItems(), picker->allItems());
            QVERIFY(picker->emptyLabel()->isHidden());
            // No row is current on opening, so none looks chosen before the user goes to the list.
            QVERIFY(!picker->listView()->currentIndex().isValid());

            QTest::keyClicks(picker->searchField(), QStringLiteral("  zzz "));
            QVERIFY(picker->filteredItems().isEmpty());
            QVERIFY(picker->emptyLabel()->isVisible());
            QCOMPARE(picker->emptyLabel()->text(), QStringLiteral("No matches"));
            QTest::keyClick(picker->searchField(), Qt::Key_Escape);
            QTRY_VERIFY(!picker->isVisible());
        }
    }

    void aClickInsertsTheTokenOverTheSelection_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("token");
        QTest::newRow("variable") << "Insert variable"
                                  << "date"
                                  << "{{VAR:date}}";
        QTest::newRow("snippet found by its title") << "Insert snippet"
                                                    << " matter "
                                                    << "{{SNIPPET:Header}}";
        // The button is named for chained runs, yet a pick writes a PROMPT token. With an empty
        // search, row 0 is intro, the first by sorted code.
        QTest::newRow("prompt, never a chain") << "Insert chained run"
                                               << ""
                                               << "{{PROMPT:intro}}";
    }

    void aClickInsertsTheTokenOverTheSelection()
    {
        QFETCH(QString, button);
        QFETCH(QString, search);
        QFETCH(QString, token);
        Host host;
        host.editor->setPrompts({prompt(QStringLiteral("report")), prompt(QStringLiteral("intro"))});
        host.editor->setSnippets({snippet(QStringLiteral("sig"), QStringLiteral("Signature")),
                                  snippet(QStringLiteral("Header"), QStringLiteral("Top matter"))});
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("see XX now"));
        // Selects "XX", which the token must replace and not follow.
        host.select(4, 6);
        Reports edited(host.editor);

        QTest::mouseClick(host.button(button), Qt::LeftButton);
        MarkdownTokenPicker *picker = nullptr;
        QTRY_VERIFY((picker = qobject_cast<MarkdownTokenPicker *>(QApplication::activePopupWidget())));
        QTest::keyClicks(picker->searchField(), search);
        clickRow(picker->listView(), 0);
        QTRY_VERIFY(!picker->isVisible());
        QCOMPARE(host.editor->markdown(), QStringLiteral("see ") + token + QStringLiteral(" now"));
        QCOMPARE(edited.size(), 1);
        // The selection began at 4, so the caret ends behind the token, and the colours must cover
        // exactly the inserted characters.
        const int after = 4 + int(token.size());
        QCOMPARE(host.text()->textCursor().position(), after);
        QCOMPARE(highlighted(blockAt(host, 0)), (QList<std::pair<int, int>>{{4, int(token.size())}}));
        QTRY_COMPARE(QApplication::focusWidget(), host.text());

        // The row picked last time picks again at the next opening.
        QTest::mouseClick(host.button(button), Qt::LeftButton);
        // The pointer from the first opening is still used: the editor shows the same picker again
        // instead of making a new one.
        QTRY_VERIFY(picker->isVisible());
        QTest::keyClicks(picker->searchField(), search);
        clickRow(picker->listView(), 0);
        QTRY_VERIFY(!picker->isVisible());
        // Nothing is selected any more, so the second token goes in at the caret, right behind the
        // first, and nothing is replaced.
        QCOMPARE(host.editor->markdown(), QStringLiteral("see ") + token + token + QStringLiteral(" now"));
        QCOMPARE(edited.size(), 2);
    }

    void pickersWorkFromTheKeyboard()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        // The caret stands between the two letters, so the final text shows that the picker writes
        // at the caret and not at an end.
        host.load(QStringLiteral("ab"), 1);
        host.editor->showVariablePicker();
        MarkdownTokenPicker *picker = host.editor->variablePicker();
        QTRY_COMPARE(QApplication::focusWidget(), picker->searchField());
        QTest::keyClicks(picker->searchField(), QStringLiteral("da"));
        QCOMPARE(titles(picker->filteredItems()), (QStringList{"date", "day", "day-of-week"}));
        // Return in the search field picks nothing and leaves the picker open; a row has to be
        // reached with Down first.
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        QVERIFY(picker->isVisible());
        QCOMPARE(host.editor->markdown(), QStringLiteral("ab"));
        // The first Down moves the focus to the list and makes row 0 current; the next one, sent
        // to the list, goes to row 1.
        QTest::keyClick(picker->searchField(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), picker->listView());
        QCOMPARE(picker->listView()->currentIndex().row(), 0);
        QTest::keyClick(picker->listView(), Qt::Key_Down);
        QCOMPARE(picker->listView()->currentIndex().row(), 1);
        QCOMPARE(host.editor->markdown(), QStringLiteral("ab"));
        // Space picks the current row, "day". Moving over the rows before it changed nothing in
        // the text.
        QTest::keyClick(picker->listView(), Qt::Key_Space);
        QTRY_VERIFY(!picker->isVisible());
        QCOMPARE(host.editor->markdown(), QStringLiteral("a{{VAR:day}}b"));
        QTRY_COMPARE(QApplication::focusWidget(), host.text());
    }

    // While snippet completions are off, asking for the snippet picker does nothing. The events
    // are processed first, so that a window opened with a delay would be noticed.
    void theSnippetPickerNeedsSnippetCompletions()
    {
        Host host;
        host.editor->setSnippets({snippet(QStringLiteral("sig"), QStringLiteral("Signature"))});
        QVERIFY(host.showWithFocus());
        host.editor->setAllowsSnippetCompletions(false);
        host.editor->showSnippetPicker();
        QCoreApplication::processEvents();
        QVERIFY(!host.editor->snippetPicker()->isVisible());
        QVERIFY(!QApplication::activePopupWidget());
    }

    // Rendering

    void rendersTokensThePopupAndAPicker()
    {
        Host host;
        host.editor->setPrompts({prompt(QStringLiteral("report"), QStringLiteral("Weekly report")),
                                 prompt(QStringLiteral("intro"))});
        host.editor->setSnippets({snippet(QStringLiteral("sig"), QStringLiteral("Signature"))});
        host.resize(560, 400);
        QVERIFY(host.showWithFocus());
        host.load(
            QStringLiteral("# Release notes\nWrite for {{VAR:project-name}} in **{{ snippet:sig }}** style.\n"
                           "Then run {{PROMPT:report}} and {{CHAIN:intro|report}}.\n{{VAR:da"));
        // Loading a text opens no popup, only typing does. The letter and its removal leave
        // "{{VAR:da" as loaded, with the popup open for its three matches.
        QTest::keyClicks(host.text(), QStringLiteral("y"));
        QTest::keyClick(host.text(), Qt::Key_Backspace);
        QTest::keyClick(host.text(), Qt::Key_Down);
        QVERIFY(popupShown(host));
        QCOMPARE(popup(host)->selectedIndex(), 1);
        const auto shots =
            ScreenshotRenderer::render(host, QStringLiteral("markdown-tokens-popup"), QSize(560, 400), theme);
        QVERIFY(!shots.light.isNull());

        // The tokens take the scheme's accent.
        const QTextBlock line = blockAt(host, 1);
        QTextCursor atToken(line);
        // "Write for " has 10 characters and the braces two, so the position is at the token's
        // word, and the 60 px measured from there stay on the token.
        atToken.setPosition(line.position() + 12);
        const QRect caret = host.text()->cursorRect(atToken);
        // The images show the whole host, so the caret's place is mapped from the viewport to the
        // host and not to the editor.
        const QRect area(host.text()->viewport()->mapTo(&host, caret.topLeft()), QSize(60, caret.height()));
        for (const QImage &image : {shots.light, shots.dark})
            QVERIFY(ScreenshotRenderer::hasSaturatedPixel(image, area));

        // Makes the query "dazz", which no variable holds, so the next picture shows the hint row.
        QTest::keyClicks(host.text(), QStringLiteral("zz"));
        QCOMPARE(popupTitles(host), (QStringList{"No variables found"}));
        ScreenshotRenderer::render(host, QStringLiteral("markdown-tokens-hint"), QSize(560, 400), theme);

        host.editor->showChainPicker();
        MarkdownTokenPicker *picker = host.editor->chainPicker();
        QTRY_VERIFY(picker->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(picker));
        // The picker is already open as a popup of its own, so it is drawn as shown and not
        // resized first as the host is.
        const auto pickerShots =
            ScreenshotRenderer::renderShown(*picker, QStringLiteral("markdown-chain-picker"), theme);
        QVERIFY(!pickerShots.dark.isNull());
        picker->close();
    }
};

// Needs a full QApplication, because these tests show widgets, move the focus and open popups.
QTEST_MAIN(tst_MarkdownTokenEditing)
#include "tst_MarkdownTokenEditing.moc"
