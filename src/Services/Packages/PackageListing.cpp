/*
 * Checks an archive's entry list against the package rules and limits without unpacking anything,
 * and returns the first refusal. It opens the archive, decodes the names and requires a root
 * document, then walks the entries once, gathering names, implied folders and declared bytes as it
 * goes. When the open fails over a repeated name, a second open looks for that name so the error
 * can show it.
 */
#include "Services/Packages/PackageLayout.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Services/Packages/ZipArchiveReader.h"

#include <QSet>
#include <QStringDecoder>

namespace {

// Names that are not UTF-8 make the whole listing unreadable, as if it were empty.
std::optional<QStringList> decodedNames(const QList<ZipEntry> &entries)
{
    QStringList names;
    names.reserve(entries.size());
    for (const ZipEntry &entry : entries) {
        // A new decoder for each name, so an error in one cannot carry over into the next.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString name = decoder(entry.name);
        if (decoder.hasError())
            return std::nullopt;
        names.append(name);
    }
    return names;
}

// The repeated name that stopped a checked open: the archive opened without that check shows it.
std::optional<PackageError> repeatedName(const QString &packagePath)
{
    // A failure here yields nullopt, and the caller falls back to the error of its own open.
    auto reader = ZipArchiveReader::open(packagePath, false);
    if (!reader)
        return std::nullopt;
    auto entries = reader->entries();
    if (!entries)
        return std::nullopt;
    QSet<QByteArray> seen;
    for (const ZipEntry &entry : *entries) {
        if (seen.contains(entry.name))
            return PackageLayout::duplicateEntry(QString::fromUtf8(entry.name));
        seen.insert(entry.name);
    }
    return std::nullopt;
}

} // namespace

Expected<void, PackageFailure> ProjectPackageService::listZipEntries(const QString &packagePath,
                                                                     const PackageLimits &limits)
{
    using namespace PackageLayout;
    auto reader = ZipArchiveReader::open(packagePath);
    if (!reader) {
        if (reader.error().nameRepeated) {
            if (const std::optional<PackageError> repeated = repeatedName(packagePath))
                return unexpected(*repeated);
        }
        return unexpected(openFailure(reader.error()));
    }
    auto entries = reader->entries();
    if (!entries)
        return unexpected(PackageError::unzipFailed(entries.error()));
    if (entries->size() > limits.maximumEntries)
        return unexpected(tooManyEntries(limits.maximumEntries));

    // Undecodable names become an empty list, so the package is refused for lacking a root
    // document. Past this check the list is not empty and matches the entries index by index,
    // which the loop relies on.
    const QStringList names = decodedNames(*entries).value_or(QStringList());
    if (!names.contains(projectDocument) && !names.contains(manifestDocument))
        return unexpected(missingRootDocument());

    QSet<QString> seen;
    // Each at most a name long, and no more of them than the limit: the count stops there.
    QSet<QByteArray> folders;
    const qint64 files = fileCount(*entries);
    // With the default limits, 3 files allow 8 + 2 * 3 = 14 folders; from 14,996 files on, the
    // fixed 30,000 applies.
    const qint64 folderLimit = limits.folderLimit(files);
    quint64 totalBytes = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const ZipEntry &entry = entries->at(i);
        const QString &name = names.at(i);
        if (auto size = checkNameSize(entry.name, limits); !size)
            return unexpected(size.error());
        if (auto checked = checkEntry(entry, name); !checked)
            return unexpected(checked.error());
        // The documents are read as files: one stored as a folder (or under one) is not a document.
        if (usesDocumentAsFolder(entry))
            return unexpected(unexpectedFile(name));
        if (seen.contains(name))
            return unexpected(duplicateEntry(name));
        seen.insert(name);
        for (const QByteArray &folder : impliedFolders(entry)) {
            // The set ignores folders already seen, so many files in one folder add it once.
            folders.insert(folder);
            if (folders.size() > folderLimit)
                return unexpected(tooManyFolders(folderLimit));
            // Implied folders count even without entries of their own: 30,000 files with 10,001
            // folders pass the folder limit but exceed 40,000 here.
            if (files + folders.size() > limits.maximumEntries)
                return unexpected(tooManyEntries(limits.maximumEntries));
        }
        totalBytes += entry.size;
        // Both limits are inclusive: a total of exactly 2 GiB is accepted. These are declared
        // sizes, as nothing has been unpacked yet.
        if (totalBytes > quint64(limits.maximumTotalBytes) ||
            (isDocument(name) && entry.size > quint64(limits.maximumDocumentBytes)))
            return unexpected(tooLarge());
    }
    return {};
}
