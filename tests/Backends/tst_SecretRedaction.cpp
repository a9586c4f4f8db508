// The secrets a tool's environment holds are replaced by exact value in what the tool answers, and
// nothing else is: ordinary values of credential-named variables (a local database's "postgres", a
// local server's "lm-studio", a path) never rewrite an answer, and a key is replaced only where it
// stands whole, every character beside it kept.
#include "Backends/SecretRedaction.h"

#include <QTest>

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
        QTest::newRow("long key without digits") << "VC_KEY"
                                                 << "inheritedkeywithoutanydigits"
                                                 << "read inheritedkeywithoutanydigits."
                                                 << "read [redacted].";
        QTest::newRow("a passphrase variable") << "GPG_PASSPHRASE"
                                               << "correct-horse-battery-staple"
                                               << "passphrase=correct-horse-battery-staple"
                                               << "passphrase=[redacted]";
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
};

QTEST_GUILESS_MAIN(tst_SecretRedaction)
#include "tst_SecretRedaction.moc"
