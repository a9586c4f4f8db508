#pragma once

#include "Services/Packages/PackageError.h"
#include "Services/Packages/PackageFailure.h"
#include "Services/Packages/PackageLimits.h"
#include "Services/Packages/ProjectPackageDocument.h"
#include "Utilities/Expected.h"
#include "Utilities/FileError.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Every project package operation. A package comes from another computer or is put together by
// hand, so nothing in it is trusted: its entry names and types are checked before a byte is
// unpacked, the unpacked tree is checked again on disk, and every document is checked before the
// library sees it. Plain blocking functions without state: any thread may call them.
namespace ProjectPackageService {

// --- Names

// A project name as a folder name: letters, marks, numbers, "-" and "_" kept, anything else "-",
// runs of "-" joined, "-" trimmed from both ends; "project" when nothing is left.
QString packageFolderName(const QString &projectName);
// The candidate ("project" when empty), or the candidate with "-2", "-3", ... when taken. The
// chosen name is added to `used`.
QString uniqueFolderName(const QString &candidate, QSet<QString> &used);
// Refuses an empty name, "." and "..", and any name holding "/" or "\". Nothing is trimmed.
Expected<void, PackageError> validateAttachmentFileName(const QString &displayName);
// Refuses an empty path, a leading "/" or "\", any "\", a ".." component, and (with a root) a path
// that is neither the root nor below it. Nothing is normalised: "a//./b" passes.
Expected<void, PackageError> validatePackagePath(const QString &path,
                                                 const std::optional<QString> &requiredRoot = std::nullopt);

// --- Extraction

// A new private folder (owner only) for one import under `temporaryFolder`:
// "Vellumcraft-Import-<upper-case UUID>".
Expected<QString, FileError> createImportFolder(const QString &temporaryFolder);
// Checks the archive's central directory before anything is unpacked: that it opens and its local
// headers agree; no repeated, encrypted, link or special entry; every name in the package layout,
// safe and free of control characters; within the limits.
Expected<void, PackageFailure> listZipEntries(const QString &packagePath, const PackageLimits &limits = {});
// Unpacks into `destination` (normally after listZipEntries), each entry checked as the listing
// checks it: folders and regular files only, owner-only modes, nothing outside `destination`, no file written
// twice, no entry beyond its declared size or the limits.
Expected<void, PackageFailure> unzipPackage(const QString &packagePath, const QString &destination,
                                            const PackageLimits &limits = {});
// Walks the unpacked tree, hidden items included, without following links: every item must lie
// inside the folder, be in the package layout and be a regular file or a folder.
Expected<void, PackageFailure> validatePackageTree(const QString &importFolder);
// Removes a file, or a folder with everything in it (links are removed, never followed). Nothing
// at the path, or a failed removal, is not reported.
void removeTemporaryItem(const QString &path);

// --- Reading

// The package's documents in package order: the one "project.json", else those the
// "manifest.json" lists. Every document is version-checked and validated; the first failure
// discards everything read so far.
Expected<QList<ProjectPackageLoadedDocument>, PackageFailure>
loadPackageDocuments(const QString &importFolder, const PackageLimits &limits = {});
// Versions 1 to 4 pass.
Expected<void, PackageError> checkSchemaVersion(qint64 version);
// Every reference inside the document (prompts to the project, to profiles; attachments and
// triggers to prompts; snippets among themselves) must resolve within it.
Expected<void, PackageError> validateDocument(const ProjectPackageDocument &document);

} // namespace ProjectPackageService
