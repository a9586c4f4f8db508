/*
 * Runs table-driven Qt tests over the four PromptChainCode functions that clean a code, derive one
 * from a free-form name, recognise generated codes and report which rule a code breaks. A slot
 * ending in `_data` fills a table, and QTest calls the slot of the same name without the suffix
 * once per row, where QFETCH reads the columns by name and type. Two tests chain the functions by
 * passing the result of slug to validationMessage, since a slug may still break the rules for
 * codes. The rows share no state, so they can be added or reordered freely.
 */
#include "Models/PromptChainCode.h"

#include <QTest>

namespace {
// The count is in pieces, not characters: repeated("word ", 40) is 200 characters long. Rows
// around the 64-character limit state their length this way instead of spelling it out.
QString repeated(const QString &piece, int count)
{
    return piece.repeated(count);
}
} // namespace

class tst_PromptChainCode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void normalizedTrimsAndLowercases_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("normal");
        QTest::newRow("spaces around") << " Daily-Report "
                                       << "daily-report";
        QTest::newRow("line breaks and tabs") << "\n\tReport\r\n"
                                              << "report";
        // The ends are trimmed of Unicode white space, here a no-break space and an em space, not
        // just of the ASCII kind.
        QTest::newRow("no-break space") << QStringLiteral("\u00A0Report\u2003") << "report";
        QTest::newRow("inner space kept") << "A B"
                                          << "a b";
        // Lower-casing can lengthen a code: the single U+0130 turns into "i" plus a combining dot,
        // so two characters come out as three.
        QTest::newRow("full lower-casing") << QStringLiteral("\u0130X") << QStringLiteral("i\u0307x");
        QTest::newRow("cyrillic") << QStringLiteral("ПРИВЕТ") << QStringLiteral("привет");
        // The last sigma takes its word-final form, which needs the whole word in view. The sigma
        // row of slug_data expects the other form, so the two functions cannot share one
        // lower-casing step.
        QTest::newRow("greek final sigma") << QStringLiteral("ΟΔΟΣ") << QStringLiteral("οδος");
        QTest::newRow("empty") << ""
                               << "";
    }
    void normalizedTrimsAndLowercases()
    {
        QFETCH(QString, code);
        QFETCH(QString, normal);
        QCOMPARE(PromptChainCode::normalized(code), normal);
    }

    void slug_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("slug");
        QTest::newRow("accents and punctuation")
            << QStringLiteral("Summarise Café Notes!") << "summarise-cafe-notes";
        // An "e" followed by a combining accent gives the same slug as a precomposed "é", so the
        // result does not depend on how the name was typed.
        QTest::newRow("decomposed accent") << QStringLiteral("Cafe\u0301") << "cafe";
        // A run of separators yields one dash, and runs at either end yield none: the comma and
        // three spaces become the single dash in "hello-world".
        QTest::newRow("runs of separators") << "  --Hello,   World--  "
                                            << "hello-world";
        // A name without any usable character gets a fixed fallback, because an empty slug would
        // fail validation as a missing code.
        QTest::newRow("only punctuation") << "!!!"
                                          << "untitled-prompt";
        QTest::newRow("empty") << ""
                               << "untitled-prompt";
        QTest::newRow("only white space") << " \n\t "
                                          << "untitled-prompt";
        QTest::newRow("underscore separates") << "my_prompt"
                                              << "my-prompt";
        QTest::newRow("keeps digits") << "Report 2024 v2"
                                      << "report-2024-v2";
        QTest::newRow("cyrillic kept, lower-cased")
            << QStringLiteral("Привет Мир") << QStringLiteral("привет-мир");
        QTest::newRow("digits of other scripts")
            << QStringLiteral("Report \u0663\u0664") << QStringLiteral("report-\u0663\u0664");
        // Full-width letters and digits fold to ASCII, so this slug also meets the character set
        // that validationMessage asks for.
        QTest::newRow("full-width folded") << QStringLiteral("\uFF21\uFF22\uFF23\uFF11\uFF12") << "abc12";
        QTest::newRow("half-width katakana folded")
            << QStringLiteral("\uFF76\uFF85") << QStringLiteral("\u30AB\u30CA");
        QTest::newRow("emoji separates") << QStringLiteral("🙂 Notes 🙂") << "notes";
        QTest::newRow("only emoji") << QStringLiteral("🙂") << "untitled-prompt";
        // A letter outside the BMP is one scalar: one letter, lower-cased, not two separators.
        QTest::newRow("letter outside the BMP")
            << QStringLiteral("\U00010400x\U00010401") << QStringLiteral("\U00010428x\U00010429");
        // Accents go before lower-casing, so "İ" becomes plain "i".
        QTest::newRow("dotted capital I") << QStringLiteral("\u0130stanbul") << "istanbul";
        // Each scalar is lower-cased alone: no final-sigma rule.
        QTest::newRow("greek sigma") << QStringLiteral("ΟΔΟΣ") << QStringLiteral("οδοσ");
        // Only accents and width are folded; other compatibility forms stay.
        QTest::newRow("ligature and superscript kept")
            << QStringLiteral("\uFB01le x\u00B2") << QStringLiteral("\uFB01le-x\u00B2");
        QTest::newRow("circled digit kept, trade mark separates")
            << QStringLiteral("Brand\u2122 \u2460") << QStringLiteral("brand-\u2460");
        QTest::newRow("64 then cut") << repeated("a", 70) + " b" << repeated("a", 64);
        // The 63 letters and the dash fill all 64 places, so the cut drops "b" and leaves a dash
        // at the end. That dash has to go as well, which makes the result 63 long.
        QTest::newRow("cut ends on a dash") << repeated("a", 63) + " b" << repeated("a", 63);
        // 62 letters, a dash and "b" make exactly 64, so nothing is cut.
        QTest::newRow("exactly 64") << repeated("a", 62) + " b" << repeated("a", 62) + "-b";
        // The three leading marks are gone before the counting starts. Otherwise part of the 64
        // letters would be lost.
        QTest::newRow("leading separators do not count") << "!!!" + repeated("a", 64) << repeated("a", 64);
        // The cut counts user-perceived characters: "का" is two code units and one character.
        QTest::newRow("cut counts characters")
            << repeated(QStringLiteral("\u0915\u093E"), 70) << repeated(QStringLiteral("\u0915\u093E"), 64);
    }
    void slug()
    {
        QFETCH(QString, name);
        QFETCH(QString, slug);
        QCOMPARE(PromptChainCode::slug(name), slug);
    }

    // slug keeps letters of other scripts while validationMessage accepts ASCII ones only, so a
    // slug is not valid by construction. Code that needs a valid code has to check the slug too.
    void slugOfCyrillicFailsTheCharacterSet()
    {
        const QString slug = PromptChainCode::slug(u"Привет Мир");
        QCOMPARE(PromptChainCode::validationMessage(slug),
                 QStringLiteral(
                     "Prompt code can only contain lowercase letters, numbers, dashes, and underscores."));
    }

    void slugOfAsciiNamesIsAValidCode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Write a summary";
        // The 200 characters shrink to twelve times "word-", which is 60, plus a last "word":
        // exactly 64, ending on a letter.
        QTest::newRow("long") << repeated("word ", 40);
        QTest::newRow("accents and symbols") << QStringLiteral("Résumé — Q&A (draft #2)");
    }
    void slugOfAsciiNamesIsAValidCode()
    {
        QFETCH(QString, name);
        const QString slug = PromptChainCode::slug(name);
        QCOMPARE(PromptChainCode::validationMessage(slug), std::nullopt);
        // The dash checks add to the validation above: no row of validationMessage_data has a
        // leading, trailing or doubled dash, so a valid result alone would not show that slug
        // avoids them.
        QVERIFY(!slug.startsWith(u'-') && !slug.endsWith(u'-'));
        QVERIFY(!slug.contains(QStringLiteral("--")));
    }

    // A generated code is "prompt-" followed by nothing but numerals, compared after trimming and
    // without regard to case.
    void isGeneratedCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("generated");
        QTest::newRow("counter") << "prompt-12" << true;
        QTest::newRow("upper-case with spaces") << " PROMPT-7 " << true;
        // Zero numerals are enough, so the bare prefix counts as generated.
        QTest::newRow("prefix alone") << "prompt-" << true;
        QTest::newRow("arabic-indic digits") << QStringLiteral("prompt-\u0663\u0664") << true;
        QTest::newRow("full-width digits") << QStringLiteral("prompt-\uFF11\uFF12") << true;
        // Numeral is meant in the wide Unicode sense. This character is a letter by category but
        // has a numeric value, and the fraction and the roman numeral below are no decimal digits
        // either, so a plain digit test would fail these rows.
        QTest::newRow("ideographic numeral") << QStringLiteral("prompt-\u4E00") << true;
        QTest::newRow("vulgar fraction") << QStringLiteral("prompt-\u00BD") << true;
        QTest::newRow("roman numeral") << QStringLiteral("prompt-\u216B") << true;
        QTest::newRow("letter after digits") << "prompt-12a" << false;
        QTest::newRow("no dash") << "prompt12" << false;
        QTest::newRow("prefix not at start") << "my-prompt-1" << false;
        QTest::newRow("second dash") << "prompt--1" << false;
        // Trimming reaches the ends only; the inner space stays and is no numeral.
        QTest::newRow("inner space") << "prompt- 1" << false;
        QTest::newRow("letter only") << "prompt-x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isGeneratedCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, generated);
        QCOMPARE(PromptChainCode::isGeneratedCode(code), generated);
    }

    // A row expects the first broken rule, in the order whitespace, required, length, lowercase,
    // characters. " ABC" breaks the first and the fourth and reports whitespace; "A" is both too
    // short and upper-case and reports the length.
    void validationMessage_data()
    {
        const QString whitespace = QStringLiteral("Prompt code cannot start or end with whitespace.");
        const QString required = QStringLiteral("Prompt code is required.");
        const QString length = QStringLiteral("Prompt code must be 2-64 characters.");
        const QString lowercase = QStringLiteral("Prompt code must be lowercase.");
        const QString characters = QStringLiteral(
            "Prompt code can only contain lowercase letters, numbers, dashes, and underscores.");

        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message"); // empty: valid
        QTest::newRow("leading space before upper case") << " ABC" << whitespace;
        QTest::newRow("only spaces") << "   " << whitespace;
        QTest::newRow("trailing line break") << "abc\n" << whitespace;
        QTest::newRow("trailing no-break space") << QStringLiteral("abc\u00A0") << whitespace;
        QTest::newRow("empty") << "" << required;
        QTest::newRow("one letter") << "a" << length;
        QTest::newRow("one upper-case letter") << "A" << length;
        // Length counts user-perceived characters. One emoji takes two UTF-16 units yet is too
        // short, while two emoji pass the length check and fail on the character set.
        QTest::newRow("one emoji") << QStringLiteral("🙂") << length;
        QTest::newRow("one letter with combining accent") << QStringLiteral("e\u0301") << length;
        QTest::newRow("65 characters") << repeated("a", 65) << length;
        QTest::newRow("upper case") << "ABC" << lowercase;
        // The case check covers letters outside ASCII and runs before the character set check, so
        // these letters are reported as upper-case, not as forbidden.
        QTest::newRow("full-width upper case") << QStringLiteral("\uFF21\uFF22") << lowercase;
        QTest::newRow("cyrillic upper case") << QStringLiteral("Привет") << lowercase;
        QTest::newRow("dot") << "a.b" << characters;
        QTest::newRow("inner space") << "a b" << characters;
        QTest::newRow("accented letters") << QStringLiteral("e\u0301e\u0301") << characters;
        QTest::newRow("two emoji") << QStringLiteral("🙂🙂") << characters;
        QTest::newRow("cyrillic") << QStringLiteral("привет") << characters;
        QTest::newRow("arabic-indic digits") << QStringLiteral("\u0663\u0664") << characters;
        QTest::newRow("valid with underscore and digit") << "my_code-2" << QString();
        QTest::newRow("two characters") << "ab" << QString();
        QTest::newRow("64 characters") << repeated("a", 64) << QString();
        // The set has 26 + 10 + 2 = 38 characters. Doubled it is 76 long, and the cut to 64 still
        // holds each of them at least once.
        QTest::newRow("64 from the whole set")
            << repeated("abcdefghijklmnopqrstuvwxyz0123456789-_", 2).left(64) << QString();
    }
    void validationMessage()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        const std::optional<QString> result = PromptChainCode::validationMessage(code);
        QCOMPARE(result.value_or(QString()), message);
        // value_or turns a missing message and an empty one into the same string. This check tells
        // them apart: a valid code must give no message at all.
        QCOMPARE(result.has_value(), !message.isEmpty());
    }
};

// Supplies main with a QCoreApplication, so no display is needed. The .moc include below has to
// stay, because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_PromptChainCode)
#include "tst_PromptChainCode.moc"
