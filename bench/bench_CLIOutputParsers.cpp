// Each output parser on a 50 MB output of its kind, from the tool's bytes to the parsed result,
// against QJsonDocument::fromJson on the same bytes. The bytes come in the pipe's chunks (64 KiB)
// and are collected and decoded as the process runner does it (one growing buffer, UTF-8 decoded
// whole into the text the parser reads), so the parser's side pays the decoding the user pays;
// fromJson's side collects its chunks the same way. Reported per kind, measured in the same run:
//   throughput_ratio  parser throughput / fromJson throughput (goal: at least 0.5)
//   peak_heap_ratio   peak heap growth from the chunks to the result / input size in UTF-8 bytes
//                     (goal: under 4); the decoded text is counted, the chunks are not
//   page_faults, fromJson_page_faults  first touches of a page per timed pass of either side; on a
//                     loaded virtual machine each costs tens of microseconds, which the side that
//                     pays them carries in its time, so they say how much of a ratio is the machine
// Heap use is tracked by wrapping malloc, which Qt's containers use directly;
// fromJson_peak_heap_ratio is QJsonDocument's own peak on the same bytes, for comparison. JSON Lines
// are no JSON document: their reference is the same lines written as one array.
// gemini_failure_stderr is the search for gemini's error object at the end of a long stderr (a debug
// log of JSON lines before it), which must stay linear in the size of stderr.
// Run a Release build: build-rel/bench/bench_CLIOutputParsers.

#include "Backends/CLIOutputParsers.h"
#include "Backends/UTF8Text.h"
#include "RecordingReporter.h"

#include <QByteArrayView>
#include <QJsonDocument>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>
#include <utility>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *pointer);
}

// AddressSanitizer brings its own allocator, which replacing malloc would bypass: under it the heap
// is not tracked and the counters stay 0. GCC tells through __SANITIZE_ADDRESS__, clang through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VC_TRACK_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VC_TRACK_HEAP 0
#endif
#endif
#ifndef VC_TRACK_HEAP
#define VC_TRACK_HEAP 1
#endif

namespace {

// Accounting runs only in the untimed pass that measures memory, so that it slows neither side of
// the throughput comparison.
std::atomic<bool> tracking{false};
std::atomic<long long> heapInUse{0};
std::atomic<long long> heapPeak{0};

#if VC_TRACK_HEAP
void noteAllocated(void *pointer)
{
    if (!pointer || !tracking.load(std::memory_order_relaxed))
        return;
    const long long now = heapInUse.fetch_add(static_cast<long long>(malloc_usable_size(pointer))) +
                          static_cast<long long>(malloc_usable_size(pointer));
    long long peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void noteFreed(void *pointer)
{
    if (pointer && tracking.load(std::memory_order_relaxed))
        heapInUse.fetch_sub(static_cast<long long>(malloc_usable_size(pointer)));
}
#endif

} // namespace

#if VC_TRACK_HEAP
extern "C" {
void *malloc(size_t size)
{
    void *pointer = __libc_malloc(size);
    noteAllocated(pointer);
    return pointer;
}
void *calloc(size_t count, size_t size)
{
    void *pointer = __libc_calloc(count, size);
    noteAllocated(pointer);
    return pointer;
}
void *realloc(void *pointer, size_t size)
{
    noteFreed(pointer);
    void *moved = __libc_realloc(pointer, size);
    noteAllocated(moved ? moved : (size ? pointer : nullptr));
    return moved;
}
void *memalign(size_t alignment, size_t size)
{
    void *pointer = __libc_memalign(alignment, size);
    noteAllocated(pointer);
    return pointer;
}
int posix_memalign(void **out, size_t alignment, size_t size)
{
    *out = __libc_memalign(alignment, size);
    noteAllocated(*out);
    return *out ? 0 : 12;
}
void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}
void free(void *pointer)
{
    noteFreed(pointer);
    __libc_free(pointer);
}
}
#endif

namespace {

constexpr qsizetype targetBytes = 50 * 1000 * 1000;

// English answer text, a quoted word, and in every fourth paragraph typographic characters
// (which make QJsonDocument keep that string in UTF-16).
QString paragraph(int n)
{
    QString text = QStringLiteral("Paragraph %1: the quick brown fox jumps over the lazy dog while the "
                                  "\\\"careful\\\" reader checks every sentence of the answer.")
                       .arg(n);
    if (n % 4 == 0)
        text += QStringLiteral(" It\u2019s done \u2014 caf\u00e9.");
    return text;
}

QString claudeEvents()
{
    QString text = QStringLiteral("[");
    text.reserve(targetBytes + 4096);
    for (int n = 0; text.size() < targetBytes; ++n) {
        text += QStringLiteral(
                    "{\"type\":\"assistant\",\"session_id\":\"6e1f9368-5caf-4ad1-9988-f6945aba4851\","
                    "\"message\":{\"id\":\"msg_%1\",\"role\":\"assistant\",\"content\":[{\"type\":\"text\","
                    "\"text\":\"%2\"}],\"usage\":{\"input_tokens\":%1,\"output_tokens\":7,"
                    "\"cache_read_input_tokens\":4000}}},\n")
                    .arg(n)
                    .arg(paragraph(n));
    }
    text += QStringLiteral(
        "{\"type\":\"result\",\"result\":\"Done\",\"total_cost_usd\":0.5,\"duration_ms\":254}]");
    return text;
}

QString codexLines()
{
    QString text = QStringLiteral(
        "{\"type\":\"thread.started\",\"thread_id\":\"01a2698c-99a0-7e01-9df2-82bb35390dc5\"}\n");
    text.reserve(targetBytes + 4096);
    for (int n = 0; text.size() < targetBytes; ++n) {
        text += QStringLiteral(
                    "{\"type\":\"item.completed\",\"item\":{\"id\":\"item_%1\",\"type\":\"agent_message\","
                    "\"text\":\"%2\"}}\n{\"type\":\"turn.completed\",\"usage\":{\"input_tokens\":%1,"
                    "\"cached_input_tokens\":2000,\"output_tokens\":40,\"reasoning_output_tokens\":32}}\n")
                    .arg(n)
                    .arg(paragraph(n));
    }
    return text;
}

QString openCodeLines()
{
    QString text;
    text.reserve(targetBytes + 4096);
    for (int n = 0; text.size() < targetBytes; ++n) {
        text += QStringLiteral(
                    "{\"type\":\"text\",\"timestamp\":1797067851657,\"sessionID\":\"ses_d9668ccaaffe\","
                    "\"part\":{\"id\":\"prt_%1\",\"sessionID\":\"ses_d9668ccaaffe\",\"type\":\"text\","
                    "\"text\":\"%2\"}}\n{\"type\":\"step_finish\",\"sessionID\":\"ses_d9668ccaaffe\","
                    "\"part\":{\"type\":\"step-finish\",\"tokens\":{\"total\":912,\"input\":%1,\"output\":12,"
                    "\"reasoning\":0,\"cache\":{\"write\":0,\"read\":512}},\"cost\":0.0004872}}\n")
                    .arg(n)
                    .arg(paragraph(n));
    }
    return text;
}

QString geminiObject()
{
    QString response;
    response.reserve(targetBytes + 4096);
    for (int n = 0; response.size() < targetBytes; ++n)
        response += paragraph(n) + QStringLiteral("\\n");
    return QStringLiteral("{\"session_id\":\"c361d848-186f-4e61-8706-7f89d45e08db\",\"response\":\"") +
           response +
           QStringLiteral(
               "\",\"stats\":{\"models\":{\"m\":{\"api\":{\"totalLatencyMs\":17},\"tokens\":{\"prompt\":3000,"
               "\"candidates\":3,\"total\":3050,\"cached\":1000,\"thoughts\":47}}}}}");
}

// A debug run's stderr: JSON log lines, then gemini's pretty-printed error object.
QString geminiFailureStderr()
{
    QString text;
    text.reserve(targetBytes + 4096);
    for (int n = 0; text.size() < targetBytes; ++n)
        text +=
            QStringLiteral("{\"level\":\"debug\",\"time\":1797067851657,\"msg\":\"%1\"}\n").arg(paragraph(n));
    text += QStringLiteral("{\n  \"session_id\": \"g-7\",\n  \"error\": {\n    \"type\": \"ApiError\",\n"
                           "    \"message\": \"API key not valid.\",\n    \"code\": 400\n  }\n}\n");
    return text;
}

// Time this thread spent on the CPU (page faults included): on a busy machine it is far steadier
// than the wall clock, and both sides of a ratio are measured the same way.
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

// JSON Lines are no JSON document; their reference is the same lines as one array.
QByteArray asOneDocument(const QByteArray &lines)
{
    QByteArray document = "[" + lines.trimmed() + "]";
    document.replace("}\n{", "},{");
    return document;
}

// Heap growth at its peak while `work` runs, everything it made included until it returns.
template <class Work> long long peakHeapGrowth(Work work)
{
    heapInUse.store(0);
    heapPeak.store(0);
    tracking.store(true);
    work();
    tracking.store(false);
    return heapPeak.load();
}

// One case's output as the tool printed it, and the reference document.
struct Input {
    Input(const QString &text, bool jsonLines)
        : utf8(text.toUtf8()), reference(jsonLines ? asOneDocument(utf8) : utf8)
    {
    }
    QByteArray utf8;
    QByteArray reference;
};

// A pipe hands over at most this much per read.
constexpr qsizetype pipeChunk = 65536;

// The chunks of `bytes` collected into one buffer as the runner collects a stream: each read
// appended, the buffer doubling when it is full.
QByteArray collected(const QByteArray &bytes)
{
    QByteArray buffer;
    for (qsizetype at = 0; at < bytes.size(); at += pipeChunk) {
        const QByteArrayView chunk(bytes.constData() + at, std::min(pipeChunk, bytes.size() - at));
        if (buffer.capacity() - buffer.size() < chunk.size())
            buffer.reserve(std::max(2 * buffer.capacity(), buffer.size() + chunk.size()));
        buffer.append(chunk);
    }
    return buffer;
}

// The text the runner hands to the adapter: the collected bytes decoded as the runner decodes them
// (bad bytes become U+FFFD); the buffer is gone once the text is made.
QString receivedText(const QByteArray &bytes)
{
    return decodeToolOutput(collected(bytes));
}

// Every input is made before the first case runs: an input made between two cases would sit in the
// middle of the heap the earlier case freed, and the parse after it would get fresh pages where
// the reference reuses old ones.
const Input claudeInput(claudeEvents(), false);
const Input codexInput(codexLines(), true);
const Input geminiInput(geminiObject(), false);
const Input openCodeInput(openCodeLines(), true);
const Input geminiFailureInput(geminiFailureStderr(), true);

template <class Parser> void compare(benchmark::State &state, const Input &input, Parser parser)
{
    const QByteArray &utf8 = input.utf8;
    const QByteArray &reference = input.reference;
    const auto parse = [&utf8, parser] { return parser(receivedText(utf8)); };
    const auto parseReference = [&reference] { return QJsonDocument::fromJson(collected(reference)); };
    double parserSeconds = 0;
    double referenceSeconds = 0;
    // Untimed passes first: until the allocator keeps blocks of this size (after two passes), each
    // side pays a fault for every fresh page, which on a loaded machine varied the ratio twofold.
    for (int pass = 0; pass < 2; ++pass) {
        benchmark::DoNotOptimize(parseReference());
        benchmark::DoNotOptimize(parse());
    }
    long referenceFaults = 0;
    long parserFaults = 0;
    for (auto _ : state) {
        long faults = minorFaults();
        double start = threadSeconds();
        {
            const QJsonDocument document = parseReference();
            benchmark::DoNotOptimize(document);
        }
        referenceSeconds += threadSeconds() - start;
        referenceFaults += minorFaults() - faults;

        faults = minorFaults();
        start = threadSeconds();
        {
            const auto result = parse();
            benchmark::DoNotOptimize(result);
            const double elapsed = threadSeconds() - start;
            parserFaults += minorFaults() - faults;
            parserSeconds += elapsed;
            state.SetIterationTime(elapsed);
        }
    }
    const long long referencePeak = peakHeapGrowth([&parseReference] {
        const QJsonDocument document = parseReference();
        benchmark::DoNotOptimize(document);
    });
    const long long parserPeak = peakHeapGrowth([&parse] {
        const auto result = parse();
        benchmark::DoNotOptimize(result);
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * utf8.size());
    state.counters["input_MB"] = double(utf8.size()) / 1e6;
    state.counters["throughput_ratio"] = referenceSeconds / parserSeconds;
    state.counters["peak_heap_ratio"] = double(parserPeak) / double(utf8.size());
    state.counters["fromJson_peak_heap_ratio"] = double(referencePeak) / double(utf8.size());
    state.counters["page_faults"] = double(parserFaults) / double(state.iterations());
    state.counters["fromJson_page_faults"] = double(referenceFaults) / double(state.iterations());
}

void claude(benchmark::State &state)
{
    compare(state, claudeInput, normalizeClaudeOutput);
}

void codex(benchmark::State &state)
{
    compare(state, codexInput, normalizeCodexOutput);
}

void gemini(benchmark::State &state)
{
    compare(state, geminiInput, normalizeGeminiOutput);
}

void opencode(benchmark::State &state)
{
    compare(state, openCodeInput, normalizeOpenCodeOutput);
}

void geminiFailure(benchmark::State &state)
{
    compare(state, geminiFailureInput, readGeminiFailure);
}

} // namespace

BENCHMARK(claude)->Name("claude_event_array")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(codex)->Name("codex_json_lines")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(gemini)->Name("gemini_object")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(opencode)
    ->Name("opencode_json_lines")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(geminiFailure)
    ->Name("gemini_failure_stderr")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char *name :
         {"claude_event_array", "codex_json_lines", "gemini_object", "opencode_json_lines"}) {
        if (reporter.run(name))
            std::printf(
                "%s, parser throughput / QJsonDocument::fromJson's on the same bytes: %.2f (target at "
                "least 0.5); peak heap / input: %.2f (target under 4)\n",
                name, reporter.counter(name, "throughput_ratio"), reporter.counter(name, "peak_heap_ratio"));
    }
    if (reporter.run("gemini_failure_stderr"))
        std::printf(
            "gemini_failure_stderr, search throughput / QJsonDocument::fromJson's on the same bytes: %.2f "
            "(target: linear in the size of stderr); peak heap / input: %.2f (target under 4)\n",
            reporter.counter("gemini_failure_stderr", "throughput_ratio"),
            reporter.counter("gemini_failure_stderr", "peak_heap_ratio"));
    return 0;
}
