// Loading a long prompt into the editor and writing it back (what every keystroke costs), against
// a plain-text load and read of the same text. Reported as a ratio from one run.
#include "Views/MarkdownEditor/MarkdownConversion.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocument>

namespace {

// About 100,000 characters in 2,000 lines of headings, items, bold, italic and code.
QString longPrompt()
{
    QString text;
    for (int i = 0; text.size() < 100000; ++i) {
        switch (i % 5) {
        case 0:
            text += QStringLiteral("## Step %1 of the plan\n").arg(i);
            break;
        case 1:
            text += QStringLiteral("- read **all** the files in folder %1 before you start\n").arg(i);
            break;
        case 2:
            text +=
                QStringLiteral("%1. check `value_%1` and *note* what changed since the last run\n").arg(i);
            break;
        case 3:
            text += QStringLiteral("Plain paragraph %1 with a {{VAR:name}} token and some ordinary words.\n")
                        .arg(i);
            break;
        default:
            text += QStringLiteral("\n");
            break;
        }
    }
    return text;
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
