/*
 * Drives the folder-watching service over fake event streams, a recording run starter and a manual
 * clock. Events pushed into a stream are classified, filtered by the trigger's rules and merged
 * per file into a waiting batch; after the quiet period the firing checks the limit, takes a
 * stored lock per file and starts the trigger's prompts. Tests therefore advance the clock, then
 * let queued turns run, before they read `starter.calls`. The configuration generation ties events
 * and firings to one set of streams: reload and stop raise it, and work from an older one is
 * dropped.
 */
#include "FakeEventStream.h"
#include "RecordingRunStarter.h"
#include "Services/Library/PromptSaveWriter.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/RepositoryTestSupport.h"
#include "Utilities/WrittenFiles.h"
#include "support/InMemorySettingsStore.h"
#include "support/LogRecorder.h"
#include "support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace RepositoryTestSupport;
using namespace WatchedFolderEventFlags;
using Events = QSet<WatchedFolderEvent>;

namespace {

constexpr WatchedFolderEvent added = WatchedFolderEvent::fileAdded;
constexpr WatchedFolderEvent updated = WatchedFolderEvent::fileUpdated;
constexpr WatchedFolderEvent deleted = WatchedFolderEvent::fileDeleted;

// A library with one project, a watched folder on disk and a service over fake streams.
class Fixture {
public:
    // The project goes in first because addPrompt files its prompts under uuid(1). The service is
    // made last, over members that are then ready.
    Fixture()
    {
        QVERIFY(library.insert(ProjectRecord(project(1, QStringLiteral("Inbox"), true))));
        QVERIFY(folder.isValid());
        service = makeService();
    }

    // Makes another service over the same library, settings, streams and clock. Replacing
    // `service` with it plays a restart of the program: what still holds afterwards was read from
    // the library.
    std::unique_ptr<WatchedFolderService> makeService()
    {
        return std::make_unique<WatchedFolderService>(TriggerRepository(library.pool),
                                                      PromptRepository(library.pool), settings, starter,
                                                      saves, streams.factory(), clock);
    }

    // The prompt is known as uuid(n) and belongs to the fixture's project. Its mode defaults to
    // fixed, since a firing skips prompts whose profile is chosen at runtime.
    void addPrompt(int n, AIProfileMode mode = AIProfileMode::fixed,
                   const QString &text = QStringLiteral("Sum up"))
    {
        Prompt value =
            prompt(n, uuid(1), QStringLiteral("Prompt %1").arg(n), QStringLiteral("prompt-%1").arg(n), text);
        value.aiProfileMode = mode;
        QVERIFY(library.insert(PromptRecord(value)));
    }

    WatchedFolderConfig config(qint64 debounceMs = 0) const
    {
        WatchedFolderConfig value;
        value.folderPath = folder.path();
        value.debounceMs = debounceMs;
        // High enough to keep the limit out of tests that are not about it.
        value.maxRunsPerMinute = 1000;
        return value;
    }

    // Stores the trigger as uuid(n) with its prompts in the given order, duplicates included.
    // Without `rules` it is a trigger that watches no folder. The returned copy serves tests that
    // call handleEvents directly.
    Trigger addTrigger(int n, const QList<int> &prompts, const std::optional<WatchedFolderConfig> &rules,
                       bool enabled = true, int createdSecond = 0)
    {
        // Without prompts, ids.value(0) below gives a null id.
        QList<QUuid> ids;
        for (int p : prompts)
            ids.append(uuid(p));
        const Trigger value(uuid(n), QStringLiteral("Trigger %1").arg(n), QString(), ids.value(0), ids,
                            enabled, rules, at(createdSecond));
        // A warning and not QVERIFY, whose bare return does not compile in a function that returns
        // a value.
        if (!library.insert(TriggerRecord(value)))
            qWarning("trigger %d was not stored", n);
        return value;
    }

    // A file in the watched folder, written now.
    QString file(const QString &name, const QByteArray &content = "x") const
    {
        const QString path = folder.filePath(name);
        // Lets a name such as "data/x.log" bring its own subfolder.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qWarning("cannot write %s", qPrintable(path));
        return path;
    }

    // A reload replaces the streams, so ask again after one and do not keep the pointer.
    FakeEventStream *stream() const { return streams.running(folder.path()); }

    // Delivers `events` on the trigger's stream and lets the (zero) quiet period run out.
    void deliverAndFire(const QList<WatchedFolderEventInfo> &events)
    {
        // Works for trigger 10 alone and needs a quiet period of zero or less, because the manual
        // clock is not advanced here.
        FakeEventStream *s = stream();
        QVERIFY(s);
        s->push(events);
        // Waits for the quiet period's end; finishFiring then runs the turns that start the
        // remaining files.
        QTRY_VERIFY(!service->hasPendingFire(uuid(10)));
        finishFiring();
    }
    // A firing starts one file's runs per event loop turn: runs the turns a small batch has left.
    static void finishFiring()
    {
        // Twenty turns leave room to spare for the batches used here, which have at most five
        // files.
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::sendPostedEvents();
    }

    Library library;
    QTemporaryDir folder;
    InMemorySettingsStore store;
    // Reads and writes through `store`, so it is declared after it.
    SettingsService settings{store};
    FakeEventStreamFactory streams;
    RecordingRunStarter starter;
    ManualClock clock;
    // The prompt editors' writer, handed no save unless a test hands it one.
    PromptSaveWriter saves{PromptRepository(library.pool)};
    // Declared last and so destroyed first, while the streams, starter and clock it refers to
    // still exist.
    std::unique_ptr<WatchedFolderService> service;
};

// Counts the rows of the lock table whether or not they have expired; a test that needs to know
// which files are locked reads the paths instead.
qint64 storedLockCount(Library &library)
{
    return library.integer(QStringLiteral("SELECT COUNT(*) FROM trigger_fire_locks"));
}

} // namespace

class tst_WatchedFolderService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows pin down the precedence: removed, then renamed, then created, then modified or
    // attributes. One row decides, so created with modified gives added alone and not both.
    void classifiesByTheFirstRowThatApplies_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<Events>("expected");

        QTest::newRow("removed") << itemRemoved << false << Events{deleted};
        QTest::newRow("removed wins over created, even when the path exists")
            << (itemRemoved | itemCreated) << true << Events{deleted};
        QTest::newRow("removed wins over renamed") << (itemRemoved | itemRenamed) << true << Events{deleted};
        // A rename is the one case where the disk decides: a path that exists is the new name and
        // counts as added, a path that is gone is the old name and counts as deleted.
        QTest::newRow("renamed, path exists") << itemRenamed << true << Events{added};
        QTest::newRow("renamed, path gone") << itemRenamed << false << Events{deleted};
        QTest::newRow("renamed wins over modified")
            << (itemRenamed | itemModified) << false << Events{deleted};
        // Created gives added even when the path is already gone, since existence is not looked at
        // here.
        QTest::newRow("created") << itemCreated << false << Events{added};
        QTest::newRow("created and modified is added only")
            << (itemCreated | itemModified) << true << Events{added};
        QTest::newRow("modified") << itemModified << true << Events{updated};
        QTest::newRow("attributes") << itemAttributesChanged << true << Events{updated};
        QTest::newRow("no flags") << quint32(0) << true << Events{};
        // Bits that match no row give the empty set, just as no bits do.
        QTest::newRow("item-type flags alone") << quint32(0x10000 | 0x20000 | 0x40000) << true << Events{};
    }
    void classifiesByTheFirstRowThatApplies()
    {
        QFETCH(quint32, flags);
        QFETCH(bool, exists);
        QFETCH(Events, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.txt"));
        // classifyEvent looks at the disk for a rename, so the file has to be there, or not,
        // before the call.
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(WatchedFolderService::classifyEvent(path, flags), expected);
    }

    // Files are told apart by their cleaned path. Five events for three files give three entries:
    // "/w/./a.txt" and "/w/a.txt" are one, and "/w/sub/../b.txt" joins "/w/b.txt". An entry keeps
    // its place and the spelling it was first seen with, and its event sets are united.
    void batchKeepsOneEntryPerFileInFirstSeenOrder()
    {
        OrderedWatchedFolderEventBatch batch;
        batch.append({{QStringLiteral("/w/b.txt"), {added}}, {QStringLiteral("/w/./a.txt"), {updated}}});
        batch.append({{QStringLiteral("/w/a.txt"), {deleted}},
                      {QStringLiteral("/w/sub/../b.txt"), {updated}},
                      {QStringLiteral("/w/c.txt"), {added}}});
        const QList<PendingWatchedFolderEvent> expected{{QStringLiteral("/w/b.txt"), {added, updated}},
                                                        {QStringLiteral("/w/./a.txt"), {updated, deleted}},
                                                        {QStringLiteral("/w/c.txt"), {added}}};
        QCOMPARE(batch.events, expected);
        // The index uses the cleaned path, although the entry itself still says "/w/./a.txt".
        QCOMPARE(batch.indexesByPath.value(QStringLiteral("/w/a.txt")), 1);
        QCOMPARE(batch.indexesByPath.size(), 3);
    }

    // Without a deletion the run gets a file input whose metadata names the events. With one it
    // gets text alone, even if the file was added as well, because there may be nothing left to
    // read. The names come in a fixed order although a set has none: {updated, added} gives "file
    // created, file updated".
    void eventInputs_data()
    {
        QTest::addColumn<Events>("events");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("triggeredBy");

        QTest::newRow("added") << Events{added} << QString() << QStringLiteral("file created");
        QTest::newRow("added and updated")
            << Events{updated, added} << QString() << QStringLiteral("file created, file updated");
        QTest::newRow("deleted") << Events{deleted}
                                 << QStringLiteral("Watched folder event: File deleted\nDeleted file path: "
                                                   "/w/in/report.pdf\nDeleted file name: report.pdf")
                                 << QString();
        QTest::newRow("added and deleted")
            << Events{deleted, added}
            << QStringLiteral("Watched folder event: File added, File deleted\nDeleted file path: "
                              "/w/in/report.pdf\nDeleted file name: report.pdf")
            << QString();
    }
    void eventInputs()
    {
        QFETCH(Events, events);
        QFETCH(QString, text);
        QFETCH(QString, triggeredBy);
        const QString path = QStringLiteral("/w/in/report.pdf");
        const auto input = WatchedFolderService::eventInputText(path, events);
        QCOMPARE(input.text, text);
        QVERIFY(input.fileLocations.isEmpty());
        if (triggeredBy.isEmpty()) {
            QVERIFY(input.inputs.isEmpty());
            // The deletion rows end here, having no asset to look at.
            return;
        }
        QCOMPARE(input.inputs.size(), 1);
        const InputAsset &asset = input.inputs.first();
        QVERIFY(!asset.id.isNull());
        QCOMPARE(asset.type, InputAssetType::file);
        QCOMPARE(asset.path, std::optional<QString>(path));
        // The asset refers to the file by path and carries no content of its own.
        QCOMPARE(asset.content, std::optional<QString>());
        QCOMPARE(asset.metadata, StringDictionary({{QStringLiteral("triggeredBy"), triggeredBy}}));
        // A second call for the same file and events gives an asset with a new id.
        QVERIFY(WatchedFolderService::eventInputText(path, events).inputs.first().id != asset.id);
    }

    // The lifetime is the larger of the cooldown and 10,000 ms: 2000 and -5 are raised to 10,000,
    // while 30,000 stays as it is.
    void lockLifetimeHasATenSecondFloor_data()
    {
        QTest::addColumn<qint64>("cooldownMs");
        QTest::addColumn<qint64>("lifetime");
        QTest::newRow("default cooldown") << qint64(2000) << qint64(10000);
        QTest::newRow("negative") << qint64(-5) << qint64(10000);
        QTest::newRow("exactly ten seconds") << qint64(10000) << qint64(10000);
        QTest::newRow("longer") << qint64(30000) << qint64(30000);
    }
    void lockLifetimeHasATenSecondFloor()
    {
        QFETCH(qint64, cooldownMs);
        QFETCH(qint64, lifetime);
        WatchedFolderConfig config;
        config.cooldownMs = cooldownMs;
        QCOMPARE(WatchedFolderService::lockLifetimeMilliseconds(config), lifetime);
    }

    // Follows the generation to see whether start() reloaded: it rises with each attempt while the
    // service is not running, and stays put once it runs.
    void startReloadsOnlyWhenNotRunning()
    {
        Fixture f;
        // Counts changes of the running state; the two starts that find nothing to watch must not
        // add to it.
        QSignalSpy running(f.service.get(), &WatchedFolderService::isRunningChanged);

        // Nothing to watch: start does not pretend to run, and a later start tries again.
        f.service->start();
        QVERIFY(!f.service->isRunning());
        // The generation rises even though no stream was started.
        QCOMPARE(f.service->configurationGeneration(), quint64(1));
        f.service->start();
        QCOMPARE(f.service->configurationGeneration(), quint64(2));

        f.addPrompt(2);
        f.addTrigger(10, {2}, f.config());
        f.service->start();
        QVERIFY(f.service->isRunning());
        QCOMPARE(running.size(), 1);
        const quint64 generation = f.service->configurationGeneration();
        f.service->start();
        // A start while running changes nothing: same generation, still one stream.
        QCOMPARE(f.service->configurationGeneration(), generation);
        QCOMPARE(f.streams.alive().size(), 1);

        f.service->stop();
        QVERIFY(!f.service->isRunning());
        QVERIFY(f.streams.alive().isEmpty());
        // Stopping raises the generation too, so firings and events still under way count as
        // outdated.
        QCOMPARE(f.service->configurationGeneration(), generation + 1);
        // One signal for the start and one for the stop.
        QCOMPARE(running.size(), 2);
    }

    // Five triggers, of which four each have one reason not to be watched: disabled, no rules, an
    // empty path, a folder that does not exist. Trigger 10 alone gets a stream.
    void reloadStartsStreamsOnlyForWatchableTriggers()
    {
        Fixture f;
        f.addPrompt(2);
        WatchedFolderConfig emptyPath = f.config();
        emptyPath.folderPath.clear();
        WatchedFolderConfig missing = f.config();
        missing.folderPath = f.folder.filePath(QStringLiteral("missing"));
        WatchedFolderConfig flat = f.config();
        // The watched trigger is not recursive, to show that the rule reaches its stream.
        flat.recursive = false;
        f.addTrigger(10, {2}, flat, true, 1);
        f.addTrigger(11, {2}, f.config(), false, 2);
        f.addTrigger(12, {2}, std::nullopt, true, 3);
        f.addTrigger(13, {2}, emptyPath, true, 4);
        f.addTrigger(14, {2}, missing, true, 5);

        f.service->reload();
        QCOMPARE(f.service->watchedTriggerIDs(), QList<QUuid>{uuid(10)});
        QCOMPARE(f.streams.alive().size(), 1);
        QCOMPARE(f.streams.alive().first()->path(), f.folder.path());
        QCOMPARE(f.streams.alive().first()->recursive(), false);
        QVERIFY(f.service->isRunning());

        // Once running, a reload that finds nothing to watch leaves it running.
        QVERIFY(f.library.exec(QStringLiteral("UPDATE triggers SET enabled = 0")));
        // Differs from a first start, where finding nothing to watch leaves the service not
        // running.
        f.service->reload();
        QVERIFY(f.service->watchedTriggerIDs().isEmpty());
        QVERIFY(f.service->isRunning());
    }

    // The scratch folder stands in for the home folder while the service reloads, so "~/Inbox"
    // leads to a folder that exists.
    void folderInTheHomeFolderIsWatched()
    {
        Fixture f;
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", f.folder.path().toUtf8());
        QDir().mkpath(f.folder.filePath(QStringLiteral("Inbox")));
        f.addPrompt(2);
        WatchedFolderConfig rules = f.config();
        rules.folderPath = QStringLiteral("~/Inbox");
        f.addTrigger(10, {2}, rules);
        f.service->reload();
        // Restored before the check, because a failed QVERIFY returns at once and would leave the
        // changed value to later tests.
        qputenv("HOME", home);
        // The stream is looked up by the path as the rules spell it, with its "~".
        QVERIFY(f.streams.running(QStringLiteral("~/Inbox")));
    }

    void automationOffStopsWatchingAndDropsWaitingEvents()
    {
        Fixture f;
        f.addPrompt(2);
        // A quiet period of a minute on a manual clock keeps the event waiting until the test
        // moves time.
        f.addTrigger(10, {2}, f.config(60'000));
        f.service->start();
        const QString path = f.file(QStringLiteral("a.txt"));
        FakeEventStream *old = f.stream();
        old->push({{path, itemCreated}});
        QVERIFY(f.service->hasPendingFire(uuid(10)));

        f.settings.set(&AppSettings::automationEnabled, false);
        // The setting takes away streams and waiting events when the service reloads.
        f.service->reload();
        QVERIFY(!f.service->isRunning());
        QVERIFY(f.streams.alive().isEmpty());
        QVERIFY(!f.service->hasPendingFire(uuid(10)));
        // The batch is gone as well as its timer; otherwise it would join the next events of the
        // trigger.
        QVERIFY(!f.service->pendingEvents(uuid(10)));

        f.settings.set(&AppSettings::automationEnabled, true);
        f.service->reload();
        QVERIFY(f.service->isRunning());
        // Switching automation on again starts new streams but does not bring the old batch back.
        QVERIFY(!f.service->pendingEvents(uuid(10)));
        // The dropped quiet period's end passes without a run.
        f.clock.advance(60'000);
        Fixture::finishFiring();
        QVERIFY(f.starter.calls.isEmpty());
    }

    // A folder this process made that is removed and made again at once can come back with the
    // same identity and times (a freed inode taken again within one tick of the file system's
    // clock): once the removal was seen, the folder there is someone else's. Whatever lies in the
    // application's own places never counts.
    void aRemadeFolderIsNoLongerOwnAndOwnPlacesNeverCount()
    {
        Fixture f;
        f.addPrompt(2);
        const Trigger trigger = f.addTrigger(10, {2}, f.config(60'000));
        f.service->start();
        // handleEvents is called directly below, and a list is taken only under the current
        // generation.
        const quint64 generation = f.service->configurationGeneration();
        const QString made = f.folder.filePath(QStringLiteral("made"));
        QVERIFY(QDir().mkdir(made));
        // Recorded as the folder there now: the same identity the removed one had.
        WrittenFiles::recordFolder(made);
        // The folder is recorded as made by this process, so its creation leaves no waiting event.
        f.service->handleEvents({{made, itemCreated}}, trigger, f.config(60'000), generation);
        QVERIFY(!f.service->pendingEvents(uuid(10)));
        // A list that reports a removal ends that record, so the folder now counts like one made
        // by someone else.
        f.service->handleEvents({{made, itemRemoved | itemCreated}}, trigger, f.config(60'000), generation);
        QVERIFY(f.service->pendingEvents(uuid(10)));
        QCOMPARE(f.service->pendingEvents(uuid(10))->events.size(), 1);

        // An own folder covers what lies in it, and an own file covers itself and the files SQLite
        // keeps beside it. The four events below hit these places, so the count stays at 1.
        const QString data = f.folder.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkdir(data));
        WrittenFiles::recordOwnFolder(data);
        const QString library = f.file(QStringLiteral("lib.sqlite"));
        WrittenFiles::recordOwnFile(library);
        // Begins like the library's name but is an ordinary file of the user, so it has to count.
        const QString mine = f.file(QStringLiteral("lib.sqlite.txt"));
        f.service->handleEvents({{f.file(QStringLiteral("data/Vellumcraft.log")), itemModified},
                                 {library + QStringLiteral("-wal"), itemModified | itemCreated},
                                 {library + QStringLiteral("-shm"), itemRemoved},
                                 {library, itemModified}},
                                trigger, f.config(60'000), generation);
        QCOMPARE(f.service->pendingEvents(uuid(10))->events.size(), 1);
        const QStringList places = WrittenFiles::ownPlacesIn(f.folder.path());
        QVERIFY(places.contains(data) && places.contains(library));
        // A name that merely begins like an own folder's does not make a place own.
        QVERIFY(WrittenFiles::ownPlacesIn(data + QStringLiteral("-other")).isEmpty());
        // Only the files SQLite names after the library ("-wal", "-shm", "-journal") are its own.
        f.service->handleEvents({{mine, itemCreated}}, trigger, f.config(60'000), generation);
        QCOMPARE(f.service->pendingEvents(uuid(10))->events.size(), 2);
    }

    // An edit of a trigger's prompt still being stored: the firing waits for it, and its run gets
    // the text the user last wrote, not the one the library held before.
    void aFiringWaitsForThePromptSavesOnTheirWay()
    {
        Fixture f;
        f.addPrompt(2);
        f.addTrigger(10, {2}, f.config());
        f.service->start();
        // Holds the save back: its text callback waits here until the test releases the gate. The
        // callback has to run on another thread, since this one goes on and does the releasing.
        QSemaphore gate;
        PromptSave save;
        save.prompt = **PromptRepository(f.library.pool).fetchPrompt(uuid(2));
        // Only the save on its way has this text; the library still holds "Sum up".
        save.prompt.promptText = QStringLiteral("Sum up, as last written");
        save.persisted = save.prompt;
        save.text = [&gate, text = save.prompt.promptText] {
            gate.acquire();
            return text;
        };
        f.saves.write(save, [](PromptSaveOutcome &) {});

        f.stream()->push({{f.file(QStringLiteral("a.txt")), itemCreated}});
        // Plenty of turns for a quiet period of zero to end, so the missing run is due to the
        // waiting save.
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(f.starter.calls.isEmpty());
        // Lets the save finish, after which the firing reads the prompt and starts its run.
        gate.release();
        QTRY_COMPARE(f.starter.calls.size(), 1);
        QCOMPARE(f.starter.calls.first().prompt.promptText, QStringLiteral("Sum up, as last written"));
    }

    void listsOfAnOldGenerationOrWithAutomationOffAreDropped()
    {
        Fixture f;
        f.addPrompt(2);
        const Trigger trigger = f.addTrigger(10, {2}, f.config(60'000));
        f.service->start();
        const QString path = f.file(QStringLiteral("a.txt"));
        const quint64 generation = f.service->configurationGeneration();

        // The same file and flags are accepted further down, so the drop here is due to the old
        // generation alone.
        f.service->handleEvents({{path, itemCreated}}, trigger, f.config(60'000), generation - 1);
        QVERIFY(!f.service->pendingEvents(uuid(10)));

        // No reload follows, so the setting is read when the list arrives.
        f.settings.set(&AppSettings::automationEnabled, false);
        f.service->handleEvents({{path, itemCreated}}, trigger, f.config(60'000), generation);
        QVERIFY(!f.service->pendingEvents(uuid(10)));
        f.settings.set(&AppSettings::automationEnabled, true);
        f.service->handleEvents({{path, itemCreated}}, trigger, f.config(60'000), generation);
        QVERIFY(f.service->pendingEvents(uuid(10)));

        // After a reload, work made under the generation before it is dropped.
        f.service->reload();
        // The batch accepted before is gone with the reload, and the same call under the old
        // generation adds nothing.
        f.service->handleEvents({{path, itemCreated}}, trigger, f.config(60'000), generation);
        QVERIFY(!f.service->pendingEvents(uuid(10)));
        // The streams started by the reload carry the new generation, so their events are taken.
        f.stream()->push({{path, itemCreated}});
        QVERIFY(f.service->pendingEvents(uuid(10)));
    }

    // The two empty lists mean opposite things: no allowed events keeps nothing, while no
    // extensions leaves files unfiltered.
    void keepsOnlyAllowedAndMatchingEvents_data()
    {
        QTest::addColumn<QList<WatchedFolderEvent>>("allowed");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QStringList>("kept");

        QTest::newRow("everything") << allCases<WatchedFolderEvent>() << QStringList()
                                    << QStringList{"new.txt", "changed.md", "gone.txt"};
        QTest::newRow("deletions only")
            << QList<WatchedFolderEvent>{deleted} << QStringList() << QStringList{"gone.txt"};
        QTest::newRow("no events allowed") << QList<WatchedFolderEvent>{} << QStringList() << QStringList();
        QTest::newRow("text files only")
            << allCases<WatchedFolderEvent>() << QStringList{"txt"} << QStringList{"new.txt", "gone.txt"};
    }
    void keepsOnlyAllowedAndMatchingEvents()
    {
        QFETCH(QList<WatchedFolderEvent>, allowed);
        QFETCH(QStringList, extensions);
        QFETCH(QStringList, kept);
        Fixture f;
        f.addPrompt(2);
        WatchedFolderConfig rules = f.config(60'000);
        rules.allowedEvents = allowed;
        rules.fileExtensions = extensions;
        f.addTrigger(10, {2}, rules);
        f.service->start();
        const QString created = f.file(QStringLiteral("new.txt"));
        const QString changed = f.file(QStringLiteral("changed.md"));
        // Not created on disk, so its rename is read as a deletion.
        const QString gone = f.folder.filePath(QStringLiteral("gone.txt"));
        // The last entry has no flags and gives no event, so changed.md is not listed for it.
        f.stream()->push(
            {{created, itemCreated}, {changed, itemModified}, {gone, itemRenamed}, {changed, 0}});

        QStringList names;
        if (const auto batch = f.service->pendingEvents(uuid(10))) {
            for (const PendingWatchedFolderEvent &event : batch->events)
                names.append(QFileInfo(event.path).fileName());
        }
        QCOMPARE(names, kept);
        // A list that keeps nothing starts no quiet period either.
        QCOMPARE(f.service->hasPendingFire(uuid(10)), !kept.isEmpty());
    }

    void debounceRestartsOnlyForListsThatKeepSomething()
    {
        Fixture f;
        f.addPrompt(2);
        WatchedFolderConfig rules = f.config(10'000);
        rules.fileExtensions = {QStringLiteral("txt")};
        f.addTrigger(10, {2}, rules);
        f.service->start();
        const QString a = f.file(QStringLiteral("a.txt"));
        const QString c = f.file(QStringLiteral("c.txt"));
        // A list the rules keep nothing of leaves the quiet period as it was: it ends 10 s after a.txt.
        f.stream()->push({{a, itemCreated}});
        // Times count from a.txt. The ignored b.md comes at 300 ms; 9,699 more make 9,999 and
        // nothing runs, and the last millisecond completes the 10,000. Had b.md started the period
        // again, it would end at 10,300.
        f.clock.advance(300);
        f.stream()->push({{f.file(QStringLiteral("b.md")), itemCreated}});
        QCOMPARE(f.service->pendingEvents(uuid(10))->events.size(), 1);
        f.clock.advance(9'699);
        Fixture::finishFiring();
        QVERIFY(f.starter.calls.isEmpty());
        f.clock.advance(1);
        Fixture::finishFiring();
        QCOMPARE(f.starter.paths(), QStringList{a});

        // A list that keeps something starts it again, and the events of one file are merged.
        f.stream()->push({{c, itemCreated}});
        f.clock.advance(300);
        // Comes 300 ms after the first event and starts the 10,000 ms again: after 9,999 more
        // there is still only the run of a.txt, and after one more c.txt runs.
        f.stream()->push({{c, itemModified}});
        QCOMPARE(f.service->pendingEvents(uuid(10))->events.size(), 1);
        QCOMPARE(f.service->pendingEvents(uuid(10))->events.first().matchedEvents, Events({added, updated}));
        f.clock.advance(9'999);
        Fixture::finishFiring();
        QCOMPARE(f.starter.calls.size(), 1);
        f.clock.advance(1);
        Fixture::finishFiring();
        QCOMPARE(f.starter.paths(), (QStringList{a, c}));
        QVERIFY(!f.service->hasPendingFire(uuid(10)));
    }

    void trailingDebounceFiresOnceAfterTheQuietPeriod()
    {
        Fixture f;
        f.addPrompt(2);
        f.addTrigger(10, {2}, f.config(1000));
        f.service->start();
        const QString a = f.file(QStringLiteral("a.txt"));
        // Events come at 0, 100, 200 and 300 ms, and the clock stands at 400 when the loop ends.
        // With 899 more it is 1,299, one short of the 1,000 after the last event.
        for (int i = 0; i < 4; ++i) {
            f.stream()->push({{a, i == 0 ? itemCreated : itemModified}});
            f.clock.advance(100);
        }
        f.clock.advance(899); // 999 ms after the last event
        Fixture::finishFiring();
        QVERIFY(f.starter.calls.isEmpty());
        f.clock.advance(1);
        Fixture::finishFiring();
        QCOMPARE(f.starter.paths(), QStringList{a});
        // Four events make one run, whose input names both kinds that were seen.
        QCOMPARE(f.starter.calls.first().inputs.first().metadata.value(QStringLiteral("triggeredBy")),
                 QStringLiteral("file created, file updated"));
        // Nothing waits between events.
        QVERIFY(!f.service->hasPendingFire(uuid(10)));
        // A minute without new events brings no second run.
        f.clock.advance(60'000);
        Fixture::finishFiring();
        QCOMPARE(f.starter.calls.size(), 1);
    }

    // A negative quiet period is treated as zero and not as an error.
    void nonPositiveDebounceFiresOnTheNextTurn_data()
    {
        QTest::addColumn<qint64>("debounceMs");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("negative") << qint64(-500);
    }
    void nonPositiveDebounceFiresOnTheNextTurn()
    {
        QFETCH(qint64, debounceMs);
        Fixture f;
        f.addPrompt(2);
        f.addTrigger(10, {2}, f.config(debounceMs));
        f.service->start();
        f.stream()->push({{f.file(QStringLiteral("a.txt")), itemCreated}});
        // Even without a quiet period the firing waits for the event loop, so a run is not started
        // from inside the stream's callback.
        QVERIFY(f.starter.calls.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(f.starter.calls.size(), 1);
    }

    void triggersOnOneFolderDebounceIndependently()
    {
        Fixture f;
        f.addPrompt(2);
        f.addPrompt(3);
        f.addTrigger(10, {2}, f.config(0), true, 1);
        f.addTrigger(11, {3}, f.config(60'000), true, 2);
        f.service->start();
        const QString a = f.file(QStringLiteral("a.txt"));
        // Each trigger has a stream of its own on the shared folder, and both are told of the same
        // file.
        for (FakeEventStream *stream : f.streams.alive())
            stream->push({{a, itemCreated}});
        QTRY_COMPARE(f.starter.calls.size(), 1);
        QCOMPARE(f.starter.calls.first().triggerID, uuid(10));
        // Trigger 10 has fired, while trigger 11 still waits out its own minute.
        QVERIFY(f.service->hasPendingFire(uuid(11)));
    }

    void firesEachFixedPromptOncePerFileWithItsCurrentText()
    {
        Fixture f;
        f.addPrompt(2);
        f.addPrompt(3, AIProfileMode::chooseAtRuntime);
        f.addPrompt(4);
        // Prompt 4 is listed twice and prompt 3 chooses its profile at runtime, so 4 and then 2
        // are left for each file.
        f.addTrigger(10, {4, 3, 2, 4}, f.config(60'000));
        f.service->start();
        const QString a = f.file(QStringLiteral("a.txt"));
        const QString b = f.file(QStringLiteral("b.txt"));
        // The second event of a.txt joins its first, which leaves two files, a before b.
        f.stream()->push({{a, itemCreated}, {b, itemCreated}, {a, itemModified}});
        // Edited after the events arrived, so the new text shows up only if the prompts are read
        // when the trigger fires.
        QVERIFY(f.library.exec(QStringLiteral("UPDATE prompts SET promptText = 'Edited' WHERE id = ?"),
                               {UuidText::format(uuid(2))}));
        // Called directly to fire without waiting out the minute.
        f.service->fire(uuid(10), f.service->configurationGeneration());
        f.finishFiring();

        QCOMPARE(f.starter.paths(), QStringList({a, a, b, b}));
        QStringList order;
        for (const auto &call : f.starter.calls) {
            order.append(call.prompt.name);
            QCOMPARE(call.triggerID, uuid(10));
            QCOMPARE(call.triggerName, QStringLiteral("Trigger 10"));
            QCOMPARE(call.inputText, QString());
        }
        QCOMPARE(order, QStringList({"Prompt 4", "Prompt 2", "Prompt 4", "Prompt 2"}));
        QCOMPARE(f.starter.calls.at(1).prompt.promptText, QStringLiteral("Edited"));
        // Four runs and two locks: a lock belongs to the file and not to the prompt.
        QCOMPARE(storedLockCount(f.library), 2);
        QVERIFY(!f.service->pendingEvents(uuid(10)));
    }

    void deletedFileRunsWithTextOnly()
    {
        Fixture f;
        f.addPrompt(2);
        f.addTrigger(10, {2}, f.config());
        f.service->start();
        // The path is only named and not created, as for a file that has been deleted.
        const QString gone = f.folder.filePath(QStringLiteral("old report.pdf"));
        f.deliverAndFire({{gone, itemRemoved}});
        QCOMPARE(f.starter.calls.size(), 1);
        // No file input is given, since there is no file to read; the text below carries the path
        // and the name.
        QVERIFY(f.starter.calls.first().inputs.isEmpty());
        QCOMPARE(
            f.starter.calls.first().inputText,
            QStringLiteral("Watched folder event: File deleted\nDeleted file path: %1\nDeleted file name: "
                           "old report.pdf")
                .arg(gone));
    }

    // Each change is made in the library behind the service's back, without a reload, so it is
    // noticed only because the firing reads trigger, rules and prompts anew.
    void nothingFiresWithoutAContextOrAfterAChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("trigger disabled meanwhile") << "UPDATE triggers SET enabled = 0";
        QTest::newRow("trigger deleted meanwhile") << "DELETE FROM triggers";
        QTest::newRow("rules removed meanwhile") << "UPDATE triggers SET config = '{}'";
        QTest::newRow("prompts choose their profile now")
            << "UPDATE prompts SET aiProfileMode = 'chooseAtRuntime'";
    }
    void nothingFiresWithoutAContextOrAfterAChange()
    {
        QFETCH(QString, change);
        Fixture f;
        f.addPrompt(2);
        f.addTrigger(10, {2}, f.config(60'000));
        f.service->start();
        f.stream()->push({{f.file(QStringLiteral("a.txt")), itemCreated}});
        QVERIFY(f.library.exec(change));
        f.service->fire(uuid(10), f.service->configurationGeneration());
        QVERIFY(f.starter.calls.isEmpty());
        // The batch is used up although nothing ran, so it does not come back when the trigger is
        // valid again.
        QVERIFY(!f.service->pendingEvents(uuid(10)));
        // No lock is taken for a firing that has nothing to start; otherwise it would hold back
        // the file's next change.
        QCOMPARE(storedLockCount(f.library), 0);
    }

    // A firing under another generation takes its batch and its timer away but starts nothing, so
    // no events are left behind for a later firing.
    void staleFiringConsumesItsBatchWithoutRunning()
    {
        Fixture f;
        f.addPrompt(2);
        f.addTrigger(10, {2}, f.config(60'000));
        f.service->start();
        f.stream()->push({{f.file(QStringLiteral("a.txt")), itemCreated}});
        f.service->fire(uuid(10), f.service->configurationGeneration() + 1);
        QVERIFY(!f.service->pendingEvents(uuid(10)));
        QVERIFY(!f.service->hasPendingFire(uuid(10)));
        QVERIFY(f.starter.calls.isEmpty());
    }

    void fireLockHoldsAcrossReloadsAndRestarts()
    {
        Fixture f;
        f.addPrompt(2);
        WatchedFolderConfig rules = f.config();
        // Above the ten-second floor, so the lock lasts exactly as long as the cooldown.
        rules.cooldownMs = 30'000;
        f.addTrigger(10, {2}, rules);
        f.service->start();
        const QString a = f.file(QStringLiteral("a.txt"));
        f.deliverAndFire({{a, itemCreated}});
        QCOMPARE(f.starter.calls.size(), 1);
        // The stored times are subtracted as Julian days and multiplied by the 86,400,000 ms of a
        // day.
        QCOMPARE(f.library.integer(
                     QStringLiteral("SELECT CAST(round((julianday(expiresAt) - julianday(createdAt)) * "
                                    "86400000) AS INTEGER) FROM trigger_fire_locks")),
                 30'000);

        f.service->reload();
        f.deliverAndFire({{a, itemModified}});
        // A new service knows the earlier firing only from the lock stored in the library.
        f.service = f.makeService();
        f.service->start();
        // Spelled with "/./" to show that the lock is found by the cleaned path.
        f.deliverAndFire({{QStringLiteral("%1/./a.txt").arg(f.folder.path()), itemModified}});
        QCOMPARE(f.starter.calls.size(), 1);

        // The lock runs on the service's clock: it holds to its last millisecond, then the file
        // fires again.
        f.clock.advance(29'999);
        f.deliverAndFire({{a, itemModified}});
        QCOMPARE(f.starter.calls.size(), 1);
        // Completes the 30,000 ms, the moment from which the lock no longer holds.
        f.clock.advance(1);
        f.deliverAndFire({{a, itemModified}});
        QCOMPARE(f.starter.calls.size(), 2);
    }

    // With a limit of two, five files and two prompts, the first two files run both prompts and
    // the other three are dropped. The limit counts files, not runs, and is looked at first, so a
    // refused file gets no lock.
    void limitIsCheckedBeforeTheLock()
    {
        Fixture f;
        LogRecorder log;
        f.addPrompt(2);
        f.addPrompt(3);
        WatchedFolderConfig rules = f.config();
        rules.maxRunsPerMinute = 2;
        f.addTrigger(10, {2, 3}, rules);
        f.service->start();
        QStringList files;
        for (const char *name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"})
            files.append(f.file(QString::fromLatin1(name)));
        QList<WatchedFolderEventInfo> events;
        for (const QString &file : files)
            events.append({file, itemCreated});
        f.deliverAndFire(events);

        // One place per file event, however many prompts run.
        QCOMPARE(f.starter.paths(), QStringList({files[0], files[0], files[1], files[1]}));
        // Two places taken by four runs.
        QCOMPARE(f.service->recentStartTimes(uuid(10)).size(), 2);
        QCOMPARE(
            f.library.texts(QStringLiteral("SELECT inputPath FROM trigger_fire_locks ORDER BY inputPath")),
            QStringList({files[0], files[1]}));
        // The three dropped files share one line, which names the trigger by its id.
        const QStringList lines = log.messages(AppLog::triggers(), AppLog::Level::Default);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("3 file events were dropped")),
                 qPrintable(lines.first()));
        QVERIFY(lines.first().contains(UuidText::format(uuid(10))));

        // A minute later the refused file fires when it changes again.
        f.clock.advance(60'001);
        // The first two starts are more than a minute old and no longer count. The file was left
        // without a lock, so nothing else holds it back.
        f.deliverAndFire({{files[2], itemModified}});
        QCOMPARE(f.starter.paths().mid(4), QStringList({files[2], files[2]}));
    }

    // The limit is at least one, so 0 and -3 behave like 1 and do not switch the trigger off.
    void heldLocksDoNotCountAgainstTheLimit_data()
    {
        QTest::addColumn<qint64>("maxRunsPerMinute");
        QTest::newRow("one") << qint64(1);
        QTest::newRow("zero counts as one") << qint64(0);
        QTest::newRow("negative counts as one") << qint64(-3);
    }
    void heldLocksDoNotCountAgainstTheLimit()
    {
        QFETCH(qint64, maxRunsPerMinute);
        Fixture f;
        f.addPrompt(2);
        WatchedFolderConfig rules = f.config();
        rules.maxRunsPerMinute = maxRunsPerMinute;
        f.addTrigger(10, {2}, rules);
        f.service->start();
        // Its lock is taken through the repository before the events arrive, as an earlier firing
        // would have left it.
        const QString locked = f.file(QStringLiteral("locked.txt"));
        const QString a = f.file(QStringLiteral("a.txt"));
        const QString b = f.file(QStringLiteral("b.txt"));
        QCOMPARE(
            *TriggerRepository(f.library.pool).acquireFireLocks(uuid(10), {locked}, 60'000, f.clock.now(), 1),
            QList<TriggerRepository::FireLockClaim>{TriggerRepository::FireLockClaim::taken});
        f.deliverAndFire({{locked, itemCreated}, {a, itemCreated}, {b, itemCreated}});
        // The locked file comes first in the batch but uses no place, so a.txt gets the single one
        // and b.txt is refused.
        QCOMPARE(f.starter.paths(), QStringList{a});
    }

    void startTimesOfDisabledTriggersAreForgotten()
    {
        Fixture f;
        f.addPrompt(2);
        WatchedFolderConfig rules = f.config();
        rules.maxRunsPerMinute = 1;
        f.addTrigger(10, {2}, rules);
        f.service->start();
        f.deliverAndFire({{f.file(QStringLiteral("a.txt")), itemCreated}});
        QCOMPARE(f.service->recentStartTimes(uuid(10)).size(), 1);

        f.service->reload();
        // A reload keeps the start times, so saving a trigger's settings does not open the limit
        // again.
        QCOMPARE(f.service->recentStartTimes(uuid(10)).size(), 1);
        QVERIFY(f.library.exec(QStringLiteral("UPDATE triggers SET enabled = 0")));
        f.service->reload();
        // They are forgotten when a reload finds the trigger disabled.
        QVERIFY(f.service->recentStartTimes(uuid(10)).isEmpty());
        QVERIFY(f.library.exec(QStringLiteral("UPDATE triggers SET enabled = 1")));
        f.service->reload();
        f.deliverAndFire({{f.file(QStringLiteral("b.txt")), itemCreated}});
        // The clock has not moved, so with a limit of one b.txt can run only because the earlier
        // start was forgotten.
        QCOMPARE(f.starter.calls.size(), 2);
    }

    // Each change is made from inside the first start of the first file. The firing has to notice
    // it when the starter returns, before it goes on to the second prompt or the second file.
    void firingEndsWhenTheServiceChangesDuringAHandOver_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("stopped") << "stop";
        QTest::newRow("reloaded") << "reload";
        QTest::newRow("automation switched off") << "automation";
        QTest::newRow("service destroyed") << "destroy";
    }
    void firingEndsWhenTheServiceChangesDuringAHandOver()
    {
        QFETCH(QString, change);
        Fixture f;
        f.addPrompt(2);
        f.addPrompt(3);
        f.addTrigger(10, {2, 3}, f.config(60'000));
        f.service->start();
        f.stream()->push(
            {{f.file(QStringLiteral("a.txt")), itemCreated}, {f.file(QStringLiteral("b.txt")), itemCreated}});
        // What a nested event loop may do while the user is asked about a large batch.
        f.starter.onStart = [&](const RecordingRunStarter::Call &) {
            // Switching automation off does not reload here, so the firing has to look at the
            // setting itself.
            if (change == QLatin1String("stop"))
                f.service->stop();
            else if (change == QLatin1String("reload"))
                f.service->reload();
            else if (change == QLatin1String("automation"))
                f.settings.set(&AppSettings::automationEnabled, false);
            else
                f.service.reset();
        };
        // Becomes null when the service is destroyed inside its own fire(), which `f.service`
        // could not tell apart from an ordinary reset.
        QPointer<WatchedFolderService> service(f.service.get());
        service->fire(uuid(10), service->configurationGeneration());
        // One call, though two prompts and two files were due: the second prompt of a.txt is not
        // started either.
        QCOMPARE(f.starter.calls.size(), 1);
        QCOMPARE(bool(service), change != QLatin1String("destroy"));
        // The file that never started keeps no lock and fires when it changes again.
        QCOMPARE(f.library.texts(QStringLiteral("SELECT inputPath FROM trigger_fire_locks")),
                 QStringList{f.folder.filePath(QStringLiteral("a.txt"))});
    }

    // A long burst lets the event loop run after each file's starts, so the window answers meanwhile
    // (a second launch's hand-over above all). The whole batch is claimed at once; a change between
    // turns ends the firing and gives back the locks of the files it had not started.
    void aLongBurstYieldsBetweenTurns_data()
    {
        QTest::addColumn<QString>("between");
        QTest::newRow("nothing") << QString();
        QTest::newRow("reloaded") << "reload";
        QTest::newRow("stopped") << "stop";
        QTest::newRow("service destroyed") << "destroy";
    }
    void aLongBurstYieldsBetweenTurns()
    {
        QFETCH(QString, between);
        Fixture f;
        f.addPrompt(2);
        f.addTrigger(10, {2}, f.config(60'000));
        f.service->start();
        QList<WatchedFolderEventInfo> events;
        QStringList paths;
        for (int n = 1; n <= 5; ++n) {
            events.append({f.file(QStringLiteral("%1.txt").arg(n)), itemCreated});
            paths.append(events.last().path);
        }
        f.stream()->push(events);
        // Starts the first file inside the call and leaves the others to later turns, after
        // claiming the locks of all five.
        f.service->fire(uuid(10), f.service->configurationGeneration());
        QCOMPARE(f.starter.paths(), paths.mid(0, 1));
        QCOMPARE(storedLockCount(f.library), 5);

        if (between.isEmpty()) {
            // Stays -1 if the queued call below does not run.
            qsizetype startedWhenAnswered = -1;
            // Queued after the firing's next turn, so it runs between the second and third file
            // and sees 2 starts. A firing that kept the loop to itself would let it see 5.
            QMetaObject::invokeMethod(
                this, [&] { startedWhenAnswered = f.starter.calls.size(); }, Qt::QueuedConnection);
            QTRY_COMPARE(f.starter.calls.size(), 5);
            QCOMPARE(startedWhenAnswered, 2);
            QCOMPARE(f.starter.paths(), paths);
            QCOMPARE(f.service->recentStartTimes(uuid(10)).size(), 5);
            QCOMPARE(storedLockCount(f.library), 5);
            return;
        }
        // Happens between two turns, while the turn for the second file is already queued.
        if (between == QLatin1String("reload"))
            f.service->reload();
        else if (between == QLatin1String("stop"))
            f.service->stop();
        else
            f.service.reset();
        // Delivers what was queued before the change; it must start nothing, even when its service
        // no longer exists.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(f.starter.calls.size(), 1);
        // Files 2 to 5 have given back their locks, also when the service was destroyed, so they
        // can fire at their next change.
        QCOMPARE(f.library.texts(QStringLiteral("SELECT inputPath FROM trigger_fire_locks")),
                 paths.mid(0, 1));
    }

    // A second batch meets the first one's locks: a held file uses no place of the limit, the limit
    // is checked before each lock, and what it refuses is dropped, counted and left unlocked.
    void secondBatchMeetsTheLocksOfTheFirst_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QList<int>>("first");
        QTest::addColumn<QList<int>>("second");
        QTest::addColumn<QList<int>>("started");
        QTest::addColumn<qint64>("dropped");
        QTest::addColumn<QList<int>>("locked");
        // The first batch takes two of the three places. In the second, file 1 is held and
        // skipped, and file 2 takes the last place. File 3 is refused before its lock is looked
        // at, so it counts as dropped with 4 and 5: three in all.
        QTest::newRow("limit reached mid-batch with some files locked")
            << qint64(3) << QList<int>{1, 3} << QList<int>{1, 2, 3, 4, 5} << QList<int>{1, 3, 2} << qint64(3)
            << QList<int>{1, 2, 3};
        // File 1 is held and costs nothing, files 2 and 3 take the two places left, and file 4 is
        // dropped.
        QTest::newRow("held files before the limit use no place")
            << qint64(3) << QList<int>{1} << QList<int>{1, 2, 3, 4} << QList<int>{1, 2, 3} << qint64(1)
            << QList<int>{1, 2, 3};
        // A held file met before the limit is reached is skipped silently and not counted as
        // dropped.
        QTest::newRow("every file held") << qint64(3) << QList<int>{1, 2} << QList<int>{2, 1}
                                         << QList<int>{1, 2} << qint64(0) << QList<int>{1, 2};
    }
    void secondBatchMeetsTheLocksOfTheFirst()
    {
        QFETCH(qint64, limit);
        QFETCH(QList<int>, first);
        QFETCH(QList<int>, second);
        QFETCH(QList<int>, started);
        QFETCH(qint64, dropped);
        QFETCH(QList<int>, locked);
        Fixture f;
        f.addPrompt(2);
        WatchedFolderConfig rules = f.config();
        rules.maxRunsPerMinute = limit;
        f.addTrigger(10, {2}, rules);
        f.service->start();
        // Writes the files anew as well as listing their events, so they exist when the trigger
        // fires; `paths` below only builds the names.
        const auto events = [&](const QList<int> &numbers) {
            QList<WatchedFolderEventInfo> list;
            for (int n : numbers)
                list.append({f.file(QStringLiteral("%1.txt").arg(n)), itemCreated});
            return list;
        };
        const auto paths = [&](const QList<int> &numbers) {
            QStringList list;
            for (int n : numbers)
                list.append(f.folder.filePath(QStringLiteral("%1.txt").arg(n)));
            return list;
        };
        f.deliverAndFire(events(first));
        // Well inside both the minute of the limit and the ten seconds a lock lasts at least, so
        // the second batch meets what the first one left.
        f.clock.advance(1000);
        f.deliverAndFire(events(second));

        QCOMPARE(f.starter.paths(), paths(started));
        // The trigger has one prompt, so the started runs equal the places used.
        QCOMPARE(f.service->recentStartTimes(uuid(10)).size(), started.size());
        // Without a dropped file there is no record at all, not one that says zero.
        QCOMPARE(f.service->runLimitDrops(uuid(10)).has_value(), dropped > 0);
        if (dropped > 0)
            QCOMPARE(f.service->runLimitDrops(uuid(10))->files, dropped);
        QCOMPARE(
            f.library.texts(QStringLiteral("SELECT inputPath FROM trigger_fire_locks ORDER BY inputPath")),
            paths(locked));
    }

    // After a question to the user anything may have changed: the prompts are read again, and the
    // rest of the batch is looked at again, its locks given back and taken anew.
    void aQuestionMakesTheFiringLookAgain()
    {
        Fixture f;
        f.addPrompt(2);
        f.addTrigger(10, {2}, f.config(60'000));
        f.service->start();
        const QString a = f.file(QStringLiteral("a.txt"));
        const QString b = f.file(QStringLiteral("b.txt"));
        const QString c = f.file(QStringLiteral("c.txt"));
        f.stream()->push({{a, itemCreated}, {b, itemCreated}, {c, itemCreated}});
        f.starter.onStart = [&](const RecordingRunStarter::Call &call) {
            // The first file's start says that the user was asked something; the later one says
            // that nobody was.
            const bool first = call.inputs.value(0).path == a;
            f.starter.question =
                first ? TriggerRunStarter::Question::asked : TriggerRunStarter::Question::none;
            if (!first)
                return;
            // Edited while the question was open. The run of a.txt already has its text, so only
            // later files can show the change.
            QVERIFY(f.library.exec(QStringLiteral("UPDATE prompts SET promptText = 'Edited' WHERE id = ?"),
                                   {UuidText::format(uuid(2))}));
            // A run wrote b meanwhile.
            WrittenFiles::record(b);
        };
        // No event loop turn comes before the comparisons, so both starts are expected within this
        // call.
        f.service->fire(uuid(10), f.service->configurationGeneration());
        // The record of written files is shared by the whole process, so it is emptied here for
        // the tests that follow.
        WrittenFiles::clear();

        // b.txt was claimed with the batch but now counts as written by a run, so the second look
        // leaves it out.
        QCOMPARE(f.starter.paths(), QStringList({a, c}));
        QCOMPARE(f.starter.calls.at(0).prompt.promptText, QStringLiteral("Sum up"));
        QCOMPARE(f.starter.calls.at(1).prompt.promptText, QStringLiteral("Edited"));
        // Its lock was given back and not taken again, while c.txt has a lock from the second
        // look.
        QCOMPARE(
            f.library.texts(QStringLiteral("SELECT inputPath FROM trigger_fire_locks ORDER BY inputPath")),
            QStringList({a, c}));
    }

    void watchProblemsAreToldOncePerReload()
    {
        Fixture f;
        LogRecorder log;
        f.addPrompt(2);
        f.addTrigger(10, {2}, f.config());
        f.service->start();
        // Attached after the start, so it counts only the problems reported below.
        QSignalSpy problems(f.service.get(), &WatchedFolderService::watchProblemOccurred);

        f.stream()->problem(FolderWatchProblem::queueOverflowed, QStringLiteral("events were dropped"));
        // Told later, not from inside the stream.
        QCOMPARE(problems.size(), 0);
        // The same kind again before the reload is told only once; the other kind on the next line
        // is told separately.
        f.stream()->problem(FolderWatchProblem::queueOverflowed, QStringLiteral("events were dropped"));
        f.stream()->problem(FolderWatchProblem::folderRemoved, QStringLiteral("folder went away"));
        QTRY_COMPARE(problems.size(), 2);
        QCOMPARE(problems.at(0).at(0).value<QUuid>(), uuid(10));
        QCOMPARE(problems.at(0).at(1).value<FolderWatchProblem>(), FolderWatchProblem::queueOverflowed);
        QCOMPARE(problems.at(1).at(1).value<FolderWatchProblem>(), FolderWatchProblem::folderRemoved);
        const QStringList lines = log.messages(AppLog::triggers(), AppLog::Level::Error);
        // The log follows the signals: one line per kind, with the stream's own words and the
        // trigger's name.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.first().contains(QStringLiteral("events were dropped")));
        QVERIFY(lines.first().contains(QStringLiteral("Trigger 10")));

        // A report made before a reload belongs to the old streams.
        f.stream()->problem(FolderWatchProblem::watchLimitReached, QStringLiteral("limit"));
        // Comes before the queued report of the old stream is delivered, so that report is
        // dropped.
        f.service->reload();
        // The kind was told before the reload and is told again now, because the count starts anew
        // with the new streams.
        f.stream()->problem(FolderWatchProblem::queueOverflowed, QStringLiteral("events were dropped"));
        QTRY_COMPARE(problems.size(), 3);
        // Another round of queued calls, so that a late report from the old stream would still be
        // noticed.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(problems.size(), 3);
        QCOMPARE(problems.at(2).at(1).value<FolderWatchProblem>(), FolderWatchProblem::queueOverflowed);
    }
};

QTEST_GUILESS_MAIN(tst_WatchedFolderService)
#include "tst_WatchedFolderService.moc"
