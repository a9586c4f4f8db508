// Reading a second launch's request: one JSON message with a link up to the 16 KiB limit. The time per byte
// should stay flat from a usual link to one a hundred times longer.
#include "App/HandOverRequest.h"
#include "App/LaunchArguments.h"

#include <benchmark/benchmark.h>

static void decodeRequest(benchmark::State &state)
{
    const QString link = QStringLiteral("vellumcraft://run/") + QString(state.range(0), QLatin1Char('A'));
    const QByteArray line = HandOverRequest{link}.encode().mid(HandOverRequest::headerSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(HandOverRequest::decode(line));
    state.SetBytesProcessed(state.iterations() * line.size());
}
BENCHMARK(decodeRequest)->Arg(36)->Arg(360)->Arg(3600)->Arg(14000);

static void pickLinkArgument(benchmark::State &state)
{
    QStringList arguments{QStringLiteral("vellumcraft")};
    for (int i = 0; i < state.range(0); ++i)
        arguments << QStringLiteral("--option-%1").arg(i);
    arguments << QStringLiteral("vellumcraft://run/1");
    for (auto _ : state)
        benchmark::DoNotOptimize(LaunchArguments::link(arguments));
    state.SetItemsProcessed(state.iterations() * arguments.size());
}
BENCHMARK(pickLinkArgument)->Arg(10)->Arg(1000);

BENCHMARK_MAIN();
