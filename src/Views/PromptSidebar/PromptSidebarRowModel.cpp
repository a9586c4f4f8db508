/*
 * Holds the state of one sidebar prompt and decides whether a request to run it goes straight to
 * the run handler or opens the options panel first. Host data arrives whole through the
 * constructor or setContent; pending inputs, typed text, variable values and the picked profile
 * gather here beside it. run() hands those four over once canRun() agrees, clearing all but the
 * profile. Views learn of new state through changed(), which carries no details, so they read
 * everything again.
 */
#include "Views/PromptSidebar/PromptSidebarRowModel.h"

#include "Views/Formatting/RelativeRunTime.h"
#include "Views/PromptSidebar/PromptSidebarViewModel.h"

PromptSidebarRowModel::PromptSidebarRowModel(Content content, RunHandler runHandler, QObject *parent,
                                             std::chrono::milliseconds flashDuration)
    : QObject(parent), m_content(std::move(content)),
      m_variableNames(PromptVariableResolver::userVariableNames(m_content.prompt)),
      m_runHandler(std::move(runHandler))
{
    m_flashReset.setSingleShot(true);
    m_flashReset.setInterval(flashDuration);
    connect(&m_flashReset, &QTimer::timeout, this, [this] {
        m_flashDrop = false;
        Q_EMIT changed();
    });
}

PromptSidebarRowModel::Content PromptSidebarRowModel::contentFor(const Prompt &prompt,
                                                                 const PromptSidebarViewModel &sidebar)
{
    Content content;
    content.prompt = prompt;
    for (const Project &project : sidebar.projects()) {
        if (project.id == prompt.projectID) {
            content.project = project;
            break;
        }
    }
    content.projectName = sidebar.projectName(prompt);
    content.profiles = sidebar.profiles();
    content.runState = sidebar.runState(prompt.id);
    content.latestRunID = sidebar.latestRunID(prompt.id);
    content.latestRunDate = sidebar.latestRunDate(prompt.id);
    // With a single project selected both the icon and the pill are off; pinned prompts and all
    // projects show both.
    const bool singleProject =
        sidebar.promptSelection().kind() == PromptSidebarPromptSelection::Kind::project;
    content.showsProjectIcon = !singleProject;
    content.showsProjectPill = !singleProject;
    return content;
}

bool PromptSidebarRowModel::needsInput(const Prompt &prompt)
{
    // Broader than the test in handleDroppedInputs, which leaves out requiresInput because there
    // the inputs are already at hand.
    return prompt.requiresInput || prompt.aiProfileMode == AIProfileMode::chooseAtRuntime ||
           !PromptVariableResolver::userVariableNames(prompt).isEmpty();
}

bool PromptSidebarRowModel::isRunInProgress(const std::optional<SidebarRunState> &state)
{
    return state && (state->status == RunStatus::queued || state->status == RunStatus::running);
}

PromptSidebarRowModel::Badge PromptSidebarRowModel::badge(RunStatus status)
{
    switch (status) {
    case RunStatus::queued:
    case RunStatus::running:
        return {QString(QChar(0x2699)), BadgeColor::blue, 15};
    case RunStatus::succeeded:
        return {QString(QChar(0x2713)), BadgeColor::green, 13};
    case RunStatus::failed:
    case RunStatus::timeout:
        return {QString(QChar(0x2715)), BadgeColor::red, 13};
    case RunStatus::skipped:
        return {QStringLiteral("!"), BadgeColor::orange, 13};
    case RunStatus::cancelled:
        return {QString(QChar(0x25A0)), BadgeColor::secondary, 13};
    }
    // Reached only by a value outside the enumerators: no text, secondary colour, size 13. Without
    // a default case the compiler can warn when a status is added.
    return {};
}

QString PromptSidebarRowModel::itemCountText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

void PromptSidebarRowModel::setContent(Content content)
{
    m_content = std::move(content);
    // canRun and handleDroppedInputs read this cached list, so it has to follow the prompt. Values
    // already typed stay in their map.
    m_variableNames = PromptVariableResolver::userVariableNames(m_content.prompt);
    Q_EMIT changed();
}

QString PromptSidebarRowModel::accessibilitySummary() const
{
    // A pinned prompt "Digest" in project "Work", with the pill shown and no run state, reads
    // "Digest, pinned, Work".
    QStringList parts{m_content.prompt.name};
    if (m_content.prompt.isPinned)
        parts << QStringLiteral("pinned");
    if (m_content.showsProjectPill)
        parts << m_content.projectName;
    if (m_content.runState)
        parts << label(m_content.runState->status);
    return parts.join(QStringLiteral(", "));
}

QString PromptSidebarRowModel::lastRunText(const QDateTime &now) const
{
    if (!m_content.latestRunDate)
        return QStringLiteral("Last run");
    return QStringLiteral("Last run ") + relativeRunTime(*m_content.latestRunDate, now);
}

QString PromptSidebarRowModel::lastRunShortText(const QDateTime &now) const
{
    if (!m_content.latestRunDate)
        return QStringLiteral("Last run");
    return relativeRunTime(*m_content.latestRunDate, now);
}

QString PromptSidebarRowModel::pendingCountText() const
{
    if (!m_isExpanded || m_pendingInputs.isEmpty())
        return {};
    return itemCountText(m_pendingInputs.size());
}

QStringList PromptSidebarRowModel::profileChoiceLabels() const
{
    QStringList labels;
    for (const AIProfile &profile : m_content.profiles)
        labels << profile.choiceLabel();
    return labels;
}

void PromptSidebarRowModel::setDropTargeted(bool targeted)
{
    // Drag moves repeat the same value; leaving early keeps dropTargetChanged to real changes.
    if (m_isDropTargeted == targeted)
        return;
    m_isDropTargeted = targeted;
    Q_EMIT changed();
    Q_EMIT dropTargetChanged(targeted);
}

void PromptSidebarRowModel::setHovered(bool hovered)
{
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    Q_EMIT changed();
}

void PromptSidebarRowModel::setSidebarDragActive(bool active)
{
    if (m_isSidebarDragActive == active)
        return;
    m_isSidebarDragActive = active;
    Q_EMIT changed();
}

void PromptSidebarRowModel::setInputText(const QString &text)
{
    if (m_inputText == text)
        return;
    m_inputText = text;
    Q_EMIT changed();
}

void PromptSidebarRowModel::setVariableValue(const QString &name, const QString &value)
{
    // value() reads "" for a missing name too, so contains() is what lets a first empty value be
    // stored.
    if (m_variableValues.contains(name) && m_variableValues.value(name) == value)
        return;
    m_variableValues.insert(name, value);
    Q_EMIT changed();
}

void PromptSidebarRowModel::setSelectedProfileID(const std::optional<QUuid> &profileID)
{
    if (m_selectedProfileID == profileID)
        return;
    m_selectedProfileID = profileID;
    Q_EMIT changed();
}

void PromptSidebarRowModel::selectDefaultProfile()
{
    if (m_content.prompt.aiProfileMode == AIProfileMode::fixed) {
        setSelectedProfileID(std::nullopt);
        return;
    }
    // An earlier pick wins over the first profile. With no profiles loaded nothing is picked, and
    // canRun stays false for a run-time choice.
    if (!m_selectedProfileID && !m_content.profiles.isEmpty())
        setSelectedProfileID(m_content.profiles.first().id);
}

void PromptSidebarRowModel::flashDropHighlight()
{
    m_flashDrop = true;
    // Starting a running timer begins its interval again: with 350 ms, a second flash at 200 ms
    // ends at 550 ms.
    m_flashReset.start();
    Q_EMIT changed();
}

void PromptSidebarRowModel::startRun(const QList<InputAsset> &inputs)
{
    if (m_runHandler)
        m_runHandler(inputs, QString(), {}, std::nullopt, false);
}

void PromptSidebarRowModel::setExpanded(bool expanded)
{
    // Emits even when the flag stays the same, as callers change the pending inputs just before
    // and rely on this one signal for both.
    m_isExpanded = expanded;
    Q_EMIT changed();
}

void PromptSidebarRowModel::runAction()
{
    flashDropHighlight();
    if (needsInput()) {
        // Inputs left from an earlier drop would hide the "Input" editor, so Run opens the panel
        // without them.
        m_pendingInputs.clear();
        setExpanded(true);
        return;
    }
    startRun({});
}

void PromptSidebarRowModel::runNow()
{
    startRun({});
}

void PromptSidebarRowModel::pasteInputs(const QList<InputAsset> &inputs)
{
    if (inputs.isEmpty()) {
        // handleDroppedInputs returns silently for no inputs, so the flash for an empty paste has
        // to come from here.
        flashDropHighlight();
        return;
    }
    handleDroppedInputs(inputs);
}

void PromptSidebarRowModel::runWithFile(const QString &path)
{
    if (path.isEmpty())
        return;
    InputAsset input;
    input.id = QUuid::createUuid();
    input.type = InputAssetType::file;
    input.path = path;
    input.metadata.insert(InputAsset::sourceKey(), QStringLiteral("file-picker"));
    handleDroppedInputs({input});
}

void PromptSidebarRowModel::handleDroppedInputs(const QList<InputAsset> &inputs)
{
    if (inputs.isEmpty())
        return;
    flashDropHighlight();
    // A fixed prompt that requires input runs at once here, since the dropped inputs meet that
    // need; a single variable is enough to open the panel instead.
    if (m_variableNames.isEmpty() && m_content.prompt.aiProfileMode == AIProfileMode::fixed) {
        startRun(inputs);
        return;
    }
    m_pendingInputs = inputs;
    setExpanded(true);
}

bool PromptSidebarRowModel::canRun() const
{
    // Any one source of input will do. Text of blanks alone counts as none.
    const bool hasInput =
        !m_content.prompt.requiresInput || !m_pendingInputs.isEmpty() || !m_inputText.trimmed().isEmpty();
    if (!hasInput)
        return false;
    for (const QString &name : m_variableNames) {
        // A name never filled in reads as "", so it blocks the run just like a blank value.
        if (m_variableValues.value(name).trimmed().isEmpty())
            return false;
    }
    return m_content.prompt.aiProfileMode == AIProfileMode::fixed || m_selectedProfileID.has_value();
}

void PromptSidebarRowModel::cancel()
{
    m_pendingInputs.clear();
    setExpanded(false);
}

void PromptSidebarRowModel::run(bool openHistoryAfterRun)
{
    if (!canRun())
        return;
    // Taken before the handler runs: a handler may reload the sidebar and touch this row.
    const QList<InputAsset> inputs = m_pendingInputs;
    const QString text = m_inputText;
    const PromptVariableResolver::Values values = m_variableValues;
    const std::optional<QUuid> profileID = m_selectedProfileID;
    // Cleared and announced before the handler is called, so the panel is already closed if the
    // handler comes back to this row. The picked profile stays for the next run. Nothing here is
    // read after the handler returns.
    m_pendingInputs.clear();
    m_inputText.clear();
    m_variableValues.clear();
    m_isExpanded = false;
    Q_EMIT changed();
    if (m_runHandler)
        m_runHandler(inputs, text, values, profileID, openHistoryAfterRun);
}
