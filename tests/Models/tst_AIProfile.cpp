#include "JsonTestSupport.h"

#include "Models/AIBackend.h"
#include "Models/AIProfile.h"
#include "Utilities/UuidText.h"

#include <QSet>
#include <QTest>

#include <functional>
#include <limits>

using namespace JsonTestSupport;

namespace {

const QUuid profileID = *UuidText::parse(u"F0E1D2C3-B4A5-4968-8776-655443322110");

AIProfile fullProfile()
{
    return AIProfile{
        .id = profileID,
        .name = QStringLiteral("Writer"),
        .description = QStringLiteral("Drafts \"things\"/notes"),
        .backend = AIBackend::openAICompatibleAPI,
        .model = QStringLiteral("gpt-4.1"),
        .systemPrompt = QStringLiteral("Be brief.\n"),
        .config = {{QStringLiteral("baseURL"), QStringLiteral("http://127.0.0.1:8080/v1")},
                   {QStringLiteral("apiKeyRef"), QStringLiteral("keychain:api-key:x")},
                   {QStringLiteral("temperature"), QStringLiteral("0.2")}},
        .isDefault = true,
        .createdAt = at(1777105800250),
        .updatedAt = at(1777105900999),
    };
}

AIProfile withConfig(const QString &key, const QString &value)
{
    AIProfile profile = fullProfile();
    profile.config = {{key, value}};
    return profile;
}

} // namespace

class tst_AIProfile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backendFacts_data()
    {
        QTest::addColumn<AIBackend>("backend");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("cli");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<int>("timeout");
        QTest::newRow("claude") << AIBackend::claudeCLI << "claudeCLI"
                                << "Claude CLI" << true << "claude" << 600;
        QTest::newRow("codex") << AIBackend::codexCLI << "codexCLI"
                               << "Codex CLI" << true << "codex" << 600;
        QTest::newRow("gemini") << AIBackend::geminiCLI << "geminiCLI"
                                << "Gemini CLI" << true << "gemini" << 600;
        QTest::newRow("opencode") << AIBackend::opencodeCLI << "opencodeCLI"
                                  << "OpenCode CLI" << true << "opencode" << 600;
        QTest::newRow("api") << AIBackend::openAICompatibleAPI << "openAICompatibleAPI"
                             << "OpenAI-compatible API" << false << QString() << 180;
    }
    void backendFacts()
    {
        QFETCH(AIBackend, backend);
        QFETCH(QString, raw);
        QFETCH(QString, label);
        QFETCH(bool, cli);
        QFETCH(QString, executable);
        QFETCH(int, timeout);
        QCOMPARE(rawValue(backend), raw);
        QCOMPARE(fromRawValue<AIBackend>(raw), backend);
        QCOMPARE(::label(backend), label);
        QCOMPARE(isCLI(backend), cli);
        QCOMPARE(executableName(backend).has_value(), cli);
        QCOMPARE(executableName(backend).value_or(QString()), executable);
        QCOMPARE(defaultTimeoutSeconds(backend), timeout);
        QCOMPARE(qHash(backend, 3), qHash(raw, 3));
    }

    void backendCasesInOrderAndExact()
    {
        QList<AIBackend> expected{AIBackend::claudeCLI, AIBackend::codexCLI, AIBackend::geminiCLI,
                                  AIBackend::opencodeCLI, AIBackend::openAICompatibleAPI};
        QCOMPARE(allCases<AIBackend>(), expected);
        QVERIFY(!fromRawValue<AIBackend>(u"ClaudeCLI"));
        QVERIFY(!fromRawValue<AIBackend>(u"claude"));
        QVERIFY(!fromRawValue<AIBackend>(u"Claude CLI"));
    }

    void configFlag_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("expected");
        QTest::newRow("Yes padded") << " Yes " << false << true;
        QTest::newRow("ON") << "ON" << false << true;
        QTest::newRow("1") << "1" << false << true;
        QTest::newRow("true with newline") << "true\n" << false << true;
        QTest::newRow("Off") << "Off" << true << false;
        QTest::newRow("0") << "0" << true << false;
        QTest::newRow("FALSE") << "FALSE" << true << false;
        QTest::newRow("no") << "no" << true << false;
        QTest::newRow("maybe, default true") << "maybe" << true << true;
        QTest::newRow("maybe, default false") << "maybe" << false << false;
        QTest::newRow("empty") << "" << true << true;
        QTest::newRow("three spaces") << "   " << false << false;
        QTest::newRow("y is not yes") << "y" << false << false;
        QTest::newRow("2 is not a flag") << "2" << true << true;
    }
    void configFlag()
    {
        QFETCH(QString, value);
        QFETCH(bool, fallback);
        QFETCH(bool, expected);
        QCOMPARE(withConfig(QStringLiteral("flag"), value).configFlag(QStringLiteral("flag"), fallback),
                 expected);
    }

    void configFlagOfMissingKeyIsTheDefault()
    {
        const AIProfile profile = withConfig(QStringLiteral("other"), QStringLiteral("true"));
        QCOMPARE(profile.configFlag(QStringLiteral("flag"), true), true);
        QCOMPARE(profile.configFlag(QStringLiteral("flag"), false), false);
        // Keys are exact: a differently-cased key is another key.
        QCOMPARE(profile.configFlag(QStringLiteral("Other"), false), false);
    }

    void configInteger_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("padded") << " 42 " << true << qint64(42);
        QTest::newRow("plus") << "+7" << true << qint64(7);
        QTest::newRow("minus") << "-3" << true << qint64(-3);
        QTest::newRow("leading zeros") << "007" << true << qint64(7);
        QTest::newRow("max") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
        QTest::newRow("min") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
        QTest::newRow("beyond max") << "9223372036854775808" << false << qint64(0);
        QTest::newRow("beyond min") << "-9223372036854775809" << false << qint64(0);
        QTest::newRow("inner blank") << "4 2" << false << qint64(0);
        QTest::newRow("hex") << "0x10" << false << qint64(0);
        QTest::newRow("lone plus") << "+" << false << qint64(0);
        QTest::newRow("double sign") << "--1" << false << qint64(0);
        QTest::newRow("fraction") << "12.5" << false << qint64(0);
        QTest::newRow("exponent") << "1e3" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("blank") << "  " << false << qint64(0);
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("\xd9\xa4\xd9\xa2") << false << qint64(0);
        QTest::newRow("full-width digits")
            << QString::fromUtf8("\xef\xbc\x94\xef\xbc\x92") << false << qint64(0);
    }
    void configInteger()
    {
        QFETCH(QString, value);
        QFETCH(bool, present);
        QFETCH(qint64, expected);
        const std::optional<qint64> read =
            withConfig(QStringLiteral("n"), value).configInteger(QStringLiteral("n"));
        QCOMPARE(read.has_value(), present);
        if (present)
            QCOMPARE(*read, expected);
        QVERIFY(!withConfig(QStringLiteral("other"), value).configInteger(QStringLiteral("n")));
    }

    void providerSelected_data()
    {
        QTest::addColumn<QString>("value"); // null: no entry
        QTest::addColumn<bool>("expected");
        QTest::newRow("no entry") << QString() << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("unreadable") << "later" << true;
    }
    void providerSelected()
    {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        AIProfile profile = fullProfile();
        if (!value.isNull())
            profile.config.insert(QStringLiteral("providerSelected"), value);
        QCOMPARE(profile.providerSelected(), expected);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<AIBackend>("backend");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("displayLabel");
        QTest::addColumn<QString>("choiceLabel");
        QTest::newRow("blank name, padded model")
            << "  " << AIBackend::codexCLI << " gpt " << false << "Codex CLI [gpt]"
            << "Codex CLI [gpt] Untitled profile"
            << "Codex CLI [gpt] Untitled profile";
        QTest::newRow("same as default")
            << "  " << AIBackend::codexCLI << " gpt " << true << "Codex CLI [gpt]"
            << "Codex CLI [gpt] Untitled profile"
            << "(default) Codex CLI [gpt] Untitled profile";
        QTest::newRow("empty model") << "Fast" << AIBackend::claudeCLI << "" << false << "Claude CLI"
                                     << "Claude CLI Fast"
                                     << "Claude CLI Fast";
        QTest::newRow("blank model, padded name") << "\tFast \n"
                                                  << AIBackend::claudeCLI << "   " << true << "Claude CLI"
                                                  << "Claude CLI Fast"
                                                  << "(default) Claude CLI Fast";
        QTest::newRow("api") << "Local" << AIBackend::openAICompatibleAPI << "llama" << false
                             << "OpenAI-compatible API [llama]"
                             << "OpenAI-compatible API [llama] Local"
                             << "OpenAI-compatible API [llama] Local";
    }
    void labels()
    {
        QFETCH(QString, name);
        QFETCH(AIBackend, backend);
        QFETCH(QString, model);
        QFETCH(bool, isDefault);
        QFETCH(QString, summary);
        QFETCH(QString, displayLabel);
        QFETCH(QString, choiceLabel);
        AIProfile profile = fullProfile();
        profile.name = name;
        profile.backend = backend;
        profile.model = model;
        profile.isDefault = isDefault;
        QCOMPARE(profile.backendSummary(), summary);
        QCOMPARE(profile.displayLabel(), displayLabel);
        QCOMPARE(profile.choiceLabel(), choiceLabel);
    }

    void sensitiveKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("sensitive");
        QTest::newRow("apiKey") << "apiKey" << true;
        QTest::newRow("apiKeyRef") << "apiKeyRef" << true;
        QTest::newRow("CLIENT_SECRET") << "CLIENT_SECRET" << true;
        QTest::newRow("GITHUB_PAT") << "GITHUB_PAT" << true;
        QTest::newRow("OPENAI_API_KEY_2") << "OPENAI_API_KEY_2" << true;
        QTest::newRow("GITHUB_TOKEN") << "GITHUB_TOKEN" << true;
        QTest::newRow("accessToken") << "accessToken" << true;
        QTest::newRow("token") << "token" << true;
        QTest::newRow("DB_PASSWORD") << "DB_PASSWORD" << true;
        // Numbers of tokens are no secrets.
        QTest::newRow("max_tokens") << "max_tokens" << false;
        QTest::newRow("maxTokens") << "maxTokens" << false;
        QTest::newRow("MAX_OUTPUT_TOKENS") << "MAX_OUTPUT_TOKENS" << false;
        QTest::newRow("thinking.budgetTokens") << "thinking.budgetTokens" << false;
        QTest::newRow("tokenLimit") << "tokenLimit" << false;
        QTest::newRow("baseURL") << "baseURL" << false;
        // By whole words, as every name goes (CredentialNames): a variable's name, a vault's name.
        QTest::newRow("apiKeyEnv") << "apiKeyEnv" << false;
        QTest::newRow("monkey") << "monkey" << false;
        QTest::newRow("KEY_VAULT_NAME") << "KEY_VAULT_NAME" << false;
        QTest::newRow("temperature") << "temperature" << false;
        QTest::newRow("empty") << "" << false;
    }
    void sensitiveKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, sensitive);
        QCOMPARE(AIProfile::isSensitiveConfigKey(key), sensitive);
    }

    // By name and by the shape of the value: a key pasted under any name is still a key.
    void sensitiveSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("sensitive");
        QTest::newRow("token limit") << "max_tokens"
                                     << "4096" << false;
        QTest::newRow("blank token limit") << "maxTokens"
                                           << " " << false;
        QTest::newRow("token limit holding text") << "max_tokens"
                                                  << "abc123" << true;
        QTest::newRow("key under a limit's name") << "maxTokens"
                                                  << "sk-ant-api03-abcdefghijklmn" << true;
        QTest::newRow("OpenAI key anywhere") << "note"
                                             << " sk-proj-abcDefghijklmn" << true;
        QTest::newRow("GitHub token anywhere") << "header"
                                               << "ghp_abcdefghijklmnop9" << true;
        QTest::newRow("bearer") << "header"
                                << "Bearer abcdefghijklmn" << true;
        QTest::newRow("JSON web token") << "x"
                                        << "eyJhbGciOi.eyJzdWIiOi.c2lnbmF0dXJl" << true;
        QTest::newRow("secret name") << "apiKey"
                                     << "1" << true;
        QTest::newRow("short sk- text") << "model"
                                        << "sk-1" << false;
        QTest::newRow("plain") << "temperature"
                               << "0.7" << false;
    }
    void sensitiveSettings()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, sensitive);
        QCOMPARE(AIProfile::isSensitiveConfigSetting(key, value), sensitive);
    }

    void redactionBlanksSecretsAndKeepsTheRest()
    {
        AIProfile profile = fullProfile();
        profile.config = {
            {QStringLiteral("apiKey"), QStringLiteral("sk-live-123")},
            {QStringLiteral("apiKeyEnv"), QStringLiteral("OPENAI_API_KEY")},
            {QStringLiteral("apiKeyRef"), QStringLiteral("keychain:api-key:abc")},
            {QStringLiteral("max_tokens"), QStringLiteral("1024")},
            {QStringLiteral("maxTokens"), QStringLiteral("sk-live-abcdefghijk")},
            {QStringLiteral("note"), QStringLiteral("ghp_aBcdefghijklmnop")},
            {QStringLiteral("accessToken"), QStringLiteral("   ")},
            {QStringLiteral("baseURL"), QStringLiteral("https://example.invalid/v1")},
            {QStringLiteral("temperature"), QStringLiteral("0.7")},
        };
        const AIProfile redacted = profile.redactedForSnapshot();

        StringDictionary expected = profile.config;
        expected[QStringLiteral("apiKey")] = QStringLiteral("[redacted]");
        expected[QStringLiteral("apiKeyEnv")] = QStringLiteral("[redacted]");
        expected[QStringLiteral("apiKeyRef")] = QStringLiteral("[redacted]");
        expected[QStringLiteral("maxTokens")] = QStringLiteral("[redacted]");
        expected[QStringLiteral("note")] = QStringLiteral("[redacted]");
        expected[QStringLiteral("accessToken")] = QString();
        QCOMPARE(redacted.config, expected);

        AIProfile rest = redacted;
        rest.config = profile.config;
        QCOMPARE(rest, profile);
        // The original is untouched, and the secret is nowhere in the redacted JSON.
        QCOMPARE(profile.config.value(QStringLiteral("apiKey")), QStringLiteral("sk-live-123"));
        QVERIFY(!redacted.toJson(JsonDateForm::iso8601).contains("sk-live-123"));
    }

    // A key inside a longer value, the system prompt, the name or the description is found wherever
    // it stands; the rest of the value, and ordinary text about tokens, stays.
    void credentialsInsideValuesAreRedacted()
    {
        AIProfile profile = fullProfile();
        profile.config = {
            {QStringLiteral("claude.additionalFlags"),
             QStringLiteral("X --api-key sk-proj-abcdef0123456789")},
            {QStringLiteral("notes"), QStringLiteral("use ghp_abcdefghijklmnopqrstuvwxyz0123 here")},
            {QStringLiteral("gemini.additionalFlags"),
             QStringLiteral("--header 'authorization: bearer\tab12cd34ef56'")},
            {QStringLiteral("webhook"),
             QStringLiteral("https://hooks.example.invalid/sk-live-abcdef0123456789/x")},
            {QStringLiteral("claude.allowedTools"), QStringLiteral("Read \"Bash(git status *)\"")},
        };
        profile.systemPrompt = QStringLiteral("Count tokens carefully. Key: glpat-abcdef7hijklmnopqrst.");
        profile.name = QStringLiteral("Team (AIzaSyA1234567890abcdefghijklmnopqrstu)");
        profile.description = QStringLiteral("Shared account, GROQ_API_KEY=q8Wm2Lr5Tz9Xc4Vb");
        profile.model = QStringLiteral("gpt-4o");
        const AIProfile redacted = profile.redactedForSnapshot();
        QCOMPARE(redacted.name, QStringLiteral("Team ([redacted])"));
        QCOMPARE(redacted.description, QStringLiteral("Shared account, GROQ_API_KEY=[redacted]"));
        QCOMPARE(redacted.model, QStringLiteral("gpt-4o"));
        QCOMPARE(redacted.config.value(QStringLiteral("claude.additionalFlags")),
                 QStringLiteral("X --api-key [redacted]"));
        QCOMPARE(redacted.config.value(QStringLiteral("notes")), QStringLiteral("use [redacted] here"));
        QCOMPARE(redacted.config.value(QStringLiteral("gemini.additionalFlags")),
                 QStringLiteral("--header 'authorization: bearer\t[redacted]'"));
        QCOMPARE(redacted.config.value(QStringLiteral("webhook")),
                 QStringLiteral("https://hooks.example.invalid/[redacted]/x"));
        QCOMPARE(redacted.config.value(QStringLiteral("claude.allowedTools")),
                 profile.config.value(QStringLiteral("claude.allowedTools")));
        QCOMPARE(redacted.systemPrompt,
                 std::optional<QString>(QStringLiteral("Count tokens carefully. Key: [redacted].")));
        const QByteArray json = redacted.toJson(JsonDateForm::iso8601);
        for (const char *secret : {"sk-proj-abc", "ghp_abc", "ab12cd34", "sk-live-abc", "glpat-abc"})
            QVERIFY2(!json.contains(secret), secret);
    }

    // The snapshot goes into every run record and export: credentials written into the base URL
    // must not, and a base URL without any stays exactly as typed.
    void baseURLCredentialsAreRedacted_data()
    {
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain, kept as typed") << " https://example.invalid/v1/ \n"
                                              << " https://example.invalid/v1/ \n";
        QTest::newRow("user and password") << "https://me:hunter2@example.invalid/v1"
                                           << "https://[redacted]@example.invalid/v1";
        QTest::newRow("key as the user name") << " http://sk-live-42@gpu-box:8080/v1 "
                                              << "http://[redacted]@gpu-box:8080/v1";
        QTest::newRow("key in the query")
            << "https://example.invalid/v1?api-version=2&Api_Key=sk-live-42#top"
            << "https://example.invalid/v1?api-version=2&Api_Key=[redacted]#top";
        QTest::newRow("harmless query") << "https://example.invalid/v1?mode=fast&token="
                                        << "https://example.invalid/v1?mode=fast&token=";
        QTest::newRow("not a URL") << "::"
                                   << "::";
    }
    void baseURLCredentialsAreRedacted()
    {
        QFETCH(QString, baseURL);
        QFETCH(QString, stored);
        AIProfile profile = fullProfile();
        profile.config = {{QStringLiteral("baseURL"), baseURL},
                          {QStringLiteral("notes"), QStringLiteral("https://me:hunter2@example.invalid")}};
        const AIProfile redacted = profile.redactedForSnapshot();
        QCOMPARE(redacted.config.value(QStringLiteral("baseURL")), stored);
        // Only the base URL is read as a URL; in another value the credential rule takes the password.
        QCOMPARE(redacted.config.value(QStringLiteral("notes")),
                 QStringLiteral("https://me:[redacted]@example.invalid"));
        QVERIFY(!redacted.toJson(JsonDateForm::iso8601).contains("sk-live-42"));
        QVERIFY(!redacted.config.value(QStringLiteral("baseURL")).contains(u"hunter2"));
    }

    void jsonRoundTripsInFieldOrder()
    {
        const AIProfile profile = fullProfile();
        const QByteArray json = profile.toJson(JsonDateForm::iso8601Millis);
        QCOMPARE(topLevelKeys(json),
                 QStringList({"id", "name", "description", "backend", "model", "systemPrompt", "config",
                              "isDefault", "createdAt", "updatedAt"}));
        const QJsonObject object = parseObject(json);
        QCOMPARE(object.value(u"id").toString(), QStringLiteral("F0E1D2C3-B4A5-4968-8776-655443322110"));
        QCOMPARE(object.value(u"backend").toString(), QStringLiteral("openAICompatibleAPI"));
        QVERIFY(object.value(u"config").isObject());
        QCOMPARE(object.value(u"createdAt").toString(), QStringLiteral("2026-04-25T08:30:00.250Z"));
        const auto decoded = AIProfile::fromJson(object, JsonDateForm::iso8601Millis);
        QVERIFY(decoded.hasValue());
        QCOMPARE(*decoded, profile);

        // Snapshot form: whole seconds.
        const QJsonObject snapshot = parseObject(profile.toJson(JsonDateForm::iso8601));
        QCOMPARE(snapshot.value(u"updatedAt").toString(), QStringLiteral("2026-04-25T08:31:40Z"));
        const auto fromSnapshot = AIProfile::fromJson(snapshot, JsonDateForm::iso8601);
        QVERIFY(fromSnapshot.hasValue());
        QCOMPARE(fromSnapshot->updatedAt, at(1777105900000));
    }

    void absentSystemPromptIsLeftOut()
    {
        AIProfile profile = fullProfile();
        profile.systemPrompt.reset();
        profile.config.clear();
        const QByteArray json = profile.toJson(JsonDateForm::iso8601Millis);
        QCOMPARE(topLevelKeys(json).size(), 9);
        QVERIFY(!topLevelKeys(json).contains(QStringLiteral("systemPrompt")));
        QVERIFY(json.contains("\"config\":{}"));
        QCOMPARE(*AIProfile::fromJson(parseObject(json), JsonDateForm::iso8601Millis), profile);
    }

    void decoding_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // Undefined: key removed
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<int>("errorKind");
        const QJsonValue removed(QJsonValue::Undefined);
        const QJsonValue null(QJsonValue::Null);
        const int none = -1;
        const int keyNotFound = int(DecodingError::Kind::keyNotFound);
        const int valueNotFound = int(DecodingError::Kind::valueNotFound);
        const int typeMismatch = int(DecodingError::Kind::typeMismatch);
        const int corrupted = int(DecodingError::Kind::dataCorrupted);
        QTest::newRow("no description") << "description" << removed << true << none;
        QTest::newRow("null description") << "description" << null << true << none;
        QTest::newRow("no isDefault") << "isDefault" << removed << true << none;
        QTest::newRow("null isDefault") << "isDefault" << null << true << none;
        QTest::newRow("no systemPrompt") << "systemPrompt" << removed << true << none;
        QTest::newRow("null systemPrompt") << "systemPrompt" << null << true << none;
        QTest::newRow("no model") << "model" << removed << false << keyNotFound;
        QTest::newRow("null model") << "model" << null << false << valueNotFound;
        QTest::newRow("no id") << "id" << removed << false << keyNotFound;
        QTest::newRow("braced id") << "id" << QJsonValue("{F0E1D2C3-B4A5-4968-8776-655443322110}") << false
                                   << corrupted;
        QTest::newRow("lower-case id")
            << "id" << QJsonValue("f0e1d2c3-b4a5-4968-8776-655443322110") << true << none;
        QTest::newRow("no name") << "name" << removed << false << keyNotFound;
        QTest::newRow("no config") << "config" << removed << false << keyNotFound;
        QTest::newRow("config array") << "config" << QJsonValue(QJsonArray()) << false << typeMismatch;
        QTest::newRow("config number value")
            << "config" << QJsonValue(QJsonObject{{"temperature", 0.5}}) << false << typeMismatch;
        QTest::newRow("unknown backend") << "backend" << QJsonValue("claude") << false << corrupted;
        QTest::newRow("backend in other case") << "backend" << QJsonValue("ClaudeCLI") << false << corrupted;
        QTest::newRow("description number") << "description" << QJsonValue(3) << false << typeMismatch;
        QTest::newRow("isDefault string") << "isDefault" << QJsonValue("true") << false << typeMismatch;
        QTest::newRow("no createdAt") << "createdAt" << removed << false << keyNotFound;
        QTest::newRow("date without fraction")
            << "updatedAt" << QJsonValue("2026-04-25T08:31:40Z") << false << corrupted;
    }
    void decoding()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, decodes);
        QFETCH(int, errorKind);
        QJsonObject object = parseObject(fullProfile().toJson(JsonDateForm::iso8601Millis));
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        const auto decoded = AIProfile::fromJson(object, JsonDateForm::iso8601Millis);
        QCOMPARE(decoded.hasValue(), decodes);
        if (!decodes) {
            QCOMPARE(int(decoded.error().kind), errorKind);
            QVERIFY(decoded.error().key.startsWith(key));
            return;
        }
        if (key == u"description")
            QCOMPARE(decoded->description, QString());
        if (key == u"isDefault")
            QCOMPARE(decoded->isDefault, false);
        if (key == u"systemPrompt")
            QVERIFY(!decoded->systemPrompt);
    }

    void equalityAndHashCoverEveryField()
    {
        const AIProfile profile = fullProfile();

        // Settings compare by entries, whatever order they were added in.
        AIProfile reordered = profile;
        reordered.config.clear();
        reordered.config.insert(QStringLiteral("temperature"), QStringLiteral("0.2"));
        reordered.config.insert(QStringLiteral("apiKeyRef"), QStringLiteral("keychain:api-key:x"));
        reordered.config.insert(QStringLiteral("baseURL"), QStringLiteral("http://127.0.0.1:8080/v1"));
        QCOMPARE(reordered, profile);
        QCOMPARE(qHash(reordered, 11), qHash(profile, 11));

        // The same instant in another zone is the same date.
        AIProfile shifted = profile;
        shifted.createdAt = profile.createdAt.toOffsetFromUtc(3600);
        QCOMPARE(shifted, profile);
        QCOMPARE(qHash(shifted), qHash(profile));

        QList<std::function<void(AIProfile &)>> changes{
            [](AIProfile &p) { p.id = QUuid::createUuid(); },
            [](AIProfile &p) { p.name += u'x'; },
            [](AIProfile &p) { p.description.clear(); },
            [](AIProfile &p) { p.backend = AIBackend::geminiCLI; },
            [](AIProfile &p) { p.model.clear(); },
            [](AIProfile &p) { p.systemPrompt.reset(); },
            [](AIProfile &p) { p.systemPrompt = QString(); },
            [](AIProfile &p) { p.config[QStringLiteral("temperature")] = QStringLiteral("0.3"); },
            [](AIProfile &p) { p.isDefault = false; },
            [](AIProfile &p) { p.createdAt = p.createdAt.addMSecs(1); },
            [](AIProfile &p) { p.updatedAt = p.updatedAt.addMSecs(1); },
        };
        QSet<size_t> hashes{qHash(profile)};
        for (const auto &change : changes) {
            AIProfile changed = profile;
            change(changed);
            QVERIFY(changed != profile);
            hashes.insert(qHash(changed));
        }
        QCOMPARE(hashes.size(), changes.size() + 1);
    }
};

QTEST_GUILESS_MAIN(tst_AIProfile)
#include "tst_AIProfile.moc"
