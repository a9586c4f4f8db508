#pragma once

#include "Models/AIProfile.h"
#include "Models/Project.h"
#include "Models/Prompt.h"
#include "Models/Snippet.h"
#include "Models/Trigger.h"
#include "Services/Packages/ProjectPackageAttachment.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One attachment to export: where its bytes are in the library's attachment store, and the entry
// that describes it in the package.
struct ProjectPackageExportAttachment {
    QString sourceStoredPath;
    ProjectPackageAttachment portable;
};

// What one read of the library gathers for one project's document.
struct ProjectPackageExportBuild {
    QDateTime exportedAt;
    Project project;
    QList<Prompt> prompts;
    QList<Trigger> triggers;
    QList<AIProfile> aiProfiles; // already redacted
    QList<Snippet> snippets;
    QList<ProjectPackageExportAttachment> attachments;
};
