// Starting a configured run: rendering, the queued record with its snapshots, and the refused start.
#include "Services/Execution/ExecutionService.h"

#include "Models/ExecutionTokenParser.h"
#include "Services/Settings/SettingsService.h"
#include "Utilities/MonotonicClock.h"

Run ExecutionService::refusedRun(const Prompt &prompt, const std::optional<AIProfile> &profile,
                                 const QList<InputAsset> &inputs, const RunStartOptions &options,
                                 const QDateTime &now, const QString &message) const
{
    Run run = RunSnapshots::newRun(prompt, prompt, profile, inputs, options, now);
    run.status = RunStatus::skipped;
    run.completedAt = m_clock->now();
    run.errorMessage = message;
    return run;
}

QUuid ExecutionService::startRun(Prompt prompt, AIProfile profile, QList<InputAsset> inputs,
                                 RunStartOptions options)
{
    const QDateTime now = m_clock->now();
    const auto prepared =
        m_inputs.collectVariables(prompt, inputs, options.origin, now, options.presetValues);
    if (!prepared) {
        const Run run = refusedRun(prompt, profile, inputs, options, now, prepared.error().description());
        persistRun(run);
        removeActiveRun(run.id);
        setLastRunUpdate(m_clock->now());
        if (m_settings.settings().triggerErrorSoundEnabled)
            playTriggerSoundLater(TriggerSound::errored);
        return run.id;
    }

    // The tokens are taken out where they stand (by their match ranges), so a token's text that
    // also appears elsewhere in the prompt is never removed in its place.
    const PromptWorkflowParseResult parsed = ExecutionTokenParser::parse(prepared->prompt.promptText);
    Prompt finalPrompt = prepared->prompt;
    finalPrompt.promptText = parsed.promptText;

    Run run = RunSnapshots::newRun(prompt, finalPrompt, profile, inputs, options, now);
    run.variableValuesSnapshot =
        RunSnapshots::encodeVariableValuesSnapshot(prepared->userVariableValues, run.id);
    run.status = RunStatus::queued;

    persistRun(run);
    m_workflowCommands.insert(run.id, parsed.commands);
    insertActiveRun(run);
    setLastRunUpdate(m_clock->now());

    // The request carries the real profile; only the stored snapshot is redacted.
    RunRequest request;
    request.prompt = finalPrompt;
    request.profile = profile;
    request.inputs = inputs;
    request.timeout = double(RunInputs::effectiveTimeout(profile, m_settings.settings()));
    enqueueJob(run.id, request);

    if (m_settings.settings().triggerStartSoundEnabled)
        playTriggerSoundLater(TriggerSound::started);
    return run.id;
}
