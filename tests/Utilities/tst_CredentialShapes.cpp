#include "Utilities/CredentialShapes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Keys inside longer texts (extra flags, notes, a URL, a system prompt, a tool's output) are found
// wherever they stand and in any case; words that merely talk about tokens or bearers are not.
class tst_CredentialShapes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void credentialPartsAreReplaced_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("redacted");
        QTest::newRow("key after an option") << "X --api-key sk-proj-abcdef0123456789"
                                             << "X --api-key [redacted]";
        QTest::newRow("option with =, unknown key shape") << "--extensions none --api-key=hunter2xyz"
                                                          << "--extensions none --api-key=[redacted]";
        QTest::newRow("token option") << "--token abc123 --verbose"
                                      << "--token [redacted] --verbose";
        QTest::newRow("GitHub token inside a sentence") << "use ghp_abcdefghijklmnopqrstuvwxyz0123 here"
                                                        << "use [redacted] here";
        QTest::newRow("upper-case prefix") << "use GHP_ABCDEFGHIJKLMNOPQRST here"
                                           << "use [redacted] here";
        QTest::newRow("key in a URL path") << "https://hooks.example.invalid/v1/sk-live-abcdef0123456789/send"
                                           << "https://hooks.example.invalid/v1/[redacted]/send";
        QTest::newRow("key in a query string") << "https://example.invalid/v1?mode=x&api_key=abc123&y=2"
                                               << "https://example.invalid/v1?mode=x&api_key=[redacted]&y=2";
        QTest::newRow("lower-case bearer") << "Authorization: bearer abcdef0123456789"
                                           << "Authorization: bearer [redacted]";
        QTest::newRow("bearer and a tab") << "Bearer\tabcdef0123456789"
                                          << "Bearer\t[redacted]";
        QTest::newRow("whole bearer value without digits") << "Bearer abcdefghijklmn"
                                                           << "Bearer [redacted]";
        QTest::newRow("JSON web token in JSON") << "{\"t\":\"eyJhbGciOi.eyJzdWIiOi.c2lnbmF0dXJl\"}"
                                                << "{\"t\":\"[redacted]\"}";
        QTest::newRow("two keys") << "a sk-abcdefgh1jklmnop b glpat-abcdefGhijklmnopqrst c"
                                  << "a [redacted] b [redacted] c";
        QTest::newRow("Google key in a system prompt")
            << "You may call the API with AIzaSyA1234567890abcdefghijklmnopqrstu when asked."
            << "You may call the API with [redacted] when asked.";

        QTest::newRow("after escaped line breaks, as JSON and log lines carry them")
            << "answer:\\nsk-ant-api03-Abcdef0123456789\\t--api-key zq81kx"
            << "answer:\\n[redacted]\\t--api-key [redacted]";
        QTest::newRow("Groq key") << "GROQ gsk_4f8Kq2ZxW9vLmN3pR7sT1uYbCdEfGhIj0kL5 ok"
                                  << "GROQ [redacted] ok";
        QTest::newRow("xAI key") << "xai-Ab3dEf6hIj9kLmN0pQrStUvWxYz12345 end"
                                 << "[redacted] end";
        QTest::newRow("Perplexity key") << "key: pplx-0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d"
                                        << "key: [redacted]";
        QTest::newRow(".env line with a prefixed name") << "MISTRAL_API_KEY=q8Wm2Lr5Tz9Xc4Vb\nDEBUG=1"
                                                        << "MISTRAL_API_KEY=[redacted]\nDEBUG=1";
        QTest::newRow(".env secret access key")
            << "export AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"
            << "export AWS_SECRET_ACCESS_KEY=[redacted]";
        QTest::newRow(".env quoted value") << "DB_PASSWORD=\"hunter two\""
                                           << "DB_PASSWORD=\"[redacted]\"";
        QTest::newRow("JSON api_key") << "{\"api_key\": \"abcdef\", \"n\": 1}"
                                      << "{\"api_key\": \"[redacted]\", \"n\": 1}";
        QTest::newRow("JSON password, camel-case name") << "{\"userPassword\":\"letmein\"}"
                                                        << "{\"userPassword\":\"[redacted]\"}";
        QTest::newRow("JSON inside a JSON string") << "{\"text\":\"{\\\"password\\\": \\\"letmein\\\"}\"}"
                                                   << "{\"text\":\"{\\\"password\\\": \\\"[redacted]\\\"}\"}";
        QTest::newRow("YAML") << "auth:\n  client_secret: s3cr3tvalue\n  access_token: 'abc def'"
                              << "auth:\n  client_secret: [redacted]\n  access_token: '[redacted]'";
        QTest::newRow("key in a query") << "GET https://maps.example.invalid/api?q=x&key=AbCdEf012&z=1"
                                        << "GET https://maps.example.invalid/api?q=x&key=[redacted]&z=1";
        QTest::newRow("password in a URL") << "clone https://alice:p%40ss-w0rd@git.example.invalid/r.git"
                                           << "clone https://alice:[redacted]@git.example.invalid/r.git";
        QTest::newRow("Basic authentication") << "Authorization: Basic YWxpY2U6c2VjcmV0IHBhc3M="
                                              << "Authorization: Basic [redacted]";
        QTest::newRow("API key headers") << "x-api-key: 5f0c2e9a7b1d\napi-key: 9d8c7b6a5f4e"
                                         << "x-api-key: [redacted]\napi-key: [redacted]";
        QTest::newRow("a name that is none gives way to a key after it")
            << "note: sk-ant-api03-Abcdef0123456789"
            << "note: [redacted]";
        QTest::newRow("forge token header") << "Authorization: token abcdef0123"
                                            << "Authorization: token [redacted]";
        QTest::newRow("colon values without a blank") << "k1:k1:password:abc:token:x9"
                                                      << "k1:k1:password:[redacted]";
        QTest::newRow("a prose value, then a key") << "password:abc, secret: x1y"
                                                   << "password:abc, secret: [redacted]";
        QTest::newRow("colon value holding an assignment") << "password:api_key=zz99"
                                                           << "password:[redacted]";
        // Headers by their place, whatever their names and quoting.
        QTest::newRow("a tool's table of headers, TOML")
            << "-c 'model_providers.mock.http_headers={\"x-api-key\"=\"corpGatewayKey0123456789abcdef\", "
               "\"X-Org\" = 'acme'}' --json"
            << "-c 'model_providers.mock.http_headers={\"x-api-key\"=\"[redacted]\", \"X-Org\" = "
               "'[redacted]'}' "
               "--json";
        QTest::newRow("a table of headers, JSON")
            << "{\"http_headers\": {\"X-Org\": \"acme\", \"n\": 1}, \"a\": \"b\"}"
            << "{\"http_headers\": {\"X-Org\": \"[redacted]\", \"n\": [redacted]}, "
               "\"a\": \"b\"}";
        QTest::newRow("one header of a table")
            << "-c model_providers.m.http_headers.X-Org=\"acme\" -m o3"
            << "-c model_providers.m.http_headers.X-Org=\"[redacted]\" -m o3";
        QTest::newRow("header options")
            << "-H 'X-Gateway: gw abc' --header=X-Org:acme --header \"a: b\""
            << "-H 'X-Gateway: [redacted]' --header=X-Org:[redacted] --header \"a: [redacted]\"";
        QTest::newRow("quoted names before = and :")
            << "{\"x-api-key\"=\"abcdef\"} {'Authorization' = 'token abc'}"
            << "{\"x-api-key\"=\"[redacted]\"} {'Authorization' = 'token [redacted]'}";
        QTest::newRow("Authorization in JSON, any scheme")
            << "{\"Authorization\": \"token abcdefgh\", \"authorization\":\"Bearer xyzxyzxyzxyz\"}"
            << "{\"Authorization\": \"token [redacted]\", \"authorization\":\"Bearer [redacted]\"}";
        QTest::newRow("Authorization without digits") << "Authorization: Bearer abcdefghijklmno"
                                                      << "Authorization: Bearer [redacted]";
        // Names go by the one rule of credential names: numbered, suffixed, any word of them.
        QTest::newRow("variables typed into flags")
            << "--env GITHUB_PAT=4f1c9e7a --env OPENAI_API_KEY_2=zz --env DB_CREDENTIALS=u:p "
               "--env MY_SECRET_VALUE=v --env KEY_VAULT_NAME=my-vault"
            << "--env GITHUB_PAT=[redacted] --env OPENAI_API_KEY_2=[redacted] --env "
               "DB_CREDENTIALS=[redacted] "
               "--env MY_SECRET_VALUE=[redacted] --env KEY_VAULT_NAME=my-vault";
        QTest::newRow("an authorization header of a table, without its scheme")
            << "http_headers={\"X-Upstream-Authorization\"=\"token tok123\", \"Accept\"=\"application/json\"}"
            << "http_headers={\"X-Upstream-Authorization\"=\"token [redacted]\", \"Accept\"=\"[redacted]\"}";
        // What follows a value stays.
        QTest::newRow("a separator after a value") << "MISTRAL_API_KEY=q8Wm2Lr5;echo ok"
                                                   << "MISTRAL_API_KEY=[redacted];echo ok";
        QTest::newRow("punctuation after a value") << "(--api-key=abc123) and password:abc1. Next"
                                                   << "(--api-key=[redacted]) and password:[redacted]. Next";
        // Ordinary text stays as it is.
        const QStringList ordinary{
            "Count the tokens in this text and keep the token limit under 4096.",
            "The bearer of this letter is a friend; bearer authentication is described below.",
            "Use scikit-learn and the task-manager; ask-me-anything sessions.",
            "max_tokens=4096 and tokenizer=fast",
            "sk-1 is too short to be a key",
            "Explain what --token does in the CLI.",
            "The password field must not be empty.",
            "Skip-permissions and ghp_ prefixes are documented.",
            "Any sk-learn-compatible estimator will do.",
            "Fetch it with hf_hub_download_file and cache it.",
            "Run the xoxb-scope-checking helper first.",
            "Compare xai-grok-2-vision-1212 with pplx-sonar-pro and gsk_ prefixes.",
            "Basic settings and Basic authentication: the password: required field.",
            "Open http://localhost:8080/path?monkey=1&keywords=a and mailto:a@b.invalid at 10:30.",
            "API key: see below; token: 5; max_tokens: 4096; max_tokens=4096; \"tokens\": 12",
            "{\"input_tokens\": 12, \"output_tokens\": 3, \"cache_read_input_tokens\": 0}",
            "The keystore and the secretary, password-less login.",
            "-c 'model_providers.m.env_http_headers={\"X-Key\"=\"CORP_KEY_VAR\"}' -h",
            "Set http_headers in the config; sort -h sizes.txt; password = required",
        };
        for (const QString &text : ordinary)
            QTest::addRow("ordinary: %s", qPrintable(text.left(24))) << text << text;
    }
    void credentialPartsAreReplaced()
    {
        QFETCH(QString, text);
        QFETCH(QString, redacted);
        QCOMPARE(CredentialShapes::redacted(text), redacted);
        QCOMPARE(CredentialShapes::contains(text), redacted != text);
        // Texts are redacted again where they pass more than one place (a snapshot, then the log).
        QCOMPARE(CredentialShapes::redacted(redacted), redacted);
    }

    // What a profile's settings hand over as credentials: a header table's credential headers only
    // (an "Authorization" one without its scheme), never its other headers nor the variables' names
    // of a table of variables, which name the variables whose values are sent.
    void credentialsHandedOver()
    {
        const QString flags = QStringLiteral(
            "-c 'model_providers.m.http_headers={\"Accept\"=\"application/json\", \"X-Title\"=\"Team\", "
            "\"OpenAI-Beta\"=\"assistants=v2\", \"x-api-key\"=\"gw0123abcd\", "
            "\"X-Upstream-Authorization\"=\"token tok123\"}' -H 'X-Org: acme' -H 'Cookie: sid=s3ss10n' "
            "-c 'model_providers.m.env_http_headers={\"X-Api-Key\"=\"CORP_KEY_VAR\", "
            "\"X-Org\"=\"ORG_VAR\"}'");
        QCOMPARE(CredentialShapes::credentialsIn(flags),
                 QStringList({QStringLiteral("gw0123abcd"), QStringLiteral("tok123"),
                              QStringLiteral("sid=s3ss10n")}));
        QCOMPARE(CredentialShapes::headerVariablesIn(flags), QStringList{QStringLiteral("CORP_KEY_VAR")});
    }

    // A JSON document's strings are redacted as their decoded text reads: a key after an escaped
    // line break is found, the escapes around it stay, and the result is still the same document
    // with only the key replaced. A document with nothing to hide keeps its bytes.
    void jsonStringsAreRedactedAsDecoded()
    {
        const QByteArray document =
            "{\"content\":\"line one\\nsk-ant-api03-Abcdef0123456789\\t\\u00e9\\\"q\\\"\","
            "\"n\":12,\"list\":[\"password: hunter2\",\"plain \\u2028 text\"],\"x\":null}";
        const QByteArray redacted = CredentialShapes::redactedJson(document);
        QCOMPARE(redacted, QByteArray("{\"content\":\"line one\\n[redacted]\\t\xc3\xa9\\\"q\\\"\","
                                      "\"n\":12,\"list\":[\"password: [redacted]\",\"plain \\u2028 text\"],"
                                      "\"x\":null}"));
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(redacted, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value(QStringLiteral("content")).toString(),
                 CredentialShapes::redacted(
                     QJsonDocument::fromJson(document).object().value(QStringLiteral("content")).toString()));

        const QByteArray clean = "{\"a\":\"tokens \\\"counted\\\"\\n\",\"b\":[1,2.50,\"\\/x\"]}";
        QCOMPARE(CredentialShapes::redactedJson(clean), clean);
        // Not a document: the unfinished tail is still looked at.
        QCOMPARE(CredentialShapes::redactedJson("{\"a\":\"ghp_abcdefghijklmnopqrstuvwxyz0123"),
                 QByteArray("{\"a\":\"[redacted]"));
    }
};

QTEST_GUILESS_MAIN(tst_CredentialShapes)
#include "tst_CredentialShapes.moc"
