/*
 * Drives a MainWindowController over a fixture whose parts write their calls into one shared log,
 * so a test can compare what was called and in which order. Most controller tests bring the window
 * up in a section, clear the log, make one change through the navigation state, the notification
 * hub or the controller, and then read the log. Section changes and open requests are handled on a
 * later event loop turn, run updates after a quiet period on a hand-driven clock, and hub posts at
 * once. The seeded library is shared by the whole run while fixture and controller are rebuilt for
 * each test, so a test that writes to the library has to put it back. Routing and icon rail
 * content are also checked directly through their own functions.
 */
#include "MainWindowFixture.h"

#include "Utilities/UuidText.h"
#include "Views/MainWindow/IconRailModel.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/MainWindow/MainWindowRouting.h"
#include "support/ManualClock.h"

#include <QSignalSpy>
#include <QTest>

using Kind = SidebarSection::Kind;
using MainWindowRouting::DetailKind;
using MainWindowRouting::ListColumn;
using Layout = MainWindowController::Layout;
using ColumnVisibility = MainWindowController::ColumnVisibility;

// Test table columns travel through QVariant, so the enums used with addColumn and QFETCH are made
// known to the meta-type system.
Q_DECLARE_METATYPE(DetailKind)
Q_DECLARE_METATYPE(ListColumn)
Q_DECLARE_METATYPE(GuidedDemoAction)

namespace {

// Each call makes a new id, so two profiles with the same name would still be different profiles.
// The remaining fields keep their defaults.
AIProfile profileNamed(const QString &name)
{
    AIProfile profile;
    profile.id = UuidText::generate();
    profile.name = name;
    return profile;
}

// Lets every queued section, request and appearance handler run.
void settle()
{
    // The second pass picks up work that handlers queue while the first one runs.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

class tst_MainWindowController : public QObject {
    Q_OBJECT

    ManualClock clock;
    // Declared in order of dependence: the fixture is built on the library, and the controller on
    // the fixture and the clock. Members are destroyed in reverse, so nothing outlives what it was
    // built on.
    std::unique_ptr<SeededLibrary> library;
    std::unique_ptr<MainWindowFixture> fixture;
    std::unique_ptr<MainWindowController> controller;

    // Fixed ids with names, so the log reads "runs.select X".
    const QUuid runX = UuidText::generate();
    // The run a user picks by hand, where a test sets that pick against X as the requested run.
    const QUuid runY = UuidText::generate();
    const QUuid promptP = UuidText::generate();
    const QUuid triggerT = UuidText::generate();

    // The new controller is built before the assignment frees an old one. A test that must not
    // have two on the same fixture resets the old one first.
    void makeController() { controller = std::make_unique<MainWindowController>(fixture->parts(), clock); }

    // The window is on screen in `section`, with the appearance reloads done and the log empty.
    void appearIn(const SidebarSection &section)
    {
        // The window appears before the section is set, so the section change reaches an open
        // window. take() returns the calls and empties the log; the result is dropped here so that
        // a test sees just the calls it causes itself.
        controller->windowAppeared();
        fixture->appState.setSidebarSelection(section);
        settle();
        fixture->log.take();
    }

private Q_SLOTS:
    // Opened once for the whole run. Tests that add a project or a database trigger remove it
    // again, because others rely on the seeded content, such as the count of four projects.
    void initTestCase() { library = std::make_unique<SeededLibrary>(); }

    void init()
    {
        // The log belongs to the new fixture, so the ids have to be given their names again before
        // each test.
        fixture = std::make_unique<MainWindowFixture>(*library);
        fixture->log.name(runX, QStringLiteral("X"));
        fixture->log.name(runY, QStringLiteral("Y"));
        fixture->log.name(promptP, QStringLiteral("P"));
        fixture->log.name(triggerT, QStringLiteral("T"));
        makeController();
    }

    void cleanup()
    {
        // The controller works on the fixture's parts, so it has to go first.
        controller.reset();
        fixture.reset();
    }

    // ---- Reloads ---------------------------------------------------------------------------

    void appearingReloadsEveryModelOnceOneTurnLater()
    {
        // The call itself just queues the reloads. If they ran directly, the log would already
        // hold entries at the next check.
        controller->windowAppeared();
        QVERIFY(fixture->log.calls.isEmpty());
        settle();
        QCOMPARE(fixture->log.take(),
                 (QStringList{"projects.reload", "prompts.loadInBackground", "runs.reloadInBackground",
                              "profiles.reload", "triggers.reload", "snippets.reload"}));
        // The log proves that a reload was called, not that it had an effect. The four seeded
        // projects and the non-empty snippets show that the models were really filled.
        QCOMPARE(fixture->projects.projects().size(), 4);
        QCOMPARE(fixture->snippets.snippets().isEmpty(), false);
        // Showing the window again while it is open reloads nothing.
        controller->windowAppeared();
        settle();
        QVERIFY(fixture->log.calls.isEmpty());
    }

    // Each row moves between two different sections, since setting the section already shown would
    // be no change. The dashboard row therefore starts from Help, which reloads nothing itself. An
    // empty list means that the change must leave the log empty.
    void sectionChangeReloadsItsModelsOneTurnLater_data()
    {
        QTest::addColumn<SidebarSection>("from");
        QTest::addColumn<SidebarSection>("to");
        QTest::addColumn<QStringList>("reloads");
        const SidebarSection project = SidebarSection::project(library->research.id);
        QTest::newRow("project") << SidebarSection(Kind::dashboard) << project
                                 << QStringList{"prompts.load", "projects.reload"};
        QTest::newRow("all prompts") << SidebarSection(Kind::dashboard) << SidebarSection(Kind::allPrompts)
                                     << QStringList{"prompts.load", "projects.reload"};
        QTest::newRow("dashboard") << SidebarSection(Kind::help) << SidebarSection(Kind::dashboard)
                                   << QStringList{"prompts.load", "projects.reload"};
        // Here the section change also reports to the guided demo, and it does so after the
        // profiles have been reloaded.
        QTest::newRow("ai profiles") << SidebarSection(Kind::dashboard) << SidebarSection(Kind::aiProfiles)
                                     << QStringList{"profiles.reload", "demo.handleAIProfilesOpened"};
        QTest::newRow("snippets") << SidebarSection(Kind::dashboard) << SidebarSection(Kind::snippets)
                                  << QStringList{"snippets.reload"};
        QTest::newRow("triggers") << SidebarSection(Kind::dashboard) << SidebarSection(Kind::triggers)
                                  << QStringList{"triggers.reload"};
        QTest::newRow("run history") << SidebarSection(Kind::dashboard) << SidebarSection(Kind::runHistory)
                                     << QStringList{"runs.reloadInBackground"};
        QTest::newRow("help") << SidebarSection(Kind::dashboard) << SidebarSection(Kind::help)
                              << QStringList{};
        QTest::newRow("settings") << SidebarSection(Kind::dashboard) << SidebarSection(Kind::settings)
                                  << QStringList{};
    }
    void sectionChangeReloadsItsModelsOneTurnLater()
    {
        QFETCH(SidebarSection, from);
        QFETCH(SidebarSection, to);
        QFETCH(QStringList, reloads);
        appearIn(from);
        // Ids of requests long since carried out select nothing when the section comes back.
        fixture->appState.setSelectedPromptID(promptP);
        // These ids are set without an open request. If the section handler treated them as one, a
        // select call would show up in the log next to the reloads.
        fixture->appState.setSelectedRunID(runX);
        fixture->appState.setSelectedTriggerID(triggerT);
        fixture->appState.setSidebarSelection(to);
        QVERIFY(fixture->log.calls.isEmpty());
        settle();
        QCOMPARE(fixture->log.take(), reloads);
    }

    // Two changes made in one turn are not merged. Each handler works with the section of its own
    // change; if it read the current section when it ran, the log would hold triggers.reload twice
    // and snippets.reload not at all.
    void eachSectionChangeRunsItsOwnHandler()
    {
        appearIn(Kind::dashboard);
        fixture->appState.setSidebarSelection(Kind::snippets);
        fixture->appState.setSidebarSelection(Kind::triggers);
        settle();
        QCOMPARE(fixture->log.take(), (QStringList{"snippets.reload", "triggers.reload"}));
    }

    // ---- Open requests ---------------------------------------------------------------------

    void openRequestsSelectAfterReloadingOnce_data()
    {
        // The target column decides which open call the test makes, and calls is the complete log
        // after one settle().
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("calls");
        // The section's own reload comes first, then the request: reload, select, report.
        QTest::newRow("prompt") << "prompt"
                                << QStringList{"prompts.load", "projects.reload", "prompts.load",
                                               "prompts.select P"};
        QTest::newRow("trigger") << "trigger"
                                 << QStringList{"triggers.reload", "triggers.reload", "triggers.select T"};
        // The run row has one call more than the others: once X is selected, the model is told
        // which selection was replaced. Nothing was selected before, hence "none".
        QTest::newRow("run") << "run"
                             << QStringList{"runs.reloadInBackground", "runs.reloadInBackground",
                                            "runs.select X", "runs.selectedIDDidChange none"};
    }
    void openRequestsSelectAfterReloadingOnce()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, calls);
        appearIn(Kind::dashboard);
        if (target == QLatin1String("prompt"))
            fixture->appState.openPrompt(promptP);
        else if (target == QLatin1String("trigger"))
            fixture->appState.openTrigger(triggerT);
        else
            fixture->appState.openRun(runX);
        // The request is set at once and held in the navigation state until the queued handler has
        // carried it out, which also clears it. The second settle() below shows that it is not
        // carried out again.
        QVERIFY(fixture->appState.pendingOpenRequest());
        QVERIFY(fixture->log.calls.isEmpty());
        settle();
        QCOMPARE(fixture->log.take(), calls);
        QVERIFY(!fixture->appState.pendingOpenRequest());
        settle();
        QVERIFY(fixture->log.calls.isEmpty());
    }

    // Asking again for the run that is already asked for (no field of the navigation state
    // changes) still selects it, over the row the user picked meanwhile.
    void askingAgainForTheHeldRunSelectsItAgain()
    {
        appearIn(Kind::runHistory);
        fixture->appState.openRun(runX);
        settle();
        // The pick changes the runs model alone. The navigation state still names X, so the next
        // openRun(runX) sets an id that is already there.
        fixture->runs.userSelects(runY);
        fixture->log.take();

        fixture->appState.openRun(runX);
        settle();
        // There is one reload here instead of two, because Run History is already shown and no
        // section change adds its own. The last entry carries Y, the selection that X replaced.
        QCOMPARE(fixture->log.take(),
                 (QStringList{"runs.reloadInBackground", "runs.select X", "runs.selectedIDDidChange Y"}));
        QCOMPARE(fixture->runs.selected, std::optional(runX));
    }

    void comingBackToASectionKeepsTheUsersPick_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("run history") << "run";
        QTest::newRow("triggers") << "trigger";
        QTest::newRow("prompts") << "prompt";
    }
    // A request is carried out once. Its id stays in the navigation state afterwards, and
    // returning to the section must not apply that id over what the user has chosen since.
    void comingBackToASectionKeepsTheUsersPick()
    {
        QFETCH(QString, target);
        appearIn(Kind::dashboard);
        SidebarSection section;
        if (target == QLatin1String("run")) {
            fixture->appState.openRun(runX);
            section = Kind::runHistory;
        } else if (target == QLatin1String("trigger")) {
            fixture->appState.openTrigger(triggerT);
            section = Kind::triggers;
        } else {
            fixture->appState.openPrompt(promptP);
            section = Kind::allPrompts;
        }
        settle();
        fixture->log.take();
        // The same new id is picked in the three models, so the closing checks hold for each row.
        // It differs from the requested ids, so a repeated request would show as a changed
        // selection.
        const QUuid picked = UuidText::generate();
        fixture->runs.userSelects(picked);
        fixture->triggers.userSelects(picked);
        fixture->prompts.userSelects(picked);

        fixture->appState.setSidebarSelection(Kind::dashboard);
        settle();
        fixture->appState.setSidebarSelection(section);
        settle();
        // The pattern begins with the dot, so it matches the select calls and
        // runs.selectedIDDidChange as well. Reloads are allowed and pass.
        for (const QString &call : fixture->log.calls)
            QVERIFY2(!call.contains(QLatin1String(".select")), qPrintable(call));
        QCOMPARE(fixture->runs.selected, std::optional(picked));
        QCOMPARE(fixture->triggers.selected, std::optional(picked));
        QCOMPARE(fixture->prompts.selected, std::optional(picked));
    }

    void aRequestMadeBeforeTheWindowIsCarriedOutWhenItAppears()
    {
        // No controller exists while the request is made, so settle() has nothing that could carry
        // it out. The request has to wait in the navigation state for the controller made
        // afterwards.
        controller.reset();
        fixture->appState.openPrompt(promptP);
        settle();
        makeController();
        controller->windowAppeared();
        settle();
        // The six appearance reloads come first, then the request's own prompts.load and select.
        // The pair that a section change would add, prompts.load and projects.reload, is absent
        // because the section was set before this controller existed.
        QCOMPARE(fixture->log.take(),
                 (QStringList{"projects.reload", "prompts.loadInBackground", "runs.reloadInBackground",
                              "profiles.reload", "triggers.reload", "snippets.reload", "prompts.load",
                              "prompts.select P"}));
        QVERIFY(!fixture->appState.pendingOpenRequest());
    }

    // ---- Run updates -----------------------------------------------------------------------

    void aBurstOfRunUpdatesGivesOneReloadAfterTheLast()
    {
        appearIn(Kind::allPrompts);
        for (int i = 0; i < 10; ++i) {
            // The updates come at 0, 20, up to 180 ms, and each restarts a wait of 250 ms. The
            // loop ends at 200 ms, so 229 more give 429 and the last millisecond reaches 430,
            // which is 180 + 250. A wait that was not restarted would have ended at 250 ms and
            // failed the empty-log check.
            controller->noteRunUpdate();
            clock.advance(20);
        }
        clock.advance(229); // 249 ms after the last update
        QVERIFY(fixture->log.calls.isEmpty());
        clock.advance(1);
        QCOMPARE(fixture->log.take(), (QStringList{"runs.reloadInBackground", "prompts.loadInBackground"}));
        // Four times the wait passes without another entry, so the timer fires once and does not
        // repeat.
        clock.advance(1000);
        QVERIFY(fixture->log.calls.isEmpty());
    }

    void runUpdatesReloadPromptsOnlyWhereTheyAreShown_data()
    {
        QTest::addColumn<SidebarSection>("section");
        QTest::addColumn<QStringList>("reloads");
        // The runs are reloaded whatever section is shown, and come before the prompts where both
        // are due.
        const QStringList both{"runs.reloadInBackground", "prompts.loadInBackground"};
        const QStringList runsOnly{"runs.reloadInBackground"};
        QTest::newRow("project") << SidebarSection::project(library->research.id) << both;
        QTest::newRow("all prompts") << SidebarSection(Kind::allPrompts) << both;
        // The dashboard has no prompt list column, yet it counts as a section that shows prompts.
        QTest::newRow("dashboard") << SidebarSection(Kind::dashboard) << both;
        QTest::newRow("settings") << SidebarSection(Kind::settings) << runsOnly;
        QTest::newRow("run history") << SidebarSection(Kind::runHistory) << runsOnly;
        QTest::newRow("snippets") << SidebarSection(Kind::snippets) << runsOnly;
    }
    void runUpdatesReloadPromptsOnlyWhereTheyAreShown()
    {
        QFETCH(SidebarSection, section);
        QFETCH(QStringList, reloads);
        appearIn(section);
        controller->noteRunUpdate();
        // The wait is exactly 250 ms, as in the burst test. The reload runs inside advance(), so
        // the log can be read without settle().
        clock.advance(250);
        QVERIFY(!controller->isRunUpdateReloadPending());
        QCOMPARE(fixture->log.take(), reloads);
    }

    // Closing has two effects: the pending reload is dropped, and an update noted afterwards
    // starts no new wait. The 1000 ms at the end would be ample for either of them to show up in
    // the log.
    void closingTheWindowCancelsThePendingReload()
    {
        appearIn(Kind::dashboard);
        controller->noteRunUpdate();
        QVERIFY(controller->isRunUpdateReloadPending());
        controller->windowClosed();
        QVERIFY(!controller->isRunUpdateReloadPending());
        controller->noteRunUpdate();
        clock.advance(1000);
        QVERIFY(fixture->log.calls.isEmpty());
    }

    // ---- Notifications ---------------------------------------------------------------------

    void notificationsReloadWhereTheyShould_data()
    {
        // The rows combine the section shown, the notification's name, whether it carries an id,
        // and its scope. The expected list is what the post adds to an empty log.
        QTest::addColumn<SidebarSection>("section");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withObject");
        QTest::addColumn<QStringList>("reloads");
        QTest::addColumn<NotificationHub::Scope>("scope");
        // Without an id a profile change is ignored, even in the section that shows profiles.
        // Prompt changes differ: the dashboard row below posts none and still reloads.
        QTest::newRow("profile change without its id")
            << SidebarSection(Kind::aiProfiles) << NotificationHub::aiProfilesDidChange << false
            << QStringList{} << NotificationHub::Scope::any;
        // Settings shows no profile list, yet the reload happens there too. Prompt changes, in
        // contrast, depend on the section, as the snippets row shows.
        QTest::newRow("profile change")
            << SidebarSection(Kind::settings) << NotificationHub::aiProfilesDidChange << true
            << QStringList{"profiles.reload"} << NotificationHub::Scope::any;
        QTest::newRow("prompt change in all prompts")
            << SidebarSection(Kind::allPrompts) << NotificationHub::promptsDidChange << true
            << QStringList{"prompts.loadInBackground"} << NotificationHub::Scope::any;
        QTest::newRow("prompt change on the dashboard")
            << SidebarSection(Kind::dashboard) << NotificationHub::promptsDidChange << false
            << QStringList{"prompts.loadInBackground"} << NotificationHub::Scope::any;
        QTest::newRow("prompt change in snippets")
            << SidebarSection(Kind::snippets) << NotificationHub::promptsDidChange << true << QStringList{}
            << NotificationHub::Scope::any;
        // The section and the id are the same as in the Scope::any row above, but objectOnly
        // narrows the work to refreshing that one prompt instead of loading the list.
        QTest::newRow("one prompt's change in all prompts")
            << SidebarSection(Kind::allPrompts) << NotificationHub::promptsDidChange << true
            << QStringList{"prompts.refresh P"} << NotificationHub::Scope::objectOnly;
        QTest::newRow("one prompt's change on the dashboard")
            << SidebarSection(Kind::dashboard) << NotificationHub::promptsDidChange << true
            << QStringList{"prompts.refresh P"} << NotificationHub::Scope::objectOnly;
        // With no id there is nothing to narrow to, so the whole list is loaded although the scope
        // is objectOnly.
        QTest::newRow("one prompt's change without its id")
            << SidebarSection(Kind::allPrompts) << NotificationHub::promptsDidChange << false
            << QStringList{"prompts.loadInBackground"} << NotificationHub::Scope::objectOnly;
        QTest::newRow("one prompt's change in snippets")
            << SidebarSection(Kind::snippets) << NotificationHub::promptsDidChange << true << QStringList{}
            << NotificationHub::Scope::objectOnly;
        // The section and the id would be enough for a reload under promptsDidChange. The
        // different name alone makes the controller ignore the post.
        QTest::newRow("pin change") << SidebarSection(Kind::allPrompts)
                                    << NotificationHub::promptPinStatusDidChange << true << QStringList{}
                                    << NotificationHub::Scope::any;
    }
    void notificationsReloadWhereTheyShould()
    {
        QFETCH(SidebarSection, section);
        QFETCH(QString, name);
        QFETCH(bool, withObject);
        QFETCH(QStringList, reloads);
        QFETCH(NotificationHub::Scope, scope);
        appearIn(section);
        // The log is read right after the post, without settle(), because the handlers run inside
        // post(). The profile rows send the prompt's id too, which is enough since the reload does
        // not depend on finding a profile with that id.
        fixture->hub.post(name, withObject ? promptP : QUuid(), scope);
        QCOMPARE(fixture->log.take(), reloads);
    }

    // ---- Guided demo -----------------------------------------------------------------------

    void guidedDemoActions_data()
    {
        // Each row gives an action and the state it meets, then the logged calls, the announced
        // hints, the section the window ends in and whether the completion screen was closed. An
        // empty step leaves the fixture's demo without one.
        QTest::addColumn<GuidedDemoAction>("action");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("profileSelected");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("hints");
        QTest::addColumn<SidebarSection>("section");
        QTest::addColumn<bool>("completionScreenCleared");

        using A = GuidedDemoAction;
        // The test begins in Settings, so a row that ends in start states that the action does not
        // navigate.
        const SidebarSection start(Kind::settings);
        const QStringList none;
        // There is one hook call and no profiles.reload, because the log is read before the queued
        // section handler runs. openingAIProfilesCallsTheHookAgainAfterTheSectionChange covers
        // what follows.
        QTest::newRow("open AI profiles")
            << A::openAIProfiles << "open-ai-profiles" << false << QStringList{"demo.handleAIProfilesOpened"}
            << none << SidebarSection(Kind::aiProfiles) << false;
        // The profiles are reloaded before the new one is created. Both calls come from the action
        // itself, not from the section change, which is still queued when the log is read.
        QTest::newRow("create profile") << A::createProfile << "create-profile" << false
                                        << QStringList{"profiles.reload", "profiles.create"} << none
                                        << SidebarSection(Kind::aiProfiles) << false;
        QTest::newRow("choose provider")
            << A::chooseProvider << "configure-profile" << false << none
            << QStringList{"Choose a provider from the highlighted menu."} << start << false;
        QTest::newRow("choose model, none selected")
            << A::chooseModel << "choose-model" << false << none
            << QStringList{"Choose a model from the highlighted menu."} << start << false;
        // With a profile selected, the action reports that profile to the demo as having its model
        // chosen. Without one, as in the row above, it can just announce the hint.
        QTest::newRow("choose model, one selected")
            << A::chooseModel << "choose-model" << true << QStringList{"demo.handleModelChosen Writer"}
            << none << start << false;
        // Neither a call nor a hint is expected: the visible effect is the create sheet, which the
        // test body checks for this action.
        QTest::newRow("create project")
            << A::createProject << "create-project" << false << none << none << start << false;
        QTest::newRow("create prompt")
            << A::createPrompt << "create-prompt" << false << none
            << QStringList{"Click the highlighted New Prompt row."} << start << false;
        QTest::newRow("edit title, naming a profile")
            << A::editTitle << "name-profile" << false << none
            << QStringList{"Enter a title for this prompt."} << start << false;
        QTest::newRow("edit prompt") << A::editPrompt << "edit-prompt" << false << none
                                     << QStringList{"Click into the prompt editor."} << start << false;
        QTest::newRow("run prompt") << A::runPrompt << "run-prompt" << false << none
                                    << QStringList{"Use the highlighted Run button to start the prompt."}
                                    << start << false;
        // Next and Finish act alike, and the step decides what happens. On open-ai-profiles both
        // advance, on review-run-summary both finish the demo, and on name-prompt or without a
        // demo both do nothing. The loop makes four rows for each, such as "finish on
        // name-prompt".
        for (const auto &[action, label] : {std::pair{A::next, "next"}, std::pair{A::finish, "finish"}}) {
            QTest::addRow("%s on open-ai-profiles", label)
                << action << "open-ai-profiles" << false << QStringList{"demo.advance"} << none << start
                << false;
            QTest::addRow("%s on review-run-summary", label)
                << action << "review-run-summary" << false << QStringList{"demo.finish"} << none << start
                << false;
            QTest::addRow("%s on name-prompt", label)
                << action << "name-prompt" << false << none << none << start << false;
            QTest::addRow("%s with no demo", label)
                << action << "" << false << none << none << start << false;
        }
        // This action and the next close the completion screen and navigate, yet they leave the
        // columns as they are: the test expects the icon rail to stay.
        QTest::newRow("start using") << A::startUsingVellumcraft << "" << false << none << none
                                     << SidebarSection(Kind::dashboard) << true;
        QTest::newRow("view guided demos")
            << A::viewGuidedDemos << "" << false << none << none << SidebarSection(Kind::help) << true;
    }
    void guidedDemoActions()
    {
        QFETCH(GuidedDemoAction, action);
        QFETCH(QString, step);
        QFETCH(bool, profileSelected);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, hints);
        QFETCH(SidebarSection, section);
        QFETCH(bool, completionScreenCleared);

        appearIn(Kind::settings);
        if (!step.isEmpty())
            fixture->guidedDemo.stepID = step;
        const AIProfile writer = profileNamed(QStringLiteral("Writer"));
        // Writer is listed in each row but selected in just one, so the rows differ in the
        // selection and not in what the model holds.
        fixture->profiles.listed = {writer};
        if (profileSelected)
            fixture->profiles.selected = writer.id;
        // Set for each row, so that an action which clears it can be told from one that leaves it
        // alone.
        fixture->guidedDemo.setCompletionScreenDemoID(GuidedDemoID::gettingStarted);
        // The icon rail is shown.
        controller->setColumnVisibility(ColumnVisibility::doubleColumn);
        QVERIFY(controller->isNavigationSidebarMinified());

        controller->handleGuidedDemoAction(action);

        // There is no settle() before these checks. They see what the action does by itself;
        // handlers queued by a section change have not run yet.
        QCOMPARE(fixture->log.take(), calls);
        QCOMPARE(fixture->announcer.announcements, hints);
        QCOMPARE(fixture->appState.sidebarSelection(), section);
        QCOMPARE(!fixture->guidedDemo.completionScreenDemoID().has_value(), completionScreenCleared);
        // Navigating and opening sheets bring back the full split view; hints change nothing.
        const bool restores = action == GuidedDemoAction::openAIProfiles ||
                              action == GuidedDemoAction::createProfile ||
                              action == GuidedDemoAction::createProject;
        QCOMPARE(controller->isNavigationSidebarMinified(), !restores);
        if (restores)
            QCOMPARE(controller->columnVisibility(), ColumnVisibility::all);
        if (action == GuidedDemoAction::createProject) {
            // The sheet has to be the one for a new project, not one for editing an existing
            // project.
            QVERIFY(fixture->projects.activeDetails());
            QCOMPARE(fixture->projects.activeDetails()->kind, ProjectDetailsSheetState::Kind::create);
        }
    }

    // The action's own call to the hook and the one of its section change: the second finds the
    // step already advanced in the real manager; here both reach it.
    void openingAIProfilesCallsTheHookAgainAfterTheSectionChange()
    {
        appearIn(Kind::dashboard);
        controller->handleGuidedDemoAction(GuidedDemoAction::openAIProfiles);
        settle();
        // The first hook call is made directly by the action. The reload and the second hook call
        // come from the queued section handler, in the same order as in the section change table.
        QCOMPARE(fixture->log.take(), (QStringList{"demo.handleAIProfilesOpened", "profiles.reload",
                                                   "demo.handleAIProfilesOpened"}));
    }

    void aProfileChangeReachesTheHookOfTheStep_data()
    {
        // Four steps have a hook of their own, and the current step alone decides which one a
        // profile change reaches. In each row the reload comes first.
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("knownProfile");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("create-profile")
            << "create-profile" << true << QStringList{"profiles.reload", "demo.handleProfileCreated Writer"};
        QTest::newRow("name-profile")
            << "name-profile" << true << QStringList{"profiles.reload", "demo.handleProfileNamed Writer"};
        QTest::newRow("configure-profile")
            << "configure-profile" << true
            << QStringList{"profiles.reload", "demo.handleProviderChosen Writer"};
        QTest::newRow("choose-model")
            << "choose-model" << true << QStringList{"profiles.reload", "demo.handleModelChosen Writer"};
        QTest::newRow("another step") << "name-prompt" << true << QStringList{"profiles.reload"};
        QTest::newRow("no demo") << "" << true << QStringList{"profiles.reload"};
        // The posted id matches no listed profile, so the list is still reloaded but there is no
        // profile to hand to the hook.
        QTest::newRow("a profile not listed") << "create-profile" << false << QStringList{"profiles.reload"};
    }
    void aProfileChangeReachesTheHookOfTheStep()
    {
        QFETCH(QString, step);
        QFETCH(bool, knownProfile);
        QFETCH(QStringList, calls);
        appearIn(Kind::aiProfiles);
        if (!step.isEmpty())
            fixture->guidedDemo.stepID = step;
        const AIProfile writer = profileNamed(QStringLiteral("Writer"));
        // Other stands first in the list. A lookup that took the first profile instead of the
        // posted id would log the wrong name.
        fixture->profiles.listed = {profileNamed(QStringLiteral("Other")), writer};
        fixture->hub.post(NotificationHub::aiProfilesDidChange,
                          knownProfile ? writer.id : UuidText::generate());
        QCOMPARE(fixture->log.take(), calls);
    }

    void aNamedPromptReachesItsHook_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QStringList>("calls");
        // The prompt belongs to another project than the one shown: it is only in every prompt.
        QTest::newRow("name-prompt") << "name-prompt"
                                     << "hidden"
                                     << QStringList{"prompts.loadInBackground",
                                                    "demo.handlePromptNamed Outline"};
        QTest::newRow("another step") << "run-prompt"
                                      << "hidden" << QStringList{"prompts.loadInBackground"};
        // An object of "none" posts a null id: the list is reloaded, but no prompt can be reported
        // as named even though the step is right.
        QTest::newRow("no object") << "name-prompt"
                                   << "none" << QStringList{"prompts.loadInBackground"};
        QTest::newRow("an unknown prompt") << "name-prompt"
                                           << "unknown" << QStringList{"prompts.loadInBackground"};
    }
    void aNamedPromptReachesItsHook()
    {
        QFETCH(QString, step);
        QFETCH(QString, object);
        QFETCH(QStringList, calls);
        appearIn(SidebarSection::project(library->marketing.id));
        fixture->guidedDemo.stepID = step;
        const Prompt shown = promptNamed(QStringLiteral("Launch post"));
        const Prompt hidden = promptNamed(QStringLiteral("Outline"));
        // The first list is what the column shows, the second holds every prompt. Outline is in
        // the second alone, so a lookup among the shown prompts would miss it.
        fixture->prompts.setLists({shown}, {shown, hidden});
        // The "none" object falls through to a null id, while "unknown" gets a valid id that
        // neither list contains.
        const QUuid id = object == QLatin1String("hidden")    ? hidden.id
                         : object == QLatin1String("unknown") ? UuidText::generate()
                                                              : QUuid();
        fixture->hub.post(NotificationHub::promptsDidChange, id);
        QCOMPARE(fixture->log.take(), calls);
    }

    // The card's Open AI Profiles reports the section at once and again when the section change
    // is handled; the real manager moves on once only, and Next on the next step does nothing.
    void openAIProfilesMovesTheRealTourOnOneStep()
    {
        // The fixture's own controller is removed first, otherwise it would react to the same
        // navigation state and add its own handling to that of withDemo.
        controller.reset();
        GuidedDemoManager demo(fixture->defaults);
        MainWindowFixture &f = *fixture;
        // The fixture's parts are passed again with the real manager in place of its demo. The
        // manager is declared before the controller and so outlives it.
        MainWindowController withDemo({f.appState, f.settings, f.watcher, f.hub, f.announcer, demo,
                                       f.projects, f.prompts, f.runs, f.profiles, f.triggers, f.snippets});
        withDemo.windowAppeared();
        QCOMPARE(demo.currentStep()->id, QStringLiteral("open-ai-profiles"));
        // Two reports follow from this: one at once and one during settle(). If each of them
        // advanced the tour, it would already be past create-profile at the next check.
        withDemo.handleGuidedDemoAction(GuidedDemoAction::openAIProfiles);
        settle();
        QCOMPARE(demo.currentStep()->id, QStringLiteral("create-profile"));
        // On create-profile neither button moves the tour on, so the step stays where it was.
        withDemo.handleGuidedDemoAction(GuidedDemoAction::next);
        withDemo.handleGuidedDemoAction(GuidedDemoAction::finish);
        QCOMPARE(demo.currentStep()->id, QStringLiteral("create-profile"));
        // Advancing this far must not have written anything to the defaults store.
        QVERIFY(fixture->defaults.writes().isEmpty());
    }

    // ---- Layout ----------------------------------------------------------------------------

    void sectionsChooseTheirColumns_data()
    {
        QTest::addColumn<SidebarSection>("section");
        // The two columns of the table go together: a section with two columns has
        // ListColumn::none, and a section with three names the list for its middle column.
        QTest::addColumn<bool>("twoColumns");
        QTest::addColumn<ListColumn>("list");
        QTest::newRow("all prompts") << SidebarSection(Kind::allPrompts) << false << ListColumn::prompts;
        QTest::newRow("dashboard") << SidebarSection(Kind::dashboard) << true << ListColumn::none;
        QTest::newRow("project") << SidebarSection::project(library->research.id) << false
                                 << ListColumn::prompts;
        QTest::newRow("ai profiles") << SidebarSection(Kind::aiProfiles) << false << ListColumn::aiProfiles;
        QTest::newRow("snippets") << SidebarSection(Kind::snippets) << false << ListColumn::snippets;
        QTest::newRow("triggers") << SidebarSection(Kind::triggers) << false << ListColumn::triggers;
        QTest::newRow("run history") << SidebarSection(Kind::runHistory) << false << ListColumn::runHistory;
        QTest::newRow("help") << SidebarSection(Kind::help) << true << ListColumn::none;
        QTest::newRow("settings") << SidebarSection(Kind::settings) << true << ListColumn::none;
    }
    void sectionsChooseTheirColumns()
    {
        QFETCH(SidebarSection, section);
        QFETCH(bool, twoColumns);
        QFETCH(ListColumn, list);
        // The routing functions are asked first, then the controller, which has to give the same
        // answers for the section in the navigation state. The controller's values are read
        // without settle(), as the layout is not queued the way reloads are.
        QCOMPARE(MainWindowRouting::usesTwoColumnLayout(section), twoColumns);
        QCOMPARE(MainWindowRouting::listColumn(section), list);
        fixture->appState.setSidebarSelection(section);
        QCOMPARE(controller->layout(), twoColumns ? Layout::twoColumns : Layout::threeColumns);
        QCOMPARE(controller->listColumn(), list);
    }

    void onlyTheColumnVisibilityMinifiesAndOnlyShowNavigationRestores()
    {
        QSignalSpy layoutChanges(controller.get(), &MainWindowController::layoutChanged);
        QCOMPARE(controller->layout(), Layout::twoColumns);
        // Setting the value that is already held is no change, so no signal may be sent.
        controller->setColumnVisibility(ColumnVisibility::all);
        QCOMPARE(layoutChanges.size(), 0);

        // Showing the detail alone switches to the minified layout, although the section shown
        // would have two columns.
        controller->setColumnVisibility(ColumnVisibility::detailOnly);
        QCOMPARE(controller->layout(), Layout::minified);
        // No section change touches the flag.
        for (const SidebarSection &section :
             {SidebarSection::project(library->research.id), SidebarSection(Kind::settings),
              SidebarSection(Kind::runHistory)}) {
            // The loop passes through sections with three columns, two columns and three again, so
            // a switch between column counts does not clear the flag either.
            fixture->appState.setSidebarSelection(section);
            QVERIFY(controller->isNavigationSidebarMinified());
        }

        // After the restore the layout is again decided by the section. The loop ended in Run
        // History, hence three columns, and the selection itself is untouched.
        controller->showNavigation();
        QVERIFY(!controller->isNavigationSidebarMinified());
        QCOMPARE(controller->columnVisibility(), ColumnVisibility::all);
        QCOMPARE(controller->layout(), Layout::threeColumns);
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::runHistory));
        fixture->appState.setSidebarSelection(Kind::dashboard);
        QVERIFY(!controller->isNavigationSidebarMinified());

        // Collapsing again after a restore minifies again.
        controller->setColumnVisibility(ColumnVisibility::doubleColumn);
        // doubleColumn minifies just as detailOnly did above; of the visibilities used here, all
        // is the one that shows the full navigation.
        QVERIFY(controller->isNavigationSidebarMinified());
    }

    // ---- Routing ---------------------------------------------------------------------------

    void detailRouting_data()
    {
        // The four flags say whether a prompt is selected, a snippet is selected, a run is loading
        // and a run is present. Symbol, title and message are filled for the three empty kinds and
        // blank for the rest.
        QTest::addColumn<SidebarSection>("section");
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<bool>("snippet");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("run");
        QTest::addColumn<DetailKind>("kind");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");

        const SidebarSection project = SidebarSection::project(library->research.id);
        const QString promptMessage =
            QStringLiteral("Pick one from the list, or press Ctrl+N to create a new prompt.");
        QTest::newRow("all prompts, nothing selected")
            << SidebarSection(Kind::allPrompts) << false << false << false << false << DetailKind::promptEmpty
            << "text.alignleft"
            << "Select a prompt" << promptMessage;
        QTest::newRow("project, nothing selected")
            << project << false << false << false << false << DetailKind::promptEmpty << "text.alignleft"
            << "Select a prompt" << promptMessage;
        QTest::newRow("project, a prompt")
            << project << true << false << false << false << DetailKind::promptEditor << ""
            << ""
            << "";
        // The detail is shown with nothing selected: unlike prompts, snippets and runs, this
        // section has no empty kind of its own here. Triggers below work the same way.
        QTest::newRow("ai profiles") << SidebarSection(Kind::aiProfiles) << false << false << false << false
                                     << DetailKind::aiProfileDetail << ""
                                     << ""
                                     << "";
        QTest::newRow("snippets, none")
            << SidebarSection(Kind::snippets) << false << false << false << false << DetailKind::snippetEmpty
            << "curlybraces"
            << "Select a snippet"
            << "Pick one from the list, or add a reusable text block for prompts.";
        QTest::newRow("snippets, one") << SidebarSection(Kind::snippets) << false << true << false << false
                                       << DetailKind::snippetEditor << ""
                                       << ""
                                       << "";
        QTest::newRow("triggers") << SidebarSection(Kind::triggers) << false << false << false << false
                                  << DetailKind::triggerDetail << ""
                                  << ""
                                  << "";
        // Both run flags are set, and loading wins: the run already present is not shown while
        // another is being loaded.
        QTest::newRow("runs, loading over a run") << SidebarSection(Kind::runHistory) << false << false
                                                  << true << true << DetailKind::runLoading << ""
                                                  << ""
                                                  << "";
        QTest::newRow("runs, a run") << SidebarSection(Kind::runHistory) << false << false << false << true
                                     << DetailKind::runDetail << ""
                                     << ""
                                     << "";
        QTest::newRow("runs, none") << SidebarSection(Kind::runHistory) << false << false << false << false
                                    << DetailKind::runEmpty << "clock"
                                    << "Select a run"
                                    << "Choose a run from the list to see its output and transcript.";
        // With every flag set, the dashboard still gets its own kind, so the state of the models
        // has no influence on it.
        QTest::newRow("dashboard") << SidebarSection(Kind::dashboard) << true << true << true << true
                                   << DetailKind::dashboard << ""
                                   << ""
                                   << "";
        QTest::newRow("help") << SidebarSection(Kind::help) << false << false << false << false
                              << DetailKind::help << ""
                              << ""
                              << "";
        QTest::newRow("settings") << SidebarSection(Kind::settings) << false << false << false << false
                                  << DetailKind::settings << ""
                                  << ""
                                  << "";
    }
    void detailRouting()
    {
        QFETCH(SidebarSection, section);
        QFETCH(bool, prompt);
        QFETCH(bool, snippet);
        QFETCH(bool, loading);
        QFETCH(bool, run);
        QFETCH(DetailKind, kind);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, message);
        // The flags are assigned by position, so their order here has to follow the order of the
        // struct's fields.
        const MainWindowRouting::DetailModelState state{prompt, snippet, loading, run};
        // detail() answers for each section in the table. The two functions checked at the end
        // split that work: one serves the sections with a list column, the other those without.
        const MainWindowRouting::DetailRoute route = MainWindowRouting::detail(section, state);
        QCOMPARE(route.kind, kind);
        QCOMPARE(route.symbol, symbol);
        QCOMPARE(route.title, title);
        QCOMPARE(route.message, message);
        // Each column draws nothing for the sections of the other.
        if (MainWindowRouting::usesTwoColumnLayout(section))
            QCOMPARE(MainWindowRouting::detailColumn(section, state).kind, DetailKind::none);
        else
            QCOMPARE(MainWindowRouting::standaloneDetail(section).kind, DetailKind::none);
    }

    // The controller reads the models as the routing needs them: a prompt a search hides is not
    // selected.
    void theDetailFollowsTheModels()
    {
        // The section is set before the spy is created, so the count below covers the changes to
        // the models alone.
        fixture->appState.setSidebarSelection(Kind::allPrompts);
        QSignalSpy detailChanges(controller.get(), &MainWindowController::detailChanged);
        const Prompt prompt = promptNamed(QStringLiteral("Summarize paper"));
        fixture->prompts.setLists({prompt}, {prompt});
        fixture->prompts.userSelects(prompt.id);
        QCOMPARE(controller->detailRoute().kind, DetailKind::promptEditor);
        // The pick itself is not withdrawn. The prompt merely leaves the shown list while staying
        // among all prompts, and that is enough for the route to fall back to the empty kind.
        fixture->prompts.setLists({}, {prompt});
        QCOMPARE(controller->detailRoute().kind, DetailKind::promptEmpty);
        // One signal for each of the three changes: the lists, the pick, and the lists again.
        QCOMPARE(detailChanges.size(), 3);

        fixture->appState.setSidebarSelection(Kind::runHistory);
        // A default Run is enough, because the routing asks whether there is a run and not what it
        // contains.
        fixture->runs.setRun(Run());
        fixture->runs.setLoading(true);
        QCOMPARE(controller->detailRoute().kind, DetailKind::runLoading);
        fixture->runs.setLoading(false);
        QCOMPARE(controller->detailRoute().kind, DetailKind::runDetail);
    }

    // ---- Icon rail -------------------------------------------------------------------------

    void theRailListsItsSectionsInOrder()
    {
        QStringList rows;
        for (const auto &button : IconRailModel::libraryGroup() + IconRailModel::configurationGroup())
            rows.append(button.title + QLatin1Char(' ') + button.symbol);
        // Title and symbol are joined into one string per button, so a swapped symbol fails as
        // clearly as a wrong order. The library group comes first, then the configuration group.
        QCOMPARE(rows, (QStringList{"Dashboard rectangle.grid.2x2", "All Prompts tray.full", "Triggers bolt",
                                    "Snippets curlybraces", "Settings gearshape", "AI Profiles cpu",
                                    "Run History list.bullet.rectangle", "Help questionmark.circle"}));
        // The sections are compared apart from the labels, so a button with the right title that
        // leads to the wrong section is caught.
        QList<Kind> sections;
        for (const auto &button : IconRailModel::libraryGroup() + IconRailModel::configurationGroup())
            sections.append(button.section.kind());
        QCOMPARE(sections, (QList<Kind>{Kind::dashboard, Kind::allPrompts, Kind::triggers, Kind::snippets,
                                        Kind::settings, Kind::aiProfiles, Kind::runHistory, Kind::help}));
    }

    void onlyAnEqualSectionIsSelected()
    {
        const SidebarSection research = SidebarSection::project(library->research.id);
        controller->selectSection(research);
        QVERIFY(controller->isSelected(research));
        QVERIFY(!controller->isSelected(Kind::allPrompts));
        // Being of the same kind is not enough: Marketing is a project section too, but it has
        // another id.
        QVERIFY(!controller->isSelected(SidebarSection::project(library->marketing.id)));
        controller->selectSection(Kind::allPrompts);
        QVERIFY(!controller->isSelected(research));
        QCOMPARE(IconRailModel::selectionValue(true), QStringLiteral("Selected"));
        QCOMPARE(IconRailModel::selectionValue(false), QString());
    }

    void theFolderWatchingSwitchTogglesAutomation_data()
    {
        QTest::addColumn<bool>("initially");
        QTest::newRow("from off") << false;
        QTest::newRow("from on") << true;
    }
    void theFolderWatchingSwitchTogglesAutomation()
    {
        QFETCH(bool, initially);
        // The starting value is set before the spy and the write count are taken, so it is not
        // counted. It does not reach the watcher either, as the log at the end holds just the
        // calls of the two toggles.
        fixture->settings.set(&AppSettings::automationEnabled, initially);
        QSignalSpy switchChanges(controller.get(), &MainWindowController::folderWatchingChanged);
        const QString key = SettingsService::key();
        const int writes = fixture->defaults.writeCount(key);

        controller->toggleFolderWatching();
        QCOMPARE(controller->isFolderWatchingOn(), !initially);
        QCOMPARE(fixture->settings.settings().automationEnabled, !initially);
        // Each toggle saves the settings once. The count is compared with the one taken before,
        // since setting the starting value may have written already.
        QCOMPARE(fixture->defaults.writeCount(key), writes + 1);
        QCOMPARE(switchChanges.size(), 1);
        controller->toggleFolderWatching();
        QCOMPARE(controller->isFolderWatchingOn(), initially);
        QCOMPARE(fixture->defaults.writeCount(key), writes + 2);
        // Switching on reloads the watcher and switching off stops it, so the same two toggles
        // give the calls in opposite order depending on the start.
        QCOMPARE(fixture->log.take(), initially ? (QStringList{"watcher.stop", "watcher.reload"})
                                                : (QStringList{"watcher.reload", "watcher.stop"}));
    }

    void theSwitchShowsTheSettingsFlag_data()
    {
        // The five texts are symbol, tooltip, accessible label, value and hint. The label is the
        // same in both states and the value tells them apart, while the tooltip names what a click
        // would do: "Pause" when it is on.
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("look");
        QTest::newRow("on") << true
                            << QStringList{"bolt.fill", "Pause folder watching", "Folder watching", "On",
                                           "Pauses folder watching"};
        QTest::newRow("off") << false
                             << QStringList{"bolt.slash", "Resume folder watching", "Folder watching", "Off",
                                            "Resumes folder watching"};
    }
    void theSwitchShowsTheSettingsFlag()
    {
        QFETCH(bool, on);
        QFETCH(QStringList, look);
        const IconRailModel::FolderWatchingSwitch shown = IconRailModel::folderWatchingSwitch(on);
        QCOMPARE(shown.on, on);
        QCOMPARE((QStringList{shown.symbol, shown.toolTip, shown.accessibleLabel, shown.accessibleValue,
                              shown.accessibleHint}),
                 look);
    }

    void projectDetailsOpenWithoutChangingTheSelection()
    {
        const SidebarSection marketing = SidebarSection::project(library->marketing.id);
        fixture->appState.setSidebarSelection(marketing);
        controller->showProjectDetails(library->research);
        QVERIFY(fixture->projects.activeDetails());
        // The sheet's id is built from "edit-" and the project's id, so it identifies both the
        // editing mode and Research, although Marketing is the section shown.
        QCOMPARE(fixture->projects.activeDetails()->id(),
                 QStringLiteral("edit-") + UuidText::format(library->research.id));
        QCOMPARE(fixture->appState.sidebarSelection(), marketing);
    }

    void committingTheSheetShowsTheProjectAndTellsTheDemo()
    {
        fixture->projects.openCreateSheet();
        // The sheet already holds a project with its id, which is why the section can be checked
        // by project.id after the commit.
        Project project = fixture->projects.activeDetails()->project;
        project.name = QStringLiteral("  Ideas ");
        QVERIFY(controller->commitProjectDetails(project));
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection::project(project.id));
        // The demo receives the name as it was typed: of the three spaces before Ideas, one
        // separates the log entry and two belong to the name. The stored name, checked next, is
        // trimmed. contains() is used because the commit may log other calls too.
        QVERIFY(fixture->log.take().contains(QStringLiteral("demo.handleProjectCreated   Ideas ")));
        QCOMPARE(fixture->projects.projectName(project.id), QStringLiteral("Ideas"));
        // The library is shared, and a project left behind would break the count of four in the
        // appearance test.
        QVERIFY(library->projectRepository().deleteProject(project.id));
    }

    // A refused save keeps the sheet (the caller's) and the section, tells the demo nothing and
    // leaves the message for the window's alert.
    void aFailedCommitChangesNothing()
    {
        // The database trigger makes each insert into projects fail. Its message becomes the text
        // of the SQLite error, which is how the alert can be checked for "disk is full".
        QVERIFY(library->exec(QStringLiteral("CREATE TRIGGER refuseProjects BEFORE INSERT ON projects "
                                             "BEGIN SELECT RAISE(ABORT, 'disk is full'); END")));
        fixture->appState.setSidebarSelection(Kind::settings);
        fixture->projects.openCreateSheet();
        Project project = fixture->projects.activeDetails()->project;
        project.name = QStringLiteral("Ideas");
        const bool committed = controller->commitProjectDetails(project);
        // The trigger is dropped before the result is checked. A failing QVERIFY returns from the
        // function at once, and the trigger would then stay in the shared library and block later
        // tests.
        QVERIFY(library->exec(QStringLiteral("DROP TRIGGER refuseProjects")));
        QVERIFY(!committed);
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::settings));
        QVERIFY(fixture->projects.alertMessage());
        QVERIFY2(fixture->projects.alertMessage()->contains(QLatin1String("disk is full")),
                 qPrintable(*fixture->projects.alertMessage()));
        // Reloads or other calls may be logged; what must not appear is any report to the demo.
        for (const QString &call : fixture->log.calls)
            QVERIFY2(!call.startsWith(QLatin1String("demo.")), qPrintable(call));
    }

    // The projects model leaves a deleted project's section through the navigation state.
    void deletingTheShownProjectMovesToAllPromptsWithNothingRequested()
    {
        fixture->projects.openCreateSheet();
        Project scratch = fixture->projects.activeDetails()->project;
        scratch.name = QStringLiteral("Scratch");
        // Saved through the model instead of the controller's commit, so the test itself decides
        // which section is shown when the project is deleted.
        QVERIFY(fixture->projects.saveProject(scratch));
        fixture->appState.setSidebarSelection(SidebarSection::project(scratch.id));
        // Without this id the later null check would prove nothing, as there would be no requested
        // prompt to clear.
        fixture->appState.setSelectedPromptID(promptP);
        QVERIFY(fixture->projects.deleteProject(scratch));
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::allPrompts));
        QVERIFY(fixture->appState.selectedPromptID().isNull());

        // Another project's deletion leaves the selection alone.
        fixture->projects.openCreateSheet();
        // The new sheet supplies another project. The name can be used again because the first
        // Scratch has been deleted.
        scratch = fixture->projects.activeDetails()->project;
        scratch.name = QStringLiteral("Scratch");
        QVERIFY(fixture->projects.saveProject(scratch));
        const SidebarSection research = SidebarSection::project(library->research.id);
        fixture->appState.setSidebarSelection(research);
        // The deletion ends the test with the library as it was, and Research stays selected
        // because the deleted project is not the one shown.
        QVERIFY(fixture->projects.deleteProject(scratch));
        QCOMPARE(fixture->appState.sidebarSelection(), research);
    }
};

// The queued calls and processEvents() need an application object but no windowing system, so a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_MainWindowController)
#include "tst_MainWindowController.moc"
