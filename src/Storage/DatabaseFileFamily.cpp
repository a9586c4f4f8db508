/*
 * Derives a database's file paths by appending one shared suffix list.
 */
#include "Storage/DatabaseFileFamily.h"

namespace DatabaseFileFamily {

const QStringList &suffixes()
{
    // Built on the first call; later calls return the same list.
    static const QStringList value = {QString(), QStringLiteral("-shm"), QStringLiteral("-wal")};
    return value;
}

QStringList memberPaths(const QString &databasePath)
{
    QStringList paths;
    // Appended after any extension: "a.db" gives "a.db-wal".
    for (const QString &suffix : suffixes())
        paths.append(databasePath + suffix);
    return paths;
}

} // namespace DatabaseFileFamily
