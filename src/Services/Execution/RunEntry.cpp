// The way every caller asks for a prompt run: the inputs, the profile choice, the skipped record of
// a refused automated run, and the batch operations built on it.
#include "Services/Execution/RunEntry.h"

#include "Models/ExecutionTokenParser.h"
#include "Models/PromptAttachment.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Execution/RunLedger.h"
#include "Services/Execution/RunPrompter.h"
#include "Services/Execution/RunSnapshots.h"
#include "Services/Settings/SettingsService.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

#include <QSet>

namespace {

InputAsset textInput(const QString &text)
{
    InputAsset input;
    input.id = UuidText::generate();
    input.type = InputAssetType::text;
    input.content = text;
    return input;
}

// A URL without the file scheme, such as one built from the bare path "/tmp/a.txt", is not a local
// file to Qt; its path part is used instead.
InputAsset fileInput(const QUrl &url)
{
    InputAsset input;
    input.id = UuidText::generate();
    input.type = InputAssetType::file;
    input.path = url.isLocalFile() ? url.toLocalFile() : url.path();
    return input;
}

} // namespace

// Members are initialised in the order the class declares them, not in the order of this list, so
// the snippet and project repositories and the prompter must be declared before `m_inputs`, which
// is built from them. The ledger, settings, prompter and clock pointers are dereferenced here and
// must not be null.
RunEntry::RunEntry(Environment environment)
    : m_promptRepo(environment.pool), m_snippetRepo(environment.pool), m_attachmentRepo(environment.pool),
      m_projectRepo(environment.pool), m_profileRepo(environment.pool, std::move(environment.keys)),
      m_ledger(*environment.ledger), m_settings(*environment.settings), m_prompter(*environment.prompter),
      m_clock(*environment.clock), m_inputs(m_snippetRepo, m_projectRepo, m_prompter),
      m_enqueue(std::move(environment.enqueue)), m_playSoundLater(std::move(environment.playSoundLater))
{
}

// Starts nothing: it returns a ready request, the id of a skipped run it has recorded, or an
// error. Inputs are gathered in a fixed order: typed text, extra inputs, files, attachments.
// `shared` may be null; otherwise it keeps attachments and profiles by prompt id, so that later
// calls can do without reading them again.
Expected<ConfiguredRun, RunError> RunEntry::runPrompt(const Prompt &prompt, const RunPromptOptions &options,
                                                      RunStartReads *shared)
{
    // Text of nothing but white space counts as no text, both as an input and in the check for
    // required input.
    const QString text = UnicodeText::trimmed(options.text);
    QList<InputAsset> inputs;
    if (!text.isEmpty())
        inputs.append(textInput(text));
    inputs.append(options.extraInputs);
    QList<QUrl> files;
    // Files a, b, a give the inputs a, b: the first place is kept. Equality is that of QUrl, so
    // two spellings of one file stay two inputs.
    QSet<QUrl> seen;
    for (const QUrl &url : options.files) {
        if (seen.contains(url))
            continue;
        seen.insert(url);
        files.append(url);
        inputs.append(fileInput(url));
    }

    // Before the attachments join: they are part of every run of the prompt, so they are no answer
    // to a prompt that asks for input.
    if (auto required =
            RunInputs::checkRequiredInput(prompt, text, files, options.extraInputs, options.additionalContext,
                                          options.start.presetValues, options.allowsRuntimeChoice);
        !required)
        return unexpected(required.error());

    // Asks whether there is an entry, not whether it holds anything, so a prompt known to have no
    // attachments is not read again.
    if (shared && shared->attachments.contains(prompt.id)) {
        for (const PromptAttachment &attachment : shared->attachments.value(prompt.id))
            inputs.append(attachment.asInputAsset());
    } else if (const auto attachments = m_attachmentRepo.fetchAttachments(prompt.id)) {
        for (const PromptAttachment &attachment : *attachments)
            inputs.append(attachment.asInputAsset());
        // Only a successful read is kept. After a failed one this run goes on without attachments,
        // and a later call reads again.
        if (shared)
            shared->attachments.insert(prompt.id, *attachments);
    }

    const Prompt configured = RunInputs::appendingAdditionalContext(prompt, options.additionalContext);
    const auto ready = [&configured, &inputs](const AIProfile &profile) {
        return ConfiguredRun::ready(ConfiguredRunRequest{configured, profile, inputs});
    };
    // Not a mere constructor like `ready`: it writes a refused run to the ledger and may play a
    // sound, so it belongs only where the function returns at once.
    const auto skipped = [&](const QString &reason) {
        return ConfiguredRun::skipped(recordSkippedAutomatedRun(configured, inputs, options.start, reason));
    };
    const bool automated = options.start.origin == RunOrigin::automated;

    // A preset profile wins over the prompt's own mode and over the ban on a runtime choice.
    if (options.presetProfile)
        return ready(*options.presetProfile);
    if (prompt.aiProfileMode == AIProfileMode::fixed) {
        if (shared && shared->profiles.contains(prompt.id))
            return ready(shared->profiles.value(prompt.id));
        if (const std::optional<AIProfile> profile = resolveProfile(prompt)) {
            // Stored under the prompt's id, because what is saved is the whole search in
            // resolveProfile. A search that found nothing is not stored.
            if (shared)
                shared->profiles.insert(prompt.id, *profile);
            return ready(*profile);
        }
        // An automated run leaves its reason in the history as a skipped run; for other runs the
        // caller gets the error.
        if (automated)
            return skipped(QStringLiteral("Automated run skipped because no AI profile is configured."));
        return unexpected(RunError::other(ExecutionService::noProfileMessage()));
    }
    // Comes before the test for automated runs, so a caller that forbids the choice gets an error
    // and no run is recorded, whatever the origin.
    if (!options.allowsRuntimeChoice)
        return unexpected(RunError::other(
            QStringLiteral("Choose an AI profile before running this prompt from the sidebar.")));
    if (automated)
        return skipped(QStringLiteral(
            "Automated run skipped because this prompt is set to choose an AI profile at runtime."));
    const QList<AIProfile> profiles = storedProfiles();
    if (profiles.isEmpty())
        return unexpected(RunError::other(ExecutionService::noProfileMessage()));
    // A modal question: only values of our own are held across it.
    if (const std::optional<AIProfile> picked = chooseProfileAlert(profiles, prompt.name))
        return ready(*picked);
    return unexpected(RunError::other(QStringLiteral("Run cancelled while waiting for an AI profile.")));
}

bool RunEntry::confirmBatch(qint64 count)
{
    // The threshold itself already asks; only smaller counts pass without a question.
    if (count < batchConfirmationThreshold)
        return true;
    return m_prompter.confirmBatch(count);
}

std::optional<AIProfile> RunEntry::chooseProfileAlert(const QList<AIProfile> &profiles,
                                                      const QString &promptName)
{
    return m_prompter.chooseProfile(profiles, promptName);
}

QList<AIProfile> RunEntry::storedProfiles() const
{
    // The read moves typed keys into the keychain itself.
    auto profiles = m_profileRepo.fetchAllAIProfiles();
    // A failed read looks like an empty list, so callers then act as if no profile were
    // configured.
    return profiles ? std::move(*profiles) : QList<AIProfile>();
}

// Tries the prompt's own profile, then the one marked as default, then the first stored one. None
// means that the mode is not fixed or that no profile could be read.
std::optional<AIProfile> RunEntry::resolveProfile(const Prompt &prompt) const
{
    if (prompt.aiProfileMode != AIProfileMode::fixed)
        return std::nullopt;
    if (prompt.defaultAIProfileID) {
        // The first test is for a successful read, the second for a row that exists. A deleted or
        // unreadable profile thus falls through to the default one.
        if (auto own = m_profileRepo.fetchProfile(*prompt.defaultAIProfileID); own && *own)
            return **own;
    }
    if (auto marked = m_profileRepo.fetchDefaultProfile(); marked && *marked)
        return **marked;
    const QList<AIProfile> profiles = storedProfiles();
    if (profiles.isEmpty())
        return std::nullopt;
    return profiles.first();
}

QUuid RunEntry::recordSkippedAutomatedRun(const Prompt &prompt, const QList<InputAsset> &inputs,
                                          const RunStartOptions &options, const QString &reason)
{
    const QDateTime startedAt = m_clock.now();
    // The prompt stands for both the original and the final version, since no variables were
    // filled in, and there is no profile to record.
    const Run run = RunSnapshots::newRun(prompt, prompt, std::nullopt, inputs, options, startedAt);
    m_ledger.recordRefused(run, reason);
    if (m_settings.settings().triggerErrorSoundEnabled)
        m_playSoundLater(TriggerSound::errored);
    return run.id;
}

// --- Batches ------------------------------------------------------------------------------------

Expected<RunEntry::BatchStart, RunError> RunEntry::startBatch(const Prompt &prompt,
                                                              const RunPromptOptions &options)
{
    // Copies: the profile question and the confirmation run nested event loops, in which the
    // caller's own state may change.
    const RunStartOptions start = options.start;
    // The screen may show an older version of the prompt; the batch runs what is stored.
    Prompt current = prompt;
    // When the prompt is no longer stored or cannot be read, the caller's copy runs.
    if (auto stored = m_promptRepo.fetchPrompt(prompt.id); stored && *stored)
        current = std::move(**stored);

    auto configured = runPrompt(current, options);
    if (!configured)
        return unexpected(configured.error());
    // The skipped run is already in the ledger, so its id is returned with the flag set and
    // nothing is queued or asked.
    if (!configured->isReady())
        return BatchStart{{configured->skippedRunID()}, true};

    const ConfiguredRunRequest request = configured->request();
    const QList<QList<InputAsset>> batches = RunInputs::perFileInputBatches(request.prompt, request.inputs);
    // Asked only now because the count depends on the complete inputs, attachments included.
    // Declining leaves no trace, as no run has been recorded yet.
    if (!confirmBatch(batches.size()))
        return unexpected(RunError::other(QStringLiteral("Batch run cancelled.")));
    BatchStart started;
    started.runIDs.reserve(batches.size());
    // startRun gives an id even for a run it refuses, so there is one id per batch, in order, and
    // a refused run does not stop the rest.
    for (const QList<InputAsset> &batch : batches)
        started.runIDs.append(startRun(request.prompt, request.profile, batch, start));
    return started;
}

Expected<QUuid, RunError> RunEntry::runBatch(const Prompt &prompt, const RunPromptOptions &options)
{
    auto started = startBatch(prompt, options);
    if (!started)
        return unexpected(started.error());
    // Guards the call to first() below, which needs a list that is not empty. The first id then
    // stands for the whole batch, and it may be that of a skipped run.
    if (started->runIDs.isEmpty())
        return unexpected(RunError::other(QStringLiteral("No prompt runs were queued.")));
    return started->runIDs.first();
}

Expected<QList<QUuid>, RunError> RunEntry::runBatchAll(const Prompt &prompt, const RunPromptOptions &options)
{
    auto started = startBatch(prompt, options);
    if (!started)
        return unexpected(started.error());
    // Unlike in runBatch, an empty list is no error here.
    return std::move(started->runIDs);
}

// --- Starting a configured run ------------------------------------------------------------------

QUuid RunEntry::startRun(Prompt prompt, AIProfile profile, QList<InputAsset> inputs, RunStartOptions options,
                         RunStartReads *shared)
{
    // Read once, so that values derived from the time agree with the run's own start time.
    const QDateTime now = m_clock.now();
    const auto prepared =
        m_inputs.collectVariables(prompt, inputs, options.origin, now, options.presetValues, shared);
    if (!prepared) {
        // Collecting failed, so there is no filled-in prompt; the original takes both places in
        // the record.
        const Run run = RunSnapshots::newRun(prompt, prompt, profile, inputs, options, now);
        m_ledger.recordRefused(run, prepared.error().description());
        if (m_settings.settings().triggerErrorSoundEnabled)
            m_playSoundLater(TriggerSound::errored);
        return run.id;
    }

    // The tokens are taken out where they stand (by their match ranges), so a token's text that
    // also appears elsewhere in the prompt is never removed in its place.
    const PromptWorkflowParseResult parsed = ExecutionTokenParser::parse(prepared->prompt.promptText);
    // A copy, so that `prompt` stays as it was written: the record below takes both the original
    // and the final version.
    Prompt finalPrompt = prepared->prompt;
    finalPrompt.promptText = parsed.promptText;

    Run run = RunSnapshots::newRun(prompt, finalPrompt, profile, inputs, options, now);
    // Needs the run's id, so it can only follow newRun, and it must come before the run is
    // recorded.
    run.variableValuesSnapshot =
        RunSnapshots::encodeVariableValuesSnapshot(prepared->userVariableValues, run.id);
    // Recorded before it is enqueued, so the ledger has been told of the run before the queue can
    // act on it. The parsed commands go only to the ledger; the request carries the text without
    // their tokens.
    m_ledger.recordQueued(run, parsed.commands);

    // The request carries the real profile; only the stored snapshot is redacted.
    RunRequest request;
    request.prompt = finalPrompt;
    request.profile = profile;
    request.inputs = inputs;
    // Worked out at queueing time, so a later change of the settings does not reach a run that is
    // already waiting.
    request.timeout = double(RunInputs::effectiveTimeout(profile, m_settings.settings()));
    m_enqueue(run.id, request);

    // Plays once the run is handed to the queue, which may be before the backend begins its work.
    if (m_settings.settings().triggerStartSoundEnabled)
        m_playSoundLater(TriggerSound::started);
    return run.id;
}
