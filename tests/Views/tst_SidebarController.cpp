/*
 * Exercises the sidebar's controller without any widget: fixed rows, prompt drops, the
 * folder-watching switch and project details. Before each test init() builds a new SidebarFixture
 * and a controller on its models and its recording watcher. Tests call the controller, then check
 * what reached the stored data, the settings, the app state and the fixture's shared log, whose
 * entry order shows who was told first. A dropped prompt moves only once control returns to the
 * event loop, so the drop tests look again after events have run. One test swaps the recording
 * watcher for a real WatchedFolderService fed by fake event streams.
 */
#include "Services/FakeEventStream.h"
#include "Services/RecordingRunStarter.h"
#include "Services/Watching/WatchedFolderService.h"
#include "SidebarFixture.h"
#include "Storage/TriggerRepository.h"
#include "Views/Sidebar/SidebarController.h"
#include "support/ManualClock.h"

#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>

using Kind = SidebarSection::Kind;
using MimeMaker = std::function<QMimeData *(const QUuid &promptID)>;
// QTest keeps table values as QVariants, so the function type must be a known metatype. The table
// holds makers and not finished payloads because QTest runs a _data function before init(), when
// no fixture and so no prompt id exists yet.
Q_DECLARE_METATYPE(MimeMaker)

namespace {

// The sidebar's switch acting on the application's folder watcher.
class ServiceWatcher final : public FolderWatcherControl {
public:
    // Keeps a reference and owns nothing, so the service has to be declared before the adapter and
    // outlive it.
    explicit ServiceWatcher(WatchedFolderService &service) : m_service(service) {}
    void reload() override { m_service.reload(); }
    void stop() override { m_service.stop(); }

private:
    WatchedFolderService &m_service;
};

// Hands ownership to the caller; the tests put the result straight into a unique_ptr. setText()
// files the text under the text/plain format.
QMimeData *textData(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

} // namespace

class tst_SidebarController : public QObject {
    Q_OBJECT

    std::unique_ptr<SidebarFixture> fixture;
    // Built on objects inside the fixture. Being declared after it, it is also destroyed before
    // it.
    std::unique_ptr<SidebarController> controller;

    // Replaces the current controller. The new one is complete before the old one is destroyed, so
    // for a moment both exist on the same models.
    void makeController(FolderWatcherControl &watcher)
    {
        controller =
            std::make_unique<SidebarController>(fixture->appState, fixture->projects, &fixture->prompts,
                                                fixture->settings, watcher, fixture->demo);
    }

private Q_SLOTS:
    void init()
    {
        fixture = std::make_unique<SidebarFixture>();
        makeController(fixture->watcher);
    }

    void cleanup()
    {
        // The controller goes first, while the fixture's models and settings it was built on still
        // exist.
        controller.reset();
        fixture.reset();
    }

    void theFixedRowsInTheirOrder()
    {
        // Joins title and symbol into one string per row, for example "Triggers" and "bolt" into
        // "Triggers bolt", so one list comparison covers text, icon and order together.
        const auto describe = [](const QList<SidebarController::SectionRow> &rows) {
            QStringList result;
            for (const auto &row : rows)
                result.append(row.title + QLatin1Char(' ') + row.symbol);
            return result;
        };
        QCOMPARE(describe(SidebarController::libraryRows()),
                 (QStringList{"Dashboard rectangle.grid.2x2", "All Prompts tray.full", "Triggers bolt",
                              "Snippets curlybraces"}));
        QCOMPARE(describe(SidebarController::configurationRows()),
                 (QStringList{"Settings gearshape", "AI Profiles cpu", "Run History list.bullet.rectangle",
                              "Help questionmark.circle"}));
        // The strings above do not show which section a row leads to, so this checks it for the
        // third row, index 2.
        QCOMPARE(SidebarController::configurationRows().at(2).section, SidebarSection(Kind::runHistory));
    }

    void readsOnlyTheTextPayloadOfADrop_data()
    {
        QTest::addColumn<MimeMaker>("make");
        // Two separate answers: a text payload is accepted whatever it says, but it names a prompt
        // only when the text is a single id, apart from surrounding white space.
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("namesThePrompt");

        const auto id = [](const QUuid &promptID) { return UuidText::format(promptID); };
        QTest::newRow("the id") << MimeMaker([=](const QUuid &p) { return textData(id(p)); }) << true << true;
        QTest::newRow("surrounding spaces and a line break") << MimeMaker([=](const QUuid &p) {
            return textData(QStringLiteral("  ") + id(p) + QStringLiteral(" \r\n"));
        }) << true << true;
        // The same id stored as raw bytes under a format name that carries a charset, where
        // textData() would use plain text/plain.
        QTest::newRow("as UTF-8 bytes") << MimeMaker([=](const QUuid &p) {
            auto *data = new QMimeData;
            data->setData(QStringLiteral("text/plain;charset=utf-8"), id(p).toUtf8());
            return data;
        }) << true << true;
        // Two valid ids on two lines: the drop is taken as text, yet neither id is picked, so
        // nothing moves.
        QTest::newRow("two ids") << MimeMaker([=](const QUuid &p) {
            return textData(id(p) + QLatin1Char('\n') + id(p));
        }) << true << false;
        QTest::newRow("other text") << MimeMaker([](const QUuid &) {
            return textData(QStringLiteral("Research"));
        }) << true << false;
        QTest::newRow("id in braces") << MimeMaker([=](const QUuid &p) {
            return textData(QLatin1Char('{') + id(p) + QLatin1Char('}'));
        }) << true << false;
        QTest::newRow("empty text") << MimeMaker([](const QUuid &) { return textData(QString()); }) << true
                                    << false;
        QTest::newRow("not UTF-8") << MimeMaker([](const QUuid &) {
            auto *data = new QMimeData;
            // The byte 0xff never occurs in valid UTF-8, so this text cannot be decoded into an
            // id. The length is given explicitly to take exactly these three bytes.
            data->setData(QStringLiteral("text/plain"), QByteArray("\xff\xfe\xc3", 3));
            return data;
        }) << true << false;
        // QMimeData::hasText() answers true for these; a file is still no prompt.
        QTest::newRow("a file") << MimeMaker([](const QUuid &) {
            auto *data = new QMimeData;
            data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt"))});
            return data;
        }) << false << false;
        QTest::newRow("an image") << MimeMaker([](const QUuid &) {
            auto *data = new QMimeData;
            data->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
            return data;
        }) << false << false;
        // The id 100,000 times with no separator. The text begins with a valid id, so a reader
        // that looked only at the start would wrongly find a prompt here.
        QTest::newRow("a huge text") << MimeMaker([=](const QUuid &p) {
            return textData(id(p).repeated(100'000));
        }) << true << false;
    }
    void readsOnlyTheTextPayloadOfADrop()
    {
        QFETCH(MimeMaker, make);
        QFETCH(bool, accepted);
        QFETCH(bool, namesThePrompt);
        // This prompt starts in the research project, and writing is the drop target, so a move
        // shows as a changed projectID.
        const Prompt prompt = fixture->library.researchPrompts.first();
        const std::unique_ptr<QMimeData> data(make(prompt.id));

        // Reading the payload is a static step that needs no controller and moves nothing;
        // handlePromptDrop() below has to give the same answer about acceptance.
        const SidebarController::DroppedPrompt dropped = SidebarController::droppedPrompt(data.get());
        QCOMPARE(dropped.accepted, accepted);
        QCOMPARE(dropped.promptID, namesThePrompt ? std::optional<QUuid>(prompt.id) : std::nullopt);

        // Accepted or not, only a named prompt moves, and only after the drop has returned.
        QSignalSpy reloads(&fixture->projects, &ProjectsViewModel::projectsChanged);
        QCOMPARE(controller->handlePromptDrop(data.get(), fixture->library.writing.id), accepted);
        QCOMPARE(fixture->stored(prompt.id)->projectID, fixture->library.research.id);
        // Runs the move that the drop left waiting. Without this the prompt would still be in
        // research, as the line before has just checked.
        QCoreApplication::processEvents();
        QCOMPARE(fixture->stored(prompt.id)->projectID,
                 namesThePrompt ? fixture->library.writing.id : fixture->library.research.id);
        // A named prompt gives exactly one reload. An accepted text without an id gives none, so
        // acceptance alone does not touch the projects.
        QCOMPARE(reloads.size(), namesThePrompt ? 1 : 0);
    }

    void aDropReloadsTheProjectsWhateverTheMoveDid_data()
    {
        QTest::addColumn<bool>("unknownPrompt");
        QTest::addColumn<bool>("ownProject");
        QTest::newRow("a prompt on its own project") << false << true;
        QTest::newRow("an id that names no prompt") << true << false;
    }
    void aDropReloadsTheProjectsWhateverTheMoveDid()
    {
        QFETCH(bool, unknownPrompt);
        QFETCH(bool, ownProject);
        const Prompt prompt = fixture->library.marketingPrompt;
        // A freshly generated id is well formed but belongs to no stored prompt, so the payload is
        // read successfully and only the move finds nothing.
        const QUuid dropped = unknownPrompt ? UuidText::generate() : prompt.id;
        const QUuid target = ownProject ? fixture->library.marketing.id : fixture->library.writing.id;
        const std::optional<Prompt> before = fixture->stored(prompt.id);
        // Empties the view model's list while the stored projects stay. When the list fills again
        // below, that can only come from a reload.
        fixture->projects.setProjects({});
        const std::unique_ptr<QMimeData> data(textData(UuidText::format(dropped)));

        QVERIFY(controller->handlePromptDrop(data.get(), target));
        QTRY_VERIFY(!fixture->projects.projects().isEmpty());
        // Compares the whole stored prompt with the earlier copy, so a drop on its own project may
        // not alter any compared field, not just projectID.
        QCOMPARE(fixture->stored(prompt.id), before);
    }

    void withoutAPromptsModelDropsAreRefused()
    {
        // A controller of its own with a null prompts model, since the one from init() always gets
        // the fixture's prompts.
        SidebarController bare(fixture->appState, fixture->projects, nullptr, fixture->settings,
                               fixture->watcher, fixture->demo);
        const std::unique_ptr<QMimeData> data(
            textData(UuidText::format(fixture->library.marketingPrompt.id)));
        QVERIFY(!bare.acceptsPromptDrops());
        QVERIFY(!bare.handlePromptDrop(data.get(), fixture->library.writing.id));
    }

    void theSwitchFlipsAndSavesOncePerClick()
    {
        const bool initially = fixture->settings.settings().automationEnabled;
        QSignalSpy changes(&fixture->settings, &SettingsService::settingsChanged);
        QSignalSpy shown(controller.get(), &SidebarController::folderWatchingChanged);
        // Taken as a baseline, because saves made before this point must not count. One click may
        // add exactly one to it.
        const int writes = fixture->defaults.writeCount(SettingsService::key());

        controller->toggleFolderWatching();
        QCOMPARE(controller->isFolderWatchingOn(), !initially);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(fixture->defaults.writeCount(SettingsService::key()), writes + 1);
        // A restarted settings service reads the new value.
        QCOMPARE(SettingsService(fixture->defaults).settings().automationEnabled, !initially);

        controller->toggleFolderWatching();
        QCOMPARE(changes.size(), 2);
        QCOMPARE(fixture->defaults.writeCount(SettingsService::key()), writes + 2);
        QCOMPARE(SettingsService(fixture->defaults).settings().automationEnabled, initially);
        // The expected calls depend on the starting value: if the switch begins on, the first
        // click stops the watcher and the second reloads it; if it begins off, the other way
        // round.
        QCOMPARE(fixture->log.filter(QStringLiteral("watcher.")),
                 initially ? (QStringList{"watcher.stop", "watcher.reload"})
                           : (QStringList{"watcher.reload", "watcher.stop"}));
    }

    void theSwitchStartsAndStopsTheRealWatcher()
    {
        // One enabled folder trigger on a folder of its own, with a long quiet period.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        WatchedFolderConfig rules;
        rules.folderPath = folder.path();
        // One minute of quiet is far longer than the test runs, so the event pushed below stays
        // pending and can be seen being dropped.
        rules.debounceMs = 60'000;
        rules.maxRunsPerMinute = 100;
        const Prompt prompt = fixture->library.marketingPrompt;
        const Trigger trigger(UuidText::generate(), QStringLiteral("Inbox"), QString(), prompt.id,
                              {prompt.id}, true, rules, QDateTime::currentDateTimeUtc());
        TriggerRepository triggers(fixture->library.pool());
        QVERIFY(triggers.saveTrigger(trigger));
        // Sets a known starting point, so that the first click turns watching on whatever the
        // default is.
        fixture->settings.set(&AppSettings::automationEnabled, false);

        FakeEventStreamFactory streams;
        RecordingRunStarter starter;
        ManualClock clock;
        WatchedFolderService service(triggers, fixture->library.promptRepository(), fixture->settings,
                                     starter, fixture->promptSaves, streams.factory(), clock);
        ServiceWatcher watcher(service);
        // Replaces the controller from init(), which was wired to the fixture's recording watcher.
        makeController(watcher);

        controller->toggleFolderWatching();
        QVERIFY(fixture->settings.settings().automationEnabled);
        QVERIFY(service.isRunning());
        QCOMPARE(service.watchedTriggerIDs(), QList<QUuid>{trigger.id});
        // Looks the stream up by folder path; a null result means no stream is running there,
        // which the check after switching off relies on.
        FakeEventStream *stream = streams.running(folder.path());
        QVERIFY(stream);
        QFile file(folder.filePath(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The fake stream does not notice the new file by itself, so the creation event is pushed
        // by hand. The file really exists, should the service look for it.
        stream->push({{file.fileName(), WatchedFolderEventFlags::itemCreated}});
        QVERIFY(service.hasPendingFire(trigger.id));
        const quint64 generation = service.configurationGeneration();

        // Off: a new generation, no streams, the waiting event dropped, not running.
        controller->toggleFolderWatching();
        QVERIFY(!fixture->settings.settings().automationEnabled);
        QCOMPARE(service.configurationGeneration(), generation + 1);
        QVERIFY(service.watchedTriggerIDs().isEmpty());
        QVERIFY(!service.hasPendingFire(trigger.id));
        QVERIFY(!service.isRunning());
        QVERIFY(!streams.running(folder.path()));

        // On again: the streams come back from the stored triggers.
        controller->toggleFolderWatching();
        QVERIFY(service.isRunning());
        QCOMPARE(service.watchedTriggerIDs(), QList<QUuid>{trigger.id});
        // No run was started during the whole test: switching off discarded the waiting event and
        // did not fire it early.
        QVERIFY(starter.calls.isEmpty());
    }

    void theNewProjectButtonOpensTheCreateSheetThenTellsTheDemo()
    {
        // Writes the view model's signal into the same log the demo writes to, so a single
        // comparison proves the order of the two.
        connect(&fixture->projects, &ProjectsViewModel::activeDetailsChanged, this,
                [this] { fixture->log.append(QStringLiteral("activeDetails")); });
        controller->requestNewProject();
        QCOMPARE(fixture->log, (QStringList{"activeDetails", "demo.newProjectRequested"}));
        QVERIFY(fixture->projects.activeDetails());
        QCOMPARE(fixture->projects.activeDetails()->kind, ProjectDetailsSheetState::Kind::create);
    }

    void committingSavesThenShowsTheProjectThenTellsTheDemo()
    {
        fixture->appState.setSidebarSelection(Kind::settings);
        // Drops whatever the setup above logged, leaving only the entries of the commit.
        fixture->log.clear();
        Project edited = fixture->library.writing;
        // The spaces are trimmed for storage, but the demo is told the name as typed.
        edited.name = QStringLiteral("  Drafts ");

        QVERIFY(controller->commitProjectDetails(edited));
        QCOMPARE(fixture->storedProject(edited.id)->name, QStringLiteral("Drafts"));
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection::project(edited.id));
        // "selection Drafts" carries the trimmed name, so the project was saved before it was
        // selected. The demo entry has three spaces before the name: one separator and the two
        // typed.
        QCOMPARE(fixture->log, (QStringList{"selection Drafts", "demo.projectCreated   Drafts "}));
    }

    void aFailedSaveKeepsTheSectionAndTellsNobody()
    {
        fixture->appState.setSidebarSelection(Kind::triggers);
        fixture->log.clear();
        // Makes project saves fail from here on, while reading the stored project still works for
        // the check below.
        QVERIFY(fixture->breakProjectWrites());
        Project edited = fixture->library.writing;
        edited.name = QStringLiteral("Drafts");

        QVERIFY(!controller->commitProjectDetails(edited));
        QCOMPARE(fixture->storedProject(edited.id)->name, fixture->library.writing.name);
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::triggers));
        QVERIFY(fixture->log.isEmpty());
        QVERIFY(fixture->projects.alertMessage());
    }

    void detailsOpenTheEditSheetWithoutChangingTheSection()
    {
        fixture->appState.setSidebarSelection(Kind::dashboard);
        controller->showProjectDetails(fixture->library.research);
        // Compares the complete sheet state, so both the edit kind and the project it holds have
        // to match.
        QCOMPARE(fixture->projects.activeDetails(),
                 ProjectDetailsSheetState::edit(fixture->library.research));
        QCOMPARE(fixture->appState.sidebarSelection(), SidebarSection(Kind::dashboard));
    }
};

QTEST_GUILESS_MAIN(tst_SidebarController)
#include "tst_SidebarController.moc"
