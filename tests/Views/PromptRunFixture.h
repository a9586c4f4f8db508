#pragma once

// The editor's runs in a test: the editor fixture, a run service and an input sheet the test
// scripts, a guided demo that records its run hooks, and the run controller over them.
#include "Views/PromptEditor/PromptRunController.h"
#include "Views/PromptEditor/RunCompletionWatch.h"
#include "Views/PromptEditor/RunInputSheetPresenter.h"

#include "support/ScriptedPromptRunService.h"

#include "PromptEditorFixture.h"
#include "ScreenParts.h"

#include <QHash>
#include <QThreadPool>

#include <functional>

// Answers each sheet with the next scripted answer (none: Cancel).
class ScriptedRunInputSheet final : public RunInputSheetPresenter {
public:
    std::optional<RunInputSheetAnswer> present(bool openRunHistoryAfterRun) override
    {
        shownWith.append(openRunHistoryAfterRun);
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }

    QList<std::optional<RunInputSheetAnswer>> answers;
    QList<bool> shownWith;
};

// Records the guided demo's run hooks in order.
class RunRecordingGuidedDemo final : public GuidedDemoManager {
public:
    using GuidedDemoManager::GuidedDemoManager;

    void handleRunStarted(const QUuid &runID) override
    {
        hooks.append(QStringLiteral("started ") + UuidText::format(runID));
    }
    void handleRunUpdated(const Run &run) override
    {
        hooks.append(QStringLiteral("updated ") + UuidText::format(run.id) + QLatin1Char(' ') +
                     rawValue(run.status));
    }
    void abandonAfterRunFailure() override { hooks.append(QStringLiteral("abandon")); }

    QStringList hooks;
};

struct PromptRunFixture : PromptEditorFixture {
    PromptRunFixture()
    {
        editor = makeController();
        auto scriptedSheet = std::make_unique<ScriptedRunInputSheet>();
        sheet = scriptedSheet.get();
        runner =
            std::make_unique<PromptRunController>(*editor, PromptRunController::Collaborators{
                                                               .service = service,
                                                               .sheet = std::move(scriptedSheet),
                                                               .announcer = announcer,
                                                               .guidedDemo = demo,
                                                               .runRepository = library.runRepository(),
                                                               .threadPool = *QThreadPool::globalInstance(),
                                                           });
    }

    // A stored prompt loaded into the editor, adjusted and stored first.
    Prompt loadPrompt(const std::function<void(Prompt &)> &adjust = {})
    {
        Prompt prompt = createFollowingPrompt(QStringLiteral("Summarise Notes"));
        if (adjust) {
            adjust(prompt);
            if (!library.promptRepository().updatePrompt(prompt))
                qFatal("the prompt was not stored");
            prompt = *stored(prompt.id);
        }
        load(*editor, prompt);
        return prompt;
    }

    // A stored run of `prompt`.
    Run storeRun(const Prompt &prompt, RunStatus status, const QDateTime &startedAt,
                 const std::function<void(Run &)> &adjust = {})
    {
        Run run;
        run.id = UuidText::generate();
        run.promptID = prompt.id;
        run.promptNameSnapshot = prompt.name;
        run.status = status;
        run.startedAt = startedAt;
        if (adjust)
            adjust(run);
        if (!library.runRepository().saveRun(run))
            qFatal("the run was not stored");
        return run;
    }

    // The editor as the window's factory builds it, running through `runs`, over this fixture's
    // navigation state, models and guided demo, on the system's clock.
    ScreenFactory editorScreens(Theme &theme, PromptRunService &runs)
    {
        return ScreenFactory(editorEnvironment(theme, runs, MonotonicClock::system()));
    }
    // The same parts, for the window, with the screens' timers on `clock`.
    ViewEnvironment editorEnvironment(Theme &theme, PromptRunService &runs, const MonotonicClock &clock)
    {
        if (!screenParts)
            screenParts = std::make_unique<ScreenParts>(library);
        ScreenParts &p = *screenParts;
        p.use.appState = &appState;
        p.use.hub = &hub;
        p.use.announcer = &announcer;
        p.use.theme = &theme;
        p.use.motion = &motion;
        p.use.guidedDemo = &demo;
        p.use.projects = &projects;
        p.use.prompts = &prompts;
        p.use.promptRuns = &runs;
        p.use.clock = &clock;
        return p.environment();
    }
    // The run history the editor's screens select runs in.
    RunHistoryViewModel &runHistory() const { return screenParts->runs; }

    // Lets every watch poll until none is left (or the time is up).
    bool waitForWatches(int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (service.findChildren<RunCompletionWatch *>().isEmpty())
                return true;
        }
        return false;
    }

    ScriptedPromptRunService service{promptSaves};
    ScriptedRunInputSheet *sheet = nullptr;
    RunRecordingGuidedDemo demo{defaults};
    std::unique_ptr<PromptEditorController> editor;
    std::unique_ptr<PromptRunController> runner;
    std::unique_ptr<ScreenParts> screenParts;
};
