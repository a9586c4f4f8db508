#pragma once

#include "Models/Run.h"
#include "Storage/RunRepository.h"
#include "Utilities/Part.h"
#include "Utilities/PoolReturn.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

class AccessibilityAnnouncer;
class GuidedDemoManager;
class PromptEditorController;
class PromptRunService;
class QThreadPool;
class RunCompletionWatch;
class RunInputSheetPresenter;

// The editor's runs without widgets: the run action behind the Run button and Ctrl+Return, the
// run-input sheet's rules, Stop, and the prompt's recent runs. The run state itself (isRunning,
// currentRunID, currentRunIDs, inlineOutput, inlineError) lives in the editor's controller; the
// watches that follow started runs live in a RunCompletionWatch, which outlives the editor.
// GUI thread only.
class PromptRunController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 recentRunLimit = 8;

    struct Collaborators {
        Part<PromptRunService> service;                // outlives the controller
        std::unique_ptr<RunInputSheetPresenter> sheet; // required (owned)
        Part<AccessibilityAnnouncer> announcer;        // outlives every watch
        Part<GuidedDemoManager> guidedDemo;
        RunRepository runRepository;  // the recent runs
        Part<QThreadPool> threadPool; // reads the recent runs; outlives the controller
    };

    // Follows `editor`'s run requests and loaded prompts; `editor` must outlive it.
    PromptRunController(PromptEditorController &editor, Collaborators collaborators,
                        QObject *parent = nullptr);
    ~PromptRunController() override;

    // The run action: code check, input sheet when the prompt requires input, the store of the
    // text on screen (the run starts once it has landed), start, then one watch per started run;
    // failures go to the error card and are announced.
    void runEditedPrompt();

    struct RunInput {
        QString text;      // trimmed
        QList<QUrl> files; // empty or one
    };
    // Shows the sheet; none when there is nothing to run (cancelled, or Run with neither text nor
    // file, which sets the error card and announces "Input is required").
    std::optional<RunInput> presentRunInputSheet();

    // Asks the service to stop each watched run that is still queued or running.
    void stopActiveRuns();

    // Reads the prompt's newest runs, at most eight, on the pool: their short columns only, so each
    // Run holds no prompt text, output or snapshot. runsChanged follows once they are in. A read
    // asked for while one is out follows it, so a burst of run updates reads at most twice; a
    // failed read empties the list.
    void loadRecentRuns();
    const QList<Run> &runs() const { return m_runs; }

    // The watch of the last run action while it follows runs.
    RunCompletionWatch *watch() const;

    // Texts of a recent-run row.
    static QString runTitle(const Run &run);
    static QString runOriginText(const Run &run);
    static QString runAccessibilityLabel(const Run &run,
                                         const QDateTime &now = QDateTime::currentDateTimeUtc());

    // "Announced" texts.
    static QString runsStartedAnnouncement(qsizetype count);
    // "Run failed: " + the message shown on the error card.
    static QString runFailedAnnouncement(const QString &message);

Q_SIGNALS:
    void runsChanged();

private:
    // The run action once the editor's copy of `promptID` is stored, or failed to be.
    void startStoredRun(const QUuid &promptID, const RunInput &input,
                        const std::optional<QString> &saveFailure);
    // `missingProfile`: the card offers the way to AI Profiles.
    void failStart(const QString &message, bool missingProfile = false);
    void applyRecentRuns(const QUuid &promptID, QList<Run> runs);

    PromptEditorController &m_editor;
    QPointer<PromptRunService> m_service;
    std::unique_ptr<RunInputSheetPresenter> m_sheet;
    AccessibilityAnnouncer *m_announcer;
    QPointer<GuidedDemoManager> m_guidedDemo;
    RunRepository m_runRepository;
    QThreadPool &m_threadPool;
    QList<Run> m_runs;
    // The prompt m_runs belong to.
    QUuid m_runsPromptID;
    QPointer<RunCompletionWatch> m_watch;
    bool m_readingRuns = false;
    bool m_runsReadAgain = false;
    PoolReturn m_runReads{this};
};
