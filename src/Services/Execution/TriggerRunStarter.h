#pragma once

#include "Models/InputAsset.h"
#include "Models/Prompt.h"
#include "Services/Execution/RunStartReads.h"

#include <QList>
#include <QString>
#include <QUuid>

// Hands one prompt of a firing folder trigger to the execution service. The folder watcher calls
// it once per prompt and file event, on the GUI thread, after it has taken the file's fire lock and
// counted the event against the trigger's per-minute limit, with the prompt as read when the firing
// began or, after a call that asked the user, as read again then.
//
// The implementation (the execution service) does, in this order:
//  1. runPrompt with: `prompt`; `inputText`, an empty list of file locations and `inputs`; an
//     empty additional context; origin automated; the trigger's id and name; no user variable
//     values; no preset profile; the flag that the prompt sidebar clears, set; and no parent run,
//     root run or chain depth.
//  2. If runPrompt fails, or answers skipped (it has recorded the skipped run itself), stop here:
//     this prompt is left out for this event. Nothing is reported to the watcher.
//  3. If it answers ready with a run request, split the request's inputs with
//     perFileInputBatches.
//  4. With 100 or more batches, ask confirmBatch: a modal warning alert with the message
//     "This will create " + count + " prompt runs.", the informative text "Continue?" and the
//     buttons "Continue" and "Cancel". Any answer other than "Continue" leaves this prompt out for
//     this event; other prompts and later events still run.
//  5. Call startRun once for each batch, in order, with the request's prompt and profile, that
//     batch of inputs, origin automated, the trigger's id and name, and no parent run or root run.
//     The run ids it returns are not used.
//
// The calls of one firing share `shared`: the snippets, the project names, and each prompt's
// attachments and fixed profile are read once per firing, as its prompts are, and not per run. A
// question to the user empties it, so the starts after it read the library as it is then.
//
// The confirmation may run a nested event loop, in which timers, file events and other firings
// run; the watcher holds nothing of its own state across this call. Never throws.
class TriggerRunStarter {
public:
    // Whether a call asked the user: the question's nested event loop may have changed anything,
    // prompts and triggers included.
    enum class Question { none, asked };

    virtual ~TriggerRunStarter() = default;

    // `inputText` is empty for an added or updated file, whose one file input is in `inputs`; a
    // deleted file gives a text and no inputs. Answers `asked` when it asked the user, whatever
    // the answer.
    virtual Question startTriggeredRuns(const Prompt &prompt, const QString &inputText,
                                        const QList<InputAsset> &inputs, const QUuid &triggerID,
                                        const QString &triggerName, RunStartReads &shared) = 0;
};
