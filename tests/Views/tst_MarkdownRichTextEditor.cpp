// The markdown editor as a host places it: loading and reporting, height, keys on the text view,
// the toolbar's commands, the context menu, paste, the resize handle, and a render in both schemes.
#include "MarkdownEditorHost.h"
#include "MarkdownStoredTexts.h"
#include "Views/MarkdownEditor/MarkdownEditorResizeHandle.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"
#include "support/ScreenshotRenderer.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <functional>
#include <thread>

using namespace MarkdownEditorTesting;

class tst_MarkdownRichTextEditor : public QObject {
    Q_OBJECT

    Theme theme;

private Q_SLOTS:
    // Runs once before the other slots, so each of them starts from the light scheme, whatever the
    // system uses.
    void initTestCase() { theme.setScheme(ColorScheme::light); }

    // The lines a paint covers are those its area meets, wherever it lies in a long text: over the
    // view, thin strips at the top, between paragraphs and at the end, and below the last line.
    void aPaintCoversTheLinesItsAreaMeets()
    {
        // The window is narrow enough for the paragraphs to wrap and low enough for the text to
        // need many screens, so that a block and a line are not the same thing in this test.
        Host host;
        host.resize(360, 300);
        QVERIFY(host.showWithFocus());
        QStringList paragraphs;
        for (int n = 0; n < 300; ++n)
            paragraphs
                << QStringLiteral("Paragraph %1 has words enough to wrap onto a second line here.").arg(n);
        paragraphs << QStringLiteral("- a list item") << QStringLiteral("- another one");
        host.load(paragraphs.join(QStringLiteral("\n\n")));
        MarkdownTextView *view = host.text();
        QTextDocument *document = view->document();
        document->documentLayout()->documentSize(); // laid out to the end

        // One laid-out line, with its rectangle in document coordinates and its character range as
        // document positions. The end is the position after the line's last character.
        struct Line {
            QRectF rect;
            int start;
            int end;
        };
        QList<Line> lines;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            // A block that has not been laid out reports no lines, which is why the full layout is
            // forced before this loop.
            const QTextLayout *layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int start = block.position() + line.textStart();
                // A line's rectangle is relative to its layout and its text start relative to its
                // block. Both are shifted here so that lines of different blocks can be compared.
                lines.append({line.rect().translated(layout->position()), start, start + line.textLength()});
            }
        }
        // The text has 302 paragraphs with 301 empty lines between them, so there are 603 lines
        // even before anything wraps. Fewer would mean that the layout was incomplete.
        QVERIFY(lines.size() > 600);
        const auto expected = [&](qreal top, qreal bottom) -> std::optional<std::pair<int, int>> {
            qsizetype first = 0;
            while (first < lines.size() && lines.at(first).rect.bottom() < top)
                ++first;
            qsizetype last = lines.size() - 1;
            while (last >= 0 && lines.at(last).rect.top() > bottom)
                --last;
            if (first > last)
                return std::nullopt;
            return std::pair{lines.at(first).start, lines.at(last).end};
        };

        const int width = view->viewport()->width();
        const int height = view->viewport()->height();
        QScrollBar *scroll = view->verticalScrollBar();
        // Makes sure that the three scroll positions below really show different parts of the
        // text.
        QVERIFY(scroll->maximum() > 10 * height);
        int checked = 0;
        for (const int scrolled : {0, scroll->maximum() / 3, scroll->maximum()}) {
            scroll->setValue(scrolled);
            for (int y = 0; y < height; y += 3) {
                // Four shapes for each y: a strip one pixel high, everything from y down, a narrow
                // patch cut off at the lower edge, and everything from the top to y. Together they
                // move the upper and the lower edge of the area separately.
                for (const QRect &area :
                     {QRect(0, y, width, 1), QRect(0, y, width, height - y),
                      QRect(40, y, 20, std::min(7, height - y)), QRect(0, 0, width, y + 1)}) {
                    const std::optional<MarkdownTextView::LineSpan> span = view->linesIn(area);
                    // The area is in viewport coordinates and the lines are in document
                    // coordinates, so the scroll offset is added. QRect::bottom() is the last row
                    // inside the rectangle, so a strip one pixel high has the same top and bottom.
                    const auto wanted = expected(area.top() + scrolled, area.bottom() + scrolled);
                    const QString where = QStringLiteral("scrolled %1, area %2,%3 %4x%5")
                                              .arg(scrolled)
                                              .arg(area.x())
                                              .arg(area.y())
                                              .arg(area.width())
                                              .arg(area.height());
                    QVERIFY2(span.has_value() == wanted.has_value(), qPrintable(where));
                    if (span) {
                        QCOMPARE(std::pair(span->first, span->last), *wanted);
                        ++checked;
                    }
                }
            }
        }
        // Guards against a loop that passes because both sides keep reporting no lines at all.
        QVERIFY(checked > 100);
        // Below the last line of a short text.
        host.load(QStringLiteral("One line"));
        QVERIFY(!view->linesIn(QRect(0, height - 5, width, 5)).has_value());
        QVERIFY(view->linesIn(QRect(0, 0, width, height)).has_value());
    }

    // The host writes back what the editor just reported. The text is the same, so the editor must
    // skip the load, which would otherwise move the caret and empty the undo stack.
    void hostWriteOfTheReportedTextChangesNothing()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("- one"));
        Reports edited(host.editor);
        // The load helper leaves the caret at the end unless it is given a position, so the typed
        // "x" is appended to the item.
        QTest::keyClicks(host.text(), QStringLiteral("x"));
        QCOMPARE(edited.size(), 1);
        const QString reported = edited.at(0);
        QCOMPARE(reported, QStringLiteral("- onex"));
        // A document's revision rises with each change to it, so an equal number afterwards shows
        // that the text wasn't even rewritten with the same content.
        const int revision = host.text()->document()->revision();
        const int caret = host.text()->textCursor().position();

        host.editor->setMarkdown(reported);
        QCOMPARE(host.text()->document()->revision(), revision);
        QCOMPARE(host.text()->textCursor().position(), caret);
        QVERIFY(host.text()->document()->isUndoAvailable());
        QCOMPARE(edited.size(), 1);
    }

    // A different text is a real load: it replaces the content without a report, closes the
    // completion popup and clears both its context and the undo history.
    void hostWriteOfAnotherTextReloadsSilently()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("a"));
        QTest::keyClicks(host.text(), QStringLiteral("bc"));
        host.editor->completionContainer()->show();
        // The context is set by hand along with the visible popup, so that the load has something
        // to close. Its first two values are the start and the length of the typed fragment.
        host.text()->setCurrentCompletionContext(MarkdownCompletionContext{0, 1, {}});
        Reports edited(host.editor);

        host.editor->setMarkdown(QStringLiteral("# New\n- item"));
        QCOMPARE(edited.size(), 0);
        QCOMPARE(host.editor->markdown(), QStringLiteral("# New\n- item"));
        QCOMPARE(host.shownText(), QStringLiteral("New\n-\titem"));
        QVERIFY(host.editor->completionContainer()->isHidden());
        QVERIFY(!host.text()->currentCompletionContext());
        // The earlier typing is no longer undoable: it was typed into another text.
        QVERIFY(!host.text()->document()->isUndoAvailable());
        // With an empty history the undo command changes nothing, yet it still reports once, with
        // the markdown as it stands.
        host.editor->undoEditorChange();
        QCOMPARE(host.shownText(), QStringLiteral("New\n-\titem"));
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.at(0), QStringLiteral("# New\n- item"));
        // The caret starts at the top with nothing selected, and typing goes there.
        host.editor->setMarkdown(QStringLiteral("# Other\n- item {{VAR:x}}"));
        QCOMPARE(host.text()->textCursor().position(), 0);
        QVERIFY(!host.text()->textCursor().hasSelection());
        QTest::keyClicks(host.text(), QStringLiteral("x"));
        // The "#" isn't part of the shown text, so position 0 is directly before the "O" and the
        // typed character lands inside the heading, after its marker in the markdown.
        QCOMPARE(host.editor->markdown(), QStringLiteral("# xOther\n- item {{VAR:x}}"));
    }

    // The host writes the value back from within the report itself. A reload here would show in
    // three ways: more than one report per key, no undo left, or the caret back at 0 instead of at
    // 2.
    void hostWritingBackFromTheReportCausesNoReload()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        QString bound;
        int reports = 0;
        connect(host.editor, &MarkdownRichTextEditor::markdownEdited, host.editor, [&] {
            ++reports;
            bound = host.editor->markdown();
            host.editor->setMarkdown(bound); // a two-way binding writes the value straight back
        });
        QTest::keyClicks(host.text(), QStringLiteral("ab"));
        QCOMPARE(reports, 2);
        QCOMPARE(bound, QStringLiteral("ab"));
        QVERIFY(host.text()->document()->isUndoAvailable());
        QCOMPARE(host.text()->textCursor().position(), 2);
    }

    // Here the host answers the report with a different text. Replacing the document in the middle
    // of a key event would pull it away from under the code handling that key, so the new text is
    // applied later from the event loop.
    void hostChangingTheReportedTextGetsItAfterTheReport()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        connect(host.editor, &MarkdownRichTextEditor::markdownEdited, host.editor,
                [&] { host.editor->setMarkdown(host.editor->markdown().toUpper()); });
        QTest::keyClicks(host.text(), QStringLiteral("a"));
        // Not while the keystroke is handled, but once it is.
        QCOMPARE(host.shownText(), QStringLiteral("a"));
        // QTRY_COMPARE runs the event loop until the deferred load has happened. The load reports
        // nothing, so the host's handler isn't called again and the exchange ends.
        QTRY_COMPARE(host.shownText(), QStringLiteral("A"));
        QCOMPARE(host.editor->markdown(), QStringLiteral("A"));
    }

    // One row per stored text, named after it, so a failure names the text that didn't survive the
    // round trip.
    void loadingStoredTextsReportsNothing_data()
    {
        QTest::addColumn<QString>("markdown");
        for (const MarkdownStoredTexts::StoredText &text : MarkdownStoredTexts::all())
            QTest::newRow(text.name) << text.markdown;
    }

    // Loads a text, lets the caret visit its lines and checks that nothing is reported. Leaving a
    // line can restyle it, and that must not count as an edit.
    void loadingStoredTextsReportsNothing()
    {
        QFETCH(QString, markdown);
        Host host;
        QVERIFY(host.showWithFocus());
        // Another text is loaded first, so that the load under test replaces real content and
        // can't be skipped as unchanged.
        host.load(QStringLiteral("something else"));
        Reports edited(host.editor);
        host.load(markdown);
        // The caret walks every line and the queued work runs: still nothing to report.
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(host.text(), Qt::Key_Up);
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(host.text(), Qt::Key_Down);
        // Restyling after a caret move is queued, so the event loop has to run before the report
        // count means anything.
        QCoreApplication::processEvents();
        QCOMPARE(edited.size(), 0);
        QCOMPARE(host.editor->markdown(), markdown);
        // markdown() may answer with the text it was given. Serializing the document separately,
        // with its token ranges, shows that the content itself still writes the same markdown.
        QCOMPARE(serializeAttributedToMarkdown(*host.text()->document(), host.editor->tokenRanges()),
                 markdown);
    }

    // Return after a typed "9. ninth" inserts "10. ", and both numbers must be kept through later
    // edits and a reload.
    void typedListContinuationKeepsItsNumber()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        Reports edited(host.editor);
        QTest::keyClicks(host.text(), QStringLiteral("9. ninth"));
        QTest::keyClick(host.text(), Qt::Key_Return);
        QTest::keyClicks(host.text(), QStringLiteral("Q"));
        QCOMPARE(edited.last(), QStringLiteral("9. ninth\n10. Q"));

        // Chosen again later: both lines are items and the next edit keeps both numbers.
        host.editor->setMarkdown(QString());
        // The editor was emptied first because writing a text it already holds changes nothing.
        // Now the lines are parsed afresh.
        host.load(QStringLiteral("9. ninth\n10. Q"));
        // After the load the markers show a tab. While they were typed they had a space, and both
        // forms are written back as "9. " and "10. ".
        QCOMPARE(host.shownText(), QStringLiteral("9.\tninth\n10.\tQ"));
        QTest::keyClicks(host.text(), QStringLiteral("R"));
        QCOMPARE(edited.last(), QStringLiteral("9. ninth\n10. QR"));
        QTest::keyClick(host.text(), Qt::Key_Return);
        QTest::keyClicks(host.text(), QStringLiteral("S"));
        QCOMPARE(edited.last(), QStringLiteral("9. ninth\n10. QR\n11. S"));
    }

    // The command looks at the line above the selection: after "4. four" the two lines become 5
    // and 6, while after the plain line "intro" the numbering starts at 1.
    void numberedListCommandGoesOnFromTheItemAbove()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("4. four\nnext\nlast"));
        const int next = host.text()->document()->findBlockByNumber(1).position();
        host.select(next, host.text()->document()->characterCount() - 1);
        Reports edited(host.editor);
        host.editor->toggleNumberedList();
        QCOMPARE(edited.last(), QStringLiteral("4. four\n5. next\n6. last"));
        host.load(QStringLiteral("intro\nfirst"));
        // In "intro\nfirst" position 6 is the "f", so a single selected character is enough for
        // its whole line to be numbered.
        host.select(6, 7);
        host.editor->toggleNumberedList();
        QCOMPARE(edited.last(), QStringLiteral("intro\n1. first"));
    }

    // Typed markers stay literal while the caret is on their line and turn into formatting once it
    // leaves. The restyling is queued and reports nothing, because the markdown it writes is the
    // same as before.
    void typedMarkdownIsShownStyledOnceTheCaretLeavesItsLine()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        Reports edited(host.editor);
        QTest::keyClicks(host.text(), QStringLiteral("# Plan"));
        QTest::keyClick(host.text(), Qt::Key_Return);
        QTest::keyClicks(host.text(), QStringLiteral("see **this**"));
        // Still as typed while the caret is on the line.
        QCoreApplication::processEvents();
        QCOMPARE(host.shownText(), QStringLiteral("Plan\nsee **this**"));
        QTest::keyClick(host.text(), Qt::Key_Up);
        QTRY_COMPARE(host.shownText(), QStringLiteral("Plan\nsee this"));
        const QTextBlock second = host.text()->document()->findBlockByNumber(1);
        QTextCursor bold(second);
        // The line now reads "see this", and the character before offset 5 is the "t" at offset 4,
        // the first bold one.
        bold.setPosition(second.position() + 5);
        QVERIFY(bold.charFormat().fontWeight() >= QFont::Bold);
        const qsizetype reports = edited.size();
        QCOMPARE(host.editor->markdown(), QStringLiteral("# Plan\nsee **this**"));
        QCoreApplication::processEvents();
        QCOMPARE(edited.size(), reports); // the stored text did not change, so nothing is reported
        // An edit of the rendered line still writes the markdown the user typed.
        host.text()->moveCursor(QTextCursor::End);
        QTest::keyClicks(host.text(), QStringLiteral("!"));
        // The caret at the end of the line takes on the bold of the character before it, so the
        // "!" is written inside the closing asterisks.
        QCOMPARE(edited.last(), QStringLiteral("# Plan\nsee **this!**"));
    }

    // The three ways to change the text that are called directly here and not through a key. Each
    // of them still has code to run after its report, or a result to return.
    void aReceiverMayDeleteTheEditor_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("inserted token") << "token";
        QTest::newRow("undo") << "undo";
        QTest::newRow("accepted completion") << "completion";
    }

    // The report's receiver deletes the editor while it is still sending the signal. After the
    // signal the editor must not touch its own members again.
    void aReceiverMayDeleteTheEditor()
    {
        QFETCH(QString, action);
        Host host;
        QVERIFY(host.showWithFocus());
        QTest::keyClicks(host.text(), QStringLiteral("a {{VAR:da"));
        // A QPointer turns null when its object is destroyed, so it can be tested after the
        // delete. The handler is connected after the typing, as otherwise the first typed
        // character would already trigger it.
        QPointer<MarkdownRichTextEditor> editor = host.editor;
        // A host that closes the screen on the report, at once.
        connect(host.editor, &MarkdownRichTextEditor::markdownEdited, host.editor,
                [&host] { delete host.editor; });
        // For the completion the typed "{{VAR:da" has opened the popup, so accept finds a row to
        // insert. It has to return true although the editor no longer exists by then.
        if (action == QLatin1String("token"))
            host.editor->insertTokenText(QStringLiteral("{{VAR:x}}"));
        else if (action == QLatin1String("undo"))
            host.editor->undoEditorChange();
        else
            QVERIFY(host.editor->handleCompletionCommand(MarkdownCompletionCommand::accept));
        QVERIFY(!editor);
        // Calls the editor had queued for itself must have gone with it. This is where one that
        // was left over would run.
        QCoreApplication::processEvents();
    }

    // Typing "**x" takes three keys and gives three reports, each with the markdown at that
    // moment. Both the empty and the filled load leave the count as it was.
    void eachEditReportsOnceAndLoadsReportNothing()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        Reports edited(host.editor);
        host.editor->setMarkdown(QString());
        QCOMPARE(edited.size(), 0);
        QVERIFY(host.text()->document()->isEmpty());
        QTest::keyClicks(host.text(), QStringLiteral("**x"));
        QCOMPARE(edited.size(), 3);
        QCOMPARE(edited.at(2), QStringLiteral("**x"));
        host.editor->setMarkdown(QStringLiteral("loaded"));
        QCOMPARE(edited.size(), 3);
    }

    // The signal is sent at the first change after the text view gains the focus, not on the focus
    // itself and not on a load. The spy is set up before the window is shown, so a signal sent too
    // early would be counted.
    void focusIsReportedAtTheFirstChangeAfterFocusIn()
    {
        Host host;
        QSignalSpy focused(host.editor, &MarkdownRichTextEditor::onFocus);
        QVERIFY(host.showWithFocus());
        QCOMPARE(focused.size(), 0); // taking the focus is not editing yet
        host.editor->setMarkdown(QStringLiteral("loaded"));
        QCOMPARE(focused.size(), 0); // neither is a load
        QTest::keyClicks(host.text(), QStringLiteral("ab"));
        QCOMPARE(focused.size(), 1);

        // A menu coming and going keeps the editing going.
        QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
        // These two events carry the popup reason, as they do when a menu opens and closes over
        // the text. They must not start a new round, so typing "c" adds no signal.
        QApplication::sendEvent(host.text(), &out);
        QFocusEvent in(QEvent::FocusIn, Qt::PopupFocusReason);
        QApplication::sendEvent(host.text(), &in);
        QTest::keyClicks(host.text(), QStringLiteral("c"));
        QCOMPARE(focused.size(), 1);

        // This time the focus really moves to a button and back, which starts a new round, so the
        // next change is signalled again.
        host.button(QStringLiteral("Bold"))->setFocus(Qt::TabFocusReason);
        host.text()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(host.text(), QStringLiteral("d"));
        QCOMPARE(focused.size(), 2);
    }

    // The height is kept between the minimum and a ceiling of 900. If the two conflict, the
    // ceiling wins: a minimum of 1000 still gives 900.
    void heightStaysWithinItsBounds_data()
    {
        QTest::addColumn<qreal>("minimum");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("below the minimum") << 220.0 << 100.0 << 220.0;
        QTest::newRow("within") << 220.0 << 400.0 << 400.0;
        QTest::newRow("above the ceiling") << 220.0 << 2000.0 << 900.0;
        QTest::newRow("minimum above the ceiling") << 1000.0 << 500.0 << 900.0;
    }

    void heightStaysWithinItsBounds()
    {
        QFETCH(qreal, minimum);
        QFETCH(qreal, height);
        QFETCH(qreal, expected);
        // A bare editor is enough here, since heights need neither a shown window nor the focus.
        // The next two checks fix its defaults.
        MarkdownRichTextEditor editor;
        QCOMPARE(editor.minHeight(), 220.0);
        QCOMPARE(editor.currentHeight(), 260.0);
        QSignalSpy dragged(&editor, &MarkdownRichTextEditor::heightDragged);
        editor.setMinHeight(minimum);
        editor.setHeight(height);
        QCOMPARE(editor.currentHeight(), expected);
        // The height applies to the text view, not to the whole editor with its toolbar and
        // handle, and it is rounded because widgets have whole pixels.
        QCOMPARE(editor.textView()->height(), qRound(expected));
        QCOMPARE(dragged.size(), 0); // the host's own values are not reported back
    }

    // A minimum of 300 lifts the default height of 260 at once. Lowering it to 100 doesn't bring
    // the old height back, but it does allow the 120 that is set next.
    void raisingTheMinimumRaisesTheHeight()
    {
        MarkdownRichTextEditor editor;
        editor.setMinHeight(300);
        QCOMPARE(editor.currentHeight(), 300.0);
        editor.setMinHeight(100);
        QCOMPARE(editor.currentHeight(), 300.0);
        editor.setHeight(120);
        QCOMPARE(editor.currentHeight(), 120.0);
    }

    // Drives the handle with mouse events made by hand. The height follows the pointer from one
    // event to the next, stays within the ceiling and is reported for each move while the button
    // is down.
    void draggingTheHandleResizesAndReports()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        MarkdownEditorResizeHandle *handle = host.editor->resizeHandle();
        QCOMPARE(handle->height(), 14);
        QCOMPARE(handle->cursor().shape(), Qt::SizeVerCursor);
        QCOMPARE(handle->focusPolicy(), Qt::NoFocus);
        QSignalSpy dragged(host.editor, &MarkdownRichTextEditor::heightDragged);
        // The handle is 14 high, so the press is in its middle. The later distances are all
        // measured from this point.
        const QPointF start(handle->width() / 2.0, 7);
        const auto send = [&](QEvent::Type type, qreal down, Qt::MouseButtons buttons) {
            const QPointF local = start + QPointF(0, down);
            // Window coordinates stay put while the handle moves down with the growing editor.
            QMouseEvent event(type, local, handle->mapTo(handle->window(), start) + QPointF(0, down),
                              handle->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(handle, &event);
        };
        send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
        send(QEvent::MouseMove, 20, Qt::LeftButton);
        send(QEvent::MouseMove, 50, Qt::LeftButton);
        // The default 260 plus the 50 pixels moved in two steps, 20 and then 30. Each step gave a
        // report.
        QCOMPARE(host.editor->currentHeight(), 310.0);
        QCOMPARE(dragged.size(), 2);
        QCOMPARE(dragged.last().at(0).toReal(), 310.0);
        send(QEvent::MouseMove, 2000, Qt::LeftButton);
        QCOMPARE(host.editor->currentHeight(), 900.0);
        QCOMPARE(dragged.last().at(0).toReal(), 900.0);
        send(QEvent::MouseMove, 1900, Qt::LeftButton); // back up by 100 from where the pointer is
        // At the ceiling the pointer has gone far beyond the handle. Moving from 2000 back to 1900
        // still takes 100 off at once: 900 - 100 = 800. Measured from the press, 260 + 1900 would
        // stay stuck at 900.
        QCOMPARE(host.editor->currentHeight(), 800.0);
        send(QEvent::MouseButtonRelease, 1900, Qt::NoButton);
        QVERIFY(!handle->isDragging());
        send(QEvent::MouseMove, 0, Qt::NoButton);
        QCOMPARE(host.editor->currentHeight(), 800.0);
        // The four moves made with the button down. The press, the release and the move after it
        // add none.
        QCOMPARE(dragged.size(), 4);
    }

    // Checks each toolbar button against the expected order of symbols and tooltips. Two buttons
    // share the symbol "curlybraces", so it takes the tooltips to tell Inline code from Insert
    // variable.
    void toolbarFollowsItsTable()
    {
        MarkdownRichTextEditor editor;
        const QList<QAbstractButton *> buttons = editor.findChildren<QAbstractButton *>();
        QStringList symbols;
        QStringList tips;
        for (QAbstractButton *button : buttons) {
            symbols.append(button->property(Symbols::nameProperty).toString());
            tips.append(button->toolTip());
            QCOMPARE(button->size(), QSize(26, 26));
            QCOMPARE(button->accessibleName(), button->toolTip());
            QCOMPARE(button->accessibleDescription(), button->toolTip());
            // With TabFocus a button can be reached by keyboard but doesn't take the focus on a
            // click. The commands depend on that: a click must leave the caret and the selection
            // in the text.
            QCOMPARE(button->focusPolicy(), Qt::TabFocus);
            QVERIFY(button->text().isEmpty());
        }
        QCOMPARE(symbols, (QStringList{"arrow.uturn.backward", "arrow.uturn.forward", "bold", "italic",
                                       "curlybraces", "textformat.size", "list.bullet", "list.number",
                                       "curlybraces", "text.quote", "link"}));
        QCOMPARE(tips,
                 (QStringList{"Undo", "Redo", "Bold", "Italic", "Inline code", "Heading", "Bulleted list",
                              "Numbered list", "Insert variable", "Insert snippet", "Insert chained run"}));
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(editor).isEmpty());
        // The completion frame waits, hidden, over the text's top-left corner.
        QVERIFY(editor.completionContainer()->isHidden());
    }

    // The host window is shown first because isVisible() is false for any widget whose window is
    // hidden, whatever its own setting.
    void snippetButtonFollowsTheSnippetPermission()
    {
        Host host;
        host.show();
        QAbstractButton *snippet = host.button(QStringLiteral("Insert snippet"));
        QVERIFY(snippet && snippet->isVisible());
        host.editor->setAllowsSnippetCompletions(false);
        QVERIFY(!snippet->isVisible());
        QVERIFY(!host.editor->allowsSnippetCompletions());
        host.editor->setAllowsSnippetCompletions(true);
        QVERIFY(snippet->isVisible());
    }

    // Walks the focus between the text and the toolbar. Tab alone can't leave the text, because it
    // writes a tab there.
    void toolbarIsReachableFromTheKeyboard()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("word"));
        host.select(0, 4);
        // Shift+Tab leaves the text for the toolbar's last button, then back along the row.
        QTest::keyClick(host.text(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), host.button(QStringLiteral("Insert chained run")));
        QAbstractButton *bold = host.button(QStringLiteral("Bold"));
        bold->setFocus(Qt::TabFocusReason);
        Reports edited(host.editor);
        // Space presses the focused button. The selection made earlier outlives the loss of focus,
        // so the command still finds "word" to make bold.
        QTest::keyClick(bold, Qt::Key_Space);
        QCOMPARE(edited.size(), 1);
        QCOMPARE(host.editor->markdown(), QStringLiteral("**word**"));
        // Tab from the last button goes to the text.
        host.button(QStringLiteral("Insert chained run"))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), host.text());
        // Ctrl+Tab leaves the text forwards, as Tab itself writes a tab.
        QTest::keyClick(host.text(), Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(QApplication::focusWidget() != host.text());
        // Ctrl+Tab moved the focus without writing a tab character into the text.
        QCOMPARE(host.editor->markdown(), QStringLiteral("**word**"));
    }

    // Each row gives the key and its modifiers, since they decide whether a list goes on. The
    // marked column uses the shown form, so loaded markers have a tab while inserted ones end in a
    // space.
    void returnContinuesLists_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("marked"); // the shown text with the caret "|" or a selection "[...]"
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("shownAfter");

        const int none = Qt::NoModifier;
        QTest::newRow("bullet") << "- item"
                                << "-\titem|" << int(Qt::Key_Return) << none << "-\titem\n- ";
        QTest::newRow("nine to ten") << "9. ninth"
                                     << "9.\tninth|" << int(Qt::Key_Return) << none << "9.\tninth\n10. ";
        QTest::newRow("tab after the number")
            << "3.\tthree"
            << "3.\tthree|" << int(Qt::Key_Return) << none << "3.\tthree\n4. ";
        // The Enter key of the keypad arrives with KeypadModifier set. It has to count as plain
        // Return, so the modifiers can't simply be compared with none.
        QTest::newRow("keypad enter")
            << "- a"
            << "-\ta|" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "-\ta\n- ";
        QTest::newRow("inside the item") << "- item"
                                         << "-\tite|m" << int(Qt::Key_Return) << none << "-\tite\n- m";
        // Return on an item without text removes its marker and adds no line, so the caret is left
        // on an empty line and the list is over.
        QTest::newRow("empty item ends the list") << "- a\n- "
                                                  << "-\ta\n-\t|" << int(Qt::Key_Return) << none << "-\ta\n";
        // With Shift, QTextEdit by default inserts a line separator inside the same block. Here it
        // has to give a real new block, but without a marker.
        QTest::newRow("shift never continues")
            << "- item"
            << "-\titem|" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "-\titem\n";
        QTest::newRow("alt never continues")
            << "- item"
            << "-\titem|" << int(Qt::Key_Return) << int(Qt::AltModifier) << "-\titem\n";
        // A selection is replaced by the line break, as in any text. The marker before it stays,
        // and the new line gets none.
        QTest::newRow("selection is replaced") << "- item"
                                               << "-\t[item]" << int(Qt::Key_Return) << none << "-\t\n";
        QTest::newRow("plain line") << "text"
                                    << "te|xt" << int(Qt::Key_Return) << none << "te\nxt";
    }

    void returnContinuesLists()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, marked);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, shownAfter);
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(markdown);
        const auto [start, end] = marks(marked);
        host.select(start, end);
        Reports edited(host.editor);

        QTest::keyClick(host.text(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(host.shownText(), shownAfter);
        // Splitting the line and inserting the marker are one edit for the host, so one report is
        // allowed.
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.at(0), host.editor->markdown());
        // Every line stays a block of its own.
        QVERIFY(!host.shownText().contains(QChar(0x2028)));
        // The key was used by the text view in each row and did not travel on to the host.
        QVERIFY(host.unhandledKeys.isEmpty());
    }

    // Types on after several continuations, to see that each new line is written as an item of the
    // right kind and that ending the list returns to plain text.
    void typingAfterAContinuationWritesListItems()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        // Position 3 is the end of "-\ta", the first line.
        host.load(QStringLiteral("- **a**\n9. b"), 3);
        QTest::keyClick(host.text(), Qt::Key_Return);
        QTest::keyClicks(host.text(), QStringLiteral("c"));
        // The item above is bold, but the text typed into the new one isn't: the continuation
        // starts from the body format and keeps just the list style.
        QCOMPARE(host.editor->markdown(), QStringLiteral("- **a**\n- c\n9. b"));
        QTest::keyClick(host.text(), Qt::Key_Down);
        QTest::keyClick(host.text(), Qt::Key_End);
        QTest::keyClick(host.text(), Qt::Key_Return);
        QTest::keyClicks(host.text(), QStringLiteral("d"));
        QCOMPARE(host.editor->markdown(), QStringLiteral("- **a**\n- c\n9. b\n10. d"));
        // Return on the new empty item ends the list: the typing goes on as plain text.
        QTest::keyClick(host.text(), Qt::Key_Return);
        QTest::keyClick(host.text(), Qt::Key_Return);
        QTest::keyClicks(host.text(), QStringLiteral("e"));
        // The first of the two Returns made an item 11 and the second cleared it again. The "e"
        // was typed on that same line, so no empty line is left between it and item 10.
        QCOMPARE(host.editor->markdown(), QStringLiteral("- **a**\n- c\n9. b\n10. d\ne"));
        QVERIFY(!host.text()->currentCharFormat().hasProperty(MarkdownAttribute::blockStyle));
    }

    // The text view must let Ctrl+Return pass in both ways a host can receive it: as an unhandled
    // key event and as a window shortcut.
    void ctrlReturnIsLeftToTheHost()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("- item"));
        Reports edited(host.editor);
        QTest::keyClick(host.text(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(host.shownText(), QStringLiteral("-\titem"));
        QCOMPARE(edited.size(), 0);
        QCOMPARE(host.unhandledKeys, (QList<QKeyCombination>{Qt::ControlModifier | Qt::Key_Return}));

        // A window shortcut on Ctrl+Return (the Run action) fires while the text has the focus.
        QAction run;
        run.setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Return));
        host.addAction(&run);
        QSignalSpy triggered(&run, &QAction::triggered);
        // Qt first offers the key to the focused widget as a ShortcutOverride event. The action is
        // triggered only if the text view doesn't accept that event.
        QTest::keyClick(host.text(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(triggered.size(), 1);
    }

    // Both key combinations have to undo. Redo is checked in the test itself, as it is the same
    // for both rows.
    void undoKeysReachTheTextAndReport_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("Ctrl+Z undoes") << int(Qt::ControlModifier) << "";
        QTest::newRow("Ctrl+Alt+Z undoes") << int(Qt::ControlModifier | Qt::AltModifier) << "";
    }

    void undoKeysReachTheTextAndReport()
    {
        QFETCH(int, modifiers);
        QFETCH(QString, shownAfter);
        Host host;
        QVERIFY(host.showWithFocus());
        // Menu actions on the same keys must not take them from the text.
        QAction menuUndo, menuUndoAlt, menuRedo;
        // Actions on the same three keys are added to the window. The text view has to claim the
        // keys before they are matched as shortcuts, or the actions would fire and the text would
        // stay as it is.
        menuUndo.setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Z));
        menuUndoAlt.setShortcut(QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_Z));
        menuRedo.setShortcut(QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z));
        host.addActions({&menuUndo, &menuUndoAlt, &menuRedo});
        QSignalSpy stolen(&menuUndo, &QAction::triggered), stolenAlt(&menuUndoAlt, &QAction::triggered),
            stolenRedo(&menuRedo, &QAction::triggered);

        // The two keystrokes merge into one undo step, so a single undo leaves an empty text.
        QTest::keyClicks(host.text(), QStringLiteral("ab"));
        Reports edited(host.editor);
        QTest::keyClick(host.text(), Qt::Key_Z, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(host.shownText(), shownAfter);
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.at(0), shownAfter);
        QTest::keyClick(host.text(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(host.shownText(), QStringLiteral("ab"));
        QCOMPARE(edited.size(), 2);
        QCOMPARE(edited.at(1), QStringLiteral("ab"));
        QCOMPARE(stolen.size() + stolenAlt.size() + stolenRedo.size(), 0);
    }

    // Without a popup the arrows move the caret and Tab writes a tab. Escape has no use in the
    // text, so it is the one key that reaches the host.
    void keysActNormallyWithoutAPopup()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("one\ntwo"), 1);
        QTest::keyClick(host.text(), Qt::Key_Down);
        // The second line starts at 4, so the caret has kept its column: 4 + 1 = 5.
        QCOMPARE(host.text()->textCursor().position(), 5);
        QTest::keyClick(host.text(), Qt::Key_Up);
        QCOMPARE(host.text()->textCursor().position(), 1);
        QTest::keyClick(host.text(), Qt::Key_Right);
        QCOMPARE(host.text()->textCursor().position(), 2);
        QTest::keyClick(host.text(), Qt::Key_Tab);
        QCOMPARE(host.editor->markdown(), QStringLiteral("on\te\ntwo"));
        QTest::keyClick(host.text(), Qt::Key_Escape);
        QCOMPARE(host.unhandledKeys, (QList<QKeyCombination>{QKeyCombination(Qt::Key_Escape)}));
    }

    // The popup is shown and given its context by hand, without rows. This tests which keys it
    // takes and when it closes, apart from what it would offer.
    void popupKeysGoToThePopupWhileItIsShown()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("one\n{{VA"));
        const int end = host.text()->textCursor().position();
        host.editor->completionContainer()->show();
        // The text is 8 characters long and the fragment "{{VA" is its last 4, so the context
        // starts at end - 4.
        host.text()->setCurrentCompletionContext(MarkdownCompletionContext{end - 4, 4, {}});

        // Up and Down move the popup's row, not the caret.
        QTest::keyClick(host.text(), Qt::Key_Up);
        QTest::keyClick(host.text(), Qt::Key_Down);
        QCOMPARE(host.text()->textCursor().position(), end);
        // Tab with no row to insert writes its tab (and the caret leaves the token).
        QTest::keyClick(host.text(), Qt::Key_Tab);
        QCOMPARE(host.editor->markdown(), QStringLiteral("one\n{{VA\t"));
        QVERIFY(host.editor->completionContainer()->isHidden());
        // Removes the tab again so that the text ends at the fragment as before and the position
        // in end is valid for the next context.
        QTest::keyClick(host.text(), Qt::Key_Backspace);
        host.editor->completionContainer()->show();
        host.text()->setCurrentCompletionContext(MarkdownCompletionContext{end - 4, 4, {}});
        // Right at the end of the text: the caret cannot move and the popup stays.
        QTest::keyClick(host.text(), Qt::Key_Right);
        QVERIFY(!host.editor->completionContainer()->isHidden());
        // Left leaves the end of the token: the popup closes.
        QTest::keyClick(host.text(), Qt::Key_Left);
        QVERIFY(host.editor->completionContainer()->isHidden());
        // Hiding the popup isn't enough. A context left behind would keep pointing at a fragment
        // that the caret has left.
        QVERIFY(!host.text()->currentCompletionContext());

        // Escape closes the popup and goes no further, even with a window shortcut on it.
        QAction close;
        // A window shortcut on Escape would normally be triggered before the key reaches the text.
        // The text view has to claim the key while the popup is open.
        close.setShortcut(QKeySequence(Qt::Key_Escape));
        host.addAction(&close);
        QSignalSpy closed(&close, &QAction::triggered);
        host.editor->completionContainer()->show();
        host.text()->setCurrentCompletionContext(MarkdownCompletionContext{end - 4, 4, {}});
        QTest::keyClick(host.text(), Qt::Key_Escape);
        QVERIFY(host.editor->completionContainer()->isHidden());
        QCOMPARE(closed.size(), 0);
        QVERIFY(host.unhandledKeys.isEmpty());
        // Commands without a popup are not taken.
        QVERIFY(!host.editor->handleCompletionCommand(MarkdownCompletionCommand::next));
    }

    // Builds the menu directly to read its entries, then opens it by a right click. Its entries
    // are addressed by index below: 0 Cut, 1 Copy, 2 Paste, 3 the separator and 4 Select All.
    void contextMenuHoldsTheClipboardCommands()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("some text"));
        // The menu is created without a parent, so the caller owns it and the unique_ptr deletes
        // it.
        std::unique_ptr<QMenu> menu(host.text()->createClipboardMenu(nullptr));
        QStringList items;
        for (QAction *action : menu->actions()) {
            items.append(action->isSeparator() ? QStringLiteral("|") : action->text());
            QVERIFY(action->shortcut().isEmpty());
        }
        QCOMPARE(items, (QStringList{"Cut", "Copy", "Paste", "|", "Select All"}));
        QVERIFY(!menu->actions().at(0)->isEnabled()); // nothing selected to cut
        QVERIFY(!menu->actions().at(1)->isEnabled());
        QVERIFY(menu->actions().at(4)->isEnabled());

        host.select(0, 4);
        // A new menu is built after the selection has changed, so that its Cut and Copy entries
        // are looked at for the new state.
        menu.reset(host.text()->createClipboardMenu(nullptr));
        menu->actions().at(1)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("some"));
        QVERIFY(menu->actions().at(0)->isEnabled());

        // The menu shown on a right click is this one.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                                host.text()->viewport()->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(host.text()->viewport(), &click);
        QMenu *shownMenu = nullptr;
        // The menu may open from the event loop, so the test waits for the popup. It is closed
        // afterwards, as an open one would keep taking the input.
        QTRY_VERIFY((shownMenu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QCOMPARE(shownMenu->actions().size(), 5);
        shownMenu->close();
    }

    // The first row mixes three kinds of line break, CRLF, U+2028 and U+0085, and each must become
    // one new line. The second has no plain form, so the text is drawn from the HTML, without the
    // heading or the italics.
    void pasteInsertsPlainTextOnly_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("written");
        QTest::newRow("rich text with its plain form") << QStringLiteral(u"bold\r\nline\u2028next\u0085last")
                                                       << "<b>bold</b><ul><li>line</li></ul><img src='x.png'>"
                                                       << "abold\nline\nnext\nlastb";
        QTest::newRow("only rich text") << QString() << "<h1>Title</h1><p><i>it</i></p>"
                                        << "aTitle\nitb";
    }

    void pasteInsertsPlainTextOnly()
    {
        QFETCH(QString, plain);
        QFETCH(QString, html);
        QFETCH(QString, written);
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("ab"), 1);
        // The clipboard takes ownership of the data, so it isn't deleted here.
        auto *data = new QMimeData;
        // A null string leaves the plain form out altogether, which is different from offering an
        // empty one.
        if (!plain.isNull())
            data->setText(plain);
        data->setHtml(html);
        QApplication::clipboard()->setMimeData(data);
        Reports edited(host.editor);
        host.text()->paste();
        QCOMPARE(host.editor->markdown(), written);
        QCOMPARE(edited.size(), 1);
        QTextDocument *document = host.text()->document();
        // The pasted lines are real blocks: as many as there are line breaks in the markdown, plus
        // one.
        QCOMPARE(document->blockCount(), int(written.count(QLatin1Char('\n'))) + 1);
        QVERIFY(!host.shownText().contains(QChar(0x2028)));
        // U+FFFC is the character by which a QTextDocument holds an embedded object, so the image
        // in the HTML would show up as one. The loop below looks in the same way for the QTextList
        // that a pasted HTML list would create.
        QVERIFY(!host.shownText().contains(QChar(0xFFFC)));
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            QVERIFY(!block.textList());
    }

    // The rows are named after the button's label, which is also the third column, by which the
    // button is found. They cover the commands that change the text itself.
    void commandsReportOnceAndUndoInOneStep_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("written");

        QTest::newRow("Bold") << "a word"
                              << "a [word]"
                              << "Bold"
                              << "a **word**";
        QTest::newRow("Italic") << "**a**"
                                << "[a]"
                                << "Italic"
                                << "***a***";
        QTest::newRow("Inline code") << "a word"
                                     << "a [word]"
                                     << "Inline code"
                                     << "a `word`";
        QTest::newRow("Heading") << "- abc"
                                 << "-\ta|bc"
                                 << "Heading"
                                 << "## abc";
        QTest::newRow("Bulleted list") << "a\n\nb"
                                       << "[a\n\nb]"
                                       << "Bulleted list"
                                       << "- a\n\n- b";
        QTest::newRow("Numbered list") << "a\n\nb"
                                       << "[a\n\nb]"
                                       << "Numbered list"
                                       << "1. a\n\n2. b";
        QTest::newRow("Numbered list on an empty line") << "a\n"
                                                        << "a\n|"
                                                        << "Numbered list"
                                                        << "a\n1. ";
    }

    // Clicks a command, Undo and Redo in turn and counts one report for each. The load leaves no
    // undo step, so after one undo the stack must be empty again.
    void commandsReportOnceAndUndoInOneStep()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, marked);
        QFETCH(QString, command);
        QFETCH(QString, written);
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(markdown);
        const QString before = host.shownText();
        const auto [start, end] = marks(marked);
        host.select(start, end);
        Reports edited(host.editor);

        QTest::mouseClick(host.button(command), Qt::LeftButton);
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.at(0), written);
        // A click leaves the focus, and so the caret, in the text.
        QCOMPARE(QApplication::focusWidget(), host.text());

        QTest::mouseClick(host.button(QStringLiteral("Undo")), Qt::LeftButton);
        QCOMPARE(edited.size(), 2);
        QCOMPARE(host.shownText(), before);
        QVERIFY(!host.text()->document()->isUndoAvailable());
        QTest::mouseClick(host.button(QStringLiteral("Redo")), Qt::LeftButton);
        QCOMPARE(edited.size(), 3);
        QCOMPARE(host.editor->markdown(), written);
    }

    // Here the caret stands where there is nothing to format, so a command can change just the
    // format of the next typing. The "+" in the second row separates two commands that are clicked
    // one after the other and must add up.
    void formattingAtACaretAppliesToTheNextTyping_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("written");
        QTest::newRow("bold") << "x "
                              << "Bold"
                              << "x **ab**";
        QTest::newRow("italic after bold") << "x "
                                           << "Bold+Italic"
                                           << "x ***ab***";
        QTest::newRow("code") << "x "
                              << "Inline code"
                              << "x `ab`";
        QTest::newRow("heading on an empty line") << "x\n"
                                                  << "Heading"
                                                  << "x\n## ab";
    }

    void formattingAtACaretAppliesToTheNextTyping()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, command);
        QFETCH(QString, written);
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(markdown);
        Reports edited(host.editor);
        for (const QString &part : command.split(QLatin1Char('+')))
            QTest::mouseClick(host.button(part), Qt::LeftButton);
        // Each click reports once even though the text is unchanged: "Bold+Italic" has one "+" and
        // so gives two reports.
        QCOMPARE(edited.size(), int(command.count(QLatin1Char('+'))) + 1);
        // These texts contain no markers, so their shown form is the same as their markdown.
        QCOMPARE(host.shownText(), markdown); // the text itself is unchanged
        QTest::keyClicks(host.text(), QStringLiteral("ab"));
        QCOMPARE(host.editor->markdown(), written);
    }

    // Inserts a token at the caret and then accepts completions under different conditions. The
    // focus is first moved to a button, because the insertion must bring it back to the text.
    void tokenInsertionReportsOnceAndKeepsTheFocusInTheText()
    {
        Host host;
        QVERIFY(host.showWithFocus());
        host.load(QStringLiteral("see  now"), 4);
        host.button(QStringLiteral("Bold"))->setFocus(Qt::TabFocusReason);
        Reports edited(host.editor);
        host.editor->insertTokenText(QStringLiteral("{{VAR:x}}"));
        QCOMPARE(edited.size(), 1);
        QCOMPARE(host.editor->markdown(), QStringLiteral("see {{VAR:x}} now"));
        // The caret was at 4, between the two blanks, and the token is 9 characters long, so it
        // ends up at 13, right after the token.
        QCOMPARE(host.text()->textCursor().position(), 13);
        QCOMPARE(QApplication::focusWidget(), host.text());

        // An accepted completion replaces the typed fragment; a hint row or no popup does nothing.
        host.load(QStringLiteral("a {{VA"));
        // The row could be inserted, but no popup is open and so there is no fragment to replace.
        // The next attempt has the popup and its context, but its last value marks it as a hint
        // that can't be inserted.
        host.editor->acceptCompletionItem({QStringLiteral("VAR"), QString(), QStringLiteral("{{VAR:"), true});
        QCOMPARE(host.editor->markdown(), QStringLiteral("a {{VA"));
        host.editor->completionContainer()->show();
        host.text()->setCurrentCompletionContext(MarkdownCompletionContext{2, 4, {}});
        host.editor->acceptCompletionItem({QStringLiteral("hint"), QString(), QStringLiteral("x"), false});
        QCOMPARE(host.editor->markdown(), QStringLiteral("a {{VA"));
        edited.clear();
        host.editor->acceptCompletionItem({QStringLiteral("VAR"), QString(), QStringLiteral("{{VAR:"), true});
        QCOMPARE(edited.size(), 1);
        // The four characters from position 2 on, "{{VA", were replaced by the row's text.
        // Inserting at the caret instead would have given "{{VA{{VAR:".
        QCOMPARE(host.editor->markdown(), QStringLiteral("a {{VAR:"));
        QVERIFY(host.editor->completionContainer()->isHidden());
        QVERIFY(!host.text()->currentCompletionContext());
    }

    void longPromptStaysOneBlockPerLine()
    {
        // A long load and a paste of the same size keep the document to one line per block.
        Host host;
        QVERIFY(host.showWithFocus());
        QString markdown;
        for (int i = 0; i < 2000; ++i)
            markdown += QStringLiteral("- item **%1** with `code`\n").arg(i);
        host.load(markdown);
        // Each of the 2000 lines ends in a line break, so the last block is an empty one. That is
        // where the "x" is typed.
        QCOMPARE(host.text()->document()->blockCount(), 2001);
        Reports edited(host.editor);
        QTest::keyClicks(host.text(), QStringLiteral("x"));
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.at(0), markdown + QStringLiteral("x"));
    }

    // markdownSnapshot() returns a function that writes the markdown later, on any thread. It must
    // not read the live document, which goes on changing in the GUI thread while the worker runs.
    void aSnapshotWritesTheTextAsItWasWhenTaken()
    {
        // Taken after typing, written out on another thread while the user goes on typing: the
        // markdown of the moment it was taken, tokens and styled lines included.
        Host host;
        QVERIFY(host.showWithFocus());
        QString markdown = QStringLiteral("# Plan\n- read **all** of {{VAR:name}}\n3. check `x`\n");
        for (int i = 0; i < 500; ++i)
            markdown += QStringLiteral("Line %1 takes {{VAR:name}} and *more*\n").arg(i);
        host.load(markdown, 10);
        QTest::keyClicks(host.text(), QStringLiteral("typed"));
        // Written apart, so that the editor's own markdown stays unwritten.
        const QString atTheSnapshot =
            serializeAttributedToMarkdown(*host.text()->document(), host.editor->tokenRanges());
        QVERIFY(atTheSnapshot.contains(QStringLiteral("typed")));

        const std::function<QString()> snapshot = host.editor->markdownSnapshot();
        QTest::keyClicks(host.text(), QStringLiteral(" later"));
        host.editor->toggleNumberedList();
        QString written;
        // The worker writes while this thread types. Both the typing and the numbered list command
        // just before it come after the snapshot, so neither may show in the result.
        std::thread worker([&] { written = snapshot(); });
        QTest::keyClicks(host.text(), QStringLiteral(" and more"));
        // The string is filled by the worker, so it may be read only after the join.
        worker.join();
        QCOMPARE(written, atTheSnapshot);
        // A second call gives the same text, so the snapshot isn't used up by writing it once.
        QCOMPARE(snapshot(), atTheSnapshot);
        QVERIFY(host.editor->markdown() != atTheSnapshot);
        // The list command changed the marker of the line but not the caret's place in it, so the
        // three typed pieces form one continuous text.
        QVERIFY(host.editor->markdown().contains(QStringLiteral("typed later and more")));

        // Nothing changed since a snapshot was written: the editor's own read is that markdown.
        const std::function<QString()> unchanged = host.editor->markdownSnapshot();
        const QString current = unchanged();
        QCOMPARE(host.editor->markdown(), current);
    }

    // Renders the editor in both schemes and compares two pixels on one line, one on the code
    // background and one on the empty field.
    void rendersInBothSchemes()
    {
        Host host;
        host.editor->setMarkdown(
            QStringLiteral("# Weekly report\n## Sources\n- read **all** notes\n- keep *short* quotes\n1. "
                           "check `grep -r TODO`\n"
                           "2. write the *summary*\nPlain closing line with **bold**, *italic* and `code`."));
        host.editor->setHeight(300);
        const auto shots =
            ScreenshotRenderer::render(host, QStringLiteral("markdown-editor"), QSize(560, 400), theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());

        // The code background follows the scheme: visible against the field in both.
        MarkdownTextView *text = host.text();
        // Blocks count from zero: two headings and two bullets come first, so the numbered item
        // with the code is block 4.
        const QTextBlock codeLine = text->document()->findBlockByNumber(4);
        const int codeStart = codeLine.position() + int(codeLine.text().indexOf(QLatin1String("grep")));
        QTextCursor atCode(text->document());
        atCode.setPosition(codeStart + 1);
        const QRect caret = text->cursorRect(atCode);
        // The point is one pixel below the top of the caret's rectangle, near the upper edge of
        // the line, so that it meets the background rather than a letter.
        const QPoint inside = text->viewport()->mapTo(&host, QPoint(caret.left(), caret.top() + 1));
        // The same height on the same line, but 20 pixels from the right edge, beyond the end of
        // this short text.
        const QPoint outside =
            text->viewport()->mapTo(&host, QPoint(text->viewport()->width() - 20, caret.top() + 1));
        for (const QImage &image : {shots.light, shots.dark}) {
            const QColor code = image.pixelColor(inside);
            const QColor field = image.pixelColor(outside);
            // Lightness runs from 0 to 255. A difference of at least 8 is asked for in either
            // direction, as code may be darker or lighter than the field depending on the scheme.
            QVERIFY2(qAbs(code.lightness() - field.lightness()) >= 8,
                     qPrintable(QStringLiteral("%1 vs %2").arg(code.name(), field.name())));
        }
    }
};

// The editor is a widget, so it needs the QApplication that QTEST_MAIN creates before the first
// slot runs.
QTEST_MAIN(tst_MarkdownRichTextEditor)
#include "tst_MarkdownRichTextEditor.moc"
