#pragma once

#include "Utilities/Expected.h"

#include <QString>

#include <memory>

// The single-instance lock: an exclusive advisory lock (flock) on "Vellumcraft.lock" beside the
// library, holding the owner's process id and a line feed. Holding the object is holding the lock;
// destroying it unlocks and closes the file, which stays on disk. The system releases the lock when
// the process dies, so a crash never blocks the next launch.
class AppInstanceLock {
public:
    struct Error {
        enum class Kind {
            heldByAnotherProcess, // another process holds the lock
            failed,               // the file could not be opened or locked
        };
        Kind kind = Kind::failed;
        QString path;
        QString systemMessage; // the system's text for the error number
        int code = 0;

        // "The lock file <path> could not be taken: <system text>."
        QString description() const;
    };

    // Opens (creating with mode 0600) and locks `path` without waiting; on success the file holds
    // this process's id and a line feed.
    static Expected<std::unique_ptr<AppInstanceLock>, Error> acquire(const QString &path);

    ~AppInstanceLock();
    AppInstanceLock(const AppInstanceLock &) = delete;
    AppInstanceLock &operator=(const AppInstanceLock &) = delete;

    int fileDescriptor() const { return m_fileDescriptor; }
    QString path() const { return m_path; }

private:
    AppInstanceLock(int fileDescriptor, QString path)
        : m_fileDescriptor(fileDescriptor), m_path(std::move(path))
    {
    }

    int m_fileDescriptor;
    QString m_path;
};
