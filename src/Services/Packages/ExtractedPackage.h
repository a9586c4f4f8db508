#pragma once

#include "Services/Packages/ImportFolder.h"
#include "Services/Packages/PackageFailure.h"
#include "Services/Packages/PackageLimits.h"
#include "Services/Packages/PackageProgress.h"
#include "Services/Packages/ProjectPackageDocument.h"
#include "Utilities/CancellationToken.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QString>

// A package file made ready for import: checked, unpacked into its own private folder, the tree
// checked again and every document read and validated. The folder (and every attachment file in
// it) lives as long as this object; it is removed when the object goes, and on every failure
// before then (as ImportFolder removes it: once the import is cancelled, on a thread of its own).
// Blocking and free of shared state: made and used on any one thread.
class ExtractedPackage {
public:
    // The folder is made under `temporaryFolder` (normally QDir::tempPath()). Cancelling ends it
    // as a failure would, between steps and between the pieces of each.
    static Expected<ExtractedPackage, PackageFailure>
    open(const QString &packagePath, const QString &temporaryFolder, const PackageLimits &limits = {},
         const CancellationToken &cancellation = {}, const PackageProgressReport &progress = {});

    ExtractedPackage(ExtractedPackage &&other) noexcept = default;
    ExtractedPackage &operator=(ExtractedPackage &&other) noexcept = default;
    ExtractedPackage(const ExtractedPackage &) = delete;
    ExtractedPackage &operator=(const ExtractedPackage &) = delete;
    ~ExtractedPackage() = default;

    // In package order; possibly empty (a manifest that lists no project).
    const QList<ProjectPackageLoadedDocument> &documents() const { return m_documents; }
    const QString &folder() const { return m_folder.path(); }
    // Done with: the folder goes on a thread of its own (ImportFolder::removeInBackground).
    void removeInBackground() { m_folder.removeInBackground(); }

private:
    ExtractedPackage(ImportFolder folder, QList<ProjectPackageLoadedDocument> documents)
        : m_folder(std::move(folder)), m_documents(std::move(documents))
    {
    }

    ImportFolder m_folder;
    QList<ProjectPackageLoadedDocument> m_documents;
};
