// The Getting Started tour in the real main window over the service graph on a seeded library file
// and an empty user-defaults store: every step done on the real screens, the tour's run through
// the execution service and a small fake claude tool as a real child process, and what the next
// launch over the same store does after a finished, skipped or failed tour.
#include "Backends/ScratchLogin.h"
#include "Services/Settings/SettingsValues.h"
#include "Services/Shell/AppState.h"
#include "Storage/PromptRepository.h"
#include "Storage/RunRepository.h"
#include "Views/AIProfiles/AIProfileEditorModel.h"
#include "Views/AIProfiles/AIProfileEditorView.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "Views/Contracts/AIProfileViewModelInterface.h"
#include "Views/Controls/EditableNameField.h"
#include "Views/Editing/HeaderButtons.h"
#include "Views/GuidedDemo/GuidedDemoCompletionView.h"
#include "Views/GuidedDemo/GuidedDemoInstructionCard.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/GuidedDemo/GuidedDemoOverlay.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/ProjectSheet/ProjectDetailsSheet.h"
#include "Views/PromptEditor/PromptDetailView.h"
#include "Views/PromptEditor/PromptEditorController.h"
#include "Views/PromptEditor/PromptEditorHeader.h"
#include "Views/PromptEditor/PromptTextBlock.h"
#include "Views/RunHistory/RunHistoryListView.h"
#include "Views/RunHistory/RunHistoryTableModel.h"
#include "Views/Sidebar/SidebarView.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScreenshotRenderer.h"

#include "MainWindowGraph.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QTemporaryDir>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString completedKey = QString::fromLatin1(GuidedDemoManager::completedKey);
const QString dismissedKey = QString::fromLatin1(GuidedDemoManager::dismissedFirstRunKey);

// The last marked widget for `target` that shows in `view`'s window.
QWidget *visibleMarked(QWidget *view, GuidedDemoTarget target)
{
    QWidget *found = nullptr;
    for (QObject *marked : guidedDemoMarkedObjects(target)) {
        auto *widget = qobject_cast<QWidget *>(marked);
        if (widget && widget->isVisible() && widget->window() == view->window())
            found = widget;
    }
    return found;
}

std::optional<QRect> rectIn(QWidget *host, QWidget *widget)
{
    return QRect(widget->mapTo(host, QPoint(0, 0)), widget->size());
}

// Where `target` is in `view` now, looked up afresh: lists rebuild their rows (and the widgets
// marked in them) whenever a run changes.
std::optional<QRect> targetIn(QWidget *view, GuidedDemoTarget target)
{
    QWidget *found = visibleMarked(view, target);
    return found ? rectIn(view, found) : std::nullopt;
}

// The widget a key press goes to now: the open menu, the focused control or the window.
QWidget *keyTarget(QWidget *window)
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::focusWidget() ? QApplication::focusWidget() : window;
}

void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(keyTarget(window), key, modifiers);
}

// Tab until the focus is on `wanted` (or inside it); false after a full lap without it.
bool tabTo(QWidget *window, const std::function<bool(QWidget *)> &wanted, QList<QWidget *> *passed = nullptr)
{
    for (int i = 0; i < 200; ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (focus && wanted(focus))
            return true;
        if (passed && focus)
            passed->append(focus);
        // A text editor keeps Tab for itself; Ctrl+Tab is its way out.
        const QVariant keepsTab = focus ? focus->property("tabChangesFocus") : QVariant();
        const bool editorKeepsTab = keepsTab.isValid() && !keepsTab.toBool();
        press(window, Qt::Key_Tab, editorKeepsTab ? Qt::ControlModifier : Qt::NoModifier);
    }
    return false;
}

bool isOrIn(QWidget *focus, const QWidget *widget)
{
    return widget && (focus == widget || widget->isAncestorOf(focus));
}

// The card never covers the ring around its target nor the control the next step needs.
void checkCardClear(GuidedDemoOverlay *overlay, std::optional<GuidedDemoTarget> next, QWidget *view)
{
    GuidedDemoInstructionCard *card = overlay->card();
    if (!card->isVisible())
        return;
    const QRect placed = card->geometry();
    if (const std::optional<QRectF> ring = overlay->ringRect())
        QVERIFY2(!QRectF(placed).intersects(*ring), "the card covers its target");
    if (next) {
        if (const std::optional<QRect> control = GuidedDemoOverlay::findTarget(*view, *next))
            QVERIFY2(!placed.intersects(*control), "the card covers the next step's control");
    }
}

ProjectDetailsSheet *openSheet()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *sheet = qobject_cast<ProjectDetailsSheet *>(top); sheet && sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

template <typename T> T *visibleChild(QWidget *view)
{
    for (T *child : view->findChildren<T *>()) {
        if (child->isVisible())
            return child;
    }
    return nullptr;
}

// A model catalog in the working folder, where the catalog service looks, for the time of a test:
// Claude lists two models, the second one recommended and the default.
class WorkingFolderCatalog {
public:
    WorkingFolderCatalog() : m_previous(QDir::currentPath())
    {
        QFile file(m_folder.filePath(QStringLiteral("models.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"version": "test", "providers": [
  {"id": "claudeCLI", "name": "Claude", "status": "ok", "models": [
    {"id": "claude-opus", "displayName": "Opus", "status": "ok", "recommended": false, "default": false},
    {"id": "claude-sonnet", "displayName": "Sonnet", "status": "ok", "recommended": true, "default": true}]}]})");
        file.close();
        QVERIFY(QDir::setCurrent(m_folder.path()));
    }
    ~WorkingFolderCatalog() { QDir::setCurrent(m_previous); }

private:
    QTemporaryDir m_folder;
    QString m_previous;
};

// The service graph with the real adapters, inside a scratch login (the tool lookups never see the
// machine's own tools), and a claude tool that waits for its go-ahead file before it answers.
struct Tour {
    explicit Tour(bool succeeds)
    {
        const QString answer =
            succeeds ? QStringLiteral("printf '%s\\n' '{\"type\":\"result\",\"subtype\":\"success\","
                                      "\"is_error\":false,\"result\":\"Three bullet points\"}'\n")
                     : QStringLiteral("echo 'quota exceeded' >&2\nexit 1\n");
        tool = login.folder().writeScript(
            QStringLiteral("claude"),
            QStringLiteral("while [ ! -e \"%1\" ]; do sleep 0.05; done\n").arg(goAheadPath()) + answer);
    }

    QString goAheadPath() const { return login.folder().filePath(QStringLiteral("go")); }
    void letTheToolAnswer() const { login.folder().writeFile(QStringLiteral("go"), "go"); }

    GuidedDemoManager &demo() const { return g.window->view().guidedDemo; }
    QString step() const
    {
        const std::optional<GuidedDemoStep> current = demo().currentStep();
        return current ? current->id : QString();
    }
    MainWindowView *view() const { return g.mainView(); }
    GuidedDemoOverlay *overlay() const { return view()->guidedDemoOverlay(); }

    WorkingFolderCatalog catalog;
    ScratchLogin login;
    QString tool;
    MainWindowGraph g{MainWindowGraph::Backends::real};
};

} // namespace

class tst_GuidedDemoTour : public QObject {
    Q_OBJECT

    // Launch to "run-prompt": the profile through the real AI profiles screen (its tool is
    // `t.tool`), the project through the sidebar's sheet, the prompt through the project's list and
    // the editor. Callers check QTest::currentTestFailed() afterwards.
    void leadToRun(Tour &t)
    {
        MainWindowView *view = t.view();
        QVERIFY(view);
        GuidedDemoOverlay *overlay = t.overlay();
        view->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view->window()));
        QCOMPARE(t.step(), QStringLiteral("open-ai-profiles"));
        // Nothing stored at launch: an automatic start leaves the store alone.
        QCOMPARE(t.g.defaults.writeCount(dismissedKey), 0);
        QTRY_VERIFY(overlay->targetRect());
        QVERIFY(targetIn(view, GuidedDemoTarget::aiProfilesNav));
        QCOMPARE(overlay->targetRect(), targetIn(view, GuidedDemoTarget::aiProfilesNav));
        QVERIFY(overlay->card()->isVisible());

        // Opening AI Profiles moves on, and the ring finds the list's New AI Profile row.
        t.g.services->appState().setSidebarSelection(SidebarSection::Kind::aiProfiles);
        QTRY_COMPARE(t.step(), QStringLiteral("create-profile"));
        QTRY_VERIFY(overlay->targetRect());
        QCOMPARE(overlay->card()->titleLabel()->text(), QStringLiteral("Create an AI Profile"));

        // A profile made by the screen's own model moves on to its name, in the real editor.
        t.g.window->view().profiles.createProfile();
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("name-profile"), 5000);
        QTRY_VERIFY(overlay->targetRect());
        QVERIFY(overlay->card()->isVisible());
        QVERIFY(targetIn(view, GuidedDemoTarget::aiProfileNameField));
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, GuidedDemoTarget::aiProfileNameField));

        // The editor's own saves report each change: a name, then a provider and its model.
        auto *editor = view->findChild<AIProfileEditorView *>();
        QVERIFY(editor);
        editor->model()->edit([](AIProfile &profile) { profile.name = QStringLiteral("Work"); });
        editor->model()->saveNow();
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("configure-profile"), 5000);
        // The provider comes with its recommended model, which is the model step's goal too.
        editor->model()->selectBackend(AIBackend::claudeCLI);
        editor->model()->saveNow();
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("create-project"), 5000);
        // The tool's path, as the user would give it in the profile's options; no step waits for it.
        editor->model()->edit(
            [&](AIProfile &profile) { profile.config.insert(QStringLiteral("executablePath"), t.tool); });
        editor->model()->saveNow();

        // The sidebar's "+" opens the sheet, which rings its name field and shows the card inline.
        QVERIFY(targetIn(view, GuidedDemoTarget::newProjectButton));
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, GuidedDemoTarget::newProjectButton));
        QTest::mouseClick(visibleMarked(view, GuidedDemoTarget::newProjectButton), Qt::LeftButton);
        QCOMPARE(t.step(), QStringLiteral("name-project"));
        ProjectDetailsSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = openSheet()));
        QVERIFY(!overlay->isDrawing());
        QTRY_VERIFY(sheet->guidedDemoOverlay()->targetRect());
        QCOMPARE(sheet->guidedDemoOverlay()->targetRect()->topLeft(),
                 sheet->nameField()->mapTo(sheet, QPoint(0, 0)));
        QVERIFY(sheet->guidedDemoCard()->isVisible());
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Research Notes"));
        QCOMPARE(t.step(), QStringLiteral("confirm-project"));
        QTRY_COMPARE(sheet->guidedDemoOverlay()->targetRect()->topLeft(),
                     sheet->confirmButton()->mapTo(sheet, QPoint(0, 0)));
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("create-prompt"), 5000);
        // A window manager gives the window back the focus when the sheet closes; the offscreen
        // platform leaves no window active.
        QTRY_VERIFY(!openSheet());
        view->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view->window()));
        // Back in the window: the ring finds the new project's New Prompt row.
        QTRY_VERIFY_WITH_TIMEOUT(overlay->targetRect(), 5000);
        QVERIFY(targetIn(view, GuidedDemoTarget::newPromptButton));
        // The row settles in its list after it first shows; the ring follows it.
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, GuidedDemoTarget::newPromptButton));

        // The New Prompt row makes a prompt without a name and with the example text, and opens it.
        QTest::mouseClick(visibleMarked(view, GuidedDemoTarget::newPromptButton), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("name-prompt"), 5000);
        QVERIFY(t.demo().trackedPromptID());
        const QUuid promptID = *t.demo().trackedPromptID();
        const std::optional<Prompt> created = *t.g.library.promptRepository().fetchPrompt(promptID);
        QVERIFY(created);
        QCOMPARE(created->name, QString());
        QCOMPARE(created->promptText, QStringLiteral("Summarize the following text in 3 bullet points."));
        PromptDetailView *detail = nullptr;
        QTRY_VERIFY((detail = visibleChild<PromptDetailView>(view)));
        EditableNameField *title = detail->header()->titleField();
        QTRY_COMPARE(overlay->targetRect(), rectIn(view, title));

        // A name typed into the header is saved, and the saved prompt moves the tour on.
        QTest::mouseClick(title->nameButton(), Qt::LeftButton);
        QTRY_VERIFY(title->isEditing());
        QTRY_VERIFY(title->editor()->hasFocus());
        QTest::keyClicks(title->editor(), QStringLiteral("Meeting Notes"));
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("edit-prompt-body"), 5000);
        QCOMPARE(*t.demo().trackedPromptID(), promptID);

        // The first edit in the prompt text moves on to Run; a click alone only places the caret.
        auto *body = visibleChild<PromptTextBlock>(detail);
        QVERIFY(body);
        QTRY_COMPARE(overlay->targetRect(), rectIn(view, body->editor()));
        MarkdownTextView *text = body->editor()->textView();
        QTest::mouseClick(text->viewport(), Qt::LeftButton);
        QTRY_VERIFY(text->hasFocus());
        QCOMPARE(t.step(), QStringLiteral("edit-prompt-body"));
        QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(text, QStringLiteral(" Keep each point short."));
        QCOMPARE(t.step(), QStringLiteral("run-prompt"));
        QTRY_COMPARE(overlay->targetRect(), rectIn(view, detail->header()->runButton()));
    }

private Q_SLOTS:
    void aFirstLaunchLeadsThroughEveryStepToTheCelebration()
    {
        Tour t(true);
        leadToRun(t);
        if (QTest::currentTestFailed())
            return;
        MainWindowView *view = t.view();
        GuidedDemoOverlay *overlay = t.overlay();
        PromptDetailView *detail = visibleChild<PromptDetailView>(view);

        // Run starts the prompt through the execution service and follows that run.
        QTest::mouseClick(detail->header()->runButton(), Qt::LeftButton);
        QTRY_COMPARE(t.step(), QStringLiteral("run-in-progress"));
        QVERIFY(t.demo().trackedRunID());
        const QUuid runID = *t.demo().trackedRunID();
        // Run History opens by itself, and the followed run's row carries the ring while the tool
        // works.
        RunHistoryListView *history = nullptr;
        QTRY_VERIFY((history = visibleChild<RunHistoryListView>(view)));
        const GuidedDemoTarget running = GuidedDemoTarget::runningRunIndicator;
        QTRY_VERIFY_WITH_TIMEOUT(targetIn(view, running), 5000);
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, running));
        QTableView *table = history->table();
        const QModelIndex followedRow =
            table->indexAt(table->viewport()->mapFrom(view, targetIn(view, running)->center()));
        QVERIFY(followedRow.isValid());
        QCOMPARE(history->tableModel()->runIDAt(followedRow.row()), std::optional(runID));
        // A scheme switch (the render's light and dark) neither moves the step nor the ring.
        ScreenshotRenderer::renderShown(*view->window(), QStringLiteral("guided-demo-tour-running-run"),
                                        t.g.theme);
        QCOMPARE(t.step(), QStringLiteral("run-in-progress"));
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, running));

        // The tool answers: the run succeeds, the ring leaves the row and the summary step comes.
        t.letTheToolAnswer();
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("review-run-summary"), 15000);
        QCOMPARE(t.demo().trackedRunID(), std::optional(runID));
        QTRY_VERIFY(!targetIn(view, running));
        // The file is read on a connection of its own: the run's last changes must be committed.
        t.g.services->execution().ledger().waitForWrites();
        const std::optional<Run> run = *t.g.library.runRepository().fetchRun(runID);
        QVERIFY(run);
        QCOMPARE(run->status, RunStatus::succeeded);
        QCOMPARE(run->output, QStringLiteral("Three bullet points"));

        // Opening the run shows its summary, which the ring surrounds; Close Tour ends the tour.
        const QModelIndex runRow = table->model()->index(history->tableModel()->rowOf(runID), 0);
        QVERIFY(runRow.isValid());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(runRow).center());
        const GuidedDemoTarget summary = GuidedDemoTarget::runSummarySection;
        QTRY_VERIFY_WITH_TIMEOUT(targetIn(view, summary), 5000);
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, summary));
        ScreenshotRenderer::renderShown(*view->window(), QStringLiteral("guided-demo-tour-run-summary"),
                                        t.g.theme);
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, summary));
        GuidedDemoInstructionCard *card = overlay->card();
        QCOMPARE(card->counterLabel()->text(), QStringLiteral("Step 4 of 4"));
        QVERIFY(card->closeTourButton()->isVisible());
        QTest::mouseClick(card->closeTourButton(), Qt::LeftButton);
        QVERIFY(!t.demo().activeDemoID());
        QVERIFY(view->guidedDemoCompletion());
        QCOMPARE(SettingsValues::stringList(t.g.defaults, completedKey),
                 QStringList{QStringLiteral("gettingStarted")});
        QVERIFY(SettingsValues::boolValue(t.g.defaults, dismissedKey));
        QTRY_VERIFY(!overlay->isDrawing());
        // The celebration goes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!view->guidedDemoCompletion(), 5000);
        QVERIFY(!t.demo().completionScreenDemoID());

        t.g.relaunchWindow();
        QVERIFY(!t.demo().activeDemoID());
        QVERIFY(!t.overlay()->isDrawing());
    }

    // A newcomer with the keyboard alone: Tab, arrows, Return, Space and typing, every key going
    // to the focused control (or the open menu), from launch to the celebration. The provider's
    // recommended model is kept, the tour moves on by itself and Run History opens by itself. With
    // the rows and buttons, or with the shortcuts for a new prompt and for Run: either way the
    // keyboard is where each step points and where the reader was told.
    void theTourWalksToItsEndWithTheKeyboardAlone_data()
    {
        QTest::addColumn<bool>("shortcuts");
        QTest::newRow("rows and buttons") << false;
        QTest::newRow("Ctrl+N and Ctrl+Return") << true;
    }

    void theTourWalksToItsEndWithTheKeyboardAlone()
    {
        QFETCH(bool, shortcuts);
        Tour t(true);
        auto &announcer = static_cast<RecordingAnnouncer &>(t.g.services->announcer());
        // The tool is found on the login's PATH, as an installed one would be.
        t.login.setPath(t.login.folder().path() + QStringLiteral(":/usr/bin:/bin"));
        // The ring jumps to each target, so the render shows it where it settles.
        t.g.motion.setReduceMotion(true);
        MainWindowView *view = t.view();
        QWidget *window = view->window();
        GuidedDemoOverlay *overlay = t.overlay();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        using T = GuidedDemoTarget;
        // A step whose target is on screen, ringed, is told without the word of where to look
        // for it when it is not ("Use the AI Profiles row…").
        const auto checkNoWordOfWhereToLook = [&](const QStringList &steps) {
            for (const QString &step : steps) {
                const QString hint = GuidedDemoStep::fallbackMessage(step).value_or(QString());
                QVERIFY(!hint.isEmpty());
                QVERIFY2(announcer.announcements.filter(hint).isEmpty(),
                         qPrintable(step + u": "_s + announcer.announcements.join(u'|')));
            }
        };
        QCOMPARE(t.step(), QStringLiteral("open-ai-profiles"));
        QTRY_VERIFY(overlay->targetRect());
        checkCardClear(overlay, T::newAIProfileButton, view);

        // Sidebar: the arrows walk the sections down to AI Profiles.
        auto *sidebar = visibleChild<SidebarListView>(view);
        QVERIFY(sidebar);
        QVERIFY(tabTo(window, [&](QWidget *focus) { return focus == sidebar; }));
        const auto inAIProfiles = [&] {
            return t.g.services->appState().sidebarSelection() ==
                   SidebarSection(SidebarSection::Kind::aiProfiles);
        };
        for (int i = 0; i < 20 && !inAIProfiles(); ++i) {
            press(window, Qt::Key_Down);
            QCoreApplication::processEvents();
        }
        QVERIFY(inAIProfiles());
        QTRY_COMPARE(t.step(), QStringLiteral("create-profile"));
        QTRY_VERIFY(overlay->targetRect());
        checkCardClear(overlay, T::aiProfileNameField, view);

        // The profile list's New AI Profile row, then the editor's name.
        QWidget *newRow = visibleMarked(view, T::newAIProfileButton);
        QVERIFY(newRow);
        auto *profileList = qobject_cast<QListView *>(newRow->parentWidget()->parentWidget());
        QVERIFY(profileList);
        QVERIFY(tabTo(window, [&](QWidget *focus) { return focus == profileList; }));
        press(window, Qt::Key_Home);
        press(window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("name-profile"), 5000);
        auto *editor = visibleChild<AIProfileEditorView>(view);
        QVERIFY(editor);
        QTRY_VERIFY(overlay->targetRect());
        checkCardClear(overlay, T::aiProfileProviderField, view);
        EditableNameField *name = editor->nameField();
        QVERIFY(tabTo(window, [&](QWidget *focus) { return isOrIn(focus, name); }));
        if (!name->isEditing())
            press(window, Qt::Key_Space);
        QTRY_VERIFY(name->editor()->hasFocus());
        QTest::keyClicks(name->editor(), QStringLiteral("Work"));
        press(window, Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("configure-profile"), 5000);
        QTRY_VERIFY(overlay->targetRect());
        checkCardClear(overlay, T::aiProfileModelField, view);

        // The provider menu: Space opens it, the arrows reach Claude Code, Return picks it. Its
        // recommended model comes with it, so "Choose a Model" is already done and passes.
        QWidget *provider = visibleMarked(view, T::aiProfileProviderField);
        QVERIFY(provider);
        QVERIFY(tabTo(window, [&](QWidget *focus) { return focus == provider; }));
        press(window, Qt::Key_Space);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        bool found = false;
        for (int i = 0; i < 20 && !found; ++i) {
            press(window, Qt::Key_Down);
            found = menu->activeAction() && menu->activeAction()->text().contains(QStringLiteral("Claude"));
        }
        QVERIFY(found);
        press(window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("create-project"), 5000);
        // A window manager gives the window back its focus when the menu closes; the offscreen
        // platform leaves no window active.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_VERIFY(QApplication::focusWidget());
        auto *modelPicker = qobject_cast<QComboBox *>(visibleMarked(view, T::aiProfileModelField));
        QVERIFY(modelPicker);
        QVERIFY2(modelPicker->currentText().endsWith(QStringLiteral("\u2605")),
                 qPrintable(modelPicker->currentText()));
        QTRY_VERIFY(overlay->targetRect());
        checkCardClear(overlay, std::nullopt, view);

        // The sidebar's "+" opens the sheet; its name field has the focus, Return creates.
        QWidget *plus = visibleMarked(view, T::newProjectButton);
        QVERIFY(tabTo(window, [&](QWidget *focus) { return focus == plus; }));
        press(window, Qt::Key_Space);
        ProjectDetailsSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = openSheet()));
        QTRY_VERIFY(sheet->nameField()->hasFocus());
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Research Notes"));
        QCOMPARE(t.step(), QStringLiteral("confirm-project"));
        QVERIFY(tabTo(sheet, [&](QWidget *focus) { return focus == sheet->confirmButton(); }));
        press(sheet, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("create-prompt"), 5000);
        QTRY_VERIFY(!openSheet());
        // A window manager gives the window back the focus when the sheet closes.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_VERIFY_WITH_TIMEOUT(overlay->targetRect(), 5000);
        checkCardClear(overlay, T::promptNameField, view);
        checkNoWordOfWhereToLook({u"open-ai-profiles"_s, u"create-profile"_s, u"create-prompt"_s});

        // The project's New Prompt row, or Ctrl+N from wherever the keyboard is.
        announcer.announcements.clear();
        if (shortcuts) {
            press(window, Qt::Key_N, Qt::ControlModifier);
        } else {
            QWidget *newPrompt = visibleMarked(view, T::newPromptButton);
            QVERIFY(newPrompt);
            auto *promptList = qobject_cast<QListView *>(newPrompt->parentWidget()->parentWidget());
            QVERIFY(promptList);
            QVERIFY(tabTo(window, [&](QWidget *focus) { return focus == promptList; }));
            for (int i = 0; i < 20 && t.step() == QStringLiteral("create-prompt"); ++i) {
                press(window, Qt::Key_Return);
                if (t.step() == QStringLiteral("create-prompt"))
                    press(window, Qt::Key_Down);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("name-prompt"), 5000);
        PromptDetailView *detail = nullptr;
        QTRY_VERIFY((detail = visibleChild<PromptDetailView>(view)));
        QTRY_VERIFY(overlay->targetRect());
        checkCardClear(overlay, T::promptBodyField, view);

        // The step names the prompt: its title has the keyboard at once, and the step is told as
        // the screen shows it, the editor open.
        EditableNameField *title = detail->header()->titleField();
        QTRY_VERIFY(title->isEditing());
        QTRY_VERIFY(title->editor()->hasFocus());
        QVERIFY(!overlay->card()->fallbackLabel()->isVisible());
        // Told once, as the step's own text: the editor was on its way, never missing, so no word
        // of where to look for it.
        const QStringList told = announcer.announcements.filter(QStringLiteral("Name Your Prompt"));
        QCOMPARE(told, QStringList{QStringLiteral("Step 2 of 4. Name Your Prompt. Give this prompt a short, "
                                                  "memorable title so it is easy to find and run again.")});
        QVERIFY2(announcer.announcements.filter(QStringLiteral("prompt editor")).isEmpty(),
                 qPrintable(announcer.announcements.join(u'|')));
        QTest::keyClicks(title->editor(), QStringLiteral("Meeting Notes"));
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("edit-prompt-body"), 5000);
        QTRY_VERIFY(overlay->targetRect());
        checkCardClear(overlay, T::runPromptButton, view);
        auto *body = visibleChild<PromptTextBlock>(detail);
        QVERIFY(body);
        MarkdownTextView *text = body->editor()->textView();
        QVERIFY(tabTo(window, [&](QWidget *focus) { return focus == text; }));
        press(window, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(text, QStringLiteral(" Keep each point short."));
        QCOMPARE(t.step(), QStringLiteral("run-prompt"));
        QTRY_VERIFY(overlay->targetRect());
        checkCardClear(overlay, std::nullopt, view);

        // Run: the button, reached from the editor with the way out of it and Tab, or Ctrl+Return
        // from the prompt text.
        if (shortcuts) {
            press(window, Qt::Key_Return, Qt::ControlModifier);
        } else {
            QVERIFY(tabTo(window, [&](QWidget *focus) { return focus == detail->header()->runButton(); }));
            press(window, Qt::Key_Space);
        }
        QTRY_COMPARE(t.step(), QStringLiteral("run-in-progress"));
        const QUuid runID = *t.demo().trackedRunID();
        // Run History opens by itself and the followed run's row carries the ring.
        RunHistoryListView *history = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((history = visibleChild<RunHistoryListView>(view)), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(targetIn(view, T::runningRunIndicator), 5000);
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, T::runningRunIndicator));
        checkCardClear(overlay, std::nullopt, view);
        // The keyboard came along to the run's row, where the step points: the arrows move among
        // the runs, and the sidebar stays on Run History.
        QTableView *table = history->table();
        const auto currentRun = [&] { return history->tableModel()->runIDAt(table->currentIndex().row()); };
        QTRY_COMPARE(QApplication::focusWidget(), table);
        QTRY_COMPARE(currentRun(), std::optional(runID));
        press(window, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), table);
        QCOMPARE(table->currentIndex().row(), history->tableModel()->rowOf(runID) + 1);
        press(window, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), table);
        QCOMPARE(currentRun(), std::optional(runID));
        QCOMPARE(t.g.services->appState().sidebarSelection(),
                 SidebarSection(SidebarSection::Kind::runHistory));

        // The run ends: the summary the last card describes is there, with the ring around it.
        t.letTheToolAnswer();
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("review-run-summary"), 15000);
        QCOMPARE(t.demo().trackedRunID(), std::optional(runID));
        QTRY_VERIFY_WITH_TIMEOUT(targetIn(view, T::runSummarySection), 5000);
        QTRY_COMPARE(overlay->targetRect(), targetIn(view, T::runSummarySection));
        GuidedDemoInstructionCard *card = overlay->card();
        QVERIFY(card->explanationLabel()->text().startsWith(QStringLiteral("This summary shows")));
        QVERIFY(!card->fallbackLabel()->isVisible());
        checkCardClear(overlay, std::nullopt, view);
        checkNoWordOfWhereToLook({u"run-in-progress"_s, u"review-run-summary"_s});
        ScreenshotRenderer::renderShown(*window, QStringLiteral("guided-demo-keyboard-summary"), t.g.theme);

        // F6, named on the card, reaches its buttons; Close Tour finishes.
        QVERIFY(card->keysLabel()->isVisible());
        QVERIFY(card->keysLabel()->text().contains(QStringLiteral("F6")));
        press(window, Qt::Key_F6);
        QTRY_VERIFY(card->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(tabTo(window, [&](QWidget *focus) { return focus == card->closeTourButton(); }));
        press(window, Qt::Key_Space);
        QVERIFY(!t.demo().activeDemoID());
        QVERIFY(view->guidedDemoCompletion());
        QCOMPARE(SettingsValues::stringList(t.g.defaults, completedKey),
                 QStringList{QStringLiteral("gettingStarted")});
    }

    // A run that fails ends the tour without a word and without writing anything, so the tour,
    // which started by itself, comes back at the next launch.
    void aFailedRunEndsTheTourQuietly()
    {
        Tour t(false);
        leadToRun(t);
        if (QTest::currentTestFailed())
            return;
        PromptDetailView *detail = visibleChild<PromptDetailView>(t.view());
        QTest::mouseClick(detail->header()->runButton(), Qt::LeftButton);
        QTRY_COMPARE(t.step(), QStringLiteral("run-in-progress"));
        const QUuid runID = *t.demo().trackedRunID();

        t.letTheToolAnswer();
        QTRY_VERIFY_WITH_TIMEOUT(!t.demo().activeDemoID(), 15000);
        t.g.services->execution().ledger().waitForWrites();
        QCOMPARE((*t.g.library.runRepository().fetchRun(runID))->status, RunStatus::failed);
        QVERIFY(!t.demo().completionScreenDemoID());
        QVERIFY(!t.view()->guidedDemoCompletion());
        QVERIFY(!t.demo().trackedRunID());
        QTRY_VERIFY(!t.overlay()->isDrawing());
        QCOMPARE(t.g.defaults.writeCount(completedKey), 0);
        QCOMPARE(t.g.defaults.writeCount(dismissedKey), 0);

        t.g.relaunchWindow();
        QCOMPARE(t.step(), QStringLiteral("open-ai-profiles"));
    }
    // Skipped at any step, from the card's "×" or Skip Tour, the tour stays away at the next launch.
    // ... or with Escape on the screen's focused control, which has no use for it.
    void aSkippedTourStaysAwayAtTheNextLaunch_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("how");
        QTest::newRow("step 1, Skip Tour") << 0 << "skip";
        QTest::newRow("step 6, close") << 5 << "close";
        QTest::newRow("step 12, Skip Tour") << 11 << "skip";
        QTest::newRow("step 14, close") << 13 << "close";
        QTest::newRow("step 1, Escape") << 0 << "escape";
        QTest::newRow("step 2, Escape") << 1 << "escape";
    }

    void aSkippedTourStaysAwayAtTheNextLaunch()
    {
        QFETCH(int, steps);
        QFETCH(QString, how);
        MainWindowGraph g;
        GuidedDemoManager *demo = &g.window->view().guidedDemo;
        for (int i = 0; i < steps; ++i)
            demo->advance();
        QCOMPARE(demo->activeStepIndex(), steps);
        GuidedDemoInstructionCard *card = g.mainView()->guidedDemoOverlay()->card();
        QTRY_VERIFY(card->isVisible());
        if (how == QLatin1String("escape")) {
            QWidget *window = g.mainView()->window();
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            auto *sidebar = visibleChild<SidebarListView>(g.mainView());
            QVERIFY(sidebar);
            sidebar->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(sidebar->hasFocus());
            QTest::keyClick(sidebar, Qt::Key_Escape);
        } else {
            QTest::mouseClick(how == QLatin1String("close") ? card->closeButton() : card->skipButton(),
                              Qt::LeftButton);
        }
        QVERIFY(!demo->activeDemoID());
        QVERIFY(SettingsValues::boolValue(g.defaults, dismissedKey));
        QVERIFY(!g.mainView()->guidedDemoOverlay()->isDrawing());
        QCOMPARE(g.defaults.writeCount(completedKey), 0);
        g.relaunchWindow();
        QVERIFY(!g.window->view().guidedDemo.activeDemoID());
        QVERIFY(!g.mainView()->guidedDemoOverlay()->isDrawing());
    }

    // Skipped at its first step and started again from Help, the tour is told again from there.
    void aTourStartedAgainAfterASkipIsAnnounced()
    {
        MainWindowGraph g;
        GuidedDemoManager *demo = &g.window->view().guidedDemo;
        GuidedDemoInstructionCard *card = g.mainView()->guidedDemoOverlay()->card();
        QTRY_VERIFY(card->isVisible());
        const QString title = card->step()->title;
        auto &announcer = static_cast<RecordingAnnouncer &>(g.services->announcer());
        QTRY_COMPARE(announcer.announcements.filter(title).size(), 1);
        QTest::mouseClick(card->skipButton(), Qt::LeftButton);
        QVERIFY(!demo->activeDemoID());
        QTRY_VERIFY(!card->isVisible());
        announcer.announcements.clear();

        demo->start(GuidedDemoID::gettingStarted, true);
        QTRY_VERIFY(card->isVisible());
        QCOMPARE(card->step()->title, title);
        QTRY_COMPARE(announcer.announcements.filter(title).size(), 1);
    }

    // Tab walks the screen before the card: from the sidebar to the AI profile list no card button
    // takes the focus, and F6, which the card names, reaches them.
    void theCardsButtonsComeAfterTheScreenInTheTabOrder()
    {
        MainWindowGraph g;
        MainWindowView *view = g.mainView();
        QWidget *window = view->window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        g.services->appState().setSidebarSelection(SidebarSection::Kind::aiProfiles);
        QTRY_COMPARE(g.window->view().guidedDemo.currentStep()->id, QStringLiteral("create-profile"));
        GuidedDemoInstructionCard *card = view->guidedDemoOverlay()->card();
        QTRY_VERIFY(card->isVisible());
        QWidget *newRow = nullptr;
        QTRY_VERIFY((newRow = visibleMarked(view, GuidedDemoTarget::newAIProfileButton)));
        QWidget *profileList = newRow->parentWidget()->parentWidget();
        auto *sidebar = visibleChild<SidebarListView>(view);
        sidebar->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(sidebar->hasFocus());
        QList<QWidget *> passed;
        QVERIFY(tabTo(
            window, [&](QWidget *focus) { return focus == profileList; }, &passed));
        for (QWidget *widget : std::as_const(passed))
            QVERIFY2(!card->isAncestorOf(widget), qPrintable(widget->objectName()));
        // Still reached by Tab, after the screen.
        QVERIFY(tabTo(window, [&](QWidget *focus) { return card->isAncestorOf(focus); }));

        QVERIFY(card->keysLabel()->isVisible());
        QVERIFY(card->keysLabel()->text().contains(QStringLiteral("F6")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QCOMPARE(QApplication::focusWidget(), card->closeButton());
    }

    // A provider's recommended model meets the model step's goal in the same save: the tour
    // goes past "Choose a Model" without a second change.
    void aStepWhoseGoalIsAlreadyMetCompletesAtOnce()
    {
        Tour t(true);
        t.g.services->appState().setSidebarSelection(SidebarSection::Kind::aiProfiles);
        QTRY_COMPARE(t.step(), QStringLiteral("create-profile"));
        t.g.window->view().profiles.createProfile();
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("name-profile"), 5000);
        auto *editor = t.view()->findChild<AIProfileEditorView *>();
        QVERIFY(editor);
        editor->model()->edit([](AIProfile &profile) { profile.name = QStringLiteral("Work"); });
        editor->model()->saveNow();
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("configure-profile"), 5000);
        editor->model()->selectBackend(AIBackend::claudeCLI);
        QCOMPARE(editor->model()->edited().model, QStringLiteral("claude-sonnet"));
        editor->model()->saveNow();
        QTRY_COMPARE_WITH_TIMEOUT(t.step(), QStringLiteral("create-project"), 5000);
    }

    // On a screen the step does not belong to, the card says how to go back and hides none of
    // that screen's controls, the prompt's Run button among them.
    void aStepWhoseScreenWasLeftHidesNoControlOfTheScreenShown()
    {
        MainWindowGraph g;
        MainWindowView *view = g.mainView();
        GuidedDemoManager *demo = &g.window->view().guidedDemo;
        for (int i = 0; i < 2; ++i)
            demo->advance();
        QCOMPARE(demo->currentStep()->id, QStringLiteral("name-profile"));
        g.services->appState().openPrompt(g.library.researchPrompts.first().id);
        PromptDetailView *detail = nullptr;
        QTRY_VERIFY((detail = visibleChild<PromptDetailView>(view)));
        GuidedDemoInstructionCard *card = view->guidedDemoOverlay()->card();
        QTRY_VERIFY(card->isVisible());
        QVERIFY(card->fallbackLabel()->isVisible());
        QVERIFY(card->fallbackLabel()->text().contains(QStringLiteral("AI Profiles")));
        QWidget *run = detail->header()->runButton();
        QTRY_VERIFY(run->isVisible());
        const auto rectOf = [&](QWidget *w) { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); };
        QTRY_VERIFY(!card->geometry().intersects(rectOf(run)));
        for (QWidget *control : detail->header()->findChildren<QWidget *>()) {
            if (control->isVisible() && (control->focusPolicy() & Qt::TabFocus))
                QVERIFY2(!card->geometry().intersects(rectOf(control)), qPrintable(control->objectName()));
        }
        ScreenshotRenderer::renderShown(*view->window(), QStringLiteral("guided-demo-card-left-screen"),
                                        g.theme);
    }

    // The sidebar's AI Profiles row fills the list's width; the ring stays inside the list.
    void theRingStaysInsideTheSidebar()
    {
        MainWindowGraph g;
        MainWindowView *view = g.mainView();
        GuidedDemoOverlay *overlay = view->guidedDemoOverlay();
        QTRY_VERIFY(overlay->ringRect());
        auto *sidebar = visibleChild<SidebarListView>(view);
        QVERIFY(sidebar);
        const QRect viewport(sidebar->viewport()->mapTo(view, QPoint(0, 0)), sidebar->viewport()->size());
        QVERIFY(QRectF(viewport).contains(*overlay->ringRect()));
    }

    void aFinishedTourCelebratesAndStaysAwayAtTheNextLaunch()
    {
        MainWindowGraph g;
        GuidedDemoManager *demo = &g.window->view().guidedDemo;
        for (int i = 0; i < 13; ++i)
            demo->advance();
        QCOMPARE(demo->currentStep()->id, QStringLiteral("review-run-summary"));
        GuidedDemoInstructionCard *card = g.mainView()->guidedDemoOverlay()->card();
        QVERIFY(card->closeTourButton()->isVisible());
        QTest::mouseClick(card->closeTourButton(), Qt::LeftButton);
        QVERIFY(g.mainView()->guidedDemoCompletion());
        QCOMPARE(SettingsValues::stringList(g.defaults, completedKey),
                 QStringList{QStringLiteral("gettingStarted")});
        g.relaunchWindow();
        QVERIFY(!g.window->view().guidedDemo.activeDemoID());
    }
};

QTEST_MAIN(tst_GuidedDemoTour)
#include "tst_GuidedDemoTour.moc"
