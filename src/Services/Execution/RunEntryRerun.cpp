// Starting a stored run again from its snapshots.
#include "Services/Execution/RunEntry.h"

#include "Models/PromptChainCode.h"
#include "Services/Execution/RunSnapshots.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UuidText.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Rebuilds the prompt, profile and inputs of a recorded run and starts them as a new run, trying
// the closest source first and weaker ones after it. The prompt is rebuilt first because
// rerunProfile may have to resolve a profile from it; the first of the three steps to fail ends
// the attempt before startRun records anything. A snapshot that is absent, malformed or not a JSON
// object counts as none, so it leads to the next source instead of an error.
std::optional<QJsonObject> jsonObject(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

Expected<QUuid, RerunFailure> RunEntry::rerun(const Run &run)
{
    auto prompt = rerunPrompt(run);
    if (!prompt)
        return unexpected(RerunFailure(prompt.error()));
    auto profile = rerunProfile(run, *prompt);
    if (!profile)
        return unexpected(RerunFailure(profile.error()));
    auto inputs = RunSnapshots::restoreInputs(run);
    if (!inputs)
        return unexpected(RerunFailure(inputs.error()));
    // A new manual run, whatever started the old one: no trigger, no chain links.
    return startRun(std::move(*prompt), std::move(*profile), std::move(*inputs), RunStartOptions{});
}

Expected<Prompt, RepositoryFailure> RunEntry::rerunPrompt(const Run &run) const
{
    if (const std::optional<QJsonObject> snapshot = jsonObject(run.promptDataSnapshot)) {
        if (auto decoded = Prompt::fromJson(*snapshot, JsonDateForm::iso8601))
            return std::move(*decoded);
    }
    if (run.promptID) {
        // The outer test is for a failed read, the inner one for a prompt that is gone; both fall
        // through to the default project.
        if (auto stored = m_promptRepo.fetchPrompt(*run.promptID); stored && *stored) {
            // Only the name and text go back to the run's; every other setting is the stored
            // prompt's current one.
            Prompt prompt = std::move(**stored);
            prompt.name = run.promptNameSnapshot;
            prompt.promptText = run.promptSnapshot;
            return prompt;
        }
    }
    auto project = m_projectRepo.fetchDefaultProject();
    if (!project)
        return unexpected(project.error());
    // Not stored: it only carries the old run's name and text into the new run.
    Prompt prompt;
    prompt.id = UuidText::generate();
    prompt.projectID = project->id;
    prompt.name = run.promptNameSnapshot;
    prompt.chainCode = PromptChainCode::slug(run.promptNameSnapshot);
    prompt.promptText = run.promptSnapshot;
    prompt.createdAt = prompt.updatedAt = m_clock.now();
    return prompt;
}

Expected<AIProfile, RunError> RunEntry::rerunProfile(const Run &run, const Prompt &prompt) const
{
    if (const std::optional<QJsonObject> snapshot = jsonObject(run.aiProfileSnapshot)) {
        if (auto decoded = AIProfile::fromJson(*snapshot, JsonDateForm::iso8601)) {
            // The snapshot lost its secrets to redaction; the stored profile still has them.
            if (auto stored = m_profileRepo.fetchProfile(decoded->id); stored && *stored)
                return std::move(**stored);
            // Also reached when the read of the stored profile failed, not only when the profile
            // was deleted.
            return RunSnapshots::withoutRedactedValues(std::move(*decoded));
        }
    }
    // A prompt that chooses its profile at run time resolves to none, so its re-run ends in the
    // error below.
    if (std::optional<AIProfile> resolved = resolveProfile(prompt))
        return std::move(*resolved);
    return unexpected(RunError::other(
        QStringLiteral("This run cannot be re-run because its AI profile is no longer available.")));
}
