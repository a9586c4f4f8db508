/*
 * Reads the runs and their artifacts from the repositories, keeps them in members and signals each
 * change, and shows the selected run in two stages: its summary row first, its full record later.
 * Both kinds of reload end in applyRuns, which goes on to loadSelectedRun; a change of selection
 * gets there through selectedIDDidChange. The selected run, its loading state and its record state
 * change together in publishSelection. Background reads are not cancelled: the counters m_reloads
 * and m_readRequest tell, back on the GUI thread, whether a result is still wanted.
 */
#include "Views/RunHistory/RunHistoryViewModel.h"

#include "Storage/RunArtifactRepository.h"
#include "Storage/RunRepository.h"
#include "Utilities/AppLog.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"
#include "Views/RunHistory/RunDisplayTexts.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

// What a read of the full record brings back to the GUI thread: values only.
struct RunHistoryViewModel::FullRecordRead {
    // Empty together with `error` means the read worked but found no such run.
    std::optional<Run> run;
    std::optional<QString> error;
};

// The clock is kept by reference like the pool, so it too has to outlive the model.
RunHistoryViewModel::RunHistoryViewModel(std::shared_ptr<DatabasePool> library, QThreadPool &screenPool,
                                         const MonotonicClock &clock, QObject *parent)
    : RunHistoryViewModelInterface(parent), m_library(std::move(library)), m_screenPool(screenPool),
      m_clock(clock)
{
}

RunHistoryViewModel::~RunHistoryViewModel() = default;

void RunHistoryViewModel::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged();
}

void RunHistoryViewModel::setSelectedID(const std::optional<QUuid> &id)
{
    const std::optional<QUuid> previous = m_selectedID;
    m_selectedID = id;
    // Stored before the signal, so a slot that calls selectedIDDidChange itself is counted as the
    // report and the call below then does nothing. Each assignment starts unreported: going from A
    // to B, back to A and to B again starts three reads.
    m_assignment = Assignment{previous, id, false};
    if (previous != id)
        Q_EMIT selectedIDChanged();
    selectedIDDidChange(previous);
}

void RunHistoryViewModel::selectedIDDidChange(const std::optional<QUuid> &previous)
{
    if (m_selectedID == previous)
        return;
    // Writers may report their assignment themselves as well; the same change reported twice
    // would start a second read and end the loading state of the first at once.
    if (m_assignment && m_assignment->previous == previous && m_assignment->current == m_selectedID) {
        if (m_assignment->reported)
            return;
        m_assignment->reported = true;
    }
    loadSelectedRun();
}

void RunHistoryViewModel::scheduleReload(std::chrono::milliseconds delay)
{
    // A negative delay counts as zero. With the clock at 1000, a delay of 200 is due at 1200;
    // asked again at 1100, the deadline becomes 1300, and the call at 1200 finds another value and
    // does nothing. Of two calls with the same deadline only the first reloads, since reload
    // clears m_reloadDue.
    const qint64 due = m_clock.monotonicMilliseconds() + std::max<qint64>(delay.count(), 0);
    m_reloadDue = due;
    m_clock.callAt(due, this, [this, due] {
        if (m_reloadDue == due)
            reload();
    });
}

struct RunHistoryViewModel::RunsRead {
    // The two results fail separately, so applyRuns can take over one and keep the old value of
    // the other.
    Expected<QList<RunSummary>, DatabaseError> runs;
    Expected<QHash<QUuid, QList<RunArtifact>>, DatabaseError> artifacts;
};

namespace {

QList<QUuid> idsOf(const QList<RunSummary> &runs)
{
    QList<QUuid> ids;
    ids.reserve(runs.size());
    for (const RunSummary &run : runs)
        ids.append(run.id());
    return ids;
}

} // namespace

// Static, and so without access to the model's members, because reloadInBackground runs it on a
// worker thread.
RunHistoryViewModel::RunsRead RunHistoryViewModel::readRuns(const std::shared_ptr<DatabasePool> &library,
                                                            const QList<QUuid> &listed)
{
    auto runs = RunRepository(library).fetchRunSummaries(runLimit);
    auto artifacts = RunArtifactRepository(library).fetchArtifactsForRuns(runs ? idsOf(*runs) : listed);
    if (!artifacts)
        return {std::move(runs), unexpected(std::move(artifacts.error()))};
    QHash<QUuid, QList<RunArtifact>> grouped;
    // Appending in the order read keeps the repository's order within each run.
    for (RunArtifact &artifact : *artifacts)
        grouped[artifact.runID].append(std::move(artifact));
    return {std::move(runs), std::move(grouped)};
}

void RunHistoryViewModel::reload()
{
    m_reloadDue.reset();
    // Makes a background reload still under way stale, so its older result cannot replace what is
    // read here.
    ++m_reloads;
    applyRuns(readRuns(m_library, idsOf(m_runs)));
}

void RunHistoryViewModel::reloadInBackground()
{
    m_reloadDue.reset();
    const quint64 reloads = ++m_reloads;
    auto *watcher = new QFutureWatcher<RunsRead>(this);
    // Connected before setFuture, so that a read that ends quickly is not missed. The watcher is a
    // child of the model and goes with it, after which no result is delivered.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, reloads] {
        watcher->deleteLater();
        // If this reload took number 5 and another began meanwhile, m_reloads is 6 and the result
        // is dropped.
        if (reloads == m_reloads)
            applyRuns(watcher->result());
    });
    // The worker gets values and the pool's shared pointer only, so the library outlives the read.
    watcher->setFuture(QtConcurrent::run(
        &m_screenPool, [library = m_library, listed = idsOf(m_runs)] { return readRuns(library, listed); }));
}

void RunHistoryViewModel::applyRuns(RunsRead read)
{
    if (read.runs) {
        // Slots of runsChanged still see the previous artifacts, which are replaced further down.
        m_runs = std::move(*read.runs);
        Q_EMIT runsChanged();
    } else {
        AppLog::error(AppLog::storage(), "Failed to read the run history: %1",
                      read.runs.error().description());
    }

    if (read.artifacts) {
        m_artifactsByRunID = std::move(*read.artifacts);
        Q_EMIT artifactsByRunIDChanged();
    } else {
        AppLog::error(AppLog::storage(), "Failed to read the artifacts of the run history: %1",
                      read.artifacts.error().description());
    }

    // Runs after failed reads too: the selected run's record is read on its own and may still be
    // found.
    loadSelectedRun();
}

void RunHistoryViewModel::loadSelectedRun()
{
    // A newer read makes every earlier one stale.
    const quint64 request = ++m_readRequest;
    // The request number has already gone up, so clearing the selection also discards a read under
    // way.
    if (!m_selectedID) {
        publishSelection(std::nullopt, false, SelectedRunRecord::none);
        return;
    }
    const QUuid id = *m_selectedID;
    // A copy, since m_runs may be replaced before the read ends. It stays empty when the selected
    // run is not in the list.
    std::optional<RunSummary> summary;
    for (const RunSummary &run : std::as_const(m_runs)) {
        if (run.id() == id) {
            summary = run;
            break;
        }
    }
    if (!m_selectedRun || m_selectedRun->id != id) {
        publishSelection(summary ? std::optional<Run>(summary->toRun()) : std::nullopt, true,
                         SelectedRunRecord::pending);
    } else {
        // The same run stays on screen while its record is refreshed.
        publishSelection(m_selectedRun, false, m_selectedRunRecord);
    }

    // The worker gets values and the pool's shared pointer only, so the library outlives the read.
    auto *watcher = new QFutureWatcher<FullRecordRead>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request, id, summary] {
        applyFullRecord(request, id, summary, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(&m_screenPool, [library = m_library, id]() -> FullRecordRead {
        auto read = RunRepository(library).fetchRun(id);
        // Two levels of result: a failed read gives the error, while a successful one may still
        // hold no run.
        if (!read)
            return {std::nullopt, read.error().description()};
        return {std::move(*read), std::nullopt};
    }));
}

void RunHistoryViewModel::applyFullRecord(quint64 request, const QUuid &id,
                                          const std::optional<RunSummary> &summary,
                                          const FullRecordRead &read)
{
    // The id is checked besides the number because setSelectedID changes m_selectedID, and signals
    // it, before loadSelectedRun raises the number.
    if (request != m_readRequest || m_selectedID != id)
        return;
    if (read.error)
        AppLog::error(AppLog::storage(), "Failed to read the run %1: %2", UuidText::format(id), *read.error);
    const SelectedRunRecord record = read.run     ? SelectedRunRecord::complete
                                     : read.error ? SelectedRunRecord::failed
                                                  : SelectedRunRecord::notFound;
    // A read that found nothing leaves the summary row, or nothing when the run is not listed.
    std::optional<Run> shown = read.run;
    // The summary is the one found when the read began. It also takes the place of a full record
    // that was on screen before a refresh that found nothing.
    if (!shown && summary)
        shown = summary->toRun();
    publishSelection(shown, false, record);
}

void RunHistoryViewModel::publishSelection(const std::optional<Run> &run, bool loading,
                                           SelectedRunRecord record)
{
    // Every value is in place before the first signal, so an observer that routes on several of
    // them (the detail column) never sees a run without its loading state, or the reverse.
    const bool runChanged = run.has_value() || m_selectedRun.has_value();
    const bool recordChanged = record != m_selectedRunRecord;
    const bool loadingChanged = loading != m_loadingSelectedRun;
    // Runs are not compared: with a run before or after, the signal goes out even if the content
    // is equal, and only none to none is silent. `run` may refer to m_selectedRun itself, when
    // loadSelectedRun refreshes, so the member must not be cleared before this assignment.
    if (runChanged)
        m_selectedRun = run;
    m_selectedRunRecord = record;
    m_loadingSelectedRun = loading;
    if (runChanged)
        Q_EMIT selectedRunChanged();
    if (recordChanged)
        Q_EMIT selectedRunRecordChanged();
    if (loadingChanged)
        Q_EMIT loadingSelectedRunChanged();
}

QList<RunSummary> RunHistoryViewModel::filteredRuns() const
{
    // Trimmed for matching only; m_searchQuery keeps the text as it was set.
    const QString query = UnicodeText::trimmed(m_searchQuery);
    if (query.isEmpty())
        return m_runs;
    QList<RunSummary> matches;
    for (const RunSummary &run : m_runs) {
        if (RunDisplayTexts::historySearchText(run).contains(query, Qt::CaseInsensitive))
            matches.append(run);
    }
    return matches;
}

QList<RunSummary> RunHistoryViewModel::chainLineage(const RunSummary &run) const
{
    // A run without a root id is its own root. For A with B and C started under it, asking for C
    // gives root A; A then matches by its id, B and C by their root id.
    const QUuid root = run.rootRunId().value_or(run.id());
    QList<RunSummary> chain;
    for (const RunSummary &listed : m_runs) {
        if (listed.id() == root || listed.rootRunId() == root)
            chain.append(listed);
    }
    // Stable, so runs of equal depth and start time keep their order in the list.
    std::stable_sort(chain.begin(), chain.end(), [](const RunSummary &a, const RunSummary &b) {
        if (a.chainDepth() != b.chainDepth())
            return a.chainDepth() < b.chainDepth();
        return a.startedAt() < b.startedAt();
    });
    if (chain.isEmpty())
        chain.append(run);
    return chain;
}

QList<RunSummary> RunHistoryViewModel::chainLineage(const Run &run) const
{
    return chainLineage(RunSummary::of(run));
}
