#include "Views/PromptEditor/PromptRunSections.h"

#include "Views/Editing/HeaderButtons.h"
#include "Views/PromptEditor/PromptDetailView.h"
#include "Views/PromptEditor/PromptEditorController.h"
#include "Views/PromptEditor/PromptEditorHeader.h"
#include "Views/PromptEditor/PromptRunController.h"
#include "Views/PromptEditor/RecentRunsCard.h"
#include "Views/PromptEditor/RunProgressViews.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>

PromptRunSections::PromptRunSections(PromptDetailView &view, PromptRunController &runs,
                                     AccessibilityAnnouncer &announcer, const Motion &motion)
    : QObject(&view), m_view(view), m_runs(runs)
{
    using Slot = PromptDetailView::Slot;
    QWidget *rowSlot = view.slot(Slot::runningRow);
    m_runningRow = new RunningStatusRow(rowSlot);
    rowSlot->layout()->addWidget(m_runningRow);
    QWidget *outputSlot = view.slot(Slot::outputCard);
    m_outputCard = new InlineOutputCard(announcer, &motion, outputSlot);
    outputSlot->layout()->addWidget(m_outputCard);
    QWidget *errorSlot = view.slot(Slot::errorCard);
    m_errorCard = new InlineErrorCard(errorSlot);
    errorSlot->layout()->addWidget(m_errorCard);
    QWidget *recentSlot = view.slot(Slot::recentRuns);
    m_recentRuns = new RecentRunsCard(recentSlot);
    recentSlot->layout()->addWidget(m_recentRuns);

    PromptRunState &state = view.controller().runState();
    connect(m_runningRow, &RunningStatusRow::stopRequested, &runs, &PromptRunController::stopActiveRuns);
    connect(&state, &PromptRunState::runStateChanged, this, &PromptRunSections::showRunState);
    connect(&state, &PromptRunState::inlineOutputChanged, this, &PromptRunSections::showOutput);
    connect(&state, &PromptRunState::inlineErrorChanged, this, &PromptRunSections::showError);
    connect(&runs, &PromptRunController::runsChanged, this, &PromptRunSections::showRecentRuns);
    // Later: opening AI Profiles replaces this editor, the button with it.
    connect(m_errorCard, &InlineErrorCard::aiProfilesRequested, &state, &PromptRunState::openAIProfiles,
            Qt::QueuedConnection);
    // Later: opening Run History replaces this editor, the row that was clicked with it.
    connect(m_recentRuns, &RecentRunsCard::runActivated, &state, &PromptRunState::openRunInHistory,
            Qt::QueuedConnection);

    showRunState();
    showOutput();
    showError();
    showRecentRuns();
}

void PromptRunSections::showRunState()
{
    const bool running = m_view.controller().runState().isRunning();
    QWidget *focus = QApplication::focusWidget();
    const bool focusInRow = focus && m_runningRow->isAncestorOf(focus);
    QWidget *run = m_view.header()->runButton();
    if (!running && focusInRow && m_view.controller().canRun()) {
        // Stop goes with the row: Run takes the focus first, so that Qt does not hand it to the
        // control after Stop on the way (a reader would speak it). Run is enabled a moment later
        // by the same change.
        run->setEnabled(true);
        if (run->isVisible())
            run->setFocus(Qt::OtherFocusReason);
    }
    // Idle, the row takes no room at all.
    m_view.slot(PromptDetailView::Slot::runningRow)->setVisible(running);
    if (running) {
        // Run is about to disable itself; left alone, Qt would hand its focus to the next control,
        // Delete. Stop is the control that matters now.
        if (focus == m_view.header()->runButton())
            m_runningRow->stopButton()->setFocus(Qt::OtherFocusReason);
        // Where the output will appear.
        scrollIntoView(m_runningRow);
    } else if (focusInRow) {
        // Stop went with the row: the focus goes back to Run, not to whatever followed Stop.
        QMetaObject::invokeMethod(
            this,
            [run = QPointer<QWidget>(m_view.header()->runButton())] {
                if (run && run->isVisible())
                    run->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }
}

void PromptRunSections::showOutput()
{
    const QString &output = m_view.controller().runState().inlineOutput();
    const bool wasShown = m_view.slot(PromptDetailView::Slot::outputCard)->isVisibleTo(&m_view);
    m_outputCard->setOutput(output);
    m_view.slot(PromptDetailView::Slot::outputCard)->setVisible(!output.isEmpty());
    if (!output.isEmpty() && !wasShown)
        scrollIntoView(m_outputCard);
}

void PromptRunSections::showError()
{
    const PromptEditorController &editor = m_view.controller();
    const std::optional<QString> &error = editor.runState().inlineError();
    m_errorCard->setError(error.value_or(QString()), editor.runState().inlineErrorAction() ==
                                                         PromptRunState::InlineErrorAction::openAIProfiles);
    m_view.slot(PromptDetailView::Slot::errorCard)->setVisible(error.has_value());
    if (error)
        scrollIntoView(m_errorCard);
}

void PromptRunSections::scrollIntoView(QWidget *card)
{
    // Once the slot just shown has its place in the column.
    QMetaObject::invokeMethod(
        this,
        [this, card = QPointer<QWidget>(card)] {
            if (!card || !card->isVisible())
                return;
            QScrollArea *scroll = m_view.scrollArea();
            if (QLayout *column = scroll->widget()->layout())
                column->activate();
            scroll->ensureWidgetVisible(card, 0, 0);
            // Whoever types on keeps their place: the focused control stays in view, the card
            // as far as it fits beside it.
            QWidget *focus = QApplication::focusWidget();
            if (focus && focus != card && !card->isAncestorOf(focus) && scroll->widget()->isAncestorOf(focus))
                scroll->ensureWidgetVisible(focus, 0, 0);
        },
        Qt::QueuedConnection);
}

void PromptRunSections::showRecentRuns()
{
    m_recentRuns->setRuns(m_runs.runs());
    m_view.slot(PromptDetailView::Slot::recentRuns)->setVisible(!m_runs.runs().isEmpty());
}
