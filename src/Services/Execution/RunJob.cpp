#include "Services/Execution/RunJob.h"

#include "Backends/AIProfileAvailabilityService.h"
#include "Backends/RunCommandPreview.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Execution/ResumedSessionFigures.h"
#include "Services/Execution/RunInputs.h"
#include "Services/Execution/RunLedger.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/PoolStarter.h"
#include "Utilities/WhenFinished.h"

RunJob::RunJob(QObject &owner, RunJobHost &host, const QUuid &runID, RunRequest request,
               CancellationToken token, std::function<void()> finished)
    : QObject(&owner), m_owner(&owner), m_host(&host), m_runID(runID), m_request(std::move(request)),
      m_token(std::move(token)), m_finished(std::move(finished)), m_poolReturn(this)
{
}

RunRequest RunJob::applyResolvedExecutable(const AIProfileAvailability &availability,
                                           const RunRequest &request)
{
    if (!availability.resolvedExecutablePath || request.profile.backend == AIBackend::openAICompatibleAPI)
        return request;
    RunRequest effective = request;
    effective.profile.config.insert(QStringLiteral("executablePath"), *availability.resolvedExecutablePath);
    return effective;
}

bool RunJob::isLive() const
{
    return host() && host()->isRunStillLive(m_runID);
}

qint64 RunJob::elapsedMilliseconds() const
{
    return host() ? host()->clock().monotonicMilliseconds() - m_jobStart : 0;
}

void RunJob::releaseQueueSlot()
{
    if (!m_finished)
        return;
    std::function<void()> finished = std::move(m_finished);
    m_finished = nullptr;
    finished();
    // Published again once the queue has counted the job finished, also when no final write
    // follows (the run was stopped meanwhile): otherwise the last count would show it running.
    if (RunJobHost *const current = host())
        current->refreshQueueSnapshot();
}

void RunJob::end()
{
    releaseQueueSlot();
    deleteLater();
}

void RunJob::start()
{
    if (!isLive())
        return end();
    m_outputDirectory = host()->defaultOutputDirectory();

    AIProfileAvailabilityService &availability = host()->availability();
    const auto entry = availability.statuses().constFind(m_request.profile.id);
    if (entry == availability.statuses().constEnd())
        return continueWithAvailability(std::nullopt, false);
    const AIProfileAvailability read = *entry;
    if (!read.isUnavailable())
        return continueWithAvailability(read, false);

    // An entry can be stale (the tool was installed since it was made): check again before skipping,
    // and use what the check finds. The check completes on this thread; nothing blocks on it.
    whenFinished(
        this, availability.check(m_request.profile),
        [this](const AIProfileAvailability &fresh) { continueWithAvailability(fresh, true); },
        [this, read] { continueWithAvailability(read, true); });
}

void RunJob::continueWithAvailability(const std::optional<AIProfileAvailability> &availability, bool awaited)
{
    if (!host())
        return end();
    m_availability = availability;
    m_jobStart = m_host->clock().monotonicMilliseconds();
    m_effective = availability ? applyResolvedExecutable(*availability, m_request) : m_request;
    // Without an await since the last check nothing can have changed the run: no second read.
    if (awaited && !isLive())
        return end();

    const auto prepare = [request = m_effective, directory = m_outputDirectory] {
        return Prepared{RunCommandPreview::renderCommandPreview(request),
                        OutputFileWriter::planOutputFile(request, directory)};
    };
    // A trip to the pool costs this thread more than writing a short preview: only work that looks
    // at the disk (an output file to plan) or grows with a long text goes there.
    if (isQuickToPrepare(m_effective))
        return storePreview(prepare());
    m_poolReturn.run(m_host->backendStarter(), prepare,
                     [this](const Prepared &prepared) { storePreview(prepared); });
}

bool RunJob::isQuickToPrepare(const RunRequest &request)
{
    if (!RunInputs::variableOutputFilePath(request.prompt).isEmpty() ||
        RunCommandPreview::readsBeyondRequest(request))
        return false;
    qint64 length = request.prompt.promptText.size();
    for (const InputAsset &input : request.inputs)
        length += input.content ? input.content->size() : 0;
    return length <= quickPreviewLength;
}

void RunJob::storePreview(const Prepared &prepared)
{
    if (!host())
        return end();
    // Stored only while the run is live, which is then the liveness check of this step.
    if (!m_host->recordRequestSnapshot(m_runID, prepared.preview))
        return end();
    if (m_availability && m_availability->isUnavailable()) {
        const qint64 duration = elapsedMilliseconds();
        releaseQueueSlot();
        m_host->markRunSkipped(m_runID, m_availability->message, duration);
        return end();
    }
    continueWithPlan(prepared.plan);
}

void RunJob::continueWithPlan(const OutputFilePlan &plan)
{
    if (!host())
        return end();
    m_plan = plan;
    if (plan.kind == OutputFilePlan::Kind::skip) {
        const qint64 duration = elapsedMilliseconds();
        releaseQueueSlot();
        m_host->markRunSkipped(m_runID, plan.reason, duration);
        return end();
    }
    if (!m_host->markRunRunning(m_runID))
        return end();

    const std::shared_ptr<const AIBackendAdapter> adapter = m_host->adapterFor(m_effective.profile.backend);
    m_poolReturn.run(
        m_host->backendStarter(),
        [adapter, request = m_effective, token = m_token, runs = m_host->runs(),
         runID = m_runID]() -> BackendOutcome {
            BackendOutcome outcome;
            // A resumed session's figures count from its latest earlier run: read here, not where
            // the run ends on the GUI thread.
            const auto readSession = [&](const std::optional<NormalizedCLIResult> &reported) {
                if (reported)
                    outcome.storedPrevious = ResumedSessionFigures::storedPrevious(
                        runs, request.profile, reported->sessionId, runID);
            };
            const auto fail = [&](const BackendFailure &failure) {
                outcome.failure = failure;
                outcome.failureMessage = RunLedger::failureMessage(failure);
                if (const RunError *runError = failure.runError();
                    runError && runError->kind() == RunError::Kind::nonZeroExitWithResult &&
                    runError->result())
                    readSession(runError->result()->cliJsonResult);
                return outcome;
            };
            if (token.isCancelled())
                return fail(CancellationError{});
            if (!adapter)
                return fail(PassThroughError{QStringLiteral("No backend adapter is available for ") +
                                             label(request.profile.backend) + QLatin1Char('.')});
            if (auto valid = RunInputs::validateInputs(request.inputs); !valid)
                return fail(valid.error());
            auto result = adapter->run(request, token);
            if (!result)
                return fail(result.error());
            // A result that arrives after a stop is not used.
            if (token.isCancelled())
                return fail(CancellationError{});
            outcome.result = std::move(*result);
            readSession(outcome.result->cliJsonResult);
            return outcome;
        },
        [this](const BackendOutcome &outcome) { finishWithOutcome(outcome); });
}

void RunJob::finishWithOutcome(const BackendOutcome &outcome)
{
    if (!host())
        return end();
    if (outcome.failure) {
        const BackendFailure &failure = *outcome.failure;
        const qint64 duration = elapsedMilliseconds();
        releaseQueueSlot();
        if (failure.isCancellation() || m_token.isCancelled())
            m_host->markRunCancelled(m_runID, duration,
                                     m_token.reason() == CancellationToken::Reason::shutdown
                                         ? ExecutionService::quitMessage()
                                         : ExecutionService::stoppedByUserMessage());
        else
            m_host->markRunFailed(m_runID, failure, outcome.failureMessage,
                                  failure.isTimeout() ? RunStatus::timeout : RunStatus::failed, duration,
                                  outcome.storedPrevious);
        return end();
    }

    // The run may have been stopped while the result was on its way here: then it keeps no
    // artifacts and its stored end stays.
    const RunResult &result = *outcome.result;
    if (!result.artifacts.isEmpty()) {
        if (!isLive())
            return end();
        // A relative artifact folder goes where a relative output file does, never into the
        // application's working folder.
        const QString base = OutputFileWriter::outputBaseFolder(m_effective, m_outputDirectory);
        m_host->captureArtifacts(result.artifacts, m_runID, m_effective.prompt, base,
                                 OutputFileWriter::outputAnchor(m_effective, base));
    }
    const qint64 duration = elapsedMilliseconds();
    if (m_plan.kind != OutputFilePlan::Kind::write && m_plan.kind != OutputFilePlan::Kind::append) {
        releaseQueueSlot();
        m_host->markRunSucceeded(m_runID, result, std::nullopt, duration, std::nullopt,
                                 outcome.storedPrevious);
        return end();
    }
    // The run's end is in the library before its output file appears: a process killed in between
    // leaves a succeeded run that says its file may be missing, never a file the user can see beside
    // a run that the next start records as stopped. The job keeps its queue slot until the file is
    // written.
    if (!m_host->recordRunSucceeded(m_runID, result, m_plan.path, duration, std::nullopt,
                                    outcome.storedPrevious))
        return end();
    m_host->whenRunWritten(m_runID, this, [this, output = result.output] { writeOutputFile(output); });
}

void RunJob::writeOutputFile(const QString &output)
{
    if (!host())
        return end();
    m_poolReturn.run(
        m_host->backendStarter(),
        [output, plan = m_plan] { return OutputFileWriter::writeOutput(output, plan); },
        [this](const OutputWriteResult &written) {
            if (!host())
                return end();
            releaseQueueSlot();
            m_host->recordOutputFile(m_runID, written.writtenPath, written.failure);
            m_host->completeSucceededRun(m_runID);
            end();
        });
}
