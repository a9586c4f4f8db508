#pragma once

#include "Services/Execution/TriggerRunStarter.h"

#include <functional>

// Records every hand-over of a prompt; `onStart` lets a test act inside the call, as a
// confirmation's nested event loop could, and `question` says whether the call asked the user.
class RecordingRunStarter final : public TriggerRunStarter {
public:
    struct Call {
        Prompt prompt;
        QString inputText;
        QList<InputAsset> inputs;
        QUuid triggerID;
        QString triggerName;
    };

    Question startTriggeredRuns(const Prompt &prompt, const QString &inputText,
                                const QList<InputAsset> &inputs, const QUuid &triggerID,
                                const QString &triggerName, RunStartReads &) override
    {
        calls.append(Call{prompt, inputText, inputs, triggerID, triggerName});
        if (onStart)
            onStart(calls.last());
        return question;
    }

    // The input path of each call, in order ("" for a text input).
    QStringList paths() const
    {
        QStringList list;
        for (const Call &call : calls)
            list.append(call.inputs.isEmpty() ? QString() : call.inputs.first().path.value_or(QString()));
        return list;
    }

    QList<Call> calls;
    std::function<void(const Call &)> onStart;
    // What each call answers; `onStart` may set it for the call under way.
    Question question = Question::none;
};
