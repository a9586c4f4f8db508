#pragma once

#include "Models/AIProfile.h"
#include "Models/PromptAttachment.h"
#include "Models/Snippet.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// Library reads that the run starts of one folder-trigger firing share, so that a burst of files
// reads each of them once instead of once per run: the snippets, the project names, and per prompt
// its attachments and resolved profile. The first start that needs a value reads it; a failed read
// is not kept, so the next start reads again. Whoever holds it starts a new one when the runs must
// see the library as it is now (after a question to the user).
struct RunStartReads {
    std::optional<QList<Snippet>> snippets;
    // Project names by project id, each read the first time a start needs it ("" for none).
    QHash<QUuid, QString> projectNames;
    // By prompt id.
    QHash<QUuid, QList<PromptAttachment>> attachments;
    // By prompt id: the fixed profile the prompt resolved to.
    QHash<QUuid, AIProfile> profiles;
};
