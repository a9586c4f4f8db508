// The keys a run hands over (the profile's flags, the variable the profile names, a key the tool
// inherits from the application's environment) never leave a run in clear: not in any column of the
// stored runs, the run-history CSV, a project package, the log or the output file. Everything else
// the user wrote and the tool answered, code and keys of other services included, is stored and
// written byte for byte, and a re-run sends what the first run sent. Runs go through the real
// service and the real claude and opencode adapters on fake tools, over a real encrypted library.
#include "Backends/AIBackendRegistry.h"
#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Backends/ScratchLogin.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Library/PromptSaveWriter.h"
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
// No digit and no service's shape: only known as the value of a credential variable the tool
// inherits from the application's environment without the profile naming it.
const QString inheritedKey = QStringLiteral("inheritedkeywithoutanydigits");
const QString promptKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYzz81");
const QString inputKey = QStringLiteral("jk-0a9b8c7d6e5f4a3b");
const QString groqKey = QStringLiteral("gsk_4f8Kq2ZxW9vLmN3pR7sT1uYbCdEfGhIj0kL5");
const QString pathToken = QStringLiteral("Pa7hT0ken9x");
// A gateway's key in a codex profile's flags, in the header form codex takes it in, and an upstream
// token in a header with a scheme, which a server echoes without it.
const QString headerKey = QStringLiteral("corpGatewayKey0123456789abcdef");
const QString upstreamToken = QStringLiteral("tokUp7Qm2Xr9Lp4Tz8Kc1");
// A key typed into a profile's flags under a credential name no service's shape knows.
const QString flagsPat = QStringLiteral("4f1c9e7a2b8d3f6e0a5c7b9d1e3f5a7c9b0d2e4f");
// A gateway key the tool sends from its custom headers.
const QString customHeaderKey = QStringLiteral("gwk_7Qm2Xr9Lp4Tz8Kc1Vb6Nn");

// Variables of the application's environment: credentials in the forms that name them, and what a
// developer's terminal holds besides under credential names (a local database's, a local server's
// placeholder, a path), which answers name too.
const struct {
    const char *name;
    const char *value;
} keyVariables[] = {{"AWS_BEARER_TOKEN_BEDROCK", "ABSKQmVkcm9ja0FQSUtleS1hYmNk0123"},
                    {"GITHUB_PAT", "github_pat_11ABCDEFG0123456789_abcdefXYZ"},
                    {"OPENAI_API_KEY_2", "sk-proj-2abcDEF0123456789"},
                    {"ANTHROPIC_API_KEY_OLD", "sk-ant-api03-OldKey0123456789"},
                    {"DATABASE_URL", "postgres://app:Xk82mPq9Lw@db.internal:5432/app"},
                    {"TELEGRAM_BOT_TOKEN", "123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw"},
                    {"REDISCLI_AUTH", "r3d1sAuTh9Mv4Jq6Zb2X"},
                    {"ANTHROPIC_CUSTOM_HEADERS", "X-Api-Key: gwk_7Qm2Xr9Lp4Tz8Kc1Vb6Nn"}},
  ordinaryVariables[] = {{"POSTGRES_PASSWORD", "postgres"},
                         {"PGPASSWORD", "postgres"},
                         {"DB_PASSWORD", "password"},
                         {"PASSWORD_STORE_DIR", "/home/u/.password-store"},
                         {"OPENAI_API_KEY", "lm-studio"},
                         {"LOCAL_LLM_API_KEY", "sk-no-key-required"},
                         {"MYSQL_PWD", "root"},
                         {"JWT_SECRET", "changeme"},
                         {"GOOGLE_APPLICATION_CREDENTIALS", "credentials.json"},
                         {"GCP_SERVICE_ACCOUNT_KEY", "service-account.json"},
                         {"AWS_CREDENTIAL_EXPIRATION", "2026-12-17T03:00:00Z"},
                         {"SSH_KEY", "keys/deploy_ed25519"},
                         {"KEY_VAULT_NAME", "my-keyvault-prod01"},
                         {"SECRETS_MANAGER_REGION", "eu-central-1"},
                         {"GITHUB_TOKEN_SCOPES", "repo,read:org,workflow"}};
const QString databasePassword = QStringLiteral("Xk82mPq9Lw");

QList<PlantedKey> profileKeys()
{
    return {{"profile's extra flags", flagKey},
            {"profile's system prompt", systemPromptKey},
            {"profile's description", descriptionKey},
            {"header in a codex profile's flags", headerKey},
            {"upstream token in a codex profile's flags", upstreamToken},
            {"variable typed into a profile's flags", flagsPat}};
}

QList<PlantedKey> handedOverKeys()
{
    QList<PlantedKey> keys =
        profileKeys() + QList<PlantedKey>{{"variable the profile names", gatewayKey},
                                          {"inherited key variable", inheritedKey},
                                          {"password of a URL variable", databasePassword},
                                          {"custom header's key", customHeaderKey}};
    for (const auto &variable : keyVariables)
        if (QLatin1String(variable.name) != "DATABASE_URL" &&
            QLatin1String(variable.name) != "ANTHROPIC_CUSTOM_HEADERS")
            keys.append({variable.name, QString::fromLatin1(variable.value)});
    return keys;
}

// Code, configuration and prose that talk about keys without holding one the run knows, and keys
// of services the run knows nothing of: a tool's answer, kept as it is.
const QString ordinaryAnswer = QStringLiteral(
    "```python\n"
    "conn = psycopg2.connect(host=host, user=user, password=password)\n"
    "client = OpenAI(api_key=os.environ[\"OPENAI_API_KEY\"])\n"
    "subprocess.run(\"docker run -e POSTGRES_PASSWORD=postgres postgres:16\", shell=True)\n"
    "psql -h localhost -U postgres; the password store lives in /home/u/.password-store\n"
    "llm = OpenAI(base_url=\"http://localhost:1234/v1\", api_key=\"lm-studio\")\n"
    "params = {\"reset_password=true\": 1}\n"
    "url = f\"https://api.example.invalid/v1?key={key}\"\n"
    "headers = {\"Authorization\": f\"Bearer {token}\", \"x-api-key\": api_key}\n"
    "```\n"
    "config:\n  secret: \"x\"\n  \"password\": \"{{ db_password }}\"\n  token: ${{ secrets.GITHUB_TOKEN }}\n"
    "git clone https://user:${TOKEN}@github.com/org/repo.git\n"
    "export API_TOKEN=$(cat token.txt); MISTRAL_API_KEY=q8Wm2Lr5Tz9Xc4Vb7Nn\n"
    "A Groq key looks like %1; the password field must not be empty.\n"
    "k1:k1:k1:k1:a=b=c=password:password:1a;\n"
    "Download credentials.json from the console, then export "
    "GOOGLE_APPLICATION_CREDENTIALS=credentials.json (or service-account.json).\n"
    "The session expires at 2026-12-17T03:00:00Z; ssh -i keys/deploy_ed25519 host\n"
    "az keyvault show --name my-keyvault-prod01 in eu-central-1, scopes repo,read:org,workflow\n"
    "OpenAI(api_key=\"sk-no-key-required\"); mysql -uroot -proot; JWT_SECRET=changeme\n"
    "\x1b[1mContent-Type: application/json\x1b[0m and 服务账号密钥 service-account.json 已下载\n");

// Keys touched by what stands beside them: Chinese, which writes no blanks between words, a colour
// code, a letter or "_".
QString keysTouched(const QString &inherited, const QString &gateway, const QString &telegram)
{
    return QStringLiteral("\nAPI密钥%1无效，请检查后重试\nInvalid API key: \x1b[1m%1\x1b[0m\n"
                          "GET https://api.telegram.org/bot%3/getMe, cache_%2.json, req_%2\n")
        .arg(inherited, gateway, telegram);
}

QString answerText()
{
    return ordinaryAnswer.arg(groqKey) + QStringLiteral("the gateway said GATEWAY, the tool read INHERITED") +
           keysTouched(QStringLiteral("INHERITED"), QStringLiteral("GATEWAY"), QStringLiteral("TELEGRAM"));
}

// What the fake claude answers: the answer above with the environment's keys put in.
QByteArray claudeAnswer()
{
    QByteArray escaped = answerText().toUtf8();
    escaped.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n").replace("\x1b", "\\u001b");
    return "{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,\"result\":\"" + escaped +
           "\",\"session_id\":\"s-1\"}\n";
}

QString expectedOutput()
{
    const QString redacted = QStringLiteral("[redacted]");
    return ordinaryAnswer.arg(groqKey) +
           QStringLiteral("the gateway said [redacted], the tool read [redacted]") +
           keysTouched(redacted, redacted, redacted);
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

const QString promptText = QStringLiteral("Check this .env:\nAWS_SECRET_ACCESS_KEY=") + promptKey +
                           QStringLiteral("\nand psycopg2.connect(password=password).");

} // namespace

class tst_RunSecrets : public QObject {
    Q_OBJECT

    void verifyPlaceHolds(const QString &place, const QString &expected)
    {
        QVERIFY2(m_places.value(place).contains(expected.toUtf8()),
                 m_places.value(place).left(4000).constData());
    }

    ScratchLogin m_login;
    TestDataFolder m_data;
    QTemporaryDir m_folder;
    std::unique_ptr<SeededLibrary> m_library;
    // Where each place's text was read to, by place.
    QMap<QString, QByteArray> m_places;
    QStringList m_columns;
    // The stored runs by prompt name, and what the tool read on its standard input, run by run.
    QMap<QString, Run> m_runs;
    QByteArrayList m_received;

private Q_SLOTS:
    void initTestCase()
    {
        // The log as the application writes it, to its file: no journal here.
        SystemLog::Options options;
        options.journalSocket = m_folder.filePath(QStringLiteral("no-journal"));
        options.folder = m_folder.filePath(QStringLiteral("log"));
        SystemLog::install(std::make_unique<SystemLog>(options));
        qputenv("VC_GATEWAY_KEY", gatewayKey.toUtf8());
        qputenv("VC_TEST_OPENAI_API_KEY", inheritedKey.toUtf8());
        for (const auto &variable : keyVariables)
            qputenv(variable.name, variable.value);
        for (const auto &variable : ordinaryVariables)
            qputenv(variable.name, variable.value);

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
        PromptSaveWriter promptSaves{PromptRepository(pool)};
        ExecutionService::Environment environment(promptSaves);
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
        scripts.writeFile(QStringLiteral("answer.json"), claudeAnswer());
        // Keeps what it read, as claude reads the prompt, then answers with the two keys of its
        // environment in the answer.
        const QString received = scripts.filePath(QStringLiteral("received"));
        const QString claude = scripts.writeScript(
            QStringLiteral("claude"),
            QStringLiteral(
                "n=$(ls \"%1\".* 2>/dev/null | wc -l)\ncat > \"%1.$n\"\n"
                "sed -e \"s|GATEWAY|$VC_GATEWAY_KEY|g\" -e \"s|INHERITED|$VC_TEST_OPENAI_API_KEY|g\" "
                "-e \"s|TELEGRAM|$TELEGRAM_BOT_TOKEN|g\" \"%2\"\n")
                .arg(received, scripts.filePath(QStringLiteral("answer.json"))));
        // opencode refused by its server, which quotes the key it was sent, as opencode prints it.
        scripts.writeFile(
            QStringLiteral("refused.jsonl"),
            "{\"type\":\"error\",\"timestamp\":1797067852452,\"sessionID\":\"ses_1\",\"error\":{\"name\":"
            "\"APIError\",\"data\":{\"message\":\"Incorrect API key provided: "
            "INHERITED. API密钥INHERITED无效，请检查后重试. Its environment: PRINTED\",\"statusCode\":401,"
            "\"responseBody\":\"{\\\"error\\\": {\\\"message\\\": \\\"Bad key INHERITED\\\"}}\"}}}\n");
        const QString opencode = scripts.writeScript(
            QStringLiteral("opencode"),
            QStringLiteral(
                "cat > /dev/null\n"
                "printed=\"bedrock=$AWS_BEARER_TOKEN_BEDROCK;pat=$GITHUB_PAT "
                "($OPENAI_API_KEY_2) [$ANTHROPIC_API_KEY_OLD] db=$DATABASE_URL "
                "redis=$REDISCLI_AUTH;headers=$ANTHROPIC_CUSTOM_HEADERS;"
                "flags=$(printf '%s\\n' \"$@\" | grep '^GITHUB_PAT=');"
                "ordinary=$MYSQL_PWD,$JWT_SECRET,$LOCAL_LLM_API_KEY,$AWS_CREDENTIAL_EXPIRATION,$SSH_KEY\"\n"
                "sed -e \"s|INHERITED|$VC_TEST_OPENAI_API_KEY|g\" -e \"s|PRINTED|$printed|\" \"%1\"\n"
                "echo \"Authorization: token $VC_TEST_OPENAI_API_KEY\" >&2\n"
                "echo \"$printed\" >&2\nexit 1\n")
                .arg(scripts.filePath(QStringLiteral("refused.jsonl"))));

        // codex refused by a gateway that quotes the header it was sent, on both streams.
        const QString codex = scripts.writeScript(
            QStringLiteral("codex"),
            QString::fromUtf8(
                "cat > /dev/null\n"
                "key=$(printf '%s\\n' \"$@\" | sed -n 's/.*\"x-api-key\"=\"\\([^\"]*\\)\".*/\\1/p')\n"
                "upstream=$(printf '%s\\n' \"$@\" | sed -n 's/.*\"token \\([^\"]*\\)\".*/\\1/p')\n"
                "printf '{\"type\":\"thread.started\",\"thread_id\":\"t-1\"}\\n'\n"
                "printf '{\"type\":\"turn.failed\",\"error\":{\"message\":\"unexpected status 401: "
                "{\\\\\"error\\\\\":\\\\\"bad x-api-key %s\\\\\"}; upstream refused %s (Content-Type: "
                "application/json, OpenAI-Beta: assistants=v2)\"}}\\n' \"$key\" \"$upstream\"\n"
                "echo \"ERROR: 401 Unauthorized for x-api-key: $key\" >&2\n"
                "echo \"upstream refused $upstream (Content-Type: application/json, OpenAI-Beta: "
                "assistants=v2)\" >&2\nexit 1\n"));

        AIProfile profile;
        profile.id = UuidText::generate();
        profile.name = QStringLiteral("Team");
        profile.description = QStringLiteral("Team account, key ") + descriptionKey;
        profile.backend = AIBackend::claudeCLI;
        profile.model = QStringLiteral("test-model");
        profile.systemPrompt =
            QStringLiteral("Call the API with ") + systemPromptKey + QStringLiteral(" if asked.");
        profile.config = {
            {QStringLiteral("executablePath"), claude},
            {QStringLiteral("apiKeyEnv"), QStringLiteral("VC_GATEWAY_KEY")},
            {QStringLiteral("claude.additionalFlags"), QStringLiteral("--verbose --api-key ") + flagKey}};
        profile.createdAt = profile.updatedAt = clock.now().addDays(-1);
        QVERIFY(profiles.saveProfile(profile));
        // As the profile editor makes a command-line profile: no key variable, the tool reads its key
        // from the environment it inherits.
        AIProfile inheriting;
        inheriting.id = UuidText::generate();
        inheriting.name = QStringLiteral("Inheriting");
        inheriting.backend = AIBackend::opencodeCLI;
        inheriting.model = QStringLiteral("openai/gpt-test");
        inheriting.config = {
            {QStringLiteral("executablePath"), opencode},
            {QStringLiteral("opencode.additionalFlags"), QStringLiteral("--env GITHUB_PAT=") + flagsPat}};
        inheriting.createdAt = inheriting.updatedAt = clock.now().addDays(-1);
        QVERIFY(profiles.saveProfile(inheriting));
        AIProfile gateway;
        gateway.id = UuidText::generate();
        gateway.name = QStringLiteral("Gateway");
        gateway.backend = AIBackend::codexCLI;
        gateway.model = QStringLiteral("gpt-test");
        gateway.config = {{QStringLiteral("executablePath"), codex},
                          {QStringLiteral("codex.additionalFlags"),
                           QStringLiteral("-c 'model_providers.mock.http_headers={\"x-api-key\"=\"") +
                               headerKey + QStringLiteral("\", \"X-Upstream-Authorization\"=\"token ") +
                               upstreamToken +
                               QStringLiteral("\", \"Accept\"=\"application/json\", "
                                              "\"OpenAI-Beta\"=\"assistants=v2\"}'")}};
        gateway.createdAt = gateway.updatedAt = clock.now().addDays(-1);
        QVERIFY(profiles.saveProfile(gateway));

        // One run writes its output file; the next one's output folder is a file, so its failure is
        // logged with the path; the last one's tool is refused by its server.
        const QString blocked = m_folder.filePath(QStringLiteral("deploy?token=") + pathToken);
        QVERIFY(QFile(blocked).open(QIODevice::WriteOnly));
        const struct {
            QString name;
            QString output;
            const AIProfile *profile;
        } starts[] = {{QStringLiteral("Writes"), m_folder.filePath(QStringLiteral("result.py")), &profile},
                      {QStringLiteral("Blocked"), blocked + QStringLiteral("/out.md"), &profile},
                      {QStringLiteral("Refused"), QString(), &inheriting},
                      {QStringLiteral("Gateway"), QString(), &gateway}};
        QList<QUuid> runs;
        for (const auto &start : starts) {
            Prompt prompt;
            prompt.id = UuidText::generate();
            prompt.projectID = m_library->research.id;
            prompt.name = start.name;
            prompt.chainCode = start.name.toLower();
            prompt.promptText = promptText;
            prompt.defaultAIProfileID = start.profile->id;
            if (!start.output.isEmpty())
                prompt.outputFilePath = start.output;
            prompt.outputFileConflictPolicy = OutputFileConflictPolicy::overwrite;
            prompt.createdAt = prompt.updatedAt = clock.now().addDays(-1);
            QVERIFY(PromptRepository(pool).createPrompt(prompt));
            InputAsset input;
            input.id = UuidText::generate();
            input.type = InputAssetType::text;
            input.content = QStringLiteral("{\"api_key\": \"") + inputKey + QStringLiteral("\"}");
            runs.append(service->startRun(*(*PromptRepository(pool).fetchPrompt(prompt.id)), *start.profile,
                                          {input}, {}));
        }
        const auto settle = [&](const QUuid &id) {
            return QTest::qWaitFor(
                [&] {
                    service->ledger().waitForWrites();
                    const auto run = RunRepository(pool).fetchRun(id);
                    return run && *run && isTerminal((**run).status) && !service->activeRuns().contains(id);
                },
                20000);
        };
        for (const QUuid &id : std::as_const(runs))
            QVERIFY(settle(id));
        // The written run again, from its stored record.
        const auto first = RunRepository(pool).fetchRun(runs.first());
        QVERIFY(first && *first);
        const auto rerun = service->rerun(**first);
        QVERIFY(rerun);
        QVERIFY(settle(*rerun));
        service->shutdown(std::chrono::milliseconds(2500), std::chrono::milliseconds(10000));
        service.reset();
        threads.waitForDone();

        for (int n = 0; QFile::exists(received + u'.' + QString::number(n)); ++n)
            m_received.append(readAll(received + u'.' + QString::number(n)));

        // Every column of the stored rows, as the library holds them.
        const auto rows = pool->read([](DatabaseConnection &db) {
            return db.fetchRows(QStringLiteral("SELECT * FROM runs WHERE promptNameSnapshot IN ('Writes', "
                                               "'Blocked', 'Refused', 'Gateway')"));
        });
        QVERIFY(rows);
        QCOMPARE(rows->size(), 5);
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
        for (const QUuid &id : runs + QList<QUuid>{*rerun}) {
            const auto run = RunRepository(pool).fetchRun(id);
            QVERIFY(run && *run);
            m_runs.insert(id == *rerun ? QStringLiteral("Rerun") : (**run).promptNameSnapshot, **run);
        }

        const QString csv = m_folder.filePath(QStringLiteral("history.csv"));
        QVERIFY(RunRepository(pool).writeRunHistoryCSV(csv));
        m_places.insert(QStringLiteral("run-history CSV"), readAll(csv));

        const QString package = m_folder.filePath(QStringLiteral("research.zip"));
        QVERIFY(ProjectPackageService::exportProject(m_library->research, package, true, *pool));
        m_places.insert(QStringLiteral("project package"), packageBytes(package));

        m_places.insert(QStringLiteral("output file"),
                        readAll(m_folder.filePath(QStringLiteral("result.py"))));
        m_places.insert(QStringLiteral("log file"), readAll(m_folder.filePath(QStringLiteral("log/")) +
                                                            QLatin1String(SystemLog::fileName)));
    }

    void cleanupTestCase()
    {
        SystemLog::install(nullptr);
        qunsetenv("VC_GATEWAY_KEY");
        qunsetenv("VC_TEST_OPENAI_API_KEY");
        for (const auto &variable : keyVariables)
            qunsetenv(variable.name);
        for (const auto &variable : ordinaryVariables)
            qunsetenv(variable.name);
    }

    // The tool's answer is stored and written as it came, but for the keys the run handed over; the
    // prompt and the input are stored as the user wrote them.
    void whatTheUserWroteAndTheToolAnsweredIsKept()
    {
        const QByteArray expected = expectedOutput().toUtf8();
        QCOMPARE(m_places.value(QStringLiteral("output file")), expected);
        const Run &written = m_runs.value(QStringLiteral("Writes"));
        QCOMPARE(written.status, RunStatus::succeeded);
        QCOMPARE(written.output, expectedOutput());
        QCOMPARE(written.parsedTextOutput.value_or(QString()), expectedOutput());
        QCOMPARE(written.promptSnapshot, promptText);
        QVERIFY(written.inputSnapshot.value_or(QByteArray()).contains(inputKey.toUtf8()));
        QVERIFY(m_places.value(QStringLiteral("run-history CSV")).contains(groqKey.toUtf8()));
    }

    // A re-run sends the same bytes as the first run, and gets the same answer.
    void aRerunSendsWhatTheFirstRunSent()
    {
        // The written run and its re-run at least (the blocked one may start its tool before its
        // output folder is found blocked); every run sent the same prompt.
        QVERIFY(m_received.size() >= 2);
        QVERIFY(m_received.first().contains(promptKey.toUtf8()));
        for (const QByteArray &received : std::as_const(m_received))
            QCOMPARE(received, m_received.first());
        const Run &rerun = m_runs.value(QStringLiteral("Rerun"));
        QCOMPARE(rerun.promptSnapshot, promptText);
        QCOMPARE(rerun.output, expectedOutput());
    }

    // What the application builds about a run (the command line, the profile's copy) and the log
    // still hide what is shaped as a key.
    void placesTheApplicationBuildsHideKeyShapes_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("expected");
        QTest::newRow("command line") << "runs.requestSnapshot"
                                      << "--verbose --api-key [redacted]";
        QTest::newRow("command line: system prompt") << "runs.requestSnapshot"
                                                     << "Call the API with [redacted] if asked.";
        QTest::newRow("profile snapshot") << "runs.aiProfileSnapshot"
                                          << "Team account, key [redacted]";
        QTest::newRow("package") << "project package"
                                 << "Team account, key [redacted]";
        QTest::newRow("log") << "log file"
                             << "deploy?token=[redacted]";
        QTest::newRow("command line: a header's key") << "runs.requestSnapshot"
                                                      << "http_headers={\"x-api-key\"=\"[redacted]\", "
                                                         "\"X-Upstream-Authorization\"=\"token [redacted]\"";
        QTest::newRow("profile snapshot: a header's key")
            << "runs.aiProfileSnapshot"
            << "http_headers={\\\"x-api-key\\\"=\\\"[redacted]\\\", "
               "\\\"X-Upstream-Authorization\\\"=\\\"token [redacted]\\\"";
        QTest::newRow("refused tool's printed variables")
            << "runs.errorMessage"
            << "bedrock=[redacted];pat=[redacted] ([redacted]) [[redacted]] "
               "db=postgres://app:[redacted]@db.internal";
        QTest::newRow("refused tool's message") << "runs.errorMessage"
                                                << "Incorrect API key provided: [redacted].";
        QTest::newRow("refused tool's message in Chinese") << "runs.errorMessage"
                                                           << "API密钥[redacted]无效，请检查后重试";
        QTest::newRow("refused tool's credential variables")
            << "runs.errorMessage"
            << "redis=[redacted];headers=X-Api-Key: [redacted];flags=GITHUB_PAT=[redacted];";
        QTest::newRow("command line: a variable typed into the flags") << "runs.requestSnapshot"
                                                                       << "--env 'GITHUB_PAT=[redacted]'";
        QTest::newRow("profile snapshot: a variable typed into the flags") << "runs.aiProfileSnapshot"
                                                                           << "--env GITHUB_PAT=[redacted]";
        QTest::newRow("an upstream token echoed without its scheme") << "runs.errorMessage"
                                                                     << "upstream refused [redacted] (";
    }
    void placesTheApplicationBuildsHideKeyShapes()
    {
        QFETCH(QString, place);
        QFETCH(QString, expected);
        verifyPlaceHolds(place, expected);
    }

    // Ordinary values of the environment and of a header table, quoted in a refusal, stay as quoted.
    void ordinaryValuesStayInMessages_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("expected");
        QTest::newRow("environment") << "runs.errorMessage"
                                     << "ordinary=root,changeme,sk-no-key-required,2026-12-17T03:00:00Z,"
                                        "keys/deploy_ed25519";
        QTest::newRow("header table") << "runs.errorMessage"
                                      << "(Content-Type: application/json, OpenAI-Beta: assistants=v2)";
    }
    void ordinaryValuesStayInMessages()
    {
        QFETCH(QString, place);
        QFETCH(QString, expected);
        verifyPlaceHolds(place, expected);
    }

    // No key the run handed over in any column, export, log or file.
    void noHandedOverKeyLeavesARunInClear_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("key");
        QStringList places = m_places.keys();
        QVERIFY(m_columns.size() > 30);
        for (const QString &place : std::as_const(places)) {
            // A package holds the profile, not the runs.
            const QList<PlantedKey> keys = place == u"project package" ? profileKeys() : handedOverKeys();
            for (const PlantedKey &planted : keys)
                QTest::addRow("%s: %s", qPrintable(place), planted.where)
                    << place << planted.where << planted.key;
        }
    }
    void noHandedOverKeyLeavesARunInClear()
    {
        QFETCH(QString, place);
        QFETCH(QString, key);
        const QByteArray text = m_places.value(place);
        QVERIFY2(!text.contains(key.toUtf8()), text.left(4000).constData());
    }
};

QTEST_GUILESS_MAIN(tst_RunSecrets)
#include "tst_RunSecrets.moc"
