/*
 * Turns change notices from the app's services into paced computations off the GUI thread, and the
 * latest result into card texts. refresh() numbers each request; startWhenDue() decides between
 * starting and waiting; start() copies its inputs and hands them to the thread pool; finish()
 * takes the outcome back on the model's thread, replaces m_stats and starts any request left
 * pending. m_computing, m_pending and m_startScheduled say which stage a request is in, and the
 * worker does not touch them, so they need no lock. Queue counts bypass this path and reach the
 * cards through metricsChanged.
 */
#include "Views/Dashboard/DashboardViewModel.h"

#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "Utilities/AppLog.h"
#include "Utilities/Clock.h"
#include "Utilities/MonotonicClock.h"
#include "Views/Contracts/PromptsViewModelInterface.h"
#include "Views/Dashboard/DashboardFormatters.h"
#include "Views/Dashboard/DashboardStatistics.h"
#include "Views/Formatting/LocaleFormatting.h"
#include "Views/Projects/ProjectsViewModel.h"

#include <QDateTime>

#include <QFuture>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Both callers pass the current retention rather than the period stored in the stats, so after a
// settings change the caption names the new period before the figures for it arrive.
QString lastDaysCaption(qint64 days)
{
    return QStringLiteral("in the last ") + LocaleFormatting::integer(days) + QStringLiteral(" days");
}

} // namespace

DashboardViewModel::DashboardViewModel(Sources sources, QObject *parent)
    : QObject(parent), m_sources(std::move(sources))
{
    // The first call brings the current record: it sets the period, it is no change.
    bool first = true;
    m_sources.settings->subscribe(this, [this, first](const AppSettings &settings) mutable {
        const bool initial = std::exchange(first, false);
        if (!initial && settings.historyRetentionDays == m_retentionDays)
            return;
        m_retentionDays = settings.historyRetentionDays;
        if (initial)
            return;
        Q_EMIT metricsChanged();
        refresh();
    });
    m_seenPrompts = m_sources.prompts->prompts();
    connect(&*m_sources.prompts, &PromptsViewModelInterface::promptsChanged, this,
            &DashboardViewModel::onPromptsChanged);
    m_seenProjects = m_sources.projects->projects();
    connect(&*m_sources.projects, &ProjectsViewModel::projectsChanged, this,
            &DashboardViewModel::onProjectsChanged);
    connect(&*m_sources.runActivity, &RunActivityRelay::runsChanged, this, &DashboardViewModel::refresh);
    // Queue counts are read live when the cards are built, so a change in them needs new texts but
    // no library read.
    connect(&*m_sources.runActivity, &RunActivityRelay::queueCountsChanged, this,
            &DashboardViewModel::metricsChanged);
    connect(&*m_sources.hub, &NotificationHub::posted, this, [this](const QString &name) {
        if (name == NotificationHub::promptsDidChange)
            refresh();
    });
}

// A computation still running holds only its own copies; its watcher goes with the model.
DashboardViewModel::~DashboardViewModel() = default;

RunQueueCounts DashboardViewModel::queueCounts() const
{
    return m_sources.runActivity->queueCounts();
}

QList<DashboardViewModel::HeroCard> DashboardViewModel::heroCards() const
{
    HeroCard runs;
    runs.title = QStringLiteral("Runs");
    runs.value = LocaleFormatting::integer(m_stats.periodRunCount);
    runs.caption = lastDaysCaption(m_retentionDays);
    runs.systemImage = QStringLiteral("play.fill");
    runs.accent = NamedColor::teal;
    runs.visual = HeroVisual::sparkline;
    runs.values = m_stats.runSparkline;

    HeroCard success;
    success.title = QStringLiteral("Success Rate");
    success.value = formatSuccessRate(m_stats.successRate);
    success.caption = QStringLiteral("of completed runs");
    success.systemImage = QStringLiteral("checkmark");
    success.accent = NamedColor::blue;
    success.visual = HeroVisual::ring;
    success.fraction = m_stats.successRate;

    HeroCard runtime;
    runtime.title = QStringLiteral("AI Runtime");
    runtime.value = formatRunDuration(m_stats);
    runtime.caption = QStringLiteral("spent running prompts");
    runtime.systemImage = QStringLiteral("stopwatch.fill");
    runtime.accent = NamedColor::orange;
    runtime.visual = HeroVisual::bars;
    runtime.values = m_stats.runtimeBars;
    return {runs, success, runtime};
}

QList<DashboardMetric> DashboardViewModel::compactMetrics() const
{
    const auto metric = [](QString title, QString value, QString caption, QString symbol, NamedColor accent) {
        return DashboardMetric{QUuid::createUuid(), std::move(title),  std::move(value),
                               std::move(caption),  std::move(symbol), accent};
    };
    const DashboardStats &s = m_stats;
    const QString projects = LocaleFormatting::integer(s.projectCount) + QStringLiteral(" total ") +
                             (s.projectCount == 1 ? QStringLiteral("project") : QStringLiteral("projects"));
    // With 5 triggers of which 3 are enabled this reads "3 enabled, 2 paused"; with 4 of 4 it
    // reads "4 enabled". The max keeps the paused count from going below zero.
    const QString triggers =
        s.enabledTriggerCount == s.triggerCount
            ? LocaleFormatting::integer(s.enabledTriggerCount) + QStringLiteral(" enabled")
            : LocaleFormatting::integer(s.enabledTriggerCount) + QStringLiteral(" enabled, ") +
                  LocaleFormatting::integer(std::max<qint64>(0, s.triggerCount - s.enabledTriggerCount)) +
                  QStringLiteral(" paused");
    const RunQueueCounts queue = queueCounts();
    // One active and two pending runs give "1 / 2" with the caption "running / queued"; with both
    // at zero the value is "0 / 0" and the caption "idle".
    const bool busy = queue.pending > 0 || queue.active > 0;
    return {
        metric(QStringLiteral("Tokens Used"), formatCompactCount(s.periodTokenCount),
               lastDaysCaption(m_retentionDays), QStringLiteral("number"), NamedColor::indigo),
        metric(QStringLiteral("Prompts"), LocaleFormatting::integer(s.promptCount), projects,
               QStringLiteral("text.alignleft"), NamedColor::blue),
        metric(QStringLiteral("Triggers"), LocaleFormatting::integer(s.triggerCount), triggers,
               QStringLiteral("bolt.fill"), NamedColor::yellow),
        metric(QStringLiteral("Watched Folders"), LocaleFormatting::integer(s.watchedFolderCount),
               s.watchedFolderCount == 1 ? QStringLiteral("folder under watch")
                                         : QStringLiteral("folders under watch"),
               QStringLiteral("folder"), NamedColor::teal),
        metric(QStringLiteral("AI Profiles"), LocaleFormatting::integer(s.aiAgentCount), s.providerSummary,
               QStringLiteral("sparkles"), NamedColor::purple),
        metric(QStringLiteral("Run Queue"),
               LocaleFormatting::integer(queue.active) + QStringLiteral(" / ") +
                   LocaleFormatting::integer(queue.pending),
               busy ? QStringLiteral("running / queued") : QStringLiteral("idle"),
               QStringLiteral("tray.full"), NamedColor::orange),
    };
}

void DashboardViewModel::openRunHistory()
{
    m_sources.appState->setSidebarSelection(SidebarSection(SidebarSection::Kind::runHistory));
}

// Requests are merged, not queued: three calls during one computation raise m_requested by three
// but leave a single m_pending. When a start is already scheduled nothing more is needed, since
// start() reads m_requested at the moment it runs.
void DashboardViewModel::refresh()
{
    ++m_requested;
    if (m_computing) {
        m_pending = true;
        return;
    }
    if (!m_startScheduled)
        startWhenDue();
}

// With a last start at 1000 ms, a request at 1200 is scheduled for 1500, and one at 1600 starts at
// once. The very first request has no last start to wait for.
void DashboardViewModel::startWhenDue()
{
    const qint64 now = m_sources.refreshClock->monotonicMilliseconds();
    if (!m_lastStart || now >= *m_lastStart + refreshInterval.count()) {
        start();
        return;
    }
    m_pending = false;
    m_startScheduled = true;
    m_sources.refreshClock->callAt(*m_lastStart + refreshInterval.count(), this, [this] {
        // Cleared before starting: were it left set, refresh() would take a start to be on its way
        // and never begin another.
        m_startScheduled = false;
        start();
    });
}

void DashboardViewModel::start()
{
    m_computing = true;
    m_pending = false;
    // The interval is measured from start to start, so a computation that takes longer than 500 ms
    // lets a pending one begin as soon as it finishes.
    m_lastStart = m_sources.refreshClock->monotonicMilliseconds();
    const quint64 generation = m_requested;
    const LibraryStatisticsRepository repository(m_sources.library);
    const qint64 days = m_retentionDays;
    const QDateTime now = m_sources.clock->now();
    const QTimeZone zone = m_sources.timeZone;
    // A watcher owned by the model: when the model goes first, the result finds no receiver.
    auto *watcher = new QFutureWatcher<Outcome>(this);
    // Connected before setFuture(), so a computation that ends very quickly cannot finish
    // unnoticed. The watcher is still emitting its signal when the slot runs, so it is released
    // with deleteLater() rather than delete.
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        finish(generation, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&m_sources.threadPool.get(), [repository, days, now, zone] {
        Outcome outcome;
        auto computed = computeDashboardStats(repository, days, now, zone);
        if (computed)
            outcome.stats = std::move(*computed);
        else
            outcome.error = computed.error();
        return outcome;
    }));
}

// Request numbers begin at 1, so m_applied at 0 lets the first result through. If request 1 is
// being computed when 2 and 3 arrive, its result is applied and the next computation carries
// number 3.
void DashboardViewModel::finish(quint64 generation, const Outcome &outcome)
{
    m_computing = false;
    if (outcome.stats && generation > m_applied) {
        m_applied = generation;
        m_stats = *outcome.stats;
        Q_EMIT statsChanged();
    } else if (outcome.error) {
        AppLog::error(AppLog::storage(), "Dashboard figures could not be read: %1",
                      outcome.error->description());
    }
    Q_EMIT computationFinished();
    if (m_pending)
        startWhenDue();
}

// The notice alone does not prove a change: the whole list is compared with the last one seen, and
// an equal list costs no computation. The hub's notice skips this comparison.
void DashboardViewModel::onPromptsChanged()
{
    const QList<Prompt> &prompts = m_sources.prompts->prompts();
    if (prompts == m_seenPrompts)
        return;
    m_seenPrompts = prompts;
    refresh();
}

void DashboardViewModel::onProjectsChanged()
{
    const QList<Project> &projects = m_sources.projects->projects();
    if (projects == m_seenProjects)
        return;
    m_seenProjects = projects;
    refresh();
}
