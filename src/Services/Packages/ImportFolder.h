#pragma once

#include "Utilities/CancellationToken.h"
#include "Utilities/Expected.h"
#include "Utilities/FileError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A private folder (owner only) of one import: the one it unpacks into, "Vellumcraft-Import-<upper-case
// UUID>" in the temporary folder, and the one it copies attachments into until its write commits,
// ".Vellumcraft-Staging-<upper-case UUID>" in the attachment store. The folder is locked (an
// exclusive flock on the folder itself) for as long as its object lives, and it is locked before it
// takes that name, so that a start that removes what killed imports left (removeLeftovers) never
// touches the folder of an import that still runs, in this copy of the application or in any other.
class ImportFolder {
public:
    static constexpr const char *namePrefix = "Vellumcraft-Import-";
    static constexpr const char *stagingPrefix = ".Vellumcraft-Staging-";

    // Makes and locks the folder "<prefix><UUID>" under `parent`. `cancellation` is the import's:
    // once it is cancelled, removing the folder no longer holds up the import's end (see the
    // destructor).
    static Expected<ImportFolder, FileError>
    create(const QString &parent, CancellationToken cancellation = {}, const char *prefix = namePrefix);

    ImportFolder(ImportFolder &&other) noexcept;
    ImportFolder &operator=(ImportFolder &&other) noexcept;
    ImportFolder(const ImportFolder &) = delete;
    ImportFolder &operator=(const ImportFolder &) = delete;
    // Removes the folder and everything in it, the import's cancellation checked at every item:
    // once cancelled (the application quitting), what is left is removed on a thread of its own,
    // which keeps the folder locked until it is done. Should the process end first, the next start
    // removes the rest.
    ~ImportFolder();

    const QString &path() const { return m_path; }
    // Gives up the folder as it is: unlocked, not removed. Returns its path.
    QString release();
    // Removes the folder on a thread of its own, which keeps it locked until it is done, and
    // returns at once: the import it served has ended and need not wait for a large tree to go.
    void removeInBackground();
    // Moves the folder `name` in it to `destination` (in the same file system), never over
    // anything there.
    Expected<void, FileError> moveOut(const QString &name, const QString &destination) const;
    // Records in the folder whom it belongs to (a staging folder: its library's identity), for a
    // later start to read back with ownerOf before it touches the folder.
    Expected<void, FileError> noteOwner(const QString &owner) const;
    // What noteOwner recorded in the folder at `path`; none when nothing readable was.
    static std::optional<QString> ownerOf(const QString &path);

    // Removes, with everything in them, the folders "<prefix><UUID>" in `parent` (QDir::tempPath()
    // when empty) that this user owns and no import holds: those of imports that were killed.
    // `settle`, when given, first sees each one's path while it is locked, to take out what must
    // stay; when it answers false the folder stays as it is, for another start. A cancellation stops
    // it between items, leaving the rest for another start. Returns the folders removed. Blocking:
    // call off the GUI thread.
    static QStringList removeLeftovers(const QString &parent = {}, const CancellationToken &cancellation = {},
                                       const char *prefix = namePrefix,
                                       const std::function<bool(const QString &)> &settle = {});

private:
    ImportFolder(QString path, int descriptor, CancellationToken cancellation)
        : m_path(std::move(path)), m_descriptor(descriptor), m_cancellation(std::move(cancellation))
    {
    }
    void remove();

    QString m_path;
    int m_descriptor = -1; // the folder, locked
    CancellationToken m_cancellation;
};
