#pragma once

#include "Models/Run.h"
#include "Storage/Sql/DatabaseConnection.h"
#include "Storage/Sql/DatabaseError.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class DatabasePool;

// The runs the library could not take when the application quit (a full disk), kept for the next
// start in a small database of their own, under the library's key (DatabasePool::openCompanion):
// what the library would hold is never written outside its encryption. Each run is kept as its
// JSON record (Run::toJson), so that it is stored as it ended.
//
// A start reads only a regular file of at most maximumBytes, looked at without opening it: a fifo,
// a folder or a link put in its place, or a file grown past the bound, is refused with the reason,
// and left where it is. keep() never lets the file grow past the bound.
class HeldRunsFile {
public:
    // Room for a few long answers; a start that stores them stays short.
    static constexpr qint64 maximumBytes = qint64(128) << 20;

    // `library` is the library's pool, whose key the file is kept under.
    HeldRunsFile(QString path, std::shared_ptr<DatabasePool> library);
    ~HeldRunsFile();
    HeldRunsFile(const HeldRunsFile &) = delete;
    HeldRunsFile &operator=(const HeldRunsFile &) = delete;

    const QString &path() const { return m_path; }
    // Where an earlier version kept held runs in clear JSON ({"version":1,"runs":[…]}) for the
    // file at `path`: "held-runs.json" beside it.
    static QString earlierClearPath(const QString &path);

    // Adds the runs to those the file holds, a run's later record in place of an earlier one, all in
    // one transaction: the file keeps what it held when this fails. A run that would take the file
    // past maximumBytes is left out. Gives the ids left out, or why nothing could be kept.
    Expected<QList<QUuid>, QString> keep(const QList<Run> &runs);

    // Opens the file to read it: false when nothing is there; the reason when it is refused (see
    // above) or does not open under the library's key.
    Expected<bool, QString> open();
    // After open(): the ids of the runs it holds.
    Expected<QList<QUuid>, DatabaseError> ids();
    // After open(): hands each run to `each` in the order kept, one at a time; stops at the first
    // failure, its own or a record's that does not read.
    Expected<void, DatabaseError>
    forEachRun(const std::function<Expected<void, DatabaseError>(const Run &)> &each);
    // Closes the file and removes it with its journal.
    void remove();

private:
    // Why the file is not read, looked at without opening it; none when it may be.
    static std::optional<QString> refusal(const QString &path);

    QString m_path;
    std::shared_ptr<DatabasePool> m_library;
    std::unique_ptr<DatabaseConnection> m_connection;
};
