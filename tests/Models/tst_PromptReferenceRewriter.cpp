/*
 * Tests the replacing of prompt codes inside {{PROMPT:...}} and {{CHAIN:...|...}} tokens. One
 * overload takes a map from old to new codes, the other a single pair. Tokens it recognises come
 * out with an upper-case word and no space before it, even when their code is not in the map,
 * while the rest of the text is kept as it was.
 */
#include "Models/PromptReferenceRewriter.h"

#include <QTest>

using CodeMap = QMap<QString, QString>;

class tst_PromptReferenceRewriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rewrite_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<CodeMap>("newCodes");
        QTest::addColumn<QString>("expected");

        // Each chain piece is looked up by itself. " a1 " matches once trimmed and is replaced
        // whole, spaces included, while " b2 " has no entry and is copied with its spaces.
        QTest::newRow("mapped chain piece loses its spaces, the other keeps them")
            << "{{ chain: a1 | b2 }}" << CodeMap{{"a1", "c3"}} << "{{CHAIN:c3| b2 }}";
        QTest::newRow("unmapped token is written in canonical form")
            << "{{ prompt:keep-me}}" << CodeMap{{"other", "new-one"}} << "{{PROMPT:keep-me}}";
        QTest::newRow("unmapped payload keeps its spaces")
            << "{{\n Prompt: Keep-Me }}" << CodeMap{{"other", "new-one"}} << "{{PROMPT: Keep-Me }}";
        // With nothing to replace, even the canonical spelling is skipped, unlike in the rows
        // above where the map merely lacks the code.
        QTest::newRow("empty map leaves the text alone")
            << "{{ prompt:keep-me}} {{ chain: a1 | b2 }}" << CodeMap{}
            << "{{ prompt:keep-me}} {{ chain: a1 | b2 }}";
        QTest::newRow("prompt code matched trimmed and lower-cased")
            << "Go {{Prompt: Old-One }} now" << CodeMap{{"old-one", "new-one"}}
            << "Go {{PROMPT:new-one}} now";
        // Empty pieces keep their separators, so the number of pieces and their positions stay the
        // same.
        QTest::newRow("empty chain pieces survive")
            << "{{CHAIN:a1||a1|}}" << CodeMap{{"a1", "z9"}} << "{{CHAIN:z9||z9|}}";
        // The code is only looked up, not validated: "Bad Code!" becomes the key "bad code!"
        // although it could never pass as a code.
        QTest::newRow("invalid codes are rewritten too")
            << "{{PROMPT:Bad Code!}}" << CodeMap{{"bad code!", "fixed"}} << "{{PROMPT:fixed}}";
        QTest::newRow("several tokens of changing length")
            << "{{PROMPT:a1}} x {{prompt:b2}} y {{PROMPT:A1}}"
            << CodeMap{{"a1", "much-longer-code"}, {"b2", "c"}}
            << "{{PROMPT:much-longer-code}} x {{PROMPT:c}} y {{PROMPT:much-longer-code}}";
        // A space before the colon, another word or missing closing braces each make it plain
        // text.
        QTest::newRow("non-tokens stay as written")
            << "{{PROMPT :a1}} {{VAR:a1}} {{SNIPPET:a1}} {{PROMPT:a1" << CodeMap{{"a1", "z9"}}
            << "{{PROMPT :a1}} {{VAR:a1}} {{SNIPPET:a1}} {{PROMPT:a1";
        // A lone surrogate is malformed UTF-16. It must neither stop the matching nor be changed
        // in the output.
        QTest::newRow("stray surrogate elsewhere in the text")
            << QStringLiteral("{{PROMPT:a1}}") + QChar(0xDBFF) << CodeMap{{"a1", "z9"}}
            << QStringLiteral("{{PROMPT:z9}}") + QChar(0xDBFF);
        // The map overload trusts its values as they are. The overload for one pair trims and
        // lower-cases both codes first, as the rows of rewriteOneCode_data show.
        QTest::newRow("new code inserted as given")
            << "{{PROMPT:a1}}" << CodeMap{{"a1", " Odd Code "}} << "{{PROMPT: Odd Code }}";
    }
    void rewrite()
    {
        QFETCH(QString, text);
        QFETCH(CodeMap, newCodes);
        QFETCH(QString, expected);
        QCOMPARE(PromptReferenceRewriter::rewrite(text, newCodes), expected);
    }

    void rewriteOneCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("oldCode");
        QTest::addColumn<QString>("newCode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both codes normalised") << "{{prompt:a1}} and {{CHAIN:b2| A1 }}"
                                               << " A1 "
                                               << " New-Code "
                                               << "{{PROMPT:new-code}} and {{CHAIN:b2|new-code}}";
        // The pair always makes a map with one entry, so unlike with an empty map a token with
        // another code is still put in canonical form.
        QTest::newRow("other tokens canonical") << "{{ prompt:b2}}"
                                                << "a1"
                                                << "c3"
                                                << "{{PROMPT:b2}}";
    }
    void rewriteOneCode()
    {
        QFETCH(QString, text);
        QFETCH(QString, oldCode);
        QFETCH(QString, newCode);
        QFETCH(QString, expected);
        QCOMPARE(PromptReferenceRewriter::rewrite(text, oldCode, newCode), expected);
    }
};

QTEST_GUILESS_MAIN(tst_PromptReferenceRewriter)
#include "tst_PromptReferenceRewriter.moc"
