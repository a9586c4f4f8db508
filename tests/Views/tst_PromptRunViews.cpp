// The editor's run widgets on screen (offscreen platform): the running row and Stop, the output
// and error cards, the recent runs, and the "Add Input" sheet; PNG renders in light and dark.
#include "Views/Controls/ActivityIndicator.h"
#include "Views/Controls/CopyFeedbackButton.h"
#include "Views/Controls/RunStatusDot.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Editing/HeaderButtons.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/PromptEditor/PromptDetailView.h"
#include "Views/PromptEditor/PromptEditorHeader.h"
#include "Views/PromptEditor/PromptRunSections.h"
#include "Views/PromptEditor/RecentRunsCard.h"
#include "Views/PromptEditor/RunInputSheet.h"
#include "Views/PromptEditor/RunProgressViews.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"
#include "support/FakeFileSelectionPanel.h"
#include "support/ScreenshotRenderer.h"

#include "PromptRunFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

// Most tests build a screen with show(), drive it with simulated mouse and key events or through
// its run state, and read the outcome back from the widgets. The fixture's scripted service
// decides which runs a call gets and when they end, so a test can look at the view in the middle
// of a run. The last two tests build the input sheet directly and need no screen.
class PromptRunViewsTest : public QObject {
    Q_OBJECT

    Theme theme;
    // Declared before the screen because members are destroyed in reverse order: the screen works
    // with the fixture's service and must go first. cleanup() keeps the same order by hand.
    std::unique_ptr<PromptRunFixture> f;
    std::unique_ptr<PromptDetailScreen> screen;

    // The cast is unchecked and relies on the factory's promptDetail() making a PromptDetailView.
    // This helper and the ones below that go through it need show() to have run first.
    PromptDetailView *view() const { return static_cast<PromptDetailView *>(screen.get()); }
    PromptEditorController &controller() const { return view()->controller(); }
    PromptRunSections *sections() const { return view()->findChild<PromptRunSections *>(); }
    QWidget *slot(PromptDetailView::Slot slot) const { return view()->slot(slot); }

    // The editor as the window's factory builds it, with the scripted run service.
    void show(const Prompt &prompt)
    {
        // The editor gets the fixture's service in place of one that executes prompts, so whatever
        // prepareRuns() and finish() set up on it is what this screen sees.
        screen.reset(f->editorScreens(theme, f->service).promptDetail(prompt));
        // QVERIFY returns from show() only: after a failure here the calling test is marked failed
        // but still goes on to its next line.
        QVERIFY(sections());
        screen->resize(720, 900);
        screen->show();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus checks in the tests depend on this activation and on the wait after it.
        QApplication::setActiveWindow(screen.get());
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        QCoreApplication::processEvents();
    }

    void scrollTo(QWidget *widget)
    {
        // Margins of 0 replace Qt's default of 50 pixels, so the area scrolls just far enough to
        // show the widget.
        view()->scrollArea()->ensureWidgetVisible(widget, 0, 0);
        QCoreApplication::processEvents();
    }

    // A prompt whose text runs below the fold, shown in a short screen; its scroll area.
    QScrollArea *showLongPrompt()
    {
        Prompt prompt = f->createFollowingPrompt(QStringLiteral("Summarise Notes"));
        // Eighty lines are far taller than the 480 pixel screen set below, which pushes the run
        // sections out of view.
        prompt.promptText = QString(QStringLiteral("A long prompt line.\n")).repeated(80);
        // QVERIFY holds a bare return and can't be used in a function that returns a value, so
        // failure is reported as null and the callers verify the pointer.
        if (!f->library.promptRepository().updatePrompt(prompt))
            return nullptr;
        // The editor is opened on the prompt as read back from the library, after the long text
        // was stored.
        show(*f->stored(prompt.id));
        // show() has just made the screen 900 high, so the shorter height must come after it. The
        // event pass that follows lets the layout settle before the caller measures anything.
        screen->resize(720, 480);
        QCoreApplication::processEvents();
        return view()->scrollArea();
    }

private Q_SLOTS:
    void init()
    {
        // The theme lives as long as the test class, unlike the fixture, so each test puts it back
        // to light whatever the one before it left.
        theme.setScheme(ColorScheme::light);
        f = std::make_unique<PromptRunFixture>();
    }
    void cleanup()
    {
        screen.reset();
        f.reset();
    }

    // Run from the header: the running row with its spinner and Stop; Stop ends both runs, the
    // error card shows the stop and the row goes.
    void runningRowAndStop()
    {
        const Prompt prompt = f->createFollowingPrompt(QStringLiteral("Summarise Notes"));
        show(prompt);
        QVERIFY(!slot(PromptDetailView::Slot::runningRow)->isVisible());
        // Prepared before the click, because the service answers the click's run call with these
        // two runs. The ids are kept to compare with what Stop cancels.
        const QList<QUuid> ids = f->service.prepareRuns(2, RunStatus::running);
        QTest::mouseClick(view()->header()->runButton(), Qt::LeftButton);
        QTRY_VERIFY(controller().runState().isRunning());
        RunningStatusRow *row = sections()->runningRow();
        QVERIFY(row->isVisible());
        QCOMPARE(row->spinner()->accessibleName(), QStringLiteral("Running prompt"));
        QVERIFY(row->spinner()->isSpinning());
        // findChild() gives null when no label has this name; checking first makes that a plain
        // test failure, as the next line dereferences the result.
        QVERIFY(row->findChild<QLabel *>(QStringLiteral("runningLabel")));
        QCOMPARE(row->findChild<QLabel *>(QStringLiteral("runningLabel"))->text(),
                 QStringLiteral("Running\u2026"));
        QCOMPARE(row->stopButton()->property(Symbols::nameProperty).toString(), QStringLiteral("stop.fill"));
        QCOMPARE(row->stopButton()->text(), QStringLiteral("Stop"));
        // While the run lasts, Run is disabled, so the header can't start a second one on top of
        // it.
        QVERIFY(!view()->header()->runButton()->isEnabled());
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*view()).isEmpty());
        const auto shots = ScreenshotRenderer::render(*screen, QStringLiteral("prompt-editor-running"),
                                                      QSize(720, 700), theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());

        // From the keyboard.
        row->stopButton()->setFocus();
        QTest::keyClick(row->stopButton(), Qt::Key_Return);
        QCoreApplication::processEvents();
        // One key press on Stop must cancel both prepared runs, in the order they were prepared,
        // and nothing else.
        QCOMPARE(f->service.cancelled, ids);
        // The end of the runs reaches the view through the watches, so the checks on the row, the
        // card and the Run button come only after this wait.
        QVERIFY(f->waitForWatches());
        QVERIFY(!slot(PromptDetailView::Slot::runningRow)->isVisible());
        QVERIFY(slot(PromptDetailView::Slot::errorCard)->isVisible());
        QCOMPARE(sections()->errorCard()->messageLabel()->text(), QStringLiteral("Run stopped by user."));
        // This has to hold before the focus can return: Qt gives no keyboard focus to a disabled
        // widget.
        QVERIFY(view()->header()->runButton()->isEnabled());
        // Stop went with the row; the focus went back to Run.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view()->header()->runButton()));
    }

    // Run by keyboard: the focus goes to Stop while the run lasts, never to the Delete button that
    // follows Run, and back to Run when the run ends by itself.
    void theKeyboardFollowsTheRun()
    {
        const Prompt prompt = f->createFollowingPrompt(QStringLiteral("Summarise Notes"));
        show(prompt);
        QWidget *run = view()->header()->runButton();
        // When a focused widget is disabled, Qt moves the focus on to the next one in the tab
        // order. Starting a run disables Run, so without handling in the view the focus would land
        // on Delete, where the next key press could do harm.
        QWidget *remove = view()->header()->deleteButton();
        QWidget *stop = sections()->runningRow()->stopButton();
        QList<QWidget *> seen;
        // Every change of focus is recorded, since focusWidget() shows only where the focus ended
        // up and would miss a widget it merely passed through.
        const auto record = connect(qApp, &QApplication::focusChanged, this,
                                    [&](QWidget *, QWidget *now) { seen.append(now); });
        const QList<QUuid> ids = f->service.prepareRuns(1, RunStatus::running);
        run->setFocus(Qt::TabFocusReason);
        QTest::keyClick(run, Qt::Key_Space);
        QTRY_VERIFY(controller().runState().isRunning());
        QCOMPARE(QApplication::focusWidget(), stop);
        QVERIFY(!seen.contains(remove));

        // On its way back the focus stops nowhere else (a reader would speak each stop).
        seen.clear();
        f->service.finish(ids.first(), RunStatus::succeeded, QStringLiteral("Summary ready"));
        QVERIFY(f->waitForWatches());
        QTRY_COMPARE(QApplication::focusWidget(), run);
        // The list must hold Run and nothing more. A moment without any focus would add a null
        // entry and fail this check too.
        QCOMPARE(seen, QList<QWidget *>{run});
        disconnect(record);
    }

    // Typing in the prompt text while a run ends: the output card comes into view as far as it
    // can, but the caret stays on screen.
    void theFocusedEditorStaysInViewAfterARun()
    {
        QScrollArea *scroll = showLongPrompt();
        QVERIFY(scroll);
        auto *text = view()->findChild<MarkdownTextView *>();
        QVERIFY(text);
        text->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(text->hasFocus());
        // The caret's rectangle is in the coordinates of the text's viewport, so it is moved by
        // that viewport's offset within the scroll area. With the text at y 120, a caret at y 10
        // lies at 130; scrolled down by 200, it lies at -70 and is out of view. The whole
        // rectangle must be inside.
        const auto caretInView = [&] {
            const QRect caret =
                text->cursorRect().translated(text->viewport()->mapTo(scroll->viewport(), QPoint()));
            return scroll->viewport()->rect().contains(caret);
        };
        // Checked before the run as well, so that a failure at the end can only come from the
        // scrolling the run caused.
        QVERIFY(caretInView());
        const QList<QUuid> ids = f->service.prepareRuns(1, RunStatus::running);
        QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(controller().runState().isRunning());
        // A run started from the text leaves the focus there; it moves to Stop only when it was on
        // the Run button, as the test above shows.
        QCOMPARE(QApplication::focusWidget(), text);
        f->service.finish(ids.first(), RunStatus::succeeded, QStringLiteral("Summary ready"));
        QVERIFY(f->waitForWatches());
        QTRY_VERIFY(sections()->outputCard()->isVisible());
        // The card's scroll is queued; let it happen, then look.
        QCoreApplication::processEvents();
        // Handling the queued scroll can post further events, such as layout or update requests;
        // the second pass takes care of those before the caret is measured.
        QCoreApplication::processEvents();
        QVERIFY(caretInView());
        QCOMPARE(QApplication::focusWidget(), text);
    }

    // Below the fold, a run brings its place into view: the running row when it starts, the output
    // card when output arrives.
    void aRunScrollsItsCardsIntoView()
    {
        QScrollArea *scroll = showLongPrompt();
        QVERIFY(scroll);
        // Starting at the top keeps the run sections below the fold, so the running row can come
        // into view only by the view's own scrolling.
        scroll->verticalScrollBar()->setValue(0);
        // A hidden widget still has a position and a size, so visibility is checked first. After
        // that the whole widget must lie inside the viewport; a part of it is not enough.
        const auto inView = [&](QWidget *widget) {
            if (!widget->isVisible())
                return false;
            const QRect rect(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
            return scroll->viewport()->rect().contains(rect);
        };
        const QList<QUuid> ids = f->service.prepareRuns(1, RunStatus::running);
        QTest::keyClick(view()->header()->runButton(), Qt::Key_Return);
        QTRY_VERIFY(controller().runState().isRunning());
        QTRY_VERIFY(inView(sections()->runningRow()));

        // Back to the top, because the scroll to the running row may have left the place of the
        // output card in view already. The card must now bring about a scroll of its own.
        scroll->verticalScrollBar()->setValue(0);
        f->service.finish(ids.first(), RunStatus::succeeded, QStringLiteral("Summary ready"));
        QVERIFY(f->waitForWatches());
        QTRY_VERIFY(inView(sections()->outputCard()));
    }

    // The output card: monospaced, selectable, at most 300 high, copied whole; the error card: red,
    // not selectable. Both at once after a success and a failure.
    void outputAndErrorCards()
    {
        const Prompt prompt = f->createFollowingPrompt(QStringLiteral("Summarise Notes"));
        show(prompt);
        QVERIFY(!slot(PromptDetailView::Slot::outputCard)->isVisible());
        QVERIFY(!slot(PromptDetailView::Slot::errorCard)->isVisible());

        QStringList lines;
        for (int i = 1; i <= 400; ++i)
            lines.append(QStringLiteral("Line %1 of the summary").arg(i));
        const QString output = lines.join(QLatin1Char('\n'));
        // Output and error are set straight on the run state, without a run, which puts both cards
        // on screen at once with known texts.
        controller().runState().setInlineOutput(output);
        controller().runState().setInlineError(QStringLiteral("Exit 1: the tool stopped halfway"));
        QCoreApplication::processEvents();
        InlineOutputCard *card = sections()->outputCard();
        QVERIFY(slot(PromptDetailView::Slot::outputCard)->isVisible());
        QPlainTextEdit *text = card->textView();
        QVERIFY(text->isReadOnly());
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Monospaced as the user sees it, whether or not fontconfig flags the family as fixed pitch.
        const QFontMetricsF metrics(text->font());
        QCOMPARE(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'M'));
        // The card may be 40 pixels taller than the 300 allowed for its text, so up to 340. The
        // next line holds the text box itself to its own maximum.
        QVERIFY(card->height() <= 300 + 40);
        QVERIFY(text->height() <= InlineOutputCard::maximumTextHeight);
        // A scroll range above zero shows that the 400 lines are all kept and scroll inside the
        // limited box.
        QVERIFY(text->verticalScrollBar()->maximum() > 0);

        QVERIFY(card->copyButton()->isEnabled());
        InlineErrorCard *error = sections()->errorCard();
        QVERIFY(slot(PromptDetailView::Slot::errorCard)->isVisible());
        QCOMPARE(error->messageLabel()->textInteractionFlags(), Qt::NoTextInteraction);
        // role() belongs to ThemedLabel, hence the cast. It is unchecked and depends on the error
        // card building its message as a ThemedLabel.
        QCOMPARE(static_cast<ThemedLabel *>(error->messageLabel())->role(), ThemeColor::red);

        // The same card gets a short text after the long one: the box must shrink with its content
        // and not stay at the height it had reached.
        controller().runState().setInlineOutput(QStringLiteral("Three short lines\nof output\nhere."));
        QCoreApplication::processEvents();
        QVERIFY(text->height() < 100);
        scrollTo(slot(PromptDetailView::Slot::errorCard));
        const auto shots = ScreenshotRenderer::render(*screen, QStringLiteral("prompt-editor-run-cards"),
                                                      QSize(720, 900), theme);
        QVERIFY(!shots.light.isNull());

        QCOMPARE(card->copyButton()->toolTip(), QStringLiteral("Copy output"));
        card->copyButton()->click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Three short lines\nof output\nhere."));
        QCOMPARE(f->announcer.announcements.last(), QStringLiteral("Copied output"));

        // No event pass comes between these calls and the checks, so both slots must hide within
        // the calls themselves.
        controller().runState().setInlineOutput(QString());
        controller().runState().setInlineError(std::nullopt);
        QVERIFY(!slot(PromptDetailView::Slot::outputCard)->isVisible());
        QVERIFY(!slot(PromptDetailView::Slot::errorCard)->isVisible());
    }

    // Every status in the list; the whole row opens the run, from the mouse and the keyboard;
    // only the dot has a tooltip; no card without runs.
    void recentRuns()
    {
        const Prompt prompt = f->createFollowingPrompt(QStringLiteral("Summarise Notes"));
        show(prompt);
        QVERIFY(!slot(PromptDetailView::Slot::recentRuns)->isVisible());

        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QList<RunStatus> statuses{RunStatus::running,  RunStatus::queued,  RunStatus::succeeded,
                                        RunStatus::failed,   RunStatus::timeout, RunStatus::skipped,
                                        RunStatus::cancelled};
        QList<Run> stored;
        // Each run is 3700 seconds older than the one before: the first is 90 seconds old, the
        // second 3790, the seventh 22290. The newest therefore comes first in the list, the order
        // the rows are compared with below.
        for (int i = 0; i < statuses.size(); ++i)
            stored.append(f->storeRun(prompt, statuses[i], now.addSecs(-90 - i * 3700), [i](Run &run) {
                // The succeeded run gets an input summary, the failed one an automation's name and
                // the timed-out one a chained origin, so the rows and their spoken labels are
                // tested with different details.
                if (i == 2)
                    run.inputSummary = QStringLiteral("meeting-notes-2024-05-14.txt");
                if (i == 3) {
                    run.triggerType = RunOrigin::automated;
                    run.triggerNameSnapshot = QStringLiteral("Inbox watcher");
                }
                if (i == 4)
                    run.triggerType = RunOrigin::chained;
            }));
        // The runs were put in the store by the fixture, not started from this editor, so this
        // notification is what makes the list appear.
        f->service.notifyRunUpdate();
        QTRY_VERIFY(slot(PromptDetailView::Slot::recentRuns)->isVisible());
        const QList<PromptRecentRunRow *> rows = sections()->recentRuns()->rows();
        QCOMPARE(rows.size(), statuses.size());
        // Dividers stand only between rows: seven rows have six, with none after the last.
        QCOMPARE(sections()
                     ->recentRuns()
                     ->findChildren<SeparatorLine *>(QStringLiteral("recentRunDivider"))
                     .size(),
                 statuses.size() - 1);
        for (int i = 0; i < rows.size(); ++i) {
            // Comparing ids by position checks the order of the rows as well as their number.
            QCOMPARE(rows[i]->runID(), stored[i].id);
            auto *dot = rows[i]->findChild<RunStatusDot *>();
            QCOMPARE(dot->status(), statuses[i]);
            QCOMPARE(dot->toolTip(), label(statuses[i]));
            QVERIFY(rows[i]->toolTip().isEmpty());
            QCOMPARE(rows[i]->accessibleName(), PromptRunController::runAccessibilityLabel(stored[i], now));
        }
        QCOMPARE(runStatusCapsuleColor(RunStatus::timeout), ThemeColor::red);
        QCOMPARE(runStatusCapsuleColor(RunStatus::skipped), ThemeColor::orange);
        QCOMPARE(runStatusCapsuleColor(RunStatus::cancelled), ThemeColor::secondaryLabel);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*view()).isEmpty());
        scrollTo(sections()->recentRuns());
        const auto shots = ScreenshotRenderer::render(*screen, QStringLiteral("prompt-editor-recent-runs"),
                                                      QSize(720, 900), theme);
        QVERIFY(!shots.light.isNull());

        // A click on empty space between the texts, then Return on another row.
        PromptRecentRunRow *row = rows[2];
        scrollTo(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2 - 20, row->height() / 2));
        // Opening a run takes two steps: the sidebar switches to the run history, and the history
        // selects the run. The second row opened below finds the sidebar already there, so only
        // the selection is checked again.
        QTRY_COMPARE(f->appState.sidebarSelection().kind(), SidebarSection::Kind::runHistory);
        QCOMPARE(f->runHistory().selectedID(), std::optional(stored[2].id));
        rows[4]->setFocus();
        QTest::keyClick(rows[4], Qt::Key_Return);
        QTRY_COMPARE(f->runHistory().selectedID(), std::optional(stored[4].id));
    }

    // The sheet: its texts and sizes, one file chosen (a later one replaces it, long names are
    // shortened in the middle), the checkbox's stored state, Escape and Return.
    void inputSheet()
    {
        // Declared before the sheet, which holds a pointer to it, so that it is destroyed after
        // the sheet.
        FakeFileSelectionPanel panels;
        RunInputSheet sheet(true, &panels);
        QCOMPARE(sheet.size(), QSize(620, 470));
        QCOMPARE(sheet.windowTitle(), QStringLiteral("Add Input"));
        QCOMPARE(sheet.inputField()->placeholderText(),
                 QStringLiteral("add input for your prompt to utilize"));
        QCOMPARE(sheet.inputField()->accessibleName(), QStringLiteral("Input"));
        QCOMPARE(sheet.inputField()->height(), 220);
        QVERIFY(sheet.openHistoryCheckBox()->isChecked());
        QCOMPARE(sheet.openHistoryCheckBox()->toolTip(),
                 QStringLiteral("When enabled, opens this run in Run History as soon as it starts."));
        QCOMPARE(sheet.chooseFileButton()->toolTip(), QStringLiteral("Choose a file to provide as input"));
        QVERIFY(sheet.runButton()->isDefault());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.fileNameLabel()->text(), QStringLiteral("No file selected"));
        // Measured once the sheet is shown, since a layout gives widgets their final widths only
        // then. The two buttons together come to 228, which is 240 less 12.
        QCOMPARE(sheet.cancelButton()->width() + sheet.runButton()->width() + 12, 240);

        sheet.chooseFileButton()->click();
        // The click returns at once with the request recorded, and the test answers it later
        // through confirm() or cancel(). That leaves room to check how the panel was asked for.
        QCOMPARE(panels.asked().size(), 1);
        const FileSelectionPanel::OpenConfiguration asked = panels.asked().first();
        QCOMPARE(asked.title, QStringLiteral("Choose Input File"));
        QVERIFY(!asked.prompt && !asked.allowsMultipleSelection && asked.canChooseFiles);
        QVERIFY(!asked.canChooseDirectories && !asked.canCreateDirectories);
        QVERIFY(!asked.allowedContentTypes && !asked.startingDirectory);
        panels.confirm({QStringLiteral("/tmp/notes.txt")});
        QCOMPARE(sheet.fileNameLabel()->text(), QStringLiteral("notes.txt"));
        sheet.chooseFileButton()->click();
        // The name has 22 + 120 + 15 = 157 characters, too many for a sheet 620 wide, which forces
        // the label to shorten it.
        const QString longName = QStringLiteral("a-very-long-file-name-") + QString(120, QLatin1Char('x')) +
                                 QStringLiteral("-final-part.txt");
        panels.confirm({QStringLiteral("/tmp/") + longName});
        // Only the label is shortened; the sheet keeps the full path, and the answer below returns
        // it.
        QCOMPARE(sheet.chosenFile(), QStringLiteral("/tmp/") + longName);
        const QString shown = sheet.fileNameLabel()->text();
        QVERIFY2(shown.startsWith(QStringLiteral("a-very")) && shown.endsWith(QStringLiteral("part.txt")) &&
                     shown.contains(QChar(0x2026)),
                 qPrintable(shown));
        sheet.chooseFileButton()->click();
        panels.cancel();
        // Cancelling the panel leaves the earlier choice in place and doesn't clear it.
        QCOMPARE(sheet.chosenFile(), QStringLiteral("/tmp/") + longName);

        QTest::keyClicks(sheet.inputField(), QStringLiteral("  draft notes "));
        sheet.openHistoryCheckBox()->setChecked(false);
        const RunInputSheetAnswer answer = sheet.answer();
        // The spaces at both ends come back as typed: the sheet doesn't trim the text.
        QCOMPARE(answer.text, QStringLiteral("  draft notes "));
        QCOMPARE(answer.filePath, QStringLiteral("/tmp/") + longName);
        QVERIFY(!answer.openRunHistoryAfterRun);
        const auto shots = ScreenshotRenderer::renderShown(sheet, QStringLiteral("run-input-sheet"), theme);
        QVERIFY(!shots.light.isNull());

        // Return runs (the default button), Escape cancels.
        sheet.openHistoryCheckBox()->setFocus();
        // A check box reacts to Space and lets Return pass up to the dialog, which then presses
        // its default button.
        QTest::keyClick(sheet.openHistoryCheckBox(), Qt::Key_Return);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        RunInputSheet other(false, nullptr);
        QVERIFY(!other.openHistoryCheckBox()->isChecked());
        // Without a file panel there is nothing to ask for a file, so the button is disabled.
        QVERIFY(!other.chooseFileButton()->isEnabled());
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QTest::keyClick(&other, Qt::Key_Escape);
        QCOMPARE(other.result(), int(QDialog::Rejected));
    }

    // The application's presenter runs the sheet modally and returns what it held.
    void presenterRunsTheSheet()
    {
        DialogRunInputSheetPresenter presenter(nullptr);
        // present() blocks until the sheet closes, so the steps inside the sheet are queued
        // beforehand. The timer fires in the sheet's own event loop, and the click on Run ends
        // that loop.
        QTimer::singleShot(0, this, [] {
            auto *sheet = qobject_cast<RunInputSheet *>(QApplication::activeModalWidget());
            QVERIFY(sheet);
            QCOMPARE(sheet->windowModality(), Qt::ApplicationModal);
            sheet->inputField()->setPlainText(QStringLiteral("typed"));
            sheet->runButton()->click();
        });
        const std::optional<RunInputSheetAnswer> answer = presenter.present(true);
        QVERIFY(answer);
        QCOMPARE(answer->text, QStringLiteral("typed"));
        // The box was left alone, so the answer carries the value given to present().
        QVERIFY(answer->openRunHistoryAfterRun);

        QTimer::singleShot(0, this, [] {
            auto *sheet = qobject_cast<RunInputSheet *>(QApplication::activeModalWidget());
            QVERIFY(sheet);
            sheet->cancelButton()->click();
        });
        // A cancelled sheet gives no answer at all, which the caller can tell from an accepted
        // sheet with empty text.
        QVERIFY(!presenter.present(false));
    }
};

// Supplies a main() that creates a QApplication, which widgets need, and runs each private slot as
// a test, with init() before it and cleanup() after it.
QTEST_MAIN(PromptRunViewsTest)
#include "tst_PromptRunViews.moc"
