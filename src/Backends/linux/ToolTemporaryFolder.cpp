/*
 * Makes a private temporary folder for a tool and deletes it with the object that owns it.
 * create() puts it under rootPath() with this process's id in its name. removeLeftovers() reads
 * that id back to clear folders whose process ended before the destructor could run.
 */
#include "Backends/ToolTemporaryFolder.h"

#include "Utilities/AppLog.h"
#include "Utilities/OwnerOnlyAccess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// A run's folder is named "run-<pid>-XXXXXX": a leftover is one whose process is gone.
const QString runPrefix = QStringLiteral("run-");

bool processIsAlive(qint64 pid)
{
    // kill() takes zero and negative numbers as process groups, so they must not reach it.
    if (pid <= 0)
        return false;
    if (pid == qint64(getpid()))
        return true;
    // Signal 0 only tests for existence; EPERM means the process exists but may not be signalled
    // by us.
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

QString ToolTemporaryFolder::rootPath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/Vellumcraft-tools");
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/Vellumcraft/Tool temporary files");
}

std::optional<ToolTemporaryFolder> ToolTemporaryFolder::create()
{
    const QString root = rootPath();
    if (root.isEmpty()) {
        AppLog::error(AppLog::adapters(),
                      "No private temporary folder for a tool: no runtime or cache folder");
        return std::nullopt;
    }
    if (const auto made = OwnerOnlyAccess::ensurePrivateFolder(root); !made) {
        AppLog::error(AppLog::adapters(), "No private temporary folder for a tool: %1", made.error().message);
        return std::nullopt;
    }
    // mkdtemp makes the folder 0700.
    QByteArray name = QFile::encodeName(QStringLiteral("%1/%2%3-XXXXXX").arg(root, runPrefix).arg(getpid()));
    // mkdtemp overwrites the six X characters in place, so name holds the real path afterwards.
    if (!mkdtemp(name.data())) {
        AppLog::error(AppLog::adapters(), "No private temporary folder for a tool in %1: %2", root,
                      QString::fromLocal8Bit(strerror(errno)));
        return std::nullopt;
    }
    return ToolTemporaryFolder(QFile::decodeName(name));
}

ToolTemporaryFolder::~ToolTemporaryFolder()
{
    if (m_path.isEmpty())
        return;
    if (!QDir(m_path).removeRecursively())
        AppLog::error(AppLog::adapters(), "Could not remove the tool's temporary folder %1", m_path);
}

void ToolTemporaryFolder::removeLeftovers()
{
    const QString root = rootPath();
    if (root.isEmpty())
        return;
    const QDir folder(root);
    const QStringList names =
        folder.entryList({runPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        bool isNumber = false;
        // "run-4711-Ab12Cd" gives "4711-Ab12Cd" after the prefix and 4711 before the dash.
        const qint64 pid = name.sliced(runPrefix.size()).section(u'-', 0, 0).toLongLong(&isNumber);
        // A name without a readable number counts as a leftover too. Folders of this process are
        // kept, so tools already running do not lose theirs.
        if (isNumber && processIsAlive(pid))
            continue;
        if (QDir(folder.filePath(name)).removeRecursively())
            AppLog::info(AppLog::adapters(), "Removed a tool's leftover temporary folder %1", name);
    }
}
