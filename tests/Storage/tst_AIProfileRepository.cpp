// The AI profile repository on real library files, with the keyring-backed key store over the
// in-memory keychain: keys moved out of the library on every read, saves, the default profile,
// deletion with its impact, and the keyed library file.
#include "Backends/AIProfileAPIKeyStore.h"
#include "RepositoryTestSupport.h"
#include "Storage/AIProfileRecord.h"
#include "Storage/AIProfileRepository.h"
#include "Utilities/AppLog.h"
#include "support/InMemoryKeychainStore.h"
#include "support/LogRecorder.h"

using namespace RepositoryTestSupport;

namespace {

// Profile n gets uuid(n) and the model "model-n". Both times are at(0), so a different updatedAt
// later shows that the repository stamped the row. A plain key is given to a test profile through
// the "apiKey" entry of its config.
AIProfile aiProfile(int n, const QString &name, const StringDictionary &config = {}, bool isDefault = false)
{
    AIProfile value;
    value.id = uuid(n);
    value.name = name;
    value.backend = AIBackend::openAICompatibleAPI;
    value.model = QStringLiteral("model-%1").arg(n);
    value.config = config;
    value.isDefault = isDefault;
    value.createdAt = at(0);
    value.updatedAt = at(0);
    return value;
}

// The keychain account of profile n. The tests expect the same text as the "apiKeyRef" entry of a
// moved key, and use it to reach the stored item directly.
QString account(int n)
{
    return AIProfileAPIKeyStore::account(uuid(n));
}

// Counts the UPDATEs and INSERTs that reach ai_profiles from now on.
void countWrites(Library &library)
{
    // The counter lives in the library itself, so a write that is rolled back takes its count with
    // it. Call this after the fixture rows are inserted, or they are counted too, and once per
    // library, since the table must not exist yet.
    QVERIFY(library.exec("CREATE TABLE profile_writes (n INTEGER)"));
    // SQLite triggers fire per row, so an UPDATE touching two profiles counts as two, and one that
    // sets the same values again still counts.
    QVERIFY(library.exec("CREATE TRIGGER count_updates AFTER UPDATE ON ai_profiles "
                         "BEGIN INSERT INTO profile_writes VALUES (1); END"));
    QVERIFY(library.exec("CREATE TRIGGER count_inserts AFTER INSERT ON ai_profiles "
                         "BEGIN INSERT INTO profile_writes VALUES (1); END"));
}

// Needs countWrites to have run on the same library, which creates the table read here.
qint64 writes(Library &library)
{
    return library.integer("SELECT COUNT(*) FROM profile_writes");
}

} // namespace

// Each test builds its own library, but the keychain is a member and lives through all of them.
// Tests that count its items therefore depend on init having emptied it.
class tst_AIProfileRepository : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function, and again before each data row.
    void init();
    void readsMoveThePlainKeyOnce_data();
    void readsMoveThePlainKeyOnce();
    void blankKeyStaysAndWritesNothing();
    void refusingKeyringLeavesThePlainKey();
    void failedRewriteKeepsStoredItems();
    void undecodableConfigReadsEmpty();
    void orderAndDefault();
    void saveProfile();
    void makeDefaultProfile();
    void deleteProfileMovesPromptsToDefault();
    void deleteDefaultProfileLeavesPromptsWithout();
    void keyIsDeletedOnlyAfterCommit();
    void keyedLibrary();

private:
    // Tests switch the keychain to refusing after the repository is built and expect the next read
    // to notice, so the store has to work on m_keychain's current state.
    AIProfileRepository repository(Library &library)
    {
        return AIProfileRepository(library.pool, std::make_shared<AIProfileAPIKeyStore>(m_keychain));
    }

    InMemoryKeychainStore m_keychain;
};

void tst_AIProfileRepository::init()
{
    // Lifting the refusal comes first: a test such as saveProfile ends with the keychain still
    // refusing, and the removals below would then fail and leave old items behind. They cover
    // profiles 1 to 9, so a test that stores a key under a higher number has to widen the loop.
    m_keychain.failAllWith(std::nullopt);
    // Most accounts hold no item; "not found" is what clearing them wants.
    for (int n = 1; n < 10; ++n)
        (void)m_keychain.remove(AIProfileAPIKeyStore::service(), account(n));
}

void tst_AIProfileRepository::readsMoveThePlainKeyOnce_data()
{
    // The number selects the fetch method in readOnce: 0, 1 and 2 match the cases of its switch.
    QTest::addColumn<int>("read");
    QTest::newRow("all profiles") << 0;
    QTest::newRow("one profile") << 1;
    QTest::newRow("default profile") << 2;
}

// Reading is what moves a plain key into the keychain, so each fetch method is tried on a fresh
// library. The first read must do the whole move in one row write, the second must find nothing
// left to do.
void tst_AIProfileRepository::readsMoveThePlainKeyOnce()
{
    QFETCH(int, read);
    Library lib;
    // The spaces around the key show whether it is trimmed, the second entry whether the rest of
    // the config survives. The profile is the default one so that fetchDefaultProfile finds it
    // too.
    QVERIFY(lib.insert(
        AIProfileRecord(aiProfile(1, QStringLiteral("API"), {{"apiKey", " sk-1 "}, {"x", "a/b"}}, true))));
    countWrites(lib);
    const AIProfileRepository profiles = repository(lib);
    const auto readOnce = [&]() -> std::optional<AIProfile> {
        // A failed or unexpected list becomes an empty optional, which the caller's QVERIFY
        // catches.
        switch (read) {
        case 0: {
            const auto all = profiles.fetchAllAIProfiles();
            return all && all->size() == 1 ? std::optional<AIProfile>(all->first()) : std::nullopt;
        }
        case 1:
            return profiles.fetchProfile(uuid(1)).value();
        default:
            return profiles.fetchDefaultProfile().value();
        }
    };

    const std::optional<AIProfile> first = readOnce();
    QVERIFY(first);
    const StringDictionary moved{{"apiKeyRef", account(1)}, {"x", "a/b"}};
    QCOMPARE(first->config, moved);
    // Moving the key is not an edit by the user, so the profile keeps its old time.
    QCOMPARE(first->updatedAt, at(0));
    QCOMPARE(writes(lib), 1);
    // The raw row is checked as well, since the returned profile could be right while the stored
    // one still held the key. The JSON is stored with its slash escaped, so "a/b" reads as "a\/b".
    QCOMPARE(lib.texts("SELECT config || ' @ ' || updatedAt FROM ai_profiles"),
             QStringList{QStringLiteral("{\"apiKeyRef\":\"%1\",\"x\":\"a\\/b\"} @ 2026-03-05 14:00:00.000")
                             .arg(account(1))});
    // The key " sk-1 " is stored without its surrounding spaces.
    QCOMPARE(m_keychain.read(AIProfileAPIKeyStore::service(), account(1))->value_or(QString()),
             QStringLiteral("sk-1"));

    // The config now holds a reference and no plain key, so the write count stays at 1.
    const std::optional<AIProfile> second = readOnce();
    QCOMPARE(second, first);
    QCOMPARE(writes(lib), 1);
}

// A key of three spaces counts as no key: nothing goes to the keychain, and the entry is left as
// it is rather than removed.
void tst_AIProfileRepository::blankKeyStaysAndWritesNothing()
{
    Library lib;
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(1, QStringLiteral("API"), {{"apiKey", "   "}}))));
    countWrites(lib);
    const auto all = repository(lib).fetchAllAIProfiles();
    QVERIFY(all);
    QCOMPARE(all->first().config, (StringDictionary{{"apiKey", "   "}}));
    QCOMPARE(writes(lib), 0);
    QCOMPARE(m_keychain.itemCount(), 0);
}

void tst_AIProfileRepository::refusingKeyringLeavesThePlainKey()
{
    Library lib;
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(1, QStringLiteral("API"), {{"apiKey", "sk-1"}}))));
    countWrites(lib);
    const AIProfileRepository profiles = repository(lib);

    // A locked keyring must not make the profile unreadable. The fetch succeeds with the plain key
    // still in the config, the row is not touched, and one error is logged.
    m_keychain.failAllWith(KeychainStatus::keyringLocked);
    LogRecorder log;
    QCOMPARE((*profiles.fetchProfile(uuid(1)))->config, (StringDictionary{{"apiKey", "sk-1"}}));
    QCOMPARE(writes(lib), 0);
    QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Error).size(), 1);

    // The next read tries again.
    m_keychain.failAllWith(std::nullopt);
    // The key is still in the row, so the same repository can move it once the keychain answers
    // again.
    QCOMPARE((*profiles.fetchProfile(uuid(1)))->config, (StringDictionary{{"apiKeyRef", account(1)}}));
    QCOMPARE(writes(lib), 1);
}

void tst_AIProfileRepository::failedRewriteKeepsStoredItems()
{
    Library lib;
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(1, QStringLiteral("A"), {{"apiKey", "sk-1"}}))));
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(2, QStringLiteral("B"), {{"apiKey", "sk-2"}}))));
    // Only B's rewrite is refused, so A's, which comes first by name, has already been made when
    // the error arises.
    QVERIFY(lib.exec("CREATE TRIGGER refuse BEFORE UPDATE ON ai_profiles WHEN new.name = 'B' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const auto all = repository(lib).fetchAllAIProfiles();
    QVERIFY(!all);
    QVERIFY(all.error().isConstraint());
    // One write: the first profile's rewrite went back with the second's.
    QCOMPARE(lib.texts("SELECT config FROM ai_profiles ORDER BY name"),
             (QStringList{"{\"apiKey\":\"sk-1\"}", "{\"apiKey\":\"sk-2\"}"}));
    // The keychain takes no part in the database transaction, so both items stay after the
    // rollback. No key is lost, because the rows still hold the plain ones.
    QCOMPARE(m_keychain.itemCount(), 2);
}

void tst_AIProfileRepository::undecodableConfigReadsEmpty()
{
    Library lib;
    AIProfileRecord record(aiProfile(1, QStringLiteral("API")));
    // Set on the record because aiProfile only takes string values. The text is valid JSON, but 42
    // is not a string, so the config as a whole cannot be decoded.
    record.config = QStringLiteral("{\"apiKey\": 42}");
    QVERIFY(lib.insert(record));
    countWrites(lib);
    LogRecorder log;
    const auto all = repository(lib).fetchAllAIProfiles();
    QVERIFY(all);
    QCOMPARE(all->first().config, StringDictionary{});
    QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Error),
             QStringList{
                 QStringLiteral("Failed to decode ai_profiles.config for record %1: Expected a JSON object "
                                "with string keys and string values.")
                     .arg(UuidText::format(uuid(1)))});
    // The profile reads with an empty config, but the stored text is kept. Writing the empty one
    // back would destroy whatever the row still holds.
    QCOMPARE(writes(lib), 0);
}

void tst_AIProfileRepository::orderAndDefault()
{
    Library lib;
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(1, QStringLiteral("gamma")))));
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(2, QStringLiteral("alpha")))));
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(3, QStringLiteral("Beta")))));
    const AIProfileRepository profiles = repository(lib);
    const auto all = profiles.fetchAllAIProfiles();
    QVERIFY(all);
    QStringList names;
    for (const AIProfile &p : *all)
        names.append(p.name);
    // By plain byte order "Beta" would come before "alpha", so this list also shows that case is
    // ignored.
    QCOMPARE(names, (QStringList{"alpha", "Beta", "gamma"}));
    const auto noDefault = profiles.fetchDefaultProfile();
    QVERIFY(noDefault);
    // Having no default profile, or no profile with the given id, is a successful result holding
    // an empty optional, not an error.
    QVERIFY(!*noDefault);
    QVERIFY(!*profiles.fetchProfile(uuid(9)));
}

void tst_AIProfileRepository::saveProfile()
{
    Library lib;
    // Already the default, so saving another default profile below leaves two of them flagged.
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(2, QStringLiteral("Other"), {}, true))));
    const AIProfileRepository profiles = repository(lib);
    // Compared with the time the save stamps, with a millisecond of slack. The profile goes in
    // with at(0), so the check tells the two apart only while the clock is past that time.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    QVERIFY(profiles.saveProfile(aiProfile(1, QStringLiteral("New"), {{"apiKey", "sk-new"}}, true)));
    const auto stored = *profiles.fetchProfile(uuid(1));
    QVERIFY(stored);
    QCOMPARE(stored->config, (StringDictionary{{"apiKeyRef", account(1)}}));
    QVERIFY(stored->updatedAt >= before);
    QCOMPARE(lib.integer("SELECT COUNT(*) FROM ai_profiles WHERE config LIKE '%sk-new%'"), 0);
    // Other profiles keep their default flag.
    QCOMPARE(lib.integer("SELECT COUNT(*) FROM ai_profiles WHERE isDefault = 1"), 2);

    // A refusing keyring: the profile is saved with its plain key, to be moved on a later read.
    m_keychain.failAllWith(KeychainStatus::noSecretService);
    QVERIFY(profiles.saveProfile(aiProfile(3, QStringLiteral("Plain"), {{"apiKey", "sk-3"}})));
    // Read with SQL, because a fetch through the repository would itself try to move the key.
    QCOMPARE(lib.texts("SELECT config FROM ai_profiles WHERE id = ?", {UuidText::format(uuid(3))}),
             QStringList{"{\"apiKey\":\"sk-3\"}"});
}

void tst_AIProfileRepository::makeDefaultProfile()
{
    Library lib;
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(1, QStringLiteral("A"), {}, true))));
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(2, QStringLiteral("B")))));
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(3, QStringLiteral("C")))));
    const AIProfileRepository profiles = repository(lib);
    // One text per profile, such as "A1 2026-03-05 14:00:00.000": name, default flag and time, so
    // a change of either value shows.
    const auto flags = [&] {
        return lib.texts("SELECT name || isDefault || ' ' || updatedAt FROM ai_profiles ORDER BY name");
    };

    // An unknown id changes nothing: the library keeps its default.
    QVERIFY(profiles.makeDefaultProfile(uuid(9)));
    const QString stamp = QStringLiteral(" 2026-03-05 14:00:00.000");
    QCOMPARE(flags(), (QStringList{"A1" + stamp, "B0" + stamp, "C0" + stamp}));

    QVERIFY(profiles.makeDefaultProfile(uuid(2)));
    const QStringList after = flags();
    // The old default loses its flag but keeps its time. Only the profile that becomes the default
    // is stamped.
    QCOMPARE(after.value(0), "A0" + stamp);
    QVERIFY(after.value(1).startsWith(QStringLiteral("B1 ")) && after.value(1) != "B1" + stamp);
    QCOMPARE(after.value(2), "C0" + stamp);
    QCOMPARE((*profiles.fetchDefaultProfile())->id, uuid(2));
}

void tst_AIProfileRepository::deleteProfileMovesPromptsToDefault()
{
    Library lib;
    QVERIFY(lib.insert(ProjectRecord(project(1, QStringLiteral("Work"), true))));
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(2, QStringLiteral("Doomed")))));
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(3, QStringLiteral("Default"), {}, true))));
    // Prompts 10, 11 and 12 use the profile to be deleted and 13 the default one, so the impact
    // counts 3.
    for (int n = 10; n < 14; ++n) {
        Prompt value = prompt(n, uuid(1), QStringLiteral("P"), QStringLiteral("p%1").arg(n));
        value.defaultAIProfileID = uuid(n < 13 ? 2 : 3);
        QVERIFY(lib.insert(PromptRecord(value)));
    }
    QVERIFY(m_keychain.save(QStringLiteral("k"), AIProfileAPIKeyStore::service(), account(2), true));
    const AIProfileRepository profiles = repository(lib);

    const auto impact = profiles.deletionImpact(uuid(2));
    QVERIFY(impact);
    QCOMPARE(impact->assignedPromptCount, 3);
    QVERIFY(impact->defaultProfile);
    QCOMPARE(impact->defaultProfile->id, uuid(3));

    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    QVERIFY(profiles.deleteProfile(uuid(2)));
    // The three moved prompts and number 13, which was there before, make 4.
    QCOMPARE(
        lib.integer("SELECT COUNT(*) FROM prompts WHERE defaultAIProfileID = ?", {UuidText::format(uuid(3))}),
        4);
    // Only the moved prompts are stamped. Number 13 keeps at(0), which is earlier than the time
    // taken before the deletion.
    QCOMPARE(lib.integer("SELECT COUNT(*) FROM prompts WHERE updatedAt >= ?", {before}), 3);
    QCOMPARE(lib.integer("SELECT COUNT(*) FROM ai_profiles"), 1);
    QVERIFY(!*m_keychain.read(AIProfileAPIKeyStore::service(), account(2)));

    // An unknown id changes no row and still asks the keyring to delete its item.
    QVERIFY(m_keychain.save(QStringLiteral("k"), AIProfileAPIKeyStore::service(), account(7), true));
    QVERIFY(profiles.deleteProfile(uuid(7)));
    QVERIFY(!*m_keychain.read(AIProfileAPIKeyStore::service(), account(7)));
    QCOMPARE(lib.integer("SELECT COUNT(*) FROM ai_profiles"), 1);
}

void tst_AIProfileRepository::deleteDefaultProfileLeavesPromptsWithout()
{
    Library lib;
    QVERIFY(lib.insert(ProjectRecord(project(1, QStringLiteral("Work"), true))));
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(2, QStringLiteral("Default"), {}, true))));
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(3, QStringLiteral("Other")))));
    Prompt value = prompt(10, uuid(1), QStringLiteral("P"), QStringLiteral("p"));
    value.defaultAIProfileID = uuid(2);
    QVERIFY(lib.insert(PromptRecord(value)));
    const AIProfileRepository profiles = repository(lib);

    const auto impact = profiles.deletionImpact(uuid(2));
    // One prompt is assigned, and no default profile is reported, since the one being deleted
    // cannot take over its own prompts.
    QCOMPARE(*impact, (AIProfileRepository::DeletionImpact{1, std::nullopt}));
    QVERIFY(profiles.deleteProfile(uuid(2)));
    // The ifnull turns a missing profile into the text NULL, which the list can be compared with.
    QCOMPARE(lib.texts("SELECT ifnull(defaultAIProfileID, 'NULL') FROM prompts"), QStringList{"NULL"});
    // No profile becomes the default by itself.
    QCOMPARE(lib.integer("SELECT COUNT(*) FROM ai_profiles WHERE isDefault = 1"), 0);
}

void tst_AIProfileRepository::keyIsDeletedOnlyAfterCommit()
{
    Library lib;
    QVERIFY(lib.insert(AIProfileRecord(aiProfile(2, QStringLiteral("Kept")))));
    QVERIFY(m_keychain.save(QStringLiteral("k"), AIProfileAPIKeyStore::service(), account(2), true));
    // Makes the DELETE fail inside the repository's write, so the deletion never commits.
    QVERIFY(lib.exec(
        "CREATE TRIGGER refuse BEFORE DELETE ON ai_profiles BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QVERIFY(!repository(lib).deleteProfile(uuid(2)));
    // A keychain removal cannot be rolled back. Done before the commit, it would leave the
    // surviving profile without its key.
    QCOMPARE(m_keychain.read(AIProfileAPIKeyStore::service(), account(2))->value_or(QString()),
             QStringLiteral("k"));
    QCOMPARE(lib.integer("SELECT COUNT(*) FROM ai_profiles"), 1);
}

// The same move on an encrypted file, opened with DatabasePool directly instead of the Library
// fixture, so the test has to migrate the schema itself. The inner scope releases the repository
// and the first pool before the file is opened again, so the reference is read back from the file.
void tst_AIProfileRepository::keyedLibrary()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("keyed.sqlite"));
    {
        auto pool = DatabasePool::open(path, QStringLiteral("correct horse battery staple"));
        QVERIFY2(pool, why(pool));
        QVERIFY(AppDatabase::migrator().migrate(**pool));
        auto inserted = (*pool)->write([](DatabaseConnection &db) {
            return RecordOperations::insert(
                db, AIProfileRecord(aiProfile(1, QStringLiteral("API"), {{"apiKey", "sk-k"}})));
        });
        QVERIFY(inserted);
        const AIProfileRepository profiles(*pool, std::make_shared<AIProfileAPIKeyStore>(m_keychain));
        QCOMPARE((*profiles.fetchProfile(uuid(1)))->config, (StringDictionary{{"apiKeyRef", account(1)}}));
    }
    auto reopened = DatabasePool::open(path, QStringLiteral("correct horse battery staple"));
    QVERIFY(reopened);
    const auto config = (*reopened)->read([](DatabaseConnection &db) {
        return db.fetchText(QStringLiteral("SELECT config FROM ai_profiles"));
    });
    QCOMPARE(config->value_or(QString()), QStringLiteral("{\"apiKeyRef\":\"%1\"}").arg(account(1)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A plaintext SQLite database begins with this text. Under a passphrase the header is
    // encrypted too, so finding it would mean the file was written without the key.
    QVERIFY(!file.readAll().startsWith("SQLite format 3"));
}

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(tst_AIProfileRepository)
#include "tst_AIProfileRepository.moc"
