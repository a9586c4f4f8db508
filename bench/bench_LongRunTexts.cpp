// Long run texts on the user's path, in the application's main window on an X server of the
// benchmark's own, each against its floor in turns (PairedSamples):
//
// - The prompt editor open on a prompt whose eight newest runs hold about 36 MB of output while ten
//   tiny runs of another prompt land, against the same with a prompt whose runs are short: the GUI
//   thread's CPU time per run (aim: within 1.5x) and the longest turn of the event loop (aim: at
//   most 100 ms). The editor's card shows a few short fields of those runs.
// - Run History opened from the Dashboard and three keys typed into its search, with 20 failed runs
//   whose tool printed 5 MB of stderr among the newest 500, against the same runs failing with a
//   line: the GUI thread's CPU time (aim: within 1.5x) and the longest turn. The runs are stored as
//   the run pipeline stores such a failure; the two sides differ only in those 20 runs' errors.
// - A run failing with 5 MB of stderr, from its start until the lists and the notification have
//   followed, against a run failing with a line: the longest turn (aim: at most 100 ms) and the GUI
//   thread's CPU time.
#include "App/OwnDisplay.h"
#include "Backends/AIBackendAdapter.h"
#include "Models/RunErrorMessage.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Shell/AppState.h"
#include "Storage/ProjectRecord.h"
#include "Storage/PromptRecord.h"
#include "Storage/RunRecord.h"
#include "Storage/Sql/RecordOperations.h"
#include "Utilities/UuidText.h"
#include "Views/PromptEditor/PromptDetailView.h"
#include "Views/RunHistory/RunHistoryListView.h"
#include "Views/RunHistory/RunHistoryViewModel.h"
#include "Views/Shell/ViewEnvironment.h"

#include "EventLoopWatches.h"
#include "PairedSamples.h"
#include "RecordingReporter.h"
#include "SampleRuns.h"
#include "ShownApplication.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <cstdio>

namespace {

using bench::StallWatch;

constexpr qsizetype fiveMB = 5'000'000;

// Lines of a tool's output or trace, `size` characters in all.
QString toolText(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QString text;
    text.reserve(size + 200);
    while (text.size() < size)
        text += bench::sentence(random, 12) + QLatin1Char('\n');
    text.truncate(size);
    return text;
}

// Answers every run at once: a line, or a failure with the stderr it is given.
class ScriptedAdapter final : public AIBackendAdapter {
public:
    AIBackend backend() const override { return AIBackend::claudeCLI; }
    Expected<RunResult, BackendFailure> run(const RunRequest &, const CancellationToken &) const override
    {
        const std::shared_ptr<const QString> stderrText = std::atomic_load(&m_stderr);
        if (stderrText)
            return unexpected(BackendFailure(RunError::nonZeroExit(1, *stderrText)));
        return RunResult{QStringLiteral("Done: the summary is in notes.md."), 0, std::nullopt, {}};
    }
    // Every later run fails with `text`, or succeeds with a line when none.
    void failWith(std::optional<QString> text)
    {
        std::atomic_store(&m_stderr,
                          text ? std::make_shared<const QString>(*text) : std::shared_ptr<const QString>());
    }

private:
    std::shared_ptr<const QString> m_stderr;
};

struct Library {
    Project project;
    Prompt longPrompt;
    Prompt shortPrompt;
    Prompt triggered;
    AIProfile profile;
    QList<QUuid> failedRuns;
};

Prompt promptNamed(const Project &project, const QString &name, const QDateTime &at)
{
    Prompt prompt;
    prompt.id = QUuid::createUuid();
    prompt.projectID = project.id;
    prompt.name = name;
    prompt.chainCode = name.toLower().replace(u' ', u'-');
    prompt.isCodeLocked = true;
    prompt.promptText = QStringLiteral("Summarise the notes in three lines.");
    prompt.createdAt = prompt.updatedAt = at;
    return prompt;
}

// The application over a library of three prompts: one whose eight newest runs hold 4.5 MB of
// output each, one whose eight runs are short, and one the landing runs are made of; and 500 more
// runs, 20 of them failed (their errors set by setFailedErrors).
struct Window {
    bench::ShownApplication application;
    std::shared_ptr<ScriptedAdapter> adapter = std::make_shared<ScriptedAdapter>();
    Library library;
    QString longStderr = QStringLiteral("Exit 1: ") + toolText(fiveMB, 7);

    Window()
    {
        const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        library.project.id = QUuid::createUuid();
        library.project.name = QStringLiteral("Bench");
        library.project.isDefault = true;
        library.project.createdAt = library.project.updatedAt = start;
        library.longPrompt = promptNamed(library.project, QStringLiteral("Long Report"), start);
        library.shortPrompt = promptNamed(library.project, QStringLiteral("Short Note"), start);
        library.triggered = promptNamed(library.project, QStringLiteral("Inbox Digest"), start);
        library.profile.id = UuidText::generate();
        library.profile.name = QStringLiteral("Claude");
        library.profile.model = QStringLiteral("sonnet");
        library.profile.createdAt = library.profile.updatedAt = start;
        const QString longOutput = toolText(4'500'000, 3);
        const bool opened = application.open(
            [&](const std::shared_ptr<DatabasePool> &pool) {
                auto filled = pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
                    if (auto saved = RecordOperations::insert(db, ProjectRecord(library.project)); !saved)
                        return saved;
                    for (const Prompt *prompt :
                         {&library.longPrompt, &library.shortPrompt, &library.triggered})
                        if (auto saved = RecordOperations::insert(db, PromptRecord(*prompt)); !saved)
                            return saved;
                    int index = 0;
                    const auto add = [&](Run run, const Prompt &prompt) {
                        run.promptID = prompt.id;
                        run.promptNameSnapshot = prompt.name;
                        return RecordOperations::insert(db, RunRecord(run));
                    };
                    for (int n = 0; n < 500; ++n) {
                        Run run = bench::finishedRun(index++, start);
                        run.status = RunStatus::succeeded;
                        run.output = QStringLiteral("Done.");
                        if (n % 25 == 0) {
                            run.status = RunStatus::failed;
                            run.errorMessage = QStringLiteral("Exit 1: quota exceeded");
                            library.failedRuns.append(run.id);
                        }
                        if (auto saved = add(run, library.triggered); !saved)
                            return saved;
                    }
                    for (int n = 0; n < 8; ++n) {
                        Run run = bench::finishedRun(index++, start);
                        run.status = RunStatus::succeeded;
                        run.output = longOutput;
                        run.parsedTextOutput = longOutput;
                        if (auto saved = add(run, library.longPrompt); !saved)
                            return saved;
                        run = bench::finishedRun(index++, start);
                        run.status = RunStatus::succeeded;
                        run.output = QStringLiteral("A short answer.");
                        if (auto saved = add(run, library.shortPrompt); !saved)
                            return saved;
                    }
                    return {};
                });
                return bool(filled);
            },
            [this](AppEnvironment::Parts &parts) {
                parts.adapterLookup = [adapter =
                                           adapter](AIBackend) -> std::shared_ptr<const AIBackendAdapter> {
                    return adapter;
                };
            });
        if (!opened)
            qFatal("the application could not be set up");
        application.settings().set(&AppSettings::maxRunsPerMinute, qint64(1) << 40);
        application.settings().set(&AppSettings::globalConcurrency, qint64(4));
        application.mainWindow()->resize(1200, 800);
        application.services().appState().setSidebarSelection(SidebarSection::Kind::dashboard);
        bench::ShownApplication::runFor(800);
    }

    ExecutionService &execution() { return application.services().execution(); }
    bool idle() { return execution().activeRuns().isEmpty() && execution().queueSnapshot().active == 0; }

    // Starts `count` automated runs of the landing prompt and waits for their ends; the recent
    // reads and the notification follow within the extra 300 ms.
    void land(int count)
    {
        for (int n = 0; n < count; ++n) {
            RunStartOptions options;
            options.origin = RunOrigin::automated;
            options.triggerID = QUuid::createUuid();
            options.triggerName = QStringLiteral("Inbox");
            execution().startRun(library.triggered, library.profile, {}, options);
        }
        bench::ShownApplication::runUntil([this] { return idle(); }, 60000);
        if (!idle())
            qFatal("the runs did not end");
        bench::ShownApplication::runFor(300);
    }

    void openPrompt(const Prompt &prompt)
    {
        application.services().appState().openPrompt(prompt.id);
        bench::ShownApplication::runUntil(
            [this] { return application.mainWindow()->findChild<PromptDetailView *>() != nullptr; }, 20000);
        bench::ShownApplication::runFor(1500);
    }

    // The 20 failed runs' errors as the pipeline stores them for `text`.
    void setFailedErrors(const QString &text)
    {
        const RunErrorMessage::Parts parts = RunErrorMessage::split(text);
        auto written =
            application.view().library->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
                for (const QUuid &id : std::as_const(library.failedRuns)) {
                    if (auto done = db.execute(
                            QStringLiteral(
                                "UPDATE runs SET errorMessage = ?, fullErrorMessage = ? WHERE id = ?"),
                            {parts.message, parts.fullText ? SqlValue(*parts.fullText) : SqlValue(),
                             UuidText::format(id)});
                        !done)
                        return done;
                }
                return {};
            });
        if (!written)
            qFatal("the errors could not be written");
    }
};

struct Cost {
    double guiMilliseconds = 0;
    double worstStall = 0;
};

// Ten tiny runs landing while the editor shows `prompt`.
Cost tinyRunsLanding(Window &w, const Prompt &prompt)
{
    w.adapter->failWith(std::nullopt);
    w.openPrompt(prompt);
    Cost cost;
    StallWatch stalls;
    const double before = bench::threadCpuMilliseconds();
    w.land(10);
    cost.guiMilliseconds = (bench::threadCpuMilliseconds() - before) / 10;
    cost.worstStall = stalls.worst();
    return cost;
}

void editorWhileTinyRunsLand(benchmark::State &state)
{
    Window w;
    bench::PairedSamples pairs;
    double worst = 0;
    double shortWorst = 0;
    for (auto _ : state) {
        Cost o;
        Cost b;
        if (bench::PairedSamples::oursFirst(pairs.size())) {
            o = tinyRunsLanding(w, w.library.longPrompt);
            b = tinyRunsLanding(w, w.library.shortPrompt);
        } else {
            b = tinyRunsLanding(w, w.library.shortPrompt);
            o = tinyRunsLanding(w, w.library.longPrompt);
        }
        pairs.add(o.guiMilliseconds, b.guiMilliseconds);
        worst = std::max(worst, o.worstStall);
        shortWorst = std::max(shortWorst, b.worstStall);
        state.SetIterationTime((o.guiMilliseconds + b.guiMilliseconds) / 100);
    }
    pairs.report(state);
    state.counters["worst_stall_ms"] = worst;
    state.counters["bare_worst_stall_ms"] = shortWorst;
}

// From the Dashboard to Run History listed, then three keys typed into its search, with the 20
// failed runs' errors as `error` makes them.
Cost historyAndSearch(Window &w, const QString &error)
{
    w.setFailedErrors(error);
    AppState &appState = w.application.services().appState();
    appState.setSidebarSelection(SidebarSection::Kind::dashboard);
    bench::ShownApplication::runFor(500);
    RunHistoryViewModel &history = w.application.view().runs;
    int listed = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&history, &RunHistoryViewModel::runsChanged, [&listed] { ++listed; });
    Cost cost;
    StallWatch stalls;
    const double before = bench::threadCpuMilliseconds();
    appState.setSidebarSelection(SidebarSection::Kind::runHistory);
    bench::ShownApplication::runUntil([&] { return listed > 0; }, 20000);
    bench::ShownApplication::runFor(200);
    auto *search =
        w.application.mainWindow()->findChild<QLineEdit *>(QStringLiteral("runHistorySearchField"));
    if (!search || listed == 0)
        qFatal("Run History was not listed");
    for (const char *key : {"e", "x", "i"}) {
        QTest::keyClicks(search, QString::fromLatin1(key));
        bench::ShownApplication::runFor(150);
    }
    cost.guiMilliseconds = bench::threadCpuMilliseconds() - before;
    cost.worstStall = stalls.worst();
    QObject::disconnect(counting);
    search->clear();
    bench::ShownApplication::runFor(200);
    return cost;
}

void runHistoryWithLongErrors(benchmark::State &state)
{
    Window w;
    w.openPrompt(w.library.shortPrompt);
    const QString line = QStringLiteral("Exit 1: quota exceeded");
    bench::PairedSamples pairs;
    double worst = 0;
    double lineWorst = 0;
    for (auto _ : state) {
        Cost o;
        Cost b;
        if (bench::PairedSamples::oursFirst(pairs.size())) {
            o = historyAndSearch(w, w.longStderr);
            b = historyAndSearch(w, line);
        } else {
            b = historyAndSearch(w, line);
            o = historyAndSearch(w, w.longStderr);
        }
        pairs.add(o.guiMilliseconds, b.guiMilliseconds);
        worst = std::max(worst, o.worstStall);
        lineWorst = std::max(lineWorst, b.worstStall);
        state.SetIterationTime((o.guiMilliseconds + b.guiMilliseconds) / 1000);
    }
    pairs.report(state);
    state.counters["worst_stall_ms"] = worst;
    state.counters["bare_worst_stall_ms"] = lineWorst;
}

// One automated run failing with `stderrText`, on the Dashboard, until everything has followed.
Cost failing(Window &w, const QString &stderrText)
{
    w.adapter->failWith(stderrText);
    Cost cost;
    StallWatch stalls;
    const double before = bench::threadCpuMilliseconds();
    w.land(1);
    bench::ShownApplication::runFor(300);
    cost.guiMilliseconds = bench::threadCpuMilliseconds() - before;
    cost.worstStall = stalls.worst();
    w.adapter->failWith(std::nullopt);
    return cost;
}

void failureWithLongStderr(benchmark::State &state)
{
    Window w;
    w.application.services().appState().setSidebarSelection(SidebarSection::Kind::dashboard);
    bench::ShownApplication::runFor(500);
    const QString stderrText = toolText(fiveMB, 9);
    const QString line = QStringLiteral("quota exceeded\n");
    bench::PairedSamples pairs;
    double worst = 0;
    double lineWorst = 0;
    for (auto _ : state) {
        Cost o;
        Cost b;
        if (bench::PairedSamples::oursFirst(pairs.size())) {
            o = failing(w, stderrText);
            b = failing(w, line);
        } else {
            b = failing(w, line);
            o = failing(w, stderrText);
        }
        pairs.add(o.guiMilliseconds, b.guiMilliseconds);
        worst = std::max(worst, o.worstStall);
        lineWorst = std::max(lineWorst, b.worstStall);
        state.SetIterationTime((o.guiMilliseconds + b.guiMilliseconds) / 1000);
    }
    pairs.report(state);
    state.counters["worst_stall_ms"] = worst;
    state.counters["bare_worst_stall_ms"] = lineWorst;
}

BENCHMARK(editorWhileTinyRunsLand)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(runHistoryWithLongErrors)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(failureWithLongStderr)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    OwnDisplay display;
    if (!display.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(display.error()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto counter = [&reporter](const std::string &name, const char *key) {
        const benchmark::BenchmarkReporter::Run *run = reporter.run(name);
        if (!run)
            return 0.0;
        const auto found = run->counters.find(key);
        return found == run->counters.end() ? 0.0 : double(found->second);
    };
    const auto print = [&counter](const char *what, const std::string &name, const char *goal) {
        std::printf("%s, in turns: %.2f [%.2f, %.2f] (%s); %.1f ms against %.1f; worst stall %.0f ms "
                    "against %.0f (target at most 100)\n",
                    what, counter(name, "ratio"), counter(name, "ratio_q1"), counter(name, "ratio_q3"), goal,
                    counter(name, "ours"), counter(name, "bare"), counter(name, "worst_stall_ms"),
                    counter(name, "bare_worst_stall_ms"));
    };
    print("GUI CPU per tiny run landing, editor open on a prompt whose 8 newest runs hold 36 MB / on a "
          "prompt with short runs",
          "editorWhileTinyRunsLand", "target at most 1.5");
    print("GUI CPU of opening Run History and three search keys, 20 failed runs with 5 MB of stderr among "
          "the newest 500 / failing with a line",
          "runHistoryWithLongErrors", "target at most 1.5");
    print("GUI CPU of a run failing with 5 MB of stderr until the window has followed / failing with a "
          "line",
          "failureWithLongStderr", "the stall is the target");
    // The window must follow a failure with a long stderr without a gap a user would see.
    constexpr double gapGoal = 100;
    const double failureGap = counter("failureWithLongStderr", "worst_stall_ms");
    if (reporter.run("failureWithLongStderr")) {
        std::printf(
            "Longest turn of the event loop while a run fails with 5 MB of stderr: %.0f ms (target at "
            "most %.0f): %s\n",
            failureGap, gapGoal, failureGap <= gapGoal ? "met" : "MISSED");
        if (failureGap > gapGoal)
            return 1;
    }
    return 0;
}
