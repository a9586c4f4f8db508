#include "Views/CommandBar/CommandBarModel.h"

#include "Services/Execution/RunStartOptions.h"
#include "Services/Shell/AccessibilityAnnouncer.h"
#include "Services/Shell/AppState.h"
#include "Utilities/FileSelectionPanel.h"
#include "Views/CommandBar/CommandBarRunTracker.h"
#include "Views/RunInputs/ClipboardReader.h"
#include "Views/Runs/PromptRunService.h"
#include "Views/Runs/RunEndText.h"

#include <QMimeData>

#include <algorithm>

namespace {

// The header row with its padding and divider; the "Pinned Prompts" heading adds 42.
constexpr qreal headerHeight = 131;
constexpr qreal pinnedHeaderHeight = 42;
// The divider above the footer and the footer.
constexpr qreal footerHeight = 1 + 45;
// The header, an empty state of at least 188 and the footer.
constexpr qreal emptyBodyHeight = 365;
// The run pane with its divider, whatever it shows.
constexpr qreal paneHeight = 88;

// A failed read shows the empty state; the bar shows no error of its own for it.
QList<PromptSearchResult> rowsOrNone(Expected<QList<PromptSearchResult>, DatabaseError> read)
{
    return read ? std::move(*read) : QList<PromptSearchResult>{};
}

} // namespace

CommandBarModel::CommandBarModel(Collaborators collaborators, QObject *parent)
    : QObject(parent), m_collaborators(std::move(collaborators)), m_search(m_collaborators.library)
{
    connect(&*m_collaborators.appState, &AppState::commandBarPresentationIDChanged, this,
            &CommandBarModel::resetForPresentation);
}

bool CommandBarModel::hasQuery() const
{
    return !m_query.trimmed().isEmpty();
}

const QList<PromptSearchResult> &CommandBarModel::displayedResults() const
{
    return hasQuery() ? m_results : m_pinnedResults;
}

qreal CommandBarModel::listHeight() const
{
    const qreal rows = qreal(std::min<qsizetype>(maxVisibleResults, displayedResults().size()));
    return rows * resultRowHeight + std::max<qreal>(rows - 1, 0) + 10;
}

QSizeF CommandBarModel::panelSize() const
{
    const qreal pane = this->pane() == Pane::none ? 0 : paneHeight;
    qreal body = emptyBodyHeight;
    if (!displayedResults().isEmpty())
        body = listHeight() + headerHeight + (hasQuery() ? 0 : pinnedHeaderHeight) + footerHeight;
    return {commandBarWidth, body + pane};
}

CommandBarModel::Pane CommandBarModel::pane() const
{
    if (m_isRunning)
        return Pane::running;
    if (m_errorMessage)
        return Pane::error;
    if (!m_outputPreview.isEmpty())
        return Pane::result;
    return Pane::none;
}

void CommandBarModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged(m_query);
    search(m_query);
}

void CommandBarModel::loadPinned()
{
    m_pinnedResults = rowsOrNone(m_search.pinnedPrompts(pinnedLimit));
    Q_EMIT rowsChanged();
    if (!hasQuery())
        setSelectedIndex(0);
}

void CommandBarModel::search(const QString &query)
{
    // The service trims the query itself; it gets it as typed.
    if (!query.trimmed().isEmpty())
        m_results = rowsOrNone(m_search.search(query, searchLimit));
    else
        m_results.clear();
    Q_EMIT rowsChanged();
    setSelectedIndex(0);
}

void CommandBarModel::moveSelection(Direction direction)
{
    const qsizetype count = displayedResults().size();
    if (count == 0)
        return;
    if (direction == Direction::up)
        setSelectedIndex(std::max(m_selectedIndex - 1, 0));
    else
        setSelectedIndex(int(std::min<qsizetype>(m_selectedIndex + 1, count - 1)));
}

void CommandBarModel::submitSelection()
{
    const qsizetype count = displayedResults().size();
    if (count == 0)
        return;
    setSelectedIndex(int(std::min<qsizetype>(m_selectedIndex, count - 1)));
    const PromptSearchResult row = displayedResults().at(m_selectedIndex);
    if (row.prompt.requiresInput)
        runWithFile(row);
    else
        run(row, CommandBarRunMode::direct());
}

void CommandBarModel::selectRow(int index)
{
    // Return clamps what lies beyond the rows.
    if (index >= 0)
        setSelectedIndex(index);
}

void CommandBarModel::resetForPresentation()
{
    if (!m_query.isEmpty()) {
        m_query.clear();
        Q_EMIT queryChanged(m_query);
    }
    m_results.clear();
    loadPinned();
    setSelectedIndex(0);
    m_isRunning = false;
    m_currentRunID.reset();
    m_completedRunID.reset();
    m_outputPreview.clear();
    m_errorMessage.reset();
    Q_EMIT runStateChanged();
    focusSearchField();
}

void CommandBarModel::focusSearchField()
{
    Q_EMIT focusSearchFieldRequested();
}

void CommandBarModel::dismiss()
{
    m_collaborators.appState->dismissCommandBar(true);
}

void CommandBarModel::runRow(int index)
{
    if (const PromptSearchResult *row = rowAt(index)) {
        setSelectedIndex(index);
        run(*row, CommandBarRunMode::direct());
    }
}

void CommandBarModel::runRowWithFile(int index)
{
    if (const PromptSearchResult *row = rowAt(index)) {
        setSelectedIndex(index);
        runWithFile(*row);
    }
}

void CommandBarModel::pasteAndRunRow(int index)
{
    if (const PromptSearchResult *row = rowAt(index)) {
        setSelectedIndex(index);
        pasteAndRun(*row);
    }
}

void CommandBarModel::run(PromptSearchResult result, const CommandBarRunMode &mode)
{
    // The service checks file and paste runs itself.
    if (result.prompt.requiresInput && mode.kind == CommandBarRunMode::Kind::direct) {
        refuse(requiresInputMessage(), QStringLiteral("Input is required"));
        return;
    }

    // "Running" and its Stop only once there is a run to stop: the service may first ask in a modal
    // dialog (a large batch, variables, a profile), and a Stop shown meanwhile would do nothing.
    m_completedRunID.reset();
    m_outputPreview.clear();
    m_errorMessage.reset();
    Q_EMIT runStateChanged();

    // The saves of the prompt on their way land first (an editor that has just left it too), and
    // an editor showing it stores the text on screen: the run reads what was last written.
    m_collaborators.runs->whenStored(result.prompt.id, this,
                                     [this, result, mode](const std::optional<QString> &failure) {
                                         if (!failure) {
                                             startRun(result, mode);
                                             return;
                                         }
                                         failRun(*failure);
                                         m_collaborators.announcer->announce(QStringLiteral("Run failed"));
                                     });
}

void CommandBarModel::startRun(const PromptSearchResult &result, const CommandBarRunMode &mode)
{
    RunPromptOptions options;
    if (mode.kind == CommandBarRunMode::Kind::paste) {
        options.text = mode.paste.text;
        options.files = mode.paste.fileURLs;
    } else if (mode.kind == CommandBarRunMode::Kind::file) {
        options.files = {mode.file};
    }
    options.allowsRuntimeChoice = true;
    options.start.origin = RunOrigin::manual;

    // The service may ask in modal dialogs whose loops run anything meanwhile, this bar's closing
    // included: only guarded pointers and copies are used after it.
    QPointer<CommandBarModel> self(this);
    QPointer<PromptRunService> service(&*m_collaborators.runs);
    AppState *appState = &*m_collaborators.appState;
    AccessibilityAnnouncer *announcer = &*m_collaborators.announcer;
    const std::chrono::milliseconds interval = m_collaborators.pollInterval;

    appState->beginCommandBarRun();
    Expected<QList<QUuid>, RunError> started = service->runBatchAll(result.prompt, options);
    appState->endCommandBarRun();
    if (!service)
        return;
    // A dialog that closed left the keyboard nowhere in particular: the bar takes it back.
    if (self)
        self->focusSearchField();
    if (started && started->isEmpty())
        started = unexpected(RunError::other(nothingQueuedMessage()));
    if (!started) {
        if (self)
            self->failRun(started.error().description());
        announcer->announce(QStringLiteral("Run failed"));
        return;
    }
    // Only the first run of a batch is followed here; the others show in Run History.
    const QUuid runID = started->first();
    if (self) {
        self->m_isRunning = true;
        self->m_currentRunID = runID;
        Q_EMIT self->runStateChanged();
    }
    announcer->announce(QStringLiteral("Run started"));
    new CommandBarRunTracker(runID, *service, *announcer, self, interval);
}

void CommandBarModel::pasteAndRun(const PromptSearchResult &result)
{
    const QMimeData *contents = m_collaborators.clipboard->contents();
    const PastedRunInput paste = contents ? readPasteboardForRun(*contents) : PastedRunInput{};
    if (paste.isEmpty()) {
        refuse(clipboardEmptyMessage(), QStringLiteral("Clipboard is empty"));
        return;
    }
    run(result, CommandBarRunMode::pasted(paste));
}

void CommandBarModel::runWithFile(const PromptSearchResult &result)
{
    FileSelectionPanel::OpenConfiguration configuration;
    configuration.title = QStringLiteral("Choose Input File");
    configuration.allowsMultipleSelection = false;
    configuration.canChooseFiles = true;
    configuration.canChooseDirectories = false;
    configuration.canCreateDirectories = false;
    // The chooser answers later; a bar closed meanwhile drops the answer.
    m_collaborators.fileSelection->chooseURLs(configuration, this, [this, result](const QStringList &paths) {
        // The closed chooser left the keyboard nowhere in particular, whatever was chosen.
        focusSearchField();
        if (!paths.isEmpty())
            run(result, CommandBarRunMode::onFile(QUrl::fromLocalFile(paths.first())));
    });
}

void CommandBarModel::stopRun()
{
    // The tracker reports the end; nothing changes here.
    if (m_currentRunID && m_collaborators.runs->isRunActive(*m_currentRunID))
        m_collaborators.runs->cancelRun(*m_currentRunID);
}

void CommandBarModel::openInRunHistory()
{
    if (!m_completedRunID)
        return;
    const QUuid runID = *m_completedRunID;
    AppState *appState = &*m_collaborators.appState;
    // The bar goes first (later, with its window); the main window then shows the run.
    appState->dismissCommandBar(false);
    appState->openRun(runID);
}

void CommandBarModel::applyRunEnd(const QUuid &runID, const std::optional<Run> &run)
{
    m_isRunning = false;
    if (m_currentRunID == runID)
        m_currentRunID.reset();
    if (run && run->status == RunStatus::succeeded) {
        m_completedRunID = runID;
        m_outputPreview = run->output;
    } else {
        m_completedRunID.reset();
        // A run that vanished would otherwise leave "Running…" and a Stop that does nothing.
        m_errorMessage = run ? RunEndText::errorText(*run) : RunEndText::notFoundMessage();
    }
    Q_EMIT runStateChanged();
}

const PromptSearchResult *CommandBarModel::rowAt(int index) const
{
    const QList<PromptSearchResult> &rows = displayedResults();
    return index >= 0 && index < rows.size() ? &rows.at(index) : nullptr;
}

void CommandBarModel::setSelectedIndex(int index)
{
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    Q_EMIT selectedIndexChanged(index);
}

void CommandBarModel::refuse(const QString &message, const QString &announcement)
{
    m_outputPreview.clear();
    m_errorMessage = message;
    Q_EMIT runStateChanged();
    m_collaborators.announcer->announce(announcement);
}

void CommandBarModel::failRun(const QString &message)
{
    m_isRunning = false;
    m_currentRunID.reset();
    m_errorMessage = message;
    Q_EMIT runStateChanged();
}
