#pragma once

#include "Models/Prompt.h"
#include "Models/PromptSidebarEdge.h"
#include "Services/Execution/RunQueueSnapshot.h"
#include "Services/Shell/NotificationHub.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AppState;
class DatabasePool;
class ExecutionService;
class PromptSidebarWindowManager;
class SettingsService;
class WatchedFolderService;

// What the tray icon's menu shows and does, without any widget: its entries top to bottom (with
// their texts, symbols, states and key equivalents, and only those whose conditions hold now),
// the pinned prompts it lists, and the actions behind the entries. A menu built from entries()
// is rebuilt on changed() and when it opens (after reloadPinnedPrompts()); on queueTextChanged()
// it sets the queue line's text in place. GUI thread only.
class TrayMenuModel : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maximumPinnedPrompts = 8;

    struct Entry {
        enum class Kind {
            action, // a command
            toggle, // a command with a check mark
            separator,
            text,    // a line that does nothing (shown disabled)
            heading, // a section title (shown disabled)
            submenu, // `children` below it
        };
        Kind kind = Kind::action;
        // Stable identifier, for trigger(): "automation", "prompt:<UUID>", "sidebarEdge.left", …
        QString id;
        QString text;
        QString symbolName; // a name of the symbol table, or empty
        bool checked = false;
        QKeySequence shortcut; // acts only while the menu is open
        QString shortcutText;  // how the menu shows it: "Super+Alt+Space", never Qt's "Meta+"
        QList<Entry> children;

        bool isActionable() const { return kind == Kind::action || kind == Kind::toggle; }
    };

    // Everything the menu reads and acts on; all must outlive the model.
    struct Sources {
        AppState *appState = nullptr;
        SettingsService *settings = nullptr;
        WatchedFolderService *watcher = nullptr;
        ExecutionService *execution = nullptr; // only its queue snapshot
        NotificationHub *hub = nullptr;        // the two prompt notifications
        PromptSidebarWindowManager *promptSidebar = nullptr;
        std::shared_ptr<DatabasePool> library;
        // Ends the application ("Quit …"); QCoreApplication::quit when empty.
        std::function<void()> quit;
    };

    explicit TrayMenuModel(Sources sources, QObject *parent = nullptr);
    ~TrayMenuModel() override;

    QList<Entry> entries() const;
    // Looks through submenus too; none when no entry has that id now.
    std::optional<Entry> entry(const QString &id) const;
    const QList<Prompt> &pinnedPrompts() const { return m_pinned; }
    // The text of the "queue" entry, while runs wait or run.
    QString queueText() const { return m_queue.summaryText(); }

    // Reads the pinned prompts again (at most 8, in the library's order); a failed read gives
    // none. Done when the menu opens and on the two prompt notifications, unless the change is of
    // one prompt the menu cannot show (not pinned, while it holds every pinned one).
    void reloadPinnedPrompts();

    // Carries out the entry with this id; ids of no current actionable entry do nothing.
    void trigger(const QString &id);

    // The actions behind the entries.
    void setAutomationEnabled(bool enabled);
    void togglePromptSidebar();
    void setPromptSidebarEdge(PromptSidebarEdge edge);
    void openPinnedPrompt(const QUuid &promptID);

    static QString quitText();

Q_SIGNALS:
    // Something the entries show changed: build the menu again.
    void changed();
    // Only the queue counts changed, and the "queue" entry stands before and after: its text is
    // queueText() now. A burst of runs changes them on every run.
    void queueTextChanged();

private:
    bool mayChangePinned(const QUuid &object, NotificationHub::Scope scope) const;

    Sources m_sources;
    QList<Prompt> m_pinned;
    RunQueueSnapshot m_queue;
};
