#pragma once

#include "Models/Prompt.h"
#include "Models/Snippet.h"
#include "Views/Editing/CodeFollowsTitle.h"
#include "Views/Editing/EditorAutosave.h"
#include "Views/Editing/UntilNextTurn.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class AppState;
class Motion;
class MonotonicClock;
class NotificationHub;
class SnippetsViewModel;

// The snippet editor without its widgets: the working copy of the snippet on screen beside the
// copy last stored, the code rules (the code follows the title until the user types one of their
// own, is lower-cased at once, checked for validity and uniqueness), the autosave (0.4 s after the
// last edit on the injected clock, "Saved" for 1.2 s per save), the prompts that use the snippet
// and the header's reference count. GUI thread only.
//
// The content is the markdown editor's: the view reports that it was edited and hands over a
// source the model reads when it saves or leaves, so the markdown is taken exactly as the editor
// gives it, and an unedited content is never read back at all. An edit is never lost: leaving a
// snippet (another snippet, the editor torn down, quit) stores what is pending; a failed save is
// shown, not reported as saved; a snippet deleted meanwhile is not written again.
class SnippetEditorModel : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds saveDelay = EditorAutosave::saveDelay;
    static constexpr std::chrono::milliseconds savedNoticeDuration = EditorAutosave::savedNoticeDuration;
    static constexpr qreal editorStartHeight = 300;
    static constexpr qreal editorMinimumHeight = 260;

    // All must outlive the model.
    SnippetEditorModel(SnippetsViewModel &snippets, const MonotonicClock &clock, NotificationHub &hub,
                       AppState &appState, const Motion &motion, QObject *parent = nullptr);
    // Stores a pending edit in a queued call (the save never runs inside the destructor).
    ~SnippetEditorModel() override;

    // The host's hand-over of its selected snippet: the first one and one with another id are
    // loaded; a new value of the same id (the reload after a save) changes nothing.
    void showSnippet(const Snippet &snippet);
    bool hasSnippet() const { return m_hasSnippet; }

    // The working copy (its content as last read from the editor).
    const Snippet &edited() const { return m_edited; }
    const Snippet &lastPersistedSnippet() const { return m_lastPersisted; }

    // User edits.
    void setTitle(const QString &title);
    void setCode(const QString &code);
    // A content edit with its text (for hosts without a content source).
    void setContent(const QString &content);
    // The content editor changed; its text is read through the source when it is needed.
    void contentEdited();
    void setContentSource(std::function<QString()> source) { m_contentSource = std::move(source); }

    // The content's rule: a snippet that names another is stored (the run refuses it when it
    // renders), and said at once. Checked when the content is read (the load, each save).
    const std::optional<QString> &contentError() const { return m_contentError; }

    // The code rules.
    const std::optional<QString> &snippetCodeError() const { return m_snippetCodeError; }
    // The error the code settled on (at the last autosave or load): the one a reader is given.
    const std::optional<QString> &settledSnippetCodeError() const { return m_settledCodeError; }
    bool isHydrating() const { return m_isHydrating.isRaised(); }
    bool isUpdatingCodeFromTitle() const { return m_codeFollowsTitle.isUpdatingFromTitle(); }

    // Autosave.
    bool isSaveScheduled() const { return m_autosave.isScheduled(); }
    bool showNotice() const { return m_autosave.showNotice(); }
    // The last failed change of the snippets model, shown at the bottom of the editor.
    std::optional<QString> validationMessage() const;

    // The header and the code row.
    // "{{SNIPPET:" + the trimmed, lower-cased working code + "}}", also while the code is invalid.
    QString snippetUsageText() const;
    // The prompts naming the working code; 0 when the read fails.
    qint64 referenceCount() const { return m_referenceCount; }
    void requestDelete();

    // The content editor's height while this editor lives.
    qreal editorHeight() const { return m_editorHeight; }
    void setEditorHeight(qreal height) { m_editorHeight = height; }

    // The prompts using the snippet, by name; refreshed on hydration, after a stored autosave and
    // when prompts change (the reference count with them).
    const QList<Prompt> &usagePrompts() const { return m_usagePrompts; }
    // Shows the prompt in the prompt editor.
    void openPrompt(const QUuid &promptID);

Q_SIGNALS:
    // A snippet was loaded: every field shows the working copy anew (the content included).
    void snippetLoaded();
    // The title, code or lock changed by the model's own rules (lower-casing, the slug, a save).
    void editedChanged();
    void snippetCodeErrorChanged();
    void contentErrorChanged();
    // The code's error once the edit has settled (at the autosave's moment), when it is a new one:
    // what a reader is told, once, rather than every error the code passed through while typed.
    void settledCodeError(const QString &message);
    // settledSnippetCodeError() changed, to an error or to none.
    void settledCodeErrorChanged();
    // `animated` is false while reduce motion is on.
    void savedNoticeChanged(bool visible, bool animated);
    void validationMessageChanged();
    void referenceCountChanged();
    void usagePromptsChanged();

private:
    // What one autosave stores: the copy handed to the snippets model and the copy that becomes
    // the last stored one. An invalid code is never stored: the update path keeps the stored code
    // and lock.
    struct SaveRequest {
        Snippet snippet;
        Snippet persistedSnippet;
        bool shouldPreserveIdentifier = false;
    };

    void hydrate(const Snippet &snippet);
    bool validateCode();
    void scheduleAutosave() { m_autosave.schedule(); }
    void performAutosave();
    SaveRequest makeSaveRequest();
    // The prompts naming the working code, and with them the reference count: one read.
    void refreshUsage();
    void handleTitleChange();
    void handleCodeChange();
    // Takes the editor's text into the working copy when it was edited since it was last read.
    void pullContent();
    void checkContent();
    // The count alone, as the code is typed.
    void refreshReferenceCount();
    void setReferenceCount(qint64 value);
    void setSnippetCodeError(const std::optional<QString> &error);
    // The current error becomes the settled one; `tell`: a new error is announced.
    void settleCodeError(bool tell);
    // Stores what the snippet being left still holds, in a queued call; at quit, at once.
    void leaveSnippet(bool now);

    SnippetsViewModel &m_snippets;
    QPointer<SnippetsViewModel> m_snippetsGuard;
    QPointer<AppState> m_appState;
    std::function<QString()> m_contentSource;

    bool m_hasSnippet = false;
    Snippet m_edited;
    Snippet m_lastPersisted;
    bool m_contentPending = false;
    QList<Prompt> m_usagePrompts;
    qint64 m_referenceCount = 0;
    UntilNextTurn m_isHydrating;
    CodeFollowsTitle m_codeFollowsTitle;
    qreal m_editorHeight = editorStartHeight;
    std::optional<QString> m_snippetCodeError;
    std::optional<QString> m_contentError;
    std::optional<QString> m_settledCodeError;
    EditorAutosave m_autosave;
    // A save is in the snippets model; a hand-over arriving meanwhile waits for it to end.
    bool m_saving = false;
    std::optional<Snippet> m_deferredHandOver;
    // The snippet is no longer stored: nothing more is written until another is loaded.
    bool m_snippetGone = false;
};
