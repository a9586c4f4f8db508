#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class AppState;
class RunHistoryViewModelInterface;

// The run state of the prompt editor that the run action and the output cards share: whether a
// run of the editor is watched, which runs, the output or error shown inline and what the error
// card offers beside it, the attachments' error, and the ways from these cards to the Run History
// and AI Profiles sections. Loading another prompt clears what belongs to the prompt
// (clearForPrompt); the watched run stays. On the GUI thread.
class PromptRunState : public QObject {
    Q_OBJECT

public:
    // Both may be missing in a test; they must outlive the state.
    PromptRunState(RunHistoryViewModelInterface *runs, AppState *appState, QObject *parent = nullptr);

    bool isRunning() const { return m_isRunning; }
    void setRunning(bool running);
    const std::optional<QUuid> &currentRunID() const { return m_currentRunID; }
    void setCurrentRunID(const std::optional<QUuid> &id);
    const QSet<QUuid> &currentRunIDs() const { return m_currentRunIDs; }
    void setCurrentRunIDs(const QSet<QUuid> &ids);
    const QString &inlineOutput() const { return m_inlineOutput; }
    void setInlineOutput(const QString &output);
    const std::optional<QString> &inlineError() const { return m_inlineError; }
    // What the error card offers beside its text; each new error sets it anew.
    enum class InlineErrorAction { none, openAIProfiles };
    InlineErrorAction inlineErrorAction() const { return m_inlineErrorAction; }
    void setInlineError(const std::optional<QString> &error,
                        InlineErrorAction action = InlineErrorAction::none);
    const std::optional<QString> &attachmentError() const { return m_attachmentError; }
    void setAttachmentError(const std::optional<QString> &error);
    // The inline output and error and the attachments' error, for another prompt.
    void clearForPrompt();

    // The error card's "Open AI Profiles": shows the AI Profiles section.
    void openAIProfiles();
    // Shows the run in the Run History section with it selected.
    void openRunInHistory(const QUuid &runID);

Q_SIGNALS:
    void runStateChanged();
    // After runStateChanged, when isRunning changed: the cards show the new state before whatever
    // follows from it (the Run button's state).
    void runningChanged();
    void inlineOutputChanged();
    void inlineErrorChanged();
    void attachmentErrorChanged();

private:
    QPointer<RunHistoryViewModelInterface> m_runs;
    QPointer<AppState> m_appState;
    bool m_isRunning = false;
    std::optional<QUuid> m_currentRunID;
    QSet<QUuid> m_currentRunIDs;
    QString m_inlineOutput;
    std::optional<QString> m_inlineError;
    InlineErrorAction m_inlineErrorAction = InlineErrorAction::none;
    std::optional<QString> m_attachmentError;
};
