// The failure notification's reason over texts of the usual size and 10 and 100 times that size:
// the summary of an error message, and a whole failed run whose outputs go through the normalizers.
// Google Benchmark fits the growth (expected: linear).
#include "Models/Run.h"
#include "RecordingReporter.h"
#include "Services/Notifications/WorkflowFailureNotificationService.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdio>

namespace {

// An error message of about 200 characters, as tools print them, repeated `times` times.
QString errorMessage(int times)
{
    const QString unit = QStringLiteral(
        "Request failed: the provider rejected the request because the account has exceeded its quota "
        "for this billing period; upgrade the plan or wait for the quota to reset.\n\t  ");
    QString text;
    text.reserve(unit.size() * times);
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

// A claude result event whose text is `times` error messages long.
QString claudeOutput(int times)
{
    QString escaped = errorMessage(times);
    escaped.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return QStringLiteral(R"({"type":"result","subtype":"error_during_execution","result":")") + escaped +
           QStringLiteral(R"(","session_id":"s"})");
}

void BM_FailureReasonSummary(benchmark::State &state)
{
    const QString text = errorMessage(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            WorkflowFailureNotificationService::failureReasonSummary(text, RunStatus::failed));
    state.SetComplexityN(text.size());
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_FailureReasonSummary)->Arg(1)->Arg(10)->Arg(100)->Complexity(benchmark::oN);

void BM_FailureReasonFromOutput(benchmark::State &state)
{
    Run run;
    run.status = RunStatus::failed;
    run.triggerType = RunOrigin::automated;
    run.parsedTextOutput = QStringLiteral(R"({"type":"result"})");
    run.rawJsonResult = claudeOutput(int(state.range(0)));
    run.errorMessage = errorMessage(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(WorkflowFailureNotificationService::failureReason(run));
    state.SetComplexityN(run.rawJsonResult->size());
}
BENCHMARK(BM_FailureReasonFromOutput)->Arg(1)->Arg(10)->Arg(100)->Complexity(benchmark::oN);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char *name : {"BM_FailureReasonSummary", "BM_FailureReasonFromOutput"})
        std::printf("%s, 100 times the size / the usual size: %.1f (target at most 100: linear)\n", name,
                    bench::ratio(reporter.realTime(name, 100), reporter.realTime(name, 1)));
    return 0;
}
