#pragma once

#include "Backends/RunError.h"
#include "Models/AIProfile.h"
#include "Models/InputAsset.h"
#include "Models/Prompt.h"
#include "Models/PromptVariableResolver.h"
#include "Models/Run.h"
#include "Services/Execution/RunStartOptions.h"
#include "Utilities/Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// What a run record keeps of how it was started: the snapshots of its prompt, profile, inputs and
// variable values, and the way back from them to a run that can start again. Holds no state.
class RunSnapshots {
public:
    // JSON of the value with ISO 8601 dates; none (and a log line under "execution") when it cannot
    // be encoded. `label` names it in the log: "prompt", "AI profile".
    static std::optional<QByteArray> encodeSnapshot(const Prompt &prompt, const QString &label,
                                                    const std::optional<QUuid> &runID = {});
    static std::optional<QByteArray> encodeSnapshot(const AIProfile &profile, const QString &label,
                                                    const std::optional<QUuid> &runID = {});
    static std::optional<QByteArray> encodeInputSnapshot(const QList<InputAsset> &inputs,
                                                         const std::optional<QUuid> &runID = {});
    static std::optional<QByteArray>
    encodeVariableValuesSnapshot(const PromptVariableResolver::Values &values,
                                 const std::optional<QUuid> &runID = {});
    // The text stored as Run.model: the model, else the name, else the backend's label; "" without
    // a profile.
    static QString modelLabel(const std::optional<AIProfile> &profile);
    // The stored run's inputs for a re-run, each file still present.
    static Expected<QList<InputAsset>, RunError> restoreInputs(const Run &run);
    // A run snapshot's profile with every redacted setting taken out, and the redacted parts of a
    // base URL dropped, so that no "[redacted]" placeholder is ever sent or looked up.
    static AIProfile withoutRedactedValues(AIProfile profile);

    // A new record of `prompt` started at `now`, with its snapshots (of `sent`, the prompt as it is
    // sent) and its origin. Without a profile the record has no profile snapshot and an empty model.
    static Run newRun(const Prompt &prompt, const Prompt &sent, const std::optional<AIProfile> &profile,
                      const QList<InputAsset> &inputs, const RunStartOptions &options, const QDateTime &now);
};
