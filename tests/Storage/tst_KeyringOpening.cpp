#include "LibraryFiles.h"
#include "Storage/AppDatabase.h"
#include "Storage/LibraryOpening.h"
#include "Utilities/AppInfo.h"
#include "support/CountingKeychainStore.h"
#include "support/SecretServiceCollection.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace LibraryFiles;

// Opening the library against the real Secret Service of the test session, with its key in a
// collection of the test's own that can be locked. The application identity is made unique, so the
// keyring item used here can never be the user's own.
class tst_KeyringOpening : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_folder;
    QString m_path;
    AppDatabase::Environment m_environment;
    std::optional<SecretServiceCollection> m_collection;

    static QString account() { return QString::fromLatin1(AppDatabase::keychainAccount); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QCoreApplication::setOrganizationDomain(QStringLiteral("test.vellumcraft.app"));
        QCoreApplication::setApplicationName(QStringLiteral("Keyring") +
                                             QUuid::createUuid().toString(QUuid::Id128));
        QVERIFY(AppInfo::bundleIdentifier().startsWith(QStringLiteral("app.vellumcraft.test.Keyring")));
        m_folder = m_dir.filePath(QStringLiteral("Vellumcraft"));
        m_path = m_folder + QStringLiteral("/qjw.sqlite");
        QVERIFY(QDir().mkpath(m_folder));
        m_environment.defaultDatabaseURL = [this]() -> Expected<QString, FileError> { return m_path; };
        m_environment.temporaryFolder = m_dir.filePath(QStringLiteral("tmp"));
        QString error;
        m_collection = SecretServiceCollection::create(QStringLiteral("Vellumcraft opening test"), &error);
        QVERIFY2(m_collection, qPrintable(error));
    }

    // The library's key sits in a locked collection. The opening must not take it for missing: the
    // library stays as it is, no new key is written, and the text says what to do about it.
    void lockedKeyringLeavesTheLibraryAndSaysSo()
    {
        const QString key = QStringLiteral("the key a user restored by hand");
        QVERIFY(AppDatabase::openWithPassphrase(m_path, key, m_environment));
        // Written as a user restoring a key would: same attributes, no schema name of ours.
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("store"), QStringLiteral("--label=library key"),
                    QStringLiteral("--collection=") + m_collection->path(), QStringLiteral("service"),
                    AppDatabase::keychainService(), QStringLiteral("account"), account()});
        QVERIFY(tool.waitForStarted());
        tool.write(key.toUtf8());
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);

        QString error;
        QVERIFY2(m_collection->lock(&error), qPrintable(error));
        const auto before = snapshot(m_folder);
        CountingKeychainStore keychain(KeychainStore::system());
        m_environment.keychain = &keychain;

        SharedOpening opening = LibraryOpening::openShared(m_environment);
        QVERIFY(opening.database);
        QVERIFY(opening.database->path().startsWith(m_environment.temporaryFolder));
        QVERIFY(opening.issue);
        QCOMPARE(
            opening.issue->errorDescription,
            QStringLiteral("The library at %1 could not be unlocked and was left in place: the keyring is "
                           "locked. Until the next start, a temporary library is used.")
                .arg(m_path));
        QCOMPARE(keychain.saves(), 0);
        QCOMPARE(snapshot(m_folder), before);
        opening = {};

        // Unlocked, the same item opens the library normally.
        QVERIFY2(m_collection->unlock(&error), qPrintable(error));
        SharedOpening normal = LibraryOpening::openShared(m_environment);
        QVERIFY(normal.database);
        QVERIFY2(!normal.issue, qPrintable(normal.issue ? normal.issue->errorDescription : QString()));
        QCOMPARE(normal.database->path(), m_path);
        QCOMPARE(normal.database->kind(), AppDatabase::Kind::own);
        QCOMPARE(keychain.saves(), 0);
    }

    void cleanupTestCase()
    {
        QString error;
        if (m_collection)
            QVERIFY2(m_collection->remove(&error), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(tst_KeyringOpening)
#include "tst_KeyringOpening.moc"
