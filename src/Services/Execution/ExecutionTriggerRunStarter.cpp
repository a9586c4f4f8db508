#include "Services/Execution/ExecutionTriggerRunStarter.h"

#include "Services/Execution/ExecutionService.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"

TriggerRunStarter::Question
ExecutionTriggerRunStarter::startTriggeredRuns(const Prompt &prompt, const QString &inputText,
                                               const QList<InputAsset> &inputs, const QUuid &triggerID,
                                               const QString &triggerName, RunStartReads &shared)
{
    RunStartOptions start;
    start.origin = RunOrigin::automated;
    start.triggerID = triggerID;
    start.triggerName = triggerName;

    RunPromptOptions options;
    options.text = inputText;
    options.extraInputs = inputs;
    options.start = start;

    // The watcher has read the prompt afresh, so it is run as given.
    const auto configured = m_execution.runPrompt(prompt, options, &shared);
    if (!configured) {
        AppLog::info(AppLog::triggers(), "Trigger %1 left out prompt %2: %3", UuidText::format(triggerID),
                     UuidText::format(prompt.id), configured.error().description());
        return Question::none;
    }
    // A skipped run has been recorded already.
    if (!configured->isReady())
        return Question::none;

    // Copies: the confirmation's nested event loop may run other firings meanwhile.
    const ConfiguredRunRequest request = configured->request();
    const QList<QList<InputAsset>> batches = RunInputs::perFileInputBatches(request.prompt, request.inputs);
    // Only an automated request reaches here: nothing before the confirmation asks the user.
    const Question question =
        batches.size() >= RunEntry::batchConfirmationThreshold ? Question::asked : Question::none;
    if (!m_execution.confirmBatch(batches.size()))
        return question;
    // The question's nested event loop may have changed the library.
    if (question == Question::asked)
        shared = RunStartReads{};
    for (const QList<InputAsset> &batch : batches)
        m_execution.startRunForBatch(request, batch, start, &shared);
    return question;
}
