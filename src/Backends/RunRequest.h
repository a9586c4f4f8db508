#pragma once

#include "Models/AIProfile.h"
#include "Models/InputAsset.h"
#include "Models/Prompt.h"

#include <QList>

// Everything one run needs, built by the run job and read by the adapters and the command
// preview. A plain value: it crosses threads by copy.
struct RunRequest {
    // Snippets and variables already rendered, workflow tokens removed.
    Prompt prompt;
    AIProfile profile;
    // Files, texts and clipboard texts, in order.
    QList<InputAsset> inputs;
    // How long the backend may take, in seconds.
    double timeout = 0;
};
