// The run detail page's GUI-thread text work on a 5 MB response, beside its baseline in the same
// process: a text block's prepared content of a JSON response against one parse and one indented
// write of the same bytes (aim: within 2×), and the displayed output of a run whose stored text
// is raw JSON against one parse of its claude stream output. rawResponseBlockShown is the whole
// Raw Response block as the page builds it (content prepared, preview laid out at a page's width,
// shown and painted once), against the same baseline: a long response shows its first part, so
// the block should cost a small part of it (aim: at most 0.2).
//
// On the user's path, in the application's main window over an encrypted library, in turns
// against their floors: "Show All" under a 5 MB output, to the whole text's first paint, against
// the same text set into a bare QTextEdit (aim: within 1.5x, and no turn of the event loop longer
// than 100 ms until either has laid the text out); and selecting an older 5 MB run whose readable
// text was not stored, to its page's first paint, against selecting a run of the same size that
// stored it (aim: about 1, and no turn longer than 100 ms until the read text is shown). Every
// window is drawn on an X server of the benchmark's own (Xvfb).
//
// Memory: the resident set once the window has been idle after opening 20 runs with 5 MB outputs
// and leaving them, against the idle figure before (aim: near it).
#include "App/OwnDisplay.h"
#include "Backends/CLIOutputParsers.h"
#include "EventLoopWatches.h"
#include "Models/AIProfile.h"
#include "Services/Shell/AppState.h"
#include "Storage/RunRepository.h"
#include "Views/RunHistory/CopyableTextBlock.h"
#include "Views/RunHistory/CopyableTextContent.h"
#include "Views/RunHistory/DisplayedRunOutput.h"
#include "Views/RunHistory/PlainTextCopyingTextView.h"
#include "Views/RunHistory/RunDetailController.h"
#include "Views/RunHistory/RunDetailView.h"
#include "Views/RunHistory/RunHistoryTableModel.h"
#include "Views/RunHistory/RunHistoryViewModel.h"
#include "Views/Shell/ViewEnvironment.h"
#include "Views/Style/Theme.h"

#include "support/RecordingAnnouncer.h"

#include "PairedSamples.h"
#include "RecordingReporter.h"
#include "SampleRuns.h"
#include "ShownApplication.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QMainWindow>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <optional>

#include <unistd.h>

namespace {

// A JSON object of about `size` characters: an array of small records.
QString jsonResponse(qsizetype size)
{
    QString text = QStringLiteral("{\"items\": [");
    for (int n = 0; text.size() < size - 200; ++n)
        text += QStringLiteral("{\"id\": %1, \"name\": \"item/%1\", \"ok\": true, \"score\": %1.5},").arg(n);
    text += QStringLiteral("{\"id\": -1}], \"done\": true}");
    return text;
}

// A claude stream output (--verbose): message events and the closing result, about `size` long.
QString claudeStream(qsizetype size)
{
    QString text = QStringLiteral("[{\"type\":\"system\",\"subtype\":\"init\",\"session_id\":\"s\"}");
    const QString message = QStringLiteral(
        ",{\"type\":\"assistant\",\"message\":{\"role\":\"assistant\",\"content\":[{\"type\":\"text\","
        "\"text\":\"A paragraph of the answer, long enough to look like one.\"}]},\"session_id\":\"s\"}");
    while (text.size() < size - 200)
        text += message;
    text += QStringLiteral(",{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                           "\"result\":\"The answer.\",\"session_id\":\"s\"}]");
    return text;
}

constexpr qsizetype fiveMB = 5'000'000;

void preparedJSONContent(benchmark::State &state)
{
    const QString text = jsonResponse(fiveMB);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            CopyableTextContent::preparedContent(text, CopyableTextContent::RenderMode::jsonIfValid, true));
    state.SetBytesProcessed(state.iterations() * text.size());
}

void rawResponseBlockShown(benchmark::State &state)
{
    const QString text = jsonResponse(fiveMB);
    RecordingAnnouncer announcer;
    CopyableTextBlock::Options options;
    options.title = QString::fromLatin1(CopyableTextBlock::rawResponseTitle);
    options.font = Theme::monospacedFont(11);
    options.maxRows = 25;
    options.allowsPreviewTruncation = true;
    options.renderMode = CopyableTextContent::RenderMode::jsonIfValid;
    for (auto _ : state) {
        CopyableTextBlock block(options, text, announcer);
        block.resize(800, 600);
        block.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(block.textView()->document()->size());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void parseAndIndentBaseline(benchmark::State &state)
{
    const QString text = jsonResponse(fiveMB);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text.toUtf8()).toJson(QJsonDocument::Indented));
    state.SetBytesProcessed(state.iterations() * text.size());
}

void displayedOutputOfRawStream(benchmark::State &state)
{
    Run run;
    run.parsedTextOutput = QStringLiteral("{\"type\":\"result\"}");
    run.rawJsonResult = claudeStream(fiveMB);
    for (auto _ : state)
        benchmark::DoNotOptimize(DisplayedRunOutput::displayedOutput(run));
    state.SetBytesProcessed(state.iterations() * run.rawJsonResult->size());
}

void claudeNormalizerBaseline(benchmark::State &state)
{
    const QString text = claudeStream(fiveMB);
    for (auto _ : state)
        benchmark::DoNotOptimize(normalizeClaudeOutput(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}

using bench::Clock;
using bench::millisecondsSince;
using bench::PaintWatch;
using bench::StallWatch;

// Runs the event loop until the text view's scroll range has held still for 300 ms: a rich-text
// editor lays a long text out a step per turn after its first paint.
void runUntilLaidOut(QAbstractScrollArea *view)
{
    int range = -1;
    Clock::time_point still = Clock::now();
    bench::ShownApplication::runUntil(
        [&] {
            if (const int now = view->verticalScrollBar()->maximum(); now != range) {
                range = now;
                still = Clock::now();
            }
            return millisecondsSince(still) >= 300;
        },
        20000);
}

// Lines of an answer, 80 characters each, about `size` characters in all.
QString plainAnswer(qsizetype size)
{
    QRandomGenerator random(3);
    QString text;
    text.reserve(size + 100);
    while (text.size() < size) {
        QString line = bench::sentence(random, 14);
        line.truncate(79);
        text += line.leftJustified(79, u'.') + u'\n';
    }
    return text;
}

QByteArray profileSnapshot(AIBackend backend)
{
    AIProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("Claude");
    profile.backend = backend;
    profile.createdAt = profile.updatedAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    return profile.toJson(JsonDateForm::iso8601);
}

struct Shown {
    double milliseconds = 0;
    double worstStall = 0;
};

// The application over an encrypted library of three runs, its main window on the Run History: a
// short one, one with a 5 MB output whose readable text was stored, and an older one that stored
// only its 5 MB claude stream.
struct RunDetailInWindow {
    bench::ShownApplication application;
    Run shortRun;
    Run storedRun;
    Run olderRun;

    RunDetailInWindow()
    {
        const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        shortRun = bench::finishedRun(1, start);
        shortRun.status = RunStatus::succeeded;
        shortRun.output = QStringLiteral("A short answer.");
        shortRun.parsedTextOutput = shortRun.output;
        storedRun = bench::finishedRun(2, start);
        storedRun.status = RunStatus::succeeded;
        storedRun.aiProfileSnapshot = profileSnapshot(AIBackend::claudeCLI);
        storedRun.output = plainAnswer(fiveMB);
        storedRun.parsedTextOutput = storedRun.output;
        storedRun.rawJsonResult = claudeStream(fiveMB);
        olderRun = bench::finishedRun(3, start);
        olderRun.status = RunStatus::succeeded;
        olderRun.aiProfileSnapshot = profileSnapshot(AIBackend::claudeCLI);
        olderRun.rawJsonResult = claudeStream(fiveMB);
        olderRun.output = *olderRun.rawJsonResult;
        const bool opened = application.open([this](const std::shared_ptr<DatabasePool> &pool) {
            const RunRepository runs(pool);
            return runs.saveRun(shortRun) && runs.saveRun(storedRun) && runs.saveRun(olderRun);
        });
        if (!opened)
            qFatal("the application could not be set up");
        application.mainWindow()->resize(1100, 760);
        application.services().appState().setSidebarSelection(SidebarSection::Kind::runHistory);
        bench::ShownApplication::runFor(500);
        select(shortRun);
    }

    RunDetailView *detail() const { return application.mainWindow()->findChild<RunDetailView *>(); }
    CopyableTextBlock *outputBlock() const
    {
        RunDetailView *page = detail();
        return page ? page->findChild<CopyableTextBlock *>(QStringLiteral("outputBlock")) : nullptr;
    }
    // The page shows `run`'s full record, its output read.
    bool showsInFull(const Run &run) const
    {
        const RunDetailView *page = detail();
        return page && page->controller().run().id == run.id && page->controller().isFullRecord() &&
               !page->controller().isReadingOutput() && outputBlock();
    }
    // The run's row clicked in the run list, as the user selects it.
    void click(const Run &run)
    {
        auto *table = application.mainWindow()->findChild<QTableView *>(QStringLiteral("runHistoryTable"));
        const auto *rows = table ? qobject_cast<const RunHistoryTableModel *>(table->model()) : nullptr;
        const int row = rows ? rows->rowOf(run.id) : -1;
        if (row < 0)
            qFatal("the run is not listed");
        const QModelIndex index = table->model()->index(row, 0);
        table->scrollTo(index);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    }
    void select(const Run &run)
    {
        click(run);
        bench::ShownApplication::runUntil([&] { return showsInFull(run); }, 20000);
        if (!showsInFull(run))
            qFatal("the run was not shown");
        bench::ShownApplication::runFor(100);
    }

    // From the short run, `run` selected as the list selects it, to the first paint of its output
    // block; the worst stall lasts until the read output, if any, is painted and laid out.
    Shown open(const Run &run)
    {
        select(shortRun);
        Shown shown;
        StallWatch stalls;
        // The page may be built and painted within one turn: the whole application is watched for
        // the first paint of the output of `run`'s full record.
        PaintWatch watch([&](QWidget *painted) {
            const RunDetailView *page = detail();
            const CopyableTextBlock *block = outputBlock();
            return page && block && painted == block->textView()->viewport() &&
                   page->controller().run().id == run.id && page->controller().isFullRecord();
        });
        const Clock::time_point start = Clock::now();
        click(run);
        bench::ShownApplication::runUntil([&] { return watch.painted.has_value(); }, 20000);
        if (!watch.painted)
            qFatal("the run's output was not painted");
        shown.milliseconds = millisecondsSince(start, *watch.painted);
        bench::ShownApplication::runUntil([&] { return showsInFull(run); }, 20000);
        bench::ShownApplication::runFor(200);
        shown.worstStall = stalls.worst();
        return shown;
    }

    // "Show All" under the stored run's output, to the whole text's first paint; the worst stall
    // lasts until the editor has laid the whole text out.
    Shown showAll()
    {
        if (!showsInFull(storedRun))
            select(storedRun);
        // The page again, with the output's first part.
        detail()->setRun(detail()->controller().run());
        bench::ShownApplication::runFor(100);
        CopyableTextBlock *block = outputBlock();
        if (!block || !block->showAllButton()->isVisible())
            qFatal("the output shows no first part");
        Shown shown;
        StallWatch stalls;
        PaintWatch watch([block](QWidget *painted) {
            return painted == block->textView()->viewport() && !block->content().isFirstPart;
        });
        const Clock::time_point start = Clock::now();
        block->showAllButton()->click();
        bench::ShownApplication::runUntil([&] { return watch.painted.has_value(); }, 20000);
        if (!watch.painted)
            qFatal("the whole text was not painted");
        shown.milliseconds = millisecondsSince(start, *watch.painted);
        if (block->textView()->document()->characterCount() < storedRun.output.size())
            qFatal("Show All did not show the whole text");
        runUntilLaidOut(block->textView());
        shown.worstStall = stalls.worst();
        return shown;
    }
};

// The same text set into a bare QTextEdit in a window the size of the output's box.
struct BareTextEdit {
    QTextEdit edit;

    BareTextEdit()
    {
        edit.setReadOnly(true);
        edit.setFont(Theme::monospacedFont(11));
        edit.resize(1000, 360);
        edit.show();
        edit.setPlainText(QStringLiteral("A short answer."));
        bench::ShownApplication::runFor(100);
    }

    Shown show(const QString &text)
    {
        edit.setPlainText(QStringLiteral("A short answer."));
        bench::ShownApplication::runFor(100);
        Shown shown;
        StallWatch stalls;
        const Clock::time_point start = Clock::now();
        PaintWatch watch(edit.viewport());
        edit.setPlainText(text);
        edit.viewport()->update();
        bench::ShownApplication::runUntil([&] { return watch.painted.has_value(); }, 20000);
        shown.milliseconds = millisecondsSince(start, watch.painted.value_or(Clock::now()));
        runUntilLaidOut(&edit);
        shown.worstStall = stalls.worst();
        return shown;
    }
};

void reportStalls(benchmark::State &state, const bench::PairedSamples &pairs, double ours, double bare)
{
    pairs.report(state);
    state.counters["worst_stall_ms"] = ours;
    state.counters["bare_worst_stall_ms"] = bare;
}

void showAllInWindow(benchmark::State &state)
{
    RunDetailInWindow window;
    BareTextEdit bare;
    bench::PairedSamples pairs;
    double worst = 0;
    double bareWorst = 0;
    for (auto _ : state) {
        Shown o;
        Shown b;
        if (bench::PairedSamples::oursFirst(pairs.size())) {
            o = window.showAll();
            b = bare.show(window.storedRun.output);
        } else {
            b = bare.show(window.storedRun.output);
            o = window.showAll();
        }
        pairs.add(o.milliseconds, b.milliseconds);
        worst = std::max(worst, o.worstStall);
        bareWorst = std::max(bareWorst, b.worstStall);
        state.SetIterationTime((o.milliseconds + b.milliseconds) / 1000);
    }
    reportStalls(state, pairs, worst, bareWorst);
}

void openingAnOlderRunInWindow(benchmark::State &state)
{
    RunDetailInWindow window;
    bench::PairedSamples pairs;
    double worst = 0;
    double storedWorst = 0;
    for (auto _ : state) {
        Shown o;
        Shown b;
        if (bench::PairedSamples::oursFirst(pairs.size())) {
            o = window.open(window.olderRun);
            b = window.open(window.storedRun);
        } else {
            b = window.open(window.storedRun);
            o = window.open(window.olderRun);
        }
        pairs.add(o.milliseconds, b.milliseconds);
        worst = std::max(worst, o.worstStall);
        storedWorst = std::max(storedWorst, b.worstStall);
        state.SetIterationTime((o.milliseconds + b.milliseconds) / 1000);
    }
    reportStalls(state, pairs, worst, storedWorst);
    // The turns end on either run: the older one again, to see that its read text is what shows.
    window.select(window.olderRun);
    if (window.detail()->controller().displayedOutput() != QStringLiteral("The answer."))
        qFatal("the older run's readable text was not shown");
}

// The process's resident set in MiB.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1 << 20)
                             : 0;
}

// Runs the event loop with nothing to do for `milliseconds`, as a user's idle window waits.
void idleFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The resident set once the window has been idle, after opening 20 runs with 5 MB outputs one after
// another and leaving the last for a short one, against the same before: what the long texts leave
// behind once they are gone (aim: near the idle figure). Beside it, the figure right after leaving.
void residentAfterLongRuns(benchmark::State &state)
{
    RunDetailInWindow window;
    const int idle = int(IdleMemoryReturn::quietMilliseconds) + 1500;
    double before = 0;
    double left = 0;
    double after = 0;
    for (auto _ : state) {
        idleFor(idle);
        before = residentMiB();
        for (int n = 0; n < 20; ++n)
            window.open(n % 2 == 0 ? window.storedRun : window.olderRun);
        window.select(window.shortRun);
        left = residentMiB();
        idleFor(idle);
        after = residentMiB();
    }
    state.counters["idle_mib"] = before;
    state.counters["left_mib"] = left;
    state.counters["returned_mib"] = after;
}

} // namespace

BENCHMARK(preparedJSONContent)->Unit(benchmark::kMillisecond);
BENCHMARK(rawResponseBlockShown)->Unit(benchmark::kMillisecond);
BENCHMARK(parseAndIndentBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(displayedOutputOfRawStream)->Unit(benchmark::kMillisecond);
BENCHMARK(claudeNormalizerBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(showAllInWindow)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(openingAnOlderRunInWindow)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(residentAfterLongRuns)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    // Windows on an X server of the benchmark's own, ours and the bare ones alike, as the user's
    // windows are drawn: offscreen, a bare editor paints far cheaper than in a window.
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
    std::printf("prepared JSON content, 5 MB / one parse and indented write: %.2f (target at most 2)\n",
                reporter.ratio("preparedJSONContent", "parseAndIndentBaseline"));
    std::printf("Raw Response block shown, 5 MB / one parse and indented write: %.2f (target at most 0.2)\n",
                reporter.ratio("rawResponseBlockShown", "parseAndIndentBaseline"));
    std::printf("displayed output of a raw stream, 5 MB / one claude parse: %.2f\n",
                reporter.ratio("displayedOutputOfRawStream", "claudeNormalizerBaseline"));
    const auto counter = [&reporter](const std::string &name, const char *key) {
        const benchmark::BenchmarkReporter::Run *run = reporter.run(name);
        if (!run)
            return 0.0;
        const auto found = run->counters.find(key);
        return found == run->counters.end() ? 0.0 : double(found->second);
    };
    std::printf("Show All under a 5 MB output in the window, to its first paint / the same text into a bare "
                "QTextEdit, in turns: %.2f [%.2f, %.2f] (target at most 1.5); %.0f ms against %.0f; worst "
                "stall %.0f ms against %.0f (target at most 100)\n",
                counter("showAllInWindow", "ratio"), counter("showAllInWindow", "ratio_q1"),
                counter("showAllInWindow", "ratio_q3"), counter("showAllInWindow", "ours"),
                counter("showAllInWindow", "bare"), counter("showAllInWindow", "worst_stall_ms"),
                counter("showAllInWindow", "bare_worst_stall_ms"));
    std::printf(
        "opening an older 5 MB run without its readable text, to its first paint / one that stored "
        "it, in turns: %.2f [%.2f, %.2f] (target about 1); %.0f ms against %.0f; worst stall %.0f ms "
        "against %.0f (target at most 100)\n",
        counter("openingAnOlderRunInWindow", "ratio"), counter("openingAnOlderRunInWindow", "ratio_q1"),
        counter("openingAnOlderRunInWindow", "ratio_q3"), counter("openingAnOlderRunInWindow", "ours"),
        counter("openingAnOlderRunInWindow", "bare"), counter("openingAnOlderRunInWindow", "worst_stall_ms"),
        counter("openingAnOlderRunInWindow", "bare_worst_stall_ms"));
    std::printf("resident set after opening and leaving 20 runs with 5 MB outputs, once idle / idle before: "
                "%.2f (target near 1); %.0f MiB against %.0f, %.0f right after leaving\n",
                bench::ratio(counter("residentAfterLongRuns", "returned_mib"),
                             counter("residentAfterLongRuns", "idle_mib")),
                counter("residentAfterLongRuns", "returned_mib"),
                counter("residentAfterLongRuns", "idle_mib"), counter("residentAfterLongRuns", "left_mib"));
    return 0;
}
