#pragma once

#include "Services/Packages/PackageError.h"
#include "Services/Packages/PackageLimits.h"
#include "Services/Packages/ZipArchiveReader.h"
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
// The entry's stored name within the depth and length limits. Checked before anything else about
// the name, so that no message repeats a name of many kilobytes.
Expected<void, PackageError> checkNameSize(const QByteArray &storedName, const PackageLimits &limits);
// The folders an entry's name implies, outermost first ("a/b/c.txt" implies "a" and "a/b"; a
// folder entry implies itself too), "." and empty components left out.
QList<QByteArray> impliedFolders(const ZipEntry &entry);
// The entries that are not folders: what the folder limit follows (PackageLimits::folderLimit).
qint64 fileCount(const QList<ZipEntry> &entries);
// A document's path used as a folder: by a folder entry of that name, or by an entry below it.
bool usesDocumentAsFolder(const ZipEntry &entry);

// Where a packaged path lies in the import folder. A package may come from a file system that takes
// longer names than this one: a component longer than storedComponentBytes is cut at a character
// boundary and given a digest of its whole name, so that no import depends on the names fitting.
// Shorter components, all that this version writes, are kept as they are.
inline constexpr qsizetype storedComponentBytes = 128;
QByteArray storedComponent(const QByteArray &component);
QString storedPath(const QString &packagePath);

// An attachment's name as the store keeps it: the name itself when its UTF-8 fits in
// maximumFileNameBytes (what a Linux file system takes); else its start, cut between characters,
// with its extension kept, so that a package from a system that takes longer names still imports.
inline constexpr qsizetype maximumFileNameBytes = 255;
QString storableFileName(const QString &name);

// A name from the package written whole, escaped by ShownText: for the log.
QString escapedName(const QString &name);
// A name from the package as a message (an alert) shows it: ShownText::shortened.
QString shownName(const QString &name);

PackageError unexpectedFile(const QString &name);
PackageError unsafePath(const QString &name);
PackageError symbolicLink();
PackageError unsupportedItem();
PackageError duplicateEntry(const QString &name);
PackageError encryptedEntry(const QString &name);
PackageError tooLarge();
PackageError outsideImportFolder();
PackageError missingRootDocument();
PackageError nameTooDeep(qint64 limit);
PackageError nameTooLong(qint64 limit);
PackageError tooManyEntries(qint64 limit);
PackageError tooManyFolders(qint64 limit);
// A file that opened but whose bytes are no readable archive, or an entry whose data is damaged.
PackageError damaged();
// Why the package file could not be opened: a file that opened but is no readable archive is
// "damaged", whatever the archive library's own text says.
PackageError openFailure(const ZipArchiveReader::OpenError &error);

} // namespace PackageLayout
