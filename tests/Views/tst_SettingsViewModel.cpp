// The settings screen's model on a real library: the tab and export-choice state, the outcome
// alert, and every action of the General, Storage and Transfer tabs, each written through the
// settings with one save.
#include "SettingsFixture.h"

#include "Models/AppSettings.h"
#include "Services/Shell/NotificationHub.h"
#include "Storage/RunRecord.h"
#include "Storage/RunRepository.h"
#include "Storage/Sql/RecordOperations.h"
#include "Utilities/UuidText.h"
#include "support/ManualClock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>
#include <future>
#include <memory>

#include <sys/stat.h>

// Drives SettingsViewModel through its public calls and checks what it leaves behind in the stored
// settings, the library and the recording doubles of SettingsFixture. Each model is built from the
// fixture's sources, so a chooser opened by the model is answered by the test with confirm or
// cancel. Transfers then run on a worker and report through the event loop, so those tests wait on
// a signal or poll a condition before they look at the alert. A fixture is declared before the
// models that use it and so outlives them. Several tests destroy a model midway to check what
// happens to work it started.
Q_DECLARE_METATYPE(std::optional<SettingsTab>)
Q_DECLARE_METATYPE(PackageTransfer::ImportSummary)

using namespace Qt::StringLiterals;

namespace {

// Keeps the order of the list it is given, so a comparison against its result checks the sorting
// as well as which projects are present.
QStringList names(const QList<Project> &projects)
{
    QStringList values;
    for (const Project &project : projects)
        values << project.name;
    return values;
}

} // namespace

// Qt Test calls each private slot as a test of its own and takes the rows for a slot from the one
// with the same name plus _data. A failed QVERIFY or QCOMPARE returns from the slot at once, so
// anything that must be undone hangs on a destructor or a scope guard, not on a last line.
class tst_SettingsViewModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- The frame

    void tabsFromRawTextAreExact_data()
    {
        QTest::addColumn<QString>("raw");
        // The optional needs its metatype declaration at the top to travel in a column. The type
        // given here, the type streamed into each row and the type named in QFETCH must be the
        // same, or the test aborts.
        QTest::addColumn<std::optional<SettingsTab>>("tab");
        QTest::newRow("general") << u"general"_s << std::optional(SettingsTab::general);
        QTest::newRow("shortcuts") << u"shortcuts"_s << std::optional(SettingsTab::shortcuts);
        QTest::newRow("storage") << u"storage"_s << std::optional(SettingsTab::storage);
        QTest::newRow("transfer") << u"transfer"_s << std::optional(SettingsTab::transfer);
        // Near misses give an empty optional and no nearest match: the lookup minds the case and
        // does not trim, so "General" and " general" are as unknown as an empty text.
        QTest::newRow("capital letter") << u"General"_s << std::optional<SettingsTab>();
        QTest::newRow("padded") << u" general"_s << std::optional<SettingsTab>();
        QTest::newRow("empty") << QString() << std::optional<SettingsTab>();
    }
    void tabsFromRawTextAreExact()
    {
        QFETCH(QString, raw);
        QFETCH(std::optional<SettingsTab>, tab);
        QCOMPARE(fromRawValue<SettingsTab>(raw), tab);
    }

    // Both lists are compared whole, so a new tab, or a change in the order of allCases, fails
    // here until its titles are settled too.
    void tabsInPickerOrderWithTheirTitles()
    {
        QStringList titles, pageTitles;
        // One pass fills both lists, so entry n of each belongs to the same tab. The two texts may
        // differ: "Shortcuts" in the picker is "Global Keyboard Shortcuts" on the page.
        for (const SettingsTab tab : allCases<SettingsTab>()) {
            titles << title(tab);
            pageTitles << pageTitle(tab);
        }
        QCOMPARE(titles, (QStringList{u"General"_s, u"Shortcuts"_s, u"Storage"_s, u"Transfer"_s}));
        QCOMPARE(pageTitles, (QStringList{u"General Settings"_s, u"Global Keyboard Shortcuts"_s,
                                          u"Storage Settings"_s, u"Transfer Projects"_s}));
    }

    void aNewModelStartsOnGeneralWithNothingChosen()
    {
        SettingsFixture f;
        SettingsViewModel model(f.sources());
        QCOMPARE(model.selectedTab(), SettingsTab::general);
        // The library behind the fixture does hold projects, as the reload test shows. The list is
        // empty here because constructing the model does not read it; that waits for
        // reloadExportProjects.
        QVERIFY(model.exportProjects().isEmpty());
        QVERIFY(!model.selectedExportProjectID());
        QVERIFY(!model.exportAlert());
        QVERIFY(model.includeSnippetsInExport());
        // QUuid writes braces around its text by default, so they are dropped to match the plain
        // form.
        QCOMPARE(SettingsViewModel::everyProjectExportID().toString(QUuid::WithoutBraces),
                 u"00000000-0000-0000-0000-000000000000"_s);
    }

    // Walks one model through each case of a reload: nothing chosen yet, a choice still in the
    // list, a choice that has gone, and an empty list. The changes are made in the library behind
    // the model's back, so its list is stale until the next reload.
    void reloadingKeepsAListedChoiceOrTakesTheFirstProject()
    {
        SettingsFixture f;
        SettingsViewModel model(f.sources());
        model.reloadExportProjects();
        // The list comes back sorted by name, which makes "the first project" a fixed answer:
        // Default.
        QCOMPARE(names(model.exportProjects()),
                 (QStringList{u"Default"_s, u"Marketing"_s, u"Research"_s, u"Writing"_s}));
        QCOMPARE(model.selectedExportProjectID(), model.exportProjects().first().id);

        // A listed choice stays.
        model.setSelectedExportProjectID(f.library.research.id);
        model.reloadExportProjects();
        QCOMPARE(model.selectedExportProjectID(), f.library.research.id);

        // Deleted elsewhere: the first by name.
        QVERIFY(f.library.projectRepository().deleteProject(f.library.research.id));
        model.reloadExportProjects();
        QCOMPARE(model.selectedExportProjectID(), model.exportProjects().first().id);
        QVERIFY(!names(model.exportProjects()).contains(u"Research"_s));

        // No project left: none.
        QVERIFY(f.library.exec(u"DELETE FROM projects"_s));
        // Choosing a project that no longer exists gives the reload something to clear. With no
        // choice set, an empty result would prove nothing.
        model.setSelectedExportProjectID(f.library.writing.id);
        model.reloadExportProjects();
        QVERIFY(model.exportProjects().isEmpty());
        QVERIFY(!model.selectedExportProjectID());
        QVERIFY(!model.exportAlert());
    }

    // The id for all projects matches no entry of the list, so the rule that replaces an unlisted
    // choice must leave it out. Otherwise each reload would turn an export of everything into one
    // of the first project.
    void allProjectsSurvivesEveryReload()
    {
        SettingsFixture f;
        SettingsViewModel model(f.sources());
        model.reloadExportProjects();
        model.setSelectedExportProjectID(SettingsViewModel::everyProjectExportID());

        // Takes away the project that the reload would fall back to, so both a kept old first
        // entry and a newly taken one would show up as a wrong choice.
        QVERIFY(f.library.exec(u"DELETE FROM projects WHERE name = 'Default'"_s));
        model.reloadExportProjects();
        QCOMPARE(model.selectedExportProjectID(), SettingsViewModel::everyProjectExportID());

        QVERIFY(f.library.exec(u"DELETE FROM projects"_s));
        model.reloadExportProjects();
        QVERIFY(model.exportProjects().isEmpty());
        QCOMPARE(model.selectedExportProjectID(), SettingsViewModel::everyProjectExportID());
    }

    // A read that fails ends like an empty library: the list and the choice are both cleared and
    // no alert is raised, although a listed project was chosen before.
    void aFailedReadListsNothingAndSaysNothing()
    {
        SettingsFixture f;
        SettingsViewModel model(f.sources());
        model.reloadExportProjects();
        model.setSelectedExportProjectID(f.library.marketing.id);
        // With the table renamed, the query for projects fails in the database itself, so the
        // error takes the same way as a real one.
        QVERIFY(f.library.exec(u"ALTER TABLE projects RENAME TO projects_gone"_s));
        model.reloadExportProjects();
        QVERIFY(model.exportProjects().isEmpty());
        QVERIFY(!model.selectedExportProjectID());
        QVERIFY(!model.exportAlert());
    }

    // Two identical failures in a row must still count as two alerts, and closing one must leave
    // the tab, the chosen project and the snippet switch as they were. Those three are moved away
    // from their starting values first, so a reset would be noticed.
    void everyOutcomeIsAnAlertOfItsOwnAndClosingOneChangesNothingElse()
    {
        SettingsFixture f;
        // A login item that refuses gives an alert at once and without a worker, which makes it
        // the shortest way to raise the same alert twice.
        f.loginItem.refusal = u"The autostart folder is not writable."_s;
        SettingsViewModel model(f.sources());
        model.reloadExportProjects();
        model.setSelectedTab(SettingsTab::transfer);
        model.setSelectedExportProjectID(f.library.writing.id);
        model.setIncludeSnippetsInExport(false);
        // Attached after the set-up, so the count holds just the alerts of the two calls that
        // follow.
        QSignalSpy alerts(&model, &SettingsViewModel::exportAlertChanged);

        model.setLaunchAtLogin(true);
        // A copy, since the next outcome replaces the alert that the model holds.
        const ExportAlert first = *model.exportAlert();
        // The refusal has put the setting back to off, so the same call is a change again and
        // reaches the login item a second time.
        model.setLaunchAtLogin(true);
        const ExportAlert second = *model.exportAlert();
        QCOMPARE(alerts.size(), 2);
        QCOMPARE(second.title, first.title);
        QCOMPARE(second.message, first.message);
        // Title and message are equal here, so the id is the one thing that tells a second alert
        // from the first still standing.
        QVERIFY(second.id != first.id);

        model.dismissAlert();
        QVERIFY(!model.exportAlert());
        QCOMPARE(model.selectedTab(), SettingsTab::transfer);
        QCOMPARE(model.selectedExportProjectID(), f.library.writing.id);
        QVERIFY(!model.includeSnippetsInExport());
    }

    // --- General

    void eachSettingIsWrittenWithOneSave_data()
    {
        using Change = std::function<void(SettingsViewModel &)>;
        using Check = std::function<bool(const AppSettings &)>;
        // The rows carry functions: one makes the change through the model, the other tells from
        // the settings whether it arrived. That lets one test body serve twelve settings of
        // different types.
        QTest::addColumn<Change>("change");
        QTest::addColumn<Check>("check");
        // The parameter types turn each lambda into the std::function of its column. A lambda
        // streamed into the row directly would keep its own type and not match the column.
        const auto row = [](const char *name, Change change, Check check) {
            QTest::newRow(name) << change << check;
        };
        // A row needs a value that differs from the starting settings, because the body first
        // requires its check to fail. A changed default can therefore break a row whose setter
        // still works.
        row(
            "launch at login", [](SettingsViewModel &m) { m.setLaunchAtLogin(true); },
            [](const AppSettings &s) { return s.launchAtLogin; });
        row(
            "failure notifications",
            [](SettingsViewModel &m) { m.setNotifyOnAutonomousWorkflowFailures(false); },
            [](const AppSettings &s) { return !s.notifyOnAutonomousWorkflowFailures; });
        row(
            "edge", [](SettingsViewModel &m) { m.setPromptSidebarEdge(PromptSidebarEdge::left); },
            [](const AppSettings &s) { return s.promptSidebarEdge == PromptSidebarEdge::left; });
        row(
            "concurrency", [](SettingsViewModel &m) { m.setGlobalConcurrency(5); },
            [](const AppSettings &s) { return s.globalConcurrency == 5; });
        row(
            "runs per minute", [](SettingsViewModel &m) { m.setMaxRunsPerMinute(120); },
            [](const AppSettings &s) { return s.maxRunsPerMinute == 120; });
        // The screen speaks in minutes and the settings hold seconds: 15 becomes 15 × 60 = 900.
        row(
            "time-out", [](SettingsViewModel &m) { m.setDefaultTimeoutMinutes(15); },
            [](const AppSettings &s) { return s.defaultTimeoutSeconds == 900; });
        row(
            "chaining", [](SettingsViewModel &m) { m.setChainedPromptExecutionEnabled(false); },
            [](const AppSettings &s) { return !s.chainedPromptExecutionEnabled; });
        row(
            "chain depth", [](SettingsViewModel &m) { m.setMaximumChainDepth(6); },
            [](const AppSettings &s) { return s.maximumChainDepth == 6; });
        row(
            "start sound",
            [](SettingsViewModel &m) { m.setTriggerSoundEnabled(TriggerSound::started, false); },
            [](const AppSettings &s) {
                // The two other sounds are checked as still on, so a setter that mixes up the
                // flags, or turns off all three, fails its row.
                return !s.triggerStartSoundEnabled && s.triggerCompleteSoundEnabled &&
                       s.triggerErrorSoundEnabled;
            });
        row(
            "success sound",
            [](SettingsViewModel &m) { m.setTriggerSoundEnabled(TriggerSound::completed, false); },
            [](const AppSettings &s) {
                return s.triggerStartSoundEnabled && !s.triggerCompleteSoundEnabled &&
                       s.triggerErrorSoundEnabled;
            });
        row(
            "error sound",
            [](SettingsViewModel &m) { m.setTriggerSoundEnabled(TriggerSound::errored, false); },
            [](const AppSettings &s) {
                return s.triggerStartSoundEnabled && s.triggerCompleteSoundEnabled &&
                       !s.triggerErrorSoundEnabled;
            });
        row(
            "retention", [](SettingsViewModel &m) { m.setHistoryRetentionDays(90); },
            [](const AppSettings &s) { return s.historyRetentionDays == 90; });
    }
    void eachSettingIsWrittenWithOneSave()
    {
        QFETCH(std::function<void(SettingsViewModel &)>, change);
        QFETCH(std::function<bool(const AppSettings &)>, check);
        SettingsFixture f;
        SettingsViewModel model(f.sources());
        // Must fail before the change; otherwise a setter that did nothing would pass.
        QVERIFY(!check(f.settings.settings()));
        // Made after the constructor and before the change, so one signal in the spy means the
        // change was published once.
        QSignalSpy published(&model, &SettingsViewModel::settingsChanged);
        change(model);
        QVERIFY(check(f.settings.settings()));
        // Exactly one: a setter that saved again while it adjusts something else would show here.
        // The login row counts too, since a registration that works needs no second write.
        QCOMPARE(f.saves(), 1);
        QCOMPARE(published.size(), 1);
        // What was saved is what is shown.
        const auto stored =
            AppSettings::fromJson(QJsonDocument::fromJson(f.store.writes().last().second).object());
        // Reading the written JSON back can fail, and the optional is dereferenced on the next
        // line. The check then runs on what a restart would load, so a field left out of the JSON
        // is caught even when the settings in memory are right.
        QVERIFY(stored);
        QVERIFY(check(*stored));
    }

    // A value out of range is pulled to the nearest end and stored, not refused. The rows take
    // each field just past one end or further: 9 concurrent runs become 8, and -3 runs per minute
    // become 1.
    void steppersStayWithinTheirRanges_data()
    {
        QTest::addColumn<int>("field");
        // The rows write qint64(…) because a plain 0 is an int, and a value whose type differs
        // from its column aborts the test.
        QTest::addColumn<qint64>("given");
        QTest::addColumn<qint64>("stored");
        // 0 concurrency (1…8), 1 runs per minute (1…600), 2 chain depth (1…8), 3 retention (1…365).
        QTest::newRow("concurrency low") << 0 << qint64(0) << qint64(1);
        QTest::newRow("concurrency high") << 0 << qint64(9) << qint64(8);
        QTest::newRow("runs low") << 1 << qint64(-3) << qint64(1);
        QTest::newRow("runs high") << 1 << qint64(601) << qint64(600);
        QTest::newRow("depth low") << 2 << qint64(0) << qint64(1);
        QTest::newRow("depth high") << 2 << qint64(12) << qint64(8);
        QTest::newRow("retention low") << 3 << qint64(0) << qint64(1);
        QTest::newRow("retention high") << 3 << qint64(366) << qint64(365);
    }
    void steppersStayWithinTheirRanges()
    {
        QFETCH(int, field);
        QFETCH(qint64, given);
        QFETCH(qint64, stored);
        SettingsFixture f;
        SettingsViewModel model(f.sources());
        // Taken before the setters run and read after them, so the checks need settings() to hand
        // out a reference to the live object and not a copy.
        const AppSettings &s = f.settings.settings();
        switch (field) {
        case 0:
            model.setGlobalConcurrency(given);
            QCOMPARE(s.globalConcurrency, stored);
            break;
        case 1:
            model.setMaxRunsPerMinute(given);
            QCOMPARE(s.maxRunsPerMinute, stored);
            break;
        case 2:
            model.setMaximumChainDepth(given);
            QCOMPARE(s.maximumChainDepth, stored);
            break;
        // Stands for field 3, the retention. A new field number needs a case of its own above, or
        // it would land here unnoticed.
        default:
            model.setHistoryRetentionDays(given);
            QCOMPARE(s.historyRetentionDays, stored);
        }
    }

    // Whole minutes come from dropping the rest and then limiting the result to 1…720. So 90
    // seconds read as 1 minute, 30 give 0 and are raised to 1, and 100000 give 1666 and are cut to
    // 720.
    void timeoutReadsInWholeMinutesWithinOneToTwelveHours_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("minutes");
        QTest::newRow("an hour") << qint64(3600) << qint64(60);
        QTest::newRow("ninety seconds") << qint64(90) << qint64(1);
        QTest::newRow("thirty seconds") << qint64(30) << qint64(1);
        QTest::newRow("zero") << qint64(0) << qint64(1);
        QTest::newRow("beyond twelve hours") << qint64(100000) << qint64(720);
    }
    void timeoutReadsInWholeMinutesWithinOneToTwelveHours()
    {
        QFETCH(qint64, seconds);
        QFETCH(qint64, minutes);
        // A static function of the seconds alone, so the rows need neither a model nor a library.
        QCOMPARE(SettingsViewModel::defaultTimeoutMinutes(seconds), minutes);
    }

    // The text is read in the given locale, limited to 1…720 minutes and stored times 60. So " 45
    // " gives 2700, while 721 and 1000 both give 720 × 60 = 43200. Text that is not a whole number
    // is turned down and not limited.
    void committedTimeoutTextIsStoredInSeconds_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("storedSeconds"); // -1: nothing changes
        QTest::newRow("one minute") << u"en_US"_s << u"1"_s << qint64(60);
        QTest::newRow("zero") << u"en_US"_s << u"0"_s << qint64(60);
        QTest::newRow("negative") << u"en_US"_s << u"-5"_s << qint64(60);
        QTest::newRow("just beyond") << u"en_US"_s << u"721"_s << qint64(43200);
        QTest::newRow("far beyond") << u"en_US"_s << u"1000"_s << qint64(43200);
        // In German the dot groups digits, so "1.000" is a thousand minutes and is cut to 720. In
        // en_US a dot marks a fraction, and such a text is refused, as the row with "1.5" shows.
        QTest::newRow("grouped in German") << u"de_DE"_s << u"1.000"_s << qint64(43200);
        QTest::newRow("spaces around") << u"en_US"_s << u" 45 "_s << qint64(2700);
        QTest::newRow("not a number") << u"en_US"_s << u"soon"_s << qint64(-1);
        QTest::newRow("a fraction") << u"en_US"_s << u"1.5"_s << qint64(-1);
        QTest::newRow("empty") << u"en_US"_s << QString() << qint64(-1);
    }
    void committedTimeoutTextIsStoredInSeconds()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(qint64, storedSeconds);
        SettingsFixture f;
        // 90 seconds is no whole number of minutes, which separates the outcomes. Committing "1"
        // must write 60 and save although the field already read 1 minute, and refused text must
        // leave 90 and not round it.
        f.settings.set(&AppSettings::defaultTimeoutSeconds, qint64(90));
        // Counted after the line above, which may itself have saved.
        const qsizetype before = f.saves();
        SettingsViewModel model(f.sources());
        // The return value says whether the text was taken. A number out of range counts as taken,
        // since it is limited and stored.
        QCOMPARE(model.commitDefaultTimeoutText(text, QLocale(locale)), storedSeconds >= 0);
        if (storedSeconds < 0) {
            QCOMPARE(f.settings.settings().defaultTimeoutSeconds, qint64(90));
            QCOMPARE(f.saves(), before);
        } else {
            QCOMPARE(f.settings.settings().defaultTimeoutSeconds, storedSeconds);
            QCOMPARE(f.saves(), before + 1);
        }
    }

    // Uses two sidebars in turn: one that only records calls, to see what the model does alone,
    // and the fixture's own, which stores the flag when it is shown or hidden. The open flag thus
    // has one writer, the sidebar.
    void theSidebarSwitchAsksTheSidebarAndNeverStoresTheFlagItself()
    {
        SettingsFixture f;
        // A sidebar that stores nothing shows whether the model wrote the flag on its own.
        struct SilentSidebar final : PromptSidebarWindowManager {
            QStringList calls;
            void show() override { calls << u"show"_s; }
            void hide() override { calls << u"hide"_s; }
        } silent;
        SettingsViewModel::Sources sources = f.sources();
        // The model must reach this very object for its calls to be seen, and the object is
        // declared before the model so that it outlives it.
        sources.promptSidebar = silent;
        SettingsViewModel model(sources);
        model.setKeepPromptSidebarOpen(true);
        model.setKeepPromptSidebarOpen(false);
        QCOMPARE(silent.calls, (QStringList{u"show"_s, u"hide"_s}));
        // Both switches went through and nothing was saved, so the model left the flag to the
        // sidebar.
        QCOMPARE(f.saves(), 0);

        // The real sidebar shows on the chosen edge and stores the flag; hiding it elsewhere
        // reaches the screen at once.
        SettingsViewModel withSidebar(f.sources());
        // Set while the panel is closed, so it is only stored. The log below therefore starts with
        // show, and the position entry comes from the panel taking its stored edge as it opens.
        withSidebar.setPromptSidebarEdge(PromptSidebarEdge::left);
        withSidebar.setKeepPromptSidebarOpen(true);
        QVERIFY(f.settings.settings().isPromptSidebarOpen);
        QCOMPARE(f.sidebar.calls, (QStringList{u"show"_s, u"position left"_s}));
        bool shownOpen = true;
        connect(&withSidebar, &SettingsViewModel::settingsChanged, this,
                [&](const AppSettings &settings) { shownOpen = settings.isPromptSidebarOpen; });
        // Hidden on the sidebar itself, as another part of the program would do it. The model has
        // to pass on the settings change that follows, or the switch on the screen would stay on.
        f.sidebar.hide();
        QVERIFY(!shownOpen);
    }

    // Runs the same setter against a panel that was never shown, one that is open and one closed
    // again. Only the open one is told to move; the edge is stored for the next time otherwise.
    void anEdgeChangeMovesAnOpenPanelAndOnlyStoresForAClosedOne()
    {
        SettingsFixture f;
        SettingsViewModel model(f.sources());
        model.setPromptSidebarEdge(PromptSidebarEdge::left);
        QVERIFY(f.sidebar.calls.isEmpty());

        f.sidebar.show();
        // Drops what showing logged, so whatever is left afterwards comes from the edge change.
        f.sidebar.calls.clear();
        model.setPromptSidebarEdge(PromptSidebarEdge::right);
        // A single entry: the panel is moved where it stands, without being hidden and shown
        // again.
        QCOMPARE(f.sidebar.calls, QStringList{u"position right"_s});

        f.sidebar.hide();
        f.sidebar.calls.clear();
        model.setPromptSidebarEdge(PromptSidebarEdge::left);
        QVERIFY(f.sidebar.calls.isEmpty());
        QCOMPARE(f.settings.settings().promptSidebarEdge, PromptSidebarEdge::left);
    }

    // The toggle governs the sounds of real runs and not the sample, so the sound is switched off
    // first and must still play.
    void aSampleRestartsPlaysWhateverItsToggleSaysAndNeedsItsSound()
    {
        SettingsFixture f;
        SettingsViewModel model(f.sources());
        model.setTriggerSoundEnabled(TriggerSound::completed, false);
        model.playSampleSound(TriggerSound::completed);
        model.playSampleSound(TriggerSound::completed);
        // The first sample rewinds and plays. The second finds the sound still playing, so it is
        // stopped, rewound and started again; without the stop and the rewind a second click would
        // carry on in the middle.
        QCOMPARE(f.sounds.log,
                 (QStringList{u"completed position 0"_s, u"completed play"_s, u"completed stop"_s,
                              u"completed position 0"_s, u"completed play"_s}));

        // A sound that cannot be loaded is left alone: no call reaches it, not even the rewind.
        f.sounds.unloadable << TriggerSound::errored;
        f.sounds.log.clear();
        model.playSampleSound(TriggerSound::errored);
        QVERIFY(f.sounds.log.isEmpty());
    }

    // First the plain way on and off, then a refusal. The setting and the registration must agree
    // at the end of each call, so a refused registration takes the setting back.
    void launchAtLoginRegistersAndARefusalIsUndoneAndSaid()
    {
        SettingsFixture f;
        SettingsViewModel model(f.sources());
        model.setLaunchAtLogin(true);
        QVERIFY(f.loginItem.isEnabled());
        QVERIFY(f.settings.settings().launchAtLogin);
        model.setLaunchAtLogin(false);
        // One call for each switch, in order. A repeated registration would lengthen this list.
        QCOMPARE(f.loginItem.calls, (QList<bool>{true, false}));
        QVERIFY(!f.loginItem.isEnabled());
        QVERIFY(!model.exportAlert());

        f.loginItem.refusal = u"Could not write the autostart entry: Permission denied"_s;
        model.setLaunchAtLogin(true);
        QVERIFY(!f.settings.settings().launchAtLogin);
        // Looks at the last write and not only at memory: if the undo were not saved, the next
        // start would read the setting as on although nothing was registered.
        const auto stored =
            AppSettings::fromJson(QJsonDocument::fromJson(f.store.writes().last().second).object());
        QVERIFY(stored && !stored->launchAtLogin);
        QVERIFY(model.exportAlert());
        QCOMPARE(model.exportAlert()->title, u"Launch at Login Failed"_s);
        // The login item's own words are passed on unchanged, so the user sees the reason.
        QCOMPARE(model.exportAlert()->message, *f.loginItem.refusal);
    }

    // --- Storage

    void theOutputFolderChooserStartsInTheTrimmedFolderAndStoresThePlainPath()
    {
        SettingsFixture f;
        QTemporaryDir chosen;
        // Blanks around the path let the two uses be told apart: the screen shows the text as
        // stored, and only the chooser gets it trimmed.
        const QString stored = u"  "_s + chosen.path() + u"  "_s;
        f.settings.set(&AppSettings::defaultOutputDirectory, std::optional<QString>(stored));
        QCOMPARE(SettingsViewModel::outputDirectoryText(f.settings.settings().defaultOutputDirectory),
                 stored);
        // Held by pointer because the model is destroyed further down while its chooser is still
        // open.
        auto model = std::make_unique<SettingsViewModel>(f.sources());
        model->chooseDefaultOutputDirectory();
        QCOMPARE(f.files.asked().size(), 1);
        const FileSelectionPanel::OpenConfiguration asked = f.files.asked().first();
        QCOMPARE(asked.title, u"Choose Output Folder"_s);
        QCOMPARE(asked.startingDirectory, chosen.path());
        // One existing folder and nothing else can be picked. The prompt and the content types
        // stay unset, which leaves the button text and the file filter to the panel.
        QVERIFY(asked.canChooseDirectories && !asked.canChooseFiles && !asked.allowsMultipleSelection &&
                !asked.canCreateDirectories && !asked.prompt && !asked.allowedContentTypes);

        // Cancelled: nothing changes.
        const qsizetype before = f.saves();
        f.files.cancel();
        QCOMPARE(f.saves(), before);

        // Answered after the screen was closed: still stored, as a plain path.
        model->chooseDefaultOutputDirectory();
        // The chooser outlives the screen here. Its answer must therefore go to the settings
        // without touching the model, which is gone by the next line.
        model.reset();
        f.files.confirm({u"/home/someone/Out puts"_s});
        // Only blanks at the ends matter to the chooser's start; the one inside the name is part
        // of the path and is kept.
        QCOMPARE(f.settings.settings().defaultOutputDirectory, u"/home/someone/Out puts"_s);
        QCOMPARE(f.saves(), before + 1);

        SettingsViewModel again(f.sources());
        // Clearing leaves no path at all, not an empty one, and that state is what reads as "Next
        // to input file".
        again.clearDefaultOutputDirectory();
        QVERIFY(!f.settings.settings().defaultOutputDirectory);
        QCOMPARE(SettingsViewModel::outputDirectoryText(std::nullopt), u"Next to input file"_s);
        // Nothing stored (or only blanks): the chooser opens in the home folder.
        f.settings.set(&AppSettings::defaultOutputDirectory, std::optional<QString>(u"   "_s));
        again.chooseDefaultOutputDirectory();
        // Blanks trim down to nothing, so no starting folder is passed on and the panel uses its
        // own.
        QVERIFY(!f.files.asked().last().startingDirectory);
    }

    // Two conditions must both hold for a run to go: it has ended, and it started before the
    // retention's limit. The rows mix them, so a purge that looked at age alone would take the
    // queued and running ones too.
    void purgeDeletesOnlyFinishedRunsOlderThanTheRetention()
    {
        SettingsFixture f;
        // Removes the runs that come with the fixture, so the names left at the end are those
        // stored here.
        QVERIFY(f.library.exec(u"DELETE FROM runs"_s));
        // The real clock is good enough, since the ages lie a full day on either side of the
        // default limit and the seconds a test takes cannot move a run across it.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto store = [&](const char *name, RunStatus status, qint64 ageSeconds) {
            // Copied from a stored run so that the fields not set here hold values the library
            // accepts. The new id makes it a row of its own instead of an update of the original.
            Run run = f.library.runs.first();
            run.id = UuidText::generate();
            run.promptNameSnapshot = QString::fromUtf8(name);
            run.status = status;
            run.startedAt = now.addSecs(-ageSeconds);
            return f.library.runRepository().saveRun(run).hasValue();
        };
        constexpr qint64 day = 86400;
        QVERIFY(store("old success", RunStatus::succeeded, 31 * day));
        QVERIFY(store("old failure", RunStatus::failed, 40 * day));
        QVERIFY(store("recent", RunStatus::succeeded, 29 * day));
        QVERIFY(store("old queued", RunStatus::queued, 40 * day));
        QVERIFY(store("old running", RunStatus::running, 40 * day));
        SettingsViewModel model(f.sources());
        model.purgeOldRuns();
        QVERIFY(!model.exportAlert());
        QStringList kept;
        const auto remaining = f.library.runRepository().fetchRecentRuns(100);
        QVERIFY(remaining);
        for (const Run &run : *remaining)
            kept << run.promptNameSnapshot;
        // The query returns the runs by time; sorting by name frees the comparison from their
        // order.
        kept.sort();
        QCOMPARE(kept, (QStringList{u"old queued"_s, u"old running"_s, u"recent"_s}));

        // With one day, the run from 29 days ago goes too.
        model.setHistoryRetentionDays(1);
        model.purgeOldRuns();
        // Two remain: the queued and the running one, which no retention removes.
        QCOMPARE(f.library.runRepository().fetchRecentRuns(100)->size(), 2);
    }

    // The purge keeps the days the Storage tab shows, whatever the stored number was: a stored 0
    // is the one day shown and keeps a run of a few minutes ago.
    void purgeKeepsTheDaysShown_data()
    {
        // The stored value is a piece of raw JSON, so a row can hold what no setter would write,
        // such as a text or a number far too large.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("kept");
        // Run ages: 14 minutes, 2 days, 29 days, 31 days, 300 days, 400 days.
        QTest::newRow("0") << QByteArray("0") << QStringList{u"14 minutes"_s};
        // Out of range and below: raised to one day, which removes even the run from 2 days ago.
        QTest::newRow("-5") << QByteArray("-5") << QStringList{u"14 minutes"_s};
        // Out of range and above: cut to 365 days, so 300 days stay and 400 go.
        QTest::newRow("100000") << QByteArray("100000")
                                << QStringList{u"14 minutes"_s, u"2 days"_s, u"29 days"_s, u"31 days"_s,
                                               u"300 days"_s};
        // No number at all gives the default, whose limit lies between 29 and 31 days.
        QTest::newRow("text") << QByteArray("\"abc\"")
                              << QStringList{u"14 minutes"_s, u"2 days"_s, u"29 days"_s};
        // Too large for a whole number, so it is treated like the text above and not cut to 365:
        // the run of 31 days goes, where a limit of 365 would have kept it.
        QTest::newRow("1e30") << QByteArray("1e30")
                              << QStringList{u"14 minutes"_s, u"2 days"_s, u"29 days"_s};
    }
    void purgeKeepsTheDaysShown()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, kept);
        // The value enters by loading the settings. Going through setHistoryRetentionDays would
        // limit it before it was stored and hide the case.
        SettingsFixture f("{\"historyRetentionDays\":" + stored + "}");
        // A clock that stands still makes the ages exact. The runs are dated from it and the model
        // is given the same one, or the two would disagree about what is old.
        ManualClock clock;
        QVERIFY(f.library.exec(u"DELETE FROM runs"_s));
        constexpr qint64 minute = 60;
        constexpr qint64 day = 86400;
        // Youngest first, the order in which fetchRecentRuns returns them, so the names can be
        // compared without sorting. Adding an age in another place breaks the comparison.
        const std::pair<QString, qint64> ages[] = {
            {u"14 minutes"_s, 14 * minute}, {u"2 days"_s, 2 * day},     {u"29 days"_s, 29 * day},
            {u"31 days"_s, 31 * day},       {u"300 days"_s, 300 * day}, {u"400 days"_s, 400 * day}};
        for (const auto &[name, age] : ages) {
            Run run = f.library.runs.first();
            run.id = UuidText::generate();
            run.promptNameSnapshot = name;
            run.status = RunStatus::succeeded;
            run.startedAt = clock.now().addSecs(-age);
            QVERIFY(f.library.runRepository().saveRun(run));
        }
        SettingsViewModel::Sources sources = f.sources();
        sources.clock = clock;
        SettingsViewModel model(sources);
        model.purgeOldRuns();
        QVERIFY(!model.exportAlert());
        const auto remaining = f.library.runRepository().fetchRecentRuns(100);
        QVERIFY(remaining);
        // Hides the helper of the same name for the rest of this function.
        QStringList names;
        for (const Run &run : *remaining)
            names << run.promptNameSnapshot;
        QCOMPARE(names, kept);
    }

    void aFailedPurgeIsReported()
    {
        SettingsFixture f;
        QVERIFY(f.library.exec(u"ALTER TABLE runs RENAME TO runs_gone"_s));
        SettingsViewModel model(f.sources());
        model.purgeOldRuns();
        QVERIFY(model.exportAlert());
        QCOMPARE(model.exportAlert()->title, u"Purge Failed"_s);
        // The text comes from the database and may change with it, so only its presence is
        // required.
        QVERIFY(!model.exportAlert()->message.isEmpty());
    }

    // --- Transfer

    void packageFileNamesKeepLettersDigitsDashesAndUnderscores_data()
    {
        // Each run of other characters becomes one dash, and dashes at the ends are dropped. "My
        // Project (2nd)" gives "My-Project-2nd": the blank and bracket together make one dash, and
        // the closing bracket's dash falls away. The extension is not part of the result; the
        // export adds it.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stem");
        QTest::newRow("spaces and brackets") << u"My Project (2nd)"_s << u"My-Project-2nd"_s;
        QTest::newRow("underscore") << u"a_b"_s << u"a_b"_s;
        QTest::newRow("dashes around") << u"--Notes--"_s << u"Notes"_s;
        // Letters are meant in the Unicode sense, so é stays while the check mark goes.
        QTest::newRow("accent and symbol") << u"Café ✓"_s << u"Café"_s;
        // With no character left the name falls back to a fixed word, so the chooser is never
        // offered a bare ".zip".
        QTest::newRow("nothing left") << u"(!)"_s << u"project"_s;
        QTest::newRow("empty") << QString() << u"project"_s;
        // Slashes and dots count as other characters, so a project name cannot carry a path into
        // the suggested file name.
        QTest::newRow("slashes") << u"../etc/passwd"_s << u"etc-passwd"_s;
    }
    void packageFileNamesKeepLettersDigitsDashesAndUnderscores()
    {
        QFETCH(QString, name);
        QFETCH(QString, stem);
        QCOMPARE(SettingsViewModel::sanitizedPackageFileName(name), stem);
    }

    // Two static functions are fed the same list and choice: one gives the id the picker marks,
    // the other the text read out for it. The numbers in the rows stand for ids that are only made
    // when the test runs.
    void thePickerShowsAndReadsTheChoice_data()
    {
        QTest::addColumn<int>("projects"); // how many of a, b
        QTest::addColumn<int>("selected"); // -2 none, -1 all projects, 0 a, 1 b, 9 a project not listed
        QTest::addColumn<int>("shown");    // -1 all projects, 0 a, 1 b, 9 an id of no item
        QTest::addColumn<QString>("value");
        QTest::newRow("all projects") << 2 << -1 << -1 << u"All Projects"_s;
        QTest::newRow("a project") << 2 << 1 << 1 << u"<b> & co"_s;
        // The two differ on purpose here: the picker rests on the first entry, while the spoken
        // value says that nothing has been chosen.
        QTest::newRow("none chosen") << 2 << -2 << 0 << u"No project selected"_s;
        // A choice that is not in the list is handed back as it is, so no entry is marked and the
        // value still says that none is selected.
        QTest::newRow("chosen one gone") << 2 << 9 << 9 << u"No project selected"_s;
        // Without entries there is nothing to rest on, so the picker gets an id that belongs to no
        // item.
        QTest::newRow("no projects") << 0 << -2 << 9 << u"No projects"_s;
        QTest::newRow("all projects of none") << 0 << -1 << -1 << u"All Projects"_s;
    }
    void thePickerShowsAndReadsTheChoice()
    {
        QFETCH(int, projects);
        QFETCH(int, selected);
        QFETCH(int, shown);
        QFETCH(QString, value);
        Project a, b;
        a.id = UuidText::generate();
        a.name = u"Alpha"_s;
        b.id = UuidText::generate();
        b.name = u"<b> & co"_s;
        const QList<Project> list = projects ? QList<Project>{a, b} : QList<Project>{};
        const QUuid elsewhere = UuidText::generate();
        // Turns a row's number into an id; whatever is not -1, 0 or 1 becomes the project that is
        // in no list.
        const auto idOf = [&](int which) -> QUuid {
            return which == -1  ? SettingsViewModel::everyProjectExportID()
                   : which == 0 ? a.id
                   : which == 1 ? b.id
                                : elsewhere;
        };
        const std::optional<QUuid> choice =
            selected == -2 ? std::nullopt : std::optional<QUuid>(idOf(selected));
        const QUuid picked = SettingsViewModel::pickerSelection(list, choice);
        // For an empty list and no choice the id cannot be known beforehand, so the test can only
        // state which ids it must not be.
        if (shown == 9 && selected == -2) {
            QVERIFY(!picked.isNull() && picked != a.id && picked != b.id);
        } else {
            QCOMPARE(picked, idOf(shown));
        }
        QCOMPARE(SettingsViewModel::pickerAccessibilityValue(list, choice), value);
    }

    void importSummariesNameOneProjectOrCountSeveral_data()
    {
        using Summary = PackageTransfer::ImportSummary;
        QTest::addColumn<Summary>("summary");
        QTest::addColumn<QString>("text");
        // Counts not set here stay at zero, which the expected sentence spells out as "0
        // attachments, and 0 snippets".
        PackageTransfer::ImportedProject one;
        one.project.name = u"Research (copy)"_s;
        one.promptCount = 3;
        one.profileCount = 1;
        one.triggerCount = 2;
        PackageTransfer::ImportedProject two;
        two.project.name = u"Writing"_s;
        two.promptCount = 1;
        two.attachmentCount = 4;
        two.snippetCount = 1;
        QTest::newRow("one")
            << Summary{.projects = {one}, .skippedProjectCount = 0}
            << u"Imported Research (copy) with 3 prompts, 1 AI profiles, 2 disabled triggers, 0 "
               u"attachments, and 0 snippets."_s;
        // Counts are added up over the projects: 3 + 1 = 4 prompts, 0 + 4 = 4 attachments, 0 + 1 =
        // 1 snippet. The nouns stay in the plural whatever the number.
        QTest::newRow("two") << Summary{.projects = {one, two}, .skippedProjectCount = 0}
                             << u"Imported 2 projects with 4 prompts, 1 AI profiles, 2 disabled triggers, 4 "
                                u"attachments, and 1 snippets."_s;
        // The name is used for exactly one project; none at all takes the counting form, with the
        // skipped ones in a sentence behind it.
        QTest::newRow("none, one skipped") << Summary{.projects = {}, .skippedProjectCount = 1}
                                           << u"Imported 0 projects with 0 prompts, 0 AI profiles, 0 "
                                              u"disabled triggers, 0 attachments, and 0 "
                                              u"snippets. Skipped 1 duplicate projects."_s;
        QTest::newRow("one, two skipped")
            << Summary{.projects = {two}, .skippedProjectCount = 2}
            << u"Imported Writing with 1 prompts, 0 AI profiles, 0 disabled triggers, 4 attachments, and 1 "
               u"snippets. Skipped 2 duplicate projects."_s;
        // The name comes from the package: escaped, so that it neither breaks the alert's lines nor
        // reorders its text, and cut in the middle, so that the alert stays on the screen.
        PackageTransfer::ImportedProject evil = one;
        // Holds a character that reverses the direction of the text and a line break. In the
        // expected text both appear as visible escapes, hence the doubled backslashes there.
        evil.project.name = u"Evil\u202eTROPER\nSecond line"_s;
        QTest::newRow("name with an override and a break")
            << Summary{.projects = {evil}, .skippedProjectCount = 0}
            << u"Imported Evil\\u202eTROPER\\nSecond line with 3 prompts, 1 AI profiles, 2 disabled "
               u"triggers, 0 attachments, and 0 snippets."_s;
        PackageTransfer::ImportedProject longName = one;
        // The parts show where the cut falls: the first 59 characters and the last 60 are kept
        // around one ellipsis, 120 in all, and none of the thousand in the middle.
        longName.project.name = QString(59, u'a') + QString(1000, u'b') + QString(60, u'c');
        QTest::newRow("long name")
            << Summary{.projects = {longName}, .skippedProjectCount = 0}
            << u"Imported "_s + QString(59, u'a') + QChar(0x2026) + QString(60, u'c') +
                   u" with 3 prompts, 1 AI profiles, 2 disabled triggers, 0 attachments, and 0 snippets."_s;
        // Every project that did not come in as itself is named with what it brought: merged into
        // the library's project of its name, renamed, or skipped with nothing new.
        PackageTransfer::ImportedProject merged = one;
        merged.project.name = u"Default"_s;
        // The same name on both sides together with the merged flag means that the prompts went
        // into an existing project: 2 were added and 5 were there already.
        merged.packagedName = u"Default"_s;
        merged.merged = true;
        merged.promptCount = 2;
        merged.heldPromptCount = 5;
        PackageTransfer::ImportedProject renamed = two;
        renamed.project.name = u"Writing 2"_s;
        // A packaged name that differs from the project's name marks the rename and gives the
        // "Writing as Writing 2" line. The skipped project has no entry in the list and brings its
        // own name and count.
        renamed.packagedName = u"Writing"_s;
        Summary arrivals{.projects = {merged, renamed}, .skippedProjectCount = 1};
        arrivals.skippedProjects = {{u"Evil\u202e"_s, 3}};
        // The totals cover the two projects that came in, 2 + 1 = 3 prompts. The lines below
        // follow in the order merged, renamed, skipped, and the skipped name is escaped like the
        // others.
        QTest::newRow("merged, renamed, skipped")
            << arrivals
            << u"Imported 2 projects with 3 prompts, 1 AI profiles, 2 disabled triggers, 4 attachments, and "
               u"1 "
               u"snippets. Skipped 1 duplicate projects.\nAdded 2 prompts to the existing project Default, "
               u"which held 5 of the package's prompts already.\nImported the project Writing as Writing 2 "
               u"with 1 prompts.\nSkipped the project Evil\\u202e: the existing project of that name holds "
               u"its 3 prompts already."_s;
        Summary temporary{.projects = {two}, .skippedProjectCount = 0};
        temporary.intoTemporaryLibrary = true;
        QTest::newRow("into a temporary library")
            << temporary
            << u"Imported Writing with 1 prompts, 0 AI profiles, 0 disabled triggers, 4 attachments, and 1 "
               u"snippets.\nThis library is temporary: what was imported, its attachments included, is gone "
               u"when Vellumcraft quits."_s;
        // What the import removed or reset, a line each, across projects; a long list is cut.
        PackageTransfer::ImportedProject changed = one;
        changed.changeNotes = {u"Removed the executable path and 2 other settings from profile Main."_s,
                               u"Reset the output file of prompt Report."_s};
        PackageTransfer::ImportedProject more = two;
        // Six notes on top of the two above make eight, more than the alert lists. The expected
        // text shows both first ones and P1 to P4, six lines, and counts the last two in one
        // closing line.
        for (int n = 1; n <= 6; ++n)
            more.changeNotes.append(u"Reset the artifact folder of prompt P%1."_s.arg(n));
        QTest::newRow("changes")
            << Summary{.projects = {changed}, .skippedProjectCount = 0}
            << u"Imported Research (copy) with 3 prompts, 1 AI profiles, 2 disabled triggers, 0 attachments, "
               u"and 0 snippets.\nRemoved the executable path and 2 other settings from profile Main.\n"
               u"Reset the output file of prompt Report."_s;
        QTest::newRow("many changes")
            << Summary{.projects = {changed, more}, .skippedProjectCount = 0}
            << u"Imported 2 projects with 4 prompts, 1 AI profiles, 2 disabled triggers, 4 attachments, and "
               u"1 "
               u"snippets.\nRemoved the executable path and 2 other settings from profile Main.\n"
               u"Reset the output file of prompt Report.\nReset the artifact folder of prompt P1.\n"
               u"Reset the artifact folder of prompt P2.\nReset the artifact folder of prompt P3.\n"
               u"Reset the artifact folder of prompt P4.\nChanged 2 more profiles and prompts."_s;
    }
    void importSummariesNameOneProjectOrCountSeveral()
    {
        QFETCH(PackageTransfer::ImportSummary, summary);
        QFETCH(QString, text);
        QCOMPARE(SettingsViewModel::importSummary(summary), text);
    }

    // Three exports with one model: one that succeeds, one whose chosen project has gone, and one
    // that the package service refuses. The chooser opens within the call; the work starts only
    // once it is answered.
    void exportingAProjectReloadsAsksForAFileAndReports()
    {
        SettingsFixture f;
        // Keeps the id and changes the name, so the same project is stored again under a name that
        // must be altered for a file but not for the alert.
        Project odd = f.library.writing;
        odd.name = u"My Project (2nd)"_s;
        QVERIFY(f.library.projectRepository().saveProject(odd));
        SettingsViewModel model(f.sources());
        model.reloadExportProjects();
        model.setSelectedExportProjectID(odd.id);
        model.setIncludeSnippetsInExport(false);

        model.exportSelectedProject();
        QCOMPARE(f.files.savesAsked().size(), 1);
        QCOMPARE(f.files.savesAsked().last().suggestedName, u"My-Project-2nd.zip"_s);
        QCOMPARE(f.files.savesAsked().last().defaultSuffix, u"zip"_s);
        QSignalSpy alerts(&model, &SettingsViewModel::exportAlertChanged);
        // The answer differs from the suggestion, so the message below can only have its file name
        // from the path chosen.
        f.files.confirm({u"/tmp/elsewhere/renamed.zip"_s});
        // The running state holds as soon as the chooser is answered, before the worker has
        // reported anything, so a second transfer cannot slip in between.
        QVERIFY(model.isTransferRunning());
        // Runs the event loop until the alert arrives, which is also what lets the worker's result
        // reach the model.
        QVERIFY(alerts.wait(5000));
        QVERIFY(!model.isTransferRunning());
        QCOMPARE(f.packages.calls(),
                 QStringList{u"project My Project (2nd) -> /tmp/elsewhere/renamed.zip snippets 0"_s});
        QCOMPARE(model.exportAlert()->title, u"Export Complete"_s);
        // The project keeps its real name here, and the file is named without its folder.
        QCOMPARE(model.exportAlert()->message, u"Saved My Project (2nd) to renamed.zip."_s);

        // Deleted elsewhere: the reload before the export takes the first project, and its name.
        QVERIFY(f.library.projectRepository().deleteProject(odd.id));
        // The export reads the list again by itself, without a call to reloadExportProjects in the
        // test, and so falls back to Default instead of exporting a project that is gone.
        model.exportSelectedProject();
        QCOMPARE(f.files.savesAsked().last().suggestedName, u"Default.zip"_s);
        f.files.cancel();

        // A failure is said as the service says it.
        f.packages.exportFailure = u"The package could not be written."_s;
        model.exportSelectedProject();
        f.files.confirm({u"/tmp/x.zip"_s});
        QVERIFY(alerts.wait(5000));
        QCOMPARE(model.exportAlert()->title, u"Export Failed"_s);
        QCOMPARE(model.exportAlert()->message, u"The package could not be written."_s);
    }

    // An export reads the prompts as stored: it starts once the prompt edits handed over before it
    // have landed, and an edit that could not be stored ends it as failed, with the reason.
    void anExportStartsOnceThePromptEditsHaveLanded()
    {
        // The write is held open by a semaphore while the export is asked for. That makes the
        // order certain: the export comes second, finds the edit unfinished and has to wait.
        SettingsFixture f;
        SettingsViewModel model(f.sources());
        model.reloadExportProjects();
        model.setSelectedExportProjectID(f.library.writing.id);
        // A prompt of the Research project, while Writing is exported: the export waits for the
        // edits handed over before it, whichever project they belong to.
        const Prompt &prompt = f.library.researchPrompts.at(0);
        // Shared with the writer's thread, which may outlive this scope, and opened however the test ends.
        const auto writtenOut = std::make_shared<QSemaphore>();
        const auto openAtEnd = qScopeGuard([writtenOut] { writtenOut->release(); });
        PromptSave edit;
        edit.prompt = prompt;
        edit.persisted = prompt;
        // Bounded, so a failing test cannot hang the writer at teardown.
        edit.text = [writtenOut] {
            // The writer calls this when it needs the text, so blocking here keeps the edit from
            // landing until the test releases it.
            writtenOut->tryAcquire(1, 20000);
            return u"Edited just before the export"_s;
        };
        f.promptSaves.write(std::move(edit), [](PromptSaveOutcome &) {});

        QSignalSpy alerts(&model, &SettingsViewModel::exportAlertChanged);
        model.exportSelectedProject();
        f.files.confirm({u"/tmp/edited.zip"_s});
        // Gives the export every chance to start early; the empty call list after it shows that it
        // is waiting.
        QCoreApplication::processEvents();
        QVERIFY(f.packages.calls().isEmpty());
        writtenOut->release();
        QVERIFY(alerts.wait(5000));
        QCOMPARE(f.packages.calls(), QStringList{u"project Writing -> /tmp/edited.zip snippets 1"_s});
        QCOMPARE(model.exportAlert()->title, u"Export Complete"_s);
        // Read from the library and not the model, so the edit had truly been stored by the time
        // the export was done.
        QCOMPARE(f.library.promptRepository().fetchPrompt(prompt.id)->value().promptText,
                 u"Edited just before the export"_s);

        // Another prompt's code: the library refuses the edit.
        PromptSave refused;
        refused.prompt = prompt;
        // The code already belongs to the second prompt, and that clash is what makes the store
        // fail.
        refused.prompt.chainCode = f.library.researchPrompts.at(1).chainCode;
        refused.persisted = refused.prompt;
        f.promptSaves.write(std::move(refused), [](PromptSaveOutcome &) {});
        model.exportSelectedProject();
        f.files.confirm({u"/tmp/refused.zip"_s});
        QVERIFY(alerts.wait(5000));
        // Still the one call from before: the second export ended without reaching the package
        // service, so no file with the old text was written.
        QCOMPARE(f.packages.calls().size(), 1);
        QVERIFY(!model.isTransferRunning());
        QCOMPARE(model.exportAlert()->title, u"Export Failed"_s);
        // Only the fixed beginning is compared, since the library's own reason follows it. The
        // message is printed on a mismatch to show what came instead.
        QVERIFY2(
            model.exportAlert()->message.startsWith(
                u"The latest edit of a prompt could not be stored, so the package would hold an older copy: "_s),
            qPrintable(model.exportAlert()->message));
    }

    // Leaves a single project on purpose: the choice of all projects still takes the way for a
    // list, with its own file name and "1 projects" in the message.
    void exportingAllProjectsUsesTheWholeListAndThePluralAlways()
    {
        SettingsFixture f;
        QVERIFY(f.library.exec(u"DELETE FROM projects WHERE name <> 'Writing'"_s));
        SettingsViewModel model(f.sources());
        model.reloadExportProjects();
        model.setSelectedExportProjectID(SettingsViewModel::everyProjectExportID());
        model.exportSelectedProject();
        QCOMPARE(f.files.savesAsked().last().suggestedName, u"all-projects.zip"_s);
        QSignalSpy alerts(&model, &SettingsViewModel::exportAlertChanged);
        f.files.confirm({u"/tmp/all.zip"_s});
        QVERIFY(alerts.wait(5000));
        QCOMPARE(f.packages.calls(), QStringList{u"projects Writing -> /tmp/all.zip snippets 1"_s});
        QCOMPARE(model.exportAlert()->message, u"Saved 1 projects to all.zip."_s);

        // An attachment that changed after it was attached is named below, as the export says.
        f.packages.exportNotes = {u"The attachment a.txt of the prompt \"P\" in the project \"Writing\" "
                                  u"changed after it was attached; the package holds it as it is now."_s};
        // Clears the first outcome, so the message read below belongs to the second export.
        model.dismissAlert();
        model.exportSelectedProject();
        f.files.confirm({u"/tmp/all.zip"_s});
        QVERIFY(alerts.wait(5000));
        QCOMPARE(model.exportAlert()->message,
                 u"Saved 1 projects to all.zip.\n"_s + f.packages.exportNotes.first());

        // Nothing left to export: said before any file is asked for.
        QVERIFY(f.library.exec(u"DELETE FROM projects"_s));
        // Taken before both refusals and compared at the end, which shows that neither of them
        // opened a chooser.
        const qsizetype asked = f.files.savesAsked().size();
        model.exportSelectedProject();
        QCOMPARE(model.exportAlert()->title, u"No Projects"_s);
        QCOMPARE(model.exportAlert()->message, u"Create a project before exporting."_s);
        // An empty list has two messages, depending on the choice: "No Projects" when all were
        // chosen, "No Project Selected" when nothing was.
        model.setSelectedExportProjectID(std::nullopt);
        model.exportSelectedProject();
        QCOMPARE(model.exportAlert()->title, u"No Project Selected"_s);
        QCOMPARE(model.exportAlert()->message, u"Choose a project before exporting."_s);
        QCOMPARE(f.files.savesAsked().size(), asked);
    }

    // Goes through the four choosers of the screen. Each cancel must leave the model ready for the
    // next, so a transfer marked as running too early would keep the later choosers from opening.
    void cancellingAnyChooserSaysNothing()
    {
        SettingsFixture f;
        SettingsViewModel model(f.sources());
        model.reloadExportProjects();
        model.exportSelectedProject();
        f.files.cancel();
        model.exportRunHistoryCSV();
        f.files.cancel();
        model.importPackage();
        f.files.cancel();
        model.chooseDefaultOutputDirectory();
        f.files.cancel();
        QVERIFY(!model.exportAlert());
        QVERIFY(f.packages.calls().isEmpty());
        QCOMPARE(f.saves(), 0);
    }

    void theRunHistoryIsSavedAsCsvEvenWithoutRuns()
    {
        SettingsFixture f;
        // The history is written as a real file, unlike the packages, so it needs a folder that is
        // removed afterwards.
        QTemporaryDir folder;
        SettingsViewModel model(f.sources());
        QSignalSpy alerts(&model, &SettingsViewModel::exportAlertChanged);
        model.exportRunHistoryCSV();
        QCOMPARE(f.files.savesAsked().last().suggestedName, u"run-history.csv"_s);
        QCOMPARE(f.files.savesAsked().last().defaultSuffix, u"csv"_s);
        f.files.confirm({folder.filePath(u"history.csv"_s)});
        QVERIFY(alerts.wait(10000));
        QCOMPARE(model.exportAlert()->title, u"Export Complete"_s);
        QCOMPARE(model.exportAlert()->message, u"Saved run history to history.csv."_s);
        QFile written(folder.filePath(u"history.csv"_s));
        QVERIFY(written.open(QIODevice::ReadOnly));
        // One line per run and one for the header. The count holds as long as no text in the
        // fixture's runs has a line break, which would add lines within a record.
        QCOMPARE(written.readAll().count('\n'), f.library.runs.size() + 1);

        QVERIFY(f.library.exec(u"DELETE FROM runs"_s));
        model.exportRunHistoryCSV();
        f.files.confirm({folder.filePath(u"empty.csv"_s)});
        QVERIFY(alerts.wait(10000));
        QFile empty(folder.filePath(u"empty.csv"_s));
        QVERIFY(empty.open(QIODevice::ReadOnly));
        const QByteArray header = empty.readAll();
        // Without runs the file is still made and holds the header line, and the outcome is a
        // success.
        QCOMPARE(header.count('\n'), 1);
        QVERIFY(header.startsWith("id,"));
        QCOMPARE(model.exportAlert()->title, u"Export Complete"_s);

        // Folders that cannot take the file, one missing and one that is a file: the write's own
        // error with the path, and nothing left behind.
        QFile notAFolder(folder.filePath(u"plain"_s));
        // An empty file takes the place of a folder, so the path below it fails with "not a
        // directory" instead of "no such file".
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        const QList<std::pair<QString, QString>> unwritable = {
            {folder.filePath(u"missing/history.csv"_s), qt_error_string(ENOENT)},
            {folder.filePath(u"plain/history.csv"_s), qt_error_string(ENOTDIR)}};
        // The expected reason comes from the system's own text for the error code, so the
        // comparison holds in any language the system speaks.
        for (const auto &[path, reason] : unwritable) {
            model.exportRunHistoryCSV();
            f.files.confirm({path});
            QVERIFY(alerts.wait(10000));
            QCOMPARE(model.exportAlert()->title, u"Export Failed"_s);
            QCOMPARE(model.exportAlert()->message, u"Could not write %1: %2"_s.arg(path, reason));
        }
        // Hidden entries are listed as well, so a temporary file left by a failed write would show
        // up.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{u"empty.csv"_s, u"history.csv"_s, u"plain"_s}));
    }

    // The export of a real encrypted library runs on a worker: the call returns before the file is
    // written, and the file is what the record-by-record conversion makes of every stored form, in
    // pieces larger than one write, private to the user.
    void theRunHistoryIsWrittenOnAWorkerAsTheRecordsReadAndPrivate()
    {
        // The file is compared with a second conversion made in the test from the same rows. The
        // rows are built to be awkward: line breaks, quotes, text beyond ASCII, stored types that
        // differ from the usual ones, and a field of several megabytes.
        SettingsFixture f;
        Run quoted = f.library.runs.first();
        quoted.id = UuidText::generate();
        // Ten minutes apart, which keeps the order by start time definite when the runs are saved;
        // the statements below then set new start times directly.
        quoted.startedAt = quoted.startedAt.addSecs(-600);
        quoted.output = u"He said \"hi\",\nthen left: caf\u00e9 \U0001F44B"_s;
        quoted.errorMessage = u""_s;
        // The sum is not exactly 0.3 in binary, so it shows whether both ways write the digits of
        // a number alike.
        quoted.costUsd = 0.1 + 0.2;
        quoted.durationMs = -5;
        quoted.chainDepth = 3;
        Run large = f.library.runs.first();
        large.id = UuidText::generate();
        large.startedAt = quoted.startedAt.addSecs(-600);
        large.costUsd = 2;
        // Three mebi characters, more still in UTF-8, and the text is full of quotes and line
        // breaks, so some of them can fall on the edge between two written pieces.
        while (large.output.size() < 3 * 1024 * 1024)
            large.output += u"A line with \"quotes\", commas and \u00fcml\u00e4uts.\n"_s;
        for (const Run &value : {quoted, large})
            QVERIFY(f.library.runRepository().saveRun(value));
        const QString quotedID = UuidText::format(quoted.id);
        const QString largeID = UuidText::format(large.id);
        // Dates as numbers and short texts, fractions of a second past the milliseconds, a text
        // that is not UTF-8 and a whole number stored as a real.
        QVERIFY(f.library.exec(
            u"UPDATE runs SET completedAt = 1767225600, startedAt = '2026-04-13 08:00', "
            "output = CAST(x'6f6bff22' AS TEXT), inputTokens = 12.0 WHERE id = '%1'"_s.arg(quotedID)));
        // One date has more digits than milliseconds and the other is a number with a fraction.
        // Both go in by SQL, since saving a run would write them in the usual form.
        QVERIFY(f.library.exec(
            u"UPDATE runs SET completedAt = '2026-04-13 07:00:01.123456', startedAt = 1776061800.5 WHERE id = '%1'"_s
                .arg(largeID)));

        QTemporaryDir folder;
        const QString path = folder.filePath(u"history.csv"_s);
        SettingsViewModel model(f.sources());
        // The only worker is held until the call has returned.
        f.workers.setMaxThreadCount(1);
        // Starts with nothing to acquire, so the task below blocks its thread. It is shared
        // because that task may still be using it when this function has returned early.
        const auto gate = std::make_shared<QSemaphore>();
        // Opens the gate if a check fails on the way; otherwise the blocked task would keep the
        // pool from ever finishing at teardown.
        auto openGate = qScopeGuard([gate] { gate->release(); });
        // Takes up the single thread, so the export can be queued but cannot begin. That makes the
        // checks on the missing file certain and not a matter of timing.
        f.workers.start([gate] { gate->acquire(); });
        QSignalSpy running(&model, &SettingsViewModel::transferRunningChanged);
        model.exportRunHistoryCSV();
        f.files.confirm({path});
        QVERIFY(model.isTransferRunning());
        QCOMPARE(running.size(), 1);
        QVERIFY(!model.exportAlert());
        QVERIFY(!QFileInfo::exists(path));
        // A second export is not started beside it.
        const qsizetype asked = f.files.savesAsked().size();
        model.exportRunHistoryCSV();
        QCOMPARE(f.files.savesAsked().size(), asked);
        // The guard is called off first, as the gate is opened by hand on the next line and one
        // release is enough.
        openGate.dismiss();
        gate->release();
        QTRY_VERIFY_WITH_TIMEOUT(model.exportAlert(), 20000);
        QCOMPARE(model.exportAlert()->title, u"Export Complete"_s);
        QVERIFY(!model.isTransferRunning());

        // Reads the runs in the order of the export, newest first, so the two results can be
        // compared byte for byte.
        auto records = f.library.pool()->read([](DatabaseConnection &db) {
            return RecordOperations::fetchAll<RunRecord>(db, u"SELECT * FROM runs ORDER BY startedAt DESC"_s,
                                                         {});
        });
        QVERIFY(records);
        QCOMPARE(records->size(), f.library.runs.size() + 2);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        QVERIFY(bytes == RunRepository::exportRunsCSV(*records).toUtf8());
        // The byte that is not UTF-8 has become the replacement character, and the quote inside
        // the field is doubled, as CSV wants it.
        QVERIFY(bytes.contains("\"ok\xef\xbf\xbd\"\"\""));
        // The digits after the milliseconds are cut off, and the date is given in the ISO form
        // with a Z.
        QVERIFY(bytes.contains("\"2026-04-13T07:00:01.123Z\""));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        // The mask leaves the permission bits only: reading and writing for the owner and nothing
        // for anyone else.
        QCOMPARE(status.st_mode & 0777, 0600u);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"history.csv"_s});
    }

    void anImportAddsProjectsChoosesTheFirstAndSummarises()
    {
        SettingsFixture f;
        SettingsViewModel model(f.sources());
        model.reloadExportProjects();
        PackageTransfer::ImportedProject imported;
        // Copied for its valid fields. It gets its own id, and the default mark is taken off so
        // that it does not compete with the library's default project.
        imported.project = f.library.writing;
        imported.project.id = UuidText::generate();
        imported.project.name = u"Imported Ideas"_s;
        imported.project.isDefault = false;
        imported.promptCount = 3;
        imported.profileCount = 1;
        imported.triggerCount = 2;
        f.packages.importResult = {.projects = {imported}, .skippedProjectCount = 0};

        model.importPackage();
        // A copy of the request, to be examined before the chooser is answered.
        const FileSelectionPanel::OpenConfiguration asked = f.files.asked().last();
        QCOMPARE(asked.title, u"Choose Vellumcraft Package"_s);
        QVERIFY(asked.canChooseFiles && !asked.canChooseDirectories && !asked.allowsMultipleSelection);
        QCOMPARE(asked.allowedContentTypes, QStringList{u"public.zip-archive"_s});
        QVERIFY(!asked.startingDirectory);
        QSignalSpy alerts(&model, &SettingsViewModel::exportAlertChanged);
        f.files.confirm({u"/tmp/ideas.zip"_s});
        QVERIFY(alerts.wait(5000));
        QCOMPARE(f.packages.calls(), QStringList{u"import /tmp/ideas.zip"_s});
        QCOMPARE(model.exportAlert()->title, u"Import Complete"_s);
        QVERIFY(!model.exportAlert()->failure);
        // The doubled word is right: the first is the sentence's own, the second begins the
        // project's name.
        QCOMPARE(model.exportAlert()->message, u"Imported Imported Ideas with 3 prompts, 1 AI profiles, 2 "
                                               u"disabled triggers, 0 attachments, and 0 "
                                               u"snippets."_s);
        QVERIFY(names(model.exportProjects()).contains(u"Imported Ideas"_s));
        // The first project brought in becomes the choice, so it can be exported at once.
        QCOMPARE(model.selectedExportProjectID(), imported.project.id);

        // Only skipped duplicates: the choice stays as it was.
        f.packages.importResult = {.projects = {}, .skippedProjectCount = 1};
        model.importPackage();
        f.files.confirm({u"/tmp/again.zip"_s});
        QVERIFY(alerts.wait(5000));
        // An import that brings no project has no first one to choose, so the earlier choice must
        // not be cleared.
        QCOMPARE(model.selectedExportProjectID(), imported.project.id);
        QVERIFY(model.exportAlert()->message.endsWith(u" Skipped 1 duplicate projects."_s));
    }

    // A package transfer shows how far it has come, each change once, and the screen's Cancel
    // ends it as cancelled, not failed; nothing is shown once it has ended.
    void aPackageTransferShowsItsProgressAndCanBeCancelled()
    {
        using Shown = SettingsViewModel::TransferProgress;
        SettingsFixture f;
        SettingsViewModel model(f.sources());
        // Runs within the package call, on the worker, and stands for a long import that reports
        // as it goes.
        f.packages.during = [](const PackageTransfer::Control &control) {
            control.progress({PackageProgress::Step::unpacking, 10, 40});
            control.progress({PackageProgress::Step::copying, 5, 10});
            control.progress({PackageProgress::Step::copying, 5, 10});
            // Until the screen cancels it (or, so that a failing test ends, a few seconds pass).
            std::promise<void> cancelled;
            // The registration is kept in a variable so that it lasts through the wait. It is
            // declared after the promise and so goes first, which means the callback cannot reach
            // a promise that is already gone.
            const auto registration = control.cancellation.onCancel([&] { cancelled.set_value(); });
            (void)cancelled.get_future().wait_for(std::chrono::seconds(10));
        };
        QSignalSpy progress(&model, &SettingsViewModel::transferProgressChanged);
        QSignalSpy alerts(&model, &SettingsViewModel::exportAlertChanged);
        model.importPackage();
        f.files.confirm({u"/tmp/big.zip"_s});
        // Shown as soon as the chooser is answered, before any notice from the worker. The -1
        // stands for a share that is not known yet.
        QCOMPARE(model.transferProgress(), std::optional<Shown>(Shown{u"Starting…"_s, -1}));
        QVERIFY(model.isTransferRunning());
        // The share is given in thousandths: 5 of 10 is 500. It is polled because the notices come
        // from another thread.
        QTRY_COMPARE(model.transferProgress(), std::optional<Shown>(Shown{u"Copying attachments…"_s, 500}));
        // Starting, unpacking, copying: the repeated notice shows nothing new.
        QCOMPARE(progress.count(), 3);

        model.cancelTransfer();
        QVERIFY(alerts.wait(5000));
        QCOMPARE(model.exportAlert()->title, u"Import Cancelled"_s);
        // The user asked for this end, so it is not marked as a failure although nothing was
        // imported.
        QVERIFY(!model.exportAlert()->failure);
        QVERIFY(!model.transferProgress());
        QVERIFY(!model.isTransferRunning());
        // Cancelling with nothing running does nothing.
        model.cancelTransfer();
        // The fourth change is the clearing at the end of the transfer; the second cancel has
        // added none.
        QCOMPARE(progress.count(), 4);
    }

    // A settings screen opened while a transfer that another one started runs shows it, with its
    // progress and its Cancel, and starts no second one beside it.
    void aScreenOpenedDuringATransferShowsItAndStartsNoOther()
    {
        using Shown = SettingsViewModel::TransferProgress;
        SettingsFixture f;
        f.packages.during = [](const PackageTransfer::Control &control) {
            control.progress({PackageProgress::Step::copying, 1, 4});
            std::promise<void> cancelled;
            const auto registration = control.cancellation.onCancel([&] { cancelled.set_value(); });
            (void)cancelled.get_future().wait_for(std::chrono::seconds(10));
        };
        // Started by one model and left to run without it, so the state of a transfer cannot live
        // in the screen that began it.
        auto first = std::make_unique<SettingsViewModel>(f.sources());
        first->importPackage();
        f.files.confirm({u"/tmp/big.zip"_s});
        QVERIFY(first->isTransferRunning());
        first.reset();

        SettingsViewModel model(f.sources());
        // True right after construction: a new model takes over a running transfer without waiting
        // for its next notice.
        QVERIFY(model.isTransferRunning());
        QTRY_COMPARE(model.transferProgress(), std::optional<Shown>(Shown{u"Copying attachments…"_s, 250}));
        const qsizetype asked = f.files.asked().size();
        const qsizetype savesAsked = f.files.savesAsked().size();
        // Both directions are blocked, an import and an export, and before any chooser opens. The
        // user is not asked for a file that would then be ignored.
        model.importPackage();
        model.exportRunHistoryCSV();
        QCOMPARE(f.files.asked().size(), asked);
        QCOMPARE(f.files.savesAsked().size(), savesAsked);
        QCOMPARE(f.packages.calls(), QStringList{u"import /tmp/big.zip"_s});

        QSignalSpy alerts(&model, &SettingsViewModel::exportAlertChanged);
        model.cancelTransfer();
        QVERIFY(alerts.wait(5000));
        QCOMPARE(model.exportAlert()->title, u"Import Cancelled"_s);
        QVERIFY(!model.isTransferRunning());
        QVERIFY(!model.transferProgress());
        // An open screen has told the end, though not the one that started the transfer, so no
        // desktop notification is added.
        QVERIFY(f.notifications.added.isEmpty());
    }

    void aFailedImportChangesNeitherTheChoiceNorTheLibrary()
    {
        SettingsFixture f;
        SettingsViewModel model(f.sources());
        model.reloadExportProjects();
        model.setSelectedExportProjectID(f.library.research.id);
        // Kept as a copy, because a reload would change the model's own list.
        const QList<Project> before = model.exportProjects();
        f.packages.importFailure = u"The package does not contain project.json or manifest.json."_s;
        model.importPackage();
        QSignalSpy alerts(&model, &SettingsViewModel::exportAlertChanged);
        f.files.confirm({u"/tmp/not-a-package.zip"_s});
        QVERIFY(alerts.wait(5000));
        QCOMPARE(model.exportAlert()->title, u"Import Failed"_s);
        QVERIFY(model.exportAlert()->failure);
        QCOMPARE(model.exportAlert()->message, *f.packages.importFailure);
        QCOMPARE(model.selectedExportProjectID(), f.library.research.id);
        QCOMPARE(names(model.exportProjects()), names(before));
        // Asks the library itself; the model's list alone could be unchanged just because it had
        // not been read again.
        QCOMPARE(names(*f.library.projectRepository().fetchProjects()), names(before));
    }

    // The main window's project list and prompt screens read the library again after an import,
    // and an import that ends after the settings screen was closed is still told, as a desktop
    // notification. A failed one changes nothing there.
    void anImportsEndReachesTheMainWindowEvenWhenTheScreenIsClosed()
    {
        SettingsFixture f;
        // Loads the main window's list before the import, so a new name in it later can only come
        // from another reload.
        f.projects.reloadProjects();
        QSignalSpy posted(&f.hub, &NotificationHub::posted);
        PackageTransfer::ImportedProject imported;
        imported.project = f.library.writing;
        imported.project.id = UuidText::generate();
        imported.project.name = u"Imported Ideas"_s;
        imported.project.isDefault = false;
        f.packages.importResult = {.projects = {imported}, .skippedProjectCount = 0};

        auto model = std::make_unique<SettingsViewModel>(f.sources());
        model->importPackage();
        // Tied to this model; further down, where the model is destroyed while a transfer runs,
        // the test watches the notifications instead.
        QSignalSpy alerts(model.get(), &SettingsViewModel::exportAlertChanged);
        f.files.confirm({u"/tmp/ideas.zip"_s});
        QVERIFY(alerts.wait(5000));
        QVERIFY(names(f.projects.projects()).contains(u"Imported Ideas"_s));
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.first().first().toString(), NotificationHub::promptsDidChange);
        QVERIFY(f.notifications.added.isEmpty());

        // Closed while the next import runs: its end arrives once the screen is gone.
        imported.project.id = UuidText::generate();
        imported.project.name = u"Late Ideas"_s;
        f.packages.importResult = {.projects = {imported}, .skippedProjectCount = 0};
        model->importPackage();
        f.files.confirm({u"/tmp/late.zip"_s});
        // Destroyed before the event loop runs again, so the import's end cannot have been
        // delivered to this model.
        model.reset();
        QTRY_COMPARE(f.notifications.added.size(), 1);
        QCOMPARE(f.notifications.added.first().title, u"Import Complete"_s);
        QVERIFY(f.notifications.added.first().body.startsWith(u"Imported Late Ideas with "_s));
        QVERIFY(names(f.projects.projects()).contains(u"Late Ideas"_s));
        QCOMPARE(posted.size(), 2);

        // Stays set from here on, so each later import in this test fails.
        f.packages.importFailure = u"The file is damaged or is not a ZIP archive."_s;
        model = std::make_unique<SettingsViewModel>(f.sources());
        model->importPackage();
        f.files.confirm({u"/tmp/bad.zip"_s});
        model.reset();
        QTRY_COMPARE(f.notifications.added.size(), 2);
        QCOMPARE(f.notifications.added.last().title, u"Import Failed"_s);
        QCOMPARE(f.notifications.added.last().body, *f.packages.importFailure);
        // A failed import brought nothing new, so the prompt screens are not told to read the
        // library again.
        QCOMPARE(posted.size(), 2);

        // The next screen shows both ends as it is shown, one alert at a time, oldest first.
        model = std::make_unique<SettingsViewModel>(f.sources());
        // Kept outcomes do not appear on construction; they wait for showKeptOutcomes, which is
        // called when the screen is shown.
        QVERIFY(!model->exportAlert());
        model->showKeptOutcomes();
        QVERIFY(model->exportAlert());
        QCOMPARE(model->exportAlert()->title, u"Import Complete"_s);
        QVERIFY(!model->exportAlert()->failure);
        // Closing an alert brings up the next kept one. The first import is not among them, since
        // its end was shown on an open screen.
        model->dismissAlert();
        QVERIFY(model->exportAlert());
        QCOMPARE(model->exportAlert()->title, u"Import Failed"_s);
        QVERIFY(model->exportAlert()->failure);
        model->dismissAlert();
        QVERIFY(!model->exportAlert());

        // An end that arrives while another screen is open is shown there, not notified.
        auto closing = std::make_unique<SettingsViewModel>(f.sources());
        closing->importPackage();
        f.files.confirm({u"/tmp/bad.zip"_s});
        // The second screen is made before the first is closed, so there is a screen to receive
        // the end at every moment.
        model = std::make_unique<SettingsViewModel>(f.sources());
        closing.reset();
        QSignalSpy shown(model.get(), &SettingsViewModel::exportAlertChanged);
        QVERIFY(shown.wait(5000));
        QCOMPARE(model->exportAlert()->title, u"Import Failed"_s);
        // Still the two from before: the alert took the place of a notification.
        QCOMPARE(f.notifications.added.size(), 2);
    }

    // The end of an export belongs to a model that is gone by then. A result that still reached
    // for it would use freed memory.
    void aModelClosedWhileAPackageIsWrittenHearsNothing()
    {
        SettingsFixture f;
        auto model = std::make_unique<SettingsViewModel>(f.sources());
        model->reloadExportProjects();
        model->exportSelectedProject();
        f.files.confirm({u"/tmp/late.zip"_s});
        model.reset();
        // Blocks until the worker is done, so its result is waiting in the event queue; the next
        // line delivers it with no model there to take it.
        f.workers.waitForDone();
        QCoreApplication::processEvents();
        // The package was still written: closing the screen does not stop a transfer.
        QCOMPARE(f.packages.calls().size(), 1);
    }
};

// Supplies main with the application object that the signal waits and queued results depend on.
// The moc output is included below because the class with Q_OBJECT is declared in a source file
// and not a header.
QTEST_MAIN(tst_SettingsViewModel)
#include "tst_SettingsViewModel.moc"
