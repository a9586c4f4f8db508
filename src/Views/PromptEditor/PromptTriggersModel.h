#pragma once

#include "Models/Trigger.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class AppState;
class DatabasePool;
class PromptWorkingCopy;

// The folder triggers that run the edited prompt, newest first, read again whenever a prompt is
// loaded (not on run updates), and the way to one of them. No widgets.
class PromptTriggersModel : public QObject {
    Q_OBJECT

public:
    // `copy` and `appState` must outlive this object.
    PromptTriggersModel(PromptWorkingCopy &copy, std::shared_ptr<DatabasePool> library, AppState &appState,
                        QObject *parent = nullptr);

    const QList<Trigger> &triggers() const { return m_triggers; }

    // Every trigger whose prompt list names the prompt (or, with an empty list, whose single prompt
    // is it), enabled or not; a failed read gives none.
    void loadTriggers();
    // Shows the trigger in the Triggers section and brings the main window forward.
    void openTrigger(const QUuid &triggerID);

    // The trimmed name, or "Untitled trigger".
    static QString displayName(const Trigger &trigger);
    // The trimmed folder path, or "No folder selected".
    static QString folderText(const Trigger &trigger);
    // "<name>, enabled" or "<name>, disabled".
    static QString accessibilityLabel(const Trigger &trigger);

Q_SIGNALS:
    void triggersChanged();

private:
    PromptWorkingCopy &m_copy;
    std::shared_ptr<DatabasePool> m_library;
    AppState &m_appState;
    QList<Trigger> m_triggers;
};
