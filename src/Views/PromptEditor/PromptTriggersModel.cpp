/*
 * Keeps the triggers that run the edited prompt and supplies the texts their rows show. Loading a
 * prompt into the working copy replaces the whole list and then emits triggersChanged; opening a
 * trigger is passed on to the app state by id.
 */
#include "Views/PromptEditor/PromptTriggersModel.h"

#include "Services/Shell/AppState.h"
#include "Storage/TriggerRepository.h"
#include "Utilities/UnicodeText.h"
#include "Views/PromptEditor/PromptWorkingCopy.h"

PromptTriggersModel::PromptTriggersModel(PromptWorkingCopy &copy, std::shared_ptr<DatabasePool> library,
                                         AppState &appState, QObject *parent)
    : QObject(parent), m_copy(copy), m_library(std::move(library)), m_appState(appState)
{
    connect(&m_copy, &PromptWorkingCopy::promptLoaded, this, &PromptTriggersModel::loadTriggers);
}

void PromptTriggersModel::loadTriggers()
{
    // The repository's rule: a trigger lists the prompts it runs, and one stored with an empty list
    // runs none, whatever its first-prompt column still names.
    auto fetched = TriggerRepository(m_library).fetchAllTriggers(m_copy.editedID());
    // A failed read empties the list too, so that the previous prompt's triggers do not stay on
    // view under the new one.
    m_triggers = fetched ? std::move(*fetched) : QList<Trigger>();
    Q_EMIT triggersChanged();
}

void PromptTriggersModel::openTrigger(const QUuid &triggerID)
{
    m_appState.openTrigger(triggerID);
}

QString PromptTriggersModel::displayName(const Trigger &trigger)
{
    const QString name = UnicodeText::trimmed(trigger.name);
    return name.isEmpty() ? tr("Untitled trigger") : name;
}

QString PromptTriggersModel::folderText(const Trigger &trigger)
{
    // A trigger without a watched folder and one whose path is blank both end up empty here and
    // get the same placeholder.
    const QString folder =
        trigger.watchedFolder ? UnicodeText::trimmed(trigger.watchedFolder->folderPath) : QString();
    return folder.isEmpty() ? tr("No folder selected") : folder;
}

QString PromptTriggersModel::accessibilityLabel(const Trigger &trigger)
{
    return displayName(trigger) + QStringLiteral(", ") + (trigger.enabled ? tr("enabled") : tr("disabled"));
}
