/*
 * Exercises AppState, the state shared by the main window, the command bar and the prompt sidebar,
 * with fakes standing in for the window system, the panels and the settings store. Tests that need
 * an AppState build their own Fixture, so nothing carries over from one test to the next. They
 * drive it through its public calls and then compare its getters, its change signals and the
 * counters and lists kept by the fakes. Work that AppState puts off to a later event loop turn is
 * awaited with QTRY_COMPARE.
 */
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/PromptSidebarWindowManager.h"
#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeWindowSystem.h"
#include "support/InMemorySettingsStore.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

// Records the calls and stores the flag, as the sidebar's window manager does.
class RecordingSidebar final : public PromptSidebarWindowManager {
public:
    // The settings are held by reference and not owned, so they must outlive the sidebar.
    explicit RecordingSidebar(SettingsService &settings) : m_settings(settings) {}
    void show() override
    {
        calls << QStringLiteral("show");
        // The flag has to be written here because togglePromptSidebar() reads it to choose between
        // show and hide. Without this write a second toggle would show the sidebar again.
        m_settings.set(&AppSettings::isPromptSidebarOpen, true);
    }
    void hide() override
    {
        calls << QStringLiteral("hide");
        m_settings.set(&AppSettings::isPromptSidebarOpen, false);
    }
    // One entry for each call, in call order, so a test can check both the last action and the
    // total.
    QStringList calls;

private:
    SettingsService &m_settings;
};

// The member order matters: members are built from top to bottom, and settings needs store,
// sidebar needs settings, and state needs the four before it. Destruction runs the other way, so
// state goes first while everything it refers to still exists.
struct Fixture {
    InMemorySettingsStore store;
    SettingsService settings{store};
    RecordingSidebar sidebar{settings};
    FakeCommandBarPanelFactory panels;
    FakeWindowSystem windows;
    AppState state{settings, sidebar, panels, windows};
};

// Three fixed ids that differ only in their last digit. They must parse, because fromString()
// returns a null id for malformed text and the three would then compare equal.
const QUuid idA = QUuid::fromString(QStringLiteral("{8D0E1A2B-0000-4000-8000-00000000000A}"));
const QUuid idB = QUuid::fromString(QStringLiteral("{8D0E1A2B-0000-4000-8000-00000000000B}"));
const QUuid idC = QUuid::fromString(QStringLiteral("{8D0E1A2B-0000-4000-8000-00000000000C}"));

using Target = AppState::OpenRequest::Target;

} // namespace

class tst_AppState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freshStateShowsTheDashboardWithNothingSelected()
    {
        Fixture f;
        QCOMPARE(f.state.sidebarSelection(), SidebarSection(SidebarSection::Kind::dashboard));
        QVERIFY(f.state.selectedPromptID().isNull());
        QVERIFY(f.state.selectedTriggerID().isNull());
        QVERIFY(f.state.selectedRunID().isNull());
        QVERIFY(f.state.searchQuery().isEmpty());
        QVERIFY(!f.state.isCommandBarPresented());
        // The id is set before the bar has ever opened, which lets
        // everyOpeningGetsANewPresentationId() count it as the first of its three.
        QVERIFY(!f.state.commandBarPresentationID().isNull());
        QVERIFY(f.state.pendingNewPromptInProject().isNull());
        QVERIFY(!f.state.commandBarWindow());
        QVERIFY(!f.state.pendingOpenRequest());
        QVERIFY(!f.state.isProjectSelected());
    }

    void sectionsCompareByKindAndProject()
    {
        using Kind = SidebarSection::Kind;
        QCOMPARE(SidebarSection::project(idA), SidebarSection::project(idA));
        QVERIFY(!(SidebarSection::project(idA) == SidebarSection::project(idB)));
        QVERIFY(!(SidebarSection(Kind::settings) == SidebarSection(Kind::help)));
        // Equal sections must hash alike, or a QSet could hold the same section twice and miss it
        // on lookup.
        QCOMPARE(qHash(SidebarSection::project(idA)), qHash(SidebarSection::project(idA)));

        // Nine kinds in declaration order; every section is a distinct set member.
        const QMetaEnum kinds = QMetaEnum::fromType<Kind>();
        QCOMPARE(kinds.keyCount(), 9);
        const char *order[] = {"allPrompts", "dashboard",  "project", "aiProfiles", "snippets",
                               "triggers",   "runHistory", "help",    "settings"};
        QSet<SidebarSection> all;
        for (int i = 0; i < 9; ++i) {
            QCOMPARE(kinds.key(i), order[i]);
            // The values must run from 0 without gaps, because the loop turns its index straight
            // into a Kind.
            QCOMPARE(kinds.value(i), i);
            all.insert(SidebarSection(Kind(i)));
        }
        // The loop already added a section of kind project without a project id. These two differ
        // from it and from each other by id alone, which gives 9 + 2 = 11 members.
        all.insert(SidebarSection::project(idA));
        all.insert(SidebarSection::project(idB));
        QCOMPARE(all.size(), 11);
    }

    void openRequestsSetTheirSectionAndOnlyTheirOwnId_data()
    {
        // The enums travel through the table as int and are cast back in the test.
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("section");
        QTest::newRow("prompt") << int(Target::prompt) << int(SidebarSection::Kind::allPrompts);
        QTest::newRow("trigger") << int(Target::trigger) << int(SidebarSection::Kind::triggers);
        QTest::newRow("run") << int(Target::run) << int(SidebarSection::Kind::runHistory);
    }
    void openRequestsSetTheirSectionAndOnlyTheirOwnId()
    {
        QFETCH(int, target);
        QFETCH(int, section);
        Fixture f;
        // All three ids start as idA while the request uses idB, so an id that changed without
        // being asked for shows up in the comparisons below.
        f.state.setSelectedPromptID(idA);
        f.state.setSelectedTriggerID(idA);
        f.state.setSelectedRunID(idA);

        // The selection is written before the main window is brought forward.
        int raisesWhenSelected = -1;
        // The slots run inside the emitting call, so this captures the raise count at the moment
        // the id changes. The starting value of -1 means that no signal came. The 0 expected below
        // therefore proves two things: the id did change, and no raise had been tried by then.
        const auto noteRaises = [&] { raisesWhenSelected = f.windows.raiseAttempts; };
        connect(&f.state, &AppState::selectedPromptIDChanged, this, noteRaises);
        connect(&f.state, &AppState::selectedTriggerIDChanged, this, noteRaises);
        connect(&f.state, &AppState::selectedRunIDChanged, this, noteRaises);

        switch (Target(target)) {
        case Target::prompt:
            f.state.openPrompt(idB);
            break;
        case Target::trigger:
            f.state.openTrigger(idB);
            break;
        case Target::run:
            f.state.openRun(idB);
            break;
        }
        QCOMPARE(int(f.state.sidebarSelection().kind()), section);
        QCOMPARE(f.state.selectedPromptID(), Target(target) == Target::prompt ? idB : idA);
        QCOMPARE(f.state.selectedTriggerID(), Target(target) == Target::trigger ? idB : idA);
        QCOMPARE(f.state.selectedRunID(), Target(target) == Target::run ? idB : idA);
        QCOMPARE(raisesWhenSelected, 0);
        QCOMPARE(f.windows.raisedMainWindow, 1);
    }

    void everyOpenRequestIsAnEventEvenForTheSameId()
    {
        Fixture f;
        QSignalSpy requests(&f.state, &AppState::openRequested);
        QSignalSpy runChanges(&f.state, &AppState::selectedRunIDChanged);

        // Both calls name the same run. The selected id changes once, but each call still emits a
        // request with a higher serial and raises the main window.
        f.state.openRun(idA);
        f.state.openRun(idA);
        QCOMPARE(runChanges.size(), 1);
        QCOMPARE(requests.size(), 2);
        const auto first = requests.at(0).at(0).value<AppState::OpenRequest>();
        const auto second = requests.at(1).at(0).value<AppState::OpenRequest>();
        QCOMPARE(first.target, Target::run);
        QCOMPARE(second.id, idA);
        QVERIFY(second.serial > first.serial);
        QCOMPARE(f.windows.raisedMainWindow, 2);

        // Pending until the main window applied the newest one.
        QCOMPARE(f.state.pendingOpenRequest(), std::optional(second));
        // Acknowledging the older serial must not clear the newer request, or the main window
        // would lose a request it has not applied yet.
        f.state.openRequestApplied(first.serial);
        QCOMPARE(f.state.pendingOpenRequest(), std::optional(second));
        f.state.openRequestApplied(second.serial);
        QVERIFY(!f.state.pendingOpenRequest());

        // A request that arrives before the main window applied the previous one replaces it.
        f.state.openPrompt(idB);
        f.state.openTrigger(idC);
        // There is a single pending place and the newest request takes it, so the prompt request
        // for idB is no longer pending.
        QCOMPARE(f.state.pendingOpenRequest()->target, Target::trigger);
        QCOMPARE(f.state.pendingOpenRequest()->id, idC);
    }

    void newPromptRequestNamesTheSelectedProjectOnly()
    {
        Fixture f;
        QSignalSpy changes(&f.state, &AppState::pendingNewPromptInProjectChanged);
        f.state.requestNewPrompt();
        QVERIFY(f.state.pendingNewPromptInProject().isNull());
        // The value was null and stays null, so there is no change to announce.
        QCOMPARE(changes.size(), 0);

        f.state.setSidebarSelection(SidebarSection::project(idA));
        QVERIFY(f.state.isProjectSelected());
        f.state.requestNewPrompt();
        QCOMPARE(f.state.pendingNewPromptInProject(), idA);

        f.state.setSidebarSelection(SidebarSection::Kind::dashboard);
        f.state.requestNewPrompt();
        QVERIFY(f.state.pendingNewPromptInProject().isNull());
        // The two changes are null to idA and idA back to null. The last request clears the
        // project left by the one before it, so a new prompt does not land in a project that is no
        // longer selected.
        QCOMPARE(changes.size(), 2);
    }

    void propertiesAreBoundByName()
    {
        Fixture f;
        QSignalSpy search(&f.state, &AppState::searchQueryChanged);
        // setProperty() returns true only for a declared, writable property. An unknown name would
        // become a dynamic property and return false, so the check catches a renamed property.
        QVERIFY(f.state.setProperty("searchQuery", QStringLiteral("release notes")));
        QCOMPARE(f.state.searchQuery(), QStringLiteral("release notes"));
        QVERIFY(f.state.setProperty("searchQuery", QStringLiteral("release notes")));
        QCOMPARE(search.size(), 1); // the same value again is no change

        // A custom type passes through QVariant here, so the value must arrive with its project id
        // intact and not just its kind.
        QVERIFY(f.state.setProperty("sidebarSelection", QVariant::fromValue(SidebarSection::project(idB))));
        QCOMPARE(f.state.property("sidebarSelection").value<SidebarSection>().projectID(), idB);
        QVERIFY(f.state.setProperty("selectedRunID", idC));
        QCOMPARE(f.state.property("selectedRunID").toUuid(), idC);
    }

    void activatingFindsTheMainWindowWhenItExists()
    {
        Fixture f;
        // The window exists but is minimized, so the first attempt must both restore and raise it.
        // The scene opener is then not needed.
        f.windows.mainWindowMinimized = true;
        int sceneOpened = 0;
        f.state.setOpenMainWindowScene([&sceneOpened] { ++sceneOpened; });
        f.state.activateMainWindow();
        QCOMPARE(f.windows.raisedMainWindow, 1);
        QVERIFY(!f.windows.mainWindowMinimized);
        QCOMPARE(sceneOpened, 0);
    }

    void activatingAClosedMainWindowOpensTheSceneAndFindsItOnTheNextTurn()
    {
        Fixture f;
        f.windows.mainWindowExists = false;
        // The opener does not create the window itself. It leaves a hook that makes the window
        // appear when the fake is next asked to look for it, which is the second attempt.
        f.state.setOpenMainWindowScene([&f] {
            // The scene builds its window during this turn; it can be found from the next one.
            f.windows.beforeLookingForMainWindow = [&f] { f.windows.mainWindowExists = true; };
        });
        f.state.activateMainWindow();
        // Still 0 right after the call: the first attempt found nothing and the second waits for a
        // later turn. Together they make the two raise attempts counted at the end.
        QCOMPARE(f.windows.raisedMainWindow, 0);
        QTRY_COMPARE(f.windows.raisedMainWindow, 1);
        QCOMPARE(f.windows.raiseAttempts, 2);
    }

    void activatingWithoutAScenesLooksOnceMoreAndStops()
    {
        Fixture f;
        f.windows.mainWindowExists = false;
        f.state.activateMainWindow();
        QTRY_COMPARE(f.windows.raiseAttempts, 2);
        // One more round of events gives a third attempt the chance to show itself. The count must
        // stay at 2, so a window that never appears does not cause endless retries.
        QCoreApplication::processEvents();
        QCOMPARE(f.windows.raiseAttempts, 2);
        QCOMPARE(f.windows.raisedMainWindow, 0);
    }

    void togglingTheCommandBarRestoresTheWindowThatWasActive_data()
    {
        QTest::addColumn<quint64>("activeBefore");
        QTest::addColumn<bool>("stillExists");
        QTest::addColumn<int>("activations");
        // A window id of 0 means that no foreign window was active, so there is nothing to go back
        // to.
        QTest::newRow("this application was active") << quint64(0) << false << 0;
        QTest::newRow("another application was active") << quint64(0x2a00007) << true << 1;
        // The window was recorded when the bar opened but is missing from the existing windows, so
        // closing must skip the activation.
        QTest::newRow("the other application has quit") << quint64(0x2a00007) << false << 0;
    }
    void togglingTheCommandBarRestoresTheWindowThatWasActive()
    {
        QFETCH(quint64, activeBefore);
        QFETCH(bool, stillExists);
        QFETCH(int, activations);
        Fixture f;
        f.windows.activeForeign = activeBefore;
        if (stillExists)
            f.windows.existingForeignWindows.insert(activeBefore);

        f.state.toggleCommandBar();
        QVERIFY(f.state.isCommandBarPresented());
        QVERIFY(f.state.commandBarWindow() && f.state.commandBarWindow()->isVisible());
        QCOMPARE(f.state.commandBarPreviousWindow(), activeBefore);
        QCOMPARE(f.panels.counts.presented, 1);

        f.windows.activeForeign = 0; // the bar has the keyboard now
        f.state.toggleCommandBar();
        QVERIFY(!f.state.isCommandBarPresented());
        QVERIFY(!f.state.commandBarWindow());
        // The remembered window is cleared on closing, so a later dismissal cannot activate a
        // stale one.
        QCOMPARE(f.state.commandBarPreviousWindow(), 0u);
        QCOMPARE(f.panels.counts.closed, 1);
        QCOMPARE(f.panels.counts.destroyed, 1);
        QCOMPARE(f.windows.activatedForeignWindows.size(), activations);
        if (activations)
            QCOMPARE(f.windows.activatedForeignWindows.at(0), activeBefore);
    }

    void handingOverToTheRunHistoryRestoresNothing()
    {
        Fixture f;
        f.windows.activeForeign = 7;
        f.windows.existingForeignWindows.insert(7);
        f.state.openCommandBar();
        // False asks for no restoring. Window 7 was active and still exists, so it could have been
        // activated; the empty list below is due to this argument alone.
        f.state.dismissCommandBar(false);
        f.state.openRun(idA);
        QVERIFY(f.windows.activatedForeignWindows.isEmpty());
        QCOMPARE(f.state.sidebarSelection(), SidebarSection(SidebarSection::Kind::runHistory));
    }

    void losingTheKeyboardClosesTheBarUnlessAFileChooserTookIt()
    {
        Fixture f;
        f.windows.activeForeign = 7;
        f.windows.existingForeignWindows.insert(7);
        f.state.openCommandBar();

        // The same call is made twice with only this flag changed, so the flag alone decides
        // whether the bar stays.
        f.windows.fileChooserActive = true;
        f.state.commandBarDidResignKey();
        QVERIFY(f.state.isCommandBarPresented());
        QCOMPARE(f.panels.counts.closed, 0);

        f.windows.fileChooserActive = false;
        f.state.commandBarDidResignKey();
        QVERIFY(!f.state.isCommandBarPresented());
        QVERIFY(f.windows.activatedForeignWindows.isEmpty()); // clicking elsewhere re-activates nothing

        f.state.commandBarDidResignKey(); // no panel any more: nothing to do
        QCOMPARE(f.panels.counts.closed, 1);
    }

    // A question raised by a run the bar started (profile, variables, batch size) takes the keyboard
    // without closing the bar; any other modal dialog, or one after the run's questions, does not.
    void aRunsModalQuestionKeepsTheBarOpen()
    {
        Fixture f;
        f.state.openCommandBar();
        // The dialog stays active for the whole test. Only the begin and end calls around the run
        // differ, so they are what keeps the bar open the first time and lets it close the second.
        f.windows.modalDialogActive = true;

        f.state.beginCommandBarRun();
        f.state.commandBarDidResignKey();
        QVERIFY(f.state.isCommandBarPresented());
        f.state.endCommandBarRun();

        f.state.commandBarDidResignKey();
        QVERIFY(!f.state.isCommandBarPresented());
        QCOMPARE(f.panels.counts.closed, 1);
    }

    void aDismissalDuringAnotherIsIgnored()
    {
        Fixture f;
        f.windows.activeForeign = 7;
        f.windows.existingForeignWindows.insert(7);
        // The panel reports its lost focus while it closes, which asks for a dismissal again.
        f.panels.onPanelClose = [&f] {
            f.state.dismissCommandBar(true);
            f.state.commandBarDidResignKey();
        };
        QSignalSpy presented(&f.state, &AppState::isCommandBarPresentedChanged);
        f.state.toggleCommandBar();
        f.state.toggleCommandBar();
        QCOMPARE(f.panels.counts.closed, 1);
        // The outer dismissal restores window 7 once. The nested request, which also asks for
        // restoring, must not add a second entry.
        QCOMPARE(f.windows.activatedForeignWindows, (QList<WindowSystem::ForeignWindow>{7}));
        // One change for the opening and one for the closing; the nested calls announce nothing.
        QCOMPARE(presented.size(), 2);
    }

    void everyOpeningGetsANewPresentationId()
    {
        Fixture f;
        QSet<QUuid> seen{f.state.commandBarPresentationID()};
        f.state.openCommandBar();
        seen.insert(f.state.commandBarPresentationID());
        f.state.toggleCommandBar(); // closes
        f.state.toggleCommandBar(); // opens
        seen.insert(f.state.commandBarPresentationID());
        // The initial id plus one for each of the two openings. Closing in between needs no count
        // of its own.
        QCOMPARE(seen.size(), 3);

        const QUuid current = f.state.commandBarPresentationID();
        // Showing a bar that is already open replaces its panel but belongs to the same
        // presentation, so the id stays.
        f.state.showCommandBar();
        QCOMPARE(f.state.commandBarPresentationID(), current);
    }

    void showingAgainReplacesThePanel()
    {
        Fixture f;
        f.state.openCommandBar();
        f.state.showCommandBar();
        QVERIFY(f.state.commandBarWindow()->isVisible());
        QCOMPARE(f.panels.counts.made, 2);
        // The old panel is closed and destroyed when the new one takes over, while the bar counts
        // as presented afterwards. Leaving the old one alive would put two panels on screen.
        QCOMPARE(f.panels.counts.closed, 1);
        QCOMPARE(f.panels.counts.destroyed, 1);
        QVERIFY(f.state.isCommandBarPresented());
    }

    void togglingAPanelClosedByItsOwnButtonOpensANewOne()
    {
        Fixture f;
        f.state.toggleCommandBar();
        // The cast holds because every panel here comes from the fake factory. The panel is hidden
        // directly, without a dismissal through AppState, so the next toggle must go by what is
        // visible and open a new panel instead of closing a hidden one.
        static_cast<FakeCommandBarPanelFactory::Panel *>(f.state.commandBarWindow())
            ->hideBehindTheStatesBack();
        f.state.toggleCommandBar();
        QCOMPARE(f.panels.counts.made, 2);
        QVERIFY(f.state.commandBarWindow()->isVisible());
    }

    void theStoredFlagDecidesTheSidebarToggle()
    {
        Fixture f;
        f.state.togglePromptSidebar();
        QCOMPARE(f.sidebar.calls, QStringList{QStringLiteral("show")});
        QVERIFY(f.settings.settings().isPromptSidebarOpen);
        f.state.togglePromptSidebar();
        QCOMPARE(f.sidebar.calls.last(), QStringLiteral("hide"));

        // A flag stored by an earlier launch counts, whatever a panel shows.
        f.settings.set(&AppSettings::isPromptSidebarOpen, true);
        // The second toggle left the flag false and it was then set to true directly, without a
        // call to the sidebar. The toggle must follow the flag and hide, which makes three calls
        // in all.
        f.state.togglePromptSidebar();
        QCOMPARE(f.sidebar.calls.last(), QStringLiteral("hide"));
        QCOMPARE(f.sidebar.calls.size(), 3);
    }
};

QTEST_GUILESS_MAIN(tst_AppState)
#include "tst_AppState.moc"
