#pragma once

#include "Services/Packages/PackageError.h"
#include "Services/Packages/PackageFailure.h"
#include "Services/Packages/PackageLimits.h"
#include "Services/Packages/PackageProgress.h"
#include "Services/Packages/ProjectPackageDocument.h"
#include "Services/Packages/ProjectPackageImportSummary.h"
#include "Storage/AppDatabase.h"
#include "Storage/Sql/DatabasePool.h"
#include "Utilities/CancellationToken.h"
#include "Utilities/Expected.h"
#include "Utilities/FileError.h"
#include "Utilities/FileOperations.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Where an import takes its files from and puts them. The defaults are the application's.
struct PackageImportOptions {
    // The attachment store; AttachmentsFolder::location() (created when missing) when none.
    std::optional<QString> attachmentsFolder;
    // A package project whose name a library project has exactly goes into that project: its
    // prompts the project does not hold already (the same text under the same code, or under the
    // code an earlier import gave it) are added with their attachments, the profiles they use and
    // the triggers the library lacks, so that a restore brings back what the package holds and a
    // second import of it adds nothing. Off: the project comes in under a new name.
    bool mergeDuplicates = true;
    // Where the private import folder is made; QDir::tempPath() when empty.
    QString temporaryFolder;
    PackageLimits limits;
    // Used for the attachment folders; the real file system when null.
    FileOperations *files = nullptr;
    // Cancelling (when the application quits) ends the import as a failure would: nothing stays.
    CancellationToken cancellation;
    // Told on the import's thread as it unpacks, copies and stores.
    PackageProgressReport progress;
};

// Every project package operation. A package comes from another computer or is put together by
// hand, so nothing in it is trusted: its entry names and types are checked before a byte is
// unpacked, the unpacked tree is checked again on disk, and every document is checked before the
// library sees it. Plain blocking functions without state: any thread may call them.
namespace ProjectPackageService {

// --- Names

// A project name as a folder name: letters, marks, numbers, "-" and "_" kept, anything else "-",
// runs of "-" joined, "-" trimmed from both ends, cut to at most maximumPackageFolderNameBytes of
// UTF-8 between characters; "project" when nothing is left.
inline constexpr qsizetype maximumPackageFolderNameBytes = 80;
QString packageFolderName(const QString &projectName);
// The candidate ("project" when empty), or the candidate with "-2", "-3", ... when taken. The
// chosen name is added to `used`.
QString uniqueFolderName(const QString &candidate, QSet<QString> &used);
// Refuses what PromptAttachment::isSafeFileName refuses (an empty name, "." and "..", "/", "\",
// controls, half a surrogate pair); format characters pass. The refusal names the name, escaped.
// Nothing is trimmed.
Expected<void, PackageError> validateAttachmentFileName(const QString &displayName);
// A text from a package (a project's name, a path) as an alert shows it: ShownText::shortened,
// escaped and cut in the middle with "…" when long (the whole text, escaped, goes to the log then).
QString shownText(const QString &text);
// Refuses an empty path, a leading "/" or "\", any "\", a ".." component, and (with a root) a path
// that is neither the root nor below it. Nothing is normalised: "a//./b" passes.
Expected<void, PackageError> validatePackagePath(const QString &path,
                                                 const std::optional<QString> &requiredRoot = std::nullopt);

// --- Extraction

// A new private folder (owner only) for one import under `temporaryFolder`:
// "Vellumcraft-Import-<upper-case UUID>", given up unlocked (ImportFolder keeps it locked).
Expected<QString, FileError> createImportFolder(const QString &temporaryFolder);
// Checks the archive's central directory before anything is unpacked: that it opens and its local
// headers agree; no repeated, encrypted, link or special entry; every name in the package layout,
// safe, free of control characters and within the depth and length limits; no document stored as
// a folder; within the limits, the number of entries and of the folders their names imply too.
Expected<void, PackageFailure> listZipEntries(const QString &packagePath, const PackageLimits &limits = {});
// Unpacks into `destination` (normally after listZipEntries), each entry checked as the listing
// checks it: folders and regular files only, owner-only modes, nothing outside `destination`, no file written
// twice, no entry beyond its declared size or the limits (no more folders made than the limit
// either). Data that does not match its checksum or does not decompress is "damaged". Cancelling
// stops it between entries and between pieces.
Expected<void, PackageFailure> unzipPackage(const QString &packagePath, const QString &destination,
                                            const PackageLimits &limits = {},
                                            const CancellationToken &cancellation = {},
                                            const PackageProgressReport &progress = {});
// Walks the unpacked tree, hidden items included, without following links: every item must lie
// inside the folder, be in the package layout, within the depth limit and be a regular file or a
// folder (a document a file). Cancelling stops it between items. Messages name items by their
// path in the package, never by the import folder's.
Expected<void, PackageFailure> validatePackageTree(const QString &importFolder,
                                                   const PackageLimits &limits = {},
                                                   const CancellationToken &cancellation = {});
// Removes a file, or a folder with everything in it at any depth (links are removed, never
// followed). Nothing at the path, or a failed removal, is not reported.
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
// triggers to prompts) must resolve within it; attachment names must be safe file names (the
// refusal names the prompt and the project) and snippet codes valid and unique. A snippet that
// names another is taken: the run refuses it when it renders.
Expected<void, PackageError> validateDocument(const ProjectPackageDocument &document);
// One project document as its import reads it: decoded, version-checked and validated. An export
// reads what it is about to write through it, so that it never writes what its import refuses.
Expected<ProjectPackageDocument, PackageFailure> readDocument(const QByteArray &bytes);

// --- Export (only reads the library)

// Writes a single-project package at `destination`, replacing what is there only once the whole
// archive is written: on any failure the old file stays as it was. One read of `database`; every
// attachment file must still be in the store. Blocking; any thread. Cancelling ends it as a
// failure (CancellationError) and leaves the destination as it was. A package that an import with
// `limits` would refuse (an entry name it refuses, too many entries or folders) is refused before
// anything is written. `progress` is told on the export's thread as it reads and writes. Each
// attachment's size and SHA-256 in the package are those of the bytes packed, read as the export
// runs: an attachment whose file changed after it was attached is packed as it is now and named in
// the sentences returned (one each), and one that changes while the export runs fails it.
Expected<QStringList, PackageFailure> exportProject(const Project &project, const QString &destination,
                                                    bool includeSnippets, const DatabasePool &database,
                                                    const CancellationToken &cancellation = {},
                                                    const PackageLimits &limits = {},
                                                    const PackageProgressReport &progress = {});
// The same for an all-projects package: one read per project, the manifest in the given order.
Expected<QStringList, PackageFailure>
exportProjects(const QList<Project> &projects, const QString &destination, bool includeSnippets,
               const DatabasePool &database, const CancellationToken &cancellation = {},
               const PackageLimits &limits = {}, const PackageProgressReport &progress = {});

// --- Import (all or nothing)

// Checks, unpacks and reads the package, copies and verifies the attachment files into a staging
// folder in the store (moved into place once the write has committed), then adds every project in
// one short write of `database` (rows only): every row with a new
// identity, clashing names and codes adjusted (a project the library names merged into it, see
// mergeDuplicates), triggers disabled, profile settings and prompt and
// project paths made safe (importableProfileConfig, isImportablePromptPath), a prompt that would replace
// or extend an existing output file set to write a new one. Any failure or cancellation
// leaves the library's rows and attachment store as they were and removes the import folder. A
// finished import returns before its import folder is gone (removed on a thread of its own).
// Blocking; any thread.
Expected<ProjectPackageImportSummary, PackageFailure> importPackage(const QString &packagePath,
                                                                    const DatabasePool &database,
                                                                    const PackageImportOptions &options = {});
// What imports that were killed left in the attachment store `attachmentsFolder` (the
// application's when empty): the files of an import whose write committed go where `database`
// names them, everything else of it is removed. Every staging folder's files are moved before any
// folder is removed. Staging folders of imports still running are left alone, and so is every one
// when `database` is not the user's own library (`kind`, as its opening found it: a temporary or
// fresh library names none of their files); a later start on the user's own library settles them.
// A staging folder records the identity of the library its import wrote to and is settled only
// against that library (one set aside and put back later settles its own).
// Returns the staging folders removed. Blocking: call off the GUI thread.
QStringList settleKilledImports(const DatabasePool &database, AppDatabase::Kind kind,
                                const QString &attachmentsFolder = {},
                                const CancellationToken &cancellation = {});
// importPackage without merging duplicates; the first project's result. A package that adds no
// project fails with "The package did not import any projects.".
Expected<ProjectPackageImportResult, PackageFailure> importSingleProject(const QString &packagePath,
                                                                         const DatabasePool &database,
                                                                         PackageImportOptions options = {});

// The name trimmed ("Imported Project" when blank), else with " 2", " 3", ... until `used` lacks
// it; compared exactly.
QString uniqueImportedName(const QString &name, const QSet<QString> &used);
// The code trimmed and lower-cased ("prompt" when that is not a valid code), else numbered "-2",
// "-3", ... within 64 characters until `usedKeys` lacks it. The result is added to `usedKeys`.
QString uniqueImportedChainCode(const QString &code, QSet<QString> &usedKeys);
// A packaged profile's settings as they may enter the library: only those known to be harmless for
// `backend` (and the general ones), with a value of their kind; every approval bypass, the trust
// check skip and the change directory switch kept turned off; everything else left out (keys,
// executables, extra arguments, tool lists, agents, folders, sessions, the base URL, "[redacted]"
// placeholders and any setting this version does not know). The names of the settings that held
// something and were left out or turned off go to `changedKeys`, the most telling first.
StringDictionary importableProfileConfig(AIBackend backend, const StringDictionary &config,
                                         QStringList &changedKeys);
// Whether a packaged prompt's output file or artifact folder, or a project's artifact folder, may
// come in: relative, without "~", "\", a "{{" token that might expand to anywhere, or a hidden
// component (a name beginning with ".", ".." among them).
bool isImportablePromptPath(const QString &path);
// What the import summary says of a profile or prompt it changed ("Removed the executable path
// and 2 other settings from profile Main."); empty when nothing was.
QString profileChangeSentence(const QString &profileName, const QStringList &changedKeys);
QString promptChangeSentence(const QString &promptName, bool outputFileReset, bool artifactFolderReset,
                             bool conflictPolicyReset = false);

// Copies the packaged `relativePath` below `root` (where the extraction stored it,
// PackageLayout::storedPath; no link followed on the way, a regular file required) to a
// new file at `destination`, in pieces. Returns its size and SHA-256 (lower-case hex). A
// cancellation between pieces removes the new file.
struct CopiedFile {
    qint64 sizeBytes = 0;
    QString sha256;
};
Expected<CopiedFile, PackageFailure> copyPackageFile(const QString &root, const QString &relativePath,
                                                     const QString &destination,
                                                     const CancellationToken &cancellation = {});

} // namespace ProjectPackageService
