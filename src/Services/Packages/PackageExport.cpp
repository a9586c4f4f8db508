#include "Services/Packages/PackageLayout.h"
#include "Services/Packages/ProjectPackageExportBuild.h"
#include "Services/Packages/ProjectPackageManifest.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Services/Packages/ZipArchiveWriter.h"
#include "Services/Packages/ZipUnixMode.h"
#include "Storage/AIProfileRecord.h"
#include "Storage/PromptAttachmentRecord.h"
#include "Storage/PromptRecord.h"
#include "Storage/RecordValues.h"
#include "Storage/SnippetRecord.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/TriggerRecord.h"
#include "Utilities/FileStatus.h"
#include "Utilities/UnfinishedExport.h"
#include "Utilities/UuidText.h"
#include "Utilities/WrittenFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstdio>

namespace {

using Order = RecordQuery::Order;

template <class Record>
Expected<QList<Record>, PackageFailure> fetch(DatabaseConnection &db, const RecordQuery &query = {})
{
    auto records = RecordOperations::fetchAll<Record>(db, query);
    if (!records)
        return unexpected(PackageFailure(std::move(records.error())));
    return std::move(*records);
}

// One project's document and the stored files of its attachments, under `folder` ("" for a
// single-project package, "projects/<folder>/" in an all-projects one).
struct PackagedProject {
    QString folder;
    ProjectPackageExportBuild build;
};

ProjectPackageDocument documentOf(const ProjectPackageExportBuild &build)
{
    ProjectPackageDocument document;
    document.exportedAt = build.exportedAt;
    document.project = build.project;
    document.prompts = build.prompts;
    document.triggers = build.triggers;
    document.aiProfiles = build.aiProfiles;
    document.snippets = build.snippets;
    for (const ProjectPackageExportAttachment &attachment : build.attachments)
        document.attachments.append(attachment.portable);
    return document;
}

// Entries are added in order, each file after the folders on its way, every folder once. Each is
// recorded as made on Unix with the usual modes (folders 0755, files 0644): without a mode, unzip
// restores them as 0777 and 0666.
class PackageArchive {
public:
    explicit PackageArchive(ZipArchiveWriter writer) : m_writer(std::move(writer)) {}

    Expected<void, QString> addDocument(const QString &name, const QByteArray &bytes)
    {
        if (auto folders = addFoldersOf(name); !folders)
            return folders;
        return withMode(m_writer.addFile(name.toUtf8(), bytes), ZipUnixMode::regularFile | 0644);
    }
    Expected<void, QString> addStoredFile(const QString &name, const QString &sourcePath)
    {
        if (auto folders = addFoldersOf(name); !folders)
            return folders;
        return withMode(m_writer.addFileFromPath(name.toUtf8(), sourcePath), ZipUnixMode::regularFile | 0644);
    }
    Expected<void, QString> commit(const std::function<bool()> &cancelled,
                                   const std::function<void(double)> &progress)
    {
        return m_writer.commit(cancelled, progress);
    }

private:
    Expected<void, QString> withMode(const Expected<quint64, QString> &added, quint32 mode)
    {
        if (!added)
            return unexpected(added.error());
        return m_writer.setUnixMode(*added, mode);
    }
    Expected<void, QString> addFoldersOf(const QString &name)
    {
        for (qsizetype slash = name.indexOf(u'/'); slash >= 0; slash = name.indexOf(u'/', slash + 1)) {
            const QString folder = name.left(slash + 1);
            if (m_folders.contains(folder))
                continue;
            m_folders.insert(folder);
            if (auto added = withMode(m_writer.addFolder(folder.toUtf8()), ZipUnixMode::folder | 0755);
                !added)
                return added;
        }
        return {};
    }

    ZipArchiveWriter m_writer;
    QSet<QString> m_folders;
};

// What a package holds, counted as its import counts it: the files, the folders their names imply
// and the bytes unpacked.
struct PackageContents {
    qint64 files = 0;
    QSet<QString> folders;
    quint64 bytes = 0;

    // Adds a file; returns the folders on its way that are new.
    QStringList add(const QString &name, qint64 size)
    {
        QStringList added;
        ++files;
        bytes += quint64(qMax<qint64>(size, 0));
        for (qsizetype slash = name.indexOf(u'/'); slash >= 0; slash = name.indexOf(u'/', slash + 1)) {
            const QString folder = name.left(slash + 1);
            if (!folders.contains(folder)) {
                folders.insert(folder);
                added.append(folder);
            }
        }
        return added;
    }
    // How the package goes beyond the import's totals ("would hold …"), or nothing.
    std::optional<QString> excess(const PackageLimits &limits) const
    {
        const QLocale locale;
        const qint64 entries = files + folders.size();
        if (entries > limits.maximumEntries)
            return QStringLiteral(
                       "would hold %1 files and folders, more than the %2 a project package can hold")
                .arg(locale.toString(entries), locale.toString(limits.maximumEntries));
        if (folders.size() > limits.folderLimit(files))
            return QStringLiteral(
                       "would hold %1 folders, more than the %2 a project package of %3 files can hold")
                .arg(locale.toString(folders.size()), locale.toString(limits.folderLimit(files)),
                     locale.toString(files));
        if (bytes > quint64(limits.maximumTotalBytes))
            return QStringLiteral("would take %1, more than the %2 a project package can hold")
                .arg(locale.formattedDataSize(qint64(bytes)),
                     locale.formattedDataSize(limits.maximumTotalBytes));
        return std::nullopt;
    }
};

// The size an attachment's file has in the package, as measured when it was read.
qint64 packagedSize(const ProjectPackageExportAttachment &attachment)
{
    return attachment.portable.sizeBytes;
}

// "The attachment a.txt of the prompt "P" in the project "Q"": one attachment among thousands,
// named so that the user can find it.
QString attachmentOwner(const ProjectPackageExportBuild &build, const ProjectPackageAttachment &attachment)
{
    const auto prompt = std::find_if(build.prompts.cbegin(), build.prompts.cend(),
                                     [&](const Prompt &value) { return value.id == attachment.promptID; });
    return QStringLiteral("The attachment %1 of the prompt \"%2\" in the project \"%3\"")
        .arg(PackageLayout::shownName(attachment.displayName),
             PackageLayout::shownName(prompt == build.prompts.cend() ? QString() : prompt->name),
             PackageLayout::shownName(build.project.name));
}

bool sameFile(const FileStatus &a, const FileStatus &b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds &&
           a.changedSeconds == b.changedSeconds && a.changedNanoseconds == b.changedNanoseconds;
}

// An attachment's file as the export packs it: the package records the size and digest of the
// bytes it holds, not those recorded at attach time, so that its import never refuses a file that
// changed since (a tool that edited it, an edit in the store). The file's status is kept to find a
// change between this read and the archive's.
struct MeasuredFile {
    qint64 size = 0;
    QString sha256;
    FileStatus status;
};

Expected<MeasuredFile, PackageFailure> measure(const QString &owner, const QString &path,
                                               const CancellationToken &cancellation)
{
    const std::optional<FileStatus> before = FileStatus::of(path);
    QFile file(path);
    if (!before || before->type != FileStatus::Type::regularFile || !file.open(QIODevice::ReadOnly))
        return unexpected(PackageError::zipFailed(
            owner + QStringLiteral(" could not be read: ") +
            (file.errorString().isEmpty() ? QStringLiteral("not a file") : file.errorString())));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (cancellation.isCancelled())
            return unexpected(CancellationError());
        const qint64 read = file.read(piece.data(), piece.size());
        if (read < 0)
            return unexpected(
                PackageError::zipFailed(owner + QStringLiteral(" could not be read: ") + file.errorString()));
        if (read == 0)
            break;
        hash.addData(QByteArrayView(piece.constData(), read));
        size += read;
    }
    const std::optional<FileStatus> after = FileStatus::of(path);
    if (!after || !sameFile(*before, *after) || after->size != size)
        return unexpected(PackageError::zipFailed(
            owner + QStringLiteral(" changed while it was being exported. Export again.")));
    return MeasuredFile{size, QString::fromLatin1(hash.result().toHex()), *after};
}

PackageContents contentsOf(const PackagedProject &project, const QByteArray &document)
{
    PackageContents contents;
    (void)contents.add(project.folder + PackageLayout::projectDocument, document.size());
    for (const ProjectPackageExportAttachment &attachment : project.build.attachments)
        (void)contents.add(project.folder + attachment.portable.relativePath, packagedSize(attachment));
    return contents;
}

// A package that its own import would refuse is not written: every document reads back through the
// import's own reading (its rules for names, references and snippets), every entry name (files and
// the folder entries made on their way) passes the listing's checks, no document is larger than the
// import reads, and the entries, the folders they imply and the bytes are counted as the import
// counts them. `documents` are the projects' encoded documents, in order. The advice names what
// helps: a project too large on its own is not helped by exporting fewer projects.
std::optional<PackageError> refusedByImport(const QList<PackagedProject> &projects,
                                            const QList<QByteArray> &documents,
                                            const std::optional<QByteArray> &manifest,
                                            const PackageLimits &limits)
{
    const auto refuse = [](const QString &text) {
        return PackageError::zipFailed(QStringLiteral("its import would refuse it. ") + text);
    };
    for (const QByteArray &document : documents) {
        if (auto read = ProjectPackageService::readDocument(document); !read)
            return refuse(read.error().description());
    }
    const auto checkName = [&](const QString &name, ZipEntryType type) -> std::optional<PackageError> {
        ZipEntry entry;
        entry.name = name.toUtf8();
        entry.type = type;
        if (auto size = PackageLayout::checkNameSize(entry.name, limits); !size)
            return refuse(size.error().text);
        if (auto checked = PackageLayout::checkEntry(entry, name); !checked)
            return refuse(checked.error().text);
        // The import finds a file by its document's text: the name must read back the same.
        if (PackageLayout::usesDocumentAsFolder(entry) || QString::fromUtf8(entry.name) != name)
            return refuse(PackageLayout::unsafePath(name).text);
        return std::nullopt;
    };
    PackageContents whole;
    const auto add = [&](const QString &name, qint64 size) -> std::optional<PackageError> {
        for (const QString &folder : whole.add(name, size)) {
            if (auto refused = checkName(folder, ZipEntryType::folder))
                return refused;
        }
        return checkName(name, ZipEntryType::regularFile);
    };
    if (manifest) {
        if (auto refused = add(PackageLayout::manifestDocument, manifest->size()))
            return refused;
    }
    for (qsizetype i = 0; i < projects.size(); ++i) {
        const PackagedProject &project = projects.at(i);
        if (auto refused = add(project.folder + PackageLayout::projectDocument, documents.at(i).size()))
            return refused;
        for (const ProjectPackageExportAttachment &attachment : project.build.attachments) {
            if (auto refused =
                    add(project.folder + attachment.portable.relativePath, packagedSize(attachment)))
                return refused;
        }
    }

    const QLocale locale;
    const QString documentLimit = locale.formattedDataSize(limits.maximumDocumentBytes);
    for (qsizetype i = 0; i < projects.size(); ++i) {
        if (documents.at(i).size() > limits.maximumDocumentBytes)
            return PackageError::zipFailed(
                QStringLiteral(
                    "the prompts, triggers, profiles and snippets of the project \"%1\" would take %2, "
                    "more than the %3 its import reads. Move some of its prompts to another "
                    "project, or export it without snippets.")
                    .arg(PackageLayout::shownName(projects.at(i).build.project.name),
                         locale.formattedDataSize(documents.at(i).size()), documentLimit));
    }
    if (manifest && manifest->size() > limits.maximumDocumentBytes)
        return PackageError::zipFailed(
            QStringLiteral("its list of projects would take %1, more than the %2 its import reads. "
                           "Export fewer projects at a time.")
                .arg(locale.formattedDataSize(manifest->size()), documentLimit));

    const std::optional<QString> excess = whole.excess(limits);
    if (!excess)
        return std::nullopt;
    const QString removeAttachments = QStringLiteral("Remove attachments you no longer need from it.");
    if (projects.size() == 1)
        return PackageError::zipFailed(QStringLiteral("it ") + *excess + QStringLiteral(". ") +
                                       removeAttachments);
    for (qsizetype i = 0; i < projects.size(); ++i) {
        if (const std::optional<QString> alone = contentsOf(projects.at(i), documents.at(i)).excess(limits))
            return PackageError::zipFailed(
                QStringLiteral("the project \"%1\" alone ")
                    .arg(PackageLayout::shownName(projects.at(i).build.project.name)) +
                *alone + QStringLiteral(". ") + removeAttachments);
    }
    return PackageError::zipFailed(QStringLiteral("it ") + *excess +
                                   QStringLiteral(". Export fewer projects at a time, or remove attachments "
                                                  "you no longer need."));
}

// The archive is built under a hidden name of our own beside the destination (a folder watcher
// skips hidden files, and libzip's own temporary gets a name that starts with ours) and renamed
// onto the exact chosen path once complete, so a failure never costs the old package. A note in the
// data folder names it while the export runs, so that the next start removes it if the export dies.
// Returns a sentence for each attachment whose file no longer is what was recorded when it was
// attached: the package holds it as it is now.
Expected<QStringList, PackageFailure>
writePackage(const QString &destination, QList<PackagedProject> projects,
             const std::optional<ProjectPackageManifest> &manifest, const CancellationToken &cancellation,
             const PackageLimits &limits, const PackageProgressReport &progress)
{
    if (cancellation.isCancelled())
        return unexpected(CancellationError());
    // Checked before anything is written, so these failures leave the destination untouched.
    qint64 totalFiles = 0;
    for (const PackagedProject &project : projects) {
        totalFiles += project.build.attachments.size();
        for (const ProjectPackageExportAttachment &attachment : project.build.attachments) {
            if (!QFileInfo::exists(attachment.sourceStoredPath))
                return unexpected(PackageError::missingAttachment(attachment.portable.displayName));
        }
    }
    QStringList changed;
    struct Measured {
        QString owner;
        QString path;
        MeasuredFile file;
    };
    QList<Measured> measured;
    for (PackagedProject &project : projects) {
        for (ProjectPackageExportAttachment &attachment : project.build.attachments) {
            ProjectPackageAttachment &portable = attachment.portable;
            const QString owner = attachmentOwner(project.build, portable);
            auto file = measure(owner, attachment.sourceStoredPath, cancellation);
            if (!file)
                return unexpected(file.error());
            if (file->size != portable.sizeBytes || (portable.checksum && *portable.checksum != file->sha256))
                changed.append(owner +
                               QStringLiteral(" changed after it was attached; the package holds it as it "
                                              "is now."));
            portable.sizeBytes = file->size;
            portable.checksum = file->sha256;
            measured.append({owner, attachment.sourceStoredPath, std::move(*file)});
            if (progress)
                progress({PackageProgress::Step::reading, measured.size(), totalFiles});
        }
    }
    // Encoded once: their sizes are checked before the archive is made, and these bytes are written.
    QList<QByteArray> documents;
    documents.reserve(projects.size());
    for (const PackagedProject &project : projects)
        documents.append(documentOf(project.build).encode());
    const std::optional<QByteArray> manifestBytes =
        manifest ? std::optional<QByteArray>(manifest->encode()) : std::nullopt;
    if (const std::optional<PackageError> refused =
            refusedByImport(projects, documents, manifestBytes, limits))
        return unexpected(*refused);

    const QFileInfo target(destination);
    const QString id = UuidText::format(UuidText::generate());
    const QString hidden = target.absolutePath() + QStringLiteral("/.") + target.fileName() + u'.' + id +
                           QStringLiteral(".part");
    // Noted before the file exists, and until it is renamed or removed on every way out.
    const UnfinishedExport unfinished(hidden, id);
    auto writer = ZipArchiveWriter::create(hidden, {.exclusive = true, .utf8Names = true});
    if (!writer)
        return unexpected(PackageError::zipFailed(writer.error()));
    PackageArchive archive(std::move(*writer));
    const auto fail = [&](const QString &text) -> Expected<QStringList, PackageFailure> {
        QFile::remove(hidden);
        return unexpected(PackageError::zipFailed(text));
    };

    for (qsizetype i = 0; i < projects.size(); ++i) {
        const PackagedProject &project = projects.at(i);
        if (auto added =
                archive.addDocument(project.folder + PackageLayout::projectDocument, documents.at(i));
            !added)
            return fail(added.error());
        for (const ProjectPackageExportAttachment &attachment : project.build.attachments) {
            if (auto added = archive.addStoredFile(project.folder + attachment.portable.relativePath,
                                                   attachment.sourceStoredPath);
                !added)
                return fail(added.error());
        }
    }
    if (manifestBytes) {
        if (auto added = archive.addDocument(PackageLayout::manifestDocument, *manifestBytes); !added)
            return fail(added.error());
    }
    WrittenFiles::recordTemporary(hidden);
    std::function<void(double)> packed;
    if (progress)
        packed = [&](double done) {
            progress({PackageProgress::Step::packing, qRound64(done * 1000), 1000});
        };
    if (auto committed = archive.commit([&] { return cancellation.isCancelled(); }, packed); !committed) {
        if (cancellation.isCancelled()) {
            QFile::remove(hidden);
            return unexpected(CancellationError());
        }
        return fail(committed.error());
    }
    // The archive read each file again: one that changed since it was measured would not import.
    for (const Measured &file : std::as_const(measured)) {
        if (const std::optional<FileStatus> now = FileStatus::of(file.path);
            !now || !sameFile(*now, file.file.status))
            return fail(file.owner + QStringLiteral(" changed while it was being exported. Export again."));
    }

    if (std::rename(QFile::encodeName(hidden).constData(), QFile::encodeName(destination).constData()) != 0) {
        const int code = errno;
        QFile::remove(hidden);
        return unexpected(FileError::fromErrno(
            QStringLiteral("Could not save the project package %1").arg(destination), code));
    }
    WrittenFiles::record(destination);
    return changed;
}

// One project's records, gathered in the caller's read: its prompts (newest first), the profiles
// they name as default (redacted), every snippet when asked (by identifier), the triggers that run
// any of its prompts (unchanged) and its prompts' attachments. A row whose identifier is damaged is
// left out with one log line.
Expected<ProjectPackageExportBuild, PackageFailure> buildExport(DatabaseConnection &db,
                                                                const Project &project, bool includeSnippets)
{
    ProjectPackageExportBuild build;
    build.project = project;

    auto prompts =
        fetch<PromptRecord>(db, RecordQuery()
                                    .filter(QStringLiteral("projectID"), UuidText::format(project.id))
                                    .orderBy(QStringLiteral("createdAt"), Order::descending));
    if (!prompts)
        return unexpected(prompts.error());
    build.prompts = RecordValues::valuesOf(*prompts, &PromptRecord::makePrompt);
    QSet<QUuid> promptIDs;
    QSet<QUuid> defaultProfileIDs;
    for (const Prompt &prompt : std::as_const(build.prompts)) {
        promptIDs.insert(prompt.id);
        if (prompt.defaultAIProfileID)
            defaultProfileIDs.insert(*prompt.defaultAIProfileID);
    }

    auto profiles = fetch<AIProfileRecord>(db);
    if (!profiles)
        return unexpected(profiles.error());
    for (const AIProfile &profile : RecordValues::valuesOf(*profiles, &AIProfileRecord::makeProfile)) {
        if (defaultProfileIDs.contains(profile.id))
            build.aiProfiles.append(profile.redactedForSnapshot());
    }

    if (includeSnippets) {
        auto snippets =
            fetch<SnippetRecord>(db, RecordQuery().orderByLocalized(QStringLiteral("identifier")));
        if (!snippets)
            return unexpected(snippets.error());
        build.snippets = RecordValues::valuesOf(*snippets, &SnippetRecord::makeSnippet);
    }

    auto triggers =
        fetch<TriggerRecord>(db, RecordQuery().orderBy(QStringLiteral("createdAt"), Order::descending));
    if (!triggers)
        return unexpected(triggers.error());
    for (const Trigger &trigger : RecordValues::valuesOf(*triggers, &TriggerRecord::makeTrigger)) {
        const QList<QUuid> watched = Trigger::uniquePromptIDs(trigger.promptIDs);
        if (std::any_of(watched.begin(), watched.end(),
                        [&](const QUuid &id) { return promptIDs.contains(id); }))
            build.triggers.append(trigger);
    }

    auto attachments = fetch<PromptAttachmentRecord>(db);
    if (!attachments)
        return unexpected(attachments.error());
    for (const PromptAttachment &attachment :
         RecordValues::valuesOf(*attachments, &PromptAttachmentRecord::makeAttachment)) {
        if (!promptIDs.contains(attachment.promptID))
            continue;
        ProjectPackageAttachment portable;
        portable.id = attachment.id;
        portable.promptID = attachment.promptID;
        portable.displayName = attachment.displayName;
        portable.originalPath = attachment.originalPath;
        // Its name and path are checked with the whole document, as the import reads it.
        portable.relativePath = ProjectPackageAttachment::relativePathFor(attachment.promptID, attachment.id,
                                                                          attachment.displayName);
        portable.contentType = attachment.contentType;
        portable.sizeBytes = attachment.sizeBytes;
        portable.checksum = attachment.checksum;
        portable.createdAt = attachment.createdAt;
        build.attachments.append({attachment.storedPath, std::move(portable)});
    }

    build.exportedAt = QDateTime::currentDateTimeUtc();
    return build;
}

Expected<ProjectPackageExportBuild, PackageFailure> readBuild(const DatabasePool &database,
                                                              const Project &project, bool includeSnippets)
{
    return database.read([&](DatabaseConnection &db) { return buildExport(db, project, includeSnippets); });
}

} // namespace

Expected<QStringList, PackageFailure>
ProjectPackageService::exportProject(const Project &project, const QString &destination, bool includeSnippets,
                                     const DatabasePool &database, const CancellationToken &cancellation,
                                     const PackageLimits &limits, const PackageProgressReport &progress)
{
    if (progress)
        progress({PackageProgress::Step::reading, 0, 1});
    auto build = readBuild(database, project, includeSnippets);
    if (!build)
        return unexpected(build.error());
    return writePackage(destination, {{QString(), std::move(*build)}}, std::nullopt, cancellation, limits,
                        progress);
}

Expected<QStringList, PackageFailure>
ProjectPackageService::exportProjects(const QList<Project> &projects, const QString &destination,
                                      bool includeSnippets, const DatabasePool &database,
                                      const CancellationToken &cancellation, const PackageLimits &limits,
                                      const PackageProgressReport &progress)
{
    QList<PackagedProject> packaged;
    packaged.reserve(projects.size());
    for (const Project &project : projects) {
        if (cancellation.isCancelled())
            return unexpected(CancellationError());
        if (progress)
            progress({PackageProgress::Step::reading, packaged.size(), projects.size()});
        auto build = readBuild(database, project, includeSnippets);
        if (!build)
            return unexpected(build.error());
        packaged.append({QString(), std::move(*build)});
    }

    ProjectPackageManifest manifest;
    QSet<QString> usedFolders;
    for (PackagedProject &project : packaged) {
        const Project &value = project.build.project;
        const QString folder =
            uniqueFolderName(packageFolderName(value.name) + u'-' + UuidText::format(value.id), usedFolders);
        project.folder = QStringLiteral("projects/") + folder + u'/';
        manifest.projects.append({value.id, value.name, project.folder + QStringLiteral("project.json")});
    }
    manifest.exportedAt = QDateTime::currentDateTimeUtc();
    return writePackage(destination, packaged, manifest, cancellation, limits, progress);
}
