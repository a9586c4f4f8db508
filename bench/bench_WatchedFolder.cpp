// The folder watcher over real inotify: a burst of 10,000 new files in a watched tree (folders
// created during the burst included) must reach the firing step once each, and an idle watcher must
// not wake the process. Counts and ratios from one run; a counting starter stands in for runs.
#include "EncryptedLibrary.h"
#include "RecordingReporter.h"
#include "Services/Execution/TriggerRunStarter.h"
#include "Services/Library/PromptSaveWriter.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Settings/SettingsStore.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/AppDatabase.h"
#include "Storage/ProjectRecord.h"
#include "Storage/PromptRecord.h"
#include "Storage/Sql/DatabasePool.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/TriggerRecord.h"
#include "Utilities/MonotonicClock.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace {

// A burst gives f0 to f14 files in both halves (f0 gets 334 + 250 = 584) and f15 to f19 in the
// second half only, 250 each.
constexpr int fileCount = 10'000;
constexpr int folderCount = 20;

// Settings held in process memory: nothing is read from or written to disk, and a new instance
// answers nullopt for a key until setData has stored it.
class MemoryDefaults final : public SettingsStore {
public:
    std::optional<QByteArray> data(const QString &key) const override
    {
        // The contains check keeps a key stored with empty bytes apart from a missing one, since
        // value() alone gives an empty array for both.
        return m_values.contains(key) ? std::optional<QByteArray>(m_values.value(key)) : std::nullopt;
    }
    void setData(const QByteArray &bytes, const QString &key) override { m_values.insert(key, bytes); }

private:
    QHash<QString, QByteArray> m_values;
};

// Starts nothing: a call is only recorded, under the path of its first input. The counters have no
// lock, and the draining loop reads them between its processEvents calls, so the calls must arrive
// on that loop's thread.
class CountingStarter final : public TriggerRunStarter {
public:
    Question startTriggeredRuns(const Prompt &, const QString &, const QList<InputAsset> &inputs,
                                const QUuid &, const QString &, RunStartReads &) override
    {
        ++calls;
        // Folders are entries too; they are counted apart from the files.
        const QString path = inputs.isEmpty() ? QString() : inputs.first().path.value_or(QString());
        // The suffix tells the two apart because writeBurst names its files file-N.txt and its
        // folders fN. A call without inputs has an empty path and counts as an other entry.
        if (path.endsWith(QLatin1String(".txt")))
            ++perFile[path];
        else
            ++otherEntries;
        lastCall.restart();
        return Question::none;
    }

    qint64 calls = 0;
    qint64 otherEntries = 0;
    // Calls by path: the size is the number of distinct files that arrived, and a value above 1
    // marks a file that arrived more than once.
    QHash<QString, int> perFile;
    QElapsedTimer lastCall;
};

// An encrypted library as the application keeps it, with one project, one prompt and a trigger on
// each of the `watched` folders.
struct Library {
    bench::EncryptedLibrary library;
    // Initialised from the member above, so the two must stay in this order.
    std::shared_ptr<DatabasePool> pool = library.pool();

    // Fills the library through one write: the project, the prompt that carries its id, then a
    // trigger per folder, all naming the same prompt. The first failed insert ends the write with
    // its error, and open returns false. Both benchmarks call it before they start the service, so
    // the triggers are there to be found.
    bool open(const QStringList &watched, qint64 debounceMs)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Project project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Bench");
        project.isDefault = true;
        project.createdAt = project.updatedAt = now;
        Prompt prompt;
        prompt.id = QUuid::createUuid();
        prompt.projectID = project.id;
        prompt.name = QStringLiteral("Count");
        prompt.chainCode = QStringLiteral("count");
        prompt.createdAt = prompt.updatedAt = now;
        auto filled = pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
            if (auto saved = RecordOperations::insert(db, ProjectRecord(project)); !saved)
                return saved;
            if (auto saved = RecordOperations::insert(db, PromptRecord(prompt)); !saved)
                return saved;
            for (const QString &path : watched) {
                WatchedFolderConfig config;
                config.folderPath = path;
                config.debounceMs = debounceMs;
                // Far above the 10,000 files of a burst, so that a limit on runs per minute does
                // not hold back the count.
                config.maxRunsPerMinute = 1'000'000;
                const Trigger trigger(QUuid::createUuid(), QStringLiteral("Bench"), QString(), prompt.id,
                                      {prompt.id}, true, config, now);
                if (auto saved = RecordOperations::insert(db, TriggerRecord(trigger)); !saved)
                    return saved;
            }
            return {};
        });
        return bool(filled);
    }
};

// Writes the files from another thread while the GUI thread reads events: the first half into
// three quarters of the folders, then the last quarter of the folders appears, then the second
// half goes into all of them.
void writeBurst(const QString &root)
{
    // Multiplied before it is divided: 20 * 3 / 4 is 15, whereas 3 / 4 on its own would be 0 and
    // leave i % earlyFolders without a divisor.
    constexpr int earlyFolders = folderCount * 3 / 4;
    for (int folder = 0; folder < earlyFolders; ++folder)
        QDir(root).mkpath(QStringLiteral("f%1").arg(folder));
    for (int i = 0; i < fileCount; ++i) {
        // The late folders must exist before a file is written into them, as opening a file does
        // not create its folder. They appear at i = 5000, and the first file for f15 follows at i
        // = 5015, while the burst goes on.
        if (i == fileCount / 2) {
            for (int folder = earlyFolders; folder < folderCount; ++folder)
                QDir(root).mkpath(QStringLiteral("f%1").arg(folder));
        }
        // File 4999 goes to 4999 % 15 = f4, file 5000 to 5000 % 20 = f0.
        const int folder = i < fileCount / 2 ? i % earlyFolders : i % folderCount;
        QFile file(QStringLiteral("%1/f%2/file-%3.txt").arg(root).arg(folder).arg(i));
        // A file that cannot be opened is passed over and shows up as files_fired below 10,000.
        // The destructor closes each file before the next is made.
        if (file.open(QIODevice::WriteOnly))
            file.write("payload");
    }
}

// The watched folder is empty when the service starts, so all twenty subfolders and their files
// appear under a running watcher. A second thread writes them while this one processes events,
// until the starter has seen every file or a time limit ends the wait.
void BM_BurstOfNewFiles(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir watched;
        Library library;
        if (!library.open({watched.path()}, 100)) {
            state.SkipWithError("the library could not be made");
            return;
        }
        MemoryDefaults defaults;
        SettingsService settings(defaults);
        CountingStarter starter;
        PromptSaveWriter saves(PromptRepository(library.pool));
        // Declared after the settings, starter and saves it is given, so it is destroyed before
        // them.
        WatchedFolderService service(TriggerRepository(library.pool), PromptRepository(library.pool),
                                     settings, starter, saves, systemFolderEventStreamFactory(),
                                     MonotonicClock::system());
        int overflows = 0;
        // Connected before start() so that an overflow reported during the start counts too. Other
        // watch problems add nothing.
        QObject::connect(&service, &WatchedFolderService::watchProblemOccurred,
                         [&](const QUuid &, FolderWatchProblem problem) {
                             overflows += problem == FolderWatchProblem::queueOverflowed ? 1 : 0;
                         });
        service.start();
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        std::atomic<bool> written = false;
        QThread *writer = QThread::create([&] {
            writeBurst(watched.path());
            written = true;
        });
        writer->start();
        // Drained when every file reached the firing step, or a second after the last firing.
        while (!written || starter.perFile.size() < fileCount) {
            // Returns once no event is pending, so the loop polls and rechecks its conditions
            // instead of blocking.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (written && starter.lastCall.isValid() && starter.lastCall.elapsed() > 1000)
                break;
            // Also ends the wait when no call ever comes: lastCall then stays invalid and the
            // quiet second above cannot apply.
            if (clock.elapsed() > 120'000)
                break;
        }
        // Taken before the writer is joined. When the quiet second ended the loop, that second is
        // included.
        const double seconds = double(clock.elapsed()) / 1000.0;
        // The thread uses watched and written by reference, so it must finish before they go out
        // of scope, even after a timeout.
        writer->wait();
        delete writer;

        state.PauseTiming();
        state.counters["files"] = fileCount;
        state.counters["files_fired"] = double(starter.perFile.size());
        // An average: one file fired twice gives 10,001 / 10,000 = 1.0001. One missed and one
        // doubled file still give 1, which is why files_fired is reported beside it.
        state.counters["entries_per_file"] = double(starter.calls - starter.otherEntries) / fileCount;
        state.counters["folder_entries"] = double(starter.otherEntries);
        state.counters["drain_seconds"] = seconds;
        state.counters["queue_overflows"] = overflows;
        // The service and the library are torn down after this, within the measured time;
        // drain_seconds leaves that out.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BurstOfNewFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IdleWatcherWakeUps(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir root;
        QStringList folders;
        for (int i = 0; i < 5; ++i) {
            // Three nested folders under each of the five triggers, so the idle watcher has
            // subfolders to cover as well.
            QDir(root.path()).mkpath(QStringLiteral("t%1/a/b").arg(i));
            folders.append(root.filePath(QStringLiteral("t%1").arg(i)));
        }
        Library library;
        if (!library.open(folders, 500)) {
            state.SkipWithError("the library could not be made");
            return;
        }
        MemoryDefaults defaults;
        SettingsService settings(defaults);
        CountingStarter starter;
        PromptSaveWriter saves(PromptRepository(library.pool));
        WatchedFolderService service(TriggerRepository(library.pool), PromptRepository(library.pool),
                                     settings, starter, saves, systemFolderEventStreamFactory(),
                                     MonotonicClock::system());
        service.start();
        // Handles what start() left pending, so that it is not counted as idle wake-ups.
        QCoreApplication::processEvents();
        int wakeUps = 0;
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        const auto counting =
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++wakeUps; });
        state.ResumeTiming();

        // The loop blocks until something wakes it; every wake-up is counted.
        QElapsedTimer clock;
        clock.start();
        // One stray wake-up in this span reports as 1 * 60,000 / 3000 = 20 per minute.
        constexpr int watchedMilliseconds = 3000;
        QEventLoop loop;
        QTimer::singleShot(watchedMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();

        state.PauseTiming();
        // The dispatcher outlives this iteration, while the lambda refers to its local wakeUps.
        QObject::disconnect(counting);
        // The one wake-up of the timer that ends the wait is the benchmark's own.
        state.counters["wakeups_per_minute"] =
            double(std::max(0, wakeUps - 1)) * 60'000 / watchedMilliseconds;
        // Gives the wake-up count its meaning: a low figure says little unless the five triggers
        // were being watched.
        state.counters["watched_triggers"] = double(service.watchedTriggerIDs().size());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IdleWatcherWakeUps)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Each line is printed only if its benchmark ran, so a filtered run leaves the other out.
    if (const char *burst = "BM_BurstOfNewFiles"; reporter.run(burst))
        std::printf(
            "burst of %.0f new files: %.0f reached the firing step (target all), firing entries per file "
            "%.2f (target 1), queue overflows %.0f (target 0)\n",
            reporter.counter(burst, "files"), reporter.counter(burst, "files_fired"),
            reporter.counter(burst, "entries_per_file"), reporter.counter(burst, "queue_overflows"));
    if (const char *idle = "BM_IdleWatcherWakeUps"; reporter.run(idle))
        std::printf("idle watcher over %.0f triggers: %.0f wake-ups per minute (target 0)\n",
                    reporter.counter(idle, "watched_triggers"), reporter.counter(idle, "wakeups_per_minute"));
    return 0;
}
