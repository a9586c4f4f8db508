// Checks that the engine we compile is the encrypted one, with the features and timings the library
// file relies on. A wrong define or a system sqlite3.h sneaking in shows up here first.
#include "support/TestDataFolder.h"

#include <QFile>
#include <QList>
#include <QTest>

#include <algorithm>
#include <numeric>

#include <sqlite3.h>

namespace {

// Keeps a connection open for one scope: the constructor opens and keys it, the destructor closes
// it. The key has to be set before the first statement touches the file, so it is done here and
// not by the tests.
struct Db {
    sqlite3 *handle = nullptr;
    explicit Db(const QString &path, const QByteArray &key = {}, const char *vfs = nullptr)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs);
        // With an empty key sqlite3_key is skipped and the file is treated as a plain database.
        // The busy test and the missing-key case depend on this.
        if (!key.isEmpty())
            sqlite3_key(handle, key.constData(), int(key.size()));
    }
    ~Db() { sqlite3_close_v2(handle); }
    int exec(const char *sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); }
    // Gives the first column of the first row, or a null string if there is no row. SQLITE_ROW and
    // SQLITE_DONE are both turned into SQLITE_OK, so a caller sees either SQLITE_OK or the error
    // code of prepare or step.
    QString text(const char *sql, int *rc = nullptr)
    {
        sqlite3_stmt *stmt = nullptr;
        int status = sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr);
        QString value;
        if (status == SQLITE_OK) {
            status = sqlite3_step(stmt);
            if (status == SQLITE_ROW) {
                // SQLite owns this text and frees it with the statement, so it is converted to a
                // QString before the finalize below.
                value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
                status = SQLITE_OK;
            } else if (status == SQLITE_DONE) {
                status = SQLITE_OK;
            }
        }
        sqlite3_finalize(stmt);
        if (rc)
            *rc = status;
        return value;
    }
};

// The default file system with its sleep recorded instead of slept, so the busy handler's waits are
// seen without taking any time.
struct SleepRecordingVfs {
    // Static because xSleep is a plain function pointer: the lambda stored there can't capture
    // anything. Values are microseconds, in the order of the calls.
    static inline QList<int> sleeps;
    // SQLite keeps the pointer it is given at registration, so the structure has to outlive the
    // connections using it.
    static inline sqlite3_vfs vfs;

    // Registers on the first call and gives null if that failed. The caller checks for null,
    // because sqlite3_open_v2 would take it as the default file system and no sleep would be
    // recorded.
    static const char *name()
    {
        static const bool registered = [] {
            vfs = *sqlite3_vfs_find(nullptr);
            vfs.zName = "sleepRecording";
            vfs.xSleep = [](sqlite3_vfs *, int microseconds) {
                sleeps.append(microseconds);
                return microseconds;
            };
            // The 0 leaves the default file system as it was, so other connections really sleep.
            return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
        }();
        return registered ? vfs.zName : nullptr;
    }
};

} // namespace

class tst_SQLCipherEngine : public QObject {
    Q_OBJECT

    TestDataFolder m_folder;

private Q_SLOTS:
    void isSqlcipherFour()
    {
        Db db(m_folder.filePath(QStringLiteral("version.db")), "k");
        QCOMPARE(db.text("PRAGMA cipher_version"), QStringLiteral("4.5.5 community"));
    }

    void keyedWalDatabaseHidesItsContents()
    {
        const QString path = m_folder.filePath(QStringLiteral("keyed.db"));
        {
            Db db(path, "correct horse");
            QCOMPARE(db.text("PRAGMA journal_mode = WAL"), QStringLiteral("wal"));
            QCOMPARE(db.exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES('PLAINTEXT-MARKER')"), SQLITE_OK);
            QCOMPARE(db.text("SELECT v FROM t"), QStringLiteral("PLAINTEXT-MARKER"));
            // Read while the connection is still open: closing the last one moves the log into the
            // main file and deletes it.
            QFile wal(path + QStringLiteral("-wal"));
            QVERIFY(wal.open(QIODevice::ReadOnly));
            // An empty log would pass the marker check below without proving anything.
            QVERIFY(wal.size() > 0);
            QVERIFY(!wal.readAll().contains("PLAINTEXT-MARKER"));
        }
        QFile main(path);
        QVERIFY(main.open(QIODevice::ReadOnly));
        const QByteArray bytes = main.readAll();
        // An unencrypted SQLite file starts with this text.
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        QVERIFY(!bytes.contains("PLAINTEXT-MARKER"));

        Db reopened(path, "correct horse");
        QCOMPARE(reopened.text("SELECT v FROM t"), QStringLiteral("PLAINTEXT-MARKER"));
    }

    // Setting a key doesn't test it. The open succeeds either way, and the error comes up once a
    // page is read and can't be decoded.
    void wrongOrMissingKeyFailsOnFirstRead()
    {
        const QString path = m_folder.filePath(QStringLiteral("locked.db"));
        {
            Db db(path, "right");
            QCOMPARE(db.exec("CREATE TABLE t(v)"), SQLITE_OK);
        }
        for (const QByteArray &key : {QByteArray("wrong"), QByteArray()}) {
            Db db(path, key);
            int rc = SQLITE_OK;
            db.text("SELECT COUNT(*) FROM sqlite_master", &rc);
            QCOMPARE(rc, SQLITE_NOTADB);
        }
    }

    void fts5PorterTokenizerAnswersPrefixAndStemmedQueries()
    {
        Db db(m_folder.filePath(QStringLiteral("fts.db")), "k");
        QCOMPARE(
            db.exec(
                "CREATE VIRTUAL TABLE docs USING fts5(body, tokenize='porter unicode61 remove_diacritics 2');"
                "INSERT INTO docs VALUES('Running the nightly summary');"
                "INSERT INTO docs VALUES('CAFÉ menu translation');"),
            SQLITE_OK);
        // The index holds the stem "summari", which still starts with "summ".
        QCOMPARE(db.text("SELECT body FROM docs WHERE docs MATCH 'summ*'"),
                 QStringLiteral("Running the nightly summary"));
        // "Running" and "runs" both have the stem "run".
        QCOMPARE(db.text("SELECT body FROM docs WHERE docs MATCH 'runs'"),
                 QStringLiteral("Running the nightly summary"));
        QCOMPARE(db.text("SELECT body FROM docs WHERE docs MATCH 'cafe'"),
                 QStringLiteral("CAFÉ menu translation"));
    }

    // One connection holds the write lock while the other asks for it with a 300 ms timeout, and
    // the sleeps requested in between are examined.
    void busyTimeoutHasMillisecondGranularity()
    {
        const QString path = m_folder.filePath(QStringLiteral("busy.db"));
        Db holder(path);
        QVERIFY(SleepRecordingVfs::name());
        Db waiter(path, {}, SleepRecordingVfs::name());
        QCOMPARE(
            holder.exec(
                "PRAGMA journal_mode = WAL; CREATE TABLE t(v); BEGIN IMMEDIATE; INSERT INTO t VALUES(1)"),
            SQLITE_OK);
        sqlite3_busy_timeout(waiter.handle, 300);
        // The list is shared by the whole process, so it is emptied right before the wait being
        // measured.
        SleepRecordingVfs::sleeps.clear();
        QCOMPARE(waiter.exec("BEGIN IMMEDIATE"), SQLITE_BUSY);
        // Without usleep the engine sleeps in whole seconds: one wait of 1 s instead of short steps
        // that add up to the 300 ms asked for.
        const QList<int> &sleeps = SleepRecordingVfs::sleeps;
        QVERIFY(sleeps.size() > 1);
        QVERIFY2(*std::max_element(sleeps.begin(), sleeps.end()) <= 100'000,
                 qPrintable(QString::number(sleeps.size())));
        // An exact comparison works because requested times are added up, not elapsed ones:
        // 300'000 microseconds are the 300 ms set above.
        QCOMPARE(std::accumulate(sleeps.begin(), sleeps.end(), 0), 300'000);
        holder.exec("COMMIT");
    }
};

// The test class is declared in this .cpp file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(tst_SQLCipherEngine)
#include "tst_SQLCipherEngine.moc"
