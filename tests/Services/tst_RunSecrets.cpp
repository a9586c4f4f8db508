// Keys a user wrote into a profile, a prompt or an input, a key the tool was given from the app's
// own environment and keys the tool printed must not leave a run in clear: not in any column of the
// stored runs, the run-history CSV, a project package, the log or the output file. Runs go through
// the real service and the real claude adapter on a fake tool, over a real encrypted library.
#include "Backends/AIBackendRegistry.h"
#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Backends/ScratchLogin.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Services/Packages/ZipArchiveReader.h"
#include "Services/Settings/SettingsService.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/PromptRepository.h"
#include "Storage/RunRepository.h"
#include "Utilities/SystemLog.h"
#include "Utilities/UuidText.h"
#include "support/InMemoryKeychainStore.h"
#include "support/InMemorySettingsStore.h"
#include "support/ManualClock.h"
#include "support/RecordingFailureNotifier.h"
#include "support/RecordingTriggerSounds.h"
#include "support/ScriptedRunPrompter.h"
#include "support/SeededLibrary.h"
#include "support/TestDataFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

// Each planted key with where it was planted; every one is searched for in every place.
struct PlantedKey {
    const char *where;
    QString key;
};

const QString flagKey = QStringLiteral("sk-ant-api03-Fl4gK3yAbCdEfGh0123");
const QString systemPromptKey = QStringLiteral("sk-ant-api03-SyStEmPr0mptK3y456");
const QString descriptionKey = QStringLiteral("xai-Ab3dEf6hIj9kLmN0pQrStUvWxYz1234");
// No service's shape: only known as the value of the variable the profile names.
const QString gatewayKey = QStringLiteral("gw-7Qm2Xr9Lp4Tz8Kc1Vb6");
const QString promptKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYzz81");
const QString inputKey = QStringLiteral("jk-0a9b8c7d6e5f4a3b");
const QString groqKey = QStringLiteral("gsk_4f8Kq2ZxW9vLmN3pR7sT1uYbCdEfGhIj0kL5");
const QString perplexityKey = QStringLiteral("pplx-0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d");
const QString mistralKey = QStringLiteral("q8Wm2Lr5Tz9Xc4Vb7Nn");
const QString passwordKey = QStringLiteral("correct-horse-42");
const QString queryKey = QStringLiteral("Qk9x7Lm2Pz3");
const QString urlPassword = QStringLiteral("Up4ss-w0rd-x");
const QString basicPassword = QStringLiteral("B4sic-secret-pass");
const QString headerKey = QStringLiteral("hk5f0c2e9a7b1d8c");
const QString pathToken = QStringLiteral("Pa7hT0ken9x");

QList<PlantedKey> profileKeys()
{
    return {{"profile's extra flags", flagKey},
            {"profile's system prompt", systemPromptKey},
            {"profile's description", descriptionKey}};
}

QList<PlantedKey> allKeys()
{
    return profileKeys() +
           QList<PlantedKey>{{"inherited key variable", gatewayKey},
                             {".env line in the prompt", promptKey},
                             {"JSON in a text input", inputKey},
                             {"Groq key printed", groqKey},
                             {"Perplexity key printed", perplexityKey},
                             {".env line printed", mistralKey},
                             {"JSON password printed", passwordKey},
                             {"query key printed", queryKey},
                             {"URL password printed", urlPassword},
                             {"Basic authentication printed",
                              QString::fromLatin1(("alice:" + basicPassword.toLatin1()).toBase64())},
                             {"API key header printed", headerKey},
                             {"token in the output path", pathToken}};
}

// What the tool answers: a key of each shape, and the value of the key variable it was given.
QByteArray toolAnswer()
{
    const QString text =
        QStringLiteral("Groq %1\nPerplexity %2\nMISTRAL_API_KEY=%3\n{\"password\": \"%4\"}\n"
                       "GET https://maps.example.invalid/api?q=x&key=%5\n"
                       "clone https://deploy:%6@git.example.invalid/r.git\nAuthorization: Basic %7\n"
                       "x-api-key: %8\nthe gateway said GATEWAY")
            .arg(groqKey, perplexityKey, mistralKey, passwordKey, queryKey, urlPassword,
                 QString::fromLatin1(("alice:" + basicPassword.toLatin1()).toBase64()), headerKey);
    QByteArray escaped = text.toUtf8();
    escaped.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
    return "{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,\"result\":\"" + escaped +
           "\",\"session_id\":\"s-1\"}\n";
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll()
                                          : QByteArray("<cannot read ") + path.toUtf8() + '>';
}

// The archive's bytes and every entry's unpacked bytes.
QByteArray packageBytes(const QString &path)
{
    QByteArray bytes = readAll(path);
    auto reader = ZipArchiveReader::open(path);
    if (!reader)
        return bytes + "<not an archive>";
    const auto entries = reader->entries();
    for (const ZipEntry &entry : *entries) {
        (void)reader->read(entry.index, entry.size, [&](QByteArrayView piece) {
            bytes.append(piece);
            return true;
        });
    }
    return bytes;
}

} // namespace

class tst_RunSecrets : public QObject {
    Q_OBJECT

    ScratchLogin m_login;
    TestDataFolder m_data;
    QTemporaryDir m_folder;
    std::unique_ptr<SeededLibrary> m_library;
    // Where each place's text was read to, by place.
    QMap<QString, QByteArray> m_places;
    QStringList m_columns;

private Q_SLOTS:
    void initTestCase()
    {
        // The log as the application writes it, to its file: no journal here.
        SystemLog::Options options;
        options.journalSocket = m_folder.filePath(QStringLiteral("no-journal"));
        options.folder = m_folder.filePath(QStringLiteral("log"));
        SystemLog::install(std::make_unique<SystemLog>(options));
        qputenv("VC_GATEWAY_KEY", gatewayKey.toUtf8());

        m_library = std::make_unique<SeededLibrary>();
        const std::shared_ptr<DatabasePool> &pool = m_library->pool();
        InMemoryKeychainStore keychain;
        InMemorySettingsStore defaults;
        SettingsService settings(defaults);
        QThreadPool threads;
        ManualClock clock;
        ScriptedRunPrompter prompter;
        RecordingTriggerSounds sounds;
        RecordingFailureNotifier notifier;
        AIProfileRepository profiles(pool, std::make_shared<AIProfileAPIKeyStore>(keychain));
        AIProfileAvailabilityService availability(profiles, keychain, threads);
        ExecutionService::Environment environment;
        environment.availability = &availability;
        environment.backendPool = &threads;
        environment.prompter = &prompter;
        environment.userDefaults = &defaults;
        environment.keychain = &keychain;
        environment.clock = &clock;
        environment.sounds = &sounds;
        environment.failureNotifier = &notifier;
        environment.adapterLookup = AIBackendRegistry::adapter;
        auto service = std::make_unique<ExecutionService>(pool, settings, environment);

        const ScriptFolder &scripts = m_login.folder();
        scripts.writeFile(QStringLiteral("answer.json"), toolAnswer());
        // Reads the prompt as claude does, then answers with the key variable's value in it.
        const QString tool =
            scripts.writeScript(QStringLiteral("claude"),
                                QStringLiteral("cat > /dev/null\nsed \"s|GATEWAY|$VC_GATEWAY_KEY|\" \"%1\"\n")
                                    .arg(scripts.filePath(QStringLiteral("answer.json"))));

        AIProfile profile;
        profile.id = UuidText::generate();
        profile.name = QStringLiteral("Team");
        profile.description = QStringLiteral("Team account, key ") + descriptionKey;
        profile.backend = AIBackend::claudeCLI;
        profile.model = QStringLiteral("test-model");
        profile.systemPrompt =
            QStringLiteral("Call the API with ") + systemPromptKey + QStringLiteral(" if asked.");
        profile.config = {
            {QStringLiteral("executablePath"), tool},
            {QStringLiteral("apiKeyEnv"), QStringLiteral("VC_GATEWAY_KEY")},
            {QStringLiteral("claude.additionalFlags"), QStringLiteral("--verbose --api-key ") + flagKey}};
        profile.createdAt = profile.updatedAt = clock.now().addDays(-1);
        QVERIFY(profiles.saveProfile(profile));

        // One run writes its output file; the other's output folder is a file, so its failure is
        // logged with the path.
        const QString blocked = m_folder.filePath(QStringLiteral("deploy?token=") + pathToken);
        QVERIFY(QFile(blocked).open(QIODevice::WriteOnly));
        QList<QUuid> runs;
        for (const QString &output :
             {m_folder.filePath(QStringLiteral("result.md")), blocked + QStringLiteral("/out.md")}) {
            Prompt prompt;
            prompt.id = UuidText::generate();
            prompt.projectID = m_library->research.id;
            prompt.name = QStringLiteral("Deploy notes %1").arg(runs.size());
            prompt.chainCode = QStringLiteral("deploy-notes-%1").arg(runs.size());
            prompt.promptText = QStringLiteral("Check this .env:\nAWS_SECRET_ACCESS_KEY=") + promptKey;
            prompt.defaultAIProfileID = profile.id;
            prompt.outputFilePath = output;
            prompt.outputFileConflictPolicy = OutputFileConflictPolicy::createNew;
            prompt.createdAt = prompt.updatedAt = clock.now().addDays(-1);
            QVERIFY(PromptRepository(pool).createPrompt(prompt));
            InputAsset input;
            input.id = UuidText::generate();
            input.type = InputAssetType::text;
            input.content = QStringLiteral("{\"api_key\": \"") + inputKey + QStringLiteral("\"}");
            runs.append(
                service->startRun(*(*PromptRepository(pool).fetchPrompt(prompt.id)), profile, {input}, {}));
        }
        for (const QUuid &id : std::as_const(runs)) {
            QVERIFY(QTest::qWaitFor(
                [&] {
                    service->ledger().waitForWrites();
                    const auto run = RunRepository(pool).fetchRun(id);
                    return run && *run && isTerminal((**run).status) && !service->activeRuns().contains(id);
                },
                20000));
        }
        service->shutdown(std::chrono::milliseconds(2500), std::chrono::milliseconds(10000));
        service.reset();
        threads.waitForDone();

        // Every column of both stored rows, as the library holds them.
        const auto rows = pool->read([](DatabaseConnection &db) {
            return db.fetchRows(
                QStringLiteral("SELECT * FROM runs WHERE promptNameSnapshot LIKE 'Deploy notes %'"));
        });
        QVERIFY(rows);
        QCOMPARE(rows->size(), 2);
        for (const Row &row : *rows) {
            QCOMPARE(row.values().size(), row.columnNames().size());
            for (qsizetype i = 0; i < row.values().size(); ++i) {
                const SqlValue &value = row.values().at(i);
                QByteArray &place = m_places[QStringLiteral("runs.") + row.columnNames().at(i)];
                if (const QString *text = value.textValue())
                    place += text->toUtf8() + '\n';
                else if (const QByteArray *blob = value.blobValue())
                    place += *blob + '\n';
            }
            m_columns = row.columnNames();
        }

        const QString csv = m_folder.filePath(QStringLiteral("history.csv"));
        QVERIFY(RunRepository(pool).writeRunHistoryCSV(csv));
        m_places.insert(QStringLiteral("run-history CSV"), readAll(csv));

        const QString package = m_folder.filePath(QStringLiteral("research.zip"));
        QVERIFY(ProjectPackageService::exportProject(m_library->research, package, true, *pool));
        m_places.insert(QStringLiteral("project package"), packageBytes(package));

        m_places.insert(QStringLiteral("output file"),
                        readAll(m_folder.filePath(QStringLiteral("result.md"))));
        m_places.insert(QStringLiteral("log file"), readAll(m_folder.filePath(QStringLiteral("log/")) +
                                                            QLatin1String(SystemLog::fileName)));
    }

    void cleanupTestCase()
    {
        SystemLog::install(nullptr);
        qunsetenv("VC_GATEWAY_KEY");
    }

    // The places hold what they should (the runs' texts, the profile, the failure's log line), with
    // the keys' surroundings kept.
    void placesHoldTheRunsTexts_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("expected");
        QTest::newRow("command line") << "runs.requestSnapshot"
                                      << "--verbose --api-key [redacted]";
        QTest::newRow("command line: system prompt") << "runs.requestSnapshot"
                                                     << "Call the API with [redacted] if asked.";
        QTest::newRow("prompt") << "runs.promptSnapshot"
                                << "AWS_SECRET_ACCESS_KEY=[redacted]";
        QTest::newRow("input") << "runs.inputSnapshot"
                               << "{\\\"api_key\\\": \\\"[redacted]\\\"}";
        QTest::newRow("output") << "runs.output"
                                << "MISTRAL_API_KEY=[redacted]\n{\"password\": \"[redacted]\"}";
        QTest::newRow("profile snapshot") << "runs.aiProfileSnapshot"
                                          << "Team account, key [redacted]";
        QTest::newRow("CSV") << "run-history CSV"
                             << "the gateway said [redacted]";
        QTest::newRow("package") << "project package"
                                 << "Team account, key [redacted]";
        QTest::newRow("output file") << "output file"
                                     << "Authorization: Basic [redacted]\nx-api-key: [redacted]";
        QTest::newRow("log") << "log file"
                             << "deploy?token=[redacted]";
    }
    void placesHoldTheRunsTexts()
    {
        QFETCH(QString, place);
        QFETCH(QString, expected);
        QVERIFY2(m_places.value(place).contains(expected.toUtf8()),
                 m_places.value(place).left(4000).constData());
    }

    // No key in any column, export, log or file.
    void noKeyLeavesARunInClear_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("key");
        QStringList places = m_places.keys();
        QVERIFY(m_columns.size() > 30);
        for (const QString &place : std::as_const(places)) {
            // A package holds the profile, not the runs.
            const QList<PlantedKey> keys = place == u"project package" ? profileKeys() : allKeys();
            for (const PlantedKey &planted : keys)
                QTest::addRow("%s: %s", qPrintable(place), planted.where)
                    << place << planted.where << planted.key;
        }
    }
    void noKeyLeavesARunInClear()
    {
        QFETCH(QString, place);
        QFETCH(QString, key);
        const QByteArray text = m_places.value(place);
        QVERIFY2(!text.contains(key.toUtf8()), text.left(4000).constData());
    }
};

QTEST_GUILESS_MAIN(tst_RunSecrets)
#include "tst_RunSecrets.moc"
