/*
 * Checks by table how option text is cut into tokens and how a flag is appended to an argument
 * list. The tokenizer rows feed one text to both parseListOption and splitShellFlags, so each row
 * shows where the two agree or part: a bare comma separates for the first and is an ordinary
 * letter for the second. Quotes, escapes, blanks and dropped empty tokens are expected to work
 * alike in both. appendFlagValue changes the caller's list in place and must leave it untouched
 * when the value is missing or blank.
 */
#include "Backends/ProfileOptions.h"

#include <QTest>

using namespace ProfileOptions;

class tst_ProfileOptions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with the method of the same name without _data and runs that one once per
    // row, so the two names must change together.
    void tokenizerReadsQuotesEscapesAndSeparators_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("list");  // parseListOption
        QTest::addColumn<QStringList>("flags"); // splitShellFlags
        QTest::newRow("commas and blanks")
            << "a, b   c" << QStringList{"a", "b", "c"} << QStringList{"a,", "b", "c"};
        QTest::newRow("blanks only") << "  " << QStringList{} << QStringList{};
        // The comma has nothing on either side, and parseListOption drops such empty tokens; for
        // splitShellFlags it is a word.
        QTest::newRow("comma only") << "," << QStringList{} << QStringList{","};
        QTest::newRow("empty") << "" << QStringList{} << QStringList{};
        // The closing quote does not end the token. The comma then splits the list, while the
        // flags keep it and glue x on, giving the single word my tools,x.
        QTest::newRow("double-quoted blank then comma")
            << "\"my tools\",x" << QStringList{"my tools", "x"} << QStringList{"my tools,x"};
        QTest::newRow("comma stays in flags")
            << "--a=1,2 --b" << QStringList{"--a=1", "2", "--b"} << QStringList{"--a=1,2", "--b"};
        QTest::newRow("escaped blank joins words")
            << "a\\ b c" << QStringList{"a b", "c"} << QStringList{"a b", "c"};
        // Nothing is left to escape, so the backslash is kept as text instead of being lost.
        QTest::newRow("backslash at the end stays")
            << "a b\\" << QStringList{"a", "b\\"} << QStringList{"a", "b\\"};
        QTest::newRow("lone backslash") << "\\" << QStringList{"\\"} << QStringList{"\\"};
        QTest::newRow("backslash literal in single quotes")
            << "'a\\b' 'c\\'" << QStringList{"a\\b", "c\\"} << QStringList{"a\\b", "c\\"};
        QTest::newRow("escaped double quote inside double quotes")
            << "\"say \\\"hi\\\"\"" << QStringList{"say \"hi\""} << QStringList{"say \"hi\""};
        QTest::newRow("escaped backslash inside double quotes")
            << "\"a\\\\b\"" << QStringList{"a\\b"} << QStringList{"a\\b"};
        QTest::newRow("double quote inside single quotes")
            << "'a\"b'" << QStringList{"a\"b"} << QStringList{"a\"b"};
        // A shell would pass an empty argument here; both functions are expected to drop it.
        QTest::newRow("empty double quotes alone")
            << "a \"\" b" << QStringList{"a", "b"} << QStringList{"a", "b"};
        QTest::newRow("empty single quotes alone") << "'' x" << QStringList{"x"} << QStringList{"x"};
        QTest::newRow("quotes join neighbours")
            << "--flag=\"a b\"c d" << QStringList{"--flag=a bc", "d"} << QStringList{"--flag=a bc", "d"};
        QTest::newRow("unterminated quote ends") << "'a b" << QStringList{"a b"} << QStringList{"a b"};
        QTest::newRow("escaped quote outside quotes")
            << "it\\'s" << QStringList{"it's"} << QStringList{"it's"};
        QTest::newRow("escaped comma") << "a\\,b" << QStringList{"a,b"} << QStringList{"a,b"};
        QTest::newRow("line breaks and tabs separate")
            << "a\nb\tc\r\nd" << QStringList{"a", "b", "c", "d"} << QStringList{"a", "b", "c", "d"};
        QTest::newRow("Unicode blanks separate")
            << QString::fromUtf8("a\u00a0b\u3000c\u2028d") << QStringList{"a", "b", "c", "d"}
            << QStringList{"a", "b", "c", "d"};
        QTest::newRow("escape takes a whole character")
            << QString::fromUtf8("\\e\u0301x") << QStringList{QString::fromUtf8("e\u0301x")}
            << QStringList{QString::fromUtf8("e\u0301x")};
        // The accent fuses with the quote into one character that no longer opens quoting, so the
        // blank still splits and the mark stays in the token.
        QTest::newRow("quote with a combining mark is a letter")
            << QString::fromUtf8("\"\u0301a b") << QStringList{QString::fromUtf8("\"\u0301a"), "b"}
            << QStringList{QString::fromUtf8("\"\u0301a"), "b"};
        QTest::newRow("emoji kept whole") << QString::fromUtf8("\U0001F44D\U0001F3FD,x")
                                          << QStringList{QString::fromUtf8("\U0001F44D\U0001F3FD"), "x"}
                                          << QStringList{QString::fromUtf8("\U0001F44D\U0001F3FD,x")};
    }
    void tokenizerReadsQuotesEscapesAndSeparators()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, list);
        QFETCH(QStringList, flags);
        QCOMPARE(parseListOption(text), list);
        QCOMPARE(splitShellFlags(text), flags);
    }

    void missingTextGivesNoTokens()
    {
        QCOMPARE(parseListOption(std::nullopt), QStringList());
        QCOMPARE(splitShellFlags(std::nullopt), QStringList());
    }

    void appendFlagValueAddsTrimmedValueOrNothing_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("word with blanks") << "  high \n" << true << QStringList{"x", "--effort", "high"};
        QTest::newRow("blanks only") << " \t\n" << true << QStringList{"x"};
        QTest::newRow("empty") << "" << true << QStringList{"x"};
        QTest::newRow("missing") << "" << false << QStringList{"x"};
        // The value stays one argument; it is not cut at blanks as splitShellFlags would do.
        QTest::newRow("inner blank kept") << "a b" << true << QStringList{"x", "--effort", "a b"};
    }
    void appendFlagValueAddsTrimmedValueOrNothing()
    {
        QFETCH(QString, value);
        QFETCH(bool, present);
        QFETCH(QStringList, arguments);
        // Begins with an entry, to show that earlier arguments are kept in front.
        QStringList list{"x"};
        appendFlagValue(QStringLiteral("--effort"), present ? std::optional<QString>(value) : std::nullopt,
                        list);
        QCOMPARE(list, arguments);
    }
};

QTEST_GUILESS_MAIN(tst_ProfileOptions)
#include "tst_ProfileOptions.moc"
