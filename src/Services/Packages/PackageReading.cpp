/*
 * Loads the project documents of a package that has already been unpacked into a folder. A project
 * document at the root is taken alone; otherwise the manifest is read and each document it lists
 * is loaded in turn. Each document takes the same path: a size-limited read, decoding, a schema
 * version check, then a check of how its records refer to each other. The first failure ends the
 * load, so a caller gets all the documents or an error, never a part of them.
 */
#include "Services/Packages/PackageLayout.h"
#include "Services/Packages/ProjectPackageManifest.h"
#include "Services/Packages/ProjectPackageService.h"

#include "Models/SnippetIdentifier.h"
#include "Utilities/UnicodeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

PackageError invalid(const QString &message)
{
    return PackageError::invalidPackage(message);
}

// Anything at the path, a folder or a dangling link included.
bool existsAt(const QString &path)
{
    // exists() follows a link and is false when the target is gone, hence the second question. A
    // dangling link then fails when it is opened, with a read error, instead of passing for a
    // document that is not there.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// `name` is the document's path in the package: messages never show the import folder.
Expected<QByteArray, PackageFailure> readDocumentBytes(const QString &path, const QString &name, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unexpected(FileError{
            QStringLiteral("Could not read %1: %2").arg(PackageLayout::shownName(name), file.errorString()),
            0});
    // Refuses an oversized file before any of it is read into memory.
    if (file.size() > limit)
        return unexpected(PackageLayout::tooLarge());
    // The size reported above can be out of date, or 0 for something that is not a regular file,
    // so the read is capped as well. One extra byte is enough to tell: with a limit of 100, 101
    // bytes are asked for, and getting all of them means the file is too large.
    QByteArray bytes = file.read(limit + 1);
    // read() returns what it has, perhaps nothing, when it fails; without this check a failed read
    // would pass for a short or empty document.
    if (file.error() != QFileDevice::NoError)
        return unexpected(FileError{
            QStringLiteral("Could not read %1: %2").arg(PackageLayout::shownName(name), file.errorString()),
            0});
    if (bytes.size() > limit)
        return unexpected(PackageLayout::tooLarge());
    return bytes;
}

Expected<ProjectPackageDocument, PackageFailure> loadDocument(const QString &path, const QString &name,
                                                              qint64 limit)
{
    auto bytes = readDocumentBytes(path, name, limit);
    if (!bytes)
        return unexpected(bytes.error());
    return ProjectPackageService::readDocument(*bytes);
}

} // namespace

Expected<QList<ProjectPackageLoadedDocument>, PackageFailure>
ProjectPackageService::loadPackageDocuments(const QString &importFolder, const PackageLimits &limits)
{
    const QString single = importFolder + u'/' + PackageLayout::projectDocument;
    // The root document wins: when it exists the manifest is not looked at, and if it cannot be
    // loaded that error is returned rather than trying the manifest.
    if (existsAt(single)) {
        auto document = loadDocument(single, PackageLayout::projectDocument, limits.maximumDocumentBytes);
        if (!document)
            return unexpected(document.error());
        return QList<ProjectPackageLoadedDocument>{{importFolder, std::move(*document)}};
    }

    const QString manifestPath = importFolder + u'/' + PackageLayout::manifestDocument;
    if (!existsAt(manifestPath))
        return unexpected(PackageLayout::missingRootDocument());
    auto bytes =
        readDocumentBytes(manifestPath, PackageLayout::manifestDocument, limits.maximumDocumentBytes);
    if (!bytes)
        return unexpected(bytes.error());
    auto manifest = ProjectPackageManifest::decode(*bytes);
    if (!manifest)
        return unexpected(manifest.error());
    // Only the exact version is taken, older ones included in the refusal, unlike a project
    // document, where every version from 1 up to the current one passes.
    if (manifest->schemaVersion != ProjectPackageManifest::currentSchemaVersion)
        return unexpected(
            invalid(QStringLiteral("This multi-project package uses schema version %1, which this "
                                   "version of Vellumcraft cannot import.")
                        .arg(manifest->schemaVersion)));

    // Keeps the manifest's order. A manifest that lists no projects gives an empty list here, not
    // an error.
    QList<ProjectPackageLoadedDocument> documents;
    QSet<QString> seenPaths;
    for (const ProjectPackageManifest::ProjectEntry &entry : manifest->projects) {
        // Must come before the path is joined to the import folder: an entry such as
        // "../x/project.json" is refused before the disk is asked about it.
        if (auto safe = validatePackagePath(entry.path, QStringLiteral("projects")); !safe)
            return unexpected(safe.error());
        // The "/" is part of the ending, so "projects/a/project.json" passes and
        // "projects/myproject.json" does not.
        if (!entry.path.endsWith(u"/project.json"))
            return unexpected(
                invalid(QStringLiteral("The package manifest contains an invalid project path.")));
        if (seenPaths.contains(entry.path))
            return unexpected(
                invalid(QStringLiteral("The package manifest contains a duplicate project path.")));
        seenPaths.insert(entry.path);
        // The path rule has refused "..", so cleaning only drops "." and repeated "/".
        const QString path = QDir::cleanPath(importFolder + u'/' + PackageLayout::storedPath(entry.path));
        if (!existsAt(path))
            return unexpected(invalid(
                QStringLiteral("The package is missing %1.").arg(PackageLayout::shownName(entry.path))));
        // `path` is what gets opened; the manifest's own spelling is what messages show.
        auto document = loadDocument(path, entry.path, limits.maximumDocumentBytes);
        if (!document)
            return unexpected(document.error());
        // The root is the document's own folder, not the import folder: for
        // "projects/a/project.json", attachment paths start from "projects/a".
        documents.append({QFileInfo(path).path(), std::move(*document)});
    }
    return documents;
}

Expected<ProjectPackageDocument, PackageFailure> ProjectPackageService::readDocument(const QByteArray &bytes)
{
    auto document = ProjectPackageDocument::decode(bytes);
    if (!document)
        return unexpected(document.error());
    // Checked before the contents, so a document of an unsupported version is reported as that and
    // not as having some invalid record. It still has to decode first.
    if (auto version = checkSchemaVersion(document->schemaVersion); !version)
        return unexpected(version.error());
    if (auto valid = validateDocument(*document); !valid)
        return unexpected(valid.error());
    return std::move(*document);
}

Expected<void, PackageError> ProjectPackageService::checkSchemaVersion(qint64 version)
{
    // With a current version of 4, versions 1 to 4 pass, while 0 and 5 are refused.
    if (version >= 1 && version <= ProjectPackageDocument::currentSchemaVersion)
        return {};
    return unexpected(
        invalid(QStringLiteral(
                    "This package uses schema version %1, which this version of Vellumcraft cannot import.")
                    .arg(version)));
}

// Checks the records against each other and stops at the first problem. The identifiers are
// gathered into sets before anything is looked up in them, so the order of records in the file
// does not matter.
Expected<void, PackageError> ProjectPackageService::validateDocument(const ProjectPackageDocument &document)
{
    QSet<QUuid> promptIDs;
    for (const Prompt &prompt : document.prompts)
        promptIDs.insert(prompt.id);
    for (const Prompt &prompt : document.prompts) {
        if (prompt.projectID != document.project.id)
            return unexpected(invalid(QStringLiteral("One or more prompts reference a different project.")));
    }

    QSet<QUuid> profileIDs;
    for (const AIProfile &profile : document.aiProfiles)
        profileIDs.insert(profile.id);
    for (const Prompt &prompt : document.prompts) {
        // A prompt without a default profile passes; only an identifier that leads nowhere is
        // refused.
        if (prompt.defaultAIProfileID && !profileIDs.contains(*prompt.defaultAIProfileID))
            return unexpected(
                invalid(QStringLiteral("Prompt %1 references an AI profile that is not in this package.")
                            .arg(PackageLayout::shownName(prompt.name))));
    }

    // Serves only the message about an unsafe attachment name below.
    QHash<QUuid, QString> promptNames;
    for (const Prompt &prompt : document.prompts)
        promptNames.insert(prompt.id, prompt.name);
    for (const ProjectPackageAttachment &attachment : document.attachments) {
        // Has to come before the name check, whose message looks up the prompt's name by this
        // identifier.
        if (!promptIDs.contains(attachment.promptID))
            return unexpected(
                invalid(QStringLiteral("Attachment %1 references a prompt that is not in this package.")
                            .arg(PackageLayout::shownName(attachment.displayName))));
        // Named with its prompt and project: one name stops a whole backup, and the user must find it.
        if (!validateAttachmentFileName(attachment.displayName))
            return unexpected(invalid(
                QStringLiteral("The attachment name %1 of the prompt \"%2\" in the project \"%3\" is not "
                               "safe as a file name.")
                    .arg(PackageLayout::shownName(attachment.displayName),
                         PackageLayout::shownName(promptNames.value(attachment.promptID)),
                         PackageLayout::shownName(document.project.name))));
        if (auto path = validatePackagePath(attachment.relativePath, QStringLiteral("attachments")); !path)
            return path;
    }

    for (const Trigger &trigger : document.triggers) {
        const QList<QUuid> ids = Trigger::uniquePromptIDs(trigger.promptIDs);
        // One known prompt is enough: a trigger for prompts A and B passes when only A is in the
        // package. A trigger with no prompts is refused, since none_of is true for an empty list.
        if (std::none_of(ids.cbegin(), ids.cend(), [&](const QUuid &id) { return promptIDs.contains(id); }))
            return unexpected(
                invalid(QStringLiteral("Trigger %1 does not reference any prompt in this package.")
                            .arg(PackageLayout::shownName(trigger.name))));
    }

    QSet<QString> snippetKeys;
    for (const Snippet &snippet : document.snippets) {
        if (const std::optional<QString> message = SnippetIdentifier::validationMessage(snippet.identifier))
            return unexpected(invalid(QStringLiteral("Snippet %1 is invalid: %2")
                                          .arg(PackageLayout::shownName(snippet.identifier), *message)));
        // Identifiers that differ only in case or outer spaces count as the same snippet, so
        // "Intro" and "intro" cannot both be in one package.
        const QString key = UnicodeText::lowercased(UnicodeText::trimmed(snippet.identifier));
        if (snippetKeys.contains(key))
            return unexpected(invalid(QStringLiteral("The package contains duplicate snippets named %1.")
                                          .arg(PackageLayout::shownName(snippet.identifier))));
        snippetKeys.insert(key);
    }
    return {};
}
