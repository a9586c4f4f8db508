/*
 * Table-driven checks of the UnicodeText helpers: counting and cutting by grapheme, taking the
 * last character, folding accents and width, trimming, lowercasing and finding the last path
 * component. The rows concentrate on text where one visible character spans several code points or
 * UTF-16 units, since code that indexes a QString directly would split it. Each _data function
 * fills the rows that the test of the same name fetches by column name, so the names and types in
 * both must match.
 */
#include "Utilities/UnicodeText.h"

#include <QTest>

class tst_UnicodeText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void graphemes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("firstTwo");
        QTest::newRow("ascii") << "abc" << 3 << "ab";
        // Three code points but two graphemes, as the accent belongs to the e, so a prefix of two
        // is the whole text.
        QTest::newRow("combining accent")
            << QString::fromUtf8("e\u0301x") << 2 << QString::fromUtf8("e\u0301x");
        // Each emoji is a surrogate pair: six QChars count as 3, and the prefix of two is four
        // QChars long.
        QTest::newRow("emoji outside the BMP")
            << QString::fromUtf8("🙂🙂🙂") << 3 << QString::fromUtf8("🙂🙂");
        // The flag is two regional indicators and the family is three emoji linked by zero-width
        // joiners, yet each counts once.
        QTest::newRow("flag and family") << QString::fromUtf8("🇩🇪👨‍👩‍👧") << 2
                                         << QString::fromUtf8("🇩🇪👨‍👩‍👧");
        // A prefix longer than the text is allowed and gives what there is.
        QTest::newRow("empty") << "" << 0 << "";
    }
    void graphemes()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, firstTwo);
        // QCOMPARE wants the same type on both sides, hence the cast of the int column.
        QCOMPARE(UnicodeText::graphemeCount(text), qsizetype(count));
        QCOMPARE(UnicodeText::graphemePrefix(text, 2), firstTwo);
    }

    // The emoji rule keeps whatever the user sees as one character whole; callers trim first.
    void lastCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("last");
        QTest::newRow("letters") << "abc"
                                 << "c";
        QTest::newRow("single space") << " "
                                      << " ";
        QTest::newRow("trailing space kept") << QString::fromUtf8("🎉 ") << " ";
        QTest::newRow("flag after letters") << QString::fromUtf8("ab🇯🇵") << QString::fromUtf8("🇯🇵");
        // Four regional indicators in a row: they pair up from the front, so the last character is
        // the second pair and not a single indicator.
        QTest::newRow("two flags") << QString::fromUtf8("🇩🇪🇫🇷") << QString::fromUtf8("🇫🇷");
        QTest::newRow("skin tone") << QString::fromUtf8("🚀👍🏽") << QString::fromUtf8("👍🏽");
        QTest::newRow("family") << QString::fromUtf8("x👨‍👩‍👧‍👦")
                                << QString::fromUtf8("👨‍👩‍👧‍👦");
        QTest::newRow("joined with variation selector")
            << QString::fromUtf8("a🏳️‍🌈") << QString::fromUtf8("🏳️‍🌈");
        QTest::newRow("keycap") << QString::fromUtf8("1#️⃣") << QString::fromUtf8("#️⃣");
        QTest::newRow("combining marks")
            << QString::fromUtf8("xe\u0301\u0323") << QString::fromUtf8("e\u0301\u0323");
        // A leading consonant, a vowel and a trailing consonant, three code points that form one
        // syllable block.
        QTest::newRow("hangul jamo syllable")
            << QString::fromUtf8("a\u1100\u1161\u11A8") << QString::fromUtf8("\u1100\u1161\u11A8");
        QTest::newRow("crlf is one") << "a\r\n"
                                     << "\r\n";
    }
    void lastCharacter()
    {
        QFETCH(QString, text);
        QFETCH(QString, last);
        const std::optional<QString> result = UnicodeText::lastCharacter(text);
        // Checked before the dereference below, which is undefined on an empty optional.
        QVERIFY(result.has_value());
        QCOMPARE(*result, last);
    }

    void lastCharacterOfNothingIsNothing()
    {
        // A null string and an empty one must give the same answer.
        QVERIFY(!UnicodeText::lastCharacter(QString()).has_value());
        QVERIFY(!UnicodeText::lastCharacter(u"").has_value());
    }

    void folding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("accents") << QString::fromUtf8("Crème Brûlée") << "Creme Brulee";
        QTest::newRow("decomposed accent") << QString::fromUtf8("e\u0301") << "e";
        QTest::newRow("full-width") << QString::fromUtf8("ＡＢＣ１２") << "ABC12";
        // Width folding goes both ways: full-width Latin letters and digits become narrow, while
        // half-width katakana becomes full-width.
        QTest::newRow("half-width katakana") << QString::fromUtf8("ｱ") << QString::fromUtf8("ア");
        // Full compatibility normalization (NFKD) would turn these into fi, 2, 1 and TM; the
        // folding must leave them alone.
        QTest::newRow("ligature kept") << QString::fromUtf8("ﬁ²①™") << QString::fromUtf8("ﬁ²①™");
        QTest::newRow("case kept") << "MiXeD"
                                   << "MiXeD";
    }
    void folding()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(UnicodeText::foldDiacriticsAndWidth(text), folded);
    }

    void trimmingAndCase()
    {
        // The no-break space and the em space count as white space too, not just the ASCII ones.
        QCOMPARE(UnicodeText::trimmed(QString::fromUtf8("\u00a0\u2003 code\n\r\t")), QStringLiteral("code"));
        QCOMPARE(UnicodeText::lowercased(QString::fromUtf8("ÄBC İ")), QString::fromUtf8("äbc i\u0307"));
        // The whole text is mapped, so a capital sigma that ends a word becomes the final form.
        QCOMPARE(UnicodeText::lowercased(QString::fromUtf8("ΟΔΟΣ ΣΟΦΙΑ Σ")),
                 QString::fromUtf8("οδος σοφια σ"));
    }

    void lastPathComponent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("last");
        QTest::newRow("file") << "/a/b/c.txt"
                              << "c.txt";
        // A trailing slash does not produce an empty component.
        QTest::newRow("trailing slash") << "/a/b/"
                                        << "b";
        // The root has no name after its slash, so the slash itself is returned.
        QTest::newRow("root") << "/"
                              << "/";
        QTest::newRow("relative") << "name"
                                  << "name";
        QTest::newRow("empty") << ""
                               << "";
    }
    void lastPathComponent()
    {
        QFETCH(QString, path);
        QFETCH(QString, last);
        QCOMPARE(UnicodeText::lastPathComponent(path), last);
    }
};

QTEST_GUILESS_MAIN(tst_UnicodeText)
#include "tst_UnicodeText.moc"
