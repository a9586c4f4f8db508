#pragma once

#include "Models/Project.h"
#include "Services/Packages/PackageProgress.h"
#include "Services/Packages/ProjectPackageImportSummary.h"
#include "Utilities/CancellationToken.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QString>

// What the Transfer tab asks of project packages: write one project or several into a package
// file, and add a package's projects to the library (a project whose name the library already has
// takes the package's prompts it does not hold yet). Each call blocks until it has finished and may run on
// any thread; a failure is the error's description as the user reads it.
class PackageTransfer {
public:
    using ImportedProject = ProjectPackageImportResult;
    using ImportSummary = ProjectPackageImportSummary;

    // One call's progress, told on the thread the call runs on, and its cancellation: once
    // cancelled, the call ends as a failure that leaves the library and any package file as they
    // were.
    struct Control {
        CancellationToken cancellation;
        PackageProgressReport progress;
    };

    virtual ~PackageTransfer() = default;

    // An export's answer: a sentence for each attachment whose file changed after it was attached
    // (the package holds it as it is now).
    using ExportNotes = QStringList;
    virtual Expected<ExportNotes, QString> exportProject(const Project &project,
                                                         const QString &destinationPath, bool includeSnippets,
                                                         const Control &control) = 0;
    virtual Expected<ExportNotes, QString> exportProjects(const QList<Project> &projects,
                                                          const QString &destinationPath,
                                                          bool includeSnippets, const Control &control) = 0;
    virtual Expected<ImportSummary, QString> importPackage(const QString &packagePath,
                                                           const Control &control) = 0;
};
