// The prompt editor on screen (offscreen platform) over the seeded encrypted library: the header's
// fields and buttons, the reference dialog, the section column's places, the window hosting it,
// and PNG renders in light and dark.
#include "AccessibleTree.h"
#include "MarkdownEditorHost.h"
#include "PromptEditorFixture.h"
#include "ScreenParts.h"
#include "Storage/TriggerRepository.h"
#include "Views/Contracts/FolderWatcherControl.h"
#include "Views/Controls/CopyFeedbackButton.h"
#include "Views/Controls/EditableNameField.h"
#include "Views/Controls/SectionIconTile.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Editing/HeaderButtons.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/LibraryModels/SnippetsViewModel.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/MainWindow/MainWindowView.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/PromptEditor/AIProfileSection.h"
#include "Views/PromptEditor/AttachmentsSection.h"
#include "Views/PromptEditor/CodeChangeDialog.h"
#include "Views/PromptEditor/PromptDetailView.h"
#include "Views/PromptEditor/PromptEditorHeader.h"
#include "Views/PromptEditor/PromptTextBlock.h"
#include "Views/PromptEditor/PromptTriggersBlock.h"
#include "Views/PromptEditor/RunBehaviorSection.h"
#include "Views/PromptEditor/SectionCard.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"
#include "support/EmptyViewModels.h"
#include "support/FakeFileSelectionPanel.h"
#include "support/LayoutAudit.h"
#include "support/ManualClock.h"
#include "support/PaintedTexts.h"
#include "support/ScreenshotRenderer.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The main window over the fixture's library, shown at a size where list and editor sit side by side.
struct PromptsWindow {
    explicit PromptsWindow(const ViewEnvironment &environment)
        : controller(MainWindowController::Parts::from(environment)),
          window(controller, std::make_unique<ScreenFactory>(environment))
    {
        window.resize(1180, 640);
        window.show();
    }

    MainWindowController controller;
    MainWindowView window;
};

// Holds the prompt editors' writer on its thread, as a slow disk does: a save handed over that needs
// nothing stored and waits there, at the point where a text is written out, until it is let go.
// The saves handed over after it wait their turn behind it.
class WriterHold {
public:
    WriterHold(PromptSaveWriter &writer, const Prompt &unchanged)
    {
        PromptSave save;
        save.prompt = save.persisted = unchanged;
        save.stored = unchanged;
        save.text = [state = m_state, text = unchanged.promptText] {
            state->reached.release();
            state->go.acquire();
            return text;
        };
        writer.write(std::move(save), [](PromptSaveOutcome &) {});
    }
    ~WriterHold() { release(); }
    WriterHold(const WriterHold &) = delete;
    WriterHold &operator=(const WriterHold &) = delete;

    // Waits on this thread (no event is handled meanwhile) until the writer's thread has reached
    // the hold: every save handed over before it is stored, its outcome not delivered yet.
    [[nodiscard]] bool waitUntilReached() { return m_state->reached.tryAcquire(1, 120000); }
    void release()
    {
        if (!std::exchange(m_released, true))
            m_state->go.release();
    }

private:
    struct State {
        QSemaphore reached;
        QSemaphore go;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_released = false;
};

} // namespace

class PromptDetailViewTest : public QObject {
    Q_OBJECT

    Theme theme;
    FakeFileSelectionPanel chooser;
    // The editor's clock in tests that move time themselves; the system's otherwise.
    ManualClock manualClock;
    const MonotonicClock *editorClock = nullptr;
    std::unique_ptr<PromptEditorFixture> f;
    std::unique_ptr<ScreenParts> parts;
    std::unique_ptr<PromptDetailScreen> screen;

    PromptDetailView *view() const { return static_cast<PromptDetailView *>(screen.get()); }
    PromptEditorHeader *header() const { return view()->header(); }
    PromptEditorController &controller() const { return view()->controller(); }

    // The fixture's parts where it has them; the editor's clock as the test sets it.
    ViewEnvironment environment()
    {
        ScreenParts &p = *parts;
        p.use.appState = &f->appState;
        p.use.hub = &f->hub;
        p.use.announcer = &f->announcer;
        p.use.theme = &theme;
        p.use.motion = &f->motion;
        p.use.guidedDemo = &f->guidedDemo;
        p.use.projects = &f->projects;
        p.use.prompts = &f->prompts;
        p.use.settings = &f->settings;
        p.use.fileSelection = &chooser;
        p.use.clock = editorClock ? editorClock : &MonotonicClock::system();
        return p.environment();
    }

    // The editor as the window's factory builds it, shown and active, with `prompt` loaded.
    void show(const Prompt &prompt)
    {
        screen.reset(ScreenFactory(environment()).promptDetail(prompt));
        QVERIFY(qobject_cast<PromptDetailView *>(screen.get()));
        screen->resize(720, 640);
        screen->show();
        QApplication::setActiveWindow(screen.get());
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        QCoreApplication::processEvents();
    }

    void typeTitle(const QString &text)
    {
        EditableNameField *field = header()->titleField();
        field->startEditing();
        QTRY_VERIFY(field->editor()->hasFocus());
        QTest::keyClicks(field->editor(), text);
    }

    void typeCode(const QString &text)
    {
        QLineEdit *code = header()->codeField();
        code->setFocus();
        code->selectAll();
        QTest::keyClicks(code, text);
    }

    void pressRunShortcut(QWidget *target) { QTest::keyClick(target, Qt::Key_Return, Qt::ControlModifier); }

private Q_SLOTS:
    // The application's look, as the window has it: the style that draws the focus rings.
    void initTestCase() { theme.setScheme(ColorScheme::light); }

    void init()
    {
        editorClock = nullptr;
        f = std::make_unique<PromptEditorFixture>();
        parts = std::make_unique<ScreenParts>(f->library);
    }

    void cleanup()
    {
        screen.reset();
        QCoreApplication::processEvents();
        parts.reset();
        f.reset();
    }

    void typingATitleShowsTheDerivedCode()
    {
        const Prompt draft = f->createFollowingPrompt(QStringLiteral("Draft"));
        show(draft);
        QCOMPARE(header()->codeField()->text(), QStringLiteral("draft"));
        QCOMPARE(header()->titleField()->text(), QStringLiteral("Draft"));
        // Loading wrote the fields without reporting an edit.
        QVERIFY(!controller().isSaveScheduled());

        header()->titleField()->editor()->setFocus();
        typeTitle(QStringLiteral(" Weekly"));
        QCOMPARE(controller().edited().name, QStringLiteral("Draft Weekly"));
        QCOMPARE(header()->codeField()->text(), QStringLiteral("draft-weekly"));
    }

    void theSavedBadgeComesAndGoesWithoutMovingRun()
    {
        show(*f->stored(f->library.researchPrompts.at(0).id));
        SavedBadge *badge = header()->savedBadge();
        const QRect run = header()->runButton()->geometry();
        QCOMPARE(badge->opacity(), 0.0);
        QVERIFY(badge->isVisible());
        controller().edit([](Prompt &p) { p.description = QStringLiteral("changed"); });
        QTRY_COMPARE_WITH_TIMEOUT(badge->opacity(), 1.0, 2000);
        QCOMPARE(header()->runButton()->geometry(), run);
        QTRY_COMPARE_WITH_TIMEOUT(badge->opacity(), 0.0, 3000);
        QCOMPARE(header()->runButton()->geometry(), run);
    }

    void anInvalidCodeShowsItsMessageAndBlocksRun()
    {
        show(*f->stored(f->library.researchPrompts.at(0).id));
        QSignalSpy run(&controller(), &PromptEditorController::runRequested);
        pressRunShortcut(header()->codeField());
        QCOMPARE(run.size(), 1);

        typeCode(QStringLiteral("Weekly Report"));
        QCOMPARE(header()->codeField()->text(), QStringLiteral("weekly report"));
        QVERIFY(header()->codeMessage()->isVisible());
        QCOMPARE(header()->codeMessage()->text(),
                 QStringLiteral(
                     "Prompt code can only contain lowercase letters, numbers, dashes, and underscores."));
        QCOMPARE(header()->codeMessage()->role(), ThemeColor::red);
        QVERIFY(!header()->runButton()->isEnabled());
        QCOMPARE(header()->runButton()->paintedOpacity(), 0.6);
        QVERIFY(!view()->runShortcut()->isEnabled());
        pressRunShortcut(header()->codeField());
        QTest::mouseClick(header()->runButton(), Qt::LeftButton);
        QCOMPARE(run.size(), 1);
    }

    void thePinStoresAtOnce()
    {
        const Prompt prompt = *f->stored(f->library.researchPrompts.at(0).id);
        show(prompt);
        PinButton *pin = header()->pinButton();
        QCOMPARE(pin->property("symbolName").toString(), QStringLiteral("pin"));
        QCOMPARE(pin->accessibleName(), QStringLiteral("Pin prompt"));
        f->posted.clear();
        QTest::mouseClick(pin, Qt::LeftButton);
        // Without the autosave's delay, on the writer's thread: the rest follows its outcome.
        QTRY_VERIFY(!controller().isSaving());
        QVERIFY(f->stored(prompt.id)->isPinned);
        QCOMPARE(
            f->posted,
            (QStringList{PromptEditorFixture::notice(NotificationHub::promptsDidChange, prompt.id),
                         PromptEditorFixture::notice(NotificationHub::promptPinStatusDidChange, prompt.id)}));
        QVERIFY(std::any_of(f->prompts.pinnedPrompts().cbegin(), f->prompts.pinnedPrompts().cend(),
                            [&](const Prompt &p) { return p.id == prompt.id; }));
        QCOMPARE(pin->property("symbolName").toString(), QStringLiteral("pin.fill"));
        QCOMPARE(pin->accessibleName(), QStringLiteral("Unpin prompt"));
        QCOMPARE(pin->toolTip(), QStringLiteral("Unpin prompt"));
        QVERIFY(controller().showNotice());
    }

    void deleteAsksWithTheTypedTitle()
    {
        show(*f->stored(f->library.researchPrompts.at(0).id));
        typeTitle(QStringLiteral(" now"));
        QTest::mouseClick(header()->deleteButton(), Qt::LeftButton);
        QVERIFY(f->prompts.pendingDeletion());
        QCOMPARE(f->prompts.pendingDeletion()->title, QStringLiteral("Delete Summarize paper now?"));
        // The list beside the editor presents it; the editor opens no box of its own.
        QVERIFY(!screen->findChild<QMessageBox *>());
    }

    void theCopyButtonCopiesTheChainedRunToken()
    {
        show(*f->stored(f->library.researchPrompts.at(0).id));
        QTest::mouseClick(header()->copyButton(), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("{{PROMPT:summarize-paper}}"));
        QCOMPARE(f->announcer.announcements, QStringList{QStringLiteral("Copied chained run token")});
    }

    void controlsDescribeThemselves()
    {
        show(*f->stored(f->library.researchPrompts.at(0).id));
        QCOMPARE(header()->runButton()->accessibleName(), QStringLiteral("Run Ctrl+Enter"));
        QCOMPARE(header()->runButton()->accessibleDescription(),
                 QStringLiteral("Runs this prompt with Ctrl+Enter"));
        QCOMPARE(header()->runButton()->toolTip(), QStringLiteral("Run prompt with Ctrl+Enter"));
        QCOMPARE(header()->deleteButton()->accessibleName(), QStringLiteral("Delete prompt"));
        QCOMPARE(header()->deleteButton()->toolTip(), QStringLiteral("Delete prompt"));
        QCOMPARE(header()->deleteButton()->property("symbolName").toString(), QStringLiteral("trash"));
        QCOMPARE(header()->codeField()->accessibleName(), QStringLiteral("Prompt code"));
        QCOMPARE(header()->codeField()->placeholderText(), QStringLiteral("prompt-code"));
        QCOMPARE(header()->codeField()->toolTip(),
                 QStringLiteral(
                     "Use this code in {{PROMPT:...}} or {{CHAIN:...}} references from other prompts."));
        QCOMPARE(header()->copyButton()->accessibleName(), QStringLiteral("Copy chained run token"));
        QCOMPARE(header()->titleField()->placeholder(), QStringLiteral("Untitled prompt"));
        QCOMPARE(header()->titleField()->maxLines(), std::optional(2));
        QCOMPARE(header()->titleField()->property(guidedDemoTargetProperty).toString(),
                 QStringLiteral("promptNameField"));
        QCOMPARE(header()->runButton()->property(guidedDemoTargetProperty).toString(),
                 QStringLiteral("runPromptButton"));
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*screen).isEmpty());

        // Reached from the keyboard: Return presses a focused button.
        header()->pinButton()->setFocus();
        QTest::keyClick(header()->pinButton(), Qt::Key_Return);
        QVERIFY(controller().edited().isPinned);
    }

    // What a reader finds: the title and the prompt text are named, the text says how to leave it,
    // and Ctrl+Tab / Ctrl+Shift+Tab leave the text forwards and backwards (the toolbar before it).
    void theTitleAndTheTextAreNamedAndLeftByKeyboard()
    {
        const Prompt prompt = *f->stored(f->library.researchPrompts.at(0).id);
        show(prompt);
        EditableNameField *title = header()->titleField();
        // The name is the screen's heading.
        QCOMPARE(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::Heading);
        QCOMPARE(QAccessible::queryAccessibleInterface(title)->text(QAccessible::Name), prompt.name);
        QCOMPARE(title->nameButton()->accessibleName(), QStringLiteral("Prompt title: ") + prompt.name);
        QCOMPARE(title->editor()->accessibleName(), QStringLiteral("Prompt title"));
        const QStringList faults = AccessibleTree::faults(screen.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

        MarkdownRichTextEditor *editor = view()->findChild<PromptTextBlock *>()->editor();
        MarkdownTextView *text = editor->textView();
        QCOMPARE(text->accessibleName(), QStringLiteral("Prompt text"));
        QVERIFY(text->accessibleDescription().contains(QStringLiteral("Ctrl+Tab")));
        QVERIFY(text->accessibleDescription().contains(QStringLiteral("Ctrl+Shift+Tab")));

        text->setFocus(Qt::TabFocusReason);
        QVERIFY(text->hasFocus());
        QTest::keyClick(text, Qt::Key_Tab);
        QVERIFY(text->hasFocus()); // Tab writes a tab
        QTest::keyClick(text, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        QWidget *before = QApplication::focusWidget();
        QVERIFY(before && before != text);
        QCOMPARE(before->objectName(), QStringLiteral("markdownInsertChainedRun"));
        text->setFocus(Qt::TabFocusReason);
        QTest::keyClick(text, Qt::Key_Tab, Qt::ControlModifier);
        QWidget *after = QApplication::focusWidget();
        QVERIFY(after && after != text && !editor->isAncestorOf(after));
        // And back with Shift+Tab from there.
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), text);
    }

    void theColumnHoldsTheSectionsInOrder()
    {
        show(*f->stored(f->library.researchPrompts.at(0).id));
        using Card = PromptDetailView::Card;
        using Slot = PromptDetailView::Slot;
        QStringList order;
        QLayout *column = view()->scrollArea()->widget()->layout();
        for (int i = 0; i < column->count(); ++i)
            if (QWidget *widget = column->itemAt(i)->widget())
                order.append(widget->objectName());
        QCOMPARE(order,
                 (QStringList{"profileAndTextCard", "attachmentsCard", "runBehaviorCard", "runningRowSlot",
                              "outputCardSlot", "errorCardSlot", "triggersSlot", "recentRunsSlot"}));
        QCOMPARE(view()->cardContent(Card::profileAndText)->spacing(), 16);
        QCOMPARE(view()->cardContent(Card::attachments)->spacing(), 12);
        QCOMPARE(view()->cardContent(Card::runBehavior)->spacing(), 18);
        QCOMPARE(view()->cardContent(Card::runBehavior)->contentsMargins(), QMargins(16, 16, 16, 16));
        for (Card card : {Card::profileAndText, Card::attachments, Card::runBehavior})
            QVERIFY(view()->card(card)->isVisible());
        // Nothing runs: the run's row and cards wait out of sight; the prompt's stored run is listed.
        for (Slot slot : {Slot::runningRow, Slot::outputCard, Slot::errorCard, Slot::triggers})
            QVERIFY(!view()->slot(slot)->isVisible());
        QVERIFY(view()->slot(Slot::recentRuns)->isVisible());
        QCOMPARE(view()->promptEditorHeight(), 260.0);
        view()->setPromptEditorHeight(400);
        screen->setPrompt(*f->stored(f->library.researchPrompts.at(1).id));
        QCOMPARE(view()->promptEditorHeight(), 400.0);
    }

    // The page and the prompt's text are scrolled down in one prompt; the next prompt starts at the
    // top of both, and a save of the prompt shown leaves them where they are.
    void anotherPromptStartsAtItsTop()
    {
        QStringList lines;
        for (int line = 0; line < 200; ++line)
            lines << QStringLiteral("Line %1 of a long prompt").arg(line);
        const Prompt first = f->library.researchPrompts.at(0);
        const Prompt second = f->library.researchPrompts.at(1);
        f->storeText(first, lines.join(QLatin1Char('\n')));
        f->storeText(second, lines.join(QLatin1Char('\n')));
        show(*f->stored(first.id));
        QScrollBar *page = view()->scrollArea()->verticalScrollBar();
        QScrollBar *text = view()->findChild<PromptTextBlock *>()->editor()->textView()->verticalScrollBar();
        QTRY_VERIFY(page->maximum() > 0);
        QTRY_VERIFY(text->maximum() > 0);
        page->setValue(page->maximum());
        text->setValue(text->maximum());
        screen->setPrompt(*f->stored(first.id));
        QCOMPARE(page->value(), page->maximum());
        QCOMPARE(text->value(), text->maximum());
        screen->setPrompt(*f->stored(second.id));
        QCoreApplication::processEvents();
        QCOMPARE(page->value(), 0);
        QCOMPARE(text->value(), 0);
    }

    // The prompt shown handed over again (a save's echo, a change from outside that leaves the text)
    // compares ids: the text typed stays with its editor, not written out on the GUI thread.
    void thePromptShownAgainLeavesTheTypedTextInItsEditor()
    {
        const Prompt first = *f->stored(f->library.researchPrompts.at(0).id);
        show(first);
        MarkdownRichTextEditor *editor = view()->findChild<PromptTextBlock *>()->editor();
        editor->textView()->setFocus();
        editor->textView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor->textView(), QStringLiteral(" more"));
        QVERIFY(controller().holdsEditorText());

        screen->setPrompt(first);
        QVERIFY(controller().holdsEditorText());
        // Another field changed from outside (a save's echo brings its new date) is merged and
        // shown; the text still waits in its editor.
        Prompt outside = first;
        outside.description = QStringLiteral("Changed elsewhere");
        outside.updatedAt = first.updatedAt.addSecs(5);
        screen->setPrompt(outside);
        QVERIFY(controller().holdsEditorText());
        QCOMPARE(controller().edited().description, outside.description);
        QCOMPARE(controller().edited().promptText, first.promptText + QStringLiteral(" more"));
    }

    void theReferenceCountAgreesWithItsNoun_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("one") << qint64(1) << QStringLiteral("referenced by 1 prompt.\n");
        QTest::newRow("two") << qint64(2) << QStringLiteral("referenced by 2 prompts.\n");
        QTest::newRow("eleven") << qint64(11) << QStringLiteral("referenced by 11 prompts.\n");
    }
    void theReferenceCountAgreesWithItsNoun()
    {
        QFETCH(qint64, count);
        QFETCH(QString, phrase);
        const QString text =
            CodeChangeDialog::message({QUuid(), QStringLiteral("old"), QStringLiteral("new"), count});
        QVERIFY2(text.contains(phrase), qPrintable(text));
    }

    void theReferenceDialogAsksAndEscapeCancels()
    {
        QPixmap appPixmap(16, 16);
        appPixmap.fill(Qt::darkCyan);
        QApplication::setWindowIcon(QIcon(appPixmap));
        const auto noAppIcon = qScopeGuard([] { QApplication::setWindowIcon(QIcon()); });
        for (const Prompt &other : {f->library.researchPrompts.at(1), f->library.marketingPrompt})
            f->storeText(other, QStringLiteral("Use {{PROMPT:summarize-paper}}."));
        editorClock = &manualClock;
        show(*f->stored(f->library.researchPrompts.at(0).id));
        typeCode(QStringLiteral("summary"));
        manualClock.advance(PromptEditorController::saveDebounce.count());
        QTRY_VERIFY_WITH_TIMEOUT(view()->codeChangeDialog()->dialog(), 2000);
        QMessageBox *box = view()->codeChangeDialog()->dialog();
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Update prompt references?"));
        QCOMPARE(box->informativeText(),
                 QStringLiteral(
                     "This prompt code is referenced by 2 prompts.\n\nOld code:\nsummarize-paper\n\nNew "
                     "code:\nsummary"));
        QStringList labels;
        for (QAbstractButton *button : box->buttons())
            labels.append(button->text());
        QCOMPARE(labels, (QStringList{"Update References", "Keep Existing References", "Cancel"}));
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        // The application's icon or none, not the stock question mark.
        QVERIFY(box->icon() != QMessageBox::Question);
        QVERIFY(!box->iconPixmap().isNull());

        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(!view()->codeChangeDialog()->dialog());
        QVERIFY(!controller().pendingCodeChange());
        QCOMPARE(header()->codeField()->text(), QStringLiteral("summarize-paper"));
        // It does not come back with the next debounce.
        manualClock.advance(2 * PromptEditorController::saveDebounce.count());
        QCoreApplication::processEvents();
        QVERIFY(!view()->codeChangeDialog()->dialog());
    }

    // The Ctrl+Tab way out of the text is written under it, not only read aloud.
    void theWayOutOfTheTextIsShownUnderIt()
    {
        show(*f->stored(f->library.researchPrompts.at(0).id));
        MarkdownRichTextEditor *editor = view()->findChild<PromptTextBlock *>()->editor();
        QLabel *hint = editor->keyboardHint();
        QVERIFY(hint);
        QVERIFY(hint->isVisible());
        QVERIFY(hint->text().contains(QStringLiteral("Ctrl+Tab")));
        QVERIFY(hint->geometry().top() >= editor->textView()->geometry().bottom());
    }

    // Tab from the header into the scrolled column: the control that takes the focus ("Choose AI
    // profile" first) comes into view, though the column was scrolled to its end.
    void aControlTakingTheFocusScrollsIntoView()
    {
        Prompt prompt = *f->stored(f->library.researchPrompts.at(0).id);
        prompt.promptText = QString(QStringLiteral("A long prompt line.\n")).repeated(80);
        QVERIFY(f->library.promptRepository().updatePrompt(prompt));
        show(*f->stored(prompt.id));
        screen->resize(720, 420);
        QCoreApplication::processEvents();
        QScrollArea *scroll = view()->scrollArea();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QVERIFY(scroll->verticalScrollBar()->value() > 0);

        QWidget *focus = header()->runButton();
        focus->setFocus(Qt::TabFocusReason);
        for (int tab = 0; tab < 12 && !scroll->widget()->isAncestorOf(focus); ++tab) {
            QTest::keyClick(focus, Qt::Key_Tab);
            focus = QApplication::focusWidget();
            QVERIFY(focus);
        }
        QVERIFY(scroll->widget()->isAncestorOf(focus));
        QCOMPARE(focus->objectName(), QStringLiteral("aiProfileButton"));
        const QRect shown(focus->mapTo(scroll->viewport(), QPoint()), focus->size());
        QTRY_VERIFY2(
            scroll->viewport()->rect().contains(
                QRect(focus->mapTo(scroll->viewport(), QPoint()), focus->size())),
            qPrintable(QStringLiteral("%1 at %2,%3").arg(focus->objectName()).arg(shown.x()).arg(shown.y())));
    }

    // Ctrl+Return runs the prompt from anywhere on its screen, the lists beside the editor too,
    // as the Run button's label promises.
    void ctrlReturnRunsFromAnywhereOnThePromptsScreen()
    {
        PromptsWindow shown(environment());
        MainWindowView &window = shown.window;
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        f->appState.setSidebarSelection(SidebarSection::project(f->library.research.id));
        f->prompts.loadPrompts();
        f->prompts.setSelectedID(f->library.researchPrompts.at(0).id);
        auto *editor = qobject_cast<PromptDetailView *>(window.detailScreen());
        QVERIFY(editor);
        QSignalSpy run(&editor->controller(), &PromptEditorController::runRequested);

        const auto firstStop = [](QWidget *screen) -> QWidget * {
            for (QWidget *child : QList<QWidget *>{screen} + screen->findChildren<QWidget *>())
                if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus))
                    return child;
            return nullptr;
        };
        QVERIFY(window.listScreen() && window.sidebarScreen());
        QTRY_VERIFY(firstStop(window.listScreen()) && firstStop(window.sidebarScreen()));
        QWidget *list = firstStop(window.listScreen());
        QWidget *sidebar = firstStop(window.sidebarScreen());
        for (QWidget *where : {list, sidebar, static_cast<QWidget *>(editor->header()->codeField())}) {
            where->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(where->hasFocus());
            const qsizetype before = run.size();
            QTest::keyClick(where, Qt::Key_Return, Qt::ControlModifier);
            QVERIFY2(run.size() == before + 1, qPrintable(where->objectName()));
        }
    }

    void theWindowHostsOneEditorForThePromptBranch()
    {
        PromptsWindow shown(environment());
        MainWindowView &window = shown.window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const Prompt first = f->library.researchPrompts.at(0);
        const Prompt second = f->library.researchPrompts.at(1);
        f->appState.setSidebarSelection(SidebarSection::project(f->library.research.id));
        f->prompts.loadPrompts();
        f->prompts.setSelectedID(first.id);
        auto *editor = qobject_cast<PromptDetailView *>(window.detailScreen());
        QVERIFY(editor);
        QCOMPARE(editor->controller().edited().id, first.id);

        editor->controller().edit([](Prompt &p) { p.description = QStringLiteral("left behind"); });
        f->prompts.setSelectedID(second.id);
        QCOMPARE(window.detailScreen(), editor);
        QCOMPARE(editor->controller().edited().id, second.id);
        QTRY_COMPARE(f->stored(first.id)->description, QStringLiteral("left behind"));

        // A pin toggled elsewhere reaches the editor without undoing anything.
        editor->controller().edit([](Prompt &p) { p.promptText = QStringLiteral("typing"); });
        Prompt pinned = *f->stored(second.id);
        pinned.isPinned = true;
        QVERIFY(f->prompts.save(pinned));
        QVERIFY(editor->controller().edited().isPinned);
        QCOMPARE(editor->controller().edited().promptText, QStringLiteral("typing"));
        QTRY_VERIFY_WITH_TIMEOUT(!editor->controller().isSaveScheduled() && !editor->controller().isSaving(),
                                 2000);
        QVERIFY(f->stored(second.id)->isPinned);
        QCOMPARE(f->stored(second.id)->promptText, QStringLiteral("typing"));
    }

    void cardChrome()
    {
        SectionCard card(12);
        QCOMPARE(card.contentLayout()->contentsMargins(), QMargins(16, 16, 16, 16));
        SectionIconTile tile(QStringLiteral("gearshape"), ThemeColor::accent);
        QCOMPARE(tile.size(), QSize(42, 42));
        QCOMPARE(tile.property("symbolName").toString(), QStringLiteral("gearshape"));
        QVERIFY(Accessibility::isHidden(&tile));
    }

    void rendersThePromptInTheEditor()
    {
        show(*f->stored(f->library.researchPrompts.at(0).id));
        f->motion.setReduceMotion(true);
        controller().setSavedNotice(true);
        const auto shots =
            ScreenshotRenderer::render(*screen, QStringLiteral("prompt-editor"), QSize(720, 640), theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
    }

    // The detail column of the smallest window, for a prompt without a name yet: every text whole
    // or cut with an ellipsis, nothing drawn over anything else.
    void theSmallestWindowsDetailColumnFitsTheEditor()
    {
        Prompt unnamed = *f->stored(f->library.researchPrompts.at(0).id);
        unnamed.name.clear();
        show(unnamed);
        f->motion.setReduceMotion(true);
        const QSize column(1100 - 240 - 400 - 2, 680);
        screen->resize(column);
        QCoreApplication::processEvents();
        const auto shots = ScreenshotRenderer::render(
            *screen, QStringLiteral("smallest-window-prompt-editor"), column, theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
        VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::clippedTexts(*screen));
    }

    // At the smallest window's width a long title keeps its words whole and shows all of them, and
    // a long code shows both its ends around "…" (whole while edited); the header's texts read in
    // both schemes.
    void aLongTitleAndCodeReadAtTheSmallestWindow_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void aLongTitleAndCodeReadAtTheSmallestWindow()
    {
        QFETCH(ColorScheme, scheme);
        theme.setScheme(scheme);
        const auto restore = qScopeGuard([this] { theme.setScheme(ColorScheme::light); });
        Prompt prompt = *f->stored(f->library.researchPrompts.at(0).id);
        prompt.name = QStringLiteral("Internationalisation checklist");
        prompt.chainCode = QStringLiteral("long-paragraph-tokens-of-the-internationalisation-list");
        QVERIFY(f->library.promptRepository().updatePrompt(prompt));
        show(prompt);
        const QSize column(1100 - 240 - 400 - 2, 680);
        screen->resize(column);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        const QString title = paintedTexts(*header()->titleField()).join(QLatin1Char('|'));
        QVERIFY2(title.contains(QStringLiteral("Internationalisation")) &&
                     title.contains(QStringLiteral("checklist")),
                 qPrintable(title));
        QLineEdit *code = header()->codeField();
        QVERIFY(!code->hasFocus());
        const QString shown = paintedTexts(*code).join(QString());
        QVERIFY2(shown.startsWith(QStringLiteral("long-")) && shown.contains(QStringLiteral("…")) &&
                     shown.endsWith(QStringLiteral("-list")),
                 qPrintable(shown));
        QVERIFY(code->toolTip().startsWith(prompt.chainCode));
        const QStringList findings = lowContrastTexts(*header());
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QStringLiteral("\n"))));
        VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::clippedTexts(*screen));
    }

    // The code field takes the room the header has: at every window width a code that fits the
    // row shows whole, followed by its closing braces, and one wider than the row is cut in the
    // middle only there. Its braces read at 4.5:1 from their pixels in both schemes.
    void theCodeFieldTakesTheHeadersRoom_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void theCodeFieldTakesTheHeadersRoom()
    {
        QFETCH(ColorScheme, scheme);
        theme.setScheme(scheme);
        const auto restore = qScopeGuard([this] { theme.setScheme(ColorScheme::light); });
        Prompt prompt = *f->stored(f->library.researchPrompts.at(0).id);
        prompt.chainCode = QStringLiteral("long-paragraph-tokens");
        QVERIFY(f->library.promptRepository().updatePrompt(prompt));
        show(prompt);
        QLineEdit *code = header()->codeField();
        for (const int window : {1100, 1400, 1600}) {
            screen->resize(window - 240 - 400 - 2, 680);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            const QString shown = paintedTexts(*code).join(QString());
            QVERIFY2(shown == prompt.chainCode,
                     qPrintable(QStringLiteral("%1 px: %2").arg(window).arg(shown)));
            // The closing braces follow the code, not the row's far end.
            const QRect field(code->mapTo(header(), QPoint(0, 0)), code->size());
            QLabel *closing = nullptr;
            for (QLabel *label : header()->findChildren<QLabel *>())
                if (label->text() == QLatin1String("}}"))
                    closing = label;
            QVERIFY(closing);
            QVERIFY(closing->mapTo(header(), QPoint(0, 0)).x() - field.right() < 20);
        }
        // Editing a longer code makes room for it as it is typed.
        code->setFocus();
        code->end(false);
        QTest::keyClicks(code, QStringLiteral("-of-the-list"));
        QCoreApplication::processEvents();
        QVERIFY(code->width() >= code->fontMetrics().horizontalAdvance(code->text()));
        code->clearFocus();

        // Wider than the row at the smallest window: cut in the middle, both ends shown.
        // (Over the typed code, once the closed editor has stored it.)
        screen.reset();
        // Landed and delivered: until then the editor shows the save on its way.
        QObject context;
        bool landed = false;
        f->prompts.saveWriter().whenStored(prompt.id, &context,
                                           [&landed](const std::optional<QString> &) { landed = true; });
        QTRY_VERIFY(landed);
        QCOMPARE(f->stored(prompt.id)->chainCode, QStringLiteral("long-paragraph-tokens-of-the-list"));
        const QString longCode = QStringLiteral("long-paragraph-tokens-of-the-internationalisation-list");
        prompt = *f->stored(prompt.id);
        prompt.chainCode = longCode;
        QVERIFY(f->library.promptRepository().updatePrompt(prompt));
        show(prompt);
        screen->resize(1100 - 240 - 400 - 2, 680);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const QString cut = paintedTexts(*header()->codeField()).join(QString());
        QVERIFY2(cut.contains(QStringLiteral("…")) && cut.endsWith(QStringLiteral("-list")), qPrintable(cut));

        const QStringList findings = lowContrastTexts(*header());
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QStringLiteral("\n"))));
        const QStringList faint =
            faintPixelTexts(*header(), {QStringLiteral("{{PROMPT:"), QStringLiteral("}}")});
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral("\n"))));
        // The renderer draws both schemes: once per pair of rows.
        if (scheme == ColorScheme::light) {
            const auto shots = ScreenshotRenderer::render(*screen, QStringLiteral("prompt-editor-code-field"),
                                                          QSize(1600 - 240 - 400 - 2, 680), theme);
            QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
        }
    }

    // The code field follows each prompt opened after another in the same editor, as it does the
    // first: a short code after a long one leaves no gap before its braces, a long one after a
    // short one shows whole where the row has room.
    void theCodeFieldFollowsEachPromptOpened()
    {
        const QStringList codes{QStringLiteral("slow-prompt"),
                                QStringLiteral("internationalisation-checklist-for-the-team"),
                                QStringLiteral("polite-follow-up"), QStringLiteral("slow-prompt-2")};
        QList<Prompt> prompts;
        for (int i = 0; i < codes.size(); ++i) {
            Prompt prompt = *f->stored(f->library.researchPrompts.at(i % 3).id);
            prompt.id = UuidText::generate();
            prompt.name = QStringLiteral("Opened %1").arg(i);
            prompt.chainCode = codes.at(i);
            QVERIFY(f->library.promptRepository().createPrompt(prompt));
            prompts.append(prompt);
        }
        show(prompts.first());
        screen->resize(1600 - 240 - 400 - 2, 680);
        for (const Prompt &prompt : prompts) {
            screen->setPrompt(prompt);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QLineEdit *code = header()->codeField();
            QCOMPARE(code->text(), prompt.chainCode);
            const QString shown = paintedTexts(*code).join(QString());
            QVERIFY2(shown == prompt.chainCode,
                     qPrintable(QStringLiteral("%1 shown as %2").arg(prompt.chainCode, shown)));
            QLabel *closing = nullptr;
            for (QLabel *label : header()->findChildren<QLabel *>())
                if (label->text() == QLatin1String("}}"))
                    closing = label;
            QVERIFY(closing);
            const int gap = closing->mapTo(header(), QPoint(0, 0)).x() -
                            code->mapTo(header(), QPoint(code->width(), 0)).x();
            const int room = code->width() - code->fontMetrics().horizontalAdvance(prompt.chainCode);
            QVERIFY2(gap < 20 && room < 20,
                     qPrintable(QStringLiteral("%1: %2 px to spare in the field, %3 px to the braces")
                                    .arg(prompt.chainCode)
                                    .arg(room)
                                    .arg(gap)));
        }
    }

    // At the smallest window's width a token wraps as a whole: no line of the text starts inside
    // one, unless the token itself starts a line (one wider than the line breaks as a long word
    // does), and none starts a line while it fits at the end of the one before. Each token follows
    // fillers of every length up to past a line's, so that one of them meets the line's end
    // whatever the font, after Latin words, CJK text without blanks, or a word held to the token by
    // a no-break space (no break place before the token: it starts the line itself). A wider window
    // takes them back, and every paragraph is laid out at each width: moving tokens while the long
    // text was still being laid out left its end blank. The text, its markdown and its history stay
    // as loaded. Rendered with a token moved to a line's start in view.
    void aTokenWrapsAsAWholeAtTheSmallestWindow_data()
    {
        QTest::addColumn<QChar>("filler");
        QTest::addColumn<QString>("before");
        QTest::newRow("Latin") << QChar(u'x') << QStringLiteral(" ");
        QTest::newRow("CJK") << QChar(u'語') << QString();
        QTest::newRow("no-break space") << QChar(u'x') << QString(QChar(0x00A0));
    }
    void aTokenWrapsAsAWholeAtTheSmallestWindow()
    {
        QFETCH(QChar, filler);
        QFETCH(QString, before);
        const QStringList tokens{QStringLiteral("{{VAR:project-name}}"),
                                 QStringLiteral("{{SNIPPET:release notes}}"),
                                 QStringLiteral("{{PROMPT:docs/intro}}"), QStringLiteral("{{ CHAIN:a-b-c}}")};
        QStringList paragraphs;
        for (const QString &token : tokens)
            for (int length = 1; length <= 90; ++length)
                paragraphs << QString(length, filler) + before + token;
        Prompt prompt = *f->stored(f->library.researchPrompts.at(0).id);
        prompt.promptText = paragraphs.join(QStringLiteral("\n\n"));
        show(prompt);
        f->motion.setReduceMotion(true);
        MarkdownRichTextEditor *editor = view()->findChild<PromptTextBlock *>()->editor();
        QSignalSpy edits(editor, &MarkdownRichTextEditor::markdownEdited);
        QTextDocument *document = editor->textView()->document();
        const QString loaded = document->toRawText();
        QCOMPARE(editor->tokenRanges().size(), paragraphs.size());

        const QSize column(1100 - 240 - 400 - 2, 680);
        for (const QSize size : {column, QSize(720, 680), column}) {
            screen->resize(size);
            QCoreApplication::processEvents();
            const auto faults = MarkdownEditorTesting::paintEveryLine(*editor);
            // Else the width is not a small one and no token could meet a line's end.
            QVERIFY2(faults.movedTokens > 10, qPrintable(QString::number(faults.movedTokens)));
            QVERIFY2(faults.broken.isEmpty(), qPrintable(faults.broken.join(QLatin1Char(' '))));
            QVERIFY2(faults.movedEarly.isEmpty(), qPrintable(faults.movedEarly.join(QLatin1Char(' '))));
        }
        QCOMPARE(document->toRawText(), loaded);
        QCOMPARE(editor->markdown(), prompt.promptText);
        QCOMPARE(edits.count(), 0);
        QVERIFY(!document->isUndoAvailable());

        // The first token that starts a line after a filler, in the middle of the view.
        for (const auto &[start, length] : editor->tokenRanges()) {
            const QTextBlock block = document->findBlock(start);
            const QTextLine line = block.layout()->lineForTextPosition(start - block.position());
            if (line.lineNumber() > 0 && line.textStart() == start - block.position()) {
                QTextCursor caret(document);
                caret.setPosition(start);
                editor->textView()->setTextCursor(caret);
                QScrollBar *scroll = editor->textView()->verticalScrollBar();
                scroll->setValue(scroll->value() + editor->textView()->cursorRect().center().y() -
                                 editor->textView()->viewport()->height() / 2);
                break;
            }
        }
        QString tag = QString::fromLatin1(QTest::currentDataTag());
        const auto shots = ScreenshotRenderer::render(
            *screen,
            QStringLiteral("smallest-window-prompt-editor-tokens") +
                (tag == QLatin1String("Latin") ? QString() : QLatin1Char('-') + tag.replace(u' ', u'-')),
            column, theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
    }

    // The end of a long text full of tokens shows once the caret is sent to the end, the window
    // resized before or not: its last paragraph and the caret are drawn in the view, and every
    // paragraph is laid out where the one before it ends.
    void theEndOfALongTextShowsAfterAResize_data()
    {
        QTest::addColumn<bool>("resized");
        QTest::newRow("resized") << true;
        QTest::newRow("as opened") << false;
    }
    void theEndOfALongTextShowsAfterAResize()
    {
        QFETCH(bool, resized);
        QStringList paragraphs;
        for (int part = 1; part <= 240; ++part)
            paragraphs << QStringLiteral(
                              "Part %1: summarize the figures for {{VAR:account-manager-name}} and "
                              "compare them with {{PROMPT:release-notes}} before "
                              "{{VAR:delivery-date}} at {{VAR:office-location}}, then send the "
                              "summary to {{VAR:team-lead}} with {{SNIPPET:signature}} below it.")
                              .arg(part);
        paragraphs.last() += QStringLiteral(" The last words.");
        Prompt prompt = *f->stored(f->library.researchPrompts.at(0).id);
        prompt.promptText = paragraphs.join(QStringLiteral("\n\n"));
        show(prompt);
        f->motion.setReduceMotion(true);
        MarkdownTextView *text = view()->findChild<PromptTextBlock *>()->editor()->textView();
        const int opened = text->viewport()->width();
        screen->resize(1100 - 240 - 400 - 2, 680);
        if (resized) {
            // The second width comes while the text is still being laid out at the first one.
            QTRY_VERIFY(text->viewport()->width() != opened);
            screen->resize(1180 - 240 - 400 - 2, 680);
        }
        QCoreApplication::processEvents();
        text->setFocus();
        QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
        // What the window shows once the layout's steps and the paints they ask for have run: each
        // look paints the view, as the window would between the steps.
        const auto unshown = [text]() -> QString {
            text->viewport()->repaint();
            QTextDocument *document = text->document();
            QTextBlock previous;
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                const QTextLayout *layout = block.layout();
                if (!layout || layout->lineCount() == 0)
                    return QStringLiteral("paragraph %1 not laid out").arg(block.blockNumber());
                if (previous.isValid()) {
                    const QRectF before = document->documentLayout()->blockBoundingRect(previous);
                    const QRectF rect = document->documentLayout()->blockBoundingRect(block);
                    if (qAbs(rect.top() - before.bottom()) >= 1)
                        return QStringLiteral("paragraph %1 at %2, the one before ends at %3")
                            .arg(block.blockNumber())
                            .arg(rect.top())
                            .arg(before.bottom());
                }
                previous = block;
            }
            const QString painted = paintedTexts(*text->viewport()).join(QString());
            // Painted runs are joined without the blank a line's end takes.
            if (!painted.contains(QStringLiteral("last words.")))
                return painted.right(200);
            if (!text->viewport()->rect().contains(text->cursorRect()))
                return QStringLiteral("caret at %1,%2 %3x%4 in a view %5 high, scrolled to %6 of %7")
                    .arg(text->cursorRect().x())
                    .arg(text->cursorRect().y())
                    .arg(text->cursorRect().width())
                    .arg(text->cursorRect().height())
                    .arg(text->viewport()->height())
                    .arg(text->verticalScrollBar()->value())
                    .arg(text->verticalScrollBar()->maximum());
            return QString();
        };
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT((why = unshown()).isEmpty(), qPrintable(why), 30000);
    }

    // The text stays in the editor while the user types and the controller takes it when it needs
    // it: another field's edit neither loses nor reloads it, a run reads it, and leaving the prompt
    // or closing the screen before the autosave stores it.
    void typedTextReachesTheLibraryWhateverComesNext()
    {
        const Prompt first = *f->stored(f->library.researchPrompts.at(0).id);
        const Prompt second = *f->stored(f->library.researchPrompts.at(1).id);
        show(first);
        MarkdownRichTextEditor *editor = view()->findChild<PromptTextBlock *>()->editor();
        const auto typeAtTheEnd = [editor](const QString &typed) {
            editor->textView()->setFocus();
            editor->textView()->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor->textView(), typed);
        };

        typeAtTheEnd(QStringLiteral(" one"));
        QVERIFY(controller().isSaveScheduled());
        const int revision = editor->textView()->document()->revision();
        typeTitle(QStringLiteral(" now"));
        QCOMPARE(editor->textView()->document()->revision(), revision); // not loaded again
        QCOMPARE(controller().edited().promptText, first.promptText + QStringLiteral(" one"));
        QCOMPARE(editor->markdown(), first.promptText + QStringLiteral(" one"));

        typeAtTheEnd(QStringLiteral(" two"));
        view()->setPrompt(second);
        QCOMPARE(editor->markdown(), second.promptText);
        QTRY_COMPARE(f->stored(first.id)->promptText, first.promptText + QStringLiteral(" one two"));

        typeAtTheEnd(QStringLiteral(" three"));
        screen.reset();
        QTRY_COMPARE(f->stored(second.id)->promptText, second.promptText + QStringLiteral(" three"));
    }

    // A long prompt, loaded into its editor and taken for saves in slices over several turns, and a
    // short one: the user types into the long one and leaves it at every step of that load, then
    // comes back after its save was stored (what already held), while the save is written but not
    // reported yet, or while it still waits on the writer's thread, as on a slow disk. The editor
    // never shows the short prompt's text under the long one's name: until the prompt's own text
    // is in it, it shows that it is loading, empty, and takes no typing. Each prompt stores exactly
    // what was typed into it. The same for two short prompts.
    void goingBackToAPromptWhoseSaveIsOnItsWayShowsAndStoresOnlyItsOwnText_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("back");
        for (const char *back : {"stored", "written", "waiting"}) {
            // 600 lines of 1,800 characters: over two megabytes, three slices to load.
            QTest::newRow(qPrintable(QStringLiteral("long, save %1").arg(QLatin1String(back))))
                << 600 << QString::fromLatin1(back);
            QTest::newRow(qPrintable(QStringLiteral("short, save %1").arg(QLatin1String(back))))
                << 2 << QString::fromLatin1(back);
        }
    }
    void goingBackToAPromptWhoseSaveIsOnItsWayShowsAndStoresOnlyItsOwnText()
    {
        QFETCH(int, lines);
        QFETCH(QString, back);
        // No autosave: each edit is stored as its prompt is left.
        editorClock = &manualClock;
        const QUuid longID = f->library.researchPrompts.at(0).id;
        const QUuid otherID = f->library.researchPrompts.at(1).id;
        const Prompt unchanged = *f->stored(f->library.researchPrompts.at(2).id);
        QStringList text;
        for (int line = 0; line < lines; ++line)
            text << QStringLiteral("Line %1").arg(line) +
                        QStringLiteral(" word").repeated(lines > 10 ? 360 : 3);
        f->storeText(*f->stored(longID), text.join(QLatin1Char('\n')));
        f->storeText(*f->stored(otherID), QStringLiteral("Short other prompt."));
        f->prompts.loadPrompts();
        // The copy stored, as its host hands it over: older than a save still on its way.
        const auto listed = [this](const QUuid &id) { return *f->stored(id); };
        PromptSaveWriter &writer = f->prompts.saveWriter();
        const auto waitForEverySave = [&writer] {
            QObject context;
            bool landed = false;
            writer.whenEveryStored(&context,
                                   [&landed](const PromptSaveWriter::FailedSaves &) { landed = true; });
            QTRY_VERIFY_WITH_TIMEOUT(landed, 60000);
        };
        QString longText = f->stored(longID)->promptText;
        QString otherText = f->stored(otherID)->promptText;

        show(listed(otherID));
        MarkdownRichTextEditor *editor = view()->findChild<PromptTextBlock *>()->editor();
        const auto shownText = [editor] {
            return MarkdownEditorTesting::shown(*editor->textView()->document());
        };
        const auto typeAtTheEnd = [editor](const QString &typed) {
            editor->textView()->setFocus();
            editor->textView()->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor->textView(), typed);
        };
        typeAtTheEnd(QStringLiteral(" typed"));
        otherText += QStringLiteral(" typed");
        screen->setPrompt(listed(longID));
        waitForEverySave();
        QCOMPARE(f->stored(otherID)->promptText, otherText);
        // Loaded afresh, no turn passed yet.
        screen->setPrompt(listed(otherID));
        screen->setPrompt(listed(longID));

        // Its last slice taken, and a turn past it.
        const int turns = lines / 256 + 2;
        for (int turn = 0; turn <= turns; ++turn) {
            const QString round = QString::number(turn);
            // The list hands over a long text's head, the rest read afterwards: once the long
            // prompt's whole text is in its editor, `turn` turns of its load pass.
            QTRY_VERIFY2_WITH_TIMEOUT(shownText() == longText,
                                      qPrintable(QStringLiteral("round %1: %2 characters shown, %3 typed")
                                                     .arg(round)
                                                     .arg(shownText().size())
                                                     .arg(longText.size())),
                                      60000);
            for (int pass = 0; pass < turn; ++pass)
                QCoreApplication::processEvents();
            auto stall = std::make_unique<WriterHold>(writer, unchanged);
            typeAtTheEnd(QStringLiteral(" a") + round);
            longText += QStringLiteral(" a") + round;
            screen->setPrompt(listed(otherID));
            QCOMPARE(shownText(), otherText);

            std::unique_ptr<WriterHold> after;
            if (back == QLatin1String("stored")) {
                stall.reset();
                waitForEverySave();
            } else if (back == QLatin1String("written")) {
                after = std::make_unique<WriterHold>(writer, unchanged);
                stall->release();
                QVERIFY(after->waitUntilReached());
            }
            screen->setPrompt(listed(longID));
            QCOMPARE(header()->titleField()->text(), f->library.researchPrompts.at(0).name);
            const QString shown = shownText();
            // Its own text, whole or the list's head of it, or nothing while it loads.
            QVERIFY2((!shown.isEmpty() && longText.startsWith(shown)) ||
                         (shown.isEmpty() && editor->textView()->isReadOnly()),
                     qPrintable(QStringLiteral("Round %1 shows: %2").arg(round, shown.left(60))));
            if (shown.isEmpty()) {
                QVERIFY(!editor->textView()->placeholderText().isEmpty());
                typeAtTheEnd(QStringLiteral(" lost"));
                QVERIFY(shownText().isEmpty());
                QVERIFY(!controller().holdsEditorText());
            }
            stall.reset();
            after.reset();
            // A turn at a time, so that the turns of the load that follow are counted.
            QDeadlineTimer failsafe(60000);
            while (editor->textView()->isReadOnly() && !failsafe.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QVERIFY(!editor->textView()->isReadOnly());
        }
        QTRY_VERIFY_WITH_TIMEOUT(shownText() == longText, 60000);
        typeAtTheEnd(QStringLiteral(" last"));
        longText += QStringLiteral(" last");
        screen->setPrompt(listed(otherID));
        waitForEverySave();
        QVERIFY2(f->stored(longID)->promptText == longText,
                 qPrintable(f->stored(longID)->promptText.left(60) + QStringLiteral(" … ") +
                            f->stored(longID)->promptText.right(60)));
        QCOMPARE(f->stored(otherID)->promptText, otherText);
    }

    // The factory's editor carries the settings sections in its cards and the triggers slot, and
    // they edit through its controller.
    void theSettingsSectionsFillTheCards()
    {
        const Prompt prompt = *f->stored(f->library.researchPrompts.at(0).id);
        const Trigger trigger(UuidText::generate(), QStringLiteral("Inbox"), QString(), prompt.id, true,
                              std::nullopt, QDateTime::currentDateTimeUtc());
        QVERIFY(TriggerRepository(f->library.pool()).saveTrigger(trigger));
        show(prompt);
        const auto contentOf = [this](PromptDetailView::Card card) { return view()->card(card); };
        QVERIFY(contentOf(PromptDetailView::Card::profileAndText)->findChild<AIProfileSection *>());
        auto *text = contentOf(PromptDetailView::Card::profileAndText)->findChild<PromptTextBlock *>();
        QVERIFY(text);
        QCOMPARE(text->editor()->markdown(), prompt.promptText);
        QVERIFY(contentOf(PromptDetailView::Card::attachments)->findChild<AttachmentsSection *>());
        auto *behavior = contentOf(PromptDetailView::Card::runBehavior)->findChild<RunBehaviorSection *>();
        QVERIFY(behavior);
        QWidget *triggers = view()->slot(PromptDetailView::Slot::triggers);
        QVERIFY(triggers->isVisible());
        QCOMPARE(triggers->findChild<PromptTriggersBlock *>()->rows().size(), 1);

        QTest::keyClicks(behavior->outputPathField(), QStringLiteral("out.md"));
        QVERIFY(controller().isSaveScheduled());
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isSaveScheduled() && !controller().isSaving(), 2000);
        QCOMPARE(f->stored(prompt.id)->outputFilePath, std::optional<QString>(QStringLiteral("out.md")));

        // Another prompt without triggers hides the slot.
        screen->setPrompt(*f->stored(f->library.researchPrompts.at(1).id));
        QTRY_VERIFY(!triggers->isVisible());
    }

    void rendersACodeError()
    {
        show(*f->stored(f->library.researchPrompts.at(0).id));
        typeCode(QStringLiteral("launch-post"));
        QVERIFY(header()->codeMessage()->isVisible());
        const auto shots = ScreenshotRenderer::render(*screen, QStringLiteral("prompt-editor-code-error"),
                                                      QSize(720, 420), theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
    }
};

QTEST_MAIN(PromptDetailViewTest)
#include "tst_PromptDetailView.moc"
