// Starting a configured run: rendering, the queued record with its snapshots, and the refused start.
#include "Services/Execution/ExecutionService.h"

#include "Models/ExecutionTokenParser.h"
#include "Services/Settings/SettingsService.h"
#include "Utilities/MonotonicClock.h"

QUuid ExecutionService::startRun(Prompt prompt, AIProfile profile, QList<InputAsset> inputs,
                                 RunStartOptions options)
{
    const QDateTime now = m_clock->now();
    const auto prepared =
        m_inputs.collectVariables(prompt, inputs, options.origin, now, options.presetValues);
    if (!prepared) {
        const Run run = RunSnapshots::newRun(prompt, prompt, profile, inputs, options, now);
        m_ledger.recordRefused(run, prepared.error().description());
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
    m_ledger.recordQueued(run, parsed.commands);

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
