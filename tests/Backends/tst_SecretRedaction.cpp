// The secrets a tool's environment holds are replaced by exact value in what the tool answers, and
// nothing else is: ordinary values of credential-named variables (a local database's "postgres", a
// local server's "lm-studio", a path, a file's name, a date) never rewrite an answer, and a key is
// replaced wherever it stands, whatever touches it, every character beside it kept.
#include "Backends/SecretRedaction.h"
#include "support/InMemoryKeychainStore.h"

#include <QTest>
#include <QUrl>

namespace {

using Environment = ProcessRunner::Environment;

// What a developer's terminal often holds: credential-named variables with ordinary values, paths,
// counts and URLs without a password, and a key that is only part of longer names in the answer.
Environment ordinaryEnvironment()
{
    return {
        {QStringLiteral("POSTGRES_PASSWORD"), QStringLiteral("postgres")},
        {QStringLiteral("PGPASSWORD"), QStringLiteral("postgres")},
        {QStringLiteral("DB_PASSWORD"), QStringLiteral("password")},
        {QStringLiteral("PASSWORD_STORE_DIR"), QStringLiteral("/home/u/.password-store")},
        {QStringLiteral("OPENAI_API_KEY"), QStringLiteral("lm-studio")},
        {QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("not-needed")},
        {QStringLiteral("GOOGLE_APPLICATION_CREDENTIALS"), QStringLiteral("/home/u/.config/gcloud/app.json")},
        {QStringLiteral("HF_TOKEN_PATH"), QStringLiteral("/home/u/.cache/huggingface/token")},
        {QStringLiteral("OPENAI_BASE_URL"), QStringLiteral("http://localhost:1234/v1")},
        {QStringLiteral("DATABASE_URL"), QStringLiteral("postgres://postgres:postgres@localhost:5432/app")},
        {QStringLiteral("OPENAI_TOKEN_LIMIT"), QStringLiteral("100000tokens")},
        {QStringLiteral("SESSION_SECRET"), QStringLiteral("app12345")}};
}

// An answer about a database set-up and local model servers, naming every value above.
const QString ordinaryAnswer =
    QStringLiteral("docker run -e POSTGRES_PASSWORD=postgres -p 5432:5432 postgres:16\n"
                   "psql -h localhost -U postgres\n"
                   "conn = psycopg2.connect(host=\"localhost\", user=\"postgres\", password=\"password\")\n"
                   "  \"password\": \"{{ db_password }}\"\n"
                   "?reset_password=true; the password-store files live in /home/u/.password-store\n"
                   "client = OpenAI(base_url=\"http://localhost:1234/v1\", api_key=\"lm-studio\")\n"
                   "Anthropic(api_key=\"not-needed\") # not-needed is fine for a local server\n"
                   "export GOOGLE_APPLICATION_CREDENTIALS=/home/u/.config/gcloud/app.json\n"
                   "DATABASE_URL=postgres://postgres:postgres@localhost:5432/app\n"
                   "cat /home/u/.cache/huggingface/token; limit: 100000tokens\n"
                   "SESSION_SECRET=myapp12345_v2 app12345x app12345_old\n"
                   "lm-studio-community/Meta-Llama and not-needed-here\n");

// A developer's environment as the quick-starts of the clouds, databases and model servers people
// pair with these tools set it up: ordinary values under credential names, which answers quote and
// which must come back byte for byte, and keys in the formats the services issue, which must never
// come back. `echoed` is what a tool or a server prints of the variable (a header's value, a URL's
// password), when that is not the value itself.
struct Variable {
    const char *name;
    const char *value;
    bool key;
    const char *echoed = nullptr;

    QString shown() const { return QString::fromUtf8(echoed ? echoed : value); }
};

const Variable realEnvironment[] = {
    // Ordinary values.
    {"PGPASSWORD", "postgres", false},
    {"POSTGRES_PASSWORD", "postgres", false},
    {"DB_PASSWORD", "password", false},
    {"MYSQL_PWD", "root", false},
    {"MYSQL_ROOT_PASSWORD", "my-secret-pw", false},
    {"JWT_SECRET", "changeme", false},
    {"ELASTIC_PASSWORD", "changeme", false},
    {"MINIO_ROOT_PASSWORD", "minioadmin", false},
    {"KEYCLOAK_ADMIN_PASSWORD", "admin", false},
    {"REDIS_PASSWORD", "foobared", false},
    {"RABBITMQ_DEFAULT_PASS", "guest", false},
    {"VAULT_DEV_ROOT_TOKEN_ID", "myroot", false},
    {"OPENAI_API_KEY", "sk-no-key-required", false},
    {"LM_STUDIO_API_KEY", "lm-studio", false},
    {"OLLAMA_API_KEY", "ollama", false},
    {"ANTHROPIC_API_KEY", "your-api-key-here", false},
    {"GEMINI_API_KEY", "YOUR_API_KEY", false},
    {"GOOGLE_APPLICATION_CREDENTIALS", "credentials.json", false},
    {"GCP_SERVICE_ACCOUNT_KEY", "service-account.json", false},
    {"AWS_CREDENTIAL_EXPIRATION", "2026-12-17T03:00:00Z", false},
    {"SSH_KEY", "keys/deploy_ed25519", false},
    {"KEY_VAULT_NAME", "my-keyvault-prod01", false},
    {"SECRETS_MANAGER_REGION", "eu-central-1", false},
    {"GITHUB_TOKEN_SCOPES", "repo,read:org,workflow", false},
    {"PASSWORD_STORE_DIR", "/home/u/.password-store", false},
    {"HF_TOKEN_PATH", "/home/u/.cache/huggingface/token", false},
    {"AZURE_OPENAI_ENDPOINT", "https://my-resource.openai.azure.com/", false},
    {"DATABASE_URL", "postgres://postgres:postgres@localhost:5432/app", false},
    {"NEXTAUTH_URL", "http://localhost:3000", false},
    {"SSH_AUTH_SOCK", "/run/user/1000/keyring/ssh", false},
    {"CLAUDE_CODE_MAX_OUTPUT_TOKENS", "32000", false},
    {"AWS_DEFAULT_REGION", "us-east-1", false},
    {"TOKENIZERS_PARALLELISM", "false", false},
    {"OTEL_EXPORTER_OTLP_HEADERS", "x-tenant=acme-prod01,Accept=application/json", false, "application/json"},
    // Keys in the formats the services issue.
    {"OPENAI_API_KEY_2", "sk-proj-Rk3vT9xQ2mLp8ZbW4nYc6HdJ1sFg0aEu7iOy5tKw", true},
    {"CLAUDE_API_KEY", "sk-ant-api03-Zq81Kx0Wm2Lr5Tz9Xc4Vb7Nn3Hj6Pd1Sa8Fe0Gk-Lm4Qw7Er2Ty5AA", true},
    {"GITHUB_TOKEN", "ghp_R8kX2mQ9vL4pT7zW1nB6cY3hJ0sF5gD8aE2u", true},
    {"GITHUB_PAT", "github_pat_11ABQ3ZVY0aB7cD9eF2gH4_iJ6kL8mN0pQ2rS4tU6vW8xY0zA1bC3dE5fG7hI9jK1lM3nO5pQ7",
     true},
    {"SLACK_BOT_TOKEN", "xoxb-123456789012-1234567890123-AbCdEfGhIjKlMnOpQrStUvWx", true},
    {"AWS_ACCESS_KEY_ID", "AKIAQ3EGRH7KZ2XYPL4M", true},
    {"AWS_SECRET_ACCESS_KEY", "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", true},
    {"AWS_BEARER_TOKEN_BEDROCK", "ABSKQmVkcm9ja0FQSUtleS1hYmNk0123", true},
    {"GOOGLE_API_KEY", "AIzaSyD3xQ9vL4pT7zW1nB6cY3hJ0sF5gD8aE2u", true},
    {"TELEGRAM_BOT_TOKEN", "123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw", true},
    {"SUPABASE_SERVICE_ROLE_KEY",
     "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJyb2xlIjoic2VydmljZV9yb2xlIn0."
     "dGhpc2lzYXNpZ25hdHVyZTEyMzQ1Njc4OQ",
     true},
    {"NEXTAUTH_SECRET", "Zq81+Kx0/Wm2Lr5Tz9Xc4Vb7Nn3Hj6Pd1Sa8Fe0Gk=", true},
    {"WEBHOOK_SECRET", "3f9a0c7e1b2d4f6a8c0e9d7b5a3f1e2c", true},
    {"HF_TOKEN", "hf_kQ9vL4pT7zW1nB6cY3hJ0sF5gD8aE2uXrM", true},
    {"GROQ_API_KEY", "gsk_4f8Kq2ZxW9vLmN3pR7sT1uYbCdEfGhIj0kL5", true},
    {"GITLAB_TOKEN", "glpat-7Qm2Xr9Lp4Tz8Kc1Vb6N", true},
    {"STRIPE_SECRET_KEY", "sk_test_4eC39HqLyjWDarjtT1zdp7dc", true},
    {"PINECONE_API_KEY", "3f6b8c2e-9a1d-4e7f-b5c3-0d2a8e6f1b94", true},
    {"MY_SECRET_VALUE", "mSv8Kq2ZxW9vLmN3pR7s", true},
    {"DB_CREDENTIALS", "dbc0Hq7Wn3Lz5Pk1Tz4Rf7", true},
    {"REDISCLI_AUTH", "r3d1sAuTh9Mv4Jq6Zb2X", true},
    {"PROD_DATABASE_URL", "postgres://app:Xk82mPq9Lw@db.internal:5432/app", true, "Xk82mPq9Lw"},
    {"ANTHROPIC_CUSTOM_HEADERS", "X-Api-Key: gwk_7Qm2Xr9Lp4Tz8Kc1Vb6Nn\nX-Title: Vellumcraft Research", true,
     "gwk_7Qm2Xr9Lp4Tz8Kc1Vb6Nn"},
    {"HELICONE_HEADERS", "Helicone-Auth=Bearer%20sk-helicone-5kQ9vL4pT7zW1nB6", true,
     "sk-helicone-5kQ9vL4pT7zW1nB6"},
};

Environment environmentOf(const Variable *first, const Variable *last)
{
    Environment environment;
    for (const Variable *variable = first; variable != last; ++variable)
        environment.insert(QString::fromLatin1(variable->name), QString::fromUtf8(variable->value));
    return environment;
}

QString jsonEscapedAll(const QString &text)
{
    QString escaped;
    for (const QChar c : text)
        escaped += c.isLetterOrNumber()
                       ? QString(c)
                       : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0')).toUpper();
    return escaped.replace(QStringLiteral("\\U"), QStringLiteral("\\u"));
}

QString jsonEscapedSlash(const QString &text)
{
    return QString(text).replace(u'/', QStringLiteral("\\/"));
}

// How an answer quotes a variable: in English, in Chinese (no blanks between words), in colour on a
// terminal, glued to a letter or "_", and encoded as URLs and JSON writers do.
QString quoted(const QString &style, const QString &name, const QString &value)
{
    if (style == u"English")
        return QStringLiteral("%1 is %2; retry with %2 or \"%2\".\n").arg(name, value);
    if (style == u"Chinese")
        return QStringLiteral("环境变量%1的值是%2。API密钥%2无效，请检查后重试（%2）\n").arg(name, value);
    if (style == u"colour")
        return QStringLiteral("\x1b[1m%2\x1b[0m \x1b[31m%1=%2\x1b[0m\n").arg(name, value);
    if (style == u"glued")
        return QStringLiteral("GET /bot%1/getMe cache_%1.json req_%1x\n").arg(value);
    return QStringLiteral("q=%1 {\"k\":\"%2\",\"e\":\"%3\"}\n")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(value)), jsonEscapedSlash(value),
             jsonEscapedAll(value));
}
} // namespace

class tst_SecretRedaction : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ordinaryValuesNeverRewriteAnAnswer()
    {
        const QStringList secrets = SecretRedaction::secretsIn(ordinaryEnvironment());
        QCOMPARE(SecretRedaction::redacted(ordinaryAnswer, secrets), ordinaryAnswer);
    }

    // Each variable alone, in the environment of a tool that prints it back in a way it is echoed.
    void keysOfTheEnvironmentAreReplacedWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("echoed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Bedrock bearer token, a word after the last")
            << "AWS_BEARER_TOKEN_BEDROCK"
            << "ABSKQmVkcm9ja0FQSUtleS1hYmNk0123"
            << "Authorization: Bearer ABSKQmVkcm9ja0FQSUtleS1hYmNk0123;\n"
            << "Authorization: Bearer [redacted];\n";
        QTest::newRow("forge PAT in a query") << "GITHUB_PAT"
                                              << "github_pat_11ABCDEFG0123456789_abcdefXYZ"
                                              << "GET /?token=github_pat_11ABCDEFG0123456789_abcdefXYZ&x=1"
                                              << "GET /?token=[redacted]&x=1";
        QTest::newRow("base64 secret that starts like a path")
            << "AWS_SECRET_ACCESS_KEY"
            << "/xK9bPxRfiCYEXAMPLEKEYwJalrXUtnFEMI/K7MDENG"
            << "aws_secret_access_key = /xK9bPxRfiCYEXAMPLEKEYwJalrXUtnFEMI/K7MDENG\n"
            << "aws_secret_access_key = [redacted]\n";
        QTest::newRow("numbered key, JSON") << "OPENAI_API_KEY_2"
                                            << "sk-proj-2abcDEF0123456789"
                                            << "{\"key\":\"sk-proj-2abcDEF0123456789\"}"
                                            << "{\"key\":\"[redacted]\"}";
        QTest::newRow("suffixed key in brackets") << "ANTHROPIC_API_KEY_OLD"
                                                  << "sk-ant-api03-OldKey0123456789"
                                                  << "(sk-ant-api03-OldKey0123456789)"
                                                  << "([redacted])";
        QTest::newRow("password of a URL") << "DATABASE_URL"
                                           << "postgres://app:Xk82mPq9Lw@db:5432/app"
                                           << "connect to postgres://app:Xk82mPq9Lw@db:5432/app failed"
                                           << "connect to postgres://app:[redacted]@db:5432/app failed";
        QTest::newRow("percent-encoded password of a URL, echoed decoded")
            << "HTTPS_PROXY"
            << "http://u:p%40ssw0rd99@proxy:3128"
            << "proxy said p@ssw0rd99. Also http://u:p%40ssw0rd99@proxy:3128"
            << "proxy said [redacted]. Also http://u:[redacted]@proxy:3128";
        QTest::newRow("key with blanks around it") << "MISTRAL_API_KEY"
                                                   << " q8Wm2Lr5Tz9Xc4Vb7Nn "
                                                   << "key q8Wm2Lr5Tz9Xc4Vb7Nn (echoed)"
                                                   << "key [redacted] (echoed)";
        QTest::newRow("after an escaped line break") << "GEMINI_API_KEY"
                                                     << "AIzaSyQ0123456789abcdefgh"
                                                     << "{\"m\":\"bad\\nAIzaSyQ0123456789abcdefgh\"}"
                                                     << "{\"m\":\"bad\\n[redacted]\"}";
        QTest::newRow("after a percent escape") << "SERVICE_TOKEN"
                                                << "tok3nValue99"
                                                << "q=%20tok3nValue99&r"
                                                << "q=%20[redacted]&r";
        QTest::newRow("401 echo in a JSON body") << "OPENAI_API_KEY"
                                                 << "sk-proj-Zq81Kx0Wm2Lr5Tz9Xc4Vb7Nn"
                                                 << "{\"error\":{\"message\":\"Incorrect API key provided: "
                                                    "sk-proj-Zq81Kx0Wm2Lr5Tz9Xc4Vb7Nn.\"}}"
                                                 << "{\"error\":{\"message\":\"Incorrect API key provided: "
                                                    "[redacted].\"}}";
        QTest::newRow("in a response header")
            << "ANTHROPIC_API_KEY"
            << "sk-ant-api03-Rh8Kx0Wm2Lr5Tz9Xc4"
            << "HTTP/1.1 401\r\nx-api-key: sk-ant-api03-Rh8Kx0Wm2Lr5Tz9Xc4\r\n"
            << "HTTP/1.1 401\r\nx-api-key: [redacted]\r\n";
        QTest::newRow("base64 secret, JSON-escaped slashes")
            << "AWS_SECRET_ACCESS_KEY"
            << "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"
            << "{\"k\":\"wJalrXUtnFEMI\\/K7MDENG\\/bPxRfiCYEXAMPLEKEY\"}"
            << "{\"k\":\"[redacted]\"}";
        QTest::newRow("base64 secret, percent-encoded")
            << "AZURE_OPENAI_API_KEY"
            << "Zq81+Kx0/Wm2Lr5Tz9Xc4Vb7Nn="
            << "GET /?key=Zq81%2BKx0%2FWm2Lr5Tz9Xc4Vb7Nn%3D&x=1 and Zq81%2bKx0%2fWm2Lr5Tz9Xc4Vb7Nn%3d"
            << "GET /?key=[redacted]&x=1 and [redacted]";
        QTest::newRow("long key without digits") << "VC_KEY"
                                                 << "inheritedkeywithoutanydigits"
                                                 << "read inheritedkeywithoutanydigits."
                                                 << "read [redacted].";
        QTest::newRow("a passphrase variable") << "GPG_PASSPHRASE"
                                               << "Tr0ub4dor&3xQ9zLm"
                                               << "passphrase=Tr0ub4dor&3xQ9zLm, JSON Tr0ub4dor\\u00263xQ9zLm"
                                               << "passphrase=[redacted], JSON [redacted]";
        // Words are written by people: a passphrase of words is no more looked for than a
        // placeholder of words ("your-api-key-here"), which answers quote.
        QTest::newRow("a passphrase of words") << "GPG_PASSPHRASE"
                                               << "correct-horse-battery-staple"
                                               << "passphrase=correct-horse-battery-staple"
                                               << "passphrase=correct-horse-battery-staple";
    }
    void keysOfTheEnvironmentAreReplacedWhole()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, echoed);
        QFETCH(QString, expected);
        const QStringList secrets = SecretRedaction::secretsIn({{name, value}});
        QCOMPARE(SecretRedaction::redacted(echoed, secrets), expected);
        // Among the ordinary values, it changes nothing else.
        Environment environment = ordinaryEnvironment();
        environment.insert(name, value);
        const QStringList all = SecretRedaction::secretsIn(environment);
        QCOMPARE(SecretRedaction::redacted(ordinaryAnswer + echoed, all), ordinaryAnswer + expected);
    }

    // Every variable of a real environment at once, quoted by answers in every way: the ordinary
    // values come back byte for byte, the keys never.
    void aRealEnvironmentKeepsOrdinaryValuesAndNoKey_data()
    {
        QTest::addColumn<QString>("style");
        for (const char *style : {"English", "Chinese", "colour", "glued", "encoded"})
            QTest::newRow(style) << QString::fromLatin1(style);
    }
    void aRealEnvironmentKeepsOrdinaryValuesAndNoKey()
    {
        QFETCH(QString, style);
        QVERIFY(std::size(realEnvironment) >= 40);
        const QStringList secrets =
            SecretRedaction::secretsIn(environmentOf(std::begin(realEnvironment), std::end(realEnvironment)));
        QString answer;
        QString expected;
        for (const Variable &variable : realEnvironment) {
            const QString name = QString::fromLatin1(variable.name);
            answer += quoted(style, name, variable.shown());
            expected += quoted(style, name, variable.key ? QStringLiteral("[redacted]") : variable.shown());
        }
        // Encoded, a key is one "[redacted]" in every form.
        if (style == u"encoded")
            expected.replace(QStringLiteral("q=%5Bredacted%5D"), QStringLiteral("q=[redacted]"))
                .replace(QStringLiteral("\\u005Bredacted\\u005D"), QStringLiteral("[redacted]"));
        const QString redacted = SecretRedaction::redacted(answer, secrets);
        QCOMPARE(redacted, expected);
        for (const Variable &variable : realEnvironment)
            if (variable.key)
                QVERIFY2(!redacted.contains(variable.shown()), variable.name);
    }

    // What a profile's settings hand over: the values under credential names, a header table's
    // credential headers (an upstream token without its scheme), the variables a table names as
    // credential headers' sources, the password of its base URL also as Basic authentication. The
    // table's other headers and the variables' names are no secrets.
    void profileSettingsHandOverCredentialsOnly()
    {
        const QString upstream = QStringLiteral("tokUp7Qm2Xr9Lp4Tz8Kc1");
        const QString pat = QStringLiteral("4f1c9e7a2b8d3f6e0a5c7b9d1e3f5a7c9b0d2e4f");
        const QString credentials = QStringLiteral("dbc0Hq7Wn3Lz5Pk1Tz4Rf7");
        const QString secretValue = QStringLiteral("mSv8Kq2ZxW9vLmN3pR7s");
        const QString gateway = QStringLiteral("cgw-9Kq2ZxW9vLmN3pR7sT1u");
        AIProfile profile;
        profile.backend = AIBackend::codexCLI;
        profile.config = {
            {QStringLiteral("codex.additionalFlags"),
             QStringLiteral("-c 'model_providers.m.http_headers={\"Accept\"=\"application/json\", "
                            "\"X-Title\"=\"Vellumcraft Research 2026\", \"OpenAI-Beta\"=\"assistants=v2\", "
                            "\"X-Upstream-Authorization\"=\"token %1\"}' "
                            "-c 'model_providers.m.env_http_headers={\"X-Api-Key\"=\"CORP_GATEWAY\", "
                            "\"X-Org\"=\"CORP_ORG\"}'")
                 .arg(upstream)},
            {QStringLiteral("opencode.additionalFlags"),
             QStringLiteral("--env GITHUB_PAT=%1 --env DB_CREDENTIALS=%2 --env MY_SECRET_VALUE=%3")
                 .arg(pat, credentials, secretValue)},
            {QStringLiteral("baseURL"), QStringLiteral("https://u:Xk82mPq9Lw@gw.example.invalid/v1")}};
        const Environment environment{
            {QStringLiteral("CORP_GATEWAY"), gateway},
            {QStringLiteral("CORP_ORG"), QStringLiteral("acme-research-team-2026")}};
        InMemoryKeychainStore keychain;
        QStringList secrets = SecretRedaction::configSecrets(profile);
        secrets += SecretRedaction::profileKeys(profile, environment, keychain, CancellationToken());
        const QString ordinary = QStringLiteral(
            "Content-Type: application/json\nOpenAI-Beta: assistants=v2\n"
            "X-Title: Vellumcraft Research 2026\norg acme-research-team-2026 via CORP_GATEWAY\n");
        const QString echoed =
            QStringLiteral("upstream refused %1; flags GITHUB_PAT=%2 DB_CREDENTIALS=%3 MY_SECRET_VALUE=%4; "
                           "gateway %5\nAuthorization: Basic %6\n")
                .arg(upstream, pat, credentials, secretValue, gateway,
                     QString::fromLatin1(QByteArray("u:Xk82mPq9Lw").toBase64()));
        QCOMPARE(SecretRedaction::redacted(ordinary + echoed, secrets),
                 ordinary + QStringLiteral("upstream refused [redacted]; flags GITHUB_PAT=[redacted] "
                                           "DB_CREDENTIALS=[redacted] MY_SECRET_VALUE=[redacted]; gateway "
                                           "[redacted]\nAuthorization: Basic [redacted]\n"));
    }
};

QTEST_GUILESS_MAIN(tst_SecretRedaction)
#include "tst_SecretRedaction.moc"
