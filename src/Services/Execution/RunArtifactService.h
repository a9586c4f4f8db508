#pragma once

#include "Models/Prompt.h"
#include "Models/RunArtifact.h"
#include "Models/RunArtifactResult.h"
#include "Storage/RunArtifactRepository.h"
#include "Utilities/Expected.h"
#include "Utilities/FileError.h"
#include "Utilities/FileOperations.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class MonotonicClock;
class ProjectRepository;

// Why one artifact could not be stored: its folder or file (the file system's text), or its record
// (the database's text).
struct RunArtifactSaveError {
    enum class Kind { file, database };
    Kind kind = Kind::file;
    QString message;
    QString description() const { return message; }
};

// A folder the prompt or its project names for its artifacts, and the folder it is anchored in: the
// run's output folder when it was written relative, else the folder itself. Links in the anchor and
// above it are the user's; below it none is followed (FileWriting).
struct RunArtifactFolder {
    QString path;
    QString anchor;
    friend bool operator==(const RunArtifactFolder &, const RunArtifactFolder &) = default;
};

// Stores what a backend returned besides its text: each artifact as a file in a folder of its run
// and as a record in the library. The folder is <artifacts area>/<RUN ID>/ by default, or
// <artifact folder>/<prompt part>-<yyyy-MM-dd-HHmmss>/ when the prompt or its project names a folder.
// Every folder and file is made through FileWriting, below its anchor (the artifacts area, or the
// named folder's anchor) without following a link: a folder link there fails the artifact with a
// reason naming it, and a link at a file's place takes that name, as any file there does. Used on
// the GUI thread.
class RunArtifactService {
public:
    // Where the default artifacts area is: located (and created) on every call.
    using AreaLocator = std::function<Expected<QString, FileError>(FileOperations &)>;

    static constexpr const char *areaFolderName = "RunArtifacts";

    // `files` must outlive the service. Without a locator the area is the data folder's
    // "RunArtifacts".
    explicit RunArtifactService(RunArtifactRepository repository,
                                FileOperations &files = FileOperations::system(), AreaLocator area = {});

    // The default artifacts area, created with its parents when missing.
    Expected<QString, FileError> artifactsRootDirectory() const;

    // Writes one artifact's content (none when it has neither data nor text, and then no folder
    // is made) and records it. A file written before its record failed stays on disk.
    Expected<RunArtifact, RunArtifactSaveError>
    saveArtifact(const RunArtifactResult &result, const QUuid &runID, const QString &promptName,
                 const std::optional<RunArtifactFolder> &artifactFolder, const QDateTime &savedAt) const;
    // A run's artifacts: clears the run's default folder, then saves each in order under one
    // capture time, so they share one folder. An artifact that fails is left out; nothing is
    // reported. An empty list touches nothing.
    void saveArtifacts(const QList<RunArtifactResult> &results, const QUuid &runID, const QString &promptName,
                       const std::optional<RunArtifactFolder> &artifactFolder,
                       const QDateTime &capturedAt) const;
    // A finished run's artifacts: saveArtifacts into the prompt's artifact folder, captured now.
    void captureArtifacts(const QList<RunArtifactResult> &results, const QUuid &runID, const Prompt &prompt,
                          const ProjectRepository &projects, const MonotonicClock &clock,
                          const QString &relativeBase, const QString &anchor = QString()) const;
    // The prompt's artifact folder, else its project's; none for the default area. "~" is expanded,
    // and a relative folder is taken inside `relativeBase` (the run's output folder), never the
    // application's working folder, and anchored in `anchor` (the folder the user chose that holds
    // `relativeBase`; `relativeBase` itself when empty); a ".." that would climb above
    // `relativeBase` stops there.
    static std::optional<RunArtifactFolder> artifactFolder(const Prompt &prompt,
                                                           const ProjectRepository &projects,
                                                           const QString &relativeBase,
                                                           const QString &anchor = QString());
    // Deletes <artifacts area>/<RUN ID>/ with its content, never a link's target; every failure is
    // ignored.
    void removeRunFolder(const QUuid &runID) const;
    Expected<QList<RunArtifact>, DatabaseError> artifacts(const QUuid &runID) const;

    // ASCII letters and digits kept, every other run of characters one "-" (none at the start),
    // stopped at `maximumLength`, "-" trimmed from both ends; `fallback` when nothing is left.
    static QString sanitizedComponent(const QString &text, qsizetype maximumLength, const QString &fallback);
    // The file name made from the display name (its base and last extension sanitised), else the
    // content type's preferred extension, else the kind's default extension.
    static QString artifactFileName(const QString &displayName, const std::optional<QString> &contentType,
                                    RunArtifactKind kind);
    // The name in the folder, or the first free "<base>-N[.ext]" for N = 2…10000, else
    // "<base>-<8 characters of a new id>[.ext]".
    QString uniqueFileURL(const QString &folder, const QString &fileName) const;
    // "<prompt part>-yyyy-MM-dd-HHmmss", the time in the system's zone.
    static QString namedRunFolder(const QString &promptName, const QDateTime &savedAt);

    static QString defaultName(RunArtifactKind kind);
    static QString defaultExtension(RunArtifactKind kind);

private:
    Expected<QString, FileError> writeUnique(const QString &folder, const QString &fileName,
                                             const QByteArray &bytes, const QString &anchor) const;

    RunArtifactRepository m_repository;
    FileOperations &m_files;
    AreaLocator m_area;
};
