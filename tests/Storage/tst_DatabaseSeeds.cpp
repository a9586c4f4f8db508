// Seeding a library: the default project, the prompt catalogue once per version, the built-in
// snippets, and the unique codes that seeds and migrations derive.
#include "Models/PromptChainCode.h"
#include "Models/PromptColorToken.h"
#include "SchemaTestSupport.h"
#include "Storage/BootstrapPromptSeed.h"
#include "Storage/DatabaseSeeds.h"
#include "Storage/UniqueCode.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"
#include "support/TestDataFolder.h"

#include <QFile>
#include <QSet>

using namespace SchemaTestSupport;

namespace {

// Must equal the version that seedDatabase records under promptSeedCatalogVersion. The tests
// compare the stored value with it, so the two have to change together.
const QString version = QStringLiteral("2026-04-25-simple-prompts-v1");
// Timestamp for rows the tests insert themselves. It has 23 characters, the same length that
// aNewLibraryGetsItsSeeds expects of a seeded createdAt.
const QString now = QStringLiteral("2026-04-25 13:05:09.042");

// Decodes the catalogue compiled into the resources, so expectations follow its content instead of
// repeating it. A resource that cannot be opened or decoded gives an empty list;
// theShippedCatalogueIsUsable turns that into a failure by asking for at least three seeds.
QList<BootstrapPromptSeed> shippedCatalogue()
{
    QFile file(QStringLiteral(":/seed-prompts.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return BootstrapPromptSeed::decodeCatalogue(file.readAll()).value_or(QList<BootstrapPromptSeed>());
}

} // namespace

// Each test that needs a database opens a new file in m_folder, migrates it and seeds it through
// seed(), then reads the tables back with plain SQL. No rows pass from one test to another; the
// folder and the file counter are what they share.
class tst_DatabaseSeeds : public QObject {
    Q_OBJECT

    TestDataFolder m_folder;
    // Shared by database and catalogue file names and raised before use, so the first file gets 1.
    // Qt Test runs the test functions on one object, so the number keeps rising and no test or
    // data row reopens an earlier file.
    int m_fileCounter = 0;

    // Returns a pool on a migrated library that has not been seeded yet. It stops with qFatal
    // because QVERIFY leaves through a bare return, which a function with a result cannot use.
    std::shared_ptr<DatabasePool> migratedPool()
    {
        auto pool = openPool(m_folder.filePath(QStringLiteral("seeds-%1.sqlite").arg(++m_fileCounter)));
        if (!migrate(*pool))
            qFatal("migration failed");
        return pool;
    }

    // Runs the seeding inside one pool write and hands its error back to the caller. An empty
    // catalogue path selects the call without a path, so an empty path cannot itself be tested
    // through this helper.
    static Expected<void, DatabaseError> seed(DatabasePool &pool, const QString &catalogue = QString())
    {
        return pool.write([&](DatabaseConnection &db) {
            return catalogue.isEmpty() ? seedDatabase(db) : seedDatabase(db, catalogue);
        });
    }

    // Writes the bytes to a new file and returns its path. A short write counts as failure, and
    // the QFile closes on return, so the data is flushed before any seeding opens the path.
    QString catalogueFile(const QByteArray &json)
    {
        const QString path = m_folder.filePath(QStringLiteral("catalogue-%1.json").arg(++m_fileCounter));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
            qFatal("cannot write catalogue");
        return path;
    }

    // Builds one complete catalogue entry. The name goes in unescaped, so it must not contain
    // quotes or backslashes, and extra lands directly after the last value, so it has to start
    // with a comma.
    static QByteArray seedJson(const char *name, const char *extra = "")
    {
        return QByteArray("{\"name\": \"") + name +
               "\", \"description\": \"d\", \"promptText\": \"t\", \"iconEmoji\": \"x\", \"colorToken\": "
               "\"purple\", "
               "\"isPinned\": false, \"requiresInput\": true" +
               extra + "}";
    }

    // Adds up the rows of the four seeded tables. Counts are never negative, so a sum of 0 means
    // that each table is empty.
    static qint64 rowCount(DatabasePool &pool)
    {
        return integer(
            pool, QStringLiteral("SELECT (SELECT COUNT(*) FROM projects) + (SELECT COUNT(*) FROM prompts) + "
                                 "(SELECT COUNT(*) FROM snippets) + (SELECT COUNT(*) FROM app_metadata)"));
    }

private Q_SLOTS:
    void theShippedCatalogueIsUsable()
    {
        const QList<BootstrapPromptSeed> seeds = shippedCatalogue();
        QVERIFY(seeds.size() >= 3);
        QSet<QString> slugs;
        for (const BootstrapPromptSeed &seed : seeds) {
            QVERIFY(!seed.promptText.isEmpty());
            QVERIFY(fromRawValue<PromptColorToken>(seed.colorToken).has_value());
            slugs.insert(PromptChainCode::slug(seed.name));
        }
        // The set drops duplicates, so two names with the same slug would make it smaller than the
        // list. Seeding would then have to number one of the codes, and the plain slugs expected
        // in aNewLibraryGetsItsSeeds would no longer match.
        QCOMPARE(slugs.size(), seeds.size());
    }

    void aNewLibraryGetsItsSeeds()
    {
        auto pool = migratedPool();
        auto seeded = seed(*pool);
        QVERIFY2(seeded, why(seeded));

        // Joining the columns lets one string comparison cover the whole row. In SQL, || with a
        // NULL operand gives NULL, so artifactFolderPath needs ifnull or the entire line would be
        // lost.
        const QStringList projects = texts(
            *pool, QStringLiteral(
                       "SELECT name || '|' || description || '|' || iconEmoji || '|' || colorToken || '|' || "
                       "ifnull(artifactFolderPath, 'NULL') || '|' || isDefault || '|' || length(createdAt) "
                       "FROM projects"));
        QCOMPARE(projects, QStringList{QStringLiteral("Default||\U0001F4C1|blue|NULL|1|23")});
        const QString projectID = texts(*pool, QStringLiteral("SELECT id FROM projects")).value(0);
        QVERIFY(UuidText::parse(projectID));

        const QList<BootstrapPromptSeed> catalogue = shippedCatalogue();
        QStringList expected;
        for (const BootstrapPromptSeed &s : catalogue) {
            // QString::number turns the flags into 1 or 0, the same text SQLite produces when it
            // joins the stored integers.
            expected.append(QStringList{s.name, PromptChainCode::slug(s.name), s.description, s.promptText,
                                        s.iconEmoji, s.colorToken, QString::number(s.isPinned),
                                        QString::number(s.requiresInput)}
                                .join(QLatin1Char('|')));
        }
        // The query below returns rows by name, while the catalogue has an order of its own. Each
        // line starts with the name, so sorting the lines brings both sides into step.
        expected.sort();
        QCOMPARE(
            texts(*pool,
                  QStringLiteral("SELECT name || '|' || chainCode || '|' || description || '|' || promptText "
                                 "|| '|' || iconEmoji || '|' || colorToken || '|' || isPinned || '|' || "
                                 "requiresInput FROM prompts ORDER BY name")),
            expected);
        // DISTINCT folds equal rows into one, so a single expected line proves that every seeded
        // prompt has these values. One prompt in another project, or with a differing default,
        // would add a second line.
        QCOMPARE(
            texts(*pool,
                  QStringLiteral(
                      "SELECT DISTINCT projectID || ' ' || (chainCodeKey = chainCode) || ' ' || "
                      "isCodeLocked || ' ' || aiProfileMode || ' ' || outputFileConflictPolicy || "
                      "' ' || runOncePerFile || ' ' || ifnull(defaultAIProfileID, 'NULL') FROM prompts")),
            QStringList{projectID + QStringLiteral(" 1 0 fixed skip 0 NULL")});
        QCOMPARE(texts(*pool, QStringLiteral("SELECT key || '=' || value FROM app_metadata")),
                 QStringList{QStringLiteral("promptSeedCatalogVersion=") + version});
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM snippets WHERE isBuiltIn = 1")),
                 qint64(4));
    }

    void builtInSnippetsAreExact()
    {
        const QList<Snippet> &snippets = builtInSnippets();
        QCOMPARE(&builtInSnippets(), &snippets); // made once per process
        QCOMPARE(snippets.size(), 4);
        const QStringList identifiers = {"professional-writing-tone", "personal-writing-tone",
                                         "startup-feedback-tollbridge-style",
                                         "think-deeply-research-and-clarify"};
        const QStringList descriptions = {
            "Professional, concise, polished business communication guidance",
            "personal, friendly, concise, not polished",
            "Direct startup/product feedback inspired by Tollbridge style writing",
            "Encourages deeper analysis, clarification, and edge case thinking"};
        const QStringList contents = {
            "Write in a professional, concise, confident tone.\n\nAvoid filler, repetition, and unnecessary "
            "buzzwords.\n\nBe direct and clear while remaining warm and respectful.\n\nUse short paragraphs "
            "and "
            "prioritize readability.\n\nDo not sound overly corporate or robotic.",
            "Write in a personal and friendly tone.\n\nAvoid filler, repetition, and unnecessary "
            "buzzwords.\n\nBe "
            "direct but warm and respectful.\n\nprioritize readability and simplicity.\n\nDo not sound "
            "corporate, "
            "business like or robotic.",
            "Give candid startup-style feedback.\n\nFocus on:\n- whether the idea solves a real problem\n- "
            "whether "
            "users would truly care\n- whether the product is differentiated\n- what feels artificial, "
            "forced, or "
            "unnecessary\n- what could make the product more useful or more focused\n- what would Tollbridge "
            "think "
            "about this?\n\nBe honest and direct.\n\nPrefer clarity over politeness.",
            "Think deeply before answering.\n\nConsider edge cases, tradeoffs, scalability concerns, "
            "maintainability, "
            "UX implications, and failure modes.\n\nDo not jump to the first obvious answer.\n\nPrefer "
            "thoughtful, "
            "well-reasoned responses over shallow completeness.",
        };
        // The size check above has to pass first, because at() must not be called past the end of
        // the list.
        for (int i = 0; i < 4; ++i) {
            const Snippet &s = snippets.at(i);
            QCOMPARE(s.identifier, identifiers.at(i));
            QCOMPARE(s.title, identifiers.at(i));
            QCOMPARE(s.description, descriptions.at(i));
            QCOMPARE(s.content, contents.at(i));
            QVERIFY(s.isBuiltIn);
            QVERIFY(!s.isCodeLocked);
            QVERIFY(s.createdAt.isValid() && s.updatedAt.isValid());
        }
        // The stored rows are these snippets.
        auto pool = migratedPool();
        QVERIFY(seed(*pool));
        // In a freshly seeded table the rowid order is the order of insertion, so this also checks
        // that the snippets are stored in list order.
        QCOMPARE(texts(*pool, QStringLiteral("SELECT content FROM snippets ORDER BY rowid")), contents);
        QCOMPARE(texts(*pool, QStringLiteral("SELECT id FROM snippets ORDER BY rowid")).value(0),
                 UuidText::format(snippets.first().id));
    }

    void seedingAgainAddsNothing()
    {
        auto pool = migratedPool();
        QVERIFY(seed(*pool));
        // Ids are compared rather than counts, so a row that was deleted and inserted again under
        // a new id would also be noticed.
        const QStringList before =
            texts(*pool, QStringLiteral("SELECT id FROM projects UNION ALL SELECT id FROM prompts "
                                        "UNION ALL SELECT id FROM snippets"));
        QVERIFY(seed(*pool));
        QCOMPARE(
            texts(*pool, QStringLiteral("SELECT id FROM projects UNION ALL SELECT id FROM prompts UNION ALL "
                                        "SELECT id FROM snippets")),
            before);
    }

    void builtInSnippetsComeBackButEditedOnesStay()
    {
        auto pool = migratedPool();
        QVERIFY(seed(*pool));
        QVERIFY(
            exec(*pool, QStringLiteral("DELETE FROM snippets WHERE identifier = 'personal-writing-tone'")));
        // Only the case of the identifier changes, and the row can still be found by its
        // lower-case key afterwards. Seeding therefore has to recognise it as the built-in one
        // despite the new title, content and spelling.
        QVERIFY(exec(
            *pool,
            QStringLiteral("UPDATE snippets SET title = 'Mine', content = 'edited', identifier = "
                           "'Professional-Writing-Tone' WHERE identifierKey = 'professional-writing-tone'")));
        QVERIFY(seed(*pool));
        // One of the four rows was deleted and one edited, so three remain and one comes back. A
        // fifth row would mean that the edited snippet had been added a second time.
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM snippets")), qint64(4));
        QCOMPARE(
            texts(*pool, QStringLiteral("SELECT title || ' ' || content FROM snippets WHERE identifierKey = "
                                        "'professional-writing-tone'")),
            QStringList{"Mine edited"});
        QCOMPARE(
            integer(*pool, QStringLiteral(
                               "SELECT COUNT(*) FROM snippets WHERE identifier = 'personal-writing-tone'")),
            qint64(1));
    }

    // A project flagged as default whose id does not parse as a UUID cannot receive the seeds. It
    // keeps its row and its flag, a second default project is made beside it, and no prompt is
    // attached to the old one.
    void aDefaultProjectWithoutUsableIdGetsAnother()
    {
        auto pool = migratedPool();
        QVERIFY(exec(*pool,
                     QStringLiteral("INSERT INTO projects (id, name, isDefault, createdAt, updatedAt) VALUES "
                                    "('not-an-id', 'Old', 1, ?, ?)"),
                     {now, now}));
        QVERIFY(seed(*pool));
        QCOMPARE(texts(*pool, QStringLiteral("SELECT name FROM projects WHERE isDefault = 1 ORDER BY rowid")),
                 (QStringList{"Old", "Default"}));
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM prompts WHERE projectID = 'not-an-id'")),
                 qint64(0));
    }

    void existingNamesAndCodesAreRespected()
    {
        // A prompt named exactly like a seed keeps that seed out; one named in other case does not. A prompt
        // holding a seed's slug as its code no longer makes the seeding fail: the seed takes the next code.
        auto pool = migratedPool();
        QVERIFY(seed(*pool, catalogueFile("[]"))); // default project only
        const QString projectID = texts(*pool, QStringLiteral("SELECT id FROM projects")).value(0);
        // The seeding above recorded the catalogue version even though its catalogue was empty.
        // Without removing that record, the next seeding would take the prompts as already done
        // and skip the new catalogue.
        QVERIFY(exec(*pool, QStringLiteral("DELETE FROM app_metadata")));
        // Alpha holds a seed's exact name under an unrelated code, while BETA differs from the
        // seed's name in case but already holds its slug, beta.
        const std::pair<const char *, const char *> existing[] = {{"Alpha", "mine"}, {"BETA", "beta"}};
        for (const auto &[name, code] : existing) {
            QVERIFY(exec(
                *pool,
                QStringLiteral("INSERT INTO prompts (id, projectID, name, chainCode, chainCodeKey, "
                               "aiProfileMode, createdAt, updatedAt) VALUES (?, ?, ?, ?, ?, 'fixed', ?, ?)"),
                {UuidText::format(UuidText::generate()), projectID, QString::fromLatin1(name),
                 QString::fromLatin1(code), QString::fromLatin1(code), now, now}));
        }
        const QString catalogue =
            catalogueFile("[" + seedJson("Alpha") + "," + seedJson("Beta") + "," + seedJson("Beta!") + "]");
        auto seeded = seed(*pool, catalogue);
        QVERIFY2(seeded, why(seeded));
        // Alpha appears once, with its own code. Beta finds beta taken and gets beta-2; Beta! has
        // the same slug and finds both taken, so it gets beta-3, which shows that codes given out
        // during the run count as used. The seeds say purple in their JSON, yet the expected
        // colour is blue, as in the rows inserted without one.
        QCOMPARE(
            texts(*pool, QStringLiteral("SELECT name || ' ' || chainCode || ' ' || colorToken FROM prompts "
                                        "ORDER BY rowid")),
            (QStringList{"Alpha mine blue", "BETA beta blue", "Beta beta-2 blue", "Beta! beta-3 blue"}));
    }

    void aNewCatalogueVersionAddsWhatIsMissing()
    {
        auto pool = migratedPool();
        QVERIFY(seed(*pool));
        const QList<BootstrapPromptSeed> catalogue = shippedCatalogue();
        // first() needs a non-empty list, so this test depends on the shipped catalogue being
        // readable.
        QVERIFY(exec(*pool, QStringLiteral("DELETE FROM prompts WHERE name = ?"), {catalogue.first().name}));
        // A stored version that differs from the current one makes the seeding go through the
        // catalogue again. The count below then equals the catalogue size only if the deleted
        // prompt returns and the ones still present are not doubled.
        QVERIFY(exec(*pool, QStringLiteral("UPDATE app_metadata SET value = 'older'")));
        QVERIFY(seed(*pool));
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM prompts")), qint64(catalogue.size()));
        QCOMPARE(texts(*pool, QStringLiteral("SELECT key || '=' || value FROM app_metadata")),
                 QStringList{QStringLiteral("promptSeedCatalogVersion=") + version});
    }

    void aCatalogueThatCannotBeReadAddsNoPromptButIsRecorded_data()
    {
        QTest::addColumn<QByteArray>("json");
        // The first entry is complete, yet no prompt is expected: one bad entry rejects the whole
        // catalogue, not just itself.
        QTest::newRow("entry without isPinned")
            << QByteArray("[" + seedJson("Fine") +
                          ", {\"name\": \"N\", \"description\": \"d\", \"promptText\": \"t\", "
                          "\"iconEmoji\": \"x\", \"colorToken\": \"blue\", \"requiresInput\": true}]");
        QTest::newRow("wrong type") << QByteArray("[" + seedJson("Fine", ", \"outputFilePath\": 3") + "]");
        QTest::newRow("not json") << QByteArray("[{");
        QTest::newRow("not an array") << QByteArray("{}");
        QTest::newRow("empty") << QByteArray("[]");
        // A default-constructed QByteArray is null, which the test takes as the sign to use a path
        // where no file was written. The other rows are non-null and do get a file.
        QTest::newRow("missing file") << QByteArray();
    }
    void aCatalogueThatCannotBeReadAddsNoPromptButIsRecorded()
    {
        QFETCH(QByteArray, json);
        auto pool = migratedPool();
        const QString path =
            json.isNull() ? m_folder.filePath(QStringLiteral("absent.json")) : catalogueFile(json);
        QVERIFY(seed(*pool, path));
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM prompts")), qint64(0));
        // The version is recorded even when nothing could be read, so the same catalogue is not
        // tried again at the next seeding. The seeding as a whole still succeeds and goes on to
        // add the snippets.
        QCOMPARE(texts(*pool, QStringLiteral(
                                  "SELECT value FROM app_metadata WHERE key = 'promptSeedCatalogVersion'")),
                 QStringList{version});
        QCOMPARE(integer(*pool, QStringLiteral("SELECT COUNT(*) FROM snippets")), qint64(4));
    }

    void optionalOutputPathIsRead()
    {
        // An unknown key is ignored and a null path reads as no path. A path of the wrong type is
        // different: the number 3 in the data rows above makes the catalogue unreadable.
        auto seeds = BootstrapPromptSeed::decodeCatalogue(
            "[" + seedJson("A", ", \"outputFilePath\": \"/tmp/out.md\", \"unknown\": 1") + "," +
            seedJson("B", ", \"outputFilePath\": null") + "]");
        QVERIFY(seeds);
        QCOMPARE(seeds->at(0).outputFilePath, std::optional<QString>(QStringLiteral("/tmp/out.md")));
        QCOMPARE(seeds->at(1).outputFilePath, std::optional<QString>());
    }

    void aFailingSeedWriteLeavesNothing()
    {
        auto pool = migratedPool();
        // The trigger refuses the last of the four built-in snippets, so earlier inserts have
        // already happened in the same write when the error comes. The row count of 0 at the end
        // holds only if all of them are rolled back.
        QVERIFY(exec(*pool, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON snippets "
                                           "WHEN NEW.identifier = 'think-deeply-research-and-clarify' "
                                           "BEGIN SELECT RAISE(ABORT, 'disk says no'); END")));
        auto seeded = seed(*pool);
        QVERIFY(!seeded);
        QVERIFY(seeded.error().message.contains(QLatin1String("disk says no")));
        QCOMPARE(rowCount(*pool), qint64(0));
    }

    void uniqueCodesTakeTheFirstFreeVariant_data()
    {
        const QString long64 = QString(64, QLatin1Char('a'));
        const QString dashAt62 = QString(61, QLatin1Char('b')) + QStringLiteral("-cc");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("used");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << " Notes " << QStringList() << "notes";
        QTest::newRow("taken twice") << " Notes " << QStringList{"notes", "notes-2"} << "notes-3";
        QTest::newRow("invalid") << "" << QStringList() << "untitled-prompt";
        QTest::newRow("invalid and taken") << "A" << QStringList{"untitled-prompt"} << "untitled-prompt-2";
        // A code may have at most 64 characters. The suffix -2 takes two of them, so the base is
        // cut to 62.
        QTest::newRow("64 characters")
            << long64 << QStringList{long64} << QString(62, QLatin1Char('a')) + "-2";
        // The base is 61 letters plus -cc, 64 in all. Cutting it to 62 leaves a dash at the end,
        // which is dropped before -2 is added, so the result has 63 characters and no double dash.
        QTest::newRow("cut ends in a dash")
            << dashAt62 << QStringList{dashAt62} << QString(61, QLatin1Char('b')) + "-2";
        // The base and its variants 2 to 10 are taken, so 11 is the first free number. Its suffix
        // has three characters, which leaves 61 for the base. The taken codes come from
        // numberedCode itself, so they are cut the same way as the candidates.
        QTest::newRow("long suffix") << long64 << (QStringList{long64} << [&] {
            QStringList more;
            for (int n = 2; n <= 10; ++n)
                more.append(numberedCode(long64, n));
            return more;
        }()) << QString(61, QLatin1Char('a')) + "-11";
    }
    void numberedCodesCutWholeCharacters()
    {
        // 64 characters, each an "e" with a combining accent (two UTF-16 units).
        QString accented;
        for (int i = 0; i < 64; ++i)
            accented += QStringLiteral("e\u0301");
        // The suffix -12 takes three of the 64 places, so 61 accented letters stay. Counting
        // UTF-16 units instead would see 128 in the base and could part a letter from its accent.
        const QString code = numberedCode(accented, 12);
        QCOMPARE(code, UnicodeText::graphemePrefix(accented, 61) + QStringLiteral("-12"));
        QCOMPARE(UnicodeText::graphemeCount(code), 64);
        QCOMPARE(numberedCode(QStringLiteral("short"), 2), QStringLiteral("short-2"));
    }

    void uniqueCodesTakeTheFirstFreeVariant()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, used);
        QFETCH(QString, expected);
        QSet<QString> set(used.cbegin(), used.cend());
        const QString code = uniqueUntitledCode(base, set);
        QCOMPARE(code, expected);
        // The chosen code is added to the caller's set, so a further call with the same set cannot
        // return it again. That is why the set here is not const.
        QVERIFY(set.contains(code));
        QVERIFY(UnicodeText::graphemeCount(code) <= 64);
        // validationMessage returns no value for a valid code. When the normalized base is valid,
        // cutting and numbering must keep it valid; bases that were invalid to begin with skip
        // this check.
        if (!PromptChainCode::validationMessage(PromptChainCode::normalized(base)))
            QCOMPARE(PromptChainCode::validationMessage(code), std::optional<QString>());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_DatabaseSeeds)
#include "tst_DatabaseSeeds.moc"
