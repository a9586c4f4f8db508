// The library keeps SQLite's locks for as long as it is open. Closing any descriptor of a file drops
// every POSIX lock the process holds on it; another program's connection that finds no lock then
// takes itself for the last one, checkpoints and deletes the write-ahead log the library still
// writes to, and whatever is written afterwards is gone at the next crash.
#include "HelperProcess.h"
#include "Storage/AppDatabase.h"
#include "Storage/DatabaseRecovery.h"
#include "Storage/Sql/DatabasePool.h"
#include "support/InMemoryKeychainStore.h"
#include "support/ResultText.h"
#include "support/TestDataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <latch>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Result = Expected<void, DatabaseError>;

const QString passphrase = QStringLiteral("a passphrase another program knows too");

// The locks /proc/locks lists for the process on the file at `path`, matched by inode (the device
// it shows is the file system's own, which for an overlay differs from what stat() reports).
int locksHeldOn(const QString &path, qint64 pid)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray inodeSuffix = ':' + QByteArray::number(quint64(info.st_ino));
    int held = 0;
    // "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128", with "->" before the kind for a waiter.
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        for (qsizetype i = 1; i < fields.size(); ++i) {
            if (fields.at(i).count(':') == 2 && fields.at(i).endsWith(inodeSuffix) &&
                fields.at(i - 1) == QByteArray::number(pid) && !fields.contains("->"))
                ++held;
        }
    }
    return held;
}

// Files of the library's family that the process still has open after they were deleted.
QStringList deletedLibraryFiles(qint64 pid, const QString &path)
{
    QStringList deleted;
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t length =
            ::readlink(QFile::encodeName(descriptors.filePath(fd)).constData(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        const QString name = QFile::decodeName(QByteArray(target, int(length)));
        if (name.startsWith(path) && name.endsWith(QLatin1String(" (deleted)")))
            deleted.append(name);
    }
    return deleted;
}

} // namespace

class tst_LibraryLocks : public QObject {
    Q_OBJECT

    TestDataFolder m_folder;

private Q_SLOTS:
    // Each connection the pool opens after the first (readers, a separate writer) comes to a file
    // whose locks the earlier ones hold.
    void aPoolKeepsItsLocksOnTheLibraryAndItsIndex()
    {
        const QString path = m_folder.filePath(QStringLiteral("pool.sqlite"));
        auto pool = DatabasePool::open(path, passphrase);
        QVERIFY2(pool, why(pool));
        QVERIFY((*pool)->write([](DatabaseConnection &db) {
            return db.execute(QStringLiteral("CREATE TABLE t(v INTEGER); INSERT INTO t VALUES (1)"));
        }));
        // Two readers at once, so that the second opens while the first is in a read.
        std::latch firstInside(1);
        std::latch secondDone(1);
        std::thread first([&] {
            (void)(*pool)->read([&](DatabaseConnection &db) -> Result {
                auto read = db.execute(QStringLiteral("SELECT v FROM t"));
                firstInside.count_down();
                secondDone.wait();
                return read;
            });
        });
        firstInside.wait();
        const auto second = (*pool)->read(
            [](DatabaseConnection &db) { return db.execute(QStringLiteral("SELECT v FROM t")); });
        secondDone.count_down();
        first.join();
        QVERIFY2(second, why(second));
        QCOMPARE((*pool)->openedReaderCount(), 2);
        auto separate = (*pool)->openSeparateWriter();
        QVERIFY2(separate, why(separate));
        QVERIFY((*separate)->execute(QStringLiteral("INSERT INTO t VALUES (2)")));

        const qint64 pid = QCoreApplication::applicationPid();
        QVERIFY2(locksHeldOn(path, pid) > 0, "no lock of this process on the library");
        QVERIFY2(locksHeldOn(path + QStringLiteral("-shm"), pid) > 0, "no lock of this process on its index");
    }

    // The opening's own looks at the files (the key's salt, the plaintext check, the log's index kept
    // for recovery), the check for a library that needs its old key and the recovery's move aside:
    // on a library this process has open, none of them may open or move a file of its family.
    void whatOpensAndRecoversLeavesAnOpenLibraryToSQLite()
    {
        const QString path = m_folder.filePath(QStringLiteral("twice.sqlite"));
        auto first = AppDatabase::openWithPassphrase(path, passphrase);
        QVERIFY2(first, qPrintable(first ? QString() : first.error().description()));
        const qint64 pid = QCoreApplication::applicationPid();
        QVERIFY(locksHeldOn(path, pid) > 0);

        auto second = AppDatabase::openWithPassphrase(path, passphrase);
        QVERIFY2(second, qPrintable(second ? QString() : second.error().description()));
        auto prompts = (*second)->pool()->read([](DatabaseConnection &db) {
            return db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM prompts"));
        });
        QVERIFY2(prompts && prompts->value_or(0) > 0, why(prompts));

        // With the keyring's item gone, a new key would lock the library out: refused, unread.
        InMemoryKeychainStore emptyKeyring;
        AppDatabaseEnvironment environment;
        environment.keychain = &emptyKeyring;
        auto key = AppDatabase::databaseKey(path, environment);
        QVERIFY(!key);
        QVERIFY(key.error().isMissingKey());
        QCOMPARE(emptyKeyring.itemCount(), 0);

        QCOMPARE(DatabaseRecovery::backupDatabaseFiles(path), std::nullopt);
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QVERIFY2(QFileInfo::exists(path + suffix), qPrintable(suffix));

        QVERIFY2(locksHeldOn(path, pid) > 0, "no lock of this process on the library");
        QVERIFY2(locksHeldOn(path + QStringLiteral("-shm"), pid) > 0, "no lock of this process on its index");
    }

    // A program of the project's own SQLCipher engine reads the library of a process that holds it
    // open as the application does; the holder's log stays on disk with everything written after.
    void anotherProgramsReadLeavesTheLogInPlace()
    {
        const QString path = m_folder.filePath(QStringLiteral("qjw.sqlite"));
        HelperProcess holder(QStringLiteral(VC_LIBRARY_HOLDER), {path});
        QVERIFY(holder.started());
        holder.send(passphrase);
        QCOMPARE(holder.nextLine(), QStringLiteral("open"));
        QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));

        {
            HelperProcess reader(QStringLiteral(VC_OUTSIDE_READER), {path});
            QVERIFY(reader.started());
            reader.send(passphrase);
            const QString counted = reader.nextLine();
            QVERIFY2(counted.startsWith(QLatin1String("count ")) && counted != QLatin1String("count 0"),
                     qPrintable(counted));
            QVERIFY(reader.finish());
        }

        QVERIFY2(QFileInfo::exists(path + QStringLiteral("-wal")), "the outside read deleted the log");
        QVERIFY(QFileInfo::exists(path + QStringLiteral("-shm")));
        QVERIFY2(locksHeldOn(path, holder.pid()) > 0, "the holder has no lock on the library");
        holder.send(QStringLiteral("write afterTheOutsideRead kept"));
        QCOMPARE(holder.nextLine(), QStringLiteral("written"));
        QCOMPARE(deletedLibraryFiles(holder.pid(), path), QStringList());

        // No checkpoint, no clean close: what was written must be in files on disk.
        holder.process().kill();
        QVERIFY(holder.process().waitForFinished(10000));
        auto reopened = AppDatabase::openWithPassphrase(path, passphrase);
        QVERIFY2(reopened, qPrintable(reopened ? QString() : reopened.error().description()));
        auto kept = (*reopened)->pool()->read([](DatabaseConnection &db) {
            return db.fetchText(
                QStringLiteral("SELECT value FROM app_metadata WHERE key = 'afterTheOutsideRead'"));
        });
        QVERIFY2(kept, why(kept));
        QCOMPARE(kept->value_or(QString()), QStringLiteral("kept"));
    }
};

QTEST_GUILESS_MAIN(tst_LibraryLocks)
#include "tst_LibraryLocks.moc"
