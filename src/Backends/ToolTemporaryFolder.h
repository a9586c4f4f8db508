#pragma once

#include <QString>
#include <optional>
#include <utility>

// A folder of its own for each command-line tool run, handed to the tool as TMPDIR, TMP and TEMP:
// tools write what they send (a whole request, the prompt and its inputs' paths) into temporary
// files, which in the shared /tmp every local user could read. The folders live under the user's
// runtime folder (else the cache folder), are 0700, and go when the run has ended.
class ToolTemporaryFolder {
public:
    // A new folder; none (the tool then inherits the user's TMPDIR) when it cannot be made, which is
    // logged.
    static std::optional<ToolTemporaryFolder> create();

    // The folder every run's folder is made in.
    static QString rootPath();
    // Removes the folders that runs of processes no longer alive left behind (a killed or crashed
    // application). Blocks on the file system: call it off the GUI thread.
    static void removeLeftovers();

    const QString &path() const { return m_path; }

    ToolTemporaryFolder(ToolTemporaryFolder &&other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    ToolTemporaryFolder &operator=(ToolTemporaryFolder &&) = delete;
    // Removes the folder and everything in it.
    ~ToolTemporaryFolder();

private:
    explicit ToolTemporaryFolder(const QString &path) : m_path(path) {}
    QString m_path;
};
