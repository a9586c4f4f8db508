#pragma once

#include "Models/AIProfile.h"
#include "Models/InputAsset.h"
#include "Models/PromptVariableResolver.h"
#include "Models/Run.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// How a run is started, beyond its prompt, profile and inputs.
struct RunStartOptions {
    RunOrigin origin = RunOrigin::manual;
    std::optional<QUuid> triggerID{};
    std::optional<QString> triggerName{};
    // Custom variable values the caller already has; without them a manual run asks the user and
    // any other run is refused.
    std::optional<PromptVariableResolver::Values> presetValues{};
    std::optional<QUuid> parentRunID{};
    std::optional<QUuid> rootRunID{};
    qint64 chainDepth = 0;
};

// What a caller has when it asks for a prompt run, beyond the prompt itself.
struct RunPromptOptions {
    // Typed or pasted text; a text input, trimmed, when it is not blank.
    QString text{};
    // Files given for this run; a location given twice counts once.
    QList<QUrl> files{};
    // Inputs the caller built already (dropped files, clipboard contents); they go before the files.
    QList<InputAsset> extraInputs{};
    // Appended to the prompt text for this run only, under a fixed heading.
    QString additionalContext{};
    // A profile the caller has chosen already; otherwise the prompt's own choice holds.
    std::optional<AIProfile> presetProfile{};
    // Whether the user may be asked for a profile. Without preset values it also lets the prompt's
    // custom variables count as input. The prompt sidebar and chained starts clear it.
    bool allowsRuntimeChoice = true;
    // Origin, trigger, preset variable values and chain links, as each run of it is started.
    RunStartOptions start{};
};
