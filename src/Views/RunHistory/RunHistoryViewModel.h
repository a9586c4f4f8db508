#pragma once

#include "Models/Run.h"
#include "Models/RunArtifact.h"
#include "Models/RunSummary.h"
#include "Utilities/MonotonicClock.h"
#include "Views/Contracts/RunHistoryViewModelInterface.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

class DatabasePool;
class QThreadPool;

// The run history's model: the newest runs as summary rows, their artifacts by run, the list's
// search text, the selection, and the selected run, shown at once from its summary row and then
// replaced by its full record. One per main window, on the GUI thread.
//
// The list reads are synchronous. The full record, which may hold a large output, is read on the
// screen thread pool; each read carries a request number and its result is applied only while it
// is the newest read and the selection still names its run.
//
// Read errors keep what is on screen: a failed read of the runs or the artifacts keeps the lists
// already published (empty before the first success) and logs one line under "storage". A failed
// or empty read of the full record leaves the summary row shown and says so in selectedRunRecord.
class RunHistoryViewModel final : public RunHistoryViewModelInterface {
    Q_OBJECT

public:
    // How many of the newest runs are listed; older runs are not reachable from the list.
    static constexpr qint64 runLimit = 500;

    // What selectedRun holds, as far as its full record goes.
    enum class SelectedRunRecord {
        none,     // nothing selected
        pending,  // the summary row (or nothing, when the run is not listed) while the record is read
        complete, // the full record
        failed,   // the last read of the record failed; the summary row (or nothing) is shown
        notFound, // the last read found no such run; the summary row (or nothing) is shown
    };
    Q_ENUM(SelectedRunRecord)

    // `library` is kept alive by every read that uses it; `screenPool` must outlive the model.
    RunHistoryViewModel(std::shared_ptr<DatabasePool> library, QThreadPool &screenPool,
                        const MonotonicClock &clock = MonotonicClock::system(), QObject *parent = nullptr);
    ~RunHistoryViewModel() override;

    // Newest first, at most runLimit.
    const QList<RunSummary> &runs() const { return m_runs; }
    // The listed runs' artifacts by run, each list in the repository's order; runs without
    // artifacts have no entry.
    const QHash<QUuid, QList<RunArtifact>> &artifactsByRunID() const { return m_artifactsByRunID; }

    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);

    std::optional<QUuid> selectedID() const override { return m_selectedID; }
    // Stores the id, then calls selectedIDDidChange with the previous one. A caller that reports
    // the same change again afterwards (as the main window does) changes nothing more.
    void setSelectedID(const std::optional<QUuid> &id) override;
    std::optional<Run> selectedRun() const override { return m_selectedRun; }
    bool isLoadingSelectedRun() const override { return m_loadingSelectedRun; }
    SelectedRunRecord selectedRunRecord() const { return m_selectedRunRecord; }
    bool isSelectedRunComplete() const { return m_selectedRunRecord == SelectedRunRecord::complete; }

    // Cancels a pending delayed reload, reads the newest runs and their artifacts, then
    // loadSelectedRun().
    void reload() override;
    // reload with the runs and their artifacts read on the screen pool; dropped when another
    // reload came first.
    void reloadInBackground() override;
    // Replaces a pending delayed reload by one after `delay`.
    void scheduleReload(std::chrono::milliseconds delay) override;
    bool isReloadScheduled() const { return m_reloadDue.has_value(); }
    void selectedIDDidChange(const std::optional<QUuid> &previous) override;
    // Shows the selected run from its summary row at once (a run already shown stays, without a
    // loading state) and reads its full record in the background.
    void loadSelectedRun();

    // The runs whose search text contains the trimmed query, case-insensitively; all runs for a
    // blank query. Computed on each call.
    QList<RunSummary> filteredRuns() const;
    // The listed runs of `run`'s chain by depth, then start (oldest first); `run` alone when none
    // is listed.
    QList<RunSummary> chainLineage(const RunSummary &run) const;
    QList<RunSummary> chainLineage(const Run &run) const;

Q_SIGNALS:
    void runsChanged();
    void searchQueryChanged();
    void artifactsByRunIDChanged();
    void selectedRunRecordChanged();

private:
    struct FullRecordRead;
    struct RunsRead;
    // The last assignment of selectedID and whether its change was handled.
    struct Assignment {
        std::optional<QUuid> previous;
        std::optional<QUuid> current;
        bool reported = false;
    };

    // The newest runs and their artifacts grouped by run, as a reload reads them. When the runs
    // cannot be read the list stays as it was, so the artifacts read are those of `listed`.
    static RunsRead readRuns(const std::shared_ptr<DatabasePool> &library, const QList<QUuid> &listed);
    // The rest of a reload once the runs and their artifacts are read.
    void applyRuns(RunsRead read);
    // Sets the selected run, its loading state and its record state, then signals what changed.
    void publishSelection(const std::optional<Run> &run, bool loading, SelectedRunRecord record);
    void applyFullRecord(quint64 request, const QUuid &id, const std::optional<RunSummary> &summary,
                         const FullRecordRead &read);

    std::shared_ptr<DatabasePool> m_library;
    QThreadPool &m_screenPool;
    QList<RunSummary> m_runs;
    std::optional<QUuid> m_selectedID;
    QString m_searchQuery;
    QHash<QUuid, QList<RunArtifact>> m_artifactsByRunID;
    bool m_loadingSelectedRun = false;
    std::optional<Run> m_selectedRun;
    SelectedRunRecord m_selectedRunRecord = SelectedRunRecord::none;
    const MonotonicClock &m_clock;
    // When the pending delayed reload is due; the clock's calls cannot be taken back, so a call
    // finding another deadline (or none) does nothing.
    std::optional<qint64> m_reloadDue;
    std::optional<Assignment> m_assignment;
    // The newest full-record read; older reads finish unheeded.
    quint64 m_readRequest = 0;
    // Counts the reloads: a background read finding another count at its end is stale.
    quint64 m_reloads = 0;
};
