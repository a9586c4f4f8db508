// Starting a configured run: rendering, the queued record with its snapshots, and the refused start.
#include "Services/Execution/ExecutionService.h"

#include "Models/ExecutionTokenParser.h"
#include "Models/SnippetRenderer.h"
#include "Services/Execution/RunPrompter.h"
#include "Services/Settings/SettingsService.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

#include <algorithm>

namespace {

const QStringList &inputFileVariableNames()
{
    static const QStringList names{QStringLiteral("input-file-path"), QStringLiteral("input-file-name"),
                                   QStringLiteral("input-file-extension"),
                                   QStringLiteral("input-file-basename")};
    return names;
}

const QStringList &outputFileVariableNames()
{
    static const QStringList names{QStringLiteral("output-file-path"), QStringLiteral("output-file-name"),
                                   QStringLiteral("output-file-extension"),
                                   QStringLiteral("output-file-basename")};
    return names;
}

bool usesAny(const QSet<QString> &used, const QStringList &names)
{
    return std::any_of(names.begin(), names.end(),
                       [&used](const QString &name) { return used.contains(name); });
}

// The names with no value, or only blanks, in `values`.
QStringList missingValues(const QStringList &names, const PromptVariableResolver::Values &values)
{
    QStringList missing;
    for (const QString &name : names) {
        const auto value = values.constFind(name);
        if (value == values.constEnd() || UnicodeText::trimmed(*value).isEmpty())
            missing.append(name);
    }
    return missing;
}

RunError missingValuesError(const QStringList &missing)
{
    return RunError::other(QStringLiteral("Fill in all prompt variables before running: ") +
                           missing.join(QStringLiteral(", ")));
}

QString inputSummary(const QList<InputAsset> &inputs)
{
    QStringList labels;
    labels.reserve(inputs.size());
    for (const InputAsset &input : inputs)
        labels.append(input.summaryLabel());
    return labels.join(QStringLiteral(", "));
}

} // namespace

QString ExecutionService::projectName(const QUuid &projectID) const
{
    const auto projects = m_projectRepo.fetchProjects();
    if (!projects)
        return QString();
    for (const Project &project : *projects) {
        if (project.id == projectID)
            return project.name;
    }
    return QString();
}

qint64 ExecutionService::effectiveTimeout(const AIProfile &profile) const
{
    if (const std::optional<qint64> seconds = profile.configInteger(QStringLiteral("timeoutSeconds"));
        seconds && *seconds >= 1)
        return *seconds;
    return std::max<qint64>(defaultTimeoutSeconds(profile.backend),
                            m_settings.settings().defaultTimeoutSeconds);
}

Expected<ExecutionService::PreparedPrompt, RunError>
ExecutionService::collectVariables(const Prompt &prompt, const QList<InputAsset> &inputs, RunOrigin origin,
                                   const QDateTime &now,
                                   const std::optional<PromptVariableResolver::Values> &presetValues)
{
    const auto snippets = m_snippetRepo.fetchSnippets();
    if (!snippets)
        return unexpected(RunError::other(snippets.error().description()));
    const auto rendered = SnippetRenderer::renderPrompt(prompt, *snippets);
    if (!rendered)
        return unexpected(RunError::other(rendered.error().description()));
    const Prompt &expanded = *rendered;

    const QStringList customNames = PromptVariableResolver::userVariableNames(expanded);
    PromptVariableResolver::Values values;
    if (!customNames.isEmpty()) {
        if (presetValues) {
            if (const QStringList missing = missingValues(customNames, *presetValues); !missing.isEmpty())
                return unexpected(missingValuesError(missing));
            for (const QString &name : customNames)
                values.insert(name, presetValues->value(name));
        } else if (origin != RunOrigin::manual) {
            return unexpected(RunError::other(
                QStringLiteral("Automated run skipped because this prompt needs values for: ") +
                customNames.join(QStringLiteral(", "))));
        } else {
            // A modal dialog: its nested event loop may run other work, so nothing here refers into
            // the service's maps across it.
            const std::optional<PromptVariableResolver::Values> answered =
                m_prompter->variableValues(customNames, prompt.name);
            if (!answered)
                return unexpected(
                    RunError::other(QStringLiteral("Run cancelled while waiting for prompt variables.")));
            if (const QStringList missing = missingValues(customNames, *answered); !missing.isEmpty())
                return unexpected(missingValuesError(missing));
            values = *answered;
        }
    }

    PromptVariableContext context;
    context.now = now;
    context.projectName = projectName(prompt.projectID);
    context.promptName = prompt.name;
    context.outputFilePath = variableOutputFilePath(expanded);
    context.outputFileName = variableOutputFileName(expanded);
    context.inputFilePath = variableInputFilePath(inputs);
    context.inputFileName = variableInputFileName(inputs);
    context.inputFileCount = variableInputFileCount(inputs);

    const Prompt resolved = PromptVariableResolver::resolvePrompt(expanded, context, values);
    const QSet<QString> used = PromptVariableResolver::automaticVariablesUsed(expanded);
    if (usesAny(used, inputFileVariableNames()) && UnicodeText::trimmed(context.inputFileName).isEmpty())
        return unexpected(RunError::other(
            QStringLiteral("This prompt uses an input file variable, but no input file was attached.")));
    if (usesAny(used, outputFileVariableNames())) {
        const bool hasPath = !UnicodeText::trimmed(resolved.outputFilePath.value_or(QString())).isEmpty();
        if (!hasPath ||
            usesAny(PromptVariableResolver::automaticVariablesUsed(resolved), outputFileVariableNames()))
            return unexpected(RunError::other(QStringLiteral(
                "This prompt uses an output file variable, but no output file is configured.")));
    }
    return PreparedPrompt{resolved, values};
}

Run ExecutionService::newRun(const Prompt &prompt, const Prompt &sent,
                             const std::optional<AIProfile> &profile, const QList<InputAsset> &inputs,
                             const RunStartOptions &options, const QDateTime &now)
{
    Run run;
    run.id = UuidText::generate();
    run.promptID = prompt.id;
    if (profile)
        run.aiProfileSnapshot =
            encodeSnapshot(profile->redactedForSnapshot(), QStringLiteral("AI profile"), run.id);
    run.promptSnapshot = sent.promptText;
    run.promptDataSnapshot = encodeSnapshot(sent, QStringLiteral("prompt"), run.id);
    run.inputSnapshot = encodeInputSnapshot(inputs, run.id);
    run.model = modelLabel(profile);
    run.promptNameSnapshot = prompt.name;
    run.inputSummary = inputSummary(inputs);
    run.startedAt = now;
    run.triggerType = options.origin;
    run.triggerID = options.triggerID;
    run.triggerNameSnapshot = options.triggerName;
    run.parentRunId = options.parentRunID;
    run.rootRunId = options.rootRunID;
    run.chainDepth = options.chainDepth;
    return run;
}

Run ExecutionService::refusedRun(const Prompt &prompt, const std::optional<AIProfile> &profile,
                                 const QList<InputAsset> &inputs, const RunStartOptions &options,
                                 const QDateTime &now, const QString &message) const
{
    Run run = newRun(prompt, prompt, profile, inputs, options, now);
    run.status = RunStatus::skipped;
    run.completedAt = m_clock->now();
    run.errorMessage = message;
    return run;
}

QUuid ExecutionService::startRun(Prompt prompt, AIProfile profile, QList<InputAsset> inputs,
                                 RunStartOptions options)
{
    const QDateTime now = m_clock->now();
    const auto prepared = collectVariables(prompt, inputs, options.origin, now, options.presetValues);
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

    Run run = newRun(prompt, finalPrompt, profile, inputs, options, now);
    run.variableValuesSnapshot = encodeVariableValuesSnapshot(prepared->userVariableValues, run.id);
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
    request.timeout = double(effectiveTimeout(profile));
    enqueueJob(run.id, request);

    if (m_settings.settings().triggerStartSoundEnabled)
        playTriggerSoundLater(TriggerSound::started);
    return run.id;
}
