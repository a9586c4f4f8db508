#pragma once

#include "Models/Project.h"
#include "Models/Prompt.h"
#include "Storage/LibraryStatisticsRepository.h"
#include "Storage/Sql/DatabaseError.h"
#include "Utilities/Clock.h"
#include "Utilities/Part.h"
#include "Views/Contracts/RunActivityRelay.h"
#include "Views/Dashboard/DashboardStats.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <memory>
#include <optional>

class AppState;
class MonotonicClock;
class NotificationHub;
class ProjectsViewModel;
class PromptsViewModelInterface;
class QThreadPool;
class SettingsService;

// The dashboard's figures and what it does. It holds the last computed DashboardStats (the empty
// figures until the first computation lands) and recomputes on request and whenever the prompts,
// the projects, the runs or the retention setting change, or the prompt library says it changed.
// The hero cards and the compact metrics are built from the figures, the current retention and
// the queue counts each time they are asked for, so the queue card follows the queue between
// computations.
//
// A computation reads the library on the screen thread pool, never on the GUI thread: at most one
// runs at a time, a request while one runs leaves exactly one more to run after it, and results
// are applied in the order they were asked for. Computations start at most every refreshInterval
// (a burst of runs asks for one per run): a request sooner than that after the last start waits
// until then, joined by any others meanwhile. A failed read keeps the figures on screen and logs
// one line under the storage category. GUI thread only; the sources must outlive the model.
class DashboardViewModel : public QObject {
    Q_OBJECT

public:
    enum class HeroVisual { sparkline, ring, bars };

    struct HeroCard {
        QString title;
        QString value;
        QString caption;
        QString systemImage;
        NamedColor accent = NamedColor::blue;
        HeroVisual visual = HeroVisual::sparkline;
        // The sparkline's or the bars' values.
        QList<double> values;
        // The ring's fraction.
        double fraction = 0;

        bool operator==(const HeroCard &) const = default;
    };

    // Every part is required; the clock and zone default to the system's.
    struct Sources {
        // The library to read.
        SharedPart<DatabasePool> library;
        Part<SettingsService> settings;
        Part<AppState> appState;
        Part<PromptsViewModelInterface> prompts;
        Part<ProjectsViewModel> projects;
        Part<RunActivityRelay> runActivity;
        Part<NotificationHub> hub;
        // Where computations run.
        Part<QThreadPool> threadPool;
        // The clock and zone the figures are computed for.
        Part<const Clock> clock = Clock::system();
        // Paces the computations.
        Part<const MonotonicClock> refreshClock;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
    };

    static constexpr std::chrono::milliseconds refreshInterval{500};

    explicit DashboardViewModel(Sources sources, QObject *parent = nullptr);
    ~DashboardViewModel() override;

    const DashboardStats &stats() const { return m_stats; }
    // historyRetentionDays of the current settings.
    qint64 retentionDays() const { return m_retentionDays; }
    RunQueueCounts queueCounts() const;
    // The clock the figures and the relative times are read against.
    const Clock &clock() const { return *m_sources.clock; }

    // Runs, Success Rate and AI Runtime.
    QList<HeroCard> heroCards() const;
    // Tokens Used, Prompts, Triggers, Watched Folders, AI Profiles and Run Queue, each with a new id.
    QList<DashboardMetric> compactMetrics() const;

    // Shows the run history section; selects no run.
    void openRunHistory();

    // Computes the figures now, or once more after the computation that is running, or once the
    // refresh interval since the last start has passed.
    void refresh();
    bool isComputing() const { return m_computing; }

Q_SIGNALS:
    // New figures were applied.
    void statsChanged();
    // The texts of the cards changed without new figures (the queue counts or the retention).
    void metricsChanged();
    // A computation ended, whether its figures were applied or its read failed.
    void computationFinished();

private:
    void start();
    // start() now, or at the end of the interval after the last start.
    void startWhenDue();
    struct Outcome {
        std::optional<DashboardStats> stats;
        std::optional<DatabaseError> error;
    };
    void finish(quint64 generation, const Outcome &outcome);
    void onPromptsChanged();
    void onProjectsChanged();

    Sources m_sources;
    DashboardStats m_stats = DashboardStats::empty();
    qint64 m_retentionDays = 30;
    bool m_computing = false;
    bool m_pending = false;
    // A start waits for the end of the interval.
    bool m_startScheduled = false;
    std::optional<qint64> m_lastStart;
    quint64 m_requested = 0;
    quint64 m_applied = 0;
    QList<Prompt> m_seenPrompts;
    QList<Project> m_seenProjects;
};
