#pragma once

#include "Models/Project.h"

#include <QList>
#include <QStringList>

// One project an import added, with what its document held.
struct ProjectPackageImportResult {
    Project project; // as stored: new id, final name, not default, new time stamps
    qint64 promptCount = 0;
    qint64 triggerCount = 0;
    qint64 attachmentCount = 0;
    qint64 profileCount = 0;
    // Snippets actually added: those whose identifier the library already had are not counted.
    qint64 snippetCount = 0;
    // One sentence per profile whose settings and per prompt whose paths were removed or reset.
    QStringList changeNotes;

    bool operator==(const ProjectPackageImportResult &) const = default;
};

// The outcome of one import.
struct ProjectPackageImportSummary {
    QList<ProjectPackageImportResult> projects; // in package order
    // Package projects left out because a library project had exactly their name.
    qint64 skippedProjectCount = 0;

    qint64 totalPromptCount() const { return total(&ProjectPackageImportResult::promptCount); }
    qint64 totalTriggerCount() const { return total(&ProjectPackageImportResult::triggerCount); }
    qint64 totalAttachmentCount() const { return total(&ProjectPackageImportResult::attachmentCount); }
    qint64 totalProfileCount() const { return total(&ProjectPackageImportResult::profileCount); }
    qint64 totalSnippetCount() const { return total(&ProjectPackageImportResult::snippetCount); }
    QStringList changeNotes() const
    {
        QStringList notes;
        for (const ProjectPackageImportResult &result : projects)
            notes += result.changeNotes;
        return notes;
    }

    bool operator==(const ProjectPackageImportSummary &) const = default;

private:
    qint64 total(qint64 ProjectPackageImportResult::*count) const
    {
        qint64 sum = 0;
        for (const ProjectPackageImportResult &result : projects)
            sum += result.*count;
        return sum;
    }
};
