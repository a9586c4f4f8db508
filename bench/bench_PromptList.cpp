// The prompt list's text paths at the usual size and at 100 times it: a row's accessibility label
// and shown detail line over long descriptions and prompt texts, and building the rows for a
// library 100 times larger. Time per byte (or per prompt) should stay flat between the sizes.
//
// The list on encrypted libraries of 100 and of 10,000 prompts with long texts, opened as the
// application opens its library: a reload of the three lists against one bare C-API read of every
// prompt row on the same file; a save of one prompt as the window takes it (the model's save, the
// window's answer to the notice and the list on screen, until the events are handled) against the
// repository's write alone, which should cost the same in either library; and a key typed into the
// search field of All Prompts, from the key to the field's first repaint, against the same key in
// a bare line edit filtering a list view of the same names through a QSortFilterProxyModel.
#include "RecordingReporter.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/AppDatabase.h"
#include "Storage/ProjectRecord.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptRecord.h"
#include "Storage/SearchService.h"
#include "Storage/SnippetRepository.h"
#include "Storage/Sql/DatabasePool.h"
#include "Storage/Sql/RecordOperations.h"
#include "Views/Contracts/FolderWatcherControl.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/LibraryModels/PromptsViewModel.h"
#include "Views/LibraryModels/SnippetsViewModel.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/Projects/ProjectNavigation.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "Views/Prompts/PromptListModel.h"
#include "Views/Prompts/PromptListView.h"
#include "Views/Prompts/PromptRow.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "support/EmptyViewModels.h"
#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeWindowSystem.h"
#include "support/FlagOnlyPromptSidebar.h"
#include "support/InMemorySettingsStore.h"
#include "support/RecordingAnnouncer.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>

#include <chrono>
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
        benchmark::DoNotOptimize(PromptRowContent::accessibilityLabelText(row));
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
// 25th pinned, keyed and opened through the application's own opening sequence. The prompts model
// on it reads in the background on a pool of its own, as in the window, and the window's
// controller answers the hub's notices.
struct Library {
    class Navigation final : public ProjectNavigation {
    public:
        bool showsProject(const QUuid &) const override { return false; }
        void showAllPromptsWithoutSelection() override {}
    };
    class IdleFolderWatcher final : public FolderWatcherControl {
    public:
        void reload() override {}
        void stop() override {}
    };

    QTemporaryDir folder;
    std::unique_ptr<AppDatabase> database;
    std::shared_ptr<DatabasePool> pool;
    QUuid shownProject;
    Prompt saved;
    QStringList names;
    InMemorySettingsStore defaults;
    SettingsService settings{defaults};
    FlagOnlyPromptSidebar sidebar{settings};
    FakeCommandBarPanelFactory panels;
    FakeWindowSystem windows;
    AppState appState{settings, sidebar, panels, windows};
    NotificationHub hub;
    QThreadPool readers;
    std::unique_ptr<PromptsViewModel> model;
    Navigation navigation;
    std::unique_ptr<ProjectsViewModel> projects;
    GuidedDemoManager guidedDemo{defaults};
    IdleFolderWatcher watcher;
    RecordingAnnouncer announcer;
    Theme theme;
    Motion motion;
    EmptyRunHistoryViewModel runs;
    EmptyAIProfileViewModel profiles;
    EmptyTriggerViewModel triggers;
    std::unique_ptr<SnippetsViewModel> snippets;
    std::unique_ptr<MainWindowController> controller;

    explicit Library(int count)
    {
        const QString path = folder.filePath(QStringLiteral("bench.sqlite"));
        auto passphrase = AppDatabase::newPassphrase();
        if (!passphrase)
            qFatal("no passphrase");
        auto opened = AppDatabase::openWithPassphrase(path, *passphrase);
        if (!opened)
            qFatal("no library");
        database = std::move(*opened);
        pool = database->pool();
        const QString text = QString::fromUtf8(textUnit).repeated(68);
        const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        auto filled = pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
            QList<QUuid> projects;
            for (int p = 0; p < 2; ++p) {
                Project project;
                project.id = QUuid::createUuid();
                project.name = QStringLiteral("Project %1").arg(p);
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
                names.append(prompt.name);
                if (i == count / 2)
                    saved = prompt;
            }
            return {};
        });
        if (!filled)
            qFatal("no prompts");
        readers.setMaxThreadCount(2);
        appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        model = std::make_unique<PromptsViewModel>(PromptRepository(pool), AIProfileRepository(pool, nullptr),
                                                   SearchService(pool), appState, hub);
        model->readInBackground(readers);
        model->loadPrompts();
        projects = std::make_unique<ProjectsViewModel>(ProjectRepository(pool), hub, navigation);
        projects->reloadProjects();
        snippets = std::make_unique<SnippetsViewModel>(SnippetRepository(pool), hub);

        controller = std::make_unique<MainWindowController>(
            MainWindowController::Parts{appState, settings, watcher, hub, announcer, guidedDemo, *projects,
                                        *model, runs, profiles, triggers, *snippets});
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

// Until nothing is left to do: the readers are done and the events they sent are handled.
void settle(QThreadPool &readers)
{
    do {
        readers.waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    } while (readers.activeThreadCount() > 0);
}

void loadPrompts(benchmark::State &state)
{
    Library &shown = library(int(state.range(0)));
    for (auto _ : state)
        shown.model->loadPrompts();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every column of every prompt row stepped through the C API on the library's own keyed
// connection, in the list's order: what one read of the library's prompts costs at the bottom.
void bareFullRead(benchmark::State &state)
{
    Library &shown = library(int(state.range(0)));
    for (auto _ : state) {
        auto read =
            shown.pool->read([](DatabaseConnection &connection) -> Expected<qsizetype, DatabaseError> {
                sqlite3_stmt *statement = nullptr;
                sqlite3_prepare_v2(connection.handle(),
                                   "SELECT * FROM prompts ORDER BY isPinned DESC, createdAt DESC", -1,
                                   &statement, nullptr);
                qsizetype bytes = 0;
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                        const void *value = sqlite3_column_text16(statement, column);
                        benchmark::DoNotOptimize(value);
                        bytes += sqlite3_column_bytes16(statement, column);
                    }
                }
                sqlite3_finalize(statement);
                return bytes;
            });
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The list of All Prompts on screen over the library, as the window shows it.
struct ShownList {
    QWidget window;
    PromptListView *view = nullptr;

    explicit ShownList(Library &shown)
    {
        auto *layout = new QVBoxLayout(&window);
        view = new PromptListView(*shown.model, *shown.projects, shown.appState, shown.guidedDemo, false);
        layout->addWidget(view);
        window.resize(420, 720);
        window.show();
        settle(shown.readers);
    }
};

// A save of one prompt's description, as the editor's autosave makes it, with the window's
// answer and the list's repaint.
void savePrompt(benchmark::State &state)
{
    Library &shown = library(int(state.range(0)));
    ShownList list(shown);
    Prompt prompt = shown.saved;
    int n = 0;
    for (auto _ : state) {
        prompt.description = QStringLiteral("Edit %1").arg(++n);
        if (!shown.model->save(prompt))
            state.SkipWithError("save failed");
        settle(shown.readers);
    }
}

// The repository's write of the same save alone: what the save costs at the bottom.
void bareWrite(benchmark::State &state)
{
    Library &shown = library(int(state.range(0)));
    const PromptRepository repository(shown.pool);
    Prompt prompt = shown.saved;
    int n = 0;
    for (auto _ : state) {
        prompt.description = QStringLiteral("Bare edit %1").arg(++n);
        if (!repository.updatePrompt(prompt))
            state.SkipWithError("write failed");
    }
}

// Catches the first paint of a widget after it is armed.
class PaintProbe : public QObject {
public:
    explicit PaintProbe(QWidget &widget) { widget.installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// The keys typed in turn; the field is emptied (untimed) after the last.
const QString typed = QStringLiteral("summary 4");

// Types the next key into `field` and gives the seconds to its first repaint; empties the field
// untimed after the last key. `idle` is called untimed to let the work the key started finish.
template <typename Idle> double typeNextKey(QLineEdit &field, PaintProbe &probe, const Idle &idle)
{
    if (field.text().size() >= typed.size()) {
        field.clear();
        Q_EMIT field.textEdited(QString());
        idle();
    }
    const QChar next = typed.at(field.text().size());
    probe.painted = false;
    const auto started = std::chrono::steady_clock::now();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(next));
    QCoreApplication::sendEvent(&field, &press);
    while (!probe.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(next));
    QCoreApplication::sendEvent(&field, &release);
    idle();
    return elapsed;
}

void typeSearchKey(benchmark::State &state)
{
    Library &shown = library(int(state.range(0)));
    ShownList list(shown);
    QLineEdit &field = *list.view->searchField();
    field.setFocus();
    PaintProbe probe(field);
    for (auto _ : state)
        state.SetIterationTime(typeNextKey(field, probe, [&] { settle(shown.readers); }));
    shown.model->setSearchQuery(QString());
    settle(shown.readers);
}

// A line edit over a list view of the same names, filtered through a proxy on every edit.
void bareFilteredListKey(benchmark::State &state)
{
    Library &shown = library(int(state.range(0)));
    QStringListModel names(shown.names);
    QSortFilterProxyModel filtered;
    filtered.setSourceModel(&names);
    filtered.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *view = new QListView(&window);
    view->setUniformItemSizes(true);
    view->setModel(&filtered);
    layout->addWidget(field);
    layout->addWidget(view);
    QObject::connect(field, &QLineEdit::textEdited, &filtered,
                     [&filtered](const QString &text) { filtered.setFilterFixedString(text); });
    window.resize(420, 720);
    window.show();
    field->setFocus();
    QCoreApplication::processEvents();
    PaintProbe probe(*field);
    for (auto _ : state)
        state.SetIterationTime(typeNextKey(*field, probe, [] { QCoreApplication::processEvents(); }));
}

} // namespace

BENCHMARK(accessibilityLabel)->Arg(1)->Arg(100);
BENCHMARK(detailLine)->Arg(1)->Arg(100);
BENCHMARK(buildRows)->Arg(1)->Arg(100);
BENCHMARK(loadPrompts)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(bareFullRead)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(savePrompt)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(bareWrite)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(typeSearchKey)->Arg(10000)->UseManualTime()->Iterations(90)->Unit(benchmark::kMillisecond);
BENCHMARK(bareFilteredListKey)->Arg(10000)->UseManualTime()->Iterations(90)->Unit(benchmark::kMillisecond);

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
    for (const int count : {100, 10000})
        std::printf("save of one prompt as the window takes it, %d prompts / the bare write: %.2f\n", count,
                    ratio(reporter.realTime("savePrompt", count), reporter.realTime("bareWrite", count)));
    std::printf("save of one prompt as the window takes it, 10000 prompts / 100 prompts: %.2f (target 1.2)\n",
                ratio(reporter.realTime("savePrompt", 10000), reporter.realTime("savePrompt", 100)));
    std::printf(
        "search key to the field's first repaint, 10000 prompts / a bare filtered list: %.2f "
        "(target 2)\n",
        ratio(reporter.realTime("typeSearchKey", 10000), reporter.realTime("bareFilteredListKey", 10000)));
    return 0;
}
