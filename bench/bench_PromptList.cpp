// The prompt list's text paths at the usual size and at 100 times it: a row's accessibility label
// and shown detail line over long descriptions and prompt texts, and building the rows for a
// library 100 times larger. Time per byte (or per prompt) should stay flat between the sizes.
//
// The list's reads on a library of 100 and of 10,000 prompts with long texts: a reload of the
// three lists against one bare C-API read of every prompt row on the same file, and a save of one
// prompt, which should cost the same in either library.
#include "RecordingReporter.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/AppDatabase.h"
#include "Storage/ProjectRecord.h"
#include "Storage/PromptRecord.h"
#include "Storage/SearchService.h"
#include "Storage/Sql/DatabasePool.h"
#include "Storage/Sql/RecordOperations.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/LibraryModels/PromptsViewModel.h"
#include "Views/Prompts/PromptListModel.h"
#include "Views/Prompts/PromptRow.h"
#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeWindowSystem.h"
#include "support/FlagOnlyPromptSidebar.h"
#include "support/InMemoryUserDefaultsStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>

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
        benchmark::DoNotOptimize(ElidedLabel::firstLine(line));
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

// A library of `count` prompts with texts of about 4,000 characters, in two projects, every
// 25th pinned; the prompts model on it shows the first project.
struct Library {
    QTemporaryDir folder;
    QString path;
    std::shared_ptr<DatabasePool> pool;
    QUuid shownProject;
    Prompt saved;
    InMemoryUserDefaultsStore defaults;
    SettingsService settings{defaults};
    FlagOnlyPromptSidebar sidebar{settings};
    FakeCommandBarPanelFactory panels;
    FakeWindowSystem windows;
    AppState appState{settings, sidebar, panels, windows};
    NotificationHub hub;
    std::unique_ptr<PromptsViewModel> model;

    explicit Library(int count)
    {
        path = folder.filePath(QStringLiteral("bench.sqlite"));
        auto opened = DatabasePool::open(path);
        if (!opened || !AppDatabase::migrator().migrate(**opened))
            qFatal("no library");
        pool = *opened;
        const QString text = QString::fromUtf8(textUnit).repeated(68);
        const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        auto filled = pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
            QList<QUuid> projects;
            for (int p = 0; p < 2; ++p) {
                Project project;
                project.id = QUuid::createUuid();
                project.name = QStringLiteral("Project %1").arg(p);
                project.isDefault = p == 0;
                project.createdAt = project.updatedAt = start;
                if (auto stored = RecordOperations::insert(db, ProjectRecord(project)); !stored)
                    return stored;
                projects.append(project.id);
            }
            shownProject = projects.first();
            for (int i = 0; i < count; ++i) {
                Prompt prompt;
                prompt.id = QUuid::createUuid();
                prompt.projectID = projects.at(i % 2);
                prompt.name = QStringLiteral("Weekly summary %1").arg(i);
                prompt.chainCode = QStringLiteral("weekly-summary-%1").arg(i);
                prompt.promptText = text;
                prompt.isPinned = i % 25 == 0;
                prompt.createdAt = prompt.updatedAt = start.addSecs(i);
                if (auto stored = RecordOperations::insert(db, PromptRecord(prompt)); !stored)
                    return stored;
                if (i == count / 2)
                    saved = prompt;
            }
            return {};
        });
        if (!filled)
            qFatal("no prompts");
        appState.setSidebarSelection(SidebarSection::project(shownProject));
        model = std::make_unique<PromptsViewModel>(PromptRepository(pool), AIProfileRepository(pool, nullptr),
                                                   SearchService(pool), appState, hub);
        model->loadPrompts();
    }
};

Library &library(int count)
{
    static std::map<int, std::unique_ptr<Library>> libraries;
    auto &entry = libraries[count];
    if (!entry)
        entry = std::make_unique<Library>(count);
    return *entry;
}

void loadPrompts(benchmark::State &state)
{
    Library &shown = library(int(state.range(0)));
    for (auto _ : state)
        shown.model->loadPrompts();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every column of every prompt row stepped through the C API, in the list's order: what one read
// of the library's prompts costs at the bottom.
void bareFullRead(benchmark::State &state)
{
    Library &shown = library(int(state.range(0)));
    sqlite3 *db = nullptr;
    sqlite3_open_v2(shown.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM prompts ORDER BY isPinned DESC, createdAt DESC", -1, &statement,
                           nullptr);
        qsizetype bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const void *value = sqlite3_column_text16(statement, column);
                benchmark::DoNotOptimize(value);
                bytes += sqlite3_column_bytes16(statement, column);
            }
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A save of one prompt's description, as the editor's autosave makes it.
void savePrompt(benchmark::State &state)
{
    Library &shown = library(int(state.range(0)));
    Prompt prompt = shown.saved;
    int n = 0;
    for (auto _ : state) {
        prompt.description = QStringLiteral("Edit %1").arg(++n);
        if (!shown.model->save(prompt))
            state.SkipWithError("save failed");
    }
}

} // namespace

BENCHMARK(accessibilityLabel)->Arg(1)->Arg(100);
BENCHMARK(detailLine)->Arg(1)->Arg(100);
BENCHMARK(buildRows)->Arg(1)->Arg(100);
BENCHMARK(loadPrompts)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(bareFullRead)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(savePrompt)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    using bench::ratio;
    for (const int count : {100, 10000})
        std::printf("reload of the three lists, %d prompts / one bare read of every prompt row: %.2f\n",
                    count,
                    ratio(reporter.realTime("loadPrompts", count), reporter.realTime("bareFullRead", count)));
    std::printf("save of one prompt, 10000 prompts / 100 prompts: %.2f (target about 1: no reload)\n",
                ratio(reporter.realTime("savePrompt", 10000), reporter.realTime("savePrompt", 100)));
    return 0;
}
