// What keeps keys out of a run's record, over texts a tool may print or a user may paste: a text of
// names and marks without a blank ("k1:k1:…", "a=a=…", a colon hex dump) and prose, at 256 KiB and
// 4 times that. The secrets a run handed over are replaced in a tool's result (its output, parsed
// text and raw response); the command line shown for a run passes the shape rule. Google Benchmark
// fits the growth (expected: linear), and each is set against copying the same text (the floor).
#include "Backends/SecretRedaction.h"
#include "RecordingReporter.h"
#include "Utilities/CredentialShapes.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdio>

namespace {

constexpr qsizetype kibibyte = 1024;

QString repeated(const QString &unit, qsizetype size)
{
    QString text;
    text.reserve(size + unit.size());
    while (text.size() < size)
        text += unit;
    return text;
}

// The texts by number: 0 "k1:" repeated, 1 "a=" repeated, 2 a colon hex dump, 3 prose.
QString sample(int kind, qsizetype size)
{
    switch (kind) {
    case 0:
        return repeated(QStringLiteral("k1:"), size);
    case 1:
        return repeated(QStringLiteral("a="), size);
    case 2:
        return repeated(QStringLiteral("de:ad:be:ef:00:1f:"), size);
    default:
        return repeated(QStringLiteral("The password field must not be empty; count the tokens first. "),
                        size);
    }
}

const QStringList secrets{QStringLiteral("sk-ant-api03-Fl4gK3yAbCdEfGh0123"),
                          QStringLiteral("inheritedkeywithoutanydigits"),
                          QStringLiteral("gw-7Qm2Xr9Lp4Tz8Kc1Vb6")};

void BM_CopyFloor(benchmark::State &state)
{
    const QString text = sample(int(state.range(0)), state.range(1) * kibibyte);
    for (auto _ : state) {
        QString copy(text.constData(), text.size());
        benchmark::DoNotOptimize(copy);
    }
    state.SetComplexityN(text.size());
}

void BM_ResultRedaction(benchmark::State &state)
{
    const QString text = sample(int(state.range(0)), state.range(1) * kibibyte);
    NormalizedCLIResult normalized;
    normalized.parsedTextOutput = text;
    normalized.rawJsonResult = text;
    const RunResult result{text, 0, normalized, {}};
    for (auto _ : state)
        benchmark::DoNotOptimize(SecretRedaction::redacted(result, secrets));
    state.SetComplexityN(text.size());
}

void BM_CommandLineShapes(benchmark::State &state)
{
    const QString text = sample(int(state.range(0)), state.range(1) * kibibyte);
    for (auto _ : state)
        benchmark::DoNotOptimize(CredentialShapes::redacted(text));
    state.SetComplexityN(text.size());
}

void sizes(benchmark::internal::Benchmark *benchmark)
{
    for (int kind = 0; kind < 4; ++kind)
        for (int size : {256, 1024})
            benchmark->Args({kind, size});
    benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CopyFloor)->Apply(sizes);
BENCHMARK(BM_ResultRedaction)->Apply(sizes);
BENCHMARK(BM_CommandLineShapes)->Apply(sizes);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const char *kinds[] = {"k1: repeated", "a= repeated", "colon hex dump", "prose"};
    for (int kind = 0; kind < 4; ++kind) {
        for (const char *name : {"BM_ResultRedaction", "BM_CommandLineShapes"}) {
            const QString small = QStringLiteral("%1/%2/256").arg(QLatin1String(name)).arg(kind);
            const QString large = QStringLiteral("%1/%2/1024").arg(QLatin1String(name)).arg(kind);
            const QString floor = QStringLiteral("BM_CopyFloor/%1/1024").arg(kind);
            std::printf(
                "%s, %s: 1 MiB / 256 KiB %.1f (linear: about 4), 1 MiB / copying it %.0f\n", name,
                kinds[kind],
                bench::ratio(reporter.realTime(large.toStdString()), reporter.realTime(small.toStdString())),
                bench::ratio(reporter.realTime(large.toStdString()), reporter.realTime(floor.toStdString())));
        }
    }
    return 0;
}
