/*
 * Runs three FullTextQuery functions against tables of examples: one splits a query into words,
 * one turns a query into a prefix pattern, one tells whether a ready-made pattern is accepted.
 * Each slot ending in _data fills rows that Qt Test passes one at a time to the slot of the same
 * name without the suffix, so column names and types must agree within a pair. No state passes
 * from one row to the next.
 */
#include "Storage/FullTextQuery.h"

#include <QTest>

class tst_FullTextQuery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tokens_data();
    void tokens();
    void pattern_data();
    void pattern();
    void rejectedPatterns_data();
    void rejectedPatterns();
};

void tst_FullTextQuery::tokens_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("tokens");

    QTest::newRow("words") << QStringLiteral("Code Review") << QStringList{"code", "review"};
    QTest::newRow("punctuation separates") << QStringLiteral("a-b.c,d") << QStringList{"a", "b", "c", "d"};
    QTest::newRow("underscore separates") << QStringLiteral("snake_case") << QStringList{"snake", "case"};
    QTest::newRow("digits") << QStringLiteral("GPT4o 2026") << QStringList{"gpt4o", "2026"};
    // Folding touches ASCII letters alone: in ÉCLAIR the É stays a capital while CLAIR becomes
    // clair.
    QTest::newRow("only A-Z lower-cased")
        << QStringLiteral("Résumé ÉCLAIR") << QStringList{"résumé", "Éclair"};
    // The long dash is not ASCII, so unlike the hyphen in a-b it does not separate words.
    QTest::newRow("non-ASCII joins words") << QStringLiteral("naïve—text") << QStringList{"naïve—text"};
    QTest::newRow("emoji") << QStringLiteral("🚀launch") << QStringList{"🚀launch"};
    QTest::newRow("only punctuation") << QStringLiteral("!!!") << QStringList{};
    QTest::newRow("percent") << QStringLiteral("%") << QStringList{};
    QTest::newRow("fts operators are words")
        << QStringLiteral("NOT a OR b AND c NEAR") << QStringList{"not", "a", "or", "b", "and", "c", "near"};
    QTest::newRow("quotes and stars") << QStringLiteral("\"abc* ^def\"") << QStringList{"abc", "def"};
}

void tst_FullTextQuery::tokens()
{
    QFETCH(QString, query);
    QFETCH(QStringList, tokens);
    QCOMPARE(FullTextQuery::asciiTokens(query), tokens);
}

void tst_FullTextQuery::pattern_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("pattern");

    QTest::newRow("one word") << QStringLiteral("rev") << QStringLiteral("rev*");
    // A run of spaces counts as one separator, and each word gets its own star.
    QTest::newRow("two words") << QStringLiteral("code  rev") << QStringLiteral("code* rev*");
    QTest::newRow("non-ASCII") << QStringLiteral("Résumé") << QStringLiteral("résumé*");
    QTest::newRow("operators lower-cased") << QStringLiteral("NOT OR") << QStringLiteral("not* or*");
    QTest::newRow("no token") << QStringLiteral("!!!") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_FullTextQuery::pattern()
{
    QFETCH(QString, query);
    QFETCH(QString, pattern);
    const std::optional<QString> built = FullTextQuery::prefixPattern(query);
    QCOMPARE(built.value_or(QString()), pattern);
    // value_or turns a missing pattern into an empty string, so the comparison above cannot tell
    // the two apart. This one demands no value at all when the query has no token.
    QCOMPARE(built.has_value(), !pattern.isEmpty());
}

void tst_FullTextQuery::rejectedPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("prefix words") << QStringLiteral("abc* déf*") << true;
    QTest::newRow("open quote") << QStringLiteral("\"abc") << false;
    QTest::newRow("dangling AND") << QStringLiteral("abc AND") << false;
    QTest::newRow("lone star") << QStringLiteral("*") << false;
    // The form is a valid column filter; it has to be refused because the index has no such
    // column, which a check of the syntax alone would not notice.
    QTest::newRow("unknown column") << QStringLiteral("nosuchcolumn:abc") << false;
}

void tst_FullTextQuery::rejectedPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(bool, accepted);
    QCOMPARE(FullTextQuery::isAcceptedPattern(pattern), accepted);
}

QTEST_GUILESS_MAIN(tst_FullTextQuery)
#include "tst_FullTextQuery.moc"
