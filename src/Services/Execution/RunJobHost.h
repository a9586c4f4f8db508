#pragma once

#include "Backends/AIBackendAdapter.h"
#include "Backends/RunError.h"
#include "Backends/RunResult.h"
#include "Models/AIBackend.h"
#include "Models/Prompt.h"
#include "Models/Run.h"
#include "Models/RunArtifactResult.h"
#include "Models/RunErrorMessage.h"
#include "Models/RunStatus.h"
#include "Storage/RunRepository.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AIProfileAvailabilityService;
class MonotonicClock;
class PoolStarter;

// What a run job needs from the service that queued it: the run's transitions (each starts from
// the ledger's liveRun and does nothing for a run that already ended) with what follows them, the
// artifacts, and the backend's pool and adapters. A job reaches it only while the service lives.
class RunJobHost {
public:
    virtual ~RunJobHost() = default;

    virtual const MonotonicClock &clock() const = 0;
    virtual std::optional<QString> defaultOutputDirectory() const = 0;
    virtual AIProfileAvailabilityService &availability() const = 0;
    // Starts tasks on the backend pool.
    virtual PoolStarter &backendStarter() const = 0;
    virtual std::shared_ptr<const AIBackendAdapter> adapterFor(AIBackend backend) const = 0;
    // The library's runs, for what a job reads where its backend ran.
    virtual RunRepository runs() const = 0;

    // Whether the run has not ended (the ledger's liveRun).
    virtual bool isRunStillLive(const QUuid &runID) = 0;
    // Both return whether the run was live (and so was written), which is also whether it is live
    // afterwards: the job's next liveness check needs no second read.
    virtual bool markRunRunning(const QUuid &runID) = 0;
    virtual bool recordRequestSnapshot(const QUuid &runID, const QString &preview) = 0;
    virtual void markRunSkipped(const QUuid &runID, const QString &reason, qint64 durationMs) = 0;
    // Stores the run's end as succeeded, with the output file it is to have; false (nothing
    // stored) when the run had already ended. What follows a success waits for
    // completeSucceededRun. `outputFailure` ("<path>: <reason>") becomes the run's error message;
    // the run still succeeds. `storedPrevious` is what the library holds of a resumed session
    // (RunLedger::markSucceeded).
    virtual bool recordRunSucceeded(const QUuid &runID, const RunResult &result,
                                    const std::optional<QString> &outputFilePath, qint64 durationMs,
                                    const std::optional<QString> &outputFailure = std::nullopt,
                                    const std::optional<Run> &storedPrevious = std::nullopt) = 0;
    // Calls `then` once every change of the run so far is in the library, unless `context` is gone.
    virtual void whenRunWritten(const QUuid &runID, QObject *context, std::function<void()> then) = 0;
    // The output file of a recorded success as it was written (see RunLedger::recordOutputFile).
    virtual void recordOutputFile(const QUuid &runID, const std::optional<QString> &writtenPath,
                                  const std::optional<QString> &outputFailure) = 0;
    // What follows a recorded success: the sound and the workflow continuation.
    virtual void completeSucceededRun(const QUuid &runID) = 0;
    // Both of the above at once, for a run without an output file to wait for.
    void markRunSucceeded(const QUuid &runID, const RunResult &result,
                          const std::optional<QString> &outputFilePath, qint64 durationMs,
                          const std::optional<QString> &outputFailure = std::nullopt,
                          const std::optional<Run> &storedPrevious = std::nullopt)
    {
        if (recordRunSucceeded(runID, result, outputFilePath, durationMs, outputFailure, storedPrevious))
            completeSucceededRun(runID);
    }
    // `status` is failed or timeout; `message` is RunLedger::failureMessage(error), made off the GUI
    // thread.
    virtual void markRunFailed(const QUuid &runID, const BackendFailure &error,
                               RunErrorMessage::Parts message, RunStatus status, qint64 durationMs,
                               const std::optional<Run> &storedPrevious = std::nullopt) = 0;
    // Without a duration, the whole milliseconds since the run's startedAt.
    virtual void markRunCancelled(const QUuid &runID, std::optional<qint64> durationMs,
                                  const QString &message) = 0;
    // Saves the run's artifacts in the prompt's artifact folder; a relative one is taken inside
    // `relativeBase`, the run's output folder, below `anchor` (OutputFileWriter::outputAnchor).
    virtual void captureArtifacts(const QList<RunArtifactResult> &artifacts, const QUuid &runID,
                                  const Prompt &prompt, const QString &relativeBase,
                                  const QString &anchor) = 0;
    // Re-reads the queue's counts in a later turn and publishes them.
    virtual void refreshQueueSnapshot() = 0;

protected:
    RunJobHost() = default;
    RunJobHost(const RunJobHost &) = default;
    RunJobHost &operator=(const RunJobHost &) = default;
};
