// The prompt text renderers on a 5 MB text holding 100,000 tokens, each against one pass of its own
// regular expression over the same text (every match visited, nothing built). Reported per
// operation, measured in the same run:
//   regex_pass_ratio  operation time / regular-expression pass time (goal: at most 3)
//   page_faults       first touches of a page per timed operation
// The allocator runs with the application's settings (freed buffers of up to 32 MiB kept for the
// next ones), so the operation carries the page faults the user pays, and no more.
// Both sides are linear in the number of tokens; replacing tokens in place one after another was
// quadratic (10 to 26 s per operation on this text).
// Run a Release build: build-rel/bench/bench_PromptTexts.

#include "Models/ExecutionTokenParser.h"
#include "Models/PromptReferenceRewriter.h"
#include "Models/PromptVariableContext.h"
#include "Models/PromptVariableResolver.h"
#include "Models/Snippet.h"
#include "Models/SnippetRenderer.h"
#include "RecordingReporter.h"
#include "Utilities/LargeBuffers.h"

#include <QRegularExpression>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/resource.h>

namespace {

constexpr int tokenCount = 100000;
constexpr qsizetype targetSize = 5 * 1000 * 1000;

// Prose between the tokens, so that the text reaches its size with the given number of tokens.
QString filler(int n, qsizetype length)
{
    static const QString words = QStringLiteral(
        "The quick brown fox jumps over the lazy dog while the careful reader checks every sentence "
        "of the answer, line by line and word by word, before it is sent on its way. ");
    QString text = QStringLiteral(" (%1) ").arg(n);
    while (text.size() < length)
        text += words;
    text.truncate(length);
    return text;
}

// `tokenCount` tokens made by `token`, with prose between them, about `targetSize` characters.
QString textWith(const std::function<QString(int)> &token)
{
    qsizetype tokenChars = 0;
    for (int n = 0; n < 100; ++n)
        tokenChars += token(n).size();
    const qsizetype gap = std::max<qsizetype>(1, (targetSize - tokenChars * (tokenCount / 100)) / tokenCount);
    QString text;
    text.reserve(targetSize + tokenCount * 8);
    for (int n = 0; n < tokenCount; ++n) {
        text += filler(n, gap);
        text += token(n);
    }
    return text;
}

// Time this thread spent on the CPU: on a busy machine it is far steadier than the wall clock, and
// both sides of a ratio are measured the same way.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Pages this thread touched for the first time so far.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// One pass of `expression` over `text`: every match found and its range read.
qsizetype regexPass(const QRegularExpression &expression, const QString &text)
{
    qsizetype found = 0;
    QRegularExpressionMatchIterator iterator = expression.globalMatch(text);
    while (iterator.hasNext()) {
        const QRegularExpressionMatch match = iterator.next();
        found += match.capturedLength(0) > 0;
    }
    return found;
}

template <class Operation>
void compare(benchmark::State &state, const QRegularExpression &expression, const QString &text,
             Operation operation)
{
    double operationSeconds = 0;
    double referenceSeconds = 0;
    long operationFaults = 0;
    qsizetype matches = 0;
    // Untimed passes first, so that code and the regular expressions' compiled forms are warm. The
    // pages of a result are not kept between passes: page_faults counts what each operation pays.
    benchmark::DoNotOptimize(regexPass(expression, text));
    benchmark::DoNotOptimize(operation(text));
    benchmark::DoNotOptimize(operation(text));
    for (auto _ : state) {
        double start = threadSeconds();
        matches = regexPass(expression, text);
        benchmark::DoNotOptimize(matches);
        referenceSeconds += threadSeconds() - start;

        const long faults = minorFaults();
        start = threadSeconds();
        {
            const auto result = operation(text);
            benchmark::DoNotOptimize(result);
            const double elapsed = threadSeconds() - start;
            operationFaults += minorFaults() - faults;
            operationSeconds += elapsed;
            state.SetIterationTime(elapsed);
        }
    }
    state.counters["tokens"] = double(matches);
    state.counters["text_MB"] = double(text.size()) / 1e6;
    state.counters["regex_pass_ratio"] = operationSeconds / referenceSeconds;
    state.counters["page_faults"] = double(operationFaults) / double(state.iterations());
}

QList<Snippet> snippets()
{
    QList<Snippet> all;
    for (int n = 0; n < 50; ++n) {
        Snippet snippet;
        snippet.identifier = QStringLiteral("snippet-%1").arg(n);
        snippet.title = snippet.identifier;
        snippet.content = QStringLiteral("Content of snippet %1 with {{VAR:date}} in it.").arg(n);
        all.append(snippet);
    }
    return all;
}

QString snippetReference(int n)
{
    return n % 2 ? QStringLiteral("{{SNIPPET:snippet-%1}}").arg(n % 50)
                 : QStringLiteral("{{snippet: Snippet-%1 }}").arg(n % 50);
}

void snippetRendering(benchmark::State &state)
{
    static const QString text = textWith(snippetReference);
    static const QList<Snippet> library = snippets();
    compare(state, SnippetRenderer::referenceExpression(), text,
            [](const QString &t) { return SnippetRenderer::render(t, library); });
}

void snippetRename(benchmark::State &state)
{
    static const QString text = textWith(snippetReference);
    compare(state, SnippetRenderer::referenceExpression(), text, [](const QString &t) {
        return SnippetRenderer::renameReferences(t, QStringLiteral("snippet-7"), QStringLiteral("renamed"));
    });
}

void variableResolution(benchmark::State &state)
{
    static const QString names[] = {
        QStringLiteral("date"),          QStringLiteral("Project Name"), QStringLiteral("input-file-name"),
        QStringLiteral(" Topic  Name "), QStringLiteral("audience"),     QStringLiteral("unknown")};
    static const QString text =
        textWith([](int n) { return QStringLiteral("{{VAR:") + names[n % 6] + QStringLiteral("}}"); });
    PromptVariableContext context;
    context.now = QDateTime::currentDateTime();
    context.projectName = QStringLiteral("Bench");
    context.promptName = QStringLiteral("Weekly report");
    context.inputFilePath = QStringLiteral("/home/user/report.final.pdf");
    context.inputFileName = QStringLiteral("report.final.pdf");
    context.inputFileCount = 1;
    const PromptVariableResolver::Values users{{QStringLiteral("topic name"), QStringLiteral("Tides")},
                                               {QStringLiteral("Audience"), QStringLiteral("engineers")}};
    compare(state, PromptVariableResolver::variableExpression(), text,
            [&](const QString &t) { return PromptVariableResolver::resolve(t, context, users); });
}

QString workflowToken(int n)
{
    switch (n % 4) {
    case 0:
        return QStringLiteral("{{PROMPT:next-step-%1}}").arg(n % 100);
    case 1:
        return QStringLiteral("{{ chain: summarize | translate-%1 }}").arg(n % 100);
    case 2:
        return QStringLiteral("{{Prompt: Review }}");
    default:
        return QStringLiteral("{{PROMPT:x}}"); // rejected: stays in the text
    }
}

void tokenParsing(benchmark::State &state)
{
    static const QString text = textWith(workflowToken);
    compare(state, ExecutionTokenParser::tokenExpression(), text,
            [](const QString &t) { return ExecutionTokenParser::parse(t); });
}

void codeRewriting(benchmark::State &state)
{
    static const QString text = textWith(workflowToken);
    const QMap<QString, QString> newCodes{{QStringLiteral("review"), QStringLiteral("careful-review")},
                                          {QStringLiteral("summarize"), QStringLiteral("sum")}};
    compare(state, ExecutionTokenParser::tokenExpression(), text,
            [&](const QString &t) { return PromptReferenceRewriter::rewrite(t, newCodes); });
}

} // namespace

BENCHMARK(snippetRendering)
    ->Name("snippet_rendering")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(snippetRename)
    ->Name("snippet_rename")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(variableResolution)
    ->Name("variable_resolution")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(tokenParsing)->Name("token_parsing")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(codeRewriting)
    ->Name("code_rewriting")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    LargeBuffers::reuseFreedBuffers();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char *name :
         {"snippet_rendering", "snippet_rename", "variable_resolution", "token_parsing", "code_rewriting"}) {
        if (reporter.run(name))
            std::printf("%s / one regular-expression pass over the same text: %.2f (target at most 3)\n",
                        name, reporter.counter(name, "regex_pass_ratio"));
    }
    return 0;
}
