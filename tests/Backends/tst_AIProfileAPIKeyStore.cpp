// API keys of AI profiles in the keyring: what is stored under which account, what is read back,
// what is deleted and what is logged. The in-memory store injects refusals; a few cases run
// against the real Secret Service of the test session.
#include "Backends/AIProfileAPIKeyStore.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"
#include "support/InMemoryKeychainStore.h"
#include "support/LogRecorder.h"

#include <QProcess>
#include <QTest>

namespace {

// The name, backend and times are fixed, so profiles built from the same id and config are equal
// and a test can compare whole objects.
AIProfile profile(const QUuid &id, const StringDictionary &config)
{
    AIProfile value;
    value.id = id;
    value.name = QStringLiteral("API");
    value.backend = AIBackend::openAICompatibleAPI;
    value.config = config;
    value.createdAt = QDateTime(QDate(2026, 3, 5), QTime(14, 0), Qt::UTC);
    value.updatedAt = value.createdAt;
    return value;
}

// Picks out errors of the storage category. Comparing with an empty list therefore shows silence
// in that category and level, not an empty log.
QStringList storageErrors(const LogRecorder &log)
{
    return log.messages(AppLog::storage(), AppLog::Level::Error);
}

const QString refused = QStringLiteral("Keychain operation failed with status -25291.");

} // namespace

// Tests that need a keychain build one of their own, so no item carries over from one to the next;
// secretServiceRoundTrip alone goes to a real keyring. A method ending in _data supplies the rows
// for the test of the same name.
class tst_AIProfileAPIKeyStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serviceAndAccount();
    void blankKeysAreLeftAlone_data();
    void blankKeysAreLeftAlone();
    void storeMovesTheTrimmedKey_data();
    void storeMovesTheTrimmedKey();
    void refusedStoreKeepsThePlainKey();
    void read_data();
    void read();
    void deleteUsesTheOwnAccount();
    void refusedDeleteIsLogged();
    void secretServiceRoundTrip();
};

void tst_AIProfileAPIKeyStore::serviceAndAccount()
{
    // Service and account together address an item, so changing either format would leave keys
    // stored earlier unfound.
    QCOMPARE(AIProfileAPIKeyStore::service(), QStringLiteral("app.vellumcraft.Vellumcraft.ai-profile"));
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c2b3a-0d4e-4f5a-8b6c-7d8e9fa0b1c2"));
    // The id goes in with lower-case digits and must come out in upper case and without braces.
    QCOMPARE(AIProfileAPIKeyStore::account(id),
             QStringLiteral("keychain:api-key:6F1C2B3A-0D4E-4F5A-8B6C-7D8E9FA0B1C2"));
}

void tst_AIProfileAPIKeyStore::blankKeysAreLeftAlone_data()
{
    // A key counts as blank when it is absent, empty or white space alone. The last row also holds
    // a reference, which must survive along with the blank entry.
    QTest::addColumn<StringDictionary>("config");
    QTest::newRow("no key") << StringDictionary{{"model", "x"}};
    QTest::newRow("empty key") << StringDictionary{{"apiKey", ""}};
    QTest::newRow("white space") << StringDictionary{{"apiKey", " \n\t "}, {"apiKeyRef", "[redacted]"}};
}

void tst_AIProfileAPIKeyStore::blankKeysAreLeftAlone()
{
    QFETCH(StringDictionary, config);
    InMemoryKeychainStore keychain;
    // Any keychain call would fail and be logged.
    keychain.failAllWith(KeychainStatus::noSecretService);
    AIProfileAPIKeyStore store(keychain);
    LogRecorder log;
    const AIProfile value = profile(QUuid::createUuid(), config);
    // The profile must come back as it went in: the blank entry is not removed and no reference is
    // added.
    QCOMPARE(store.storingAPIKeyInKeychain(value), value);
    QCOMPARE(storageErrors(log), QStringList{});
}

void tst_AIProfileAPIKeyStore::storeMovesTheTrimmedKey_data()
{
    // "own" and "other" are words that the test turns into accounts, because the ids are made anew
    // in each run. All rows must end with the profile's own account as the reference.
    QTest::addColumn<QString>("existingRef");
    QTest::addColumn<QString>("typedKey");

    QTest::newRow("no reference yet") << QString() << " sk-new\n";
    QTest::newRow("own reference: item overwritten") << "own"
                                                     << "sk-new";
    // Copied or imported profiles must not write into another profile's item.
    QTest::newRow("another profile's reference") << "other"
                                                 << "sk-new";
    QTest::newRow("placeholder reference") << "[redacted]"
                                           << "\tsk-new ";
}

void tst_AIProfileAPIKeyStore::storeMovesTheTrimmedKey()
{
    QFETCH(QString, existingRef);
    QFETCH(QString, typedKey);

    InMemoryKeychainStore keychain;
    AIProfileAPIKeyStore store(keychain);
    const QUuid id = QUuid::createUuid();
    const QUuid otherID = QUuid::createUuid();
    const QString own = AIProfileAPIKeyStore::account(id);
    const QString other = AIProfileAPIKeyStore::account(otherID);
    // Both items exist beforehand, so the checks below can tell an overwrite of the own item from
    // a write to the other one.
    QVERIFY(keychain.save(QStringLiteral("sk-old"), AIProfileAPIKeyStore::service(), own, true));
    QVERIFY(keychain.save(QStringLiteral("sk-other"), AIProfileAPIKeyStore::service(), other, true));

    StringDictionary config{{"apiKey", typedKey}, {"baseURL", "https://example.invalid/v1"}};
    // An empty word leaves the reference out, and a text that is neither "own" nor "other" goes
    // into the config as it stands.
    if (existingRef == QLatin1String("own"))
        config.insert(QStringLiteral("apiKeyRef"), own);
    else if (existingRef == QLatin1String("other"))
        config.insert(QStringLiteral("apiKeyRef"), other);
    else if (!existingRef.isEmpty())
        config.insert(QStringLiteral("apiKeyRef"), existingRef);

    const AIProfile before = profile(id, config);
    const AIProfile after = store.storingAPIKeyInKeychain(before);
    // The plain key must be gone, not just emptied, and baseURL shows that unrelated entries pass
    // through.
    const StringDictionary expectedConfig{{"apiKeyRef", own}, {"baseURL", "https://example.invalid/v1"}};
    QCOMPARE(after.config, expectedConfig);
    // Putting the old config back into a copy lets one comparison show that nothing but the config
    // changed.
    AIProfile sameOtherwise = after;
    sameOtherwise.config = before.config;
    QCOMPARE(sameOtherwise, before);

    // " sk-new\n" and "\tsk-new " both arrive as "sk-new". value_or turns a missing item into an
    // empty string, which fails the comparison with a readable message.
    QCOMPARE(keychain.read(AIProfileAPIKeyStore::service(), own)->value_or(QString()),
             QStringLiteral("sk-new"));
    QCOMPARE(keychain.read(AIProfileAPIKeyStore::service(), other)->value_or(QString()),
             QStringLiteral("sk-other"));
    // Reading through the returned profile closes the circle: its new reference must lead to the
    // key just stored.
    QCOMPARE(store.storedAPIKey(after), QStringLiteral("sk-new"));
}

void tst_AIProfileAPIKeyStore::refusedStoreKeepsThePlainKey()
{
    InMemoryKeychainStore keychain;
    keychain.failAllWith(KeychainStatus::noSecretService);
    AIProfileAPIKeyStore store(keychain);
    LogRecorder log;
    const AIProfile value = profile(QUuid::createUuid(), {{"apiKey", "sk-plain"}});
    // A refusal must not lose the key. The profile keeps apiKey and gains no apiKeyRef, which
    // would point at an item that was not written.
    QCOMPARE(store.storingAPIKeyInKeychain(value), value);
    // The whole list is compared, so a second error for the same refusal would fail the test as
    // well.
    QCOMPARE(storageErrors(log), QStringList{QStringLiteral("Failed to store API key for profile %1: %2")
                                                 .arg(UuidText::format(value.id), refused)});
    // The key never appears in the log.
    QVERIFY(!log.contains(QStringLiteral("sk-plain")));
}

void tst_AIProfileAPIKeyStore::read_data()
{
    // Absence is written as a word in angle brackets because empty and blank strings are cases of
    // their own here, such as the item holding two spaces.
    QTest::addColumn<QString>("reference"); // "own", "other", "none"
    QTest::addColumn<QString>("ownItem");   // "<missing>" for none
    QTest::addColumn<QString>("plainKey");  // "<missing>" for none
    QTest::addColumn<bool>("keychainFails");
    QTest::addColumn<QString>("expected"); // "<none>" for none

    const QString missing = QStringLiteral("<missing>");
    const QString none = QStringLiteral("<none>");
    // The two sources differ in trimming: an item keeps its blanks, so " sk-stored " comes back
    // unchanged, while the plain key " sk-plain\n" further down becomes "sk-plain".
    QTest::newRow("stored key, as stored") << "own"
                                           << " sk-stored " << missing << false << " sk-stored ";
    QTest::newRow("stored key wins over plain") << "own"
                                                << "sk-stored"
                                                << "sk-plain" << false << "sk-stored";
    QTest::newRow("item missing: trimmed plain key") << "own" << missing << " sk-plain\n"
                                                     << false << "sk-plain";
    // The item is found but holds nothing except blanks, so it counts as no key and the lookup
    // moves on to the plain key, which is missing too.
    QTest::newRow("blank item, no plain key") << "own"
                                              << "  " << missing << false << none;
    QTest::newRow("keyring refuses: plain key") << "own"
                                                << "sk-stored"
                                                << "sk-plain" << true << "sk-plain";
    // The other account does hold "sk-other", so a read that followed this reference would return
    // it and fail the row.
    QTest::newRow("another profile's reference is ignored") << "other" << missing << missing << false << none;
    QTest::newRow("another reference, plain key") << "other" << missing << "sk-plain" << false << "sk-plain";
    QTest::newRow("no reference: item not consulted") << "none"
                                                      << "sk-stored" << missing << false << none;
    // The single space trims to nothing, and the result is an absent key, not an empty one.
    QTest::newRow("nothing at all") << "none" << missing << " " << false << none;
}

void tst_AIProfileAPIKeyStore::read()
{
    QFETCH(QString, reference);
    QFETCH(QString, ownItem);
    QFETCH(QString, plainKey);
    QFETCH(bool, keychainFails);
    QFETCH(QString, expected);

    InMemoryKeychainStore keychain;
    AIProfileAPIKeyStore store(keychain);
    const QUuid id = QUuid::createUuid();
    const QUuid otherID = QUuid::createUuid();
    QVERIFY(keychain.save(QStringLiteral("sk-other"), AIProfileAPIKeyStore::service(),
                          AIProfileAPIKeyStore::account(otherID), true));
    if (ownItem != QLatin1String("<missing>"))
        QVERIFY(
            keychain.save(ownItem, AIProfileAPIKeyStore::service(), AIProfileAPIKeyStore::account(id), true));
    StringDictionary config;
    if (reference == QLatin1String("own"))
        config.insert(QStringLiteral("apiKeyRef"), AIProfileAPIKeyStore::account(id));
    else if (reference == QLatin1String("other"))
        config.insert(QStringLiteral("apiKeyRef"), AIProfileAPIKeyStore::account(otherID));
    if (plainKey != QLatin1String("<missing>"))
        config.insert(QStringLiteral("apiKey"), plainKey);
    // Comes after the saves above, which would be refused too. In that row the item exists but
    // cannot be reached.
    if (keychainFails)
        keychain.failAllWith(KeychainStatus::keyringLocked);

    LogRecorder log;
    const std::optional<QString> key = store.storedAPIKey(profile(id, config));
    QCOMPARE(key.value_or(QStringLiteral("<none>")), expected);
    // Reading stays silent even when the keyring refuses, unlike storing and deleting, which log
    // the refusal.
    QCOMPARE(storageErrors(log), QStringList{});
}

void tst_AIProfileAPIKeyStore::deleteUsesTheOwnAccount()
{
    InMemoryKeychainStore keychain;
    AIProfileAPIKeyStore store(keychain);
    const QUuid id = QUuid::createUuid();
    const QUuid otherID = QUuid::createUuid();
    QVERIFY(keychain.save(QStringLiteral("a"), AIProfileAPIKeyStore::service(),
                          AIProfileAPIKeyStore::account(id), true));
    QVERIFY(keychain.save(QStringLiteral("b"), AIProfileAPIKeyStore::service(),
                          AIProfileAPIKeyStore::account(otherID), true));
    LogRecorder log;
    store.deleteStoredAPIKey(id);
    // One item left, together with the missing own item checked next, shows that the survivor
    // belongs to the other profile.
    QCOMPARE(keychain.itemCount(), 1);
    // The star opens the read result and the ! tests the optional inside, so this asks for an
    // absent item and not for a failed read.
    QVERIFY(!*keychain.read(AIProfileAPIKeyStore::service(), AIProfileAPIKeyStore::account(id)));
    // A missing item is success and logs nothing.
    store.deleteStoredAPIKey(id);
    QCOMPARE(storageErrors(log), QStringList{});
}

void tst_AIProfileAPIKeyStore::refusedDeleteIsLogged()
{
    InMemoryKeychainStore keychain;
    keychain.failAllWith(KeychainStatus::noSecretService);
    AIProfileAPIKeyStore store(keychain);
    LogRecorder log;
    // No item is saved for this id. Without the refusal the delete would count as success and log
    // nothing, so the error below comes from the refusal.
    const QUuid id = QUuid::createUuid();
    store.deleteStoredAPIKey(id);
    QCOMPARE(storageErrors(log), QStringList{QStringLiteral("Failed to delete API key for profile %1: %2")
                                                 .arg(UuidText::format(id), refused)});
}

// Needs a running Secret Service and the secret-tool program. The fresh id keeps the test from
// meeting items left by another run.
void tst_AIProfileAPIKeyStore::secretServiceRoundTrip()
{
    AIProfileAPIKeyStore store; // the user's Secret Service: the test session's throw-away keyring
    const QUuid id = QUuid::createUuid();
    const AIProfile stored = store.storingAPIKeyInKeychain(profile(id, {{"apiKey", "  sk-live-123\n"}}));
    // The whole config is compared: the plain key has been replaced by the reference and nothing
    // else was added.
    QCOMPARE(stored.config, (StringDictionary{{"apiKeyRef", AIProfileAPIKeyStore::account(id)}}));
    QCOMPARE(store.storedAPIKey(stored), QStringLiteral("sk-live-123"));

    // Found by its service and account attributes by another program.
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
                 {QStringLiteral("lookup"), QStringLiteral("service"), AIProfileAPIKeyStore::service(),
                  QStringLiteral("account"), AIProfileAPIKeyStore::account(id)});
    // waitForFinished also gives false when the program could not be started, so a missing
    // secret-tool fails here and not at the comparison below.
    QVERIFY(lookup.waitForFinished(10000));
    QCOMPARE(lookup.readAllStandardOutput(), QByteArray("sk-live-123"));

    LogRecorder log;
    store.deleteStoredAPIKey(id);
    // The second call finds no item and must be as quiet as the first.
    store.deleteStoredAPIKey(id);
    QCOMPARE(storageErrors(log), QStringList{});
    // The profile still holds its reference, but the item is gone and the config has no plain key
    // to fall back on.
    QCOMPARE(store.storedAPIKey(stored), std::nullopt);
}

// A core application is enough, so the test needs no display. The .moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_AIProfileAPIKeyStore)
#include "tst_AIProfileAPIKeyStore.moc"
