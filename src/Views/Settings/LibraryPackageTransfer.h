#pragma once

#include "Utilities/CancellationToken.h"
#include "Views/Settings/PackageTransfer.h"

#include <memory>

class DatabasePool;

// The Transfer tab's packages over the project package service and the application's library.
// Destroying it cancels whatever export or import is still running, which then leaves the
// library and any existing package file as they were.
class LibraryPackageTransfer final : public PackageTransfer {
public:
    // `temporaryLibraryFolder`: the library's own folder when it is a temporary one; its imports'
    // attachment files go there, so that they go with it.
    explicit LibraryPackageTransfer(std::shared_ptr<const DatabasePool> library,
                                    std::optional<QString> temporaryLibraryFolder = std::nullopt);
    ~LibraryPackageTransfer() override;

    Expected<ExportNotes, QString> exportProject(const Project &project, const QString &destinationPath,
                                                 bool includeSnippets, const Control &control = {}) override;
    Expected<ExportNotes, QString> exportProjects(const QList<Project> &projects,
                                                  const QString &destinationPath, bool includeSnippets,
                                                  const Control &control = {}) override;
    Expected<ImportSummary, QString> importPackage(const QString &packagePath,
                                                   const Control &control = {}) override;

private:
    std::shared_ptr<const DatabasePool> m_library;
    std::optional<QString> m_temporaryLibraryFolder;
    CancellationToken m_quitting;
};
