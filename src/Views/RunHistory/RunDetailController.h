#pragma once

#include "Models/Run.h"
#include "Models/RunArtifact.h"
#include "Models/RunSummary.h"
#include "Utilities/PoolReturn.h"
#include "Views/RunHistory/CopyableTextContent.h"
#include "Views/Style/Theme.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class AppState;
class GuidedDemoManager;
class PromptsViewModelInterface;
class QThreadPool;
class RunExecutionControl;
class RunHistoryViewModel;
class UrlOpener;

// The run detail page without its widgets: the texts it shows for one run, which parts and
// buttons it offers, and its actions, handed on to the run history model, the navigation state,
// the prompt list's model, the execution service and the desktop. Also the page's own state: the
// two cards' expanded flags and the message of a failed re-run. GUI thread.
//
// The page is handed each fresh record of its run (setRun) and keeps its state across them.
class RunDetailController : public QObject {
    Q_OBJECT

public:
    struct Collaborators {
        RunHistoryViewModel &history;
        AppState &appState;
        PromptsViewModelInterface &prompts;
        RunExecutionControl &execution;
        UrlOpener &opener;
        GuidedDemoManager &guidedDemo;
        // The screens' read pool: a run whose readable text must be read out of its raw tool
        // output is read there.
        QThreadPool &readPool;
    };

    struct StatusAppearance {
        QString badgeText;
        ThemeColor color;
        QString symbolName;
    };

    static constexpr const char *rerunAlertTitle = "Unable to re-run prompt";

    RunDetailController(const Collaborators &collaborators, const Run &run, QObject *parent = nullptr);

    const Run &run() const { return m_run; }
    // A fresh record (of this run or another): the derived output is worked out again; the cards
    // and a pending re-run message stay. The record shows its stored output at once; a run that
    // stored no readable text has it read out of its raw tool output on the pool, and the output
    // changes when that ends, unless a newer record came meanwhile.
    void setRun(const Run &run);

    // The status's badge text, colour and header symbol.
    static StatusAppearance statusAppearance(RunStatus status);
    static QString originSymbol(RunOrigin origin);
    // "  " per level up to four, then "↳"; empty at depth 0.
    static QString lineageIndent(qint64 chainDepth);

    QString startText() const;
    // "1,234 ms" with the locale's grouping, or "…".
    QString durationText() const;
    // Grouped, or "—".
    QString tokensText() const;
    QString originLabel() const;
    QString modelText() const;
    QString sessionIDText() const;
    std::optional<QString> sessionIDCopyValue() const { return m_run.sessionId; }
    QString inputText() const;
    QString requestText() const;
    QString rawResponseText() const;
    // What the Raw Response block shows (JSON pretty-printed, a long preview cut), kept while the
    // text stays the same: the page is built again for every change of the history it reads, and
    // with Technical Details open, pretty-printing a long response was most of each build.
    const CopyableTextContent::PreparedTextContent &rawResponseContent();
    bool isRawResponseEnabled() const;
    // Worked out once per record; the output block and its copy button share it.
    const QString &displayedOutput() const { return m_displayedOutput; }
    // The displayed output is still being read out of the record's raw tool output.
    bool isReadingOutput() const { return m_readingOutput; }

    bool showsOpenPrompt() const { return m_run.promptID.has_value(); }
    bool showsOpenTrigger() const;
    // A run is re-run from its full record only: not while the page shows its summary row.
    bool isRerunEnabled() const;
    bool showsQueuePane() const;
    // The output's box, unless the run ended without success and without output: an empty box
    // would read as an empty answer, and the error block above says what happened.
    bool showsOutputBlock() const;
    QString queueTitle() const;
    QString queueExplanation() const;
    // The page shows the full record of the run the history has selected.
    bool isFullRecord() const;
    // The full record could not be read: the page shows the list's summary of the run and says so.
    bool isRecordUnavailable() const;
    // The output's copy button works from the full record only.
    bool isOutputCopyEnabled() const;
    // The run's chain when it holds two runs or more; empty otherwise.
    QList<RunSummary> lineage() const;
    QList<RunArtifact> artifacts() const;
    // The output file's path when it is not empty.
    std::optional<QString> outputFilePath() const;
    std::optional<QString> resumeCommand() const;
    // Only when there is no resume command.
    std::optional<QString> resumeUnavailableReason() const;

    bool isInputExpanded() const { return m_inputExpanded; }
    void setInputExpanded(bool expanded) { m_inputExpanded = expanded; }
    bool isTechnicalExpanded() const { return m_technicalExpanded; }
    void setTechnicalExpanded(bool expanded) { m_technicalExpanded = expanded; }

    std::optional<QString> rerunError() const { return m_rerunError; }
    // The alert's OK (or its dismissal).
    void clearRerunError();

    // Actions.
    void openPrompt();
    void openTrigger();
    void rerun();
    void stopRun();
    void openOutputFolder(const QString &path);
    void selectLineageRun(const QUuid &runID);
    // The run summary came on screen: the guided demo hears of it now and again whenever its
    // step changes afterwards.
    void noteRunSummaryShown();

Q_SIGNALS:
    void runChanged();
    // The record's availability or the listed lineage and artifacts changed from what the page
    // was last given: a change of the history that the page does not show is not passed on.
    void historyChanged();
    void rerunErrorChanged();
    // The output read out of the raw tool output arrived and differs from what is shown.
    void displayedOutputChanged();

private:
    // What the page shows of the history it reads.
    struct HistoryShown {
        bool fullRecord = false;
        bool recordUnavailable = false;
        QList<RunSummary> lineage;
        QList<RunArtifact> artifacts;
        bool operator==(const HistoryShown &) const = default;
    };
    HistoryShown historyShown() const;
    void followHistory();
    void followGuidedDemo();
    void deriveDisplayedOutput();

    Collaborators m_collaborators;
    Run m_run;
    QString m_displayedOutput;
    std::optional<QString> m_preparedRawResponse;
    CopyableTextContent::PreparedTextContent m_rawResponseContent;
    bool m_inputExpanded = false;
    bool m_technicalExpanded = false;
    std::optional<QString> m_rerunError;
    bool m_summaryShown = false;
    std::optional<QString> m_demoStepID;
    // As of the last record given or the last change passed on.
    HistoryShown m_historyShown;
    // Counts the records given: a read for an earlier one is dropped.
    quint64 m_outputRequest = 0;
    bool m_readingOutput = false;
    Run m_readingFor;
    // The last record read out, and what it gave: a fresh record with the same texts reuses it.
    std::optional<Run> m_derivedFrom;
    QString m_derivedOutput;
    // Last: gone first, so that no read arrives during destruction.
    PoolReturn m_reads{this};
};
