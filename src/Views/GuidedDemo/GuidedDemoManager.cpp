#include "Views/GuidedDemo/GuidedDemoManager.h"

#include "Models/AIProfile.h"
#include "Models/Project.h"
#include "Models/Prompt.h"
#include "Models/Run.h"

GuidedDemoManager::GuidedDemoManager(UserDefaultsStore &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    startFirstRunDemoIfNeeded();
}

GuidedDemoManager::~GuidedDemoManager() = default;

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

void GuidedDemoManager::setCompletedDemoIDs(const QSet<GuidedDemoID> &completed)
{
    if (completed == m_completedDemoIDs)
        return;
    m_completedDemoIDs = completed;
    Q_EMIT stateChanged();
}

std::optional<GuidedDemoStep> GuidedDemoManager::currentStep() const
{
    if (m_activeDemoID != GuidedDemoID::gettingStarted || m_activeStepIndex < 0 ||
        m_activeStepIndex >= m_gettingStartedSteps.size())
        return std::nullopt;
    return m_gettingStartedSteps.at(m_activeStepIndex);
}

// Until the tours are built, every operation below leaves the state alone.

void GuidedDemoManager::start(GuidedDemoID, bool) {}
void GuidedDemoManager::skip() {}
void GuidedDemoManager::advance() {}

void GuidedDemoManager::clearErrorMessage()
{
    if (!m_errorMessage)
        return;
    m_errorMessage = std::nullopt;
    Q_EMIT stateChanged();
}
void GuidedDemoManager::finish() {}
void GuidedDemoManager::abandonAfterRunFailure() {}
void GuidedDemoManager::startFirstRunDemoIfNeeded() {}

void GuidedDemoManager::handleAIProfilesOpened() {}
void GuidedDemoManager::handleProfileCreated(const AIProfile &) {}
void GuidedDemoManager::handleProfileNamed(const AIProfile &) {}
void GuidedDemoManager::handleProviderChosen(const AIProfile &) {}
void GuidedDemoManager::handleModelChosen(const AIProfile &) {}
void GuidedDemoManager::handleNewProjectRequested() {}
void GuidedDemoManager::handleProjectNameEdited() {}
void GuidedDemoManager::handleProjectCreated(const Project &) {}
void GuidedDemoManager::handlePromptCreated(const QUuid &) {}
void GuidedDemoManager::handlePromptNamed(const Prompt &) {}
void GuidedDemoManager::handleRunStarted(const QUuid &) {}
void GuidedDemoManager::handleRunUpdated(const Run &) {}
void GuidedDemoManager::handleRunSummaryShown() {}
