/*
 * Takes a package file through a fixed chain of steps, the first failure ending it: the listing is
 * checked before anything is unpacked, and the unpacked tree before its documents are read.
 */
#include "Services/Packages/ExtractedPackage.h"

#include "Services/Packages/ProjectPackageService.h"

Expected<ExtractedPackage, PackageFailure> ExtractedPackage::open(const QString &packagePath,
                                                                  const QString &temporaryFolder,
                                                                  const PackageLimits &limits,
                                                                  const CancellationToken &cancellation,
                                                                  const PackageProgressReport &progress)
{
    namespace Service = ProjectPackageService;
    // The folder goes with `folder` on every way out but the last.
    auto folder = ImportFolder::create(temporaryFolder, cancellation);
    if (!folder)
        return unexpected(folder.error());
    // A reference into the folder object, so it must not be used once that is moved from at the
    // end.
    const QString &path = folder->path();
    if (auto listed = Service::listZipEntries(packagePath, limits); !listed)
        return unexpected(listed.error());
    if (auto unpacked = Service::unzipPackage(packagePath, path, limits, cancellation, progress); !unpacked)
        return unexpected(unpacked.error());
    if (auto tree = Service::validatePackageTree(path, limits, cancellation); !tree)
        return unexpected(tree.error());
    if (cancellation.isCancelled())
        return unexpected(CancellationError());
    auto documents = Service::loadPackageDocuments(path, limits);
    if (!documents)
        return unexpected(documents.error());
    // Loading takes no cancellation token, so a cancellation during it is noticed here instead of
    // being returned as a success.
    if (cancellation.isCancelled())
        return unexpected(CancellationError());
    return ExtractedPackage(std::move(*folder), std::move(*documents));
}
