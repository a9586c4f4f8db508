// The text paths of the shared controls at the usual size and at 100 times it: the emoji rule
// (trim, last grapheme cluster) that saves and picks go through, and the line layout of the
// editable name. Time per byte should stay flat from the first size to the second; main prints the
// ratio of each at 100 times the size to 100 times its time at the usual size.
#include "Utilities/UnicodeText.h"
#include "Views/Controls/EditableNameField.h"
#include "Views/Projects/ProjectsViewModel.h"

#include "RecordingReporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>

namespace {

QString repeated(const char *unit, int times)
{
    return QString::fromUtf8(unit).repeated(times);
}

// A typed emoji text with joined sequences, flags and skin tones.
const char *const emojiUnit = " 👨‍👩‍👧‍👦🇯🇵👍🏽a\u0301 ";
// A prompt name.
const char *const nameUnit = "Summarize the weekly research notes ";

void lastCharacter(benchmark::State &state)
{
    const QString text = repeated(emojiUnit, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(UnicodeText::lastCharacter(UnicodeText::trimmed(text)));
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}

void normalizedForSave(benchmark::State &state)
{
    Project project;
    project.name = repeated(nameUnit, int(state.range(0)));
    project.description = project.name;
    project.iconEmoji = repeated(emojiUnit, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectsViewModel::normalizedForSave(project));
    state.SetBytesProcessed(state.iterations() * 3 * project.name.size() * qsizetype(sizeof(QChar)));
}

void nameLayout(benchmark::State &state)
{
    EditableNameField field(QStringLiteral("Untitled Prompt"));
    field.resize(420, 200);
    field.setText(repeated(nameUnit, int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(field.displayedLines());
    state.SetBytesProcessed(state.iterations() * field.text().size() * qsizetype(sizeof(QChar)));
}

} // namespace

BENCHMARK(lastCharacter)->Arg(1)->Arg(100);
BENCHMARK(normalizedForSave)->Arg(1)->Arg(100);
BENCHMARK(nameLayout)->Arg(1)->Arg(100);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char *name : {"lastCharacter", "normalizedForSave", "nameLayout"}) {
        std::printf("%s, 100 times the size / 100 times the usual size's time: %.2f (target at most 1.5)\n",
                    name, bench::ratio(reporter.realTime(name, 100), 100 * reporter.realTime(name, 1)));
    }
    return 0;
}
