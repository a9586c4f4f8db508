/*
 * Decides whether an archive entry's name and kind fit the package layout, maps long names to ones
 * short enough to store, and builds the errors for refusals. Size, depth and folder questions work
 * on the stored bytes split by a shared helper, while the layout and path rules take the decoded
 * name. The functions keep no state between calls, so a caller has to track duplicates and running
 * totals itself. Callers run the name size check first, because later refusals quote the name.
 */
#include "Services/Packages/PackageLayout.h"

#include "Services/Packages/ProjectPackageService.h"
#include "Services/Packages/ZipArchiveReader.h"
#include "Utilities/ShownText.h"
#include "Utilities/UnicodeText.h"

#include <QCryptographicHash>
#include <QList>

#include <algorithm>

namespace {

// The name's parts that name something: "a//./b" is "a", "b".
QList<QByteArrayView> components(QByteArrayView name)
{
    // The parts are views into the caller's bytes, so those must outlive the list.
    QList<QByteArrayView> parts;
    qsizetype start = 0;
    // The loop runs one step past the last byte so that the final part is closed without a
    // trailing "/": "a/b" yields "b" at position 3. A trailing "/" yields an empty part there,
    // which is dropped. ".." is kept as a part.
    for (qsizetype at = 0; at <= name.size(); ++at) {
        if (at < name.size() && name[at] != '/')
            continue;
        const QByteArrayView part = name.sliced(start, at - start);
        if (!part.isEmpty() && !(part.size() == 1 && part.front() == '.'))
            parts.append(part);
        start = at + 1;
    }
    return parts;
}

} // namespace

bool PackageLayout::isExpectedEntry(const QString &name)
{
    // The prefixes include the "/", so "projects.txt" does not pass as something below "projects".
    return name == projectDocument || name == manifestDocument || name.startsWith(u"projects/") ||
           name.startsWith(u"attachments/");
}

bool PackageLayout::isExpectedItem(const QString &relativeName)
{
    return relativeName == u"attachments" || relativeName == u"projects" || isExpectedEntry(relativeName);
}

std::optional<QString> PackageLayout::requiredRoot(const QString &name)
{
    // The exact name is matched as well as the prefix, so the bare folder gets its own root. The
    // two documents have none and yield nullopt.
    if (name == u"attachments" || name.startsWith(u"attachments/"))
        return QStringLiteral("attachments");
    if (name == u"projects" || name.startsWith(u"projects/"))
        return QStringLiteral("projects");
    return std::nullopt;
}

bool PackageLayout::isDocument(const QString &name)
{
    // project.json counts as a document at any depth, manifest.json only at the top:
    // "projects/x/project.json" falls under the document limit, "projects/x/manifest.json" does
    // not.
    return name == manifestDocument || name == projectDocument || name.endsWith(u"/project.json");
}

Expected<void, PackageError> PackageLayout::checkEntry(const ZipEntry &entry, const QString &name)
{
    if (!isExpectedEntry(name))
        return unexpected(unexpectedFile(name));
    // For "projects/x/a.txt" the root passed is "projects"; for a top-level document it is
    // nullopt. The path rule's own error is handed on unchanged.
    if (auto safe = ProjectPackageService::validatePackagePath(name, requiredRoot(name)); !safe)
        return safe;
    // Control characters are U+0000 to U+001F and U+007F. Other characters, non-ASCII ones
    // included, pass this test.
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
        // Leaves the switch for the refusal below it, which also catches a type value outside the
        // listed ones.
        break;
    }
    return unexpected(unsupportedItem());
}

Expected<void, PackageError> PackageLayout::checkNameSize(const QByteArray &storedName,
                                                          const PackageLimits &limits)
{
    if (storedName.size() > limits.maximumNameBytes)
        return unexpected(nameTooLong(limits.maximumNameBytes));
    // The file's own name counts towards the depth: "a/b/c.txt" is 3. Empty and "." parts do not,
    // though their bytes still count towards the length above.
    if (components(storedName).size() > limits.maximumNameDepth)
        return unexpected(nameTooDeep(limits.maximumNameDepth));
    return {};
}

QList<QByteArray> PackageLayout::impliedFolders(const ZipEntry &entry)
{
    const QList<QByteArrayView> parts = components(entry.name);
    // A file's last part is its own name, not a folder. A file entry without parts gives -1, and
    // the loop then does not run.
    const qsizetype folders = entry.type == ZipEntryType::folder ? parts.size() : parts.size() - 1;
    QList<QByteArray> implied;
    QByteArray path;
    for (qsizetype i = 0; i < folders; ++i) {
        if (i > 0)
            path.append('/');
        path.append(parts.at(i));
        // The path grows by one part per round and a copy is stored each time, so the parents
        // precede their children. Different spellings of a folder, such as "a//b" and "a/./b",
        // both give "a/b", which lets a caller count distinct folders.
        implied.append(path);
    }
    return implied;
}

qint64 PackageLayout::fileCount(const QList<ZipEntry> &entries)
{
    // Links and devices count as files here; refusing them is left to checkEntry.
    return std::count_if(entries.cbegin(), entries.cend(),
                         [](const ZipEntry &entry) { return entry.type != ZipEntryType::folder; });
}

bool PackageLayout::usesDocumentAsFolder(const ZipEntry &entry)
{
    const QList<QByteArrayView> parts = components(entry.name);
    // Same folder count as in impliedFolders, but this stops at the first match.
    // "projects/project.json/a.txt" is caught at its second part, while the file
    // "projects/x/project.json" is not, as its last part is left out.
    const qsizetype folders = entry.type == ZipEntryType::folder ? parts.size() : parts.size() - 1;
    QByteArray path;
    for (qsizetype i = 0; i < folders; ++i) {
        if (i > 0)
            path.append('/');
        path.append(parts.at(i));
        if (isDocument(QString::fromUtf8(path)))
            return true;
    }
    return false;
}

QByteArray PackageLayout::storedComponent(const QByteArray &component)
{
    if (component.size() <= storedComponentBytes)
        return component;
    // "~" and 24 hex digits of the whole name's SHA-256 after the cut keep two long names that
    // share their start apart.
    const QByteArray digest =
        QCryptographicHash::hash(component, QCryptographicHash::Sha256).toHex().left(24);
    // 128 - 1 - 24 leaves 103 bytes for the start of the name. Stepping back to a character
    // boundary can only shorten it, so the result stays within storedComponentBytes.
    qsizetype cut = storedComponentBytes - 1 - digest.size();
    // Never inside a UTF-8 sequence: back to the start of the character.
    while (cut > 0 && (quint8(component.at(cut)) & 0xc0) == 0x80)
        --cut;
    return component.left(cut) + '~' + digest;
}

QString PackageLayout::storedPath(const QString &packagePath)
{
    // split keeps empty parts, so the join puts the slashes back where they were. The mapping
    // depends on each component alone, so files that share a long folder name still end up in one
    // folder.
    QList<QByteArray> components = packagePath.toUtf8().split('/');
    for (QByteArray &component : components)
        component = storedComponent(component);
    return QString::fromUtf8(components.join('/'));
}

QString PackageLayout::storableFileName(const QString &name)
{
    if (name.toUtf8().size() <= maximumFileNameBytes)
        return name;
    // An extension is what opens the file; a "dot" far from the end is part of the name.
    constexpr qsizetype longestExtension = 32;
    const qsizetype dot = name.lastIndexOf(u'.');
    // The extension includes its dot and may be 32 UTF-16 units long. A dot at position 0, as in
    // ".profile", starts the stem instead, and without a dot the extension is empty.
    const QString extension = dot > 0 && name.size() - dot <= longestExtension ? name.mid(dot) : QString();
    const QStringView stem = QStringView(name).left(name.size() - extension.size());
    // The extension takes at most 96 bytes, three per UTF-16 unit, so at least 159 remain for the
    // stem.
    const qsizetype room = maximumFileNameBytes - extension.toUtf8().size();
    // The most characters whose UTF-8 fits.
    qsizetype low = 0;
    // Counted in graphemes, so a letter and its combining marks are kept or dropped together.
    qsizetype high = UnicodeText::graphemeCount(stem);
    while (low < high) {
        // Rounding up is what ends the search: with low 0 and high 1, rounding down would give 0
        // again and never move. For 300 "a" and ".pdf", room is 251 and the search settles on 251,
        // making 255 bytes in all.
        const qsizetype middle = (low + high + 1) / 2;
        if (UnicodeText::graphemePrefix(stem, middle).toUtf8().size() <= room)
            low = middle;
        else
            high = middle - 1;
    }
    return UnicodeText::graphemePrefix(stem, low) + extension;
}

QString PackageLayout::escapedName(const QString &name)
{
    return ShownText::escaped(name);
}

QString PackageLayout::shownName(const QString &name)
{
    return ShownText::shortened(name);
}

PackageError PackageLayout::unexpectedFile(const QString &name)
{
    return PackageError::invalidPackage(QStringLiteral("The package contains an unexpected file: ") +
                                        shownName(name));
}

PackageError PackageLayout::unsafePath(const QString &name)
{
    return PackageError::invalidPackage(QStringLiteral("The package contains an unsafe path: ") +
                                        shownName(name));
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
    return PackageError::invalidPackage(QStringLiteral("The package contains a duplicate entry: ") +
                                        shownName(name));
}

PackageError PackageLayout::encryptedEntry(const QString &name)
{
    return PackageError::invalidPackage(QStringLiteral("The package contains an encrypted file: ") +
                                        shownName(name));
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

PackageError PackageLayout::nameTooDeep(qint64 limit)
{
    return PackageError::invalidPackage(
        QStringLiteral("The package contains a path nested more than %1 folders deep, which is not "
                       "allowed. Export the project again from Vellumcraft.")
            .arg(limit));
}

PackageError PackageLayout::nameTooLong(qint64 limit)
{
    return PackageError::invalidPackage(
        QStringLiteral("The package contains a path longer than %1 bytes, which is not allowed. Export "
                       "the project again from Vellumcraft.")
            .arg(limit));
}

PackageError PackageLayout::tooManyEntries(qint64 limit)
{
    return PackageError::invalidPackage(
        QStringLiteral("The package contains more than %1 entries, which is more than a project package "
                       "holds. Export the project again from Vellumcraft.")
            .arg(limit));
}

PackageError PackageLayout::tooManyFolders(qint64 limit)
{
    return PackageError::invalidPackage(
        QStringLiteral("The package contains more than %1 folders, which is more than a project package "
                       "holds. Export the project again from Vellumcraft.")
            .arg(limit));
}

PackageError PackageLayout::damaged()
{
    return PackageError::invalidPackage(QStringLiteral("The file is damaged or is not a ZIP archive."));
}

PackageError PackageLayout::openFailure(const ZipArchiveReader::OpenError &error)
{
    // Only this kind drops the library's text; other failures pass it on as an unzip error.
    if (error.kind == ZipArchiveReader::OpenError::Kind::damaged)
        return damaged();
    return PackageError::unzipFailed(error.text);
}
