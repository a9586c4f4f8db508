#pragma once

#include "Views/GuidedDemo/GuidedDemoModel.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <optional>

class SettingsStore;
struct AIProfile;
struct Project;
struct Prompt;
struct Run;

// The guided demo's state machine: which tour and step are active, which tours were completed,
// and the hooks screens call when the user has done what a step waits for. One per main window,
// on the GUI thread.
//
// Only two values outlive the process, both in the user defaults it was given: the completed
// tours (a list of raw values under completedKey) and whether the first-run tour was dismissed
// (dismissedFirstRunKey). They are read at creation and written only when they change. A first
// launch, with neither set, starts Getting Started at once. The operations are virtual so tests
// can script a step.
class GuidedDemoManager : public QObject {
    Q_OBJECT

public:
    static constexpr const char *completedKey = "Cobblestrand.guidedDemos.completed";
    static constexpr const char *dismissedFirstRunKey =
        "Cobblestrand.guidedDemos.gettingStarted.dismissedFirstRun";

    // `defaults` (SettingsStore::standard() in the application) must outlive the manager.
    explicit GuidedDemoManager(SettingsStore &defaults, QObject *parent = nullptr);
    ~GuidedDemoManager() override;

    // Published state.
    std::optional<GuidedDemoID> activeDemoID() const { return m_activeDemoID; }
    int activeStepIndex() const { return m_activeStepIndex; }
    std::optional<GuidedDemoID> completionScreenDemoID() const { return m_completionScreenDemoID; }
    // The host clears it when the completion screen ends.
    void setCompletionScreenDemoID(const std::optional<GuidedDemoID> &demo);
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    const QSet<GuidedDemoID> &completedDemoIDs() const { return m_completedDemoIDs; }
    std::optional<QUuid> trackedPromptID() const { return m_trackedPromptID; }
    std::optional<QUuid> trackedRunID() const { return m_trackedRunID; }
    const QList<GuidedDemoStep> &gettingStartedSteps() const { return m_gettingStartedSteps; }

    // The active step of the running tour, or none.
    virtual std::optional<GuidedDemoStep> currentStep() const;

    // Starts `demo` at its first step, or restarts it; a demo without steps changes nothing. With
    // `dismissFirstRun` (the help screen), the tour no longer starts by itself at launch.
    virtual void start(GuidedDemoID demo, bool dismissFirstRun);
    // The user closed or skipped the tour; the step index stays until the next start.
    virtual void skip();
    // The next step, or finish after the last one.
    virtual void advance();
    // Clears the step's error message (a step the user has now done).
    virtual void clearErrorMessage();
    // Records the tour as completed and shows the completion screen.
    virtual void finish();
    // Ends the tour quietly after a failed run; writes nothing, so a tour that started by itself
    // starts again at the next launch.
    virtual void abandonAfterRunFailure();

    // The Getting Started tour's 14 steps, in order.
    static QList<GuidedDemoStep> makeGettingStartedSteps();

    // Step hooks: each acts only on its own step and when its condition holds.
    virtual void handleAIProfilesOpened();
    virtual void handleProfileCreated(const AIProfile &profile);
    virtual void handleProfileNamed(const AIProfile &profile);
    virtual void handleProviderChosen(const AIProfile &profile);
    virtual void handleModelChosen(const AIProfile &profile);
    virtual void handleNewProjectRequested();
    virtual void handleProjectNameEdited();
    virtual void handleProjectCreated(const Project &project);
    virtual void handlePromptCreated(const QUuid &promptID);
    virtual void handlePromptNamed(const Prompt &prompt);
    virtual void handleRunStarted(const QUuid &runID);
    virtual void handleRunUpdated(const Run &run);
    virtual void handleRunSummaryShown();

Q_SIGNALS:
    // Any published value changed; the overlay and the completion screen redraw from the state.
    void stateChanged();

protected:
    // Follows `runID` (none ends following) and signals the change; scripted managers in tests
    // use it to stand in for a started run.
    void setTrackedRunID(const std::optional<QUuid> &runID);
    // Replaces the completed tours and signals the change; scripted managers in tests use it to
    // stand in for a finished tour.
    void setCompletedDemoIDs(const QSet<GuidedDemoID> &completed);
    // Sets the message the card shows in red (nothing in the tour sets one yet) and signals it.
    void setErrorMessage(const std::optional<QString> &message);

private:
    class Publication;
    // At creation: a first launch (nothing completed, nothing dismissed) starts Getting Started.
    void startFirstRunDemoIfNeeded();
    bool isOnStep(const char *stepID) const;
    // The user did what the current step waits for: its error goes and the tour moves on.
    void completeStep();
    void writeDismissedFlag();

    SettingsStore &m_defaults;
    int m_publicationDepth = 0;
    std::optional<GuidedDemoID> m_activeDemoID;
    int m_activeStepIndex = 0;
    std::optional<GuidedDemoID> m_completionScreenDemoID;
    std::optional<QString> m_errorMessage;
    QSet<GuidedDemoID> m_completedDemoIDs;
    std::optional<QUuid> m_trackedPromptID;
    std::optional<QUuid> m_trackedRunID;
    QList<GuidedDemoStep> m_gettingStartedSteps;
};
