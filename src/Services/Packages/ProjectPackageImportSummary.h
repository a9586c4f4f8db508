#pragma once

#include "Models/Project.h"

#include <QList>
#include <QStringList>

// One project an import added or added to, with what it added.
struct ProjectPackageImportResult {
    // As stored: new id, final name, not default, new time stamps; when merged, the library's
    // project it went into.
    Project project;
    QString packagedName;       // the name the package gave it
    bool merged = false;        // into the library's project of that name
    qint64 heldPromptCount = 0; // the package's prompts that project held already, not added again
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

// A package project that brought nothing: the library's project of its name held all of it.
struct ProjectPackageSkippedProject {
    QString name;
    qint64 heldPromptCount = 0;

    bool operator==(const ProjectPackageSkippedProject &) const = default;
};

// The outcome of one import.
struct ProjectPackageImportSummary {
    QList<ProjectPackageImportResult> projects; // in package order
    // Package projects that added nothing (the library's project of their name held all of it),
    // their number and each in package order.
    qint64 skippedProjectCount = 0;
    QList<ProjectPackageSkippedProject> skippedProjects = {};
    // Imported into a library that lasts only as long as this process (the keyring was locked):
    // its rows and attachment files go when it ends.
    bool intoTemporaryLibrary = false;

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
