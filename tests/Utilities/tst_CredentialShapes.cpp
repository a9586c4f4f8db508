#include "Utilities/CredentialShapes.h"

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
    }
};

QTEST_GUILESS_MAIN(tst_CredentialShapes)
#include "tst_CredentialShapes.moc"
