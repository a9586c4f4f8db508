#include "Views/Settings/LibraryPackageTransfer.h"

#include "Services/Packages/ProjectPackageService.h"

LibraryPackageTransfer::LibraryPackageTransfer(std::shared_ptr<const DatabasePool> library)
    : m_library(std::move(library))
{
}

LibraryPackageTransfer::~LibraryPackageTransfer()
{
    m_quitting.cancel(CancellationToken::Reason::shutdown);
}

// Each call works on copies of what it needs (the pool and the token share their state), so a
// call still running on a worker thread never reaches into this object once it is gone.
Expected<void, QString> LibraryPackageTransfer::exportProject(const Project &project,
                                                              const QString &destinationPath,
                                                              bool includeSnippets)
{
    const std::shared_ptr<const DatabasePool> library = m_library;
    const CancellationToken cancellation = m_quitting;
    auto exported = ProjectPackageService::exportProject(project, destinationPath, includeSnippets, *library,
                                                         cancellation);
    if (!exported)
        return unexpected(exported.error().description());
    return {};
}

Expected<void, QString> LibraryPackageTransfer::exportProjects(const QList<Project> &projects,
                                                               const QString &destinationPath,
                                                               bool includeSnippets)
{
    const std::shared_ptr<const DatabasePool> library = m_library;
    const CancellationToken cancellation = m_quitting;
    auto exported = ProjectPackageService::exportProjects(projects, destinationPath, includeSnippets,
                                                          *library, cancellation);
    if (!exported)
        return unexpected(exported.error().description());
    return {};
}

Expected<PackageTransfer::ImportSummary, QString>
LibraryPackageTransfer::importPackage(const QString &packagePath)
{
    const std::shared_ptr<const DatabasePool> library = m_library;
    PackageImportOptions options;
    options.cancellation = m_quitting;
    auto imported = ProjectPackageService::importPackage(packagePath, *library, options);
    if (!imported)
        return unexpected(imported.error().description());
    return std::move(*imported);
}
