/*
 * Turns a trigger's event into one automated run: it reads the prompt's default profile, puts the
 * text ahead of the other inputs and hands them to the execution service with the trigger's id and
 * name.
 */
#include "App/StandInTriggerRunStarter.h"

#include "Services/ExecutionService.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"

void StandInTriggerRunStarter::startTriggeredRuns(const Prompt &prompt, const QString &inputText,
                                                  const QList<InputAsset> &inputs, const QUuid &triggerID,
                                                  const QString &triggerName)
{
    if (!prompt.defaultAIProfileID)
        return;
    auto profile = m_execution.profileRepo().fetchProfile(*prompt.defaultAIProfileID);
    // The fetch can fail, or succeed with no profile in it; either way no run starts.
    if (!profile || !*profile) {
        AppLog::info(AppLog::triggers(), "The profile of prompt %1 could not be read; the trigger starts no run.",
                     UuidText::format(prompt.id));
        return;
    }
    QList<InputAsset> runInputs = inputs;
    // Empty text adds no input; text with two files gives three inputs, the text first.
    if (!inputText.isEmpty()) {
        InputAsset text;
        text.id = UuidText::generate();
        text.type = InputAssetType::text;
        text.content = inputText;
        runInputs.prepend(text);
    }
    RunStartOptions options;
    options.origin = RunOrigin::automated;
    options.triggerID = triggerID;
    options.triggerName = triggerName;
    m_execution.startRun(prompt, **profile, runInputs, options);
}
