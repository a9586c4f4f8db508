/*
 * Turns file events of watched folders into prompt runs. A reload opens a stream for each enabled
 * trigger with a folder; matching events gather in a batch per trigger until its quiet period
 * ends. The firing then waits for prompt saves, reads trigger and prompts afresh, claims fire
 * locks for the files in one write and starts the runs file by file, yielding to the event loop
 * between them. Each stop or reload raises the configuration generation, which turns away
 * callbacks and firings begun before it. Events whose locks could not be stored are retried with
 * growing pauses.
 */
#include "Services/Watching/WatchedFolderService.h"

#include "Models/InputAsset.h"
#include "Services/Execution/TriggerRunStarter.h"
#include "Services/Library/PromptSaveWriter.h"
#include "Services/Notifications/UserNotificationCenter.h"
#include "Services/Settings/SettingsService.h"
#include "Utilities/AppLog.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/PrivateFileReplacement.h"
#include "Utilities/RegularFileReading.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UserAccount.h"
#include "Utilities/UuidText.h"
#include "Utilities/WrittenFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// The floor of a lock's lifetime: a cooldown of 500 ms still locks a file for 10,000 ms, while one
// of 30,000 ms is used as it is.
constexpr qint64 minimumLockLifetimeMilliseconds = 10'000;

QString triggerLabel(const QString &name, const QUuid &id)
{
    return QStringLiteral("\"%1\" (%2)").arg(name, UuidText::format(id));
}

// The application's own writes (a run's output beside its input, above all) must not fire a
// trigger again; what someone else changes afterwards no longer matches and fires.
bool isOwnWrite(const WatchedFolderEventInfo &event)
{
    // A folder removed and made again at once may get back the identity and times of the one this
    // process made: once it was seen removed, what is there is someone else's.
    if (event.flags & (WatchedFolderEventFlags::itemRemoved | WatchedFolderEventFlags::itemRenamed))
        WrittenFiles::forgetFolderAt(event.path);
    if (WrittenFiles::isOwnWrite(event.path))
        return true;
    // A temporary of a replacing write, renamed onto the file it replaced.
    return !event.renamedTo.isEmpty() && !QFileInfo::exists(event.path) &&
           WrittenFiles::isOwnWrite(event.renamedTo);
}

} // namespace

WatchedFolderService::WatchedFolderService(TriggerRepository triggerRepo, PromptRepository promptRepo,
                                           SettingsService &settings, TriggerRunStarter &execution,
                                           PromptSaveWriter &promptSaves,
                                           FolderEventStreamFactory streamFactory,
                                           const MonotonicClock &clock, QObject *parent)
    : QObject(parent), m_triggerRepo(std::move(triggerRepo)), m_promptRepo(std::move(promptRepo)),
      m_settings(settings), m_execution(execution), m_streamFactory(std::move(streamFactory)), m_clock(clock),
      m_promptSaves(promptSaves)
{
}

WatchedFolderService::~WatchedFolderService()
{
    stopAllStreams();
}

void WatchedFolderService::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    Q_EMIT isRunningChanged(running);
}

// Does nothing while running. After a reload that found automation off, or no stream to start, the
// service is still not running, so a later start() tries again; the file of kept events is read at
// most once.
void WatchedFolderService::start()
{
    if (m_isRunning)
        return;
    reload();
    offerKeptEvents();
}

// The previous center is disconnected first, so a click on its old notifications no longer reaches
// this service. The offer of kept events is made during start(), so the center must be set by then
// for the user to see it.
void WatchedFolderService::setNotificationCenter(UserNotificationCenter *center)
{
    if (m_notificationCenter)
        disconnect(m_notificationCenter, nullptr, this, nullptr);
    m_notificationCenter = center;
    if (!center)
        return;
    // A click on the offer, or on its button.
    connect(center, &UserNotificationCenter::responseReceived, this,
            [this](const QString &identifier, const QString &, const QMap<QString, QString> &) {
                if (identifier == heldEventsNotificationIdentifier())
                    processKeptEvents();
            });
}

// Counts files of triggers that have a lock retry delay, the mark of a failed lock write. With 3
// files held for one trigger and 5 in the quiet period of another that has no such delay, the
// result is 3.
qsizetype WatchedFolderService::heldEventCount() const
{
    qsizetype count = 0;
    for (auto held = m_lockRetryDelays.cbegin(); held != m_lockRetryDelays.cend(); ++held) {
        if (const auto batch = m_pendingFireEvents.constFind(held.key()); batch != m_pendingFireEvents.cend())
            count += batch->events.size();
    }
    return count;
}

// Must run before stop() or reload(), which clear both the retry delays and the batches read here.
// With nothing held it returns without touching the file.
void WatchedFolderService::keepHeldEventsForNextStart() const
{
    if (m_heldEventsFile.isEmpty())
        return;
    QJsonArray events;
    for (auto held = m_lockRetryDelays.cbegin(); held != m_lockRetryDelays.cend(); ++held) {
        const auto batch = m_pendingFireEvents.constFind(held.key());
        if (batch == m_pendingFireEvents.cend())
            continue;
        for (const PendingWatchedFolderEvent &event : batch->events) {
            QJsonArray kinds;
            for (const WatchedFolderEvent kind : allCases<WatchedFolderEvent>()) {
                if (event.matchedEvents.contains(kind))
                    kinds.append(rawValue(kind));
            }
            events.append(QJsonObject{{QStringLiteral("trigger"), UuidText::format(held.key())},
                                      {QStringLiteral("path"), event.path},
                                      {QStringLiteral("events"), kinds}});
        }
    }
    if (events.isEmpty())
        return;
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("events"), events}})
            .toJson(QJsonDocument::Compact);
    // Usually on the disk that is full, so it may well fail too.
    const Expected<void, QString> written =
        PrivateFileReplacement::writeInPrivateFolder(m_heldEventsFile, bytes);
    if (!written) {
        AppLog::fault(AppLog::triggers(),
                      "%1 folder events that could not be stored are lost: %2 could not be written: %3",
                      QString::number(events.size()), m_heldEventsFile, written.error());
        return;
    }
    AppLog::info(AppLog::triggers(),
                 "%1 folder events that could not be stored are kept in %2 for the next start",
                 QString::number(events.size()), m_heldEventsFile);
}

// Reads the file of the last quit into m_keptEvents and asks the user about them; nothing fires
// until processKeptEvents(). A missing file ends it quietly, an unreadable one is left in place,
// and one that was read or is too long is removed before its content is used.
void WatchedFolderService::offerKeptEvents()
{
    if (m_keptEventsRead || m_heldEventsFile.isEmpty())
        return;
    m_keptEventsRead = true;
    // A few paths; anything much larger was not written by us.
    constexpr qint64 longestFile = 8 * 1024 * 1024;
    // Read without waiting on a fifo or following a link put in its place: this runs at start, on
    // the GUI thread.
    const Expected<std::optional<QByteArray>, QString> read =
        RegularFileReading::read(m_heldEventsFile, longestFile);
    const QFileInfo place(m_heldEventsFile);
    // isFile() follows links, hence the separate link test: a link to a large file counts as
    // unreadable and is left alone, while a regular file above 8,388,608 bytes is removed and
    // reported.
    const bool tooLong = !read && place.isFile() && !place.isSymLink() && place.size() > longestFile;
    if (!read && !tooLong) {
        // Not a file a quit wrote: left where it is, untouched.
        AppLog::error(AppLog::triggers(), "The folder events kept at the last quit were not read from %1: %2",
                      m_heldEventsFile, read.error());
        return;
    }
    if (read && !*read)
        return;
    const QByteArray bytes = tooLong ? QByteArray() : **read;
    // Offered once, whatever it held.
    QFile::remove(m_heldEventsFile);
    if (tooLong) {
        AppLog::error(AppLog::triggers(),
                      "The folder events kept at the last quit were not read: %1 was larger than 8 MiB and "
                      "was removed",
                      m_heldEventsFile);
        if (m_notificationCenter) {
            UserNotificationRequest request;
            request.identifier = heldEventsUnreadNotificationIdentifier();
            request.title = QStringLiteral("Folder Events Not Processed");
            request.body = QStringLiteral("The files from watched folders that were not processed before the "
                                          "last quit cannot be offered: the list that kept them was larger "
                                          "than 8 MiB and was removed.");
            request.categoryIdentifier = QStringLiteral("heldFolderEvents");
            m_notificationCenter->add(request);
        }
        return;
    }
    const QJsonArray events =
        QJsonDocument::fromJson(bytes).object().value(QStringLiteral("events")).toArray();
    for (const QJsonValue &value : events) {
        const QJsonObject object = value.toObject();
        const std::optional<QUuid> trigger =
            UuidText::parse(object.value(QStringLiteral("trigger")).toString());
        const QString path = object.value(QStringLiteral("path")).toString();
        QSet<WatchedFolderEvent> kinds;
        for (const QJsonValue &kind : object.value(QStringLiteral("events")).toArray()) {
            if (const auto parsed = fromRawValue<WatchedFolderEvent>(kind.toString()))
                kinds.insert(*parsed);
        }
        if (trigger && !path.isEmpty() && !kinds.isEmpty())
            m_keptEvents.append(KeptEvent{*trigger, PendingWatchedFolderEvent{path, kinds}});
    }
    if (const qsizetype gone = leaveOutGoneFiles(m_keptEvents); gone > 0)
        AppLog::info(AppLog::triggers(),
                     "%1 folder events kept at the last quit are left out: their files are gone",
                     QString::number(gone));
    if (m_keptEvents.isEmpty())
        return;
    AppLog::info(AppLog::triggers(), "%1 folder events kept at the last quit wait to be processed",
                 QString::number(m_keptEvents.size()));
    if (!m_notificationCenter)
        return;
    const qsizetype count = m_keptEvents.size();
    UserNotificationRequest request;
    request.identifier = heldEventsNotificationIdentifier();
    request.title = QStringLiteral("Folder Events Not Processed");
    request.body = count == 1 ? QStringLiteral("1 file from a watched folder was not processed before the "
                                               "last quit, as the library could not be saved then. "
                                               "Process it now?")
                              : QStringLiteral("%1 files from watched folders were not processed before the "
                                               "last quit, as the library could not be saved then. "
                                               "Process them now?")
                                    .arg(count);
    request.categoryIdentifier = QStringLiteral("heldFolderEvents");
    request.actions = {
        UserNotificationAction{QStringLiteral("process"),
                               count == 1 ? QStringLiteral("Process It") : QStringLiteral("Process Them")}};
    m_notificationCenter->add(request);
}

// Removes in place and returns how many went. An event that was both an update and a deletion
// stays although its file is gone, as one deletion among the kinds is enough.
qsizetype WatchedFolderService::leaveOutGoneFiles(QList<KeptEvent> &events)
{
    // A deleted file's event needs no file; any other would only start a run that finds none.
    return events.removeIf([](const KeptEvent &entry) {
        return !entry.event.matchedEvents.contains(WatchedFolderEvent::fileDeleted) &&
               !QFileInfo::exists(entry.event.path);
    });
}

void WatchedFolderService::processKeptEvents()
{
    // Taken out of the member first, so a second click finds an empty list and cannot fire the
    // same files twice.
    QList<KeptEvent> kept = std::exchange(m_keptEvents, {});
    // Files may have gone since the offer was made.
    if (const qsizetype gone = leaveOutGoneFiles(kept); gone > 0)
        AppLog::info(AppLog::triggers(),
                     "%1 folder events kept at the last quit are left out: their files are gone",
                     QString::number(gone));
    if (kept.isEmpty())
        return;
    // Only into a folder that is watched for the same trigger now: the file is ours, but what it
    // names still goes no further than the trigger's own folder.
    QHash<QUuid, QList<PendingWatchedFolderEvent>> byTrigger;
    qsizetype left = 0;
    for (const KeptEvent &entry : kept) {
        const auto stream = m_streams.constFind(entry.triggerID);
        const QString folder = stream == m_streams.cend()
                                   ? QString()
                                   : QDir::cleanPath(UserAccount::expandTilde((*stream)->path()));
        // Cleaned before the comparison, so that ".." cannot lead out of the folder:
        // /in/../other/a.txt becomes /other/a.txt and is not under /in/.
        const QString path = QDir::cleanPath(entry.event.path);
        // The slash makes it a whole-component match: /data/in accepts /data/in/a.txt but not
        // /data/in2/a.txt. A watched root already ends in one, and a second would match nothing.
        if (folder.isEmpty() || !acceptsWorkOf(m_configurationGeneration) ||
            !path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/')) {
            ++left;
            continue;
        }
        byTrigger[entry.triggerID].append(entry.event);
    }
    for (auto trigger = byTrigger.cbegin(); trigger != byTrigger.cend(); ++trigger) {
        // Merged into whatever the trigger is collecting; the zero delay then replaces its running
        // quiet period, so both fire together.
        m_pendingFireEvents[trigger.key()].append(trigger.value());
        scheduleFire(trigger.key(), m_configurationGeneration, 0);
    }
    if (left > 0)
        AppLog::info(AppLog::triggers(),
                     "%1 folder events kept at the last quit were not processed: their trigger is off, gone "
                     "or watches another folder now",
                     QString::number(left));
}

// The generation goes up first, so reports still queued and firings between two turns are turned
// away.
void WatchedFolderService::stop()
{
    ++m_configurationGeneration;
    stopAllStreams();
    cancelPendingFires();
    clearWatchProblems();
    setRunning(false);
}

// Rebuilds the streams from the library and settings, throwing away collected events and recorded
// problems. Start times and limit counts survive for triggers still enabled, so saving an
// unrelated change does not give a trigger a fresh minute of runs.
void WatchedFolderService::reload()
{
    // Read now for the last line: a service already running stays so when no stream starts this
    // time, whereas a first start without a stream leaves it off.
    const bool wasRunning = m_isRunning;
    const quint64 generation = ++m_configurationGeneration;
    stopAllStreams();
    cancelPendingFires();
    clearWatchProblems();

    if (!m_settings.settings().automationEnabled) {
        setRunning(false);
        return;
    }

    QList<Trigger> triggers;
    if (auto fetched = m_triggerRepo.fetchAllTriggers())
        triggers = std::move(*fetched);
    else
        AppLog::error(AppLog::triggers(), "Failed to load triggers: %1", fetched.error().description());
    triggers.removeIf([](const Trigger &trigger) { return !trigger.enabled; });

    QSet<QUuid> enabledIDs;
    for (const Trigger &trigger : triggers)
        enabledIDs.insert(trigger.id);
    m_recentTriggerStartTimes.removeIf([&](const std::pair<const QUuid &, QList<QDateTime> &> &entry) {
        return !enabledIDs.contains(entry.first);
    });
    m_runLimitDrops.removeIf([&](const std::pair<const QUuid &, RunLimitDrops &> &entry) {
        return !enabledIDs.contains(entry.first);
    });

    const QPointer<WatchedFolderService> self(this);
    for (const Trigger &trigger : std::as_const(triggers)) {
        if (!trigger.watchedFolder || trigger.watchedFolder->folderPath.isEmpty())
            continue;
        const WatchedFolderConfig config = *trigger.watchedFolder;
        auto onEvents = [self, trigger, config, generation](const QList<WatchedFolderEventInfo> &events) {
            if (self)
                self->handleEvents(events, trigger, config, generation);
        };
        // Told later, never from inside the stream: a listener may reload the service.
        auto onProblem = [self, id = trigger.id, name = trigger.name, folder = config.folderPath, generation](
                             FolderWatchProblem problem, const QString &message, const QString &linkTarget) {
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, id, name, folder, problem, message, linkTarget, generation] {
                    if (self)
                        self->reportWatchProblem(id, name, folder, problem, message, linkTarget, generation);
                },
                Qt::QueuedConnection);
        };
        std::shared_ptr<FolderEventStream> stream =
            m_streamFactory(config.folderPath, config.recursive, std::move(onEvents), std::move(onProblem));
        if (!stream)
            continue;
        stream->setRecoveryCallback([self, id = trigger.id, name = trigger.name, generation] {
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, id, name, generation] {
                    if (self)
                        self->watchRecovered(id, name, generation);
                },
                Qt::QueuedConnection);
        });
        // A stream that could not start is let go at the end of this pass. The problem it reported
        // from inside start() still arrives, as the queued call is aimed at the service, not at
        // the stream.
        if (stream->start())
            m_streams.insert(trigger.id, std::move(stream));
    }

    setRunning(wasRunning || !m_streams.isEmpty());
}

void WatchedFolderService::stopAllStreams()
{
    const auto streams = std::exchange(m_streams, {});
    for (const auto &stream : streams)
        stream->stop();
}

// Scheduled callbacks are not cancelled themselves: without an entry in m_pendingFires they no
// longer find their number and do nothing. Forgetting the retry delays makes the next failed lock
// write start from the first pause again.
void WatchedFolderService::cancelPendingFires()
{
    m_pendingFires.clear();
    m_pendingFireEvents.clear();
    m_lockRetryDelays.clear();
}

// The gate that event lists, kept events and firings pass. The setting is read live, so switching
// automation off stops a firing at its next check, even before reload() is called.
bool WatchedFolderService::acceptsWorkOf(quint64 generation) const
{
    return generation == m_configurationGeneration && m_isRunning && m_settings.settings().automationEnabled;
}

void WatchedFolderService::clearWatchProblems()
{
    m_reportedProblems.clear();
    // Ids are copied and the map emptied before the signals, so a listener that asks
    // watchProblems() gets the cleared state. With the reported keys gone too, a problem that
    // persists is announced again after a reload.
    const QList<QUuid> affected = m_watchProblems.keys();
    m_watchProblems.clear();
    for (const QUuid &id : affected)
        Q_EMIT triggerStateChanged(id);
}

// Runs after the stream's own call has returned, so a report may be older than the current
// configuration and is then dropped. Each kind is announced once per trigger until recovery or
// reload: ten overflows in a row give one log line and one notification.
void WatchedFolderService::reportWatchProblem(const QUuid &triggerID, const QString &triggerName,
                                              const QString &folder, FolderWatchProblem problem,
                                              const QString &message, const QString &linkTarget,
                                              quint64 generation)
{
    if (generation != m_configurationGeneration)
        return;
    const QPair<QUuid, int> key(triggerID, int(problem));
    if (m_reportedProblems.contains(key))
        return;
    m_reportedProblems.insert(key);
    m_watchProblems[triggerID].append(problem);
    AppLog::error(AppLog::triggers(), "Trigger %1: %2", triggerLabel(triggerName, triggerID), message);
    Q_EMIT watchProblemOccurred(triggerID, problem);
    Q_EMIT triggerStateChanged(triggerID);
    if (!m_notificationCenter)
        return;
    UserNotificationRequest request;
    request.identifier = watchProblemNotificationIdentifier(triggerID, problem);
    request.title = triggerName;
    request.body = watchProblemMessage(triggerName, folder, problem, linkTarget);
    request.categoryIdentifier = QStringLiteral("triggerWatchProblem");
    m_notificationCenter->add(request);
}

// Forgets the trigger's reported kinds as well, so that the same folder vanishing a second time is
// announced again. Without a recorded problem there is no signal and no log line.
void WatchedFolderService::watchRecovered(const QUuid &triggerID, const QString &triggerName,
                                          quint64 generation)
{
    if (generation != m_configurationGeneration)
        return;
    m_reportedProblems.removeIf([&](const QPair<QUuid, int> &key) { return key.first == triggerID; });
    if (!m_watchProblems.remove(triggerID))
        return;
    AppLog::info(AppLog::triggers(), "Trigger %1: its folder is watched again",
                 triggerLabel(triggerName, triggerID));
    Q_EMIT triggerStateChanged(triggerID);
}

QList<FolderWatchProblem> WatchedFolderService::watchProblems(const QUuid &triggerID) const
{
    return m_watchProblems.value(triggerID);
}

QString WatchedFolderService::watchProblemMessage(const QString &triggerName, const QString &folder,
                                                  FolderWatchProblem problem, const QString &linkTarget)
{
    switch (problem) {
    case FolderWatchProblem::folderRemoved:
        return QStringLiteral("The folder %1 of trigger \u201C%2\u201D was deleted or moved. Files are "
                              "processed again once the folder is back.")
            .arg(folder, triggerName);
    case FolderWatchProblem::folderIsLink:
        // The target is whatever someone wrote into the link: a line break or a direction mark in
        // it must not make the text say something else.
        if (linkTarget.isEmpty())
            return QStringLiteral(
                       "The folder %1 of trigger \u201C%2\u201D was replaced by a symbolic link, which "
                       "is not followed, so no files are processed. Put a folder back at %1, or choose "
                       "the folder the link points to in the trigger.")
                .arg(folder, triggerName);
        return QStringLiteral(
                   "The folder %1 of trigger \u201C%2\u201D was replaced by a symbolic link to %3, which "
                   "is not followed, so no files are processed. Put a folder back at %1, or choose %3 "
                   "in the trigger.")
            .arg(folder, triggerName, AppLog::escapedControls(linkTarget));
    case FolderWatchProblem::watchLimitReached:
        return QStringLiteral("Trigger \u201C%1\u201D cannot watch every folder in %2: the system's limit "
                              "of watched folders is reached. Changes in some folders are not seen.")
            .arg(triggerName, folder);
    case FolderWatchProblem::queueOverflowed:
        return QStringLiteral("Trigger \u201C%1\u201D missed changes in %2: too many came at once. Files "
                              "changed then were not processed.")
            .arg(triggerName, folder);
    }
    return QString();
}

QString WatchedFolderService::watchProblemNotificationIdentifier(const QUuid &triggerID,
                                                                 FolderWatchProblem problem)
{
    return QStringLiteral("trigger-watch-%1-%2").arg(int(problem)).arg(UuidText::format(triggerID));
}

// Reduces the gathered flags to one kind, the first test that matches deciding: a new file that
// was also written, 0x1100, counts as added, and 0x1200 as deleted. No known flag gives the empty
// set, which handleEvents() passes over.
QSet<WatchedFolderEvent> WatchedFolderService::classifyEvent(const QString &path, quint32 flags)
{
    using namespace WatchedFolderEventFlags;
    constexpr quint32 changedMask = itemAttributesChanged | itemModified;
    if (flags & itemRemoved)
        return {WatchedFolderEvent::fileDeleted};
    // A rename flag does not say whether the file came or went, so the disk is asked: a path that
    // exists now has arrived, one that is missing has left.
    if (flags & itemRenamed)
        return {QFileInfo::exists(path) ? WatchedFolderEvent::fileAdded : WatchedFolderEvent::fileDeleted};
    if (flags & itemCreated)
        return {WatchedFolderEvent::fileAdded};
    if (flags & changedMask)
        return {WatchedFolderEvent::fileUpdated};
    return {};
}

// Filters one delivery down to what the trigger asks for and adds it to the batch. Own writes are
// tested first, as that test also makes WrittenFiles forget removed folders, even for kinds the
// trigger does not allow.
void WatchedFolderService::handleEvents(const QList<WatchedFolderEventInfo> &events, const Trigger &trigger,
                                        const WatchedFolderConfig &config, quint64 generation)
{
    if (!acceptsWorkOf(generation))
        return;
    const QSet<WatchedFolderEvent> allowed(config.allowedEvents.cbegin(), config.allowedEvents.cend());
    if (allowed.isEmpty())
        return;

    QList<PendingWatchedFolderEvent> kept;
    for (const WatchedFolderEventInfo &event : events) {
        if (isOwnWrite(event))
            continue;
        const QSet<WatchedFolderEvent> kinds = classifyEvent(event.path, event.flags);
        if (!kinds.intersects(allowed))
            continue;
        if (!config.matches(event.path, kinds))
            continue;
        kept.append(PendingWatchedFolderEvent{event.path, kinds});
    }
    // A list that keeps nothing leaves the quiet period running as it was.
    if (kept.isEmpty())
        return;

    const QUuid triggerID = trigger.id;
    m_pendingFireEvents[triggerID].append(kept);

    // Each delivery that kept something restarts the quiet period. With debounceMs 2000, events at
    // 0 and 1500 ms fire together at 3500 ms. A lock retry still waiting is replaced in the same
    // way, its files being in this batch already.
    scheduleFire(triggerID, generation, config.debounceMs);
}

// Gives the firing a new number and makes it the trigger's current one. Callbacks scheduled
// earlier still run, but find another number and do nothing, so only the last one fires.
void WatchedFolderService::scheduleFire(const QUuid &triggerID, quint64 generation, qint64 delayMs)
{
    const quint64 scheduled = ++m_lastScheduledFire;
    m_pendingFires.insert(triggerID, scheduled);
    auto fireIfLatest = [this, triggerID, generation, scheduled] {
        if (m_pendingFires.value(triggerID) == scheduled)
            fire(triggerID, generation);
    };
    if (delayMs <= 0)
        QMetaObject::invokeMethod(this, fireIfLatest, Qt::QueuedConnection);
    else
        m_clock.callAt(m_clock.monotonicMilliseconds() + delayMs, this, fireIfLatest);
}

// Reads the trigger from the library again, since it may have changed during the quiet period. No
// value means it cannot be read, is gone, disabled or without a folder; a prompt that cannot be
// read is skipped and the others still run.
std::optional<WatchedFolderService::FireContext>
WatchedFolderService::loadFireContext(const QUuid &triggerID) const
{
    auto fetched = m_triggerRepo.fetchTrigger(triggerID);
    if (!fetched || !fetched->has_value())
        return std::nullopt;
    const Trigger &trigger = **fetched;
    if (!trigger.enabled || !trigger.watchedFolder || trigger.watchedFolder->folderPath.isEmpty())
        return std::nullopt;

    FireContext context{trigger, *trigger.watchedFolder, {}};
    for (const QUuid &promptID : Trigger::uniquePromptIDs(trigger.promptIDs)) {
        auto prompt = m_promptRepo.fetchPrompt(promptID);
        if (!prompt || !prompt->has_value())
            continue;
        // A prompt that asks for its profile at run time has nobody to ask here.
        if ((*prompt)->aiProfileMode != AIProfileMode::fixed)
            continue;
        context.prompts.append(**prompt);
    }
    return context;
}

// Counts files started within the last 60 seconds, dropping older entries as it goes. With a limit
// of 5 and 3 recent starts, 2 are left. A limit of 0 or less counts as 1, and the result does not
// go below 0, even if the limit was lowered meanwhile.
qint64 WatchedFolderService::runsLeftThisMinute(const QUuid &triggerID, const WatchedFolderConfig &config,
                                                const QDateTime &time)
{
    const QDateTime cutoff = time.addSecs(-60);
    QList<QDateTime> &starts = m_recentTriggerStartTimes[triggerID];
    starts.removeIf([&](const QDateTime &start) { return start < cutoff; });
    return std::max<qint64>(std::max<qint64>(config.maxRunsPerMinute, 1) - starts.size(), 0);
}

qint64 WatchedFolderService::lockLifetimeMilliseconds(const WatchedFolderConfig &config)
{
    return std::max(config.cooldownMs, minimumLockLifetimeMilliseconds);
}

// One firing of a trigger's collected events, carried across the event loop turns it yields.
struct WatchedFolderService::Firing {
    // The locks claimed for the rest of the batch in one write, at `takenAt`.
    struct Plan {
        QDateTime takenAt;
        // Indexes into batch.events. This list, paths and claims run in parallel: position k is
        // the same file in each, which releaseFrom() and continueFiring() rely on.
        QList<qsizetype> candidates;
        QStringList paths;
        QList<TriggerRepository::FireLockClaim> claims;
    };

    // The parameters batch and context are moved from, so prompts, lifetime and label read
    // this->context. That needs context declared before them, as members are built in declaration
    // order.
    Firing(QUuid triggerID, quint64 generation, OrderedWatchedFolderEventBatch batch, FireContext context,
           TriggerRepository locks)
        : triggerID(triggerID), generation(generation), batch(std::move(batch)), context(std::move(context)),
          prompts(this->context.prompts), lockLifetime(lockLifetimeMilliseconds(this->context.config)),
          label(triggerLabel(this->context.trigger.name, triggerID)), locks(std::move(locks))
    {
    }
    // A copy would give back the same locks a second time when destroyed.
    Q_DISABLE_COPY_MOVE(Firing)

    QUuid triggerID;
    quint64 generation = 0;
    OrderedWatchedFolderEventBatch batch;
    FireContext context;
    // Read when the firing began; nothing changes them until a question runs a nested event loop.
    QList<Prompt> prompts;
    // What the run starts read once for the whole firing.
    RunStartReads reads;
    qint64 lockLifetime = 0;
    QString label;
    // A copy: the locks outlive the service when a question's nested event loop ends it.
    TriggerRepository locks;
    // The first event not yet planned, the plan in force and the candidate to go on with.
    qsizetype next = 0;
    std::optional<Plan> plan;
    qsizetype step = 0;

    // A firing dropped between its turns (the service went away) gives back what it had not
    // started.
    ~Firing() { releaseFrom(step); }

    // A file whose runs never start keeps no lock: gives back the plan's locks from `fromCandidate`
    // on, and drops the plan.
    void releaseFrom(qsizetype fromCandidate)
    {
        if (!plan)
            return;
        QStringList unstarted;
        // Claims marked held were refused by a lock already there and are left alone. For taken,
        // held, taken, notTried and a start at 1, only the path at 2 is given back.
        for (qsizetype k = fromCandidate; k < plan->candidates.size(); ++k) {
            if (plan->claims.at(k) == TriggerRepository::FireLockClaim::taken)
                unstarted.append(plan->paths.at(k));
        }
        if (auto released = locks.releaseFireLocks(triggerID, unstarted, plan->takenAt); !released)
            AppLog::error(AppLog::triggers(),
                          "Trigger %1: the fire locks of %2 files could not be given back: %3", label,
                          QString::number(unstarted.size()), released.error().description());
        plan.reset();
    }
};

void WatchedFolderService::fire(QUuid triggerID, quint64 generation)
{
    // A prompt whose edit is still being stored would run as the library held it before: the
    // firing waits for the saves handed over so far (once; saves made meanwhile do not hold it).
    if (m_promptSaves.isBusy()) {
        // Batch and number stay in place during the wait, so events arriving now join this firing.
        // Saves that failed do not stop it: the callback ignores them, and the runs use the
        // prompts the library has.
        m_promptSaves.whenEveryStored(this,
                                      [this, triggerID, generation](const PromptSaveWriter::FailedSaves &) {
                                          fireAfterSaves(triggerID, generation);
                                      });
        return;
    }
    fireAfterSaves(triggerID, generation);
}

// Takes the batch out before any check, so events of an outdated configuration, a disabled trigger
// or one without usable prompts are dropped here, not kept. No lock has been claimed by then.
void WatchedFolderService::fireAfterSaves(QUuid triggerID, quint64 generation)
{
    // Also disarms a callback scheduled while the saves were awaited; its events are in the batch
    // taken below.
    m_pendingFires.remove(triggerID);
    OrderedWatchedFolderEventBatch batch = m_pendingFireEvents.take(triggerID);
    if (!acceptsWorkOf(generation) || batch.events.isEmpty())
        return;
    std::optional<FireContext> context = loadFireContext(triggerID);
    if (!context || context->prompts.isEmpty())
        return;
    continueFiring(std::make_shared<Firing>(triggerID, generation, std::move(batch), std::move(*context),
                                            m_triggerRepo));
}

// Puts the unstarted rest back as the trigger's pending batch and schedules another try. The entry
// it leaves in m_lockRetryDelays is what marks the files as held for heldEventCount() and
// keepHeldEventsForNextStart().
void WatchedFolderService::keepUnlockedEvents(Firing &firing, const QString &reason)
{
    // The events from the first one not yet started on wait for the next attempt, ahead of any
    // that arrived meanwhile; the pause grows while the library stays unwritable.
    OrderedWatchedFolderEventBatch kept;
    kept.append(firing.batch.events.mid(firing.next));
    if (const auto later = m_pendingFireEvents.constFind(firing.triggerID);
        later != m_pendingFireEvents.cend())
        kept.append(later->events);
    m_pendingFireEvents.insert(firing.triggerID, kept);
    // A first failure finds a new entry of 0 and gets the first pause; each further one doubles it
    // up to the last: first, 2 x first, 4 x first and so on.
    qint64 &delay = m_lockRetryDelays[firing.triggerID];
    delay = delay == 0 ? firstLockRetryDelayMs : std::min(delay * 2, lastLockRetryDelayMs);
    AppLog::error(AppLog::triggers(),
                  "Trigger %1: the fire locks of %2 files could not be taken: %3. The files are kept and "
                  "tried again in %4 s",
                  firing.label, QString::number(kept.events.size()), reason, QString::number(delay / 1000));
    scheduleFire(firing.triggerID, firing.generation, delay);
}

// Claims locks from firing.next to the end of the batch. False ends the firing, either because no
// file is left or because the claims could not be stored; in the second case the events are
// already back in the pending batch.
bool WatchedFolderService::planFiring(Firing &firing)
{
    // The locks of the rest of the batch are taken in one write; a question's nested event loop or
    // a file that became our own write has the rest planned again, as things are then.
    const QDateTime now = m_clock.now();
    Firing::Plan plan;
    plan.takenAt = now;
    for (qsizetype index = firing.next; index < firing.batch.events.size(); ++index) {
        // Written by a run during the quiet period.
        if (WrittenFiles::isOwnWrite(firing.batch.events.at(index).path))
            continue;
        plan.candidates.append(index);
        plan.paths.append(firing.batch.events.at(index).path);
    }
    if (plan.candidates.isEmpty())
        return false;
    // The limit comes before each lock, so that an event a held lock refuses uses none of it and an
    // event the limit refuses takes no lock and can fire later.
    auto claims =
        firing.locks.acquireFireLocks(firing.triggerID, plan.paths, firing.lockLifetime, now,
                                      runsLeftThisMinute(firing.triggerID, firing.context.config, now));
    if (!claims) {
        keepUnlockedEvents(firing, claims.error().description());
        return false;
    }
    m_lockRetryDelays.remove(firing.triggerID);
    plan.claims = std::move(*claims);
    firing.plan = std::move(plan);
    firing.step = 0;
    return true;
}

// Works through the plan until a file's runs have started, then returns and is called again by a
// timer. Outdated work gives back the locks not used; a finished plan ends the firing, as a plan
// reaches to the end of the batch.
void WatchedFolderService::continueFiring(const std::shared_ptr<Firing> &shared)
{
    Firing &firing = *shared;
    if (!acceptsWorkOf(firing.generation)) {
        firing.releaseFrom(firing.step);
        return;
    }
    // A burst yields to the event loop after each file whose runs started, so that the window waits
    // at most one file's starts to answer (a second launch's hand-over above all). The plan's locks
    // stay claimed meanwhile.
    //
    // Starting a run may ask the user in a nested event loop, in which anything may happen to this
    // service: nothing below refers into its state across that call, and the firing ends when the
    // service is gone or its configuration has changed.
    const QPointer<WatchedFolderService> alive(this);
    while (firing.plan || planFiring(firing)) {
        // Refers into firing.plan, which releaseFrom() and reset() destroy. The values needed
        // afterwards are copied out first, and each such call is followed by a return or a new
        // pass of the loop.
        const Firing::Plan &plan = *firing.plan;
        if (firing.step >= plan.candidates.size()) {
            firing.plan.reset();
            return;
        }
        const qsizetype k = firing.step;
        const qsizetype index = plan.candidates.at(k);
        const TriggerRepository::FireLockClaim claim = plan.claims.at(k);
        if (claim == TriggerRepository::FireLockClaim::notTried) {
            // The limit guards the user's spending: the rest of the batch is dropped, and the user
            // told.
            const qint64 limit = std::max<qint64>(firing.context.config.maxRunsPerMinute, 1);
            // Everything from here to the end: at index 7 of 10 events, 3 are dropped.
            const qint64 dropped = firing.batch.events.size() - index;
            AppLog::info(AppLog::triggers(),
                         "Trigger %1 reached its limit of %2 runs per minute; %3 file events were dropped",
                         firing.label, QString::number(limit), QString::number(dropped));
            noteRunLimitDrop(firing.context.trigger, limit, dropped, plan.takenAt);
            firing.plan.reset();
            return;
        }
        // Moved on before the runs start, so that a firing dropped later keeps this file's lock
        // and gives back just the following ones.
        ++firing.step;
        if (claim == TriggerRepository::FireLockClaim::held)
            continue;
        const PendingWatchedFolderEvent &event = firing.batch.events.at(index);
        // Written by a run since the locks were taken (runs write on other threads too): its place
        // in the limit goes to the files after it.
        if (WrittenFiles::isOwnWrite(event.path)) {
            // From k on, as this file starts nothing either. The next pass plans the files after
            // it with a fresh time and count.
            firing.releaseFrom(k);
            firing.next = index + 1;
            continue;
        }
        // Counted once per file, however many prompts follow, and before they start, so a limit
        // check from inside a question's event loop includes it.
        m_recentTriggerStartTimes[firing.triggerID].append(plan.takenAt);

        const EventInput input =
            eventInputText(event.path, event.matchedEvents,
                           QDir::cleanPath(UserAccount::expandTilde(firing.context.config.folderPath)));
        bool asked = false;
        for (qsizetype p = 0; p < firing.prompts.size(); ++p) {
            const TriggerRunStarter::Question question = m_execution.startTriggeredRuns(
                firing.prompts.at(p), input.text, input.inputs, firing.context.trigger.id,
                firing.context.trigger.name, firing.reads);
            // alive is tested first, as acceptsWorkOf() would read a destroyed service. Prompts
            // not yet started for this file are skipped, but its lock stays; the locks after it go
            // back.
            if (!alive || !acceptsWorkOf(firing.generation)) {
                firing.releaseFrom(k + 1);
                return;
            }
            // The prompts as they are after the question, not as they were before it.
            if (question == TriggerRunStarter::Question::asked) {
                asked = true;
                // Replaces the list this loop walks, which works because rereadPrompts() returns
                // as many prompts in the same order, so p still points to the same place.
                firing.prompts = rereadPrompts(firing.prompts);
            }
        }
        if (asked) {
            firing.releaseFrom(k + 1);
            firing.next = index + 1;
            continue;
        }
        if (firing.step < plan.candidates.size()) {
            // The callback owns a share of the firing. If the service goes before the timer runs,
            // the callback goes with it and the firing's destructor gives back the rest.
            QTimer::singleShot(0, this, [this, shared] { continueFiring(shared); });
            return;
        }
    }
}

// Returns one prompt for each given one: a prompt deleted or unreadable by now stays in its old
// form rather than leaving a gap, since the caller keeps its position in the list.
QList<Prompt> WatchedFolderService::rereadPrompts(const QList<Prompt> &prompts) const
{
    QList<Prompt> current;
    current.reserve(prompts.size());
    for (const Prompt &prompt : prompts) {
        auto reread = m_promptRepo.fetchPrompt(prompt.id);
        current.append(reread && reread->has_value() ? **reread : prompt);
    }
    return current;
}

// Adds up the drops of one minute, counted from the first of them. 3 files at 12:00:00 and 2 at
// 12:00:40 give 5; a drop at 12:01:00 starts again from 0. A clock set back before the first drop
// also starts a new minute.
void WatchedFolderService::noteRunLimitDrop(const Trigger &trigger, qint64 limit, qint64 files,
                                            const QDateTime &now)
{
    RunLimitDrops &drops = m_runLimitDrops[trigger.id];
    const bool newMinute = !drops.firstDroppedAt.isValid() || now < drops.firstDroppedAt ||
                           drops.firstDroppedAt.msecsTo(now) >= 60'000;
    if (newMinute)
        drops = RunLimitDrops{0, now, now};
    drops.files += files;
    drops.lastDroppedAt = now;
    // Copied before the signal, as a listener may reload the service, which can remove the entry
    // that drops refers to.
    const qint64 total = drops.files;
    Q_EMIT triggerStateChanged(trigger.id);
    if (!m_notificationCenter)
        return;
    // One notification per trigger and minute: a later drop within the minute updates its count.
    UserNotificationRequest request;
    request.identifier = runLimitNotificationIdentifier(trigger.id);
    request.title = trigger.name;
    request.body = runLimitMessage(trigger.name, limit, total);
    request.categoryIdentifier = QStringLiteral("triggerLimit");
    m_notificationCenter->add(request);
}

// The count is worded first, so one file reads as "1 file was" and four as "4 files were". The
// outer arg() then fills its three places in one pass, leaving a %2 in the trigger name alone.
QString WatchedFolderService::runLimitMessage(const QString &triggerName, qint64 limit, qint64 files)
{
    const QString unprocessed = files == 1 ? QStringLiteral("1 file was not processed.")
                                           : QStringLiteral("%1 files were not processed.").arg(files);
    return QStringLiteral("Trigger \u201C%1\u201D reached its limit of %2 runs per minute; %3")
        .arg(triggerName, QString::number(limit), unprocessed);
}

QString WatchedFolderService::runLimitNotificationIdentifier(const QUuid &triggerID)
{
    return QStringLiteral("trigger-limit-") + UuidText::format(triggerID);
}

// The entry stays after its minute has passed, until a later drop starts it anew or a reload finds
// the trigger no longer enabled. A caller that wants recent drops has to look at the times.
std::optional<WatchedFolderService::RunLimitDrops>
WatchedFolderService::runLimitDrops(const QUuid &triggerID) const
{
    const auto found = m_runLimitDrops.constFind(triggerID);
    if (found == m_runLimitDrops.cend())
        return std::nullopt;
    return *found;
}

// A deletion gives text alone, as there is no file to attach, and it wins over other kinds in the
// same batch entry: added and deleted together still read as a deletion. Otherwise the text is
// empty and the file goes along as one input.
WatchedFolderService::EventInput WatchedFolderService::eventInputText(const QString &path,
                                                                      const QSet<WatchedFolderEvent> &events,
                                                                      const QString &watchedFolder)
{
    if (events.contains(WatchedFolderEvent::fileDeleted)) {
        QStringList labels;
        for (WatchedFolderEvent kind : allCases<WatchedFolderEvent>()) {
            if (events.contains(kind))
                labels.append(label(kind));
        }
        const QString text = QStringLiteral("Watched folder event: ") + labels.join(QStringLiteral(", ")) +
                             QStringLiteral("\nDeleted file path: ") + path +
                             QStringLiteral("\nDeleted file name: ") + UnicodeText::lastPathComponent(path);
        return EventInput{text, {}, {}};
    }
    InputAsset input;
    input.id = UuidText::generate();
    input.type = InputAssetType::file;
    input.path = path;
    input.metadata.insert(InputAsset::triggeredByKey(), describeEvents(events));
    if (!watchedFolder.isEmpty())
        input.metadata.insert(InputAsset::watchedFolderKey(), watchedFolder);
    return EventInput{QString(), {}, {input}};
}

// Goes through allCases() instead of the set, whose order is not fixed, so the same kinds give the
// same text.
QString WatchedFolderService::describeEvents(const QSet<WatchedFolderEvent> &events)
{
    QStringList parts;
    for (WatchedFolderEvent kind : allCases<WatchedFolderEvent>()) {
        if (!events.contains(kind))
            continue;
        switch (kind) {
        case WatchedFolderEvent::fileAdded:
            parts.append(QStringLiteral("file created"));
            break;
        case WatchedFolderEvent::fileUpdated:
            parts.append(QStringLiteral("file updated"));
            break;
        case WatchedFolderEvent::fileDeleted:
            parts.append(QStringLiteral("file deleted"));
            break;
        }
    }
    return parts.join(QStringLiteral(", "));
}

QList<QUuid> WatchedFolderService::watchedTriggerIDs() const
{
    return m_streams.keys();
}

// True during the quiet period, a lock retry's pause and the wait for prompt saves. It turns false
// when fireAfterSaves() takes the batch, although that firing may go on for several event-loop
// turns.
bool WatchedFolderService::hasPendingFire(const QUuid &triggerID) const
{
    return m_pendingFires.contains(triggerID);
}

std::optional<OrderedWatchedFolderEventBatch>
WatchedFolderService::pendingEvents(const QUuid &triggerID) const
{
    const auto found = m_pendingFireEvents.constFind(triggerID);
    if (found == m_pendingFireEvents.cend())
        return std::nullopt;
    return *found;
}

// May include starts older than a minute, as old ones are removed when the next plan asks
// runsLeftThisMinute().
QList<QDateTime> WatchedFolderService::recentStartTimes(const QUuid &triggerID) const
{
    return m_recentTriggerStartTimes.value(triggerID);
}
