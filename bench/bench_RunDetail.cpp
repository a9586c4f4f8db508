// The run detail page's GUI-thread text work on a 5 MB response, beside its baseline in the same
// process: a text block's prepared content of a JSON response against one parse and one indented
// write of the same bytes (aim: within 2×), and the displayed output of a run whose stored text
// is raw JSON against one parse of its claude stream output. rawResponseBlockShown is the whole
// Raw Response block as the page builds it (content prepared, preview laid out at a page's width,
// shown and painted once, on an offscreen platform), against the same baseline: a long response
// shows its first part, so the block should cost a small part of it (aim: at most 0.2).
#include "Backends/CLIOutputParsers.h"
#include "Views/RunHistory/CopyableTextBlock.h"
#include "Views/RunHistory/CopyableTextContent.h"
#include "Views/RunHistory/DisplayedRunOutput.h"
#include "Views/RunHistory/PlainTextCopyingTextView.h"
#include "Views/Style/Theme.h"

#include "support/RecordingAnnouncer.h"

#include "RecordingReporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonDocument>
#include <QTextDocument>

#include <cstdio>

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

} // namespace

BENCHMARK(preparedJSONContent)->Unit(benchmark::kMillisecond);
BENCHMARK(rawResponseBlockShown)->Unit(benchmark::kMillisecond);
BENCHMARK(parseAndIndentBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(displayedOutputOfRawStream)->Unit(benchmark::kMillisecond);
BENCHMARK(claudeNormalizerBaseline)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Widgets without a display: the block is laid out and painted into an offscreen buffer.
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
    return 0;
}
