/*
 * Checks that a plaintext SQLite library is replaced at its own path by an encrypted one, and that
 * a failed attempt puts the plaintext files back. Real files are used: init gives a test an empty
 * temporary folder, the test builds a library there, runs encryptPlaintextDatabaseIfNeeded and
 * then compares the folder's files, the rows and the log messages. Failures are provoked through a
 * ScriptedFileOperations passed as the third argument, which makes chosen file operations fail or
 * damages a moved file. Some tests also need a second process that holds the library open, since
 * only then do the companion files exist during the swap.
 */
#include "HelperProcess.h"
#include "LibraryFiles.h"
#include "Storage/PlaintextDatabaseConversion.h"
#include "Utilities/AppLog.h"
#include "support/LogRecorder.h"
#include "support/ScriptedFileOperations.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace LibraryFiles;
using namespace PlaintextDatabaseConversion;
using Operation = ScriptedFileOperations::Operation;

// Both types are used as test data columns, and addColumn and QFETCH carry values through Qt's
// meta-type system. The declarations have to stay outside any namespace.
Q_DECLARE_METATYPE(ScriptedFileOperations::Operation)
Q_DECLARE_METATYPE(ScriptedFileOperations::PathMatch)

namespace {
// The key for every library these tests encrypt or expect to be encrypted. The wrong-key check
// needs a text that differs from it.
const QString passphrase = QStringLiteral("conversion-test-passphrase");
}

class tst_PlaintextDatabaseConversion : public QObject {
    Q_OBJECT

private:
    // Held by pointer because a QTemporaryDir cannot be assigned. Replacing it destroys the former
    // object, which deletes the former folder with its content.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Set by init to a name inside m_dir. Nothing creates the file there until a test does; the
    // companions are this path with "-wal" or "-shm" added.
    QString m_path;

    QString folder() const { return m_dir->path(); }

    // Only the library's own family may be left in the folder after a conversion.
    void verifyNoLeftovers()
    {
        // The backup is a folder and the encrypted copy is a file, so each needs its own search.
        // Lists are compared instead of counts so that a failure prints the names left behind.
        QCOMPARE(foldersStartingWith(folder(), QStringLiteral("Plaintext Database Backup")), QStringList());
        QCOMPARE(QDir(folder()).entryList({QStringLiteral("qjw-encrypted-*")}, QDir::Files), QStringList());
    }

    // A plaintext library with rows only in its log. The export checkpoints the log into the file
    // first, so afterwards the family is compared by its members and rows, not by its bytes.
    bool makePlaintextLibrary() { return makeLibrary(m_path, std::nullopt, 2, 3); }

    // Sorted by name, so the result can be compared with a literal list. Folders are not included:
    // a backup folder left behind shows up only in verifyNoLeftovers.
    QStringList members() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

    // The five rows are the 2 and 3 that makePlaintextLibrary asks for. A failed check in here
    // returns from this helper only; the failure is recorded, but the calling test runs on.
    void verifyPlaintextLibraryInPlace(const QStringList &expectedMembers)
    {
        // The file names come first because reading the notes opens the library, and opening a
        // database in WAL mode can create or remove the companions.
        QCOMPARE(members(), expectedMembers);
        QVERIFY(*isPlaintextDatabase(m_path));
        auto readable = notes(m_path, std::nullopt);
        QVERIFY(readable);
        QCOMPARE(readable->size(), 5);
    }

    // Another program holds the library open, so that its "-shm" and "-wal" stay beside it while the
    // conversion's own connections close (the last connection to close deletes them).
    std::unique_ptr<HelperProcess> holdElsewhere() const
    {
        // The caller keeps the returned pointer until its checks are done, because the companions
        // are expected to be there to the end. A null result means the helper did not start or
        // gave another answer, so callers verify the pointer before they go on.
        auto holder =
            std::make_unique<HelperProcess>(QStringLiteral(VC_OUTSIDE_READER),
                                            QStringList{m_path, QStringLiteral("--table"),
                                                        QStringLiteral("notes"), QStringLiteral("--hold")});
        if (!holder->started())
            return nullptr;
        holder->send(QString());
        // Waiting for this answer fixes the order: the helper has read all 2 + 3 rows, including
        // those in the log, so its connection is open before the conversion starts.
        if (holder->nextLine() != QLatin1String("count 5"))
            return nullptr;
        return holder;
    }

    // In the order members() returns them, by name: the bare file, then "-shm", then "-wal".
    static QStringList wholeFamily()
    {
        return {QStringLiteral("qjw.sqlite"), QStringLiteral("qjw.sqlite-shm"),
                QStringLiteral("qjw.sqlite-wal")};
    }

private Q_SLOTS:
    // QtTest runs this before each test function and again for each data row, so no row sees the
    // files of the one before.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("qjw.sqlite"));
    }

    void headerTest_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("plaintext");
        QTest::newRow("empty") << QByteArray() << false;
        // This constructor stops at the terminating zero, which leaves 15 bytes. SQLite's header
        // is 16 bytes long and includes that zero, so the content is one byte short.
        QTest::newRow("shorter than the header") << QByteArray("SQLite format 3") << false;
        QTest::newRow("header alone") << plaintextHeader() << true;
        // 16 bytes of header and 4080 more make 4096. What follows the header must not change the
        // answer.
        QTest::newRow("header and pages") << plaintextHeader() + QByteArray(4080, 'x') << true;
        // The explicit length of 16 keeps the zero byte in the array. Only the digit differs from
        // the real header, so a comparison of the first words alone would fail this row.
        QTest::newRow("other version") << QByteArray("SQLite format 4\0", 16) + QByteArray(100, 'x') << false;
        // These are 20 bytes, more than the header has, so the content must be turned down for its
        // values and not for its length.
        QTest::newRow("random bytes")
            << QByteArray::fromHex("8f3a11c2d4e5f60718293a4b5c6d7e8f90a1b2c3") << false;
    }
    void headerTest()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, plaintext);
        QVERIFY(writeBytes(m_path, content));
        auto result = isPlaintextDatabase(m_path);
        // The result has two layers: whether the file could be read, and then the answer. Empty
        // and short files are an ordinary "no", not an error.
        QVERIFY(result);
        QCOMPARE(*result, plaintext);
    }

    void headerTestFailsWhenTheFileCannotBeRead()
    {
        // Without a star the check is on the result itself, so it asks for an error and not for
        // the answer "not plaintext". The folder below gives an error as well, and the conversion
        // must pass it on as a file error and leave the folder where it is.
        QVERIFY(!isPlaintextDatabase(m_path)); // missing
        QVERIFY(QDir().mkpath(m_path));        // a folder in its place
        QVERIFY(!isPlaintextDatabase(m_path));
        auto converted = encryptPlaintextDatabaseIfNeeded(m_path, passphrase);
        QVERIFY(!converted);
        QVERIFY(converted.error().fileError());
        QVERIFY(QFileInfo(m_path).isDir());
    }

    void leavesAnythingButPlaintextAlone_data()
    {
        QTest::addColumn<QString>("kind");
        // "none" matches no branch of the test, so the path stays empty. The conversion counts
        // that as success, although isPlaintextDatabase alone reports an error for a missing file.
        QTest::newRow("no file") << "none";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("short file") << "short";
        QTest::newRow("encrypted library") << "encrypted";
    }
    void leavesAnythingButPlaintextAlone()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("empty"))
            QVERIFY(writeBytes(m_path, {}));
        else if (kind == QLatin1String("short"))
            QVERIFY(writeBytes(m_path, "SQLite"));
        else if (kind == QLatin1String("encrypted"))
            QVERIFY(makeLibrary(m_path, passphrase, 2, 1));
        // Taken after the setup and before the conversion, so equality afterwards means that the
        // call changed nothing the snapshot covers. The recorder also starts after the setup, and
        // no message at all is expected.
        const auto before = snapshot(folder());

        LogRecorder log;
        QVERIFY(encryptPlaintextDatabaseIfNeeded(m_path, passphrase));
        QCOMPARE(snapshot(folder()), before);
        QCOMPARE(log.entries().size(), 0);
    }

    void convertsAPlaintextLibraryInPlace()
    {
        QVERIFY(makeLibrary(m_path, std::nullopt, 2, 3));
        // If the log were empty, the test could pass even when the conversion ignored rows that
        // are not yet in the main file.
        QVERIFY2(QFileInfo(m_path + QStringLiteral("-wal")).size() > 0, "the last rows must be in the log");
        const QStringList schemaBefore = schema(m_path, std::nullopt);
        auto notesBefore = notes(m_path, std::nullopt);
        QVERIFY(notesBefore);
        QCOMPARE(notesBefore->size(), 5);

        LogRecorder log;
        auto converted = encryptPlaintextDatabaseIfNeeded(m_path, passphrase);
        // The message can be evaluated even when the check passes, so the condition keeps error()
        // from being called on a success.
        QVERIFY2(converted, qPrintable(converted ? QString() : converted.error().description()));

        QVERIFY(!*isPlaintextDatabase(m_path));
        auto notesAfter = notes(m_path, passphrase);
        QVERIFY(notesAfter);
        QCOMPARE(*notesAfter, *notesBefore);
        QCOMPARE(schema(m_path, passphrase), schemaBefore);
        // A reading with the right key does not show that a key is needed. Another passphrase must
        // fail, and with SQLite's "not a database" error.
        auto wrongKey = notes(m_path, QStringLiteral("another passphrase"));
        QVERIFY(!wrongKey);
        QVERIFY(wrongKey.error().isNotADatabase());

        verifyNoLeftovers();
        const QStringList progress = {QStringLiteral("Encrypting plaintext database at ") + m_path,
                                      QStringLiteral("Encrypted database at ") + m_path};
        // The whole list is compared, so both the order and the absence of further messages count.
        QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Default), progress);
        QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Error), QStringList());
    }

    void failureBeforeTheSwapLeavesThePathUntouched()
    {
        QVERIFY(makePlaintextLibrary());
        ScriptedFileOperations files;
        // Only the start of the folder name is matched because the rest is a time stamp. The
        // failure hits before any file has left the path.
        files.failWhen(
            Operation::makeFolder,
            ScriptedFileOperations::fileNameStartsWith(QStringLiteral("Plaintext Database Backup")), EACCES);

        auto converted = encryptPlaintextDatabaseIfNeeded(m_path, passphrase, files);
        QVERIFY(!converted);
        QCOMPARE(converted.error().fileError()->code, EACCES);
        // Looking at the files alone would miss a move that was made and undone again. The list of
        // calls shows that none was tried.
        for (const QString &call : files.calls())
            QVERIFY2(!call.startsWith(QStringLiteral("move ")), qPrintable(call));
        verifyPlaintextLibraryInPlace({QStringLiteral("qjw.sqlite")});
        verifyNoLeftovers();
    }

    // Each failing step of the swap is undone: whatever left the path comes back, what never left
    // is not touched, and nothing of the encrypted copy stays. Another program holding the library
    // open keeps its "-shm" and "-wal" beside it, so that a move can fail part-way.
    void failedSwapRestoresThePlaintextFamily_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<ScriptedFileOperations::PathMatch>("match");
        QTest::addColumn<bool>("heldOpen");
        // The slash and the end of the text select the main file only: "qjw.sqlite-wal" ends
        // differently, and the encrypted copy's name does not begin with "qjw.sqlite".
        QTest::newRow("file cannot move aside")
            << Operation::move << ScriptedFileOperations::endsWith(QStringLiteral("/qjw.sqlite")) << false;
        // The file and its "-shm" have left by the time the log fails, so the undo has two members
        // to bring back. This needs the holder, as there would be no log to move otherwise.
        QTest::newRow("log cannot move aside after the others did")
            << Operation::move << ScriptedFileOperations::endsWith(QStringLiteral("/qjw.sqlite-wal")) << true;
        QTest::newRow("encrypted copy cannot move into place")
            << Operation::move << ScriptedFileOperations::fileNameStartsWith(QStringLiteral("qjw-encrypted-"))
            << false;
        QTest::newRow("encrypted copy cannot move into place, companions present")
            << Operation::move << ScriptedFileOperations::fileNameStartsWith(QStringLiteral("qjw-encrypted-"))
            << true;
    }
    void failedSwapRestoresThePlaintextFamily()
    {
        QFETCH(Operation, operation);
        QFETCH(ScriptedFileOperations::PathMatch, match);
        QFETCH(bool, heldOpen);
        QVERIFY(makePlaintextLibrary());
        // Declared outside the branch so that the holder lives until the end of the test. It stays
        // null in the rows without companions.
        std::unique_ptr<HelperProcess> other;
        if (heldOpen) {
            other = holdElsewhere();
            QVERIFY(other);
        }
        ScriptedFileOperations files;
        files.failWhen(operation, match, EACCES);

        LogRecorder log;
        auto converted = encryptPlaintextDatabaseIfNeeded(m_path, passphrase, files);
        QVERIFY(!converted);
        QCOMPARE(converted.error().stage, AppDatabaseError::Stage::conversion);
        QCOMPARE(converted.error().fileError()->code, EACCES);

        verifyPlaintextLibraryInPlace(heldOpen ? wholeFamily() : QStringList{QStringLiteral("qjw.sqlite")});
        verifyNoLeftovers();
        const QStringList errors = log.messages(AppLog::storage(), AppLog::Level::Error);
        // Exactly one error: an undo that succeeds adds no message of its own.
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().startsWith(
            QStringLiteral("Database encryption swap failed: Scripted failure at ")));
    }

    // The copy passed its first check but cannot be read once in place: the swap is undone like any
    // other failure of it, with the plaintext family back at the path and the copy gone.
    void copyUnreadableInPlaceIsUndone_data()
    {
        QTest::addColumn<bool>("heldOpen");
        QTest::newRow("file alone") << false;
        QTest::newRow("with its companions") << true;
    }
    void copyUnreadableInPlaceIsUndone()
    {
        QFETCH(bool, heldOpen);
        QVERIFY(makePlaintextLibrary());
        std::unique_ptr<HelperProcess> other;
        if (heldOpen) {
            other = holdElsewhere();
            QVERIFY(other);
        }
        ScriptedFileOperations files;
        // The predicate sees the copy by its temporary name, and ".sqlite" at the end leaves out
        // companions the copy might have. The damage comes after the move, so the check made on
        // the copy beforehand still passes and only the one at the final path can fail.
        files.damageAfterMove(
            [](const QString &path) {
                const QString name = QFileInfo(path).fileName();
                return name.startsWith(QStringLiteral("qjw-encrypted-")) &&
                       name.endsWith(QStringLiteral(".sqlite"));
            },
            QByteArray(8192, '\x5a'));

        LogRecorder log;
        auto converted = encryptPlaintextDatabaseIfNeeded(m_path, passphrase, files);
        QVERIFY(!converted);
        QCOMPARE(converted.error().stage, AppDatabaseError::Stage::conversion);
        // The cause is a database error here, not a file error as in
        // failedSwapRestoresThePlaintextFamily, because every move succeeded. SQLite's code 26 in
        // the message below is this same "not a database" error.
        QVERIFY(converted.error().databaseError());
        QVERIFY(converted.error().databaseError()->isNotADatabase());

        verifyPlaintextLibraryInPlace(heldOpen ? wholeFamily() : QStringList{QStringLiteral("qjw.sqlite")});
        verifyNoLeftovers();
        const QStringList errors = log.messages(AppLog::storage(), AppLog::Level::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY(
            errors.first().startsWith(QStringLiteral("Database encryption swap failed: SQLite error 26: ")));
        // The closing "Encrypted database at" message must be absent, since it may come only after
        // the copy has been read in place.
        QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Default),
                 QStringList{QStringLiteral("Encrypting plaintext database at ") + m_path});
    }

    void failedRestoreKeepsTheBackupFolder()
    {
        QVERIFY(makePlaintextLibrary());
        const auto other = holdElsewhere();
        QVERIFY(other);
        ScriptedFileOperations files;
        // The first failure starts the undo and the second one stops it. The file and "-shm" move
        // aside, the log fails with EACCES, and then the undo fails with EIO on its first member,
        // the file.
        files.failWhen(Operation::move, ScriptedFileOperations::endsWith(QStringLiteral("/qjw.sqlite-wal")),
                       EACCES);
        // Moving the file back out of the backup folder fails as well.
        files.failWhen(
            Operation::move,
            [](const QString &path) {
                return path.contains(QStringLiteral("Plaintext Database Backup")) &&
                       path.endsWith(QStringLiteral("/qjw.sqlite"));
            },
            EIO);

        QVERIFY(!encryptPlaintextDatabaseIfNeeded(m_path, passphrase, files));
        const QStringList backups =
            foldersStartingWith(folder(), QStringLiteral("Plaintext Database Backup "));
        QCOMPARE(backups.size(), 1);
        // Nothing is lost: the restore stops at the failing member, so it and the members after it
        // wait in the backup folder; the log never left.
        const QString kept = QDir(folder()).filePath(backups.first() + QStringLiteral("/qjw.sqlite"));
        QCOMPARE(QDir(QDir(folder()).filePath(backups.first())).entryList(QDir::Files, QDir::Name),
                 QStringList({QStringLiteral("qjw.sqlite"), QStringLiteral("qjw.sqlite-shm")}));
        QCOMPARE(members(), QStringList{QStringLiteral("qjw.sqlite-wal")});
        QVERIFY(*isPlaintextDatabase(kept));
        // The other program has to finish before the file is put back by hand. Only the main file
        // returns, and all five rows are in it although "-shm" stays in the backup folder.
        QVERIFY(other->finish());
        QVERIFY(FileOperations::system().move(kept, m_path));
        auto readable = notes(m_path, std::nullopt);
        QVERIFY(readable);
        QCOMPARE(readable->size(), 5);
    }

    void backupThatCannotBeRemovedIsLeftAndTheConversionStands()
    {
        QVERIFY(makePlaintextLibrary());
        ScriptedFileOperations files;
        // The removal comes after the swap, when the encrypted library is already in place. Its
        // failure is logged as an error but does not turn the result into a failure or undo
        // anything.
        files.failWhen(
            Operation::removeFolder,
            ScriptedFileOperations::fileNameStartsWith(QStringLiteral("Plaintext Database Backup")), EBUSY);

        LogRecorder log;
        QVERIFY(encryptPlaintextDatabaseIfNeeded(m_path, passphrase, files));
        auto readable = notes(m_path, passphrase);
        QVERIFY(readable);
        QCOMPARE(readable->size(), 5);

        const QStringList backups =
            foldersStartingWith(folder(), QStringLiteral("Plaintext Database Backup "));
        QCOMPARE(backups.size(), 1);
        // The name must end with 8 digits, a hyphen and 6 digits, with nothing after them.
        QVERIFY(QRegularExpression(QStringLiteral("^Plaintext Database Backup \\d{8}-\\d{6}$"))
                    .match(backups.first())
                    .hasMatch());
        QVERIFY(
            *isPlaintextDatabase(QDir(folder()).filePath(backups.first() + QStringLiteral("/qjw.sqlite"))));
        const QStringList errors = log.messages(AppLog::storage(), AppLog::Level::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().startsWith(QStringLiteral("Failed to remove plaintext backup at ") +
                                          QDir(folder()).filePath(backups.first()) + QStringLiteral(": ")));
        // Both progress messages are still there, so the conversion is reported as finished
        // despite the error.
        QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Default).size(), 2);
    }
};

// Runs under a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_PlaintextDatabaseConversion)
#include "tst_PlaintextDatabaseConversion.moc"
