/*
 * Leads the user through the getting-started tour by listening to what they do. Screens report
 * events to the handle methods, which ignore a report unless their own step is current; a fitting
 * one usually goes to completeStep, which clears the error and advances, and past the last step to
 * finish. Publication guards nest around these calls so that the views get one stateChanged for
 * the whole operation. Settings keep the completed tours and the dismissed flag, while the step
 * index lives in memory: a tour interrupted by quitting starts again from its first step.
 */
#include "Views/GuidedDemo/GuidedDemoManager.h"

#include "Models/AIProfile.h"
#include "Models/Project.h"
#include "Models/Prompt.h"
#include "Models/Run.h"
#include "Services/Settings/SettingsValues.h"

namespace {

// Read by three handlers: the creation step wants this flag false, the provider and model steps
// want it true.
const QString providerSelectedKey = QStringLiteral("providerSelected");

// Several steps can share one logical number, which is what the card counts. The fourteen steps of
// the tour count as four, so the first five all show "Step 1 of 4".
GuidedDemoStep step(const char *id, const char *title, const char *explanation, GuidedDemoTarget target,
                    bool trailing, GuidedDemoAction action, int logicalStep)
{
    GuidedDemoStep made;
    made.id = QString::fromLatin1(id);
    made.title = QString::fromUtf8(title);
    made.explanation = QString::fromUtf8(explanation);
    made.target = target;
    made.cardAlignment = Qt::AlignTop | (trailing ? Qt::AlignTrailing : Qt::AlignLeading);
    made.action = action;
    made.logicalStep = logicalStep;
    // Has to match the highest logical step in the table below.
    made.logicalStepCount = 4;
    return made;
}

} // namespace

// Emits stateChanged once, when the outermost operation ends, if any published or tracked value
// moved; so an operation that calls another (advance into finish) is one change for the views.
class GuidedDemoManager::Publication {
public:
    // Nested guards take a snapshot too, but only the outermost one compares its own, so the
    // change is judged over the whole operation.
    explicit Publication(GuidedDemoManager &manager) : m_manager(manager), m_before(snapshot(manager))
    {
        ++m_manager.m_publicationDepth;
    }
    ~Publication()
    {
        // Each guard has to count down, whether it emits or not. In handlePromptCreated the depth
        // goes 1, then 2 in completeStep and 3 in advance; only the drop back to 0 compares and
        // emits. Listeners therefore see the final state, and a value that was changed and put
        // back causes no signal.
        if (--m_manager.m_publicationDepth == 0 && snapshot(m_manager) != m_before)
            Q_EMIT m_manager.stateChanged();
    }

private:
    // A member that views depend on has to be added here and, in the same position, in snapshot;
    // otherwise a change to it alone is not published by a guard.
    struct State {
        std::optional<GuidedDemoID> active;
        int index;
        std::optional<GuidedDemoID> completion;
        std::optional<QString> error;
        QSet<GuidedDemoID> completed;
        std::optional<QUuid> prompt;
        std::optional<QUuid> run;
        bool operator==(const State &) const = default;
    };
    static State snapshot(const GuidedDemoManager &m)
    {
        return {m.m_activeDemoID, m.m_activeStepIndex,  m.m_completionScreenDemoID,
                m.m_errorMessage, m.m_completedDemoIDs, m.m_trackedPromptID,
                m.m_trackedRunID};
    }

    GuidedDemoManager &m_manager;
    State m_before;
};

// The order is the course of the tour, since advance goes through it by index. The handlers
// recognise their step by its id, so an id changed here has to change there too, or the tour stops
// at that step.
QList<GuidedDemoStep> GuidedDemoManager::makeGettingStartedSteps()
{
    using T = GuidedDemoTarget;
    using A = GuidedDemoAction;
    return {
        step("open-ai-profiles", "Open AI Profiles",
             "Start by opening AI Profiles from the sidebar. Profiles tell Vellumcraft which provider and "
             "model to use.",
             T::aiProfilesNav, false, A::openAIProfiles, 1),
        step("create-profile", "Create an AI Profile", "Create a new reusable provider setup.",
             T::newAIProfileButton, false, A::createProfile, 1),
        step("name-profile", "Name Your AI Profile",
             "Give this profile a clear name so it is easy to recognize later.", T::aiProfileNameField, false,
             A::editTitle, 1),
        step("configure-profile", "Choose a Provider",
             "Pick the AI provider or local tool this profile should use. You can refine model and settings "
             "after choosing one.",
             T::aiProfileProviderField, false, A::chooseProvider, 1),
        step("choose-model", "Choose a Model",
             "Select the model this profile should run with. You can change this later from the profile "
             "settings.",
             T::aiProfileModelField, false, A::chooseModel, 1),
        step("create-project", "Create a Project", "Create a project to keep your prompts organized.",
             T::newProjectButton, false, A::createProject, 2),
        step("name-project", "Name Your Project",
             "Give your project a name so your prompts have a clear home.", T::projectNameField, false,
             A::editTitle, 2),
        step("confirm-project", "Create the Project",
             "After entering a name, click Create to add the project to your sidebar.",
             T::projectCreateButton, false, A::createProject, 2),
        step("create-prompt", "Create a Prompt",
             "Now add a prompt inside your project. Vellumcraft will prefill only the prompt body with a "
             "short "
             "example.",
             T::newPromptButton, false, A::createPrompt, 2),
        step("name-prompt", "Name Your Prompt",
             "Give this prompt a short, memorable title so it is easy to find and run again.",
             T::promptNameField, true, A::editTitle, 2),
        step(
            "edit-prompt-body", "Create Your First Prompt",
            "Review or adjust the prompt instructions. The example prompt body is already filled in for you.",
            T::promptBodyField, true, A::editPrompt, 2),
        step("run-prompt", "Run Your Prompt",
             "Press the Run button in the prompt screen. Vellumcraft will send the request and open Run "
             "History automatically.",
             T::runPromptButton, true, A::runPrompt, 3),
        step("run-in-progress", "Running",
             "Your run is in progress. The status indicator will update automatically when it completes.",
             T::runningRunIndicator, true, A::runPrompt, 4),
        step(
            "review-run-summary", "Run History",
            "This summary shows the run status, timing, model, tokens, and generated output for your prompt.",
            T::runSummarySection, true, A::finish, 4),
    };
}

GuidedDemoManager::GuidedDemoManager(SettingsStore &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_gettingStartedSteps(makeGettingStartedSteps())
{
    const QStringList completed = SettingsValues::stringList(m_defaults, QString::fromLatin1(completedKey));
    for (const QString &raw : completed) {
        // Stored names that match no known tour are dropped.
        if (const auto demo = fromRawValue<GuidedDemoID>(raw))
            m_completedDemoIDs.insert(*demo);
    }
    // Comes after the stored tours are loaded, because the test reads them. Nobody can be
    // connected to stateChanged during construction, so views have to read the state once by
    // themselves.
    startFirstRunDemoIfNeeded();
}

GuidedDemoManager::~GuidedDemoManager() = default;

// This setter and the three after it emit at once, without a guard. The comparison keeps a
// repeated value silent, so a listener that sets the same value again starts no loop.
void GuidedDemoManager::setCompletionScreenDemoID(const std::optional<GuidedDemoID> &demo)
{
    if (demo == m_completionScreenDemoID)
        return;
    m_completionScreenDemoID = demo;
    Q_EMIT stateChanged();
}

void GuidedDemoManager::setTrackedRunID(const std::optional<QUuid> &runID)
{
    if (runID == m_trackedRunID)
        return;
    m_trackedRunID = runID;
    Q_EMIT stateChanged();
}

// Changes the set in memory only; finish is what writes it to the settings.
void GuidedDemoManager::setCompletedDemoIDs(const QSet<GuidedDemoID> &completed)
{
    if (completed == m_completedDemoIDs)
        return;
    m_completedDemoIDs = completed;
    Q_EMIT stateChanged();
}

void GuidedDemoManager::setErrorMessage(const std::optional<QString> &message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    Q_EMIT stateChanged();
}

// Gives nothing when no tour is active, whatever the index says: skip leaves the index where it
// was, and start sets it back to 0.
std::optional<GuidedDemoStep> GuidedDemoManager::currentStep() const
{
    if (m_activeDemoID != GuidedDemoID::gettingStarted || m_activeStepIndex < 0 ||
        m_activeStepIndex >= m_gettingStartedSteps.size())
        return std::nullopt;
    return m_gettingStartedSteps.at(m_activeStepIndex);
}

void GuidedDemoManager::writeDismissedFlag()
{
    // Written only when it changes: the application never writes false, so true stays.
    const QString key = QString::fromLatin1(dismissedFirstRunKey);
    if (!SettingsValues::boolValue(m_defaults, key))
        SettingsValues::setBool(m_defaults, key, true);
}

void GuidedDemoManager::start(GuidedDemoID demo, bool dismissFirstRun)
{
    if (demo != GuidedDemoID::gettingStarted)
        return;
    Publication publication(*this);
    m_activeDemoID = demo;
    m_activeStepIndex = 0;
    m_completionScreenDemoID.reset();
    m_errorMessage.reset();
    m_trackedPromptID.reset();
    m_trackedRunID.reset();
    // The automatic first start passes false, so quitting midway leaves the tour to be offered
    // again. Skipping or finishing it writes the flag.
    if (dismissFirstRun)
        writeDismissedFlag();
}

// Ends the tour without counting it as completed and without a completion screen. When no tour is
// active, the settings are not touched.
void GuidedDemoManager::skip()
{
    Publication publication(*this);
    if (m_activeDemoID == GuidedDemoID::gettingStarted)
        writeDismissedFlag();
    m_activeDemoID.reset();
    m_errorMessage.reset();
}

void GuidedDemoManager::advance()
{
    if (m_activeDemoID != GuidedDemoID::gettingStarted)
        return;
    Publication publication(*this);
    // With fourteen steps, index 12 moves on to 13; from 13 the next would be 14, which is past
    // the end, so the tour finishes.
    if (m_activeStepIndex + 1 < m_gettingStartedSteps.size())
        ++m_activeStepIndex;
    else
        finish();
}

void GuidedDemoManager::clearErrorMessage()
{
    if (!m_errorMessage)
        return;
    m_errorMessage = std::nullopt;
    Q_EMIT stateChanged();
}

void GuidedDemoManager::finish()
{
    if (!m_activeDemoID)
        return;
    Publication publication(*this);
    // Copied now, because the active tour is reset below before the completion screen is set.
    const GuidedDemoID demo = *m_activeDemoID;
    m_completedDemoIDs.insert(demo);
    QStringList raw;
    // A QSet has no fixed order. Going through the known tours gives the list a stable one, so the
    // comparison below does not cause a write just because the order differs.
    for (GuidedDemoID known : allCases<GuidedDemoID>()) {
        if (m_completedDemoIDs.contains(known))
            raw.append(rawValue(known));
    }
    const QString key = QString::fromLatin1(completedKey);
    if (SettingsValues::stringList(m_defaults, key) != raw)
        SettingsValues::setStringList(m_defaults, key, raw);
    writeDismissedFlag();
    m_activeDemoID.reset();
    m_activeStepIndex = 0;
    m_errorMessage.reset();
    m_completionScreenDemoID = demo;
}

// Unlike skip, this does not write the dismissed flag, and unlike finish it marks nothing as
// completed, so a first-run tour that ends with a failed run can start again at the next launch.
void GuidedDemoManager::abandonAfterRunFailure()
{
    Publication publication(*this);
    m_activeDemoID.reset();
    m_activeStepIndex = 0;
    m_errorMessage.reset();
    m_trackedRunID.reset();
}

// A running tour, an open completion screen, an earlier completion and an earlier dismissal each
// prevent the automatic start.
void GuidedDemoManager::startFirstRunDemoIfNeeded()
{
    if (m_activeDemoID || m_completionScreenDemoID ||
        m_completedDemoIDs.contains(GuidedDemoID::gettingStarted) ||
        SettingsValues::boolValue(m_defaults, QString::fromLatin1(dismissedFirstRunKey)))
        return;
    start(GuidedDemoID::gettingStarted, false);
}

// True when the current step is `stepID`: the caller's condition decides the rest.
bool GuidedDemoManager::isOnStep(const char *stepID) const
{
    const std::optional<GuidedDemoStep> current = currentStep();
    return current && current->id == QLatin1String(stepID);
}

// The error belongs to the step being left, so it goes together with it. The guard joins this with
// the move in advance into one signal.
void GuidedDemoManager::completeStep()
{
    Publication publication(*this);
    m_errorMessage.reset();
    advance();
}

void GuidedDemoManager::handleAIProfilesOpened()
{
    if (!isOnStep("open-ai-profiles"))
        return;
    completeStep();
}

// This step waits for a profile that has no provider chosen yet; choosing one is a later step.
void GuidedDemoManager::handleProfileCreated(const AIProfile &profile)
{
    if (!isOnStep("create-profile") || profile.configFlag(providerSelectedKey, true))
        return;
    completeStep();
}

// The placeholder is compared after trimming, so "New Profile" with spaces around it does not
// count as a chosen name either.
void GuidedDemoManager::handleProfileNamed(const AIProfile &profile)
{
    const QString name = profile.name.trimmed();
    if (!isOnStep("name-profile") || name.isEmpty() || name == QLatin1String("New Profile"))
        return;
    completeStep();
}

void GuidedDemoManager::handleProviderChosen(const AIProfile &profile)
{
    if (!isOnStep("configure-profile") || !profile.configFlag(providerSelectedKey, true))
        return;
    completeStep();
}

// A model made only of spaces counts as none.
void GuidedDemoManager::handleModelChosen(const AIProfile &profile)
{
    if (!isOnStep("choose-model") || !profile.configFlag(providerSelectedKey, true) ||
        profile.model.trimmed().isEmpty())
        return;
    completeStep();
}

void GuidedDemoManager::handleNewProjectRequested()
{
    if (!isOnStep("create-project"))
        return;
    completeStep();
}

// The name itself is not checked here; an empty one is caught at the next step, in
// handleProjectCreated.
void GuidedDemoManager::handleProjectNameEdited()
{
    if (!isOnStep("name-project"))
        return;
    completeStep();
}

void GuidedDemoManager::handleProjectCreated(const Project &project)
{
    if (!isOnStep("confirm-project") || project.name.trimmed().isEmpty())
        return;
    completeStep();
}

void GuidedDemoManager::handlePromptCreated(const QUuid &promptID)
{
    if (!isOnStep("create-prompt"))
        return;
    // Without this outer guard, completeStep would compare only its own change. With it, the
    // prompt id and the new step are published as one change.
    Publication publication(*this);
    m_trackedPromptID = promptID;
    completeStep();
}

void GuidedDemoManager::handlePromptNamed(const Prompt &prompt)
{
    // The stored name, untrimmed, is what tells the placeholder from a chosen title.
    if (!isOnStep("name-prompt") || prompt.name.trimmed().isEmpty() ||
        prompt.name == QLatin1String("Untitled Prompt"))
        return;
    Publication publication(*this);
    // Sets the id again, so if the user names a different prompt from the one just created, the
    // tour follows that one.
    m_trackedPromptID = prompt.id;
    completeStep();
}

void GuidedDemoManager::handleRunStarted(const QUuid &runID)
{
    if (!isOnStep("run-prompt"))
        return;
    Publication publication(*this);
    // From here on, handleRunUpdated listens to this run only.
    m_trackedRunID = runID;
    completeStep();
}

void GuidedDemoManager::handleRunUpdated(const Run &run)
{
    // While no run is followed, any run counts.
    if (!isOnStep("run-in-progress") || (m_trackedRunID && *m_trackedRunID != run.id))
        return;
    switch (run.status) {
    case RunStatus::succeeded: {
        Publication publication(*this);
        // Matters when no run was followed until now: the one that succeeded becomes the tracked
        // run.
        m_trackedRunID = run.id;
        completeStep();
        break;
    }
    // Each of these outcomes ends the whole tour, because the last step needs a result to show.
    case RunStatus::failed:
    case RunStatus::timeout:
    case RunStatus::skipped:
    case RunStatus::cancelled:
        abandonAfterRunFailure();
        break;
    // The run is not over yet, so the step stays and waits for the next update.
    case RunStatus::queued:
    case RunStatus::running:
        break;
    }
}

// Seeing the summary does not end the tour: the last step stays open for reading, and only an old
// error is cleared.
void GuidedDemoManager::handleRunSummaryShown()
{
    if (!isOnStep("review-run-summary"))
        return;
    Publication publication(*this);
    m_errorMessage.reset();
}
