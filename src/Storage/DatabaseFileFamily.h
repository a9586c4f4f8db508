#pragma once

#include <QString>
#include <QStringList>

// A database file with the two companion files of write-ahead logging ("-shm", "-wal"). Whatever
// handles the family takes its members in this order: the file itself, "-shm", "-wal".
namespace DatabaseFileFamily {

// "", "-shm", "-wal": what each member appends to the database file's path.
const QStringList &suffixes();
// The paths of the three members, in order.
QStringList memberPaths(const QString &databasePath);

} // namespace DatabaseFileFamily
