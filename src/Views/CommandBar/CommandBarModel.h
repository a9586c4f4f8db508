#pragma once

#include "Models/Run.h"
#include "Storage/PromptSearchResult.h"
#include "Storage/SearchService.h"
#include "Utilities/Part.h"
#include "Views/CommandBar/CommandBarRunMode.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

class AccessibilityAnnouncer;
class AppState;
class ClipboardReader;
class DatabasePool;
class FileSelectionPanel;
class PromptRunService;

// The floating command bar's state and behaviour: the query and its results, the pinned prompts
// shown while the query is blank, the selection, the keys, the size the bar takes, and running the
// selected prompt directly, on a chosen file or on the clipboard, followed until the run ends. One
// is made for every opening of the bar. GUI thread only.
class CommandBarModel : public QObject {
    Q_OBJECT

public:
    static constexpr qreal commandBarWidth = 960;
    static constexpr qreal resultRowHeight = 88;
    static constexpr int maxVisibleResults = 5;
    static constexpr int searchLimit = 50;
    static constexpr int pinnedLimit = 3;

    enum class Direction { up, down };
    // What the bar shows below its list.
    enum class Pane { none, running, error, result };

    struct Collaborators {
        Part<AppState> appState;
        // The library's shared pool: searching never opens a connection of its own.
        SharedPart<DatabasePool> library;
        Part<PromptRunService> runs;
        Part<FileSelectionPanel> fileSelection;
        Part<AccessibilityAnnouncer> announcer;
        Part<ClipboardReader> clipboard;
        // Between two looks at a followed run.
        std::chrono::milliseconds pollInterval{200};
    };

    // Every collaborator must be set and outlive the model (the run service and the announcer
    // also outlive it: they follow its runs after it is gone).
    explicit CommandBarModel(Collaborators collaborators, QObject *parent = nullptr);

    QString query() const { return m_query; }
    const QList<PromptSearchResult> &results() const { return m_results; }
    const QList<PromptSearchResult> &pinnedResults() const { return m_pinnedResults; }
    int selectedIndex() const { return m_selectedIndex; }
    bool isRunning() const { return m_isRunning; }
    std::optional<QUuid> currentRunID() const { return m_currentRunID; }
    std::optional<QUuid> completedRunID() const { return m_completedRunID; }
    // The whole output of the last run that succeeded.
    QString outputPreview() const { return m_outputPreview; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    // The query holds more than white space.
    bool hasQuery() const;
    // The rows the list, the selection and Return work on: the results, or the pinned prompts while
    // the query is blank.
    const QList<PromptSearchResult> &displayedResults() const;
    // Up to five rows of 88 with a one-pixel divider between two, and 10 of padding.
    qreal listHeight() const;
    // 960 wide; as tall as the header, the list or the empty state, the footer and the run pane.
    QSizeF panelSize() const;
    Pane pane() const;

    // Sets the query as typed and searches it when it changed.
    void setQuery(const QString &query);
    void loadPinned();
    void search(const QString &query);
    void moveSelection(Direction direction);
    // Return: runs the selected row, on a chosen file when its prompt requires input.
    void submitSelection();
    // A click on a row or the pointer entering it.
    void selectRow(int index);
    // Starts over as a new opening would; runs already followed go on.
    void resetForPresentation();
    // Asks the view to give the search field the keyboard.
    void focusSearchField();
    // Escape: closes the bar and goes back to the application that was in front.
    void dismiss();

    // The row actions: select the row, then run it.
    void runRow(int index);
    void runRowWithFile(int index);
    void pasteAndRunRow(int index);

    void run(PromptSearchResult result, const CommandBarRunMode &mode);
    void pasteAndRun(const PromptSearchResult &result);
    void runWithFile(const PromptSearchResult &result);
    void stopRun();
    void openInRunHistory();

    // Called by a run's tracker when the run ended (none: it can no longer be read).
    void applyRunEnd(const QUuid &runID, const std::optional<Run> &run);

    static QString requiresInputMessage()
    {
        return QStringLiteral("This prompt requires input before it can run.");
    }
    static QString clipboardEmptyMessage() { return QStringLiteral("Clipboard is empty."); }
    static QString nothingQueuedMessage() { return QStringLiteral("No prompt runs were queued."); }

Q_SIGNALS:
    void queryChanged(const QString &query);
    // The results or the pinned prompts changed.
    void rowsChanged();
    void selectedIndexChanged(int index);
    // isRunning, the run ids, the output or the error changed.
    void runStateChanged();
    void focusSearchFieldRequested();

private:
    const PromptSearchResult *rowAt(int index) const;
    void setSelectedIndex(int index);
    void refuse(const QString &message, const QString &announcement);
    void failRun(const QString &message);
    // The run once the library holds what an editor shows of the prompt.
    void startRun(const PromptSearchResult &result, const CommandBarRunMode &mode);

    Collaborators m_collaborators;
    SearchService m_search;

    QString m_query;
    QList<PromptSearchResult> m_results;
    QList<PromptSearchResult> m_pinnedResults;
    int m_selectedIndex = 0;
    bool m_isRunning = false;
    std::optional<QUuid> m_currentRunID;
    std::optional<QUuid> m_completedRunID;
    QString m_outputPreview;
    std::optional<QString> m_errorMessage;
};
