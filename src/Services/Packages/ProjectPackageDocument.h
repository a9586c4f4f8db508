#pragma once

#include "Models/AIProfile.h"
#include "Models/DecodingError.h"
#include "Models/Project.h"
#include "Models/Prompt.h"
#include "Models/Snippet.h"
#include "Models/Trigger.h"
#include "Services/Packages/ProjectPackageAttachment.h"
#include "Utilities/Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

// The "project.json" of a package: one project with its prompts and what they use.
struct ProjectPackageDocument {
    static constexpr qint64 currentSchemaVersion = 4;

    qint64 schemaVersion = currentSchemaVersion;
    QDateTime exportedAt;
    Project project;
    QList<Prompt> prompts;
    QList<Trigger> triggers;
    QList<AIProfile> aiProfiles;
    QList<Snippet> snippets;
    QList<ProjectPackageAttachment> attachments;

    // The file's bytes: every record by its own writer, the whole file indented with sorted keys.
    QByteArray encode() const;
    // A missing or null schemaVersion reads as 1, missing or null triggers, aiProfiles, snippets and
    // attachments as empty; exportedAt, project and prompts are required. The version is not
    // judged here.
    static Expected<ProjectPackageDocument, DecodingError> decode(const QByteArray &bytes);

    bool operator==(const ProjectPackageDocument &) const = default;
};

// A document read from an extracted package, with the folder its attachment paths start from.
struct ProjectPackageLoadedDocument {
    QString root;
    ProjectPackageDocument document;
};
