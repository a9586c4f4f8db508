// The prompt list's text paths at the usual size and at 100 times it: a row's accessibility label
// and shown detail line over long descriptions and prompt texts, and building the rows for a
// library 100 times larger. Time per byte (or per prompt) should stay flat between the sizes.
//
// The list on encrypted libraries of 100 and of 10,000 prompts with long texts, opened as the
// application opens its library: a reload of the three lists against one bare C-API read of every
// prompt row on the same file; a save of one prompt as the window takes it (the model's save, the
// window's answer to the notice and the list on screen, until the events are handled) against the
// repository's write alone, which should cost the same in either library.
//
// A key typed into the search field of All Prompts in the application's main window over an
// encrypted library of 10,000 prompts, from the key to the results list's paint of its new
// results, with the GUI thread's CPU time per key, against the same key in a bare line edit
// filtering a list view of the same names through a QSortFilterProxyModel, in turns.
#include "PairedSamples.h"
#include "RecordingReporter.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "ShownApplication.h"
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
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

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

// What fill() stored: the first project, the prompt in the middle of the list and every name.
struct Filled {
    QUuid firstProject;
    Prompt middle;
    QStringList names;
};

// `count` prompts named "Weekly summary <n>" with texts of about 4,000 characters, in two projects,
// every 25th pinned; none when a write failed.
std::optional<Filled> fill(const DatabasePool &pool, int count)
{
    Filled filled;
    const QString text = QString::fromUtf8(textUnit).repeated(68);
    const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    auto written = pool.write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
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
        filled.firstProject = projects.first();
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
            filled.names.append(prompt.name);
            if (i == count / 2)
                filled.middle = prompt;
        }
        return {};
    });
    if (!written)
        return std::nullopt;
    return filled;
}

// A library of `count` prompts
// (see fill), keyed and opened through the application's own opening sequence. The prompts model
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
    std::unique_ptr<PromptSaveWriter> saves;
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
        const std::optional<Filled> filled = fill(*pool, count);
        if (!filled)
            qFatal("no prompts");
        shownProject = filled->firstProject;
        saved = filled->middle;
        names = filled->names;
        readers.setMaxThreadCount(2);
        appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        saves = std::make_unique<PromptSaveWriter>(PromptRepository(pool));
        model = std::make_unique<PromptsViewModel>(PromptRepository(pool), AIProfileRepository(pool, nullptr),
                                                   SearchService(pool), *saves, appState, hub);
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

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the whole process, all threads, in milliseconds.
double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Notes the first paint of a results list once the results of the text typed were put into it
// (applied() is called by the side's own signal for that).
class ResultsPaint : public QObject {
public:
    explicit ResultsPaint(QWidget &viewport) : m_viewport(viewport) { m_viewport.installEventFilter(this); }
    ~ResultsPaint() override { m_viewport.removeEventFilter(this); }

    void applied() { m_applied = true; }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (m_applied && event->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

private:
    QWidget &m_viewport;
    bool m_applied = false;
    bool m_painted = false;
};

// One key: milliseconds from its post to the end of the loop turn that painted its results, and
// the CPU time from the post through that and a quiet tail after it, of the GUI thread and of all
// threads.
struct KeyFigures {
    double milliseconds = 0;
    double guiCpu = 0;
    double allCpu = 0;
};

// How long the loop runs after a key's results were painted, for the work the key left for later.
constexpr int tailMilliseconds = 40;

// Posts `key` to `field` and runs the event loop (sleeping while no event comes) until the results
// list has painted what `arm` reports applied: arm(watch) connects the side's signal to
// watch.applied() and gives the connection.
KeyFigures typeKey(QLineEdit &field, QWidget &results, QChar key,
                   const std::function<QMetaObject::Connection(ResultsPaint &)> &arm)
{
    ResultsPaint watch(results);
    const QMetaObject::Connection connection = arm(watch);
    KeyFigures figures;
    const double guiBefore = bench::threadCpuMilliseconds();
    const double allBefore = processCpuMilliseconds();
    const Clock::time_point posted = Clock::now();
    QCoreApplication::postEvent(&field, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(key)));
    QCoreApplication::postEvent(&field, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, QString(key)));
    bench::ShownApplication::runUntil([&] { return watch.painted(); }, 10000);
    if (!watch.painted())
        qFatal("the results of a key were not painted");
    figures.milliseconds = millisecondsSince(posted);
    bench::ShownApplication::runFor(tailMilliseconds);
    figures.guiCpu = bench::threadCpuMilliseconds() - guiBefore;
    figures.allCpu = processCpuMilliseconds() - allBefore;
    QObject::disconnect(connection);
    return figures;
}

// The loop alone over the time a key's tail takes: taken off either side's CPU figures.
KeyFigures idleTail()
{
    KeyFigures figures;
    const double guiBefore = bench::threadCpuMilliseconds();
    const double allBefore = processCpuMilliseconds();
    bench::ShownApplication::runFor(tailMilliseconds);
    figures.guiCpu = bench::threadCpuMilliseconds() - guiBefore;
    figures.allCpu = processCpuMilliseconds() - allBefore;
    return figures;
}

// The words typed, a key at a time; every key narrows the results. The field is emptied (untimed)
// before each word.
constexpr const char *typedWords[] = {"1234", "5678", "2345", "6789", "3456", "7891", "4567", "8912", "9123"};
constexpr int keysPerWord = 4;

// The application with its main window shown on All Prompts over an encrypted library of `count`
// prompts (see fill): the search field and the results list are the window's own.
struct SearchInWindow {
    bench::ShownApplication application;
    int count = 0;
    QStringList names;
    PromptListView *list = nullptr;
    QWidget *results = nullptr;

    explicit SearchInWindow(int prompts) : count(prompts)
    {
        const bool opened = application.open([this](const std::shared_ptr<DatabasePool> &pool) {
            const std::optional<Filled> filled = fill(*pool, count);
            if (filled)
                names = filled->names;
            return filled.has_value();
        });
        if (!opened)
            qFatal("the application could not be set up");
        application.mainWindow()->resize(1100, 680);
        application.services().appState().setSidebarSelection(SidebarSection::Kind::allPrompts);
        bench::ShownApplication::runUntil([this] { return shownWhole(); }, 60000);
        list = application.mainWindow()->findChild<PromptListView *>();
        auto *view = list ? list->findChild<QAbstractItemView *>(QStringLiteral("promptList")) : nullptr;
        if (!view || !shownWhole())
            qFatal("the prompt list was not shown");
        results = view->viewport();
        list->searchField()->setFocus();
        bench::ShownApplication::runFor(300);
    }

    PromptsViewModel &prompts() const { return application.view().prompts; }
    QLineEdit &field() const { return *list->searchField(); }
    bool shownWhole() const
    {
        // The library's seeded prompts come with the ones filled.
        return application.mainWindow()->findChild<PromptListView *>() && prompts().searchQuery().isEmpty() &&
               prompts().prompts().size() >= count;
    }

    KeyFigures type(QChar key)
    {
        const QString expected = field().text() + key;
        return typeKey(field(), *results, key, [this, expected](ResultsPaint &watch) {
            return QObject::connect(&prompts(), &PromptsViewModel::searchApplied, &watch,
                                    [this, expected, &watch] {
                                        if (prompts().searchQuery() == expected)
                                            watch.applied();
                                    });
        });
    }

    void empty()
    {
        field().clear();
        Q_EMIT field().textEdited(QString());
        bench::ShownApplication::runUntil([this] { return shownWhole(); }, 10000);
        bench::ShownApplication::runFor(100);
    }
};

// A line edit over a list view of the same names, filtered through a proxy on every edit as the
// search matches: the text must start a word of the name.
struct BareFilteredList {
    QStringListModel names;
    QSortFilterProxyModel filtered;
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);
    QListView *view = new QListView(&window);

    explicit BareFilteredList(const QStringList &shown) : names(shown)
    {
        filtered.setSourceModel(&names);
        view->setUniformItemSizes(true);
        view->setModel(&filtered);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(view);
        QObject::connect(field, &QLineEdit::textEdited, &filtered, [this](const QString &text) {
            filtered.setFilterRegularExpression(
                QRegularExpression(QStringLiteral("\\b") + QRegularExpression::escape(text),
                                   QRegularExpression::CaseInsensitiveOption));
        });
        window.resize(420, 680);
        window.show();
        field->setFocus();
        bench::ShownApplication::runFor(300);
    }

    KeyFigures type(QChar key)
    {
        const QString expected = field->text() + key;
        // Connected after the filter's connection: called once the proxy holds the new rows.
        return typeKey(*field, *view->viewport(), key, [this, expected](ResultsPaint &watch) {
            return QObject::connect(field, &QLineEdit::textEdited, &watch,
                                    [expected, &watch](const QString &text) {
                                        if (text == expected)
                                            watch.applied();
                                    });
        });
    }

    void empty()
    {
        field->clear();
        Q_EMIT field->textEdited(QString());
        bench::ShownApplication::runFor(100);
    }
};

// A key typed into the search field of All Prompts in the main window, from its post to the
// results list's paint of the new results, against the same key in the bare filtered list, in
// turns; with the CPU time each key cost the GUI thread (and all threads) by the end of a short
// quiet tail, the loop's own idle cost taken off.
void searchKeyInTurns(benchmark::State &state)
{
    SearchInWindow ours(int(state.range(0)));
    BareFilteredList bare(ours.names);
    bench::PairedSamples keys;
    bench::PairedSamples guiCpu;
    bench::PairedSamples allCpu;
    int typed = 0;
    for (auto _ : state) {
        const QString word =
            QString::fromLatin1(typedWords[std::size_t(typed / keysPerWord) % std::size(typedWords)]);
        if (typed % keysPerWord == 0) {
            ours.empty();
            bare.empty();
        }
        const QChar key = word.at(typed % keysPerWord);
        ++typed;
        KeyFigures o;
        KeyFigures b;
        if (bench::PairedSamples::oursFirst(keys.size())) {
            o = ours.type(key);
            b = bare.type(key);
        } else {
            b = bare.type(key);
            o = ours.type(key);
        }
        const KeyFigures idle = idleTail();
        keys.add(o.milliseconds, b.milliseconds);
        guiCpu.add(std::max(0.0, o.guiCpu - idle.guiCpu), std::max(1e-3, b.guiCpu - idle.guiCpu));
        allCpu.add(std::max(0.0, o.allCpu - idle.allCpu), std::max(1e-3, b.allCpu - idle.allCpu));
        state.SetIterationTime((o.milliseconds + b.milliseconds) / 1000);
    }
    ours.empty();
    keys.report(state);
    guiCpu.report(state, "gui_cpu_");
    allCpu.report(state, "all_cpu_");
}
} // namespace

BENCHMARK(accessibilityLabel)->Arg(1)->Arg(100);
BENCHMARK(detailLine)->Arg(1)->Arg(100);
BENCHMARK(buildRows)->Arg(1)->Arg(100);
BENCHMARK(loadPrompts)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(bareFullRead)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(savePrompt)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(bareWrite)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(searchKeyInTurns)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(benchmark::IterationCount(std::size(typedWords)) * keysPerWord)
    ->Unit(benchmark::kMillisecond);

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
    std::printf(
        "save of one prompt as the window takes it, 10000 prompts / 100 prompts: %.2f (target at most 1.2)\n",
        ratio(reporter.realTime("savePrompt", 10000), reporter.realTime("savePrompt", 100)));
    const std::string search = "searchKeyInTurns/10000";
    if (reporter.run(search)) {
        std::printf(
            "search key to the results list's paint of its results, 10000 prompts in the main window / "
            "a bare filtered list, in turns: %s (target at most 2); medians %.1f ms against %.1f\n",
            reporter.pairedRatio(search).c_str(), reporter.counter(search, "ours"),
            reporter.counter(search, "bare"));
        std::printf(
            "  GUI thread CPU per search key / the bare filtered list's, in turns: %s (target at most 2); "
            "medians %.2f ms against %.2f\n",
            reporter.pairedRatio(search, "gui_cpu_").c_str(), reporter.counter(search, "gui_cpu_ours"),
            reporter.counter(search, "gui_cpu_bare"));
        std::printf("  CPU of all threads per search key (the search's read included) / the bare list's: %s; "
                    "medians %.2f ms against %.2f\n",
                    reporter.pairedRatio(search, "all_cpu_").c_str(),
                    reporter.counter(search, "all_cpu_ours"), reporter.counter(search, "all_cpu_bare"));
    }
    return 0;
}
