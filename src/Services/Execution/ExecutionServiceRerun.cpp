// Stopping a run the user no longer wants, and starting a stored run again from its snapshots.
#include "Services/Execution/ExecutionService.h"

#include "Models/PromptChainCode.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UuidText.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// The placeholder that run snapshots hold in place of secrets.
const QString &redactedPlaceholder()
{
    static const QString text = AIProfile::redactedConfigValue(QStringLiteral("secret"));
    return text;
}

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

// A base URL as a snapshot shows it, with the placeholder user information and the query items
// whose value is the placeholder taken out. Everything else stays as written.
QString withoutRedactedURLParts(const QString &text)
{
    const QString &placeholder = redactedPlaceholder();
    if (!text.contains(placeholder))
        return text;
    QString url = text;
    const qsizetype schemeEnd = url.indexOf(QStringLiteral("://"));
    const qsizetype authority =
        schemeEnd >= 0 ? schemeEnd + 3 : (url.startsWith(QStringLiteral("//")) ? 2 : -1);
    if (authority >= 0 && QStringView(url).mid(authority).startsWith(placeholder + u'@'))
        url.remove(authority, placeholder.size() + 1);

    const qsizetype queryStart = url.indexOf(u'?');
    if (queryStart < 0)
        return url;
    const qsizetype fragmentStart = url.indexOf(u'#', queryStart);
    const QString query = url.mid(queryStart + 1, fragmentStart < 0 ? -1 : fragmentStart - queryStart - 1);
    QStringList kept;
    for (const QString &item : query.split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0 || QStringView(item).mid(equals + 1) != placeholder)
            kept.append(item);
    }
    return url.left(queryStart) + (kept.isEmpty() ? QString() : u'?' + kept.join(u'&')) +
           (fragmentStart < 0 ? QString() : url.mid(fragmentStart));
}

} // namespace

// --- Stopping -----------------------------------------------------------------------------------

bool ExecutionService::isRunActive(const QUuid &runID) const
{
    const std::optional<Run> run = runRecord(runID);
    return run && (run->status == RunStatus::queued || run->status == RunStatus::running);
}

void ExecutionService::cancelRun(const QUuid &runID, std::function<void()> done)
{
    // The queue is asked first: a run it does not know yet may still be on its way there, and the
    // queue then remembers the id so that the job is dropped when it arrives. The run is marked
    // only after that, and only when there is something to stop.
    cancelQueuedJob(runID, [this, runID, done = std::move(done)](bool known) {
        if (known || isRunActive(runID)) {
            markRunCancelled(runID, std::nullopt, stoppedByUserMessage());
            refreshQueueSnapshot();
        }
        if (done)
            done();
    });
}

void ExecutionService::stopRunIfActive(const QUuid &runID)
{
    if (!isRunActive(runID))
        return;
    QMetaObject::invokeMethod(
        this, [this, runID] { cancelRun(runID); }, Qt::QueuedConnection);
}

// --- Re-running ---------------------------------------------------------------------------------

Expected<QUuid, RerunFailure> ExecutionService::rerun(const Run &run)
{
    auto prompt = rerunPrompt(run);
    if (!prompt)
        return unexpected(RerunFailure(prompt.error()));
    auto profile = rerunProfile(run, *prompt);
    if (!profile)
        return unexpected(RerunFailure(profile.error()));
    auto inputs = restoreInputs(run);
    if (!inputs)
        return unexpected(RerunFailure(inputs.error()));
    // A new manual run, whatever started the old one: no trigger, no chain links.
    return startRun(std::move(*prompt), std::move(*profile), std::move(*inputs), RunStartOptions{});
}

Expected<Prompt, RepositoryFailure> ExecutionService::rerunPrompt(const Run &run) const
{
    if (const std::optional<QJsonObject> snapshot = jsonObject(run.promptDataSnapshot)) {
        if (auto decoded = Prompt::fromJson(*snapshot, JsonDateForm::iso8601))
            return std::move(*decoded);
    }
    if (run.promptID) {
        if (auto stored = m_promptRepo.fetchPrompt(*run.promptID); stored && *stored) {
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
    prompt.createdAt = prompt.updatedAt = m_clock->now();
    return prompt;
}

Expected<AIProfile, RunError> ExecutionService::rerunProfile(const Run &run, const Prompt &prompt) const
{
    if (const std::optional<QJsonObject> snapshot = jsonObject(run.aiProfileSnapshot)) {
        if (auto decoded = AIProfile::fromJson(*snapshot, JsonDateForm::iso8601)) {
            // The snapshot lost its secrets to redaction; the stored profile still has them.
            if (auto stored = m_profileRepo.fetchProfile(decoded->id); stored && *stored)
                return std::move(**stored);
            return withoutRedactedValues(std::move(*decoded));
        }
    }
    if (std::optional<AIProfile> resolved = resolveProfile(prompt))
        return std::move(*resolved);
    return unexpected(RunError::other(
        QStringLiteral("This run cannot be re-run because its AI profile is no longer available.")));
}

AIProfile ExecutionService::withoutRedactedValues(AIProfile profile)
{
    const QString &placeholder = redactedPlaceholder();
    for (auto it = profile.config.begin(); it != profile.config.end();) {
        if (it.value() == placeholder) {
            it = profile.config.erase(it);
            continue;
        }
        if (it.key() == u"baseURL")
            it.value() = withoutRedactedURLParts(it.value());
        ++it;
    }
    return profile;
}
