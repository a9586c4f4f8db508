// Loading a long prompt into the editor and writing it back (what every keystroke costs), against
// a plain-text load and read of the same text. Reported as a ratio from one run.
#include "MarkdownSampleText.h"
#include "RecordingReporter.h"
#include "Views/MarkdownEditor/MarkdownConversion.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>

namespace {

// About 100,000 characters in 2,000 lines of headings, items, bold, italic and code.
QString longPrompt()
{
    return markdownSampleText(100000);
}

void plainText(benchmark::State &state)
{
    const QString text = longPrompt();
    for (auto _ : state) {
        QTextDocument document;
        document.setPlainText(text);
        benchmark::DoNotOptimize(document.toRawText());
    }
}

void markdownRoundTrip(benchmark::State &state)
{
    const QString text = longPrompt();
    for (auto _ : state) {
        QTextDocument document;
        parseMarkdownToAttributed(text, document);
        benchmark::DoNotOptimize(serializeAttributedToMarkdown(document));
    }
}

void serializeOnly(benchmark::State &state)
{
    QTextDocument document;
    parseMarkdownToAttributed(longPrompt(), document);
    for (auto _ : state)
        benchmark::DoNotOptimize(serializeAttributedToMarkdown(document));
}

} // namespace

BENCHMARK(plainText)->Unit(benchmark::kMillisecond);
BENCHMARK(markdownRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(serializeOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // No goal is set for these; the figures say how much of a keystroke's cost the conversion is.
    std::printf("markdown load and write-back / plain-text load and read: %.2f; write-back alone: %.2f\n",
                reporter.ratio("markdownRoundTrip", "plainText"),
                reporter.ratio("serializeOnly", "plainText"));
    return 0;
}
