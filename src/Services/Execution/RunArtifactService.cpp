/*
 * Turns what a backend returned besides its text into files on disk and records in the repository.
 * Control runs from captureArtifacts, which settles the target folder, through saveArtifacts,
 * which clears the run's default folder once, to saveArtifact for each result. That step makes the
 * folder, derives a cleaned file name, claims a free path and stores the record last, so a file
 * that could not be written leaves no record. A folder's path travels together with its anchor,
 * because FileWriting needs both to decide where links may be followed.
 */
#include "Services/Execution/RunArtifactService.h"

#include "Services/Execution/FileNames.h"
#include "Services/Execution/FileWriting.h"
#include "Storage/ProjectRepository.h"
#include "Utilities/AppLog.h"
#include "Utilities/DataFolder.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UserAccount.h"
#include "Utilities/UuidText.h"

#include <QDir>
#include <QLocale>
#include <QMimeDatabase>

#include <cerrno>

namespace {

// Plain ranges, because Qt's own letter test also accepts letters such as "é". Here those count as
// separators: "Café 1" becomes "Caf-1".
bool isASCIILetterOrDigit(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// Cleaned names are ASCII, so these limits count bytes as well as characters. A suffix comes on
// top: 64 for the base, 6 for "-10000", a dot and 12 for the extension make 83.
constexpr qsizetype maximumBaseLength = 64;
constexpr qsizetype maximumExtensionLength = 12;
constexpr int lastNumberedCandidate = 10000;
// Another writer may take a free name between the choice and the write; choose again this often.
constexpr int claimAttempts = 8;

// Artifact folders are the user's alone, as the data folder is.
constexpr unsigned folderMode = 0700;

// Gives none for a missing or blank path, which lets artifactFolder go on to the next source. An
// absolute path becomes its own anchor; a relative one is resolved by hand below `relativeBase`.
std::optional<RunArtifactFolder> expandedFolder(const std::optional<QString> &path,
                                                const QString &relativeBase, const QString &anchor)
{
    const QString trimmed = UnicodeText::trimmed(path.value_or(QString()));
    if (trimmed.isEmpty())
        return std::nullopt;
    // Expanded before the test for an absolute path; otherwise "~/Art" would count as relative and
    // end up in a folder named "~" inside the base.
    const QString expanded = UserAccount::expandTilde(trimmed);
    if (QDir::isAbsolutePath(expanded))
        return RunArtifactFolder{expanded, expanded};
    // Inside the run's output folder, however many ".." it names: climbing stops there.
    QStringList kept;
    // Resolved part by part, since cleaning the joined path as a whole would let ".." climb out of
    // the base. For "a/../../b", "a" is kept, the first ".." removes it, the second finds nothing
    // to remove, and "b" remains: <base>/b.
    for (const QString &part : expanded.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
        } else if (part != QLatin1String(".")) {
            kept.append(part);
        }
    }
    const QString base = QDir::cleanPath(relativeBase);
    // With no parts kept, as for "..", the joined path cleans to the base itself. An empty anchor
    // falls back to that base, so the result has an anchor whenever the base is not empty.
    return RunArtifactFolder{QDir::cleanPath(base + u'/' + kept.join(u'/')),
                             anchor.isEmpty() ? base : QDir::cleanPath(anchor)};
}

} // namespace

RunArtifactService::RunArtifactService(RunArtifactRepository repository, FileOperations &files,
                                       AreaLocator area)
    : m_repository(std::move(repository)), m_files(files), m_area(std::move(area))
{
    // Filled in here so that artifactsRootDirectory can call the locator without a test; calling
    // an empty std::function throws.
    if (!m_area) {
        m_area = [](FileOperations &operations) {
            return DataFolder::subfolder(QLatin1String(areaFolderName), operations);
        };
    }
}

Expected<QString, FileError> RunArtifactService::artifactsRootDirectory() const
{
    return m_area(m_files);
}

QString RunArtifactService::defaultName(RunArtifactKind kind)
{
    switch (kind) {
    case RunArtifactKind::image:
        return QStringLiteral("image");
    case RunArtifactKind::file:
        return QStringLiteral("artifact");
    case RunArtifactKind::logs:
        return QStringLiteral("logs");
    case RunArtifactKind::citation:
        // Leaves the switch for the return below it, which also answers for a value outside the
        // enumeration.
        break;
    }
    return QStringLiteral("citation");
}

QString RunArtifactService::defaultExtension(RunArtifactKind kind)
{
    switch (kind) {
    case RunArtifactKind::image:
        return QStringLiteral("png");
    case RunArtifactKind::file:
        // Nothing is known about a plain file's content, so artifactFileName leaves out the dot as
        // well.
        return QString();
    case RunArtifactKind::logs:
    case RunArtifactKind::citation:
        break;
    }
    return QStringLiteral("txt");
}

QString RunArtifactService::sanitizedComponent(const QString &text, qsizetype maximumLength,
                                               const QString &fallback)
{
    QString result;
    result.reserve(std::min(text.size(), maximumLength));
    bool previousKept = false;
    // By UTF-16 unit: only ASCII letters and digits are kept, and the two halves of a surrogate pair
    // act exactly as the one scalar they form would (a separator, then nothing). Stops as soon as the
    // result is long enough, however long the text.
    for (const QChar unit : text) {
        if (isASCIILetterOrDigit(unit.unicode())) {
            result.append(unit);
            previousKept = true;
        } else {
            if (!result.isEmpty() && previousKept)
                result.append(QLatin1Char('-'));
            previousKept = false;
        }
        // The length includes the separators: "Release notes" with a limit of 8 stops at
        // "Release-", and the trimming below makes it "Release". A result can therefore be shorter
        // than the limit although more text followed.
        if (result.size() >= maximumLength)
            break;
    }
    qsizetype start = 0;
    qsizetype end = result.size();
    while (start < end && result.at(start) == QLatin1Char('-'))
        ++start;
    while (end > start && result.at(end - 1) == QLatin1Char('-'))
        --end;
    result = result.mid(start, end - start);
    return result.isEmpty() ? fallback : result;
}

QString RunArtifactService::artifactFileName(const QString &displayName,
                                             const std::optional<QString> &contentType, RunArtifactKind kind)
{
    QString name = UnicodeText::trimmed(displayName);
    if (name.isEmpty())
        name = defaultName(kind);
    const FileNames::Split split = FileNames::splitExtension(UnicodeText::lastPathComponent(name));
    const bool hasExtension = !split.extension.isEmpty();
    // With an extension, only the last path component supplies the base. Without one the whole
    // name does, so "out/result" becomes "out-result"; its slash never reaches the file system as
    // a folder.
    const QString base =
        sanitizedComponent(hasExtension ? split.base : name, maximumBaseLength, defaultName(kind));
    // The empty fallback matters: an extension with no ASCII letter or digit in it cleans to
    // nothing and is then treated as missing, so the content type decides.
    QString extension =
        hasExtension ? sanitizedComponent(split.extension, maximumExtensionLength, QString()) : QString();
    if (extension.isEmpty()) {
        const QString type = contentType ? UnicodeText::trimmed(*contentType) : QString();
        if (!type.isEmpty()) {
            const QMimeType mime = QMimeDatabase().mimeTypeForName(type);
            // "application/pdf" gives "pdf". A type the database does not know, or one without a
            // preferred suffix, leaves the extension empty for the kind's default.
            if (mime.isValid())
                extension = mime.preferredSuffix();
        }
        if (extension.isEmpty())
            extension = defaultExtension(kind);
    }
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

// Only looks and reserves nothing: the name may be taken by the time it is used, which is why
// writeUnique creates the file without replacing and asks again.
QString RunArtifactService::uniqueFileURL(const QString &folder, const QString &fileName) const
{
    const QString direct = FileNames::join(folder, fileName);
    if (!m_files.exists(direct))
        return direct;
    const FileNames::Split split = FileNames::splitExtension(fileName);
    const auto named = [&](const QString &suffix) {
        QString name = split.base + QLatin1Char('-') + suffix;
        if (!split.extension.isEmpty())
            name += QLatin1Char('.') + split.extension;
        return FileNames::join(folder, name);
    };
    // Starts at 2 because the plain name counts as the first: with "report.pdf" taken,
    // "report-2.pdf" is tried next. Each candidate costs one question to the file system.
    for (int n = 2; n <= lastNumberedCandidate; ++n) {
        const QString candidate = named(QString::number(n));
        if (!m_files.exists(candidate))
            return candidate;
    }
    // Not checked for existence; it relies on the new id being different. Creating the file still
    // refuses a name that is taken.
    return named(UuidText::format(UuidText::generate()).left(8));
}

QString RunArtifactService::namedRunFolder(const QString &promptName, const QDateTime &savedAt)
{
    // The C locale keeps the digits and the layout the same whatever the user's language. "Weekly
    // report" saved on 9 March 2025 at 14:05:07 local time gives "Weekly-r-2025-03-09-140507".
    return sanitizedComponent(promptName, 8, QStringLiteral("Prompt")) + QLatin1Char('-') +
           QLocale::c().toString(savedAt.toLocalTime(), QStringLiteral("yyyy-MM-dd-HHmmss"));
}

Expected<QString, FileError> RunArtifactService::writeUnique(const QString &folder, const QString &fileName,
                                                             const QByteArray &bytes,
                                                             const QString &anchor) const
{
    // Claimed without replacing: two runs saving into one named folder in the same second must not
    // overwrite each other's files.
    for (int attempt = 1;; ++attempt) {
        const QString path = uniqueFileURL(folder, fileName);
        auto written = FileWriting::createNew(path, bytes, 0666, anchor);
        if (written)
            return path;
        // Only a taken name is worth another try. Other errors, such as a full disk, would meet
        // the next name too and are returned at once, and so is the eighth EEXIST in a row.
        if (written.error().code != EEXIST || attempt == claimAttempts)
            return unexpected(std::move(written.error()));
    }
}

Expected<RunArtifact, RunArtifactSaveError> RunArtifactService::saveArtifact(
    const RunArtifactResult &result, const QUuid &runID, const QString &promptName,
    const std::optional<RunArtifactFolder> &artifactFolder, const QDateTime &savedAt) const
{
    const auto fileFailure = [](const FileError &error) {
        return unexpected(RunArtifactSaveError{RunArtifactSaveError::Kind::file, error.description()});
    };

    RunArtifact artifact;
    artifact.id = UuidText::generate();
    artifact.runID = runID;
    artifact.kind = result.kind;
    artifact.displayName = result.displayName;
    artifact.contentType = result.contentType;
    artifact.sourceProvider = result.sourceProvider;
    artifact.sourceType = result.sourceType;
    artifact.metadataJson = result.metadataJson;
    artifact.createdAt = savedAt;

    // The stored path and the size are set only in this branch, so a result without content is
    // still recorded, but with no file behind it.
    if (const std::optional<QByteArray> bytes = result.content()) {
        RunArtifactFolder base;
        if (artifactFolder) {
            base = *artifactFolder;
        } else {
            auto area = artifactsRootDirectory();
            if (!area)
                return fileFailure(area.error());
            base = RunArtifactFolder{*area, *area};
        }
        // The default folder is named by the run's id in the same format that removeRunFolder
        // uses. If the two differed, old files would no longer be found and cleared.
        const QString folder = FileNames::join(base.path, artifactFolder ? namedRunFolder(promptName, savedAt)
                                                                         : UuidText::format(runID));
        // Done for each artifact with content, so the folder usually exists already from the
        // second one on.
        if (auto made = FileWriting::makeFolders(folder, base.anchor, folderMode); !made)
            return fileFailure(made.error());
        auto stored =
            writeUnique(folder, artifactFileName(result.displayName, result.contentType, result.kind), *bytes,
                        base.anchor);
        if (!stored)
            return fileFailure(stored.error());
        artifact.storedPath = *stored;
        artifact.sizeBytes = bytes->size();
    }

    // Comes last, after the early returns for file errors, so that no record names a file that was
    // never written.
    if (auto saved = m_repository.saveArtifact(artifact); !saved)
        return unexpected(
            RunArtifactSaveError{RunArtifactSaveError::Kind::database, saved.error().description()});
    return artifact;
}

void RunArtifactService::saveArtifacts(const QList<RunArtifactResult> &results, const QUuid &runID,
                                       const QString &promptName,
                                       const std::optional<RunArtifactFolder> &artifactFolder,
                                       const QDateTime &capturedAt) const
{
    if (results.isEmpty())
        return;
    // Must stay before the loop: inside it, each save would delete the files of the one before.
    // Only the default folder is cleared, even when the run saves into a named one, whose content
    // is left alone.
    removeRunFolder(runID);
    for (const RunArtifactResult &result : results) {
        auto saved = saveArtifact(result, runID, promptName, artifactFolder, capturedAt);
        // The loop goes on after a failure, so one bad artifact does not cost the run its others.
        if (!saved)
            AppLog::error(AppLog::execution(), "Failed to save artifact %1 of run %2: %3", result.displayName,
                          UuidText::format(runID), saved.error().description());
    }
}

void RunArtifactService::removeRunFolder(const QUuid &runID) const
{
    // Asking for the area can also create it, so even a removal may leave a new, empty area
    // behind.
    auto area = artifactsRootDirectory();
    if (!area)
        return;
    const QString folder = FileNames::join(*area, UuidText::format(runID));
    // A link in the run folder's place is left alone by removeFolder; saving into it is refused.
    if (m_files.exists(folder))
        (void)m_files.removeFolder(folder);
}

Expected<QList<RunArtifact>, DatabaseError> RunArtifactService::artifacts(const QUuid &runID) const
{
    return m_repository.fetchArtifacts(runID);
}

void RunArtifactService::captureArtifacts(const QList<RunArtifactResult> &results, const QUuid &runID,
                                          const Prompt &prompt, const ProjectRepository &projects,
                                          const MonotonicClock &clock, const QString &relativeBase,
                                          const QString &anchor) const
{
    // None here is no failure; it sends the files to the default area.
    const std::optional<RunArtifactFolder> folder = artifactFolder(prompt, projects, relativeBase, anchor);
    saveArtifacts(results, runID, prompt.name, folder, clock.now());
}

std::optional<RunArtifactFolder> RunArtifactService::artifactFolder(const Prompt &prompt,
                                                                    const ProjectRepository &projects,
                                                                    const QString &relativeBase,
                                                                    const QString &anchor)
{
    if (auto own = expandedFolder(prompt.artifactFolderPath, relativeBase, anchor))
        return own;
    const auto project = projects.fetchProject(prompt.projectID);
    // A failed read and a missing project are treated alike: the artifacts go to the default area
    // and are not lost.
    if (!project || !*project)
        return std::nullopt;
    return expandedFolder((*project)->artifactFolderPath, relativeBase, anchor);
}
