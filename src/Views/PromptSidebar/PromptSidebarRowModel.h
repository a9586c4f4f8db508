#pragma once

#include "Models/AIProfile.h"
#include "Models/InputAsset.h"
#include "Models/Project.h"
#include "Models/Prompt.h"
#include "Models/PromptVariableResolver.h"
#include "Models/RunStatus.h"
#include "Views/PromptSidebar/SidebarRunState.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

class PromptSidebarViewModel;

// One prompt of the sidebar's list: what the host gives it (the prompt, its project, the loaded
// profiles, its run state and latest run) and the row's own state (drag target, hover, the open
// run options with their pending inputs, typed text, variable values and picked profile). Every
// run it starts goes through the run handler; only the options panel's Run passes its text,
// values, profile and the "open run history" choice, every other path passes none of them.
// No widgets here; GUI thread only.
class PromptSidebarRowModel : public QObject {
    Q_OBJECT

public:
    // inputs, input text, variable values, selected profile id, open run history after run
    using RunHandler =
        std::function<void(const QList<InputAsset> &, const QString &, const PromptVariableResolver::Values &,
                           const std::optional<QUuid> &, bool)>;

    enum class BadgeColor { blue, green, red, orange, secondary };
    struct Badge {
        QString text;
        BadgeColor color = BadgeColor::secondary;
        // In progress badges are drawn larger.
        qreal pointSize = 13;
    };

    // What the host hands the row.
    struct Content {
        Prompt prompt;
        std::optional<Project> project;
        QString projectName;
        QList<AIProfile> profiles;
        std::optional<SidebarRunState> runState;
        std::optional<QUuid> latestRunID;
        std::optional<QDateTime> latestRunDate;
        bool showsProjectIcon = true;
        bool showsProjectPill = true;
    };

    static constexpr std::chrono::milliseconds defaultFlashDuration{350};

    // What the sidebar hands the row of `prompt`: its project, the profiles, its run state and its
    // latest run (read from the library, so only for rows that are built).
    static Content contentFor(const Prompt &prompt, const PromptSidebarViewModel &sidebar);

    // `flashDuration`: how long the highlight after a drop, paste or Run lasts.
    PromptSidebarRowModel(Content content, RunHandler runHandler, QObject *parent = nullptr,
                          std::chrono::milliseconds flashDuration = defaultFlashDuration);

    // The prompt requires input, has variables of its own, or chooses its profile at run time.
    static bool needsInput(const Prompt &prompt);
    static bool isRunInProgress(const std::optional<SidebarRunState> &state);
    static Badge badge(RunStatus status);
    // "1 item", "3 items".
    static QString itemCountText(qsizetype count);

    const Content &content() const { return m_content; }
    // Replaces what the host gives; the row's own state stays.
    void setContent(Content content);
    const Prompt &prompt() const { return m_content.prompt; }
    const QStringList &variableNames() const { return m_variableNames; }
    bool needsInput() const { return needsInput(m_content.prompt); }
    bool isRunInProgress() const { return isRunInProgress(m_content.runState); }
    // Stop shows in place of Run and Paste only with a run in progress and a run to stop.
    bool showsStop() const { return isRunInProgress() && m_content.latestRunID.has_value(); }

    QString accessibilitySummary() const;
    QString lastRunText(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    // The same where room is short: the time alone ("3 min. ago").
    QString lastRunShortText(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    // "" without pending inputs or with the panel closed.
    QString pendingCountText() const;
    // One entry per loaded profile, in their order.
    QStringList profileChoiceLabels() const;

    bool isDropTargeted() const { return m_isDropTargeted; }
    void setDropTargeted(bool targeted);
    bool isHovered() const { return m_isHovered; }
    void setHovered(bool hovered);
    bool isSidebarDragActive() const { return m_isSidebarDragActive; }
    void setSidebarDragActive(bool active);
    bool flashDrop() const { return m_flashDrop; }
    bool isFlashResetPending() const { return m_flashReset.isActive(); }

    bool isExpanded() const { return m_isExpanded; }
    const QList<InputAsset> &pendingInputs() const { return m_pendingInputs; }
    const QString &inputText() const { return m_inputText; }
    void setInputText(const QString &text);
    const PromptVariableResolver::Values &variableValues() const { return m_variableValues; }
    // The value as typed; a missing name reads as "".
    QString variableValue(const QString &name) const { return m_variableValues.value(name); }
    void setVariableValue(const QString &name, const QString &value);
    const std::optional<QUuid> &selectedProfileID() const { return m_selectedProfileID; }
    void setSelectedProfileID(const std::optional<QUuid> &profileID);
    // The options panel shows the "Input" editor.
    bool showsInputEditor() const { return m_content.prompt.requiresInput && m_pendingInputs.isEmpty(); }
    bool showsProfilePicker() const
    {
        return m_content.prompt.aiProfileMode == AIProfileMode::chooseAtRuntime;
    }

    // Each time the row is shown: a run-time choice keeps its pick or takes the first profile; a
    // fixed profile clears it.
    void selectDefaultProfile();
    void flashDropHighlight();

    // The bar's Run: opens the panel empty when the prompt needs input, else runs at once.
    void runAction();
    // The menu's "Run now": runs at once without inputs.
    void runNow();
    // Paste: an empty clipboard only flashes.
    void pasteInputs(const QList<InputAsset> &inputs);
    // "Run with file...": one file input from the picker; an empty path (nothing chosen) does nothing.
    void runWithFile(const QString &path);
    // A drop, a paste or a chosen file: runs at once for a fixed prompt without variables, else
    // opens the panel with these inputs (replacing earlier ones). Nothing at all for no inputs.
    void handleDroppedInputs(const QList<InputAsset> &inputs);

    bool canRun() const;
    // The panel's Cancel: drops the pending inputs, keeps text, values and profile.
    void cancel();
    // The panel's Run with the shared checkbox's value; nothing when canRun is false.
    void run(bool openHistoryAfterRun);

Q_SIGNALS:
    // Any state or content changed.
    void changed();
    // isDropTargeted changed, for the sidebar's drag state.
    void dropTargetChanged(bool targeted);

private:
    void startRun(const QList<InputAsset> &inputs);
    void setExpanded(bool expanded);

    Content m_content;
    QStringList m_variableNames;
    RunHandler m_runHandler;
    bool m_isDropTargeted = false;
    bool m_isHovered = false;
    bool m_isSidebarDragActive = false;
    bool m_flashDrop = false;
    bool m_isExpanded = false;
    QList<InputAsset> m_pendingInputs;
    QString m_inputText;
    PromptVariableResolver::Values m_variableValues;
    std::optional<QUuid> m_selectedProfileID;
    QTimer m_flashReset;
};
