#include "support/TestDataFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdlib>

namespace {

QString pointFoldersAtOwnFolder()
{
    // Lives until the program exits, then goes with everything in it.
    static QTemporaryDir folder;
    if (!folder.isValid()) {
        qCritical("TestDataFolder: no temporary folder for the program's data");
        std::abort();
    }
    const QDir root(folder.path());
    const auto point = [&](const char *variable, const QString &name) {
        const QString path = root.filePath(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(path));
    };
    point("XDG_DATA_HOME", QStringLiteral("data"));
    point("XDG_CONFIG_HOME", QStringLiteral("config"));
    point("XDG_CACHE_HOME", QStringLiteral("cache"));
    point("XDG_STATE_HOME", QStringLiteral("state"));
    // Test mode would put every folder under the home folder's ".qttest", which all programs share.
    QStandardPaths::setTestModeEnabled(false);
    return folder.path();
}

} // namespace

QString TestDataFolder::programFolder()
{
    static const QString path = pointFoldersAtOwnFolder();
    return path;
}

TestDataFolder::TestDataFolder()
{
    programFolder();
}
