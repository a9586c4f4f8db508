#include "Views/PromptEditor/PromptRunSections.h"

#include "Views/PromptEditor/PromptDetailView.h"
#include "Views/PromptEditor/PromptEditorController.h"
#include "Views/PromptEditor/PromptRunController.h"
#include "Views/PromptEditor/RecentRunsCard.h"
#include "Views/PromptEditor/RunProgressViews.h"

#include <QLayout>

PromptRunSections::PromptRunSections(PromptDetailView &view, PromptRunController &runs,
                                     AccessibilityAnnouncer &announcer, const Motion *motion)
    : QObject(&view), m_view(view), m_runs(runs)
{
    using Slot = PromptDetailView::Slot;
    QWidget *rowSlot = view.slot(Slot::runningRow);
    m_runningRow = new RunningStatusRow(rowSlot);
    rowSlot->layout()->addWidget(m_runningRow);
    QWidget *outputSlot = view.slot(Slot::outputCard);
    m_outputCard = new InlineOutputCard(announcer, motion, outputSlot);
    outputSlot->layout()->addWidget(m_outputCard);
    QWidget *errorSlot = view.slot(Slot::errorCard);
    m_errorCard = new InlineErrorCard(errorSlot);
    errorSlot->layout()->addWidget(m_errorCard);
    QWidget *recentSlot = view.slot(Slot::recentRuns);
    m_recentRuns = new RecentRunsCard(recentSlot);
    recentSlot->layout()->addWidget(m_recentRuns);

    PromptEditorController &editor = view.controller();
    connect(m_runningRow, &RunningStatusRow::stopRequested, &runs, &PromptRunController::stopActiveRuns);
    connect(&editor, &PromptEditorController::runStateChanged, this, &PromptRunSections::showRunState);
    connect(&editor, &PromptEditorController::inlineOutputChanged, this, &PromptRunSections::showOutput);
    connect(&editor, &PromptEditorController::inlineErrorChanged, this, &PromptRunSections::showError);
    connect(&runs, &PromptRunController::runsChanged, this, &PromptRunSections::showRecentRuns);
    // Later: opening Run History replaces this editor, the row that was clicked with it.
    connect(m_recentRuns, &RecentRunsCard::runActivated, &editor, &PromptEditorController::openRunInHistory,
            Qt::QueuedConnection);

    showRunState();
    showOutput();
    showError();
    showRecentRuns();
}

void PromptRunSections::showRunState()
{
    // Idle, the row takes no room at all.
    m_view.slot(PromptDetailView::Slot::runningRow)->setVisible(m_view.controller().isRunning());
}

void PromptRunSections::showOutput()
{
    const QString &output = m_view.controller().inlineOutput();
    m_outputCard->setOutput(output);
    m_view.slot(PromptDetailView::Slot::outputCard)->setVisible(!output.isEmpty());
}

void PromptRunSections::showError()
{
    const std::optional<QString> &error = m_view.controller().inlineError();
    m_errorCard->setError(error.value_or(QString()));
    m_view.slot(PromptDetailView::Slot::errorCard)->setVisible(error.has_value());
}

void PromptRunSections::showRecentRuns()
{
    m_recentRuns->setRuns(m_runs.runs());
    m_view.slot(PromptDetailView::Slot::recentRuns)->setVisible(!m_runs.runs().isEmpty());
}
