/*
 * Turns free text into names a package can use, and judges names and paths that came from one.
 * Folder names are repaired: a project name is reduced to the characters allowed in a folder, and
 * a number is added when the caller's set already holds the result. Attachment names and archive
 * paths are never altered, only accepted or refused with a PackageError. Nothing here touches the
 * disk.
 */
#include "Services/Packages/ProjectPackageService.h"

#include "Models/PromptAttachment.h"
#include "Services/Packages/PackageLayout.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

bool keptInFolderName(char32_t scalar)
{
    return scalar == U'-' || scalar == U'_' || QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar);
}

} // namespace

QString ProjectPackageService::packageFolderName(const QString &projectName)
{
    // One scalar at a time: a letter outside the Basic Multilingual Plane is two QChars.
    QString mapped;
    mapped.reserve(projectName.size());
    for (const char32_t scalar : QStringView(projectName).toUcs4()) {
        if (keptInFolderName(scalar))
            mapped.append(QStringView(QChar::fromUcs4(scalar)));
        else
            mapped.append(u'-');
    }
    // Collapses runs of "-" and drops them at both ends: "My: App!" is mapped to "My--App-" and
    // leaves as "My-App".
    QString joined = mapped.split(u'-', Qt::SkipEmptyParts).join(u'-');
    // A package folder is this name, "-", the project's identifier and perhaps "-2": cut by bytes,
    // between user-perceived characters, so that it stays far inside any file system's name limit.
    if (joined.toUtf8().size() > maximumPackageFolderNameBytes) {
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, joined);
        qsizetype cut = 0;
        qsizetype bytes = 0;
        for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
            // `cut` moves only after a whole character has been found to fit. With a limit of 4,
            // "aéé" counts 1, 3, then 5 bytes, so the cut stays after the first "é". If even the
            // first character is too big, the name ends up empty and becomes "project" below.
            bytes += QStringView(joined).sliced(cut, next - cut).toUtf8().size();
            if (bytes > maximumPackageFolderNameBytes)
                break;
            cut = next;
        }
        joined.truncate(cut);
        // The cut may fall just after a "-" that stood inside the full name.
        while (joined.endsWith(u'-'))
            joined.chop(1);
    }
    return joined.isEmpty() ? QStringLiteral("project") : joined;
}

QString ProjectPackageService::shownText(const QString &text)
{
    return PackageLayout::shownName(text);
}

QString ProjectPackageService::uniqueFolderName(const QString &candidate, QSet<QString> &used)
{
    const QString base = candidate.isEmpty() ? QStringLiteral("project") : candidate;
    QString name = base;
    // With "App" and "App-2" taken, the next "App" becomes "App-3".
    for (int suffix = 2; used.contains(name); ++suffix)
        name = base + u'-' + QString::number(suffix);
    // Recorded here so that the next call with the same set avoids this name too.
    used.insert(name);
    return name;
}

Expected<void, PackageError> ProjectPackageService::validateAttachmentFileName(const QString &displayName)
{
    if (!PromptAttachment::isSafeFileName(displayName))
        return unexpected(
            PackageError::invalidPackage(QStringLiteral("The attachment name %1 is not safe as a file name.")
                                             .arg(shownText(displayName))));
    return {};
}

Expected<void, PackageError>
ProjectPackageService::validatePackagePath(const QString &path, const std::optional<QString> &requiredRoot)
{
    // ".." is compared with whole segments: "a/../b" is refused, "a..b" is not.
    const bool unsafe = path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\') ||
                        path.split(u'/', Qt::SkipEmptyParts).contains(QStringLiteral(".."));
    if (unsafe)
        return unexpected(PackageLayout::unsafePath(path));
    // The added "/" keeps "projects2/x" from counting as inside "projects".
    if (requiredRoot && path != *requiredRoot && !path.startsWith(*requiredRoot + u'/'))
        return unexpected(PackageError::invalidPackage(
            QStringLiteral("The package contains an unexpected path: ") + PackageLayout::shownName(path)));
    return {};
}
