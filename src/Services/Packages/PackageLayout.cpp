#include "Services/Packages/PackageLayout.h"

#include "Services/Packages/ProjectPackageService.h"
#include "Services/Packages/ZipArchiveReader.h"

#include <algorithm>

bool PackageLayout::isExpectedEntry(const QString &name)
{
    return name == projectDocument || name == manifestDocument || name.startsWith(u"projects/") ||
           name.startsWith(u"attachments/");
}

bool PackageLayout::isExpectedItem(const QString &relativeName)
{
    return relativeName == u"attachments" || relativeName == u"projects" || isExpectedEntry(relativeName);
}

std::optional<QString> PackageLayout::requiredRoot(const QString &name)
{
    if (name == u"attachments" || name.startsWith(u"attachments/"))
        return QStringLiteral("attachments");
    if (name == u"projects" || name.startsWith(u"projects/"))
        return QStringLiteral("projects");
    return std::nullopt;
}

bool PackageLayout::isDocument(const QString &name)
{
    return name == manifestDocument || name == projectDocument || name.endsWith(u"/project.json");
}

Expected<void, PackageError> PackageLayout::checkEntry(const ZipEntry &entry, const QString &name)
{
    if (!isExpectedEntry(name))
        return unexpected(unexpectedFile(name));
    if (auto safe = ProjectPackageService::validatePackagePath(name, requiredRoot(name)); !safe)
        return safe;
    if (std::any_of(name.cbegin(), name.cend(),
                    [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
        return unexpected(unsafePath(name));
    if (entry.encryptionMethod != 0)
        return unexpected(encryptedEntry(name));
    switch (entry.type) {
    case ZipEntryType::regularFile:
    case ZipEntryType::folder:
        return {};
    case ZipEntryType::symbolicLink:
        return unexpected(symbolicLink());
    case ZipEntryType::fifo:
    case ZipEntryType::device:
    case ZipEntryType::other:
        break;
    }
    return unexpected(unsupportedItem());
}

PackageError PackageLayout::unexpectedFile(const QString &name)
{
    return PackageError::invalidPackage(QStringLiteral("The package contains an unexpected file: ") + name);
}

PackageError PackageLayout::unsafePath(const QString &name)
{
    return PackageError::invalidPackage(QStringLiteral("The package contains an unsafe path: ") + name);
}

PackageError PackageLayout::symbolicLink()
{
    return PackageError::invalidPackage(
        QStringLiteral("The package contains a symbolic link, which is not allowed."));
}

PackageError PackageLayout::unsupportedItem()
{
    return PackageError::invalidPackage(
        QStringLiteral("The package contains an unsupported filesystem item."));
}

PackageError PackageLayout::duplicateEntry(const QString &name)
{
    return PackageError::invalidPackage(QStringLiteral("The package contains a duplicate entry: ") + name);
}

PackageError PackageLayout::encryptedEntry(const QString &name)
{
    return PackageError::invalidPackage(QStringLiteral("The package contains an encrypted file: ") + name);
}

PackageError PackageLayout::tooLarge()
{
    return PackageError::invalidPackage(QStringLiteral("The package is too large to import."));
}

PackageError PackageLayout::outsideImportFolder()
{
    return PackageError::invalidPackage(
        QStringLiteral("The package contains a file outside the import directory."));
}

PackageError PackageLayout::missingRootDocument()
{
    return PackageError::invalidPackage(
        QStringLiteral("The package does not contain project.json or manifest.json."));
}
