#pragma once

#include "Services/Packages/PackageError.h"
#include "Utilities/Expected.h"

#include <QString>

#include <optional>

struct ZipEntry;

// The names a package may hold and the refusals the extraction checks share.
namespace PackageLayout {

inline const QString projectDocument = QStringLiteral("project.json");
inline const QString manifestDocument = QStringLiteral("manifest.json");

// An archive entry: one of the two documents, "projects/" or anything below "projects/" or
// "attachments/". An item on disk (no trailing "/"): the same, or the folder "projects" or
// "attachments" itself.
bool isExpectedEntry(const QString &name);
bool isExpectedItem(const QString &relativeName);
// The top folder a name must stay under, when it is below one.
std::optional<QString> requiredRoot(const QString &name);
// A document that is read whole into memory, so the document limit applies to it.
bool isDocument(const QString &name);
// One archive entry (`name` its decoded name), checked in this order: in the layout, the path
// rule under its root, no control character, not encrypted, a regular file or a folder. The
// listing and the extraction both apply it, so the extraction does not rely on the listing.
Expected<void, PackageError> checkEntry(const ZipEntry &entry, const QString &name);

PackageError unexpectedFile(const QString &name);
PackageError unsafePath(const QString &name);
PackageError symbolicLink();
PackageError unsupportedItem();
PackageError duplicateEntry(const QString &name);
PackageError encryptedEntry(const QString &name);
PackageError tooLarge();
PackageError outsideImportFolder();
PackageError missingRootDocument();

} // namespace PackageLayout
