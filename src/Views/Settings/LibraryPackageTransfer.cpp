#include "Views/Settings/LibraryPackageTransfer.h"

#include "Services/Packages/ProjectPackageService.h"

namespace {

// The call's own cancellation, cancelled too when the application quits, for as long as the call
// runs.
struct CallCancellation {
    CallCancellation(const CancellationToken &quitting, CancellationToken call)
        : token(std::move(call)),
          link(quitting.onCancel([token = token] { token.cancel(CancellationToken::Reason::shutdown); }))
    {
    }
    CancellationToken token;
    CancellationToken::Registration link;
};

} // namespace

LibraryPackageTransfer::LibraryPackageTransfer(std::shared_ptr<const DatabasePool> library,
                                               std::optional<QString> temporaryLibraryFolder)
    : m_library(std::move(library)), m_temporaryLibraryFolder(std::move(temporaryLibraryFolder))
{
}

LibraryPackageTransfer::~LibraryPackageTransfer()
{
    m_quitting.cancel(CancellationToken::Reason::shutdown);
}

// Each call works on copies of what it needs (the pool and the tokens share their state), so a
// call still running on a worker thread never reaches into this object once it is gone.
Expected<PackageTransfer::ExportNotes, QString>
LibraryPackageTransfer::exportProject(const Project &project, const QString &destinationPath,
                                      bool includeSnippets, const Control &control)
{
    const std::shared_ptr<const DatabasePool> library = m_library;
    const CallCancellation cancellation(CancellationToken(m_quitting), control.cancellation);
    auto exported = ProjectPackageService::exportProject(project, destinationPath, includeSnippets, *library,
                                                         cancellation.token, {}, control.progress);
    if (!exported)
        return unexpected(exported.error().description());
    return std::move(*exported);
}

Expected<PackageTransfer::ExportNotes, QString>
LibraryPackageTransfer::exportProjects(const QList<Project> &projects, const QString &destinationPath,
                                       bool includeSnippets, const Control &control)
{
    const std::shared_ptr<const DatabasePool> library = m_library;
    const CallCancellation cancellation(CancellationToken(m_quitting), control.cancellation);
    auto exported = ProjectPackageService::exportProjects(projects, destinationPath, includeSnippets,
                                                          *library, cancellation.token, {}, control.progress);
    if (!exported)
        return unexpected(exported.error().description());
    return std::move(*exported);
}

Expected<PackageTransfer::ImportSummary, QString>
LibraryPackageTransfer::importPackage(const QString &packagePath, const Control &control)
{
    const std::shared_ptr<const DatabasePool> library = m_library;
    const CallCancellation cancellation(CancellationToken(m_quitting), control.cancellation);
    PackageImportOptions options;
    options.cancellation = cancellation.token;
    options.progress = control.progress;
    // The user's attachments folder keeps no file that no library will name once this one ends.
    if (m_temporaryLibraryFolder)
        options.attachmentsFolder = *m_temporaryLibraryFolder + QStringLiteral("/attachments");
    auto imported = ProjectPackageService::importPackage(packagePath, *library, options);
    if (!imported)
        return unexpected(imported.error().description());
    imported->intoTemporaryLibrary = m_temporaryLibraryFolder.has_value();
    return std::move(*imported);
}
