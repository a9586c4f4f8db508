#include "Services/Packages/ExtractedPackage.h"

#include "Services/Packages/ProjectPackageService.h"

Expected<ExtractedPackage, PackageFailure> ExtractedPackage::open(const QString &packagePath,
                                                                  const QString &temporaryFolder,
                                                                  const PackageLimits &limits,
                                                                  const CancellationToken &cancellation)
{
    namespace Service = ProjectPackageService;
    auto folder = Service::createImportFolder(temporaryFolder);
    if (!folder)
        return unexpected(folder.error());
    const auto fail = [&](PackageFailure failure) -> Expected<ExtractedPackage, PackageFailure> {
        Service::removeTemporaryItem(*folder);
        return unexpected(std::move(failure));
    };
    if (auto listed = Service::listZipEntries(packagePath, limits); !listed)
        return fail(listed.error());
    if (auto unpacked = Service::unzipPackage(packagePath, *folder, limits, cancellation); !unpacked)
        return fail(unpacked.error());
    if (auto tree = Service::validatePackageTree(*folder, limits, cancellation); !tree)
        return fail(tree.error());
    if (cancellation.isCancelled())
        return fail(CancellationError());
    auto documents = Service::loadPackageDocuments(*folder, limits);
    if (!documents)
        return fail(documents.error());
    if (cancellation.isCancelled())
        return fail(CancellationError());
    return ExtractedPackage(*folder, std::move(*documents));
}

ExtractedPackage::ExtractedPackage(ExtractedPackage &&other) noexcept
    : m_folder(std::exchange(other.m_folder, QString())), m_documents(std::move(other.m_documents))
{
}

ExtractedPackage &ExtractedPackage::operator=(ExtractedPackage &&other) noexcept
{
    std::swap(m_folder, other.m_folder);
    std::swap(m_documents, other.m_documents);
    return *this;
}

ExtractedPackage::~ExtractedPackage()
{
    if (!m_folder.isEmpty())
        ProjectPackageService::removeTemporaryItem(m_folder);
}
