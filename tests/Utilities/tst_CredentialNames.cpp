// One rule for every name that may say its value is a credential: a variable of an environment, a
// profile setting's key, a header, a name in a text the application builds.
#include "Utilities/CredentialNames.h"

#include <QTest>

// The tests cover the yes or no answer for a name and, separately, how a name is cut into words.
class tst_CredentialNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void namesByTheirWords_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("credential");
        // Each name is also the tag of its row, so a failure report shows which name was judged
        // wrongly.
        const auto rows = [](std::initializer_list<const char *> names, bool credential) {
            for (const char *name : names)
                QTest::newRow(name) << QString::fromLatin1(name) << credential;
        };
        // The telling word need not come last, as in MY_SECRET_VALUE. OPENAIAPIKEY and GHTOKEN
        // offer no separator or change of case to split at and must count as well.
        rows({"OPENAI_API_KEY",
              "OPENAI_API_KEY_2",
              "AWS_BEARER_TOKEN_BEDROCK",
              "GITHUB_PAT",
              "PGPASSWORD",
              "MYSQL_PWD",
              "REDISCLI_AUTH",
              "DB_CREDENTIALS",
              "MY_SECRET_VALUE",
              "AWS_ACCESS_KEY_ID",
              "GHTOKEN",
              "OPENAIAPIKEY",
              "apiKey",
              "accessToken",
              "userPassword",
              "client_secret",
              "x-api-key",
              "X-Auth-Token",
              "Cookie",
              "Authorization",
              "X-Upstream-Authorization",
              "SSH_KEY",
              "GOOGLE_APPLICATION_CREDENTIALS",
              "NEXTAUTH_SECRET",
              "apiKeyRef"},
             true);
        // Many of these contain a telling word but name something else: a place in HF_TOKEN_PATH,
        // an amount in MAX_TOKENS, a property in token_type. A plain search for letters would
        // fail, since monkey contains key. PWD alone does not count, while MYSQL_PWD above does.
        rows({"PASSWORD_STORE_DIR",
              "KEY_VAULT_NAME",
              "SECRETS_MANAGER_REGION",
              "GITHUB_TOKEN_SCOPES",
              "AWS_CREDENTIAL_EXPIRATION",
              "HF_TOKEN_PATH",
              "NEXTAUTH_URL",
              "SSH_AUTH_SOCK",
              "MAX_TOKENS",
              "max_tokens",
              "maxTokens",
              "tokenLimit",
              "thinking.budgetTokens",
              "CLAUDE_CODE_MAX_OUTPUT_TOKENS",
              "token_type",
              "apiKeyEnv",
              "PWD",
              "OLDPWD",
              "monkey",
              "GNOME_KEYRING_CONTROL",
              "XAUTHORITY",
              "OAUTH_CLIENT_ID",
              "GIT_AUTHOR_NAME",
              "Accept",
              "X-Title",
              "OpenAI-Beta",
              "keywords",
              ""},
             false);
    }
    void namesByTheirWords()
    {
        QFETCH(QString, name);
        QFETCH(bool, credential);
        QCOMPARE(CredentialNames::holdsCredential(name), credential);
    }

    void wordsOfAName()
    {
        // Words come back in lower case, and the number at the end is dropped.
        QCOMPARE(CredentialNames::words(u"OPENAI_API_KEY_2"),
                 QStringList({QStringLiteral("openai"), QStringLiteral("api"), QStringLiteral("key")}));
        // A capital after a small letter starts a new word. The plural is kept, so tokens stays
        // distinct from token.
        QCOMPARE(CredentialNames::words(u"maxOutputTokens"),
                 QStringList({QStringLiteral("max"), QStringLiteral("output"), QStringLiteral("tokens")}));
        // A digit joined to a word is dropped too, so Key2 gives key.
        QCOMPARE(CredentialNames::words(u"X-Api-Key2"),
                 QStringList({QStringLiteral("x"), QStringLiteral("api"), QStringLiteral("key")}));
    }
};

QTEST_GUILESS_MAIN(tst_CredentialNames)
#include "tst_CredentialNames.moc"
