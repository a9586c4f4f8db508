/*
 * Stores runs in a separate SQLite file and hands them back later. keep() works on a connection
 * that lasts only for the call, while open() leaves one in m_connection for ids() and
 * forEachRun(); without it those two report no runs rather than an error. keep(), open() and
 * remove() each begin by dropping that connection. Reading leaves the rows in place, so the file
 * keeps its runs until remove() deletes it.
 */
#include "Storage/HeldRunsFile.h"

#include "Storage/Sql/DatabasePool.h"
#include "Utilities/AppLog.h"
#include "Utilities/FileStatus.h"
#include "Utilities/OwnerOnlyAccess.h"
#include "Utilities/UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

namespace {

// BEGIN IMMEDIATE takes the write lock at once, so a lock held elsewhere shows before the body has
// done any work. The caller gets the error of the body or of the COMMIT; the outcome of the
// ROLLBACK is ignored so that it cannot hide the first cause.
Expected<void, DatabaseError> inOneTransaction(DatabaseConnection &db,
                                               const std::function<Expected<void, DatabaseError>()> &body)
{
    if (auto begun = db.execute(QStringLiteral("BEGIN IMMEDIATE")); !begun)
        return begun;
    Expected<void, DatabaseError> done = body();
    if (done)
        done = db.execute(QStringLiteral("COMMIT"));
    // SQLite ends the transaction itself on some errors, such as a full disk, and a ROLLBACK would
    // then fail. After a COMMIT that failed as busy the transaction is still open and needs one.
    if (!done && db.isInsideTransaction())
        (void)db.execute(QStringLiteral("ROLLBACK"));
    return done;
}

} // namespace

HeldRunsFile::HeldRunsFile(QString path, std::shared_ptr<DatabasePool> library)
    : m_path(std::move(path)), m_library(std::move(library))
{
}

HeldRunsFile::~HeldRunsFile() = default;

QString HeldRunsFile::earlierClearPath(const QString &path)
{
    return QFileInfo(path).dir().filePath(QStringLiteral("held-runs.json"));
}

std::optional<QString> HeldRunsFile::refusal(const QString &path)
{
    const std::optional<FileStatus> status = FileStatus::ofLink(path);
    // errno must be read before any other call can change it. A missing file is no refusal, since
    // keep() is about to create it.
    if (!status)
        return errno == ENOENT ? std::nullopt : std::optional<QString>(qt_error_string(errno));
    if (status->type == FileStatus::Type::symbolicLink)
        return QStringLiteral("it is a symbolic link");
    if (status->type != FileStatus::Type::regularFile)
        return QStringLiteral("it is not a regular file");
    if (!status->ownedByThisUser)
        return QStringLiteral("it belongs to another user");
    // The bound itself is allowed: 134217728 bytes pass, one more is refused.
    if (status->size > maximumBytes)
        return QStringLiteral("it holds %1 bytes, more than the %2 it may")
            .arg(status->size)
            .arg(maximumBytes);
    return std::nullopt;
}

Expected<QList<QUuid>, QString> HeldRunsFile::keep(const QList<Run> &runs)
{
    // After this, ids() and forEachRun() give nothing until open() is called again.
    m_connection.reset();
    const QString folder = QFileInfo(m_path).absolutePath();
    if (auto made = OwnerOnlyAccess::ensurePrivateFolder(folder); !made)
        return unexpected(made.error().description());
    // Access to the folder is settled before anything can be created in it; if either step fails,
    // no file is made.
    if (auto restricted = OwnerOnlyAccess::restrict(folder); !restricted)
        return unexpected(restricted.error().description());
    if (const std::optional<QString> refused = refusal(m_path))
        return unexpected(*refused);
    auto opened = m_library->openCompanion(m_path, DatabaseConnection::OpenMode::readWriteCreate);
    if (!opened)
        return unexpected(opened.error().description());
    DatabaseConnection &db = **opened;
    // Takes effect in a new file only: the pages a later record frees go back at its commit, so the
    // file's size stays what it holds.
    if (auto vacuum = db.execute(QStringLiteral("PRAGMA auto_vacuum = FULL")); !vacuum)
        return unexpected(vacuum.error().description());
    QList<QUuid> leftOut;
    const auto written = inOneTransaction(db, [&]() -> Expected<void, DatabaseError> {
        if (auto made = db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS heldRuns "
                                                  "(id TEXT PRIMARY KEY NOT NULL, record BLOB NOT NULL)"));
            !made)
            return made;
        auto pageSize = db.fetchInteger(QStringLiteral("PRAGMA page_size"));
        if (!pageSize)
            return unexpected(std::move(pageSize.error()));
        for (const Run &run : runs) {
            // One savepoint for each run lets an oversized one be undone alone: the runs before it
            // stay, a record it replaced comes back, and smaller runs after it still get their
            // turn. An error return leaves the savepoint open, and the ROLLBACK of the whole
            // transaction ends it.
            if (auto marked = db.execute(QStringLiteral("SAVEPOINT heldRun")); !marked)
                return marked;
            // Replacing deletes the old row and inserts a new one after the highest rowid, so a
            // run kept again moves to the end of the order in which the readers go.
            if (auto added =
                    db.execute(QStringLiteral("INSERT OR REPLACE INTO heldRuns (id, record) VALUES (?, ?)"),
                               {UuidText::format(run.id), run.toJson(JsonDateForm::iso8601Millis)});
                !added)
                return added;
            // The pages of the open transaction count: what the commit would leave.
            auto pages = db.fetchInteger(QStringLiteral("PRAGMA page_count"));
            if (!pages)
                return unexpected(std::move(pages.error()));
            // With pages of 4096 bytes, 32768 pages are exactly the bound and stay; 32769 pages
            // make 134221824 bytes and the run is undone.
            if (pages->value_or(0) * pageSize->value_or(0) > maximumBytes) {
                if (auto undone = db.execute(QStringLiteral("ROLLBACK TO heldRun")); !undone)
                    return undone;
                leftOut.append(run.id);
            }
            // ROLLBACK TO undoes the changes but keeps the savepoint, so it is released on both
            // paths.
            if (auto released = db.execute(QStringLiteral("RELEASE heldRun")); !released)
                return released;
        }
        return {};
    });
    if (!written)
        return unexpected(written.error().description());
    return leftOut;
}

Expected<bool, QString> HeldRunsFile::open()
{
    m_connection.reset();
    if (!FileStatus::ofLink(m_path) && errno == ENOENT)
        return false;
    if (const std::optional<QString> refused = refusal(m_path))
        return unexpected(*refused);
    // Opened without creating, so a file that disappears after the checks gives an error instead
    // of an empty database.
    auto opened = m_library->openCompanion(m_path, DatabaseConnection::OpenMode::readWrite);
    if (!opened)
        return unexpected(opened.error().description());
    // The first read: a file the library's key does not open fails here.
    if (auto read = (*opened)->fetchInteger(QStringLiteral("SELECT count(*) FROM heldRuns")); !read)
        return unexpected(read.error().description());
    // Stored only after the probing read succeeded, so a failed open() leaves the object closed.
    m_connection = std::move(*opened);
    return true;
}

Expected<QList<QUuid>, DatabaseError> HeldRunsFile::ids()
{
    if (!m_connection)
        return QList<QUuid>();
    auto texts = m_connection->fetchTexts(QStringLiteral("SELECT id FROM heldRuns ORDER BY rowid"));
    if (!texts)
        return unexpected(std::move(texts.error()));
    QList<QUuid> ids;
    for (const QString &text : std::as_const(*texts)) {
        // An id that does not parse is skipped, so the list can be shorter than the table.
        if (const std::optional<QUuid> id = UuidText::parse(text))
            ids.append(*id);
    }
    return ids;
}

Expected<void, DatabaseError>
HeldRunsFile::forEachRun(const std::function<Expected<void, DatabaseError>(const Run &)> &each)
{
    if (!m_connection)
        return {};
    // The row callback can only answer whether to go on, so the reason for stopping is carried out
    // here and checked after the query's own result.
    std::optional<DatabaseError> failure;
    auto read = m_connection->forEachRowCursor(
        QStringLiteral("SELECT id, record FROM heldRuns ORDER BY rowid"), {}, [&](RowCursor &row) {
            const QString id = row.text(0);
            const QByteArray bytes = row.utf8(1).toByteArray();
            // Checked before decoding; otherwise a column that failed to read would pass for a
            // malformed record and be dropped.
            if (row.hasError()) {
                failure = *row.error();
                return false;
            }
            // Bytes that are not a JSON object give an empty one, which leaves the verdict to
            // Run::fromJson. The date form must match the one keep() writes.
            auto run = Run::fromJson(QJsonDocument::fromJson(bytes).object(), JsonDateForm::iso8601Millis);
            if (!run) {
                // Nothing can store it; the others still are.
                AppLog::error(AppLog::storage(), "The held run %1 does not read and is dropped: %2", id,
                              run.error().description());
                return true;
            }
            if (auto done = each(*run); !done) {
                failure = std::move(done.error());
                return false;
            }
            return true;
        });
    if (!read)
        return read;
    if (failure)
        return unexpected(std::move(*failure));
    return {};
}

void HeldRunsFile::remove()
{
    // Closed first, so that SQLite is done with the file and its journal before they are deleted.
    m_connection.reset();
    QFile::remove(m_path);
    // A journal left behind could be taken for that of a new database made at the same path.
    QFile::remove(m_path + QStringLiteral("-journal"));
}
