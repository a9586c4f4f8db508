/*
 * Turns one run record into what the detail page shows and passes the page's actions on to the
 * collaborators. Each record given goes through deriveDisplayedOutput, which settles the output
 * text at once or starts a read on the pool whose result arrives later by signal. History signals
 * are compared with the last state shown, so only real differences reach the page. The guided demo
 * is followed in the same way, by its last known step. The collaborators are held by reference and
 * must outlive the controller.
 */
#include "Views/RunHistory/RunDetailController.h"

#include "Services/Shell/AppState.h"
#include "Utilities/UnicodeText.h"
#include "Views/Contracts/PromptsViewModelInterface.h"
#include "Views/Formatting/LocaleFormatting.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/RunHistory/DisplayedRunOutput.h"
#include "Views/RunHistory/RunArtifactPresentation.h"
#include "Views/RunHistory/RunDisplayTexts.h"
#include "Views/RunHistory/RunExecutionControl.h"
#include "Views/RunHistory/RunHistoryViewModel.h"

#include <QThreadPool>

#include <algorithm>
#include <utility>

RunDetailController::RunDetailController(const Collaborators &collaborators, const Run &run, QObject *parent)
    : QObject(parent), m_collaborators(collaborators), m_run(run)
{
    deriveDisplayedOutput();
    // The baseline that followHistory compares with. Without it the first history signal would be
    // compared with an empty state and could announce a change the page already shows.
    m_historyShown = historyShown();
    RunHistoryViewModel &history = m_collaborators.history;
    // The record's arrival signals the run and then its record state: the page is built for the
    // run with the state already in place, so the state's own signal changes nothing shown.
    connect(&history, &RunHistoryViewModel::selectedRunRecordChanged, this,
            &RunDetailController::followHistory);
    connect(&history, &RunHistoryViewModel::runsChanged, this, &RunDetailController::followHistory);
    connect(&history, &RunHistoryViewModel::artifactsByRunIDChanged, this,
            &RunDetailController::followHistory);
    connect(&m_collaborators.guidedDemo, &GuidedDemoManager::stateChanged, this,
            &RunDetailController::followGuidedDemo);
}

void RunDetailController::setRun(const Run &run)
{
    m_run = run;
    deriveDisplayedOutput();
    // Taken again for the new run before the signal goes out, so a listener that reads the
    // controller finds run, output and history state in agreement.
    m_historyShown = historyShown();
    Q_EMIT runChanged();
}

RunDetailController::HistoryShown RunDetailController::historyShown() const
{
    // Filled by position: the order must match the fields of HistoryShown, and swapping the two
    // flags would still compile.
    return {isFullRecord(), isRecordUnavailable(), lineage(), artifacts()};
}

// Serves three signals of the history, which can fire for runs other than this one. The new state
// is stored before the signal, so a nested call finds nothing left to report.
void RunDetailController::followHistory()
{
    HistoryShown shown = historyShown();
    if (shown == m_historyShown)
        return;
    m_historyShown = std::move(shown);
    Q_EMIT historyChanged();
}

namespace {

// The fields the displayed output is read from.
bool sameOutputTexts(const Run &a, const Run &b)
{
    return a.id == b.id && a.aiProfileSnapshot == b.aiProfileSnapshot &&
           a.parsedTextOutput == b.parsedTextOutput && a.rawJsonResult == b.rawJsonResult &&
           a.output == b.output;
}

} // namespace

// Tries the cheap sources first: the stored readable text, the result of an earlier read of the
// same texts, then the blank case. Each of these raises m_outputRequest, which drops a read still
// under way. A pool read is started only when none of them applies.
void RunDetailController::deriveDisplayedOutput()
{
    if (auto stored = DisplayedRunOutput::readableStoredText(m_run)) {
        ++m_outputRequest;
        m_readingOutput = false;
        m_displayedOutput = std::move(*stored);
        return;
    }
    if (m_derivedFrom && sameOutputTexts(*m_derivedFrom, m_run)) {
        ++m_outputRequest;
        m_readingOutput = false;
        m_displayedOutput = m_derivedOutput;
        return;
    }
    // Nothing to read (a list's summary of the run, a run without output): the output as stored.
    if (QStringView(m_run.output).trimmed().isEmpty() &&
        QStringView(m_run.rawJsonResult.value_or(QString())).trimmed().isEmpty()) {
        ++m_outputRequest;
        m_readingOutput = false;
        m_displayedOutput = m_run.output;
        return;
    }
    // A fresh record with the texts already being read waits for that read.
    if (m_readingOutput && sameOutputTexts(m_readingFor, m_run))
        return;
    // The parsers read the whole raw output, megabytes for a long run: the page opens with the
    // output as stored and takes the readable text when the pool has it.
    const quint64 request = ++m_outputRequest;
    m_displayedOutput = m_run.output;
    m_readingOutput = true;
    m_readingFor = m_run;
    // The worker reads its own copy of the run, so m_run may be replaced meanwhile.
    m_reads.run(
        m_collaborators.readPool, [run = m_run] { return DisplayedRunOutput::displayedOutput(run); },
        [this, request](QString read) {
            // With read 5 under way, a record that settles its output or starts another read
            // raises the number to 6; the result of 5 then no longer matches and is dropped.
            if (request != m_outputRequest)
                return;
            m_readingOutput = false;
            // Remembers the run that was read, which may be older than m_run when a record with
            // the same texts came in between. The exchange leaves an empty run behind, so the
            // large texts are not held twice.
            m_derivedFrom = std::exchange(m_readingFor, Run());
            m_derivedOutput = std::move(read);
            // The result is already kept for reuse at this point, even when it equals the stored
            // output and nothing on screen changes.
            if (m_derivedOutput == m_displayedOutput)
                return;
            m_displayedOutput = m_derivedOutput;
            Q_EMIT displayedOutputChanged();
        });
}

RunDetailController::StatusAppearance RunDetailController::statusAppearance(RunStatus status)
{
    switch (status) {
    case RunStatus::queued:
        return {QStringLiteral("Queued"), ThemeColor::gray, QStringLiteral("clock.fill")};
    case RunStatus::running:
        return {QStringLiteral("Running"), ThemeColor::blue, QStringLiteral("arrow.triangle.2.circlepath")};
    case RunStatus::succeeded:
        return {QStringLiteral("Succeeded"), ThemeColor::green, QStringLiteral("checkmark")};
    case RunStatus::failed:
        return {QStringLiteral("Failed"), ThemeColor::red, QStringLiteral("xmark")};
    case RunStatus::timeout:
        return {QStringLiteral("Timed out"), ThemeColor::orange, QStringLiteral("timer")};
    case RunStatus::skipped:
        return {QStringLiteral("Skipped"), ThemeColor::yellow, QStringLiteral("forward.fill")};
    case RunStatus::cancelled:
        return {QStringLiteral("Stopped"), ThemeColor::secondaryLabel, QStringLiteral("stop.fill")};
    }
    // Reached only by a value outside the listed ones, which is shown as queued. The switch has no
    // default, so compilers can warn when a new status is not handled.
    return {QStringLiteral("Queued"), ThemeColor::gray, QStringLiteral("clock.fill")};
}

QString RunDetailController::originSymbol(RunOrigin origin)
{
    switch (origin) {
    case RunOrigin::manual:
        return QStringLiteral("hand.point.up.left");
    case RunOrigin::automated:
        return QStringLiteral("folder.badge.gearshape");
    case RunOrigin::chained:
        return QStringLiteral("link");
    }
    return QStringLiteral("hand.point.up.left");
}

QString RunDetailController::lineageIndent(qint64 chainDepth)
{
    if (chainDepth <= 0)
        return QString();
    // Depth 2 gives four spaces and the arrow; depth 7 is limited to 4 and gives eight. The limit
    // is applied before the cast, so a huge depth cannot overflow the int.
    return QStringLiteral("  ").repeated(int(std::min<qint64>(chainDepth, 4))) + QStringLiteral("\u21B3");
}

QString RunDetailController::startText() const
{
    return RunDisplayTexts::runHistoryDate(m_run.startedAt);
}

QString RunDetailController::durationText() const
{
    if (!m_run.durationMs)
        return QStringLiteral("\u2026");
    return LocaleFormatting::integer(*m_run.durationMs) + QStringLiteral(" ms");
}

QString RunDetailController::tokensText() const
{
    return RunDisplayTexts::tokenCountText(m_run.totalTokens);
}

QString RunDetailController::originLabel() const
{
    return RunDisplayTexts::originLabel(m_run);
}

QString RunDetailController::modelText() const
{
    return RunDisplayTexts::backendDisplayName(m_run);
}

QString RunDetailController::sessionIDText() const
{
    return RunDisplayTexts::sessionIDDisplayText(m_run);
}

QString RunDetailController::inputText() const
{
    const QString text = RunDisplayTexts::historyInputText(m_run);
    return text.isEmpty() ? QString(QChar(RunDisplayTexts::placeholder)) : text;
}

QString RunDetailController::requestText() const
{
    return m_run.requestSnapshot.value_or(m_run.promptSnapshot);
}

QString RunDetailController::rawResponseText() const
{
    // JSON made only of white space counts as missing, and the stored output takes its place.
    if (m_run.rawJsonResult && !QStringView(*m_run.rawJsonResult).trimmed().isEmpty())
        return *m_run.rawJsonResult;
    return m_run.output;
}

// The prepared text is keyed by the response text itself, not by the run, so a fresh record with
// the same response costs one comparison. The key starts out unset, so even an empty response is
// prepared on the first call. The returned reference is to a member that a later call overwrites
// when the text has changed.
const CopyableTextContent::PreparedTextContent &RunDetailController::rawResponseContent()
{
    const QString text = rawResponseText();
    if (m_preparedRawResponse != text) {
        m_rawResponseContent =
            CopyableTextContent::preparedContent(text, CopyableTextContent::RenderMode::jsonIfValid, true);
        m_preparedRawResponse = text;
    }
    return m_rawResponseContent;
}

bool RunDetailController::isRawResponseEnabled() const
{
    return !QStringView(rawResponseText()).trimmed().isEmpty();
}

bool RunDetailController::showsOpenTrigger() const
{
    return m_run.triggerType != RunOrigin::manual && m_run.triggerID.has_value();
}

bool RunDetailController::isRerunEnabled() const
{
    return RunDisplayTexts::canRerun(m_run) && isFullRecord();
}

bool RunDetailController::isFullRecord() const
{
    const RunHistoryViewModel &history = m_collaborators.history;
    // The history's record state describes its selected run, so it says something about this
    // page's run only while the two IDs agree.
    return history.selectedID() == m_run.id &&
           history.selectedRunRecord() == RunHistoryViewModel::SelectedRunRecord::complete;
}

bool RunDetailController::showsQueuePane() const
{
    return m_run.status == RunStatus::queued || m_run.status == RunStatus::running;
}

bool RunDetailController::showsOutputBlock() const
{
    return m_run.status == RunStatus::succeeded || !m_displayedOutput.isEmpty();
}

QString RunDetailController::queueTitle() const
{
    return m_run.status == RunStatus::queued ? QStringLiteral("Queued") : QStringLiteral("Running");
}

QString RunDetailController::queueExplanation() const
{
    return m_run.status == RunStatus::queued
               ? QStringLiteral("Waiting for an available queue slot. You can stop it before it starts.")
               : QStringLiteral("Running now. You can stop it and release its queue slot.");
}

bool RunDetailController::isRecordUnavailable() const
{
    const RunHistoryViewModel &history = m_collaborators.history;
    using Record = RunHistoryViewModel::SelectedRunRecord;
    const Record record = history.selectedRunRecord();
    return history.selectedID() == m_run.id && (record == Record::failed || record == Record::notFound);
}

bool RunDetailController::isOutputCopyEnabled() const
{
    return isFullRecord();
}

QList<RunSummary> RunDetailController::lineage() const
{
    QList<RunSummary> runs = m_collaborators.history.chainLineage(m_run);
    if (runs.size() < 2)
        return {};
    return runs;
}

QList<RunArtifact> RunDetailController::artifacts() const
{
    return m_collaborators.history.artifactsByRunID().value(m_run.id);
}

std::optional<QString> RunDetailController::outputFilePath() const
{
    if (!m_run.outputFilePath || m_run.outputFilePath->isEmpty())
        return std::nullopt;
    return m_run.outputFilePath;
}

std::optional<QString> RunDetailController::resumeCommand() const
{
    return RunDisplayTexts::resumeCommand(m_run);
}

std::optional<QString> RunDetailController::resumeUnavailableReason() const
{
    if (resumeCommand())
        return std::nullopt;
    return RunDisplayTexts::resumeUnavailableReason(m_run);
}

void RunDetailController::clearRerunError()
{
    // Silent when no message is pending, so a repeated dismissal does not signal again.
    if (!m_rerunError)
        return;
    m_rerunError.reset();
    Q_EMIT rerunErrorChanged();
}

void RunDetailController::openPrompt()
{
    if (!m_run.promptID)
        return;
    // Copied, so the ID holds through the calls below even if one of them leads to a new record in
    // m_run.
    const QUuid promptID = *m_run.promptID;
    PromptsViewModelInterface &prompts = m_collaborators.prompts;
    prompts.setSearchQuery(QString());
    m_collaborators.appState.openPrompt(promptID);
    prompts.loadPrompts();
    prompts.setSelectedID(promptID);
}

void RunDetailController::openTrigger()
{
    if (m_run.triggerID)
        m_collaborators.appState.openTrigger(*m_run.triggerID);
}

void RunDetailController::rerun()
{
    // A summary row carries no snapshots: re-running it would start a different run.
    if (!isRerunEnabled())
        return;
    auto started = m_collaborators.execution.rerun(m_run);
    // On failure the message is kept and signalled, and navigation and selection stay where they
    // are.
    if (!started) {
        m_rerunError = started.error();
        Q_EMIT rerunErrorChanged();
        return;
    }
    const QUuid newRunID = *started;
    m_collaborators.appState.setSidebarSelection(SidebarSection::Kind::runHistory);
    RunHistoryViewModel &history = m_collaborators.history;
    history.reloadInBackground();
    // Read before the selection is replaced, since selectedIDDidChange takes the old ID. The order
    // is the same in selectLineageRun.
    const std::optional<QUuid> previous = history.selectedID();
    history.setSelectedID(newRunID);
    history.selectedIDDidChange(previous);
}

void RunDetailController::stopRun()
{
    // The page may still show the button for a run that has ended meanwhile; that click does
    // nothing.
    if (!m_collaborators.execution.isRunActive(m_run.id))
        return;
    m_collaborators.execution.cancelRun(m_run.id);
}

void RunDetailController::openOutputFolder(const QString &path)
{
    RunArtifactPresentation::openArtifactFolder(path, m_collaborators.opener);
}

void RunDetailController::selectLineageRun(const QUuid &runID)
{
    RunHistoryViewModel &history = m_collaborators.history;
    const std::optional<QUuid> previous = history.selectedID();
    history.setSelectedID(runID);
    history.selectedIDDidChange(previous);
}

void RunDetailController::noteRunSummaryShown()
{
    if (m_summaryShown)
        return;
    m_summaryShown = true;
    GuidedDemoManager &demo = m_collaborators.guidedDemo;
    const auto step = demo.currentStep();
    // Stored before the demo is told: if that call moves the demo on and stateChanged comes back
    // at once, followGuidedDemo has the right step to compare with.
    m_demoStepID = step ? std::optional<QString>(step->id) : std::nullopt;
    demo.handleRunSummaryShown();
}

void RunDetailController::followGuidedDemo()
{
    GuidedDemoManager &demo = m_collaborators.guidedDemo;
    if (!m_summaryShown)
        return;
    const auto step = demo.currentStep();
    const std::optional<QString> stepID = step ? std::optional<QString>(step->id) : std::nullopt;
    // Other state changes within the same step are not reported again. No step at all counts as a
    // value of its own, so a demo that starts while the summary is shown is noticed.
    if (stepID == m_demoStepID)
        return;
    m_demoStepID = stepID;
    demo.handleRunSummaryShown();
}
