// The prompt list's text paths at the usual size and at 100 times it: a row's accessibility label
// and shown detail line over long descriptions and prompt texts, and building the rows for a
// library 100 times larger. Time per byte (or per prompt) should stay flat between the sizes.
#include "Views/Prompts/OneLineText.h"
#include "Views/Prompts/PromptListModel.h"
#include "Views/Prompts/PromptRow.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

// A prompt text: one long line, then more lines.
const char *const textUnit = "Summarize the weekly research notes in three bullet points.\n";

PromptRow::Content content(int times)
{
    PromptRow::Content value;
    value.prompt.name = QStringLiteral("Weekly summary");
    value.prompt.promptText = QString::fromUtf8(textUnit).repeated(times);
    value.prompt.isPinned = true;
    value.projectName = QStringLiteral("Research");
    value.showsProjectName = true;
    return value;
}

void accessibilityLabel(benchmark::State &state)
{
    const PromptRow::Content row = content(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PromptRow::accessibilityLabelText(row));
    state.SetBytesProcessed(state.iterations() * row.prompt.promptText.size() * qsizetype(sizeof(QChar)));
}

// The line shown is cut from the start of the text, whatever its length.
void detailLine(benchmark::State &state)
{
    const QString line = QString::fromUtf8(textUnit).trimmed().repeated(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(OneLineText::displayedLine(line));
    state.SetBytesProcessed(state.iterations() * line.size() * qsizetype(sizeof(QChar)));
}

void buildRows(benchmark::State &state)
{
    QList<Project> projects;
    for (int i = 0; i < 8; ++i) {
        Project project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Project %1").arg(i);
        projects.append(project);
    }
    QList<Prompt> prompts;
    for (int i = 0; i < 40 * int(state.range(0)); ++i) {
        Prompt prompt = content(1).prompt;
        prompt.id = QUuid::createUuid();
        // Every ninth prompt's project is not loaded.
        prompt.projectID = i % 9 == 8 ? QUuid::createUuid() : projects.at(i % 9).id;
        prompts.append(prompt);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(PromptListModel::buildRows(prompts, projects, true, true));
    state.SetItemsProcessed(state.iterations() * prompts.size());
}

} // namespace

BENCHMARK(accessibilityLabel)->Arg(1)->Arg(100);
BENCHMARK(detailLine)->Arg(1)->Arg(100);
BENCHMARK(buildRows)->Arg(1)->Arg(100);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
