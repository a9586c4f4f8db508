/*
 * Qt Test suite for the cards of the prompt editor: it drives real widgets with synthetic keys,
 * clicks and drops, then checks both what they show and what reaches the working copy of the
 * prompt. A test prepares its data in a fresh fixture, loads the prompt, builds a model over the
 * working copy and a section over that model. Edits pass from widget to model to copy, where saves
 * run on a fake clock or at once, so tests count edits and writes separately. The rendering tests
 * put a card in a host window and take one image per colour scheme. Models are declared before the
 * widgets that use them, so on return the widgets are destroyed first.
 */
#include "PromptSettingsFixture.h"

#include "Services/Shell/NotificationHub.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/PlainSymbolButton.h"
#include "Views/Controls/SwitchButton.h"
#include "Views/Controls/SymbolPushButton.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/LibraryModels/SnippetsViewModel.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/PromptEditor/AIProfileSection.h"
#include "Views/PromptEditor/AttachmentsSection.h"
#include "Views/PromptEditor/ConflictPolicyTiles.h"
#include "Views/PromptEditor/ProfilePickerPopover.h"
#include "Views/PromptEditor/ProfileSummaryView.h"
#include "Views/PromptEditor/PromptAttachmentsModel.h"
#include "Views/PromptEditor/PromptProfileSelection.h"
#include "Views/PromptEditor/PromptRunBehavior.h"
#include "Views/PromptEditor/PromptTextBlock.h"
#include "Views/PromptEditor/PromptTextEditing.h"
#include "Views/PromptEditor/PromptTriggersBlock.h"
#include "Views/PromptEditor/PromptTriggersModel.h"
#include "Views/PromptEditor/ProviderLogoTile.h"
#include "Views/PromptEditor/RunBehaviorSection.h"
#include "Views/PromptEditor/SectionCard.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"
#include "support/DragFromMovingSource.h"
#include "support/PaintedTexts.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScreenshotRenderer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window-coloured host around one card (or a bare block), sized to its content at `width`.
struct CardHost {
    QWidget window;
    // Set only when the content is wrapped in a card; for a bare block it stays null.
    SectionCard *card = nullptr;

    // The content must be created with new and without another owner: adding it to the layout
    // makes it a descendant of the window, which deletes it when the host goes out of scope.
    CardHost(QWidget *content, bool asCard, int spacing = 16)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(16, 16, 16, 16);
        window.setAutoFillBackground(true);
        if (asCard) {
            card = new SectionCard(spacing);
            card->contentLayout()->addWidget(content);
            layout->addWidget(card);
        } else {
            layout->addWidget(content);
        }
        // The stretch takes any spare height, so the content stays at the top with its natural
        // height instead of being pulled taller.
        layout->addStretch(1);
    }

    QSize sizeAt(int width)
    {
        // Wrapping text makes the height depend on the width, so the layout is asked for its
        // height at that width. A layout without such content only has a size hint, whose width is
        // ignored here.
        const int height = window.layout()->hasHeightForWidth() ? window.layout()->totalHeightForWidth(width)
                                                                : window.sizeHint().height();
        // A floor of 60 keeps the picture usable when the content is nearly empty: a height of 32,
        // which is the two margins alone, becomes 60.
        return {width, qMax(height, 60)};
    }
};

} // namespace

// Qt Test runs the private slots one by one, with init and cleanup around each test. The fixture
// is therefore new for each test, while the theme lives as long as the suite.
class tst_PromptEditorCards : public QObject {
    Q_OBJECT

    std::unique_ptr<PromptEditorFixture> f;
    Theme theme;

    // Takes the pictures in both schemes and checks that neither is null and that no symbol in the
    // window is left unresolved, naming those that are.
    ScreenshotRenderer::Shots render(CardHost &host, const QString &name, int width)
    {
        const auto shots = ScreenshotRenderer::render(host.window, name, host.sizeAt(width), theme);
        // QVERIFY leaves its function with a plain return, which a function returning a value
        // can't contain, hence the void lambda. A failure is recorded but ends only the lambda:
        // the caller still gets the shots and must ask currentTestFailed() before relying on them.
        [&] {
            QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
            QVERIFY2(ScreenshotRenderer::unresolvedSymbols(host.window).isEmpty(),
                     qPrintable(ScreenshotRenderer::unresolvedSymbols(host.window).join(", ")));
        }();
        return shots;
    }

private Q_SLOTS:
    void initTestCase() { theme.setScheme(ColorScheme::light); }
    void init() { f = std::make_unique<PromptEditorFixture>(); }
    // Runs after the test function has returned, so its local models and widgets, which hold on to
    // parts of the fixture, are gone before the fixture is.
    void cleanup() { f.reset(); }

    // --- Card 1: AI profile and prompt text -------------------------------------------------------

    void profileButtonShowsTheChoice()
    {
        // The API profile is both the default one and the fixed choice of the prompt, so the
        // button has to show two badges, DEFAULT and API.
        const AIProfile api = f->addProfile("Team gateway with a very long name that does not fit",
                                            AIBackend::openAICompatibleAPI, "gpt-x", true);
        f->addProfile("Claude", AIBackend::claudeCLI, "sonnet");
        Prompt prompt = f->prompt;
        prompt.aiProfileMode = AIProfileMode::fixed;
        prompt.defaultAIProfileID = api.id;
        f->load(prompt);
        PromptProfileSelection selection(f->copy, &f->availability);
        AIProfileSection section(selection);
        ProfileSummaryView *summary = section.button()->summary();
        QCOMPARE(summary->title(), api.displayName());
        QCOMPARE(summary->subtitle(), QStringLiteral("OpenAI-compatible API \u00B7 gpt-x"));
        QCOMPARE(summary->badgeTexts(), QStringList({"DEFAULT", "API"}));
        QVERIFY(!summary->logo()->isPlaceholder());
        QCOMPARE(section.button()->accessibleName(), QStringLiteral("Choose AI profile"));
        QCOMPARE(Accessibility::value(section.button()), QStringLiteral("OpenAI-compatible API [gpt-x]"));
        // The section is never shown in this test, so isVisible() would be false for its children
        // in any case. isHidden() tells whether the note itself was hidden.
        QVERIFY(section.noProfilesNote()->isHidden());

        // No profile means the choice is left to the moment of the run. The summary pointer taken
        // above is read again, so the button has to update the same view and not replace it.
        selection.chooseProfile(std::nullopt);
        QCOMPARE(summary->title(), QStringLiteral("Choose at runtime"));
        QCOMPARE(summary->subtitle(), QStringLiteral("Prompt will ask which AI profile to use."));
        QVERIFY(summary->badgeTexts().isEmpty());
        QVERIFY(summary->logo()->isPlaceholder());
        QCOMPARE(summary->logo()->property("symbolName").toString(), QStringLiteral("cube"));
    }

    void choosingARowInThePopover()
    {
        const AIProfile a = f->addProfile("Alpha", AIBackend::claudeCLI);
        const AIProfile b = f->addProfile("Beta", AIBackend::geminiCLI, "g-2");
        Prompt prompt = f->prompt;
        prompt.aiProfileMode = AIProfileMode::fixed;
        // The id matches neither Alpha nor Beta. The button then falls back to showing Alpha, but
        // no row in the popover may be marked, because the prompt didn't choose it.
        prompt.defaultAIProfileID = UuidText::generate(); // a deleted profile
        f->load(prompt);
        PromptProfileSelection selection(f->copy, &f->availability);
        AIProfileSection section(selection);
        section.resize(500, 200);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QCOMPARE(section.button()->summary()->title(), QStringLiteral("Alpha")); // shown, not marked

        QTest::keyClick(section.button(), Qt::Key_Space);
        QVERIFY(section.popover());
        QTRY_VERIFY(section.popover()->isVisible());
        const QList<ProfileMenuRow *> rows = section.popover()->rows();
        // Two profiles give three rows: Alpha, Beta and, after the divider, a last row without a
        // profile.
        QCOMPARE(rows.size(), 3);
        QVERIFY(section.popover()->hasDivider());
        QVERIFY(!rows.last()->profile());
        for (const ProfileMenuRow *row : rows)
            QVERIFY(!row->isMarked());
        QCOMPARE(section.popover()->width(), ProfilePickerPopover::popoverWidth);
        QVERIFY(section.popover()->height() <= ProfilePickerPopover::maximumHeight);
        ScreenshotRenderer::renderShown(*section.popover(), "prompt-editor-profile-picker", theme);

        QTest::mouseClick(rows.at(1), Qt::LeftButton);
        // The popover goes away through the event loop, so its pointer is polled until it is null.
        // The row pointers taken above must not be used after this.
        QTRY_VERIFY(!section.popover());
        QVERIFY(!selection.showProfilePicker());
        QCOMPARE(section.button()->summary()->title(), QStringLiteral("Beta"));
        // The button shows Beta at once, but the store is written only after the debounce time.
        // The fake clock is moved by exactly that time, and the one choice must give one write.
        QCOMPARE(f->copy.writes(), 0);
        f->copy.clock.advance(FakePromptWorkingCopy::debounceMilliseconds);
        QCOMPARE(f->copy.writes(), 1);
        QCOMPARE(f->storedPrompt()->defaultAIProfileID, std::optional<QUuid>(b.id));
        Q_UNUSED(a);

        // Reopened, the chosen row carries the mark; an outside close clears the flag.
        QTest::mouseClick(section.button(), Qt::LeftButton);
        // The pointer is tested first on each retry, since the popover may not exist yet when the
        // click returns.
        QTRY_VERIFY(section.popover() && section.popover()->isVisible());
        QVERIFY(section.popover()->rows().at(1)->isMarked());
        QCOMPARE(Accessibility::value(section.popover()->rows().at(1)), QStringLiteral("Selected"));
        section.popover()->close();
        QVERIFY(!selection.showProfilePicker());
    }

    void noProfiles()
    {
        f->load();
        PromptProfileSelection selection(f->copy, &f->availability);
        AIProfileSection section(selection);
        QVERIFY(!section.noProfilesNote()->isHidden());
        QCOMPARE(section.button()->summary()->title(), QStringLiteral("No AI profile selected"));
        QVERIFY(section.button()->summary()->logo()->isPlaceholder());
        // The popover is built directly on the selection, without a button. With no profiles there
        // is one row, and so nothing for a divider to separate.
        ProfilePickerPopover popover(selection);
        QCOMPARE(popover.rows().size(), 1);
        QVERIFY(!popover.hasDivider());
    }

    // The hint is cut at its end in a narrow card; focus alone advances no tour step, the first
    // change does.
    void promptTextBlock()
    {
        // The tour step is set before the prompt is loaded and the block is built, so the block
        // meets it as the current step from the start.
        f->demo.stepID = QStringLiteral("edit-prompt-body");
        f->load();
        NotificationHub hub;
        SnippetsViewModel snippets(f->library.snippetRepository(), hub);
        // Fills the list before the block is built, since the editor is later compared with what
        // this model holds.
        snippets.reload();
        PromptTextEditing text(f->copy, &f->demo);
        PromptTextBlock block(f->copy, text, nullptr, &snippets);
        QCOMPARE(block.editor()->markdown(), f->prompt.promptText);
        QCOMPARE(block.editor()->minHeight(), 220.0);
        QCOMPARE(block.editor()->currentHeight(), 260.0);
        QCOMPARE(block.editor()->snippets(), snippets.snippets());
        QCOMPARE(block.editor()->property("guidedDemoTarget").toString(), QStringLiteral("promptBodyField"));
        QCOMPARE(f->copy.editCalls(), 0); // showing the text is no edit

        // 220 pixels is too narrow for the hint, which forces the cut that the next checks look
        // for.
        block.resize(220, 420);
        block.show();
        QVERIFY(QTest::qWaitForWindowExposed(&block));
        QVERIFY(block.hint()->shownText().endsWith(QChar(0x2026)));
        // One font height means that the hint stayed on a single line: it was cut, not wrapped.
        QCOMPARE(block.hint()->height(), block.hint()->fontMetrics().height());

        block.editor()->textView()->setFocus();
        // Lets the focus change and anything it queued be handled first, so that the zero below
        // really speaks about focus.
        QApplication::processEvents();
        QCOMPARE(f->demo.advances, 0);
        QTest::keyClicks(block.editor()->textView(), "x");
        QCOMPARE(f->demo.advances, 1);
        QVERIFY(f->copy.edited().promptText.contains(QLatin1Char('x')));
        // Typing changes the working copy straight away, while the write to the store is still
        // waiting.
        QVERIFY(f->copy.isSavePending());
    }

    void cardOneRenders()
    {
        const AIProfile claude = f->addProfile("Claude writer", AIBackend::claudeCLI, "sonnet", true);
        const AIProfile api = f->addProfile("Gateway", AIBackend::openAICompatibleAPI);
        Prompt prompt = f->prompt;
        prompt.aiProfileMode = AIProfileMode::fixed;
        prompt.defaultAIProfileID = api.id;
        prompt.promptText =
            QStringLiteral("Summarize **{{VAR:paper}}** in five bullet points.\n\nKeep it short.");
        f->load(prompt);
        // The availability check finishes later, so the test waits up to five seconds for its
        // result. Rendering sooner could picture the card without its availability line.
        f->availability.refresh(api);
        QTRY_VERIFY_WITH_TIMEOUT(f->availability.status(api.id).isUnavailable(), 5000);
        // The selection and the text editing object are declared before the host. Locals are
        // destroyed in reverse order, so the widgets that refer to them go first.
        PromptProfileSelection selection(f->copy, &f->availability);
        PromptTextEditing text(f->copy, nullptr);
        auto *content = new QWidget;
        auto *stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(16);
        auto *section = new AIProfileSection(selection);
        stack->addWidget(section);
        stack->addWidget(new PromptTextBlock(f->copy, text, nullptr, nullptr));
        CardHost host(content, true);
        QVERIFY(!section->availabilityLine()->isHidden());
        render(host, "prompt-editor-card-profile-and-text", 640);
        Q_UNUSED(claude);
    }

    // --- Card 3: run behaviour --------------------------------------------------------------------

    void runBehaviorControls()
    {
        Prompt prompt = f->prompt;
        // Set to true so that the switch shows a value that came from the loaded prompt.
        prompt.requiresInput = true;
        f->load(prompt);
        PromptRunBehavior behavior(f->copy, f->chooser);
        RunBehaviorSection section(behavior);
        section.resize(600, 700);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QVERIFY(section.requiresInputSwitch()->isChecked());
        QCOMPARE(f->copy.editCalls(), 0); // loading sets the switches without an edit
        QCOMPARE(section.requiresInputSwitch()->accessibleName(), QStringLiteral("Requires input"));
        // No output path is set yet, so there is no file to conflict with and the policy picker is
        // out of sight.
        QVERIFY(section.conflictPolicyPicker()->isHidden());
        QCOMPARE(section.artifactFolderText()->text(), QStringLiteral("No prompt-specific folder"));
        QVERIFY(section.clearFolderButton()->isHidden());

        section.runOncePerFileSwitch()->setFocus();
        QTest::keyClick(section.runOncePerFileSwitch(), Qt::Key_Space);
        QVERIFY(f->copy.edited().runOncePerFile);

        // The leading space is deliberate: the path must be stored exactly as typed, without
        // trimming.
        QTest::keyClicks(section.outputPathField(), " out.md");
        QCOMPARE(f->copy.edited().outputFilePath, std::optional<QString>(" out.md"));
        QVERIFY(!section.conflictPolicyPicker()->isHidden());
        // Append is the fourth tile. The first tile is checked below to show that the selection is
        // exclusive as far as those two go.
        ConflictPolicyTile *append = section.conflictPolicyGrid()->tiles().at(3);
        QTest::mouseClick(append, Qt::LeftButton);
        QCOMPARE(f->copy.edited().outputFileConflictPolicy, OutputFileConflictPolicy::append);
        QVERIFY(append->isSelected());
        QCOMPARE(Accessibility::value(append), QStringLiteral("Selected"));
        QCOMPARE(append->accessibleName(), QStringLiteral("Append"));
        QVERIFY(Accessibility::isSelected(append));
        QVERIFY(!Accessibility::isSelected(section.conflictPolicyGrid()->tiles().at(0)));

        section.outputPathField()->selectAll();
        QTest::keyClick(section.outputPathField(), Qt::Key_Backspace);
        // An emptied field must give no path at all, not an empty string. The picker hides with
        // it, but the chosen policy is kept, so typing a path again would find append still set.
        QVERIFY(!f->copy.edited().outputFilePath);
        QVERIFY(section.conflictPolicyPicker()->isHidden());
        QCOMPARE(f->copy.edited().outputFileConflictPolicy, OutputFileConflictPolicy::append);

        // The click opens the fake chooser and confirm() answers it. Unlike typed text, a folder
        // is saved immediately: choosing it makes the first such save and clearing it the second.
        QTest::mouseClick(section.chooseFolderButton(), Qt::LeftButton);
        f->chooser.confirm({"/srv/projects/a/very/long/path/that/keeps/going/artifacts"});
        QCOMPARE(f->copy.immediateSaves(), 1);
        QVERIFY(!section.clearFolderButton()->isHidden());
        QCOMPARE(section.artifactFolderText()->role(), ThemeColor::label);
        QTest::mouseClick(section.clearFolderButton(), Qt::LeftButton);
        QCOMPARE(f->copy.immediateSaves(), 2);
        QVERIFY(section.clearFolderButton()->isHidden());
    }

    // Four tiles in one row, two rows of two, one column, as the width shrinks.
    void tilesFollowTheWidth()
    {
        ConflictPolicyGrid grid;
        grid.setSelectedPolicy(OutputFileConflictPolicy::createNew);
        struct Case {
            int width;
            int columns;
            const char *name;
        };
        for (const Case &c : {Case{620, 4, "wide"}, Case{380, 2, "medium"}, Case{150, 1, "narrow"}}) {
            const int height = grid.heightForWidth(c.width);
            // Four tiles in 4, 2 or 1 columns make 1, 2 or 4 rows, so the expected height is 1, 2
            // or 4 times the minimum tile height, with nothing added between rows.
            QCOMPARE(height, ConflictPolicyTile::minimumHeight * (4 / c.columns));
            grid.resize(c.width, height);
            grid.show();
            // The column count and tile positions are read only once the grid is on screen, when
            // its layout has been applied for the new width.
            QVERIFY(QTest::qWaitForWindowExposed(&grid));
            QCOMPARE(grid.columnCount(), c.columns);
            const QList<ConflictPolicyTile *> tiles = grid.tiles();
            // The second tile drops below the first only with one column; the third does so with
            // one or two. Together the two comparisons tell the three arrangements apart.
            QCOMPARE(tiles.at(1)->y() > tiles.at(0)->y(), c.columns == 1);
            QCOMPARE(tiles.at(2)->y() > tiles.at(0)->y(), c.columns < 4);
            const auto shots = ScreenshotRenderer::render(
                grid, QStringLiteral("prompt-editor-policy-tiles-") + c.name, QSize(c.width, height), theme);
            QVERIFY(!shots.light.isNull());
        }
    }

    void cardThreeRenders()
    {
        Prompt prompt = f->prompt;
        prompt.outputFilePath = QStringLiteral("~/Reports/{{VAR:topic}}.md");
        prompt.outputFileConflictPolicy = OutputFileConflictPolicy::createNew;
        prompt.artifactFolderPath =
            QStringLiteral("/home/ada/Projects/research/a-long-folder-name/artifacts/out");
        // One switch is on and the other off, so that the two can be compared within the same
        // picture.
        prompt.runOncePerFile = true;
        prompt.requiresInput = false;
        f->load(prompt);
        PromptRunBehavior behavior(f->copy, f->chooser);
        auto *section = new RunBehaviorSection(behavior);
        CardHost host(section, true);
        const ScreenshotRenderer::Shots shots = render(host, "prompt-editor-card-run-behavior", 640);
        // A failed check inside render() doesn't stop this test, so it stops here before reading
        // pixels from images that may be null.
        QVERIFY(!QTest::currentTestFailed());
        // Gives the widget's rectangle in window coordinates, which are used as the pixel
        // coordinates of the shots. It is valid only after render() has laid the window out.
        const auto areaOf = [&](const QWidget *widget) {
            return QRect(widget->mapTo(&host.window, QPoint(0, 0)), widget->size());
        };
        // In both schemes: the path and the folder read, and the switch that is on is tinted and
        // looks unlike the one that is off.
        for (const QImage &shot : {shots.light, shots.dark}) {
            QVERIFY(ScreenshotRenderer::inkContrast(shot, areaOf(section->outputPathField())) > 0.4);
            QVERIFY(ScreenshotRenderer::inkContrast(shot, areaOf(section->artifactFolderText())) > 0.4);
            const QRect on = areaOf(section->runOncePerFileSwitch());
            const QRect off = areaOf(section->requiresInputSwitch());
            QVERIFY(ScreenshotRenderer::hasSaturatedPixel(shot, on));
            // Images of different sizes are unequal whatever they show, so without this check the
            // next comparison could pass without proving that the switches look different.
            QCOMPARE(on.size(), off.size());
            QVERIFY(shot.copy(on) != shot.copy(off));
        }
    }

    // --- Card 2: attachments ----------------------------------------------------------------------

    // A file dragged from a file manager offering a move stays where it is: the drop is a copy.
    void anAttachmentDropIsACopy()
    {
        f->load();
        PromptAttachmentsModel model(f->copy, f->library.pool(), f->chooser);
        AttachmentsSection section(model);
        section.resize(520, 300);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(f->file("moved.pdf", 1'000))});
        const auto answers =
            DragFromMovingSource::send(&section, section.dropZone()->geometry().center(), &data);
        // Confirms that the source really proposed a move; otherwise taking the drop as a copy
        // would prove nothing.
        QCOMPARE(answers.proposed, Qt::MoveAction);
        QVERIFY(answers.takenAsCopy());
        QTRY_COMPARE(section.rows().size(), 1);
    }

    void droppingAndRemovingAFile()
    {
        f->load();
        PromptAttachmentsModel model(f->copy, f->library.pool(), f->chooser);
        AttachmentsSection section(model);
        section.resize(520, 300);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        // With no attachments the section offers the browse link and hides the add button. Once a
        // file is listed the two swap, and removing the last file swaps them back.
        QVERIFY(section.addFilesButton()->isHidden());
        QVERIFY(!section.browseButton()->isHidden());

        const QString path = f->file("brief.pdf", 48'000);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint inside = section.dropZone()->geometry().center();
        // The drag events are built by hand and sent straight to the section, so no real drag
        // session is needed. The position is the centre of the drop zone, and the drop below uses
        // the same point.
        QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&section, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(section.isDropTargeted());
        // The picture must be taken between enter and drop, because the drop ends the highlight.
        const QImage lit = section.dropZone()->grab().toImage();
        const QColor accent = Theme::colorFor(&section, ThemeColor::accent);
        const QColor middle = lit.pixelColor(lit.width() / 2, 4);
        // Blue must exceed red by more than 8. A neutral grey of 240, 240, 240 fails, as 240 is
        // not above 248, while a tint with red 225 and blue 245 passes, as 245 is above 233.
        QVERIFY2(middle.blue() > middle.red() + 8, "the zone takes the accent tint while a drag is over it");
        Q_UNUSED(accent);

        QDropEvent drop(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&section, &drop);
        QVERIFY(!section.isDropTargeted());
        // The highlight is gone as soon as the drop is handled, but the row may come later, so it
        // is waited for.
        QTRY_COMPARE(section.rows().size(), 1);
        QCOMPARE(section.rows().first()->attachment().displayName, QStringLiteral("brief.pdf"));
        // Sizes count in thousands: 48,000 bytes read as 48 KB, where units of 1024 would give
        // about 47.
        QCOMPARE(PromptAttachmentsModel::sizeText(section.rows().first()->attachment().sizeBytes),
                 QStringLiteral("48 KB"));
        QVERIFY(!section.addFilesButton()->isHidden());
        QCOMPARE(section.rows().first()->removeButton()->accessibleName(),
                 QStringLiteral("Remove attachment brief.pdf"));

        QTest::mouseClick(section.rows().first()->removeButton(), Qt::LeftButton);
        QTRY_VERIFY(section.rows().isEmpty());
        QVERIFY(model.attachments().isEmpty());
        QVERIFY(!section.browseButton()->isHidden());

        // Words only are not taken.
        QMimeData words;
        words.setText("hello");
        QDragEnterEvent refused(inside, Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&section, &refused);
        QVERIFY(!refused.isAccepted());
        QVERIFY(!section.isDropTargeted());
    }

    // A name with direction controls (a package may bring one) is shown and read as written, not
    // turned around: "Invoice exe.jpg" must not pass for a picture.
    void anAttachmentsNameShowsItsDirectionControls()
    {
        f->load();
        PromptAttachmentsModel model(f->copy, f->library.pool(), f->chooser);
        AttachmentsSection section(model);
        section.resize(520, 300);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        // The escape takes exactly four hex digits, so the name holds the right-to-left override
        // U+202E followed by gpj.exe. Drawn raw, that tail would run backwards and look like
        // exe.jpg.
        model.addAttachment(f->file(QStringLiteral("Invoice \u202egpj.exe"), 10));
        QTRY_COMPARE(section.rows().size(), 1);
        AttachmentRow *row = section.rows().first();
        // The doubled backslash makes this the visible text of the escape, six ordinary characters
        // in place of the control character.
        const QString shown = QStringLiteral("Invoice \\u202egpj.exe");
        // Looks at the text the row paints, since that is what a user reads. The accessible names
        // are checked separately because a screen reader gets those instead.
        QVERIFY2(paintedTexts(*row).contains(shown), qPrintable(paintedTexts(*row).join(u" | ")));
        QCOMPARE(row->removeButton()->accessibleName(), QStringLiteral("Remove attachment ") + shown);
        QVERIFY(row->accessibleName().startsWith(shown));
    }

    // Several files chosen at once, one refused: its reason shows, scrolled into view, and is
    // told; the keyboard stays in the section when the browse link it was on goes, not on the next
    // control, where a Space would change the prompt.
    void aRefusalIsShownToldAndTheKeyboardStays()
    {
        f->load();
        PromptAttachmentsModel model(f->copy, f->library.pool(), f->chooser);
        RecordingAnnouncer announcer;
        QWidget window;
        auto *area = new QScrollArea(&window);
        area->setWidgetResizable(true);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        // The spacer is taller than the 300 pixel window, so the section starts below the visible
        // part and the error has to be scrolled to.
        column->addSpacing(600);
        auto *section = new AttachmentsSection(model, &announcer);
        column->addWidget(section);
        // Stands for the control that follows the section in tab order, where focus would land if
        // the section let it go.
        auto *next = new QCheckBox(QStringLiteral("Requires input"));
        column->addWidget(next);
        area->setWidget(content);
        (new QVBoxLayout(&window))->addWidget(area);
        window.resize(520, 300);
        window.show();
        window.activateWindow();
        // Keyboard focus is given only within an active window, so being exposed isn't enough
        // here.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        area->ensureWidgetVisible(section->browseButton());
        section->browseButton()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(section->browseButton()->hasFocus());

        model.chooseAttachments();
        // Two files in one answer: gone.txt is refused and real.txt is taken. One refusal must
        // neither stop the other file nor be lost, so one row and one error are expected.
        f->chooser.confirm({f->files.filePath("gone.txt"), f->file("real.txt", 10)});
        QCOMPARE(section->rows().size(), 1);
        QVERIFY(!next->hasFocus());
        // The link that had focus is hidden once a file is listed. Focus must then be on something
        // in the section; with no focus widget at all this check fails too.
        QVERIFY(section->isAncestorOf(QApplication::focusWidget()));
        const auto *error = section->findChild<QLabel *>(QStringLiteral("attachmentError"));
        QVERIFY(error && error->isVisible());
        QVERIFY(error->text().startsWith(QStringLiteral("gone.txt: ")));
        QCOMPARE(announcer.announcements, QStringList{error->text()});
        // The label is mapped into the viewport and must lie wholly inside it, since isVisible()
        // stays true for a widget that is merely scrolled out of view.
        const QRect shown(error->mapTo(area->viewport(), QPoint(0, 0)), error->size());
        QVERIFY(area->viewport()->rect().contains(shown));
    }

    void cardTwoRenders()
    {
        f->load();
        PromptAttachmentsModel model(f->copy, f->library.pool(), f->chooser);
        // The empty card is rendered before any file is added, because its section shares the
        // model with the second host.
        CardHost empty(new AttachmentsSection(model), true);
        render(empty, "prompt-editor-card-attachments-empty", 640);

        model.addAttachment(f->file("quarterly-report.pdf", 2'450'000));
        model.addAttachment(f->file("notes.md", 1'200));
        // The third file is refused, so the second picture shows two rows together with an error.
        model.addAttachment(f->files.filePath("gone.txt"));
        QVERIFY(model.attachmentError());
        CardHost listed(new AttachmentsSection(model), true);
        render(listed, "prompt-editor-card-attachments", 640);
    }

    // --- Triggers ---------------------------------------------------------------------------------

    void triggerRowsOpenTheirTrigger()
    {
        WatchedFolderConfig folder;
        folder.folderPath = QStringLiteral("/home/ada/Inbox/very/long/folder/that/is/cut/in/the/middle/Drop");
        // Dated 60 seconds before the other trigger; the checks below expect it as the second row.
        const Trigger on(UuidText::generate(), "Inbox papers", "", f->prompt.id, true, folder,
                         QDateTime::currentDateTimeUtc().addSecs(-60));
        // The name is only spaces, which must be treated as no name: the row reads "Untitled
        // trigger, disabled".
        const Trigger off(UuidText::generate(), "  ", "", f->prompt.id, false, std::nullopt,
                          QDateTime::currentDateTimeUtc());
        QVERIFY(f->triggerRepository().saveTrigger(on));
        QVERIFY(f->triggerRepository().saveTrigger(off));

        PromptTriggersModel model(f->copy, f->library.pool(), f->appState);
        CardHost host(new PromptTriggersBlock(model), false);
        PromptTriggersBlock &block = *host.window.findChild<PromptTriggersBlock *>();
        // The block exists before the prompt is loaded and has nothing to list, so it hides
        // itself. Loading afterwards shows that it fills in from the model, going from hidden to
        // two rows.
        QVERIFY(block.isHidden());
        f->load();
        QCOMPARE(block.rows().size(), 2);
        QCOMPARE(block.countText(), QStringLiteral("2"));
        PromptTriggerRow *disabled = block.rows().at(0);
        QCOMPARE(disabled->accessibleName(), QStringLiteral("Untitled trigger, disabled"));
        QCOMPARE(disabled->accessibleDescription(), QStringLiteral("Opens the trigger editor"));
        QCOMPARE(disabled->toolTip(), QStringLiteral("Open trigger"));
        QCOMPARE(disabled->findChild<QWidget *>("triggerState")->property("symbolName").toString(),
                 QStringLiteral("bolt.slash"));

        // Rendering also lays the window out at 560 pixels, so the folder text read next has been
        // cut for a definite width. Both ends of the path must survive, which means the cut is in
        // the middle.
        render(host, "prompt-editor-triggers", 560);
        auto *folderText = block.rows().at(1)->findChild<ElidedLabel *>("triggerFolder");
        QVERIFY(folderText->shownText().startsWith("/home"));
        QVERIFY(folderText->shownText().endsWith("Drop"));

        // The click is sent to a corner of the row, so the row as a whole has to react and not
        // some control in its middle. It must select this trigger and also switch the sidebar to
        // the triggers.
        QTest::mouseClick(block.rows().at(1), Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(f->appState.selectedTriggerID(), on.id);
        QCOMPARE(f->appState.sidebarSelection().kind(), SidebarSection::Kind::triggers);
    }
};

// Supplies main() with a QApplication, which widgets need. The class is declared in a source file,
// so its generated meta-object code has to be included right after it.
QTEST_MAIN(tst_PromptEditorCards)
#include "tst_PromptEditorCards.moc"
