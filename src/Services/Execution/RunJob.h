#pragma once

#include "Backends/AIProfileAvailability.h"
#include "Backends/RunError.h"
#include "Backends/RunRequest.h"
#include "Backends/RunResult.h"
#include "Services/Execution/OutputFilePlan.h"
#include "Services/Execution/OutputFileWriter.h"
#include "Services/Execution/RunJobHost.h"
#include "Utilities/CancellationToken.h"
#include "Utilities/PoolReturn.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

// The work of one queued run, from the moment the queue lets it start until its outcome is stored:
// it applies the profile's availability, stores the command preview, plans the output file, marks
// the run running, calls the backend, saves the artifacts and hands the outcome to its host's
// transitions; a success's output file is written once its stored end is in the library. Between its steps it
// checks that the run is still wanted, so a stop takes effect at the next step without further writes.
//
// Lives on the GUI thread as a child of its owner (the service, which is also its host) and
// deletes itself when done. It holds the owner weakly: once the owner is gone, each step ends the
// job without touching the host. Its slow steps run on the backend pool and come back here;
// nothing waits by blocking a thread.
class RunJob final : public QObject {
    Q_OBJECT

public:
    RunJob(QObject &owner, RunJobHost &host, const QUuid &runID, RunRequest request, CancellationToken token,
           std::function<void()> finished);

    // The request whose CLI profile runs the executable the availability check found.
    static RunRequest applyResolvedExecutable(const AIProfileAvailability &availability,
                                              const RunRequest &request);

    void start();

    // What the backend step brings back from the pool.
    struct BackendOutcome {
        std::optional<RunResult> result;
        std::optional<BackendFailure> failure;
        // What the failure stores as the run's error (RunLedger::failureMessage).
        RunErrorMessage::Parts failureMessage;
        // What the library holds of the session the run resumed (ResumedSessionFigures::storedPrevious).
        std::optional<Run> storedPrevious;
    };

private:
    // The request preview and the output file's plan.
    struct Prepared {
        QString preview;
        OutputFilePlan plan;
    };

    // Whether the preview and plan are made here rather than on the pool: no output file to plan,
    // a preview that reads nothing beyond the request, and no more than quickPreviewLength
    // characters of prompt and input text.
    static bool isQuickToPrepare(const RunRequest &request);
    static constexpr qint64 quickPreviewLength = 16 * 1024;

    void continueWithAvailability(const std::optional<AIProfileAvailability> &availability, bool awaited);
    void storePreview(const Prepared &prepared);
    void continueWithPlan(const OutputFilePlan &plan);
    void finishWithOutcome(const BackendOutcome &outcome);
    // On the pool, once the run's recorded end is in the library; then what follows the success.
    void writeOutputFile(const QString &output);

    // The host while its owner lives; null after.
    RunJobHost *host() const { return m_owner ? m_host : nullptr; }
    bool isLive() const;
    qint64 elapsedMilliseconds() const;
    // Tells the queue the job has ended and refreshes the published counts. Done before the final
    // write, in the same turn, so that the queue counts the job finished before the snapshot
    // refresh that the write starts reads it.
    void releaseQueueSlot();
    void end();

    QPointer<QObject> m_owner;
    RunJobHost *const m_host;
    const QUuid m_runID;
    const RunRequest m_request;
    RunRequest m_effective;
    const CancellationToken m_token;
    std::function<void()> m_finished;
    std::optional<QString> m_outputDirectory;
    std::optional<AIProfileAvailability> m_availability;
    qint64 m_jobStart = 0;
    OutputFilePlan m_plan;
    // Last: closed first when the job is destroyed.
    PoolReturn m_poolReturn;
};
