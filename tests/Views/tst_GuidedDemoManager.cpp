/*
 * Checks how the guided tour moves through its fourteen steps and what it leaves in the settings
 * store. Creating a manager reads two stored values, the completed demos and a dismissed flag, and
 * may start the tour at once. After that, hooks called with profiles, projects, prompts and runs
 * each move it on from one particular step, while advance() moves it from whichever step it is on.
 * Finishing, skipping and starting it on request write to the store; the hooks and an abandoned
 * run do not. The tests give each case a store of its own and often create a second manager on it
 * to see what the next launch would do.
 */
#include "Models/AIProfile.h"
#include "Models/Project.h"
#include "Models/Prompt.h"
#include "Models/Run.h"
#include "Services/Settings/SettingsValues.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "support/InMemorySettingsStore.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// The manager's key constants are converted to QString here, the form in which the tests hand keys
// to the store and compare them.
QString completedKey()
{
    return QString::fromLatin1(GuidedDemoManager::completedKey);
}

// The value under this key becomes true when the tour is skipped, finished, or started with `true`
// as the second argument. While it reads true, a new manager starts no tour by itself.
QString dismissedKey()
{
    return QString::fromLatin1(GuidedDemoManager::dismissedFirstRunKey);
}

// Puts a running Getting Started tour on the step at `index`.
void advanceTo(GuidedDemoManager &manager, int index)
{
    // The second argument is false so that the setup writes nothing, which many tests check
    // afterwards. advance() asks for no condition, so each index from 0 to 13 can be reached; a
    // fourteenth advance would finish the tour and write to the store. No prompt or run is tracked
    // on the way.
    manager.start(GuidedDemoID::gettingStarted, false);
    for (int i = 0; i < index; ++i)
        manager.advance();
}

// The provider flag is text, not a bool, because the config holds strings and the manager has to
// interpret them. The defaults give a usable name and a blank model.
AIProfile profile(const char *providerSelected, const char *name = "Work", const char *model = "")
{
    AIProfile made;
    made.name = QString::fromUtf8(name);
    made.model = QString::fromUtf8(model);
    made.config.insert(QStringLiteral("providerSelected"), QString::fromUtf8(providerSelected));
    return made;
}

Prompt prompt(const QString &name, const QUuid &id)
{
    Prompt made;
    made.id = id;
    made.name = name;
    return made;
}

// Only the id and the status are filled in; these are what the tests vary to see whether an update
// concerns the tour's own run and how it ended.
Run run(const QUuid &id, RunStatus status)
{
    Run made;
    made.id = id;
    made.status = status;
    return made;
}

} // namespace

class tst_GuidedDemoManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rawValuesAreTheStoredAndShownTexts()
    {
        QCOMPARE(rawValue(GuidedDemoID::gettingStarted), QStringLiteral("gettingStarted"));
        QCOMPARE(allCases<GuidedDemoID>().size(), 3);
        // The lookup is exact about case, so a stored "GettingStarted" is not recognised. The
        // store tests below depend on this.
        QVERIFY(!fromRawValue<GuidedDemoID>(u"GettingStarted"));
        QCOMPARE(allCases<GuidedDemoTarget>().size(), 14);
        QCOMPARE(rawValue(GuidedDemoTarget::runSummarySection), QStringLiteral("runSummarySection"));
        QCOMPARE(allCases<GuidedDemoAction>().size(), 13);
        // For actions the raw value is the text shown, while ids and targets use their identifier.
        // Looking up "openAIProfiles" as an action therefore fails although an enumerator has that
        // name.
        QCOMPARE(rawValue(GuidedDemoAction::startUsingVellumcraft),
                 QStringLiteral("Start Using Vellumcraft"));
        QCOMPARE(fromRawValue<GuidedDemoAction>(u"Open AI Profiles"),
                 std::optional(GuidedDemoAction::openAIProfiles));
        QVERIFY(!fromRawValue<GuidedDemoAction>(u"openAIProfiles"));
    }

    void fallbackMessagesByStep()
    {
        QCOMPARE(GuidedDemoStep::fallbackMessage(QStringLiteral("open-ai-profiles")),
                 std::optional<QString>(QStringLiteral("Use the AI Profiles row in the left sidebar.")));
        QCOMPARE(GuidedDemoStep::fallbackMessage(QStringLiteral("review-run-summary")),
                 std::optional<QString>(QStringLiteral(
                     "Open Run History in the sidebar and select your run to see its summary.")));
        // An unknown step id gives no message rather than an empty one.
        QVERIFY(!GuidedDemoStep::fallbackMessage(QStringLiteral("unknown-step")));
    }

    void theStepTableHoldsFourteenStepsInFourLogicalSteps()
    {
        const QList<GuidedDemoStep> steps = GuidedDemoManager::makeGettingStartedSteps();
        QCOMPARE(steps.size(), 14);
        QStringList ids;
        QList<int> logical;
        for (int i = 0; i < steps.size(); ++i) {
            ids.append(steps[i].id);
            logical.append(steps[i].logicalStep);
            QCOMPARE(steps[i].logicalStepCount, 4);
            // Every step points at its own control, in declaration order.
            QCOMPARE(steps[i].target, std::optional(GuidedDemoTarget(i)));
            QVERIFY(GuidedDemoStep::fallbackMessage(steps[i].id));
            QVERIFY(!steps[i].explanation.isEmpty());
            // The first nine steps, index 0 to 8, have their card without trailing alignment; the
            // last five, index 9 to 13, have it.
            QCOMPARE(bool(steps[i].cardAlignment & Qt::AlignTrailing), i >= 9);
        }
        // These positions are the indexes used by the other tests: 7 is confirm-project, 11 is
        // run-prompt and 12 is run-in-progress.
        QCOMPARE(ids, QStringList({"open-ai-profiles", "create-profile", "name-profile", "configure-profile",
                                   "choose-model", "create-project", "name-project", "confirm-project",
                                   "create-prompt", "name-prompt", "edit-prompt-body", "run-prompt",
                                   "run-in-progress", "review-run-summary"}));
        // Fourteen steps shown as four: five steps count as 1, six as 2, one as 3 and two as 4.
        QCOMPARE(logical, QList<int>({1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 4, 4}));
        QCOMPARE(steps[13].action, GuidedDemoAction::finish);
        QCOMPARE(steps[12].title, QStringLiteral("Running"));
    }

    void creationStartsTheTourOnlyOnAFirstLaunch_data()
    {
        // The optional tells a key that was never stored from one stored with some content;
        // nullopt leaves the key out altogether.
        QTest::addColumn<std::optional<QByteArray>>("completed");
        QTest::addColumn<std::optional<QByteArray>>("dismissed");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<int>("completedCount");
        // A typed empty value, so that streaming it into a row matches the column type, which a
        // bare std::nullopt would not.
        const std::optional<QByteArray> none;
        QTest::newRow("empty store") << none << none << true << 0;
        QTest::newRow("completed") << std::optional<QByteArray>("[\"gettingStarted\"]") << none << false << 1;
        // None of the three strings is the raw value of a demo: the first has the wrong case. All
        // are dropped, so nothing counts as completed and the tour starts.
        QTest::newRow("unknown strings only")
            << std::optional<QByteArray>("[\"GettingStarted\",\"tour\",\"\"]") << none << true << 0;
        // promptSearch is a known demo and is counted while "nonsense" is dropped, giving 1. Only
        // a completed gettingStarted keeps this tour from starting.
        QTest::newRow("other demo completed")
            << std::optional<QByteArray>("[\"promptSearch\",\"nonsense\"]") << none << true << 1;
        // The text is not a JSON list. It is treated like an empty list and does not stop the
        // launch.
        QTest::newRow("unreadable list") << std::optional<QByteArray>("gettingStarted") << none << true << 0;
        QTest::newRow("dismissed") << none << std::optional<QByteArray>("true") << false << 0;
        // It is the value that decides, not the presence of the key.
        QTest::newRow("dismissed false") << none << std::optional<QByteArray>("false") << true << 0;
    }

    void creationStartsTheTourOnlyOnAFirstLaunch()
    {
        QFETCH(std::optional<QByteArray>, completed);
        QFETCH(std::optional<QByteArray>, dismissed);
        QFETCH(bool, starts);
        QFETCH(int, completedCount);
        InMemorySettingsStore store;
        // The values must be in place before the manager is created, because its constructor reads
        // them and decides about the start. A preset is not counted among the store's writes, so
        // the check at the end sees only what the manager wrote.
        if (completed)
            store.preset(completedKey(), *completed);
        if (dismissed)
            store.preset(dismissedKey(), *dismissed);
        GuidedDemoManager manager(store);
        QCOMPARE(manager.completedDemoIDs().size(), completedCount);
        QCOMPARE(manager.activeDemoID().has_value(), starts);
        QCOMPARE(manager.activeStepIndex(), 0);
        QCOMPARE(manager.currentStep().has_value(), starts);
        if (starts)
            QCOMPARE(manager.currentStep()->id, QStringLiteral("open-ai-profiles"));
        QVERIFY(!manager.completionScreenDemoID());
        // An automatic start leaves the dismissed flag alone, so it comes back next launch.
        QVERIFY(store.writes().isEmpty());
    }

    void startRestartsAtStepOneAndIgnoresDemosWithoutSteps()
    {
        InMemorySettingsStore store;
        GuidedDemoManager manager(store);
        // Index 11 is the step that waits for a run, so the hook on the next line moves to index
        // 12 and records the run id that the restart must later clear.
        advanceTo(manager, 11);
        manager.handleRunStarted(QUuid::createUuid());
        QVERIFY(manager.trackedRunID());
        // Created after the setup, so the signals of the moves above are not counted.
        QSignalSpy changed(&manager, &GuidedDemoManager::stateChanged);

        // Ignored means entirely: no signal, no change of step, and no dismissed flag even though
        // `true` is passed.
        for (GuidedDemoID withoutSteps : {GuidedDemoID::promptSearch, GuidedDemoID::sidebarWorkflow})
            manager.start(withoutSteps, true);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(manager.activeStepIndex(), 12);
        QVERIFY(store.writes().isEmpty());

        manager.start(GuidedDemoID::gettingStarted, false);
        QCOMPARE(manager.activeStepIndex(), 0);
        // A restart forgets the run and the prompt of the earlier round; otherwise updates of a
        // new run would be compared with an old id.
        QVERIFY(!manager.trackedRunID() && !manager.trackedPromptID());
        QCOMPARE(changed.size(), 1);
        QVERIFY(store.writes().isEmpty());

        // From the help screen: the tour will not start by itself again.
        manager.start(GuidedDemoID::gettingStarted, true);
        QCOMPARE(store.data(dismissedKey()), std::optional(QByteArray("true")));
        manager.start(GuidedDemoID::gettingStarted, true);
        // The second start finds the flag already true and does not write it again.
        QCOMPARE(store.writeCount(dismissedKey()), 1);
        GuidedDemoManager nextLaunch(store);
        QVERIFY(!nextLaunch.activeDemoID());
    }

    void startingACompletedTourKeepsItCompletedAndEndsTheCelebration()
    {
        InMemorySettingsStore store;
        GuidedDemoManager manager(store);
        manager.setCompletionScreenDemoID(GuidedDemoID::gettingStarted);
        advanceTo(manager, 13);
        // Finishing puts the completion screen up; the start on the next line has to take it down
        // again while the set of completed demos keeps its entry.
        manager.finish();
        manager.start(GuidedDemoID::gettingStarted, true);
        QVERIFY(!manager.completionScreenDemoID());
        QVERIFY(manager.completedDemoIDs().contains(GuidedDemoID::gettingStarted));
        QCOMPARE(manager.activeStepIndex(), 0);
    }

    void skipWritesTheFlagOnlyWhileTheTourRuns_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("stepIndex");
        QTest::newRow("idle") << false << 0;
        QTest::newRow("step 1") << true << 0;
        QTest::newRow("step 6") << true << 5;
        QTest::newRow("step 14") << true << 13;
    }

    void skipWritesTheFlagOnlyWhileTheTourRuns()
    {
        QFETCH(bool, running);
        QFETCH(int, stepIndex);
        InMemorySettingsStore store;
        // An empty store would start the tour as soon as the manager is created, so the idle row
        // marks it as completed beforehand.
        if (!running)
            store.preset(completedKey(), "[\"gettingStarted\"]");
        GuidedDemoManager manager(store);
        if (running)
            advanceTo(manager, stepIndex);
        manager.skip();
        QVERIFY(!manager.activeDemoID());
        QVERIFY(!manager.currentStep());
        QVERIFY(!manager.errorMessage());
        QVERIFY(!manager.completionScreenDemoID());
        // Skipping leaves the index where it was, unlike finishing or abandoning, which set it
        // back to 0. Whether a tour runs must therefore be read from activeDemoID, not from the
        // index.
        QCOMPARE(manager.activeStepIndex(), stepIndex);
        QCOMPARE(store.writeCount(dismissedKey()), running ? 1 : 0);
        // Skipping is not completing: only the dismissed flag is written.
        QCOMPARE(store.writeCount(completedKey()), 0);
        // No tour starts at the next launch in either case, after a skip because of the dismissed
        // flag and in the idle row because of the completed list.
        QCOMPARE(GuidedDemoManager(store).activeDemoID().has_value(), false);
    }

    void advancingPastTheLastStepFinishes()
    {
        InMemorySettingsStore store;
        // The unknown "junk" is dropped on reading, so the list written at the end holds just the
        // two known demos.
        store.preset(completedKey(), "[\"promptSearch\",\"junk\"]");
        GuidedDemoManager manager(store);
        advanceTo(manager, 13);
        // Showing the summary on the last step does not move or finish the tour; that is left to
        // the advance below.
        manager.handleRunSummaryShown();
        QCOMPARE(manager.activeStepIndex(), 13);
        QSignalSpy changed(&manager, &GuidedDemoManager::stateChanged);
        manager.advance();
        // The move past the end is announced once, although it changes the active demo, the index
        // and the completion screen together.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!manager.activeDemoID());
        QCOMPARE(manager.activeStepIndex(), 0);
        QCOMPARE(manager.completionScreenDemoID(), std::optional(GuidedDemoID::gettingStarted));
        QCOMPARE(store.data(completedKey()),
                 std::optional(QByteArray("[\"gettingStarted\",\"promptSearch\"]")));
        QCOMPARE(store.data(dismissedKey()), std::optional(QByteArray("true")));
        // List first, then the flag.
        QCOMPARE(store.writes().size(), 2);
        QCOMPARE(store.writes().first().first, completedKey());

        // Nothing runs now: advance and finish change nothing and write nothing.
        manager.advance();
        // With no tour running, neither call may write again or put the demo on the completion
        // screen a second time.
        manager.finish();
        QCOMPARE(store.writes().size(), 2);
        QCOMPARE(changed.size(), 1);

        // A second manager on the same store sees both values.
        GuidedDemoManager nextLaunch(store);
        QVERIFY(!nextLaunch.activeDemoID());
        QCOMPARE(nextLaunch.completedDemoIDs(),
                 QSet<GuidedDemoID>({GuidedDemoID::gettingStarted, GuidedDemoID::promptSearch}));
    }

    void finishingATourKeepsTheTrackedIds()
    {
        InMemorySettingsStore store;
        GuidedDemoManager manager(store);
        const QUuid prompt = QUuid::createUuid();
        const QUuid run = QUuid::createUuid();
        // The path from here: the created prompt moves 8 to 9, two advances reach 11, and the
        // started run reaches 12. finish() is then called before the last step, so it does not
        // require step 13.
        advanceTo(manager, 8);
        manager.handlePromptCreated(prompt);
        manager.advance();
        manager.advance();
        manager.handleRunStarted(run);
        manager.finish();
        // Finishing keeps both ids, whereas a restart clears them and an abandoned run clears the
        // run id.
        QCOMPARE(manager.trackedPromptID(), std::optional(prompt));
        QCOMPARE(manager.trackedRunID(), std::optional(run));
    }

    void abandoningAfterARunFailureWritesNothing_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("touring") << true;
        QTest::newRow("idle") << false;
    }

    void abandoningAfterARunFailureWritesNothing()
    {
        QFETCH(bool, running);
        InMemorySettingsStore store;
        GuidedDemoManager manager(store);
        advanceTo(manager, 11);
        manager.handleRunStarted(QUuid::createUuid());
        // The skip writes the dismissed flag, which is why the writes are counted after it and not
        // before.
        if (!running)
            manager.skip();
        const int writesBefore = int(store.writes().size());
        manager.abandonAfterRunFailure();
        QVERIFY(!manager.activeDemoID());
        // The reset takes place without a running tour as well: in the idle row the skip had left
        // the index at 12 and it still returns to 0.
        QCOMPARE(manager.activeStepIndex(), 0);
        QVERIFY(!manager.trackedRunID());
        QVERIFY(!manager.completionScreenDemoID());
        QVERIFY(manager.completedDemoIDs().isEmpty());
        QCOMPARE(int(store.writes().size()), writesBefore);
        // An automatically started tour comes back at the next launch.
        QCOMPARE(GuidedDemoManager(store).activeDemoID().has_value(), running);
    }

    // Every hook, called on every step with an argument that meets its condition, acts only on
    // its own step.
    void everyHookActsOnlyOnItsOwnStep()
    {
        struct Hook {
            const char *name;
            // The one index at which the hook may act; at each of the other thirteen the same call
            // must leave the step alone.
            int stepIndex;
            // std::function because some of the lambdas capture the shared id, which a plain
            // function pointer could not hold.
            std::function<void(GuidedDemoManager &)> call;
        };
        const QUuid id = QUuid::createUuid();
        // Index 10, editing the prompt text, has no entry in this table, and neither has the last
        // step, which ends the tour instead of leading to another.
        const Hook hooks[] = {
            {"handleAIProfilesOpened", 0, [](GuidedDemoManager &m) { m.handleAIProfilesOpened(); }},
            {"handleProfileCreated", 1,
             [](GuidedDemoManager &m) { m.handleProfileCreated(profile("false")); }},
            {"handleProfileNamed", 2,
             [](GuidedDemoManager &m) { m.handleProfileNamed(profile("true", "Work")); }},
            {"handleProviderChosen", 3,
             [](GuidedDemoManager &m) { m.handleProviderChosen(profile("true")); }},
            {"handleModelChosen", 4,
             [](GuidedDemoManager &m) { m.handleModelChosen(profile("true", "", "m1")); }},
            {"handleNewProjectRequested", 5, [](GuidedDemoManager &m) { m.handleNewProjectRequested(); }},
            {"handleProjectNameEdited", 6, [](GuidedDemoManager &m) { m.handleProjectNameEdited(); }},
            {"handleProjectCreated", 7,
             [](GuidedDemoManager &m) {
                 Project project;
                 project.name = QStringLiteral("Research");
                 m.handleProjectCreated(project);
             }},
            {"handlePromptCreated", 8, [id](GuidedDemoManager &m) { m.handlePromptCreated(id); }},
            {"handlePromptNamed", 9,
             [id](GuidedDemoManager &m) { m.handlePromptNamed(prompt("Summary", id)); }},
            {"handleRunStarted", 11, [id](GuidedDemoManager &m) { m.handleRunStarted(id); }},
            {"handleRunUpdated", 12,
             [id](GuidedDemoManager &m) { m.handleRunUpdated(run(id, RunStatus::succeeded)); }},
        };
        // Twelve hooks on fourteen steps make 168 cases, each with a new store and manager, so
        // that neither a step nor a tracked id carries over from the case before.
        for (const Hook &hook : hooks) {
            for (int step = 0; step < 14; ++step) {
                InMemorySettingsStore store;
                GuidedDemoManager manager(store);
                advanceTo(manager, step);
                // At index 12 the setup has tracked no run, so the update with an unrelated id is
                // accepted there and moves the tour on.
                hook.call(manager);
                const int expected = step == hook.stepIndex ? step + 1 : step;
                // Written out instead of using QCOMPARE so that the failure names the hook and the
                // step, counted from 1 as in the tour.
                if (manager.activeStepIndex() != expected)
                    QFAIL(qPrintable(QStringLiteral("%1 on step %2 moved to %3")
                                         .arg(QLatin1String(hook.name))
                                         .arg(step + 1)
                                         .arg(manager.activeStepIndex() + 1)));
                QVERIFY(store.writes().isEmpty());
            }
            // No tour: no hook does anything.
            InMemorySettingsStore store;
            GuidedDemoManager manager(store);
            // A manager on an empty store starts touring at once, so it is skipped first to get
            // the idle state.
            manager.skip();
            QSignalSpy changed(&manager, &GuidedDemoManager::stateChanged);
            hook.call(manager);
            QCOMPARE(changed.size(), 0);
        }
    }

    void profileHooksTestTheStoredValues_data()
    {
        QTest::addColumn<int>("stepIndex");
        QTest::addColumn<QString>("providerSelected"); // "<none>" leaves the key out
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("advances");
        // A marker understood by the test function only. A missing key and a stored empty text are
        // different inputs, and a QString column cannot express "missing" by itself.
        const QString none = QStringLiteral("<none>");
        // Created: only a stored "not selected" counts; a missing flag reads as selected.
        QTest::newRow("created, flag missing") << 1 << none << "New Profile"
                                               << "" << false;
        QTest::newRow("created, false") << 1 << "false"
                                        << "New Profile"
                                        << "" << true;
        // The flag is trimmed and compared without regard to case, so "  FALSE \n" reads as false.
        QTest::newRow("created, FALSE spaced") << 1 << "  FALSE \n"
                                               << "New Profile"
                                               << "" << true;
        QTest::newRow("created, off") << 1 << "off"
                                      << "New Profile"
                                      << "" << true;
        QTest::newRow("created, 0") << 1 << "0"
                                    << "New Profile"
                                    << "" << true;
        QTest::newRow("created, true") << 1 << "true"
                                       << "New Profile"
                                       << "" << false;
        // Text that is no known form of "not selected" does not count as such, so the tour stays
        // on this step, as it does for "true".
        QTest::newRow("created, junk") << 1 << "maybe"
                                       << "New Profile"
                                       << "" << false;
        // Named: trimmed, not blank and not the placeholder.
        QTest::newRow("named, placeholder") << 2 << "false"
                                            << "New Profile"
                                            << "" << false;
        // The placeholder is recognised after trimming, so spaces around "New Profile" do not turn
        // it into a name of its own.
        QTest::newRow("named, placeholder spaced") << 2 << "false"
                                                   << "  New Profile\n"
                                                   << "" << false;
        QTest::newRow("named, blank") << 2 << "false"
                                      << " \t"
                                      << "" << false;
        // The comparison with the placeholder respects case: "new profile" passes as a chosen
        // name. The provider flag plays no part on this step, as the rows here all hold "false"
        // and some advance.
        QTest::newRow("named, other case") << 2 << "false"
                                           << "new profile"
                                           << "" << true;
        QTest::newRow("named") << 2 << "false"
                               << "Work"
                               << "" << true;
        // Provider: the flag must read as selected (missing counts as selected).
        QTest::newRow("provider, false") << 3 << "false"
                                         << "Work"
                                         << "" << false;
        // " Yes" is accepted as selected, with the same tolerance for spaces and case as on the
        // creation step.
        QTest::newRow("provider, yes") << 3 << " Yes"
                                       << "Work"
                                       << "" << true;
        QTest::newRow("provider, missing") << 3 << none << "Work"
                                           << "" << true;
        // Model: selected provider and a model that is not blank.
        QTest::newRow("model, blank") << 4 << "true"
                                      << "Work"
                                      << "  " << false;
        // A model alone is not enough: with "m1" filled in, the flag still has to read as
        // selected.
        QTest::newRow("model, no provider") << 4 << "false"
                                            << "Work"
                                            << "m1" << false;
        QTest::newRow("model") << 4 << "on"
                               << "Work"
                               << " m1 " << true;
    }

    void profileHooksTestTheStoredValues()
    {
        QFETCH(int, stepIndex);
        QFETCH(QString, providerSelected);
        QFETCH(QString, name);
        QFETCH(QString, model);
        QFETCH(bool, advances);
        AIProfile candidate;
        candidate.name = name;
        candidate.model = model;
        // For the marker the key is left out of the config altogether, so the manager's reading of
        // a missing flag is what gets tested.
        if (providerSelected != QLatin1String("<none>"))
            candidate.config.insert(QStringLiteral("providerSelected"), providerSelected);
        InMemorySettingsStore store;
        GuidedDemoManager manager(store);
        advanceTo(manager, stepIndex);
        // The table uses the indexes 1 to 4 only, so the default branch stands for index 4, the
        // model step.
        switch (stepIndex) {
        case 1:
            manager.handleProfileCreated(candidate);
            break;
        case 2:
            manager.handleProfileNamed(candidate);
            break;
        case 3:
            manager.handleProviderChosen(candidate);
            break;
        default:
            manager.handleModelChosen(candidate);
            break;
        }
        QCOMPARE(manager.activeStepIndex(), advances ? stepIndex + 1 : stepIndex);
    }

    void projectAndPromptHooksTestTheirNames_data()
    {
        QTest::addColumn<int>("stepIndex");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("advances");
        // A name of white space alone does not count, while " Research " does and needs no
        // trimming by the caller.
        QTest::newRow("project blank") << 7 << " \n" << false;
        QTest::newRow("project named") << 7 << " Research " << true;
        QTest::newRow("prompt placeholder") << 9 << "Untitled Prompt" << false;
        // Compared as stored: leading spaces make it another name.
        QTest::newRow("prompt placeholder spaced") << 9 << "  Untitled Prompt" << true;
        QTest::newRow("prompt blank") << 9 << "   " << false;
        QTest::newRow("prompt empty") << 9 << "" << false;
        QTest::newRow("prompt named") << 9 << "Summary" << true;
    }

    void projectAndPromptHooksTestTheirNames()
    {
        QFETCH(int, stepIndex);
        QFETCH(QString, name);
        QFETCH(bool, advances);
        InMemorySettingsStore store;
        GuidedDemoManager manager(store);
        advanceTo(manager, stepIndex);
        const QUuid id = QUuid::createUuid();
        if (stepIndex == 7) {
            Project project;
            project.name = name;
            manager.handleProjectCreated(project);
        } else {
            // The setup reached this step through advance(), with no prompt recorded. The id is
            // therefore taken up by this hook itself, and only if the name is accepted: a
            // placeholder or blank name leaves it unset.
            manager.handlePromptNamed(prompt(name, id));
            QCOMPARE(manager.trackedPromptID().has_value(), advances);
        }
        QCOMPARE(manager.activeStepIndex(), advances ? stepIndex + 1 : stepIndex);
    }

    void runUpdatesFollowTheTrackedRun_data()
    {
        QTest::addColumn<bool>("tracked");
        QTest::addColumn<bool>("sameRun");
        QTest::addColumn<RunStatus>("status");
        QTest::addColumn<QString>("outcome"); // "stays", "advances" or "ends"
        QTest::newRow("tracked succeeded") << true << true << RunStatus::succeeded << "advances";
        // Running and queued are not final, so the tour waits on the step for a later update.
        QTest::newRow("tracked running") << true << true << RunStatus::running << "stays";
        QTest::newRow("tracked queued") << true << true << RunStatus::queued << "stays";
        QTest::newRow("tracked failed") << true << true << RunStatus::failed << "ends";
        QTest::newRow("tracked timeout") << true << true << RunStatus::timeout << "ends";
        QTest::newRow("tracked skipped") << true << true << RunStatus::skipped << "ends";
        QTest::newRow("tracked cancelled") << true << true << RunStatus::cancelled << "ends";
        QTest::newRow("other run succeeded") << true << false << RunStatus::succeeded << "stays";
        QTest::newRow("other run failed") << true << false << RunStatus::failed << "stays";
        // While no run is tracked, an update of any run is taken as the tour's own; once one is
        // tracked, the updates of others are ignored whatever their status.
        QTest::newRow("untracked succeeded") << false << false << RunStatus::succeeded << "advances";
        QTest::newRow("untracked failed") << false << false << RunStatus::failed << "ends";
    }

    void runUpdatesFollowTheTrackedRun()
    {
        QFETCH(bool, tracked);
        QFETCH(bool, sameRun);
        QFETCH(RunStatus, status);
        QFETCH(QString, outcome);
        InMemorySettingsStore store;
        GuidedDemoManager manager(store);
        const QUuid trackedID = QUuid::createUuid();
        advanceTo(manager, 11);
        // Both branches lead from index 11 to 12, but only the hook records a run id; a bare
        // advance leaves the tour untracked.
        if (tracked)
            manager.handleRunStarted(trackedID);
        else
            manager.advance();
        QCOMPARE(manager.currentStep()->id, QStringLiteral("run-in-progress"));
        // In the untracked rows this is a new id, which the manager has not seen before the
        // update.
        const QUuid updated = sameRun ? trackedID : QUuid::createUuid();
        manager.handleRunUpdated(run(updated, status));
        if (outcome == QLatin1String("advances")) {
            QCOMPARE(manager.currentStep()->id, QStringLiteral("review-run-summary"));
            // After a success the id is that of the updated run. For an untracked tour this means
            // the update itself supplied it.
            QCOMPARE(manager.trackedRunID(), std::optional(updated));
        } else if (outcome == QLatin1String("stays")) {
            QCOMPARE(manager.activeStepIndex(), 12);
            QCOMPARE(manager.trackedRunID().has_value(), tracked);
        } else {
            // A run that failed, timed out, was skipped or was cancelled ends the tour without
            // completing it: no completion screen, no tracked run and no entry in the completed
            // list.
            QVERIFY(!manager.activeDemoID());
            QVERIFY(!manager.completionScreenDemoID());
            QVERIFY(!manager.trackedRunID());
            QVERIFY(manager.completedDemoIDs().isEmpty());
        }
        QVERIFY(store.writes().isEmpty());
    }

    void theWholeTourByItsHooks()
    {
        InMemorySettingsStore store;
        // The empty store makes the constructor start the tour, so no start() call is needed, and
        // the spy created afterwards does not count that start.
        GuidedDemoManager manager(store);
        QSignalSpy changed(&manager, &GuidedDemoManager::stateChanged);
        const QUuid promptID = QUuid::createUuid();
        const QUuid runID = QUuid::createUuid();
        manager.handleAIProfilesOpened();
        manager.handleProfileCreated(profile("false", "New Profile"));
        manager.handleProfileNamed(profile("false", "Work"));
        manager.handleProviderChosen(profile("true", "Work"));
        manager.handleModelChosen(profile("true", "Work", "m1"));
        manager.handleNewProjectRequested();
        manager.handleProjectNameEdited();
        Project project;
        project.name = QStringLiteral("Research");
        manager.handleProjectCreated(project);
        manager.handlePromptCreated(promptID);
        manager.handlePromptNamed(prompt("Summary", promptID));
        manager.advance(); // the editor's own advance on a click into the text
        manager.handleRunStarted(runID);
        // This update moves nothing and must not signal either; the count below relies on it.
        manager.handleRunUpdated(run(runID, RunStatus::running));
        manager.handleRunUpdated(run(runID, RunStatus::succeeded));
        QCOMPARE(manager.currentStep()->id, QStringLiteral("review-run-summary"));
        // Fourteen calls were made, but the running update changes nothing. That leaves one signal
        // for each of the thirteen moves from index 0 to 13.
        QCOMPARE(changed.size(), 13);
        manager.finish();
        QCOMPARE(manager.completionScreenDemoID(), std::optional(GuidedDemoID::gettingStarted));
        QCOMPARE(manager.trackedPromptID(), std::optional(promptID));
        // Read back through SettingsValues, to show that the stored list has the form the settings
        // code can parse.
        QCOMPARE(SettingsValues::stringList(store, completedKey()), QStringList{"gettingStarted"});
    }

    void theHostClearsTheCompletionScreen()
    {
        InMemorySettingsStore store;
        GuidedDemoManager manager(store);
        QSignalSpy changed(&manager, &GuidedDemoManager::stateChanged);
        manager.setCompletionScreenDemoID(GuidedDemoID::gettingStarted);
        manager.setCompletionScreenDemoID(std::nullopt);
        // Clearing what is already clear is no change, so three calls give two signals. The
        // completion screen is state in memory only and nothing is stored.
        manager.setCompletionScreenDemoID(std::nullopt);
        QCOMPARE(changed.size(), 2);
        QVERIFY(store.writes().isEmpty());
    }

    void targetsAreMarkedByRawValue()
    {
        // A plain QObject is enough, since the mark is a dynamic property holding the raw text of
        // the target and needs no widget.
        QObject button;
        markGuidedDemoTarget(&button, GuidedDemoTarget::newProjectButton);
        QCOMPARE(button.property(guidedDemoTargetProperty).toString(), QStringLiteral("newProjectButton"));
    }
};

// The manager works without widgets, so this variant creates just a QCoreApplication and needs no
// display.
QTEST_GUILESS_MAIN(tst_GuidedDemoManager)
#include "tst_GuidedDemoManager.moc"
