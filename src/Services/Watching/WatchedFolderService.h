#pragma once

#include "Models/InputAsset.h"
#include "Models/Prompt.h"
#include "Models/Trigger.h"
#include "Models/WatchedFolderConfig.h"
#include "Services/Watching/FolderEventStream.h"
#include "Services/Watching/OrderedWatchedFolderEventBatch.h"
#include "Storage/PromptRepository.h"
#include "Storage/TriggerRepository.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

class MonotonicClock;
class PromptSaveWriter;
class SettingsService;
class TriggerRunStarter;
class UserNotificationCenter;

// Turns the library's folder triggers into running event streams and starts automated runs of
// their prompts when files change: events are classified, filtered and collected per trigger,
// fired after the trigger's quiet period (a trailing debounce), once per file while its fire lock
// lives, and within the trigger's runs-per-minute limit.
//
// Lives on the GUI thread. Every reload and stop starts a new configuration generation; stream
// lists, debounce timers and firings carry the generation they were made under and do nothing
// when it has moved on.
class WatchedFolderService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    // What a firing works from: the trigger and its rules as stored now, and its fixed-profile
    // prompts in the trigger's order.
    struct FireContext {
        Trigger trigger;
        WatchedFolderConfig config;
        QList<Prompt> prompts;
    };

    // Files a trigger's runs-per-minute limit left unprocessed within one minute, counted from the
    // first of them; a drop a minute or more later starts a new count.
    struct RunLimitDrops {
        qint64 files = 0;
        QDateTime firstDroppedAt;
        QDateTime lastDroppedAt;
    };

    // A run's input made from one file event.
    struct EventInput {
        QString text;
        QStringList fileLocations; // always empty
        QList<InputAsset> inputs;
    };

    // The repositories share the library's pool; `settings`, `execution`, `promptSaves` and `clock`
    // must outlive the service. A firing waits for the prompt editors' saves on their way
    // (`promptSaves`), so that its runs send what the user last wrote. Nothing runs until start()
    // or reload().
    WatchedFolderService(TriggerRepository triggerRepo, PromptRepository promptRepo,
                         SettingsService &settings, TriggerRunStarter &execution,
                         PromptSaveWriter &promptSaves, FolderEventStreamFactory streamFactory,
                         const MonotonicClock &clock, QObject *parent = nullptr);
    ~WatchedFolderService() override;

    // Where watch problems and the runs-per-minute limit are told to the user, and events kept
    // over a quit offered; none by default. The center must outlive the service.
    void setNotificationCenter(UserNotificationCenter *center);

    // Events whose fire locks could not be taken (the library cannot be written), kept in memory
    // for a later attempt: quitting now would lose them.
    qsizetype heldEventCount() const;
    // The private file that keeps the held events over a quit; none by default (nothing is kept).
    void setHeldEventsFile(const QString &path) { m_heldEventsFile = path; }
    // For quitting: writes the held events' triggers and paths to that file, owner-only, when
    // there are some; a folder or file that cannot be written is logged. The first start()
    // afterwards reads and removes the file and offers, in a notification, to process those whose
    // files are still there; a file too large to be ours is removed unread, and that is told.
    void keepHeldEventsForNextStart() const;
    static QString heldEventsNotificationIdentifier() { return QStringLiteral("held-folder-events"); }
    // Told when that file was too large to be ours and was removed unread.
    static QString heldEventsUnreadNotificationIdentifier()
    {
        return QStringLiteral("held-folder-events-unread");
    }

    bool isRunning() const { return m_isRunning; }
    quint64 configurationGeneration() const { return m_configurationGeneration; }

    // Does nothing while running; otherwise reloads.
    void start();
    // Stops every stream and drops waiting events; not running afterwards.
    void stop();
    // Rebuilds the streams from the stored triggers; waiting events are dropped unfired. With
    // automation off nothing watches and the service is not running; otherwise it runs when it
    // ran before or some stream started.
    void reload();

    // Collects the kept events of one delivered list and restarts the trigger's quiet period.
    void handleEvents(const QList<WatchedFolderEventInfo> &events, const Trigger &trigger,
                      const WatchedFolderConfig &config, quint64 generation);
    // Empty, or exactly one kind: removed, then renamed (added when something exists at the path
    // now, else deleted), then created, then any content or metadata change.
    static QSet<WatchedFolderEvent> classifyEvent(const QString &path, quint32 flags);

    // Takes the trigger's collected events and starts runs for them (see TriggerRunStarter). The id
    // is a copy: the firing may outlive the timer that called it. After each file whose runs
    // started, the rest of the batch goes on in a later event loop turn.
    void fire(QUuid triggerID, quint64 generation);
    std::optional<FireContext> loadFireContext(const QUuid &triggerID) const;
    // How many more events the trigger may let through at `time`: its limit (at least 1) less its
    // starts in the minute before, never below 0. Forgets older starts.
    qint64 runsLeftThisMinute(const QUuid &triggerID, const WatchedFolderConfig &config,
                              const QDateTime &time);
    // `watchedFolder` (the trigger's folder, "~" expanded) goes with a file input: its run's relative
    // output and artifact folders are anchored there.
    static EventInput eventInputText(const QString &path, const QSet<WatchedFolderEvent> &events,
                                     const QString &watchedFolder = QString());
    // The "triggeredBy" text: "file created", "file updated", "file deleted", joined by ", ".
    static QString describeEvents(const QSet<WatchedFolderEvent> &events);
    // How long a file's fire lock lives: the cooldown, but at least 10 seconds.
    static qint64 lockLifetimeMilliseconds(const WatchedFolderConfig &config);

    // Triggers with a running stream, and with events waiting to fire.
    QList<QUuid> watchedTriggerIDs() const;
    bool hasPendingFire(const QUuid &triggerID) const;
    std::optional<OrderedWatchedFolderEventBatch> pendingEvents(const QUuid &triggerID) const;
    // Start times counted against a trigger's per-minute limit.
    QList<QDateTime> recentStartTimes(const QUuid &triggerID) const;
    // What keeps the trigger's watch from seeing everything now, in the order told; empty once the
    // watch is whole again (the removed folder is back) or after a reload.
    QList<FolderWatchProblem> watchProblems(const QUuid &triggerID) const;
    static QString watchProblemMessage(const QString &triggerName, const QString &folder,
                                       FolderWatchProblem problem, const QString &linkTarget = {});
    static QString watchProblemNotificationIdentifier(const QUuid &triggerID, FolderWatchProblem problem);
    // The files the trigger's limit left out in its latest minute, if any.
    std::optional<RunLimitDrops> runLimitDrops(const QUuid &triggerID) const;

    // "Trigger "NAME" reached its limit of LIMIT runs per minute; N files were not processed."
    static QString runLimitMessage(const QString &triggerName, qint64 limit, qint64 files);
    static QString runLimitNotificationIdentifier(const QUuid &triggerID);

Q_SIGNALS:
    void isRunningChanged(bool isRunning);
    // A trigger's watch problems or its limit drops changed.
    void triggerStateChanged(const QUuid &triggerID);
    // Watching of a trigger's folder became unreliable; told once per problem and trigger until
    // the watch is whole again or the next reload, with one line in the "triggers" log and one
    // notification.
    void watchProblemOccurred(const QUuid &triggerID, FolderWatchProblem problem);

private:
    // An event read back from the held-events file.
    struct KeptEvent {
        QUuid triggerID;
        PendingWatchedFolderEvent event;
    };
    // Drops the events whose file is gone (a deleted file's event stays); returns how many.
    static qsizetype leaveOutGoneFiles(QList<KeptEvent> &events);
    // Reads and removes the held-events file; offers what it held whose files are still there.
    void offerKeptEvents();
    // The offer was taken: each kept event whose trigger is watched now, and that lies in its
    // folder, fires again.
    void processKeptEvents();
    void setRunning(bool running);
    void stopAllStreams();
    void cancelPendingFires();
    void reportWatchProblem(const QUuid &triggerID, const QString &triggerName, const QString &folder,
                            FolderWatchProblem problem, const QString &message, const QString &linkTarget,
                            quint64 generation);
    void clearWatchProblems();
    void watchRecovered(const QUuid &triggerID, const QString &triggerName, quint64 generation);
    bool acceptsWorkOf(quint64 generation) const;
    void noteRunLimitDrop(const Trigger &trigger, qint64 limit, qint64 files, const QDateTime &now);
    struct Firing;
    // Claims the locks of the firing's events from `next` on; false when none is left to claim or
    // the claim failed (the library could not be written: the events are kept for a later firing).
    bool planFiring(Firing &firing);
    // Fires the trigger's waiting events after `delayMs` (a later call moves the time).
    void scheduleFire(const QUuid &triggerID, quint64 generation, qint64 delayMs);
    void keepUnlockedEvents(Firing &firing, const QString &reason);
    // fire() once no prompt save is on its way any more.
    void fireAfterSaves(QUuid triggerID, quint64 generation);
    void continueFiring(const std::shared_ptr<Firing> &firing);
    // The prompts read again where they still exist; a prompt gone meanwhile runs as it was.
    QList<Prompt> rereadPrompts(const QList<Prompt> &prompts) const;

    TriggerRepository m_triggerRepo;
    PromptRepository m_promptRepo;
    SettingsService &m_settings;
    TriggerRunStarter &m_execution;
    FolderEventStreamFactory m_streamFactory;
    const MonotonicClock &m_clock;

    bool m_isRunning = false;
    QHash<QUuid, std::shared_ptr<FolderEventStream>> m_streams;
    // Per trigger whose events wait: the number of its latest scheduled fire, so that a quiet period
    // restarted or cancelled leaves the earlier call nothing to do.
    QHash<QUuid, quint64> m_pendingFires;
    quint64 m_lastScheduledFire = 0;
    QHash<QUuid, OrderedWatchedFolderEventBatch> m_pendingFireEvents;
    // Per trigger whose fire locks could not be taken: the pause before the next attempt.
    QHash<QUuid, qint64> m_lockRetryDelays;
    static constexpr qint64 firstLockRetryDelayMs = 2000;
    static constexpr qint64 lastLockRetryDelayMs = 60'000;
    QHash<QUuid, QList<QDateTime>> m_recentTriggerStartTimes;
    quint64 m_configurationGeneration = 0;
    QSet<QPair<QUuid, int>> m_reportedProblems;
    QHash<QUuid, RunLimitDrops> m_runLimitDrops;
    QHash<QUuid, QList<FolderWatchProblem>> m_watchProblems;
    UserNotificationCenter *m_notificationCenter = nullptr;
    PromptSaveWriter &m_promptSaves;
    QString m_heldEventsFile;
    bool m_keptEventsRead = false;
    QList<KeptEvent> m_keptEvents;
};
