// The AI profiles screen's widgets offscreen over a real library: the list's rows and search, the
// editor's rows per backend and provider choice, the option rows with their warnings, the API
// section, the logo tiles, names for assistive technology, a live scheme switch, and renders.
#include "AIProfileLibraryFixture.h"
#include "AccessibleTree.h"
#include "ScreenParts.h"
#include "Views/AIProfiles/AIProfileDetailView.h"
#include "Views/AIProfiles/AIProfileEditorModel.h"
#include "Views/AIProfiles/AIProfileEditorView.h"
#include "Views/AIProfiles/AIProfileFormText.h"
#include "Views/AIProfiles/AIProfileListView.h"
#include "Views/AIProfiles/ProviderPicker.h"
#include "Views/Controls/EditableNameField.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/EmptyDetailView.h"
#include "Views/Controls/ListScreenHeader.h"
#include "Views/Controls/SwitchButton.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "support/LayoutAudit.h"
#include "support/ManualClock.h"
#include "support/PaintedTexts.h"
#include "support/ScreenshotRenderer.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Lists the texts a user would see in a row, in the order of the widget tree, which the expected
// lists follow. Badges are read from their object name: badge:CLI gives CLI, as the prefix is six
// characters long.
QStringList rowTexts(QWidget *row)
{
    QStringList texts;
    for (QWidget *child : row->findChildren<QWidget *>()) {
        // Asks about visibility relative to the row, so hidden parts are skipped whether or not
        // the row itself is on screen.
        if (!child->isVisibleTo(row))
            continue;
        if (auto *label = qobject_cast<QLabel *>(child))
            texts.append(label->text());
        else if (child->objectName().startsWith(u"badge:"))
            texts.append(child->objectName().mid(6));
        else if (auto *line = qobject_cast<ElidedLabel *>(child))
            texts.append(line->text());
    }
    return texts;
}

// What a screen reader names the control: its own name, or for a pop-up (whose name is its current
// item here) the label it is labelled by.
QString accessibleName(QWidget *widget)
{
    // Without an accessible interface the answer is an empty string, which the callers treat the
    // same as a control without a name.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return {};
    if (qobject_cast<QComboBox *>(widget)) {
        // Each relation is a pair of an interface and the kind of relation, so the label's name is
        // read from the pair's first part.
        const auto labels = face->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
    }
    return face->text(QAccessible::Name);
}

} // namespace

// The theme and the motion setting are shared by all tests of the class, while the library and
// clock are new for each one. A test that changes the scheme or turns motion on therefore sets it
// back to light and reduced, as initTestCase() left it.
class tst_AIProfileScreen : public QObject {
    Q_OBJECT

    Theme theme;
    Motion motion;
    std::unique_ptr<AIProfileLibraryFixture> f;
    std::unique_ptr<ManualClock> clock;

    // The two columns side by side, as the main window shows them.
    struct Screen {
        // Owns both columns as its children, so destroying the Screen destroys them too and the
        // two pointers below must not outlive it.
        QWidget window;
        AIProfileListView *list = nullptr;
        AIProfileDetailView *detail = nullptr;
    };
    // The returned screen must be gone before cleanup() resets the library, because the columns
    // are built on its model. Holding it in a local of the test does that.
    std::unique_ptr<Screen> openScreen(bool minified = false)
    {
        auto screen = std::make_unique<Screen>();
        auto *row = new QHBoxLayout(&screen->window);
        row->setContentsMargins(0, 0, 0, 0);
        screen->list = new AIProfileListView(f->model, minified, &screen->window);
        // With a fixed list width the detail column, which has the stretch, takes the rest of the
        // window.
        screen->list->setFixedWidth(300);
        screen->detail = new AIProfileDetailView(f->model, motion, *clock, &screen->window);
        row->addWidget(screen->list);
        row->addWidget(screen->detail, 1);
        screen->window.resize(1100, 760);
        screen->window.show();
        return screen;
    }

    // Saves twice because the fixture's store() call is given no model id, then reloads so that
    // the list shows the finished profile.
    AIProfile storedProfile(const QString &name, AIBackend backend, const StringDictionary &config = {},
                            const QString &model = {}, bool isDefault = false)
    {
        AIProfile profile = f->store(name, backend, isDefault, config);
        profile.model = model;
        (void)f->repository.saveProfile(profile);
        f->model.reload();
        return *f->stored(profile.id);
    }

    // Selecting the profile makes the detail column show its editor, so the pointer should be
    // fetched again after the selection or the profile changes.
    AIProfileEditorView *editorFor(Screen &screen, const AIProfile &profile)
    {
        f->model.setSelectedID(profile.id);
        return screen.detail->editor();
    }

private Q_SLOTS:
    void initTestCase()
    {
        theme.setScheme(ColorScheme::light);
        // The disclosure opens at once; one test below watches it animate.
        motion.setReduceMotion(true);
    }
    void init()
    {
        f = std::make_unique<AIProfileLibraryFixture>();
        clock = std::make_unique<ManualClock>();
    }
    void cleanup()
    {
        f.reset();
        clock.reset();
    }

    void anEmptyLibraryShowsTheNewRowAndTheEmptyState()
    {
        auto screen = openScreen();
        // The New Profile row is an item of the list's model, so an empty library has one row and
        // the first profile sits at index 1.
        QCOMPARE(screen->list->listView()->model()->rowCount(), 1);
        QVERIFY(screen->list->newProfileRow());
        // The line about no matches belongs to a search, so an empty library must not show it.
        QVERIFY(!screen->list->noMatchLabel());
        QVERIFY(!screen->detail->editor());
        QCOMPARE(screen->detail->emptyView()->icon(), u"cpu"_s);
        QCOMPARE(screen->list->header()->titleLeadingSpace(), 0);
        // A second, minified screen is built just for this comparison and goes away with it.
        QCOMPARE(openScreen(true)->list->header()->titleLeadingSpace(),
                 ListScreenHeader::minifiedLeadingSpace);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(screen->window).isEmpty());
    }

    void searchShowsMatchesOrItsLine()
    {
        storedProfile(u"Main"_s, AIBackend::claudeCLI);
        storedProfile(u"Remote"_s, AIBackend::openAICompatibleAPI);
        auto screen = openScreen();
        QVERIFY(!screen->list->header()->clearButton()->isVisibleTo(screen->list));

        QTest::keyClicks(screen->list->header()->searchField(), u"zzz"_s);
        // The New Profile row is not among the profile rows, so a search without matches leaves
        // none here.
        QCOMPARE(screen->list->profileRows().size(), 0);
        QVERIFY(screen->list->noMatchLabel());
        QCOMPARE(screen->list->noMatchLabel()->text(), u"No AI profiles match your search."_s);

        // Blanks do not filter, so both profiles come back, but the field is not empty and the
        // clear button stays.
        f->model.setSearchQuery(u"   "_s);
        QCOMPARE(screen->list->profileRows().size(), 2);
        QVERIFY(!screen->list->noMatchLabel());
        QVERIFY(screen->list->header()->clearButton()->isVisibleTo(screen->list));
        QTest::mouseClick(screen->list->header()->clearButton(), Qt::LeftButton);
        // The click has to reach the model's query, not merely the text in the field.
        QVERIFY(f->model.searchQuery().isEmpty());
    }

    void rowsShowProviderBadgesAndTrouble()
    {
        storedProfile(u"Main"_s, AIBackend::claudeCLI, {}, u"claude-opus"_s, true);
        const AIProfile remote = storedProfile(u"Remote"_s, AIBackend::openAICompatibleAPI);
        // The mouse event goes to the viewport because visualRect() answers in the viewport's
        // coordinates.
        auto screen = openScreen();
        // A new profile: its provider is not chosen yet.
        QTest::mouseClick(
            screen->list->listView()->viewport(), Qt::LeftButton, {},
            screen->list->listView()->visualRect(screen->list->listView()->model()->index(0, 0)).center());
        QCOMPARE(f->model.profiles().size(), 3);
        // An API profile without a key cannot run; the check says why.
        f->availability.refresh(remote);
        // The check finishes later, through the event loop, so its result has to be waited for.
        QTRY_VERIFY(f->availability.status(remote.id).isUnavailable());
        // Takes the message from the service, so the row is checked for showing that same text,
        // whatever its wording.
        const QString trouble = f->availability.status(remote.id).message;

        const QList<QWidget *> rows = screen->list->profileRows();
        QCOMPARE(rows.size(), 3);
        // The second line joins the provider with the model in brackets; the badges for the kind
        // and for the default follow it.
        QCOMPARE(rowTexts(rows.at(0)),
                 (QStringList{u"Main"_s, u"Claude CLI [claude-opus]"_s, u"CLI"_s, u"Default"_s}));
        // Until a provider is picked the row shows neither a badge nor a backend's name.
        QCOMPARE(rowTexts(rows.at(1)), (QStringList{u"New Profile"_s, u"Select your provider"_s}));
        QCOMPARE(rowTexts(rows.at(2)),
                 (QStringList{u"Remote"_s, u"OpenAI-compatible API"_s, u"API"_s, trouble}));
        // Item 3 is the profile at position 2 of the profile rows, as item 0 is the New Profile
        // row.
        const QModelIndex remoteItem = screen->list->listView()->model()->index(3, 0);
        // A screen reader gets the row as one sentence: the visible texts in the same order,
        // joined by commas, with the trouble at the end.
        QCOMPARE(remoteItem.data(Qt::AccessibleTextRole).toString(),
                 u"Remote, OpenAI-compatible API, API, "_s + trouble);
        QCOMPARE(remoteItem.data(Qt::AccessibleDescriptionRole).toString(), u"Opens the AI profile editor"_s);
        // The new profile is selected and its editor shows.
        QVERIFY(screen->detail->editor());
        QCOMPARE(screen->detail->editor()->model()->profile().name, u"New Profile"_s);
    }

    // Every text of every row kind reads at 4.5:1, selected (on the accent) or not, in both schemes:
    // a profile with badges, one whose provider cannot run, one with no provider yet.
    void everyRowReadsSelectedOrNot_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void everyRowReadsSelectedOrNot()
    {
        QFETCH(ColorScheme, scheme);
        storedProfile(u"Main"_s, AIBackend::claudeCLI, {}, u"claude-opus"_s, true);
        const AIProfile remote = storedProfile(u"Remote"_s, AIBackend::openAICompatibleAPI);
        f->model.createProfile();
        f->availability.refresh(remote);
        // The row for a provider that cannot run shows its message once the check has ended, so
        // the screen is opened after that.
        QTRY_VERIFY(f->availability.status(remote.id).isUnavailable());
        theme.setScheme(scheme);
        auto screen = openScreen();
        QListView *list = screen->list->listView();
        // The New Profile row and three profiles, so every kind of row named above is measured.
        QCOMPARE(list->model()->rowCount(), 4);
        const QStringList findings = lowContrastRows(*list);
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(u"\n"_s)));
        ScreenshotRenderer::render(screen->window, u"ai-profiles-selected-row"_s, QSize(1100, 680), theme);
        // Back to light, since the theme is shared with the tests that follow.
        theme.setScheme(ColorScheme::light);
    }

    void aNewProfileShowsOnlyTheProviderRow()
    {
        f->model.createProfile();
        auto screen = openScreen();
        AIProfileEditorView *editor = screen->detail->editor();
        QVERIFY(editor);
        // Before a provider is chosen the form keeps back the model, limits and settings rows,
        // which depend on the backend.
        QCOMPARE(editor->visibleLines(), (QStringList{u"section: Profile"_s, u"Provider & Tool"_s}));
        QCOMPARE(editor->providerButton()->findChild<BackendDropdownLabel *>()->title(),
                 u"Select your provider"_s);
        // The library's sole profile shows Default here, where one that is not the default offers
        // Make Default.
        QCOMPARE(editor->makeDefaultButton()->accessibleName(), u"Default"_s);

        // Returns while the menu is still open, which lets the test look at the entries and send
        // keys to it.
        editor->openProviderMenu();
        auto *menu = editor->findChild<QMenu *>(u"providerMenu"_s);
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 5);
        // The new profile does hold a backend value, yet no entry may look chosen before the user
        // picks one.
        for (QAction *action : menu->actions())
            QVERIFY(!action->isChecked());
        // The keyboard picks Codex: down once from Claude, then Return.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_COMPARE(editor->model()->edited().backend, AIBackend::codexCLI);
        QCOMPARE(editor->providerButton()->findChild<BackendDropdownLabel *>()->title(), u"Codex"_s);
        // The choice brings the rows of the chosen backend into the same form.
        QVERIFY(editor->visibleLines().contains(u"Model"_s));
    }

    // The lines are compared in full and in order. Headings, captions and warnings carry a prefix,
    // and a plain line is a row's label, so a row that moves, appears or vanishes fails the test.
    void theRowsOfEachBackend_data()
    {
        QTest::addColumn<AIBackend>("backend");
        QTest::addColumn<QStringList>("lines");
        // The parts the backends share are written once; the limits come right after the head for
        // the command line tools, but after the API section for the API.
        const QStringList head{u"section: Profile"_s, u"Provider & Tool"_s, u"Model"_s};
        const QStringList limits{u"section: Run limits"_s, u"Timeout seconds"_s};
        const QStringList cliHead{u"section: CLI settings"_s, u"Session ID"_s, u"Change Directory"_s,
                                  u"Executable Path (optional)"_s};
        const QString listCaption =
            u"caption: List fields accept spaces or commas. Quote values that contain spaces."_s;
        QTest::newRow("claude")
            << AIBackend::claudeCLI
            << head + limits +
                   QStringList{
                       u"caption: Blank uses the larger of the global timeout and the Claude CLI backend default."_s} +
                   cliHead +
                   QStringList{
                       u"Verbose output"_s,
                       u"Skip permissions"_s,
                       u"warning: Skips Claude Code permission prompts by passing `--dangerously-skip-permissions`. Use carefully."_s,
                       u"Effort"_s,
                       u"Add directory"_s,
                       u"Agent"_s,
                       u"Agents JSON"_s,
                       u"Allowed tools"_s,
                       u"Tools"_s,
                       u"Disallowed tools"_s,
                       u"Max budget USD"_s,
                       listCaption,
                       u"Additional flags"_s,
                       u"section: System prompt"_s};
        QTest::newRow("codex")
            << AIBackend::codexCLI
            << head + limits +
                   QStringList{
                       u"caption: Blank uses the larger of the global timeout and the Codex CLI backend default."_s} +
                   cliHead +
                   QStringList{u"Skip git check"_s, u"Full auto"_s,        u"Bypass approvals"_s,
                               u"Profile"_s,        u"Additional flags"_s, u"section: System prompt"_s};
        // The API has no executable or directory rows, and its Session ID sits in a section of its
        // own with a caption about how it is sent.
        QTest::newRow("api")
            << AIBackend::openAICompatibleAPI
            << head +
                   QStringList{u"section: API"_s, u"Base URL"_s, u"Custom URL"_s, u"API Key Env Var"_s,
                               u"API Key"_s} +
                   limits +
                   QStringList{
                       u"caption: Blank uses the larger of the global timeout and the OpenAI-compatible API backend default."_s,
                       u"section: API settings"_s,
                       u"Session ID"_s,
                       u"caption: Sent as the Chat Completions `user` field for OpenAI-compatible API profiles."_s,
                       u"Temperature"_s,
                       u"Max tokens"_s,
                       u"section: System prompt"_s};
    }

    // The flag is stored as YES in capitals with a space in front, and the warning is still
    // expected for Claude, so reading a flag must ignore both. The other backends get the same
    // entry and must not show it.
    void theRowsOfEachBackend()
    {
        QFETCH(AIBackend, backend);
        QFETCH(QStringList, lines);
        // Claude's skip-permissions flag on, so its warning shows right under its switch.
        const AIProfile work =
            storedProfile(u"Work"_s, backend, {{u"claude.dangerouslySkipPermissions"_s, u" YES"_s}},
                          backend == AIBackend::claudeCLI ? u"claude-opus"_s : QString());
        auto screen = openScreen();
        AIProfileEditorView *editor = editorFor(*screen, work);
        // Motion is reduced, so the rows are there as soon as the click returns and no wait is
        // needed.
        QTest::mouseClick(editor->advancedButton(), Qt::LeftButton);
        QVERIFY(editor->model()->advancedExpanded());
        QStringList shown = editor->visibleLines();
        // The Model ID row depends on the model and not on the backend: it goes with a custom one.
        // Claude is given a listed model and the others an empty one, so the row is taken out
        // before comparing.
        shown.removeAll(u"Model ID"_s);
        QCOMPARE(shown, lines);
        // The example path in the empty field is the same for both command line backends tested
        // here.
        if (isCLI(backend))
            QCOMPARE(qobject_cast<QLineEdit *>(editor->control(u"Executable Path (optional)"_s))
                         ->placeholderText(),
                     u"/usr/local/bin/claude"_s);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*editor).isEmpty());
    }

    void aSwitchStoresAtOnceAndItsWarningFollows()
    {
        const AIProfile work = storedProfile(u"Work"_s, AIBackend::geminiCLI);
        auto screen = openScreen();
        AIProfileEditorView *editor = editorFor(*screen, work);
        editor->model()->setAdvancedExpanded(true);
        const QString warning =
            u"warning: Uses Gemini CLI `--approval-mode yolo` to auto-approve tool calls."_s;
        // Checked first, so that the warning's arrival after the key press is known to come from
        // the switch.
        QVERIFY(!editor->visibleLines().contains(warning));
        auto *toggle = qobject_cast<SwitchButton *>(editor->control(u"Auto-approve"_s));
        QVERIFY(toggle);
        QCOMPARE(toggle->accessibleName(), u"Auto-approve"_s);
        QCOMPARE(toggle->toolTip(),
                 u"Auto-approves Gemini tool calls. Use only when you trust the prompt and workspace."_s);
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        // The clock has not moved, so the switch stores its value by itself and does not wait out
        // the delay that typing has.
        QCOMPARE(f->stored(work.id)->config.value(u"gemini.autoApproveTools"_s), u"true"_s);
        const QStringList lines = editor->visibleLines();
        // The position counts: the warning has to be the very next line after its switch.
        QCOMPARE(lines.at(lines.indexOf(u"Auto-approve"_s) + 1), warning);
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(!editor->visibleLines().contains(warning));
        // A row without help: no tooltip on its label, no hint.
        QCOMPARE(editor->row(u"Debug mode"_s)->accessibleDescription(), QString());
        QCOMPARE(
            editor->row(u"Sandbox mode"_s)->accessibleDescription(),
            u"Sandbox configuration for Gemini CLI. Use stricter sandboxing for untrusted workspaces."_s);
    }

    // The stored debug is not one of the picker's own values. It must be shown as it is, and
    // saving some other field must not replace it with the nearest choice.
    void anUnmatchedPickerValueIsShownAndKept()
    {
        const AIProfile work =
            storedProfile(u"Work"_s, AIBackend::opencodeCLI, {{u"opencode.logLevel"_s, u"debug"_s}});
        auto screen = openScreen();
        AIProfileEditorView *editor = editorFor(*screen, work);
        editor->model()->setAdvancedExpanded(true);
        auto *picker = qobject_cast<QComboBox *>(editor->control(u"Log level"_s));
        QVERIFY(picker);
        QCOMPARE(picker->currentText(), u"debug"_s);
        editor->model()->edit([](AIProfile &p) { p.name = u"Work 2"_s; });
        clock->advance(AIProfileEditorModel::saveDelayMilliseconds);
        QCOMPARE(f->stored(work.id)->name, u"Work 2"_s);
        QCOMPARE(f->stored(work.id)->config.value(u"opencode.logLevel"_s), u"debug"_s);
        picker->setFocus();
        // Home moves to the picker's first entry, which stands for no value; a missing entry and
        // an empty one read the same here.
        QTest::keyClick(picker, Qt::Key_Home);
        QCOMPARE(editor->model()->edited().config.value(u"opencode.logLevel"_s), QString());
    }

    void theAPISection()
    {
        const AIProfile remote = storedProfile(u"Remote"_s, AIBackend::openAICompatibleAPI,
                                               {{u"baseURL"_s, u"https://my.host/v1"_s}});
        auto screen = openScreen();
        AIProfileEditorView *editor = editorFor(*screen, remote);
        auto *baseURL = qobject_cast<QComboBox *>(editor->control(u"Base URL"_s));
        QCOMPARE(baseURL->count(), 4); // two presets, divider, Custom
        // An address that is none of the presets selects Custom and brings up the row with the
        // address in it.
        QCOMPARE(baseURL->currentText(), u"Custom"_s);
        QCOMPARE(qobject_cast<QLineEdit *>(editor->control(u"Custom URL"_s))->accessibleName(),
                 u"Custom Base URL"_s);
        // Merely opening the editor must not write a preset over the user's own address.
        QCOMPARE(f->stored(remote.id)->config.value(u"baseURL"_s), u"https://my.host/v1"_s);

        // Typing a preset's address selects it and the custom row goes.
        auto *custom = qobject_cast<QLineEdit *>(editor->control(u"Custom URL"_s));
        custom->selectAll();
        // The keys arrive one by one, so the field passes through many partial addresses that
        // match no preset; the last character completes the local one.
        QTest::keyClicks(custom, u"http://127.0.0.1:1234/v1"_s);
        QCOMPARE(baseURL->currentData().toString(), u"local"_s);
        // The row is gone from the form, so the pointer to its field is not used beyond this
        // point.
        QVERIFY(!editor->control(u"Custom URL"_s));

        // A key is stored on leaving the field, not while typing.
        auto *key = qobject_cast<QLineEdit *>(editor->control(u"API Key"_s));
        key->setFocus();
        QTest::keyClicks(key, u"sk-abc"_s);
        // Well past the save delay, so a key that was handled like other text would have been
        // stored by now.
        clock->advance(1000);
        QVERIFY(!f->stored(remote.id)->config.contains(u"apiKey"_s));
        QVERIFY(!f->stored(remote.id)->config.contains(u"apiKeyRef"_s));
        QTest::keyClick(key, Qt::Key_Return);
        clock->advance(AIProfileEditorModel::saveDelayMilliseconds);
        // What the profile keeps is a reference to the key. The key's own text appears in neither
        // the buffer's apiKey entry nor the field once Return is pressed.
        QVERIFY(f->stored(remote.id)->config.contains(u"apiKeyRef"_s));
        QCOMPARE(key->text(), QString());
        QCOMPARE(editor->model()->edited().config.contains(u"apiKey"_s), false);
        auto *overlay = key->findChild<QLabel *>();
        // A label laid over the emptied field says that a key is stored; the placeholder is blank
        // so that the two texts do not cover each other.
        QVERIFY(overlay && overlay->isVisibleTo(key));
        QCOMPARE(overlay->text(), u"** Stored in Keychain **"_s);
        QCOMPARE(key->placeholderText(), QString());
        ScreenshotRenderer::render(screen->window, u"ai-profiles-api-stored-key"_s, QSize(1100, 760), theme);
    }

    // The inset is 18 percent of the tile but at least 3. For 52 that is 9.36, leaving 52 - 18.72
    // = 33.28; for 10 it would be 1.8, so 3 applies and 4 is left. The wide image keeps its shape:
    // 33.28 by 16.64, centred at y = (52 - 16.64) / 2 = 17.68.
    void logoTilesFitInsideTheirInset_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QRectF>("drawn");
        QTest::newRow("52 square") << 52.0 << QSizeF(100, 100) << QRectF(9.36, 9.36, 33.28, 33.28);
        QTest::newRow("27 square") << 27.0 << QSizeF(64, 64) << QRectF(4.86, 4.86, 17.28, 17.28);
        QTest::newRow("10 minimum inset") << 10.0 << QSizeF(8, 8) << QRectF(3, 3, 4, 4);
        QTest::newRow("52 wide") << 52.0 << QSizeF(200, 100) << QRectF(9.36, 17.68, 33.28, 16.64);
    }

    void logoTilesFitInsideTheirInset()
    {
        QFETCH(qreal, size);
        QFETCH(QSizeF, image);
        QFETCH(QRectF, drawn);
        const QRectF rect = BackendLogoView::logoRect(size, image);
        // The sizes are fractions, so they are compared within a small tolerance, and the message
        // prints the rectangle that was computed.
        QVERIFY2(
            qAbs(rect.x() - drawn.x()) < 1e-6 && qAbs(rect.y() - drawn.y()) < 1e-6 &&
                qAbs(rect.width() - drawn.width()) < 1e-6 && qAbs(rect.height() - drawn.height()) < 1e-6,
            qPrintable(u"%1,%2 %3x%4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
    }

    void withoutLogosEveryBackendShowsItsCube()
    {
        const QList<std::pair<AIBackend, ThemeColor>> expected{
            {AIBackend::claudeCLI, ThemeColor::orange},
            {AIBackend::codexCLI, ThemeColor::green},
            {AIBackend::geminiCLI, ThemeColor::blue},
            {AIBackend::opencodeCLI, ThemeColor::purple},
            {AIBackend::openAICompatibleAPI, ThemeColor::teal}};
        for (const auto &[backend, color] : expected) {
            // The lookup answers with no image for each backend, which forces the fallback without
            // touching real logo files.
            BackendLogoView tile(backend, 52, nullptr, [](AIBackend) { return std::optional<QImage>(); });
            QVERIFY(tile.showsFallback());
            QCOMPARE(BackendLogoView::fallbackColor(backend), color);
            const QImage shot = tile.grab().toImage();
            // The grabbed image is measured in device pixels, so the expected 52 by 52 is scaled
            // by the tile's pixel ratio.
            QCOMPARE(shot.size(), QSize(52, 52) * tile.devicePixelRatio());
        }
        // Guards against one fixed teal being used for both schemes.
        QVERIFY(Theme::color(ColorScheme::light, ThemeColor::teal) !=
                Theme::color(ColorScheme::dark, ThemeColor::teal));
    }

    void controlsHaveNamesAndTheSchemeSwitchKeepsTheEdit()
    {
        const AIProfile work = storedProfile(u"Work"_s, AIBackend::claudeCLI, {}, u"claude-opus"_s);
        // Puts a row with a trouble message into the list, so that the audit of the whole
        // accessible tree covers that text as well.
        const AIProfile broken = storedProfile(u"Broken"_s, AIBackend::openAICompatibleAPI);
        f->availability.refresh(broken);
        QTRY_VERIFY(f->availability.status(broken.id).isUnavailable());
        auto screen = openScreen();
        AIProfileEditorView *editor = editorFor(*screen, work);
        QTest::mouseClick(editor->advancedButton(), Qt::LeftButton);
        // The name field has two parts, an editor and a button. The button's name includes the
        // current value, so a reader says which profile it is.
        QCOMPARE(accessibleName(editor->nameField()->editor()), u"Profile name"_s);
        QCOMPARE(accessibleName(editor->nameField()->nameButton()), u"Profile name: Work"_s);
        QCOMPARE(accessibleName(editor->providerButton()), u"Provider & Tool"_s);
        QCOMPARE(accessibleName(editor->control(u"Model"_s)), u"Model"_s);
        QCOMPARE(accessibleName(editor->makeDefaultButton()), u"Make Default"_s);
        QCOMPARE(accessibleName(editor->deleteButton()), u"Delete AI profile"_s);
        QCOMPARE(accessibleName(editor->control(u"Verbose output"_s)), u"Verbose output"_s);
        QCOMPARE(accessibleName(screen->list->header()->searchField()), u"Search AI profiles"_s);
        QAccessibleInterface *disclosure = QAccessible::queryAccessibleInterface(editor->advancedButton());
        // The state is given as a value and the description says what pressing would do, so the
        // two must change together.
        QCOMPARE(disclosure->text(QAccessible::Value), u"Expanded"_s);
        QCOMPARE(disclosure->text(QAccessible::Description), u"Collapse advanced settings"_s);
        // The button must be announced as something that expands, not as a check box.
        QVERIFY(disclosure->state().expandable && disclosure->state().expanded &&
                !disclosure->state().checkable);
        // The chosen provider is read with the picker, not only drawn in it.
        QCOMPARE(
            QAccessible::queryAccessibleInterface(editor->providerButton())->text(QAccessible::Description),
            AIProfileFormText::providerLabelTitle(AIBackend::claudeCLI));
        // Every focusable control of the editor has a name.
        for (QWidget *widget : editor->findChildren<QWidget *>())
            if (widget->isVisibleTo(editor) && widget->focusPolicy() & Qt::TabFocus)
                QVERIFY2(!accessibleName(widget).isEmpty(), widget->metaObject()->className());
        // Looks over the whole window, list included, where the loop above covers the editor's
        // focusable controls.
        const QStringList faults = AccessibleTree::faults(&screen->window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

        editor->model()->edit([](AIProfile &p) { p.name = u"Work, pending"_s; });
        QVERIFY(editor->model()->isSaveScheduled());
        // Changing the scheme restyles the open editor. Had it been rebuilt, the pending name, its
        // scheduled save and the open disclosure would be lost.
        theme.setScheme(ColorScheme::dark);
        QVERIFY(editor->model()->isSaveScheduled());
        QCOMPARE(editor->model()->edited().name, u"Work, pending"_s);
        QVERIFY(editor->model()->advancedExpanded());
        theme.setScheme(ColorScheme::light);
        ScreenshotRenderer::render(screen->window, u"ai-profiles-claude-advanced"_s, QSize(1100, 1100),
                                   theme);
        // The clock has stood still since the edit, so this is the moment the pending save runs,
        // scheme switches and render included.
        clock->advance(AIProfileEditorModel::saveDelayMilliseconds);
        QCOMPARE(f->stored(work.id)->name, u"Work, pending"_s);
    }

    // A value the tool would read as an option is named beside the settings before any run.
    void aRefusedSettingIsShownBesideTheSettings()
    {
        // The value is in storage before the editor opens, so the note has to appear on loading
        // and not just in answer to typing.
        const AIProfile work = storedProfile(
            u"Work"_s, AIBackend::claudeCLI,
            {{u"claude.disallowedTools"_s, u"WebFetch --dangerously-skip-permissions"_s}}, u"claude-opus"_s);
        auto screen = openScreen();
        AIProfileEditorView *editor = editorFor(*screen, work);
        QTest::mouseClick(editor->advancedButton(), Qt::LeftButton);
        auto *note = editor->findChild<QWidget *>(u"settingNote"_s);
        QVERIFY(note);
        QVERIFY(note->isVisibleTo(editor));
        auto *text = note->findChild<QLabel *>();
        QVERIFY(text->text().contains(u"claude.disallowedTools"_s));
        ScreenshotRenderer::render(screen->window, u"ai-profiles-refused-setting"_s, QSize(1100, 680), theme);

        editor->model()->edit(
            [](AIProfile &p) { p.config.insert(u"claude.disallowedTools"_s, u"WebFetch"_s); });
        // The same note widget is hidden once the value is acceptable; it takes the edit alone,
        // without a save.
        QVERIFY(!note->isVisibleTo(editor));
    }

    // Everything works by key: Tab walks the list and then the editor from top to bottom over
    // named, visible stops and leaves the system prompt; Alt+N, Alt+D and Ctrl+Delete act.
    void theScreenWorksFromTheKeyboard()
    {
        // Home holds the default, so Work can be given it later and Home seen to lose it.
        const AIProfile home = storedProfile(u"Home"_s, AIBackend::claudeCLI, {}, {}, true);
        const AIProfile work = storedProfile(u"Work"_s, AIBackend::claudeCLI, {}, u"claude-opus"_s);
        auto screen = openScreen();
        AIProfileEditorView *editor = editorFor(*screen, work);
        // Focus is tracked for the active window, so the window has to be exposed and activated
        // before focusWidget() can be relied on.
        QVERIFY(QTest::qWaitForWindowExposed(&screen->window));
        screen->window.activateWindow();
        // The disclosure opens by Return, as every focused button; the walk then covers its rows.
        editor->advancedButton()->setFocus();
        QTest::keyClick(editor->advancedButton(), Qt::Key_Return);
        QVERIFY(editor->model()->advancedExpanded());
        screen->list->header()->searchField()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), screen->list->header()->searchField());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The search is empty, so its hidden clear button is no stop, and the list takes a single
        // Tab however many rows it has.
        QCOMPARE(QApplication::focusWidget(), screen->list->listView());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(editor->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget(), editor->nameField()->nameButton());
        int lastY = -1;
        QStringList walked;
        QWidget *systemPrompt = nullptr;
        // The walk ends when the focus leaves the editor; the limit of 60 stops it if Tab should
        // go round inside the editor forever.
        for (int stop = 0; stop < 60; ++stop) {
            QWidget *focus = QApplication::focusWidget();
            if (!editor->isAncestorOf(focus))
                break;
            QVERIFY2(focus->isVisible() && focus->isEnabled(), focus->metaObject()->className());
            // A control may hand its focus to an inner widget without a name, in which case the
            // parent's name counts.
            QVERIFY2(!accessibleName(focus).isEmpty() || !accessibleName(focus->parentWidget()).isEmpty(),
                     focus->metaObject()->className());
            // Rows follow each other down the page; buttons of one row share its line.
            const int y = focus->mapTo(editor, QPoint(0, 0)).y();
            // Allows for controls of one line that differ a little in height. With the last stop
            // at 120 the next may start at 116, as 116 + 4 reaches 120, but 115 fails.
            QVERIFY2(y + 4 >= lastY, qPrintable(walked.join(u", ") + u" then "_s + accessibleName(focus)));
            lastY = y;
            walked.append(accessibleName(focus));
            if (qobject_cast<QPlainTextEdit *>(focus))
                systemPrompt = focus;
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QVERIFY2(walked.contains(u"Provider & Tool"_s), qPrintable(walked.join(u", ")));
        QVERIFY2(walked.contains(u"Model"_s), qPrintable(walked.join(u", ")));
        // The multi-line system prompt is no trap: Tab left it for the next control.
        QVERIFY(systemPrompt);
        QVERIFY(QApplication::focusWidget() != systemPrompt);

        // Make Default by its mnemonic, then delete asks first, then a new profile by Alt+N.
        editor->nameField()->setFocus();
        // The focus is inside the editor at this point, and the mnemonic has to work from there
        // without the button being focused.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
        QTRY_VERIFY(f->stored(work.id)->isDefault);
        QVERIFY(!f->stored(home.id)->isDefault);
        // Fetched again because the profile has just been stored and the detail column may show a
        // new editor.
        editor = screen->detail->editor();
        editor->nameField()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(f->model.pendingDeletion().has_value());
        // The key merely asks: the profile stays in storage as long as the pending deletion is not
        // carried out.
        QVERIFY(f->stored(work.id));
        screen->list->listView()->setFocus();
        const qsizetype before = f->model.profiles().size();
        // Sent to the list, so the shortcut has to work there too and not just from the New
        // Profile row.
        QTest::keyClick(screen->list->listView(), Qt::Key_N, Qt::AltModifier);
        QCOMPARE(f->model.profiles().size(), before + 1);
    }

    void theFactoryBuildsTheRealScreenOverTheRealModel()
    {
        ScreenParts parts(f->library);
        parts.use.profiles = &f->model;
        parts.use.motion = &motion;
        const ScreenFactory factory = parts.screens();
        // No parent is given, so the test owns both widgets and frees them through the smart
        // pointers.
        std::unique_ptr<QWidget> list(factory.aiProfileList());
        std::unique_ptr<QWidget> detail(factory.aiProfileDetail());
        QVERIFY(qobject_cast<AIProfileListView *>(list.get()));
        QVERIFY(qobject_cast<AIProfileDetailView *>(detail.get()));
        auto *ghost = list->findChild<NewAIProfileGhostRow *>();
        QVERIFY(ghost);
        // The guided tour finds the row through this property, so the real row has to carry the
        // mark.
        QCOMPARE(ghost->property(guidedDemoTargetProperty),
                 QVariant(rawValue(GuidedDemoTarget::newAIProfileButton)));
    }

    void theDisclosureAnimatesUnlessMotionIsReduced()
    {
        const AIProfile work = storedProfile(u"Work"_s, AIBackend::claudeCLI);
        auto screen = openScreen();
        AIProfileEditorView *editor = editorFor(*screen, work);
        // Motion goes on after the screen is built, so the disclosure has to ask for the setting
        // when it is pressed.
        motion.setReduceMotion(false);
        QTest::keyClick(editor->advancedButton(), Qt::Key_Return);
        QVERIFY(editor->model()->advancedExpanded());
        QTRY_VERIFY(editor->advancedContent()->isVisibleTo(editor));
        // The animation works by limiting the height. At its end the limit must be back at Qt's
        // value for none, or rows that appear later would be cut off.
        QTRY_COMPARE(editor->advancedContent()->maximumHeight(), QWIDGETSIZE_MAX);
        // Serves this test's second half and also restores the shared setting for the tests after
        // it.
        motion.setReduceMotion(true);
        QTest::keyClick(editor->advancedButton(), Qt::Key_Return);
        // Checked without waiting: with reduced motion the content is hidden by the time the key
        // press returns.
        QVERIFY(!editor->advancedContent()->isVisibleTo(editor));
    }

    // The list and detail columns of the smallest window: the provider card, the model and every
    // other text whole or cut with an ellipsis and a tooltip, nothing drawn over anything else.
    void theSmallestWindowCutsNoTextAndOverlapsNothing()
    {
        storedProfile(u"Main"_s, AIBackend::claudeCLI, {}, u"claude-opus-4-1"_s, true);
        // The first pass shows a profile with a provider and a long model name, the second a new
        // one that still asks for its provider.
        for (const bool chosen : {true, false}) {
            auto screen = openScreen();
            // The window less the sidebar and the dividers; the list at its default width.
            screen->list->setFixedWidth(400);
            // Comes to 858 pixels, of which the list takes 400, so at most 458 are left for the
            // detail column.
            screen->window.resize(1100 - 240 - 2, 680);
            if (chosen)
                editorFor(*screen, f->model.profiles().first());
            else
                f->model.createProfile();
            // Lets the pending layout work run, so that the audits measure final sizes.
            QCoreApplication::processEvents();
            VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::clippedTexts(screen->window));
            VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::overlappingSiblings(*screen->detail));
            // The provider card's texts whole, on more lines where they must.
            VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::cutTexts(*screen->detail->editor()->providerButton()));
            for (const QString &name : {u"providerLabelTitle"_s, u"providerLabelSubtitle"_s}) {
                ElidedLabel *label = nullptr;
                // Several labels may share the name, so the one that is shown in the window is
                // picked.
                for (ElidedLabel *candidate : screen->detail->findChildren<ElidedLabel *>(name))
                    if (candidate->isVisibleTo(&screen->window))
                        label = candidate;
                QVERIFY(label);
                if (!label->isTruncated(label->width()))
                    continue;
                // A cut text has to be readable in full somewhere, and the tooltip is that place.
                QCOMPARE(label->toolTip(), label->text());
                const QString shown = label->shownText();
                if (label->hasHeightForWidth()) // a wrapped label holds its whole text
                    continue;
                // A cut must fall between words. The shown text ends in the ellipsis, so its
                // length less one is the index of the first dropped character: for Claude and an
                // ellipsis the length is 7, and the character at 6 has to be the space.
                QVERIFY2(label->text().at(shown.size() - 1) == u' ', qPrintable(shown));
            }
            ScreenshotRenderer::render(screen->window,
                                       chosen ? u"smallest-window-ai-profile"_s
                                              : u"smallest-window-ai-profile-new"_s,
                                       QSize(1100 - 240 - 2, 680), theme);
        }
    }

    void aNewProfileRender()
    {
        storedProfile(u"Main"_s, AIBackend::claudeCLI, {}, u"claude-opus"_s, true);
        auto screen = openScreen();
        // Created with the screen already open, so the editor has to appear in answer to the
        // model's change.
        f->model.createProfile();
        const ScreenshotRenderer::Shots shots =
            ScreenshotRenderer::render(screen->window, u"ai-profiles-new-profile"_s, QSize(1100, 600), theme);
        // The new profile's editor is on screen, asking for its provider, readable in both schemes.
        AIProfileEditorView *editor = screen->detail->editor();
        QVERIFY(editor);
        QWidget *provider = editor->providerButton();
        // Translated to the window's coordinates, because the shots are of the whole window.
        const QRect area(provider->mapTo(&screen->window, QPoint(0, 0)), provider->size());
        // The picker has to lie inside the picture, or the pixel checks below would look at
        // nothing.
        QVERIFY(QRect(QPoint(0, 0), QSize(1100, 600)).contains(area));
        for (const QImage &shot : {shots.light, shots.dark}) {
            QVERIFY(!shot.isNull());
            QVERIFY(ScreenshotRenderer::inkContrast(shot, area) > 0.4);
        }
        // Compares one background pixel of the picker between the shots, which shows that the
        // scheme really changed from one to the other.
        QVERIFY(shots.light.pixelColor(area.topLeft()).lightness() >
                shots.dark.pixelColor(area.topLeft()).lightness());
    }
};

// Widgets need the full application object, unlike the editor model's test, which runs without
// one.
QTEST_MAIN(tst_AIProfileScreen)
#include "tst_AIProfileScreen.moc"
