/*
 * Checks the helpers that tie three enumerations to their raw strings: listing the cases,
 * converting to and from the string, labels, hashing and decoding from JSON. The raw strings are
 * what gets decoded, so the tests compare exact spelling and, for the listings, order. The helpers
 * are shared templates or overloads, and several tests therefore try just one enumeration as an
 * example.
 */
#include "Models/AIProfileMode.h"
#include "Models/OutputFileConflictPolicy.h"
#include "Models/PromptColorToken.h"

#include <QJsonObject>
#include <QSet>
#include <QTest>

class tst_PromptEnumerations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whole lists are compared, so a renamed, added, removed or moved case fails here. A
    // deliberate change to an enumeration needs the matching change in these lists.
    void casesInOrderWithRawStrings()
    {
        QStringList raws;
        for (PromptColorToken token : allCases<PromptColorToken>())
            raws << rawValue(token);
        QCOMPARE(raws, QStringList({"blue", "teal", "green", "gold", "orange", "red", "pink", "slate"}));

        // The one list serves all three enumerations, so it must be emptied before the next is
        // collected.
        raws.clear();
        for (OutputFileConflictPolicy policy : allCases<OutputFileConflictPolicy>())
            raws << rawValue(policy);
        QCOMPARE(raws, QStringList({"skip", "createNew", "overwrite", "append"}));

        raws.clear();
        for (AIProfileMode mode : allCases<AIProfileMode>())
            raws << rawValue(mode);
        QCOMPARE(raws, QStringList({"fixed", "chooseAtRuntime"}));
    }

    void colorLabels()
    {
        QStringList labels;
        for (PromptColorToken token : allCases<PromptColorToken>())
            labels << label(token);
        QCOMPARE(labels, QStringList({"Blue", "Teal", "Green", "Gold", "Orange", "Red", "Pink", "Slate"}));
    }

    void rawStringsAreExactAndCaseSensitive_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("known");
        QTest::newRow("case name") << "createNew" << true;
        QTest::newRow("other case") << "CreateNew" << false;
        QTest::newRow("all lower") << "createnew" << false;
        QTest::newRow("padded") << " skip" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("label-like") << "Skip" << false;
    }
    void rawStringsAreExactAndCaseSensitive()
    {
        QFETCH(QString, raw);
        QFETCH(bool, known);
        const std::optional<OutputFileConflictPolicy> policy = fromRawValue<OutputFileConflictPolicy>(raw);
        QCOMPARE(policy.has_value(), known);
        // The way back is checked only for known strings; for the others the optional is empty and
        // must not be dereferenced.
        if (known)
            QCOMPARE(rawValue(*policy), raw);
        // These two checks use no column and simply run again with each row. "Blue" is the label
        // of a colour whose raw string is "blue", so it must not convert.
        QVERIFY(!fromRawValue<PromptColorToken>(u"Blue"));
        QCOMPARE(fromRawValue<AIProfileMode>(u"chooseAtRuntime"), AIProfileMode::chooseAtRuntime);
    }

    void hashesFollowTheRawString()
    {
        // The hash equals that of the raw string under the same seed, here 7, so it does not
        // depend on the numeric value of the case.
        QCOMPARE(qHash(PromptColorToken::gold, 7), qHash(QStringLiteral("gold"), 7));
        QSet<PromptColorToken> tokens;
        for (PromptColorToken token : allCases<PromptColorToken>())
            tokens.insert(token);
        QCOMPARE(tokens.size(), 8);
    }

    void decodesFromJson_data()
    {
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<int>("errorKind");
        // The error column holds -1 for rows that decode; it is not compared for them.
        QTest::newRow("known") << QJsonValue(QStringLiteral("teal")) << true << -1;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << true << -1;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << true << -1;
        QTest::newRow("unknown") << QJsonValue(QStringLiteral("purple")) << false
                                 << int(DecodingError::Kind::dataCorrupted);
        QTest::newRow("number") << QJsonValue(3) << false << int(DecodingError::Kind::typeMismatch);
    }
    void decodesFromJson()
    {
        QFETCH(QJsonValue, json);
        QFETCH(bool, decodes);
        QFETCH(int, errorKind);
        QJsonObject object;
        // An undefined value stands for an absent key, so nothing is inserted and the object stays
        // empty.
        if (!json.isUndefined())
            object.insert(QStringLiteral("colorToken"), json);
        const auto withDefault =
            decodeRawEnum<PromptColorToken>(object, QStringLiteral("colorToken"), PromptColorToken::blue);
        QCOMPARE(withDefault.hasValue(), decodes);
        // Of the rows that decode, only "teal" carries a string; the absent key and the null both
        // fall back to the default, blue.
        if (decodes)
            QCOMPARE(*withDefault, json.isString() ? PromptColorToken::teal : PromptColorToken::blue);
        else
            QCOMPARE(int(withDefault.error().kind), errorKind);

        // Without a default an absent key is an error too.
        const auto required = decodeRawEnum<PromptColorToken>(object, QStringLiteral("colorToken"));
        // Without a default just the "teal" row succeeds. A null fails like an absent key, and
        // "purple" is a string but not a known one, hence the second condition.
        QCOMPARE(required.hasValue(), json.isString() && decodes);
    }
};

QTEST_GUILESS_MAIN(tst_PromptEnumerations)
#include "tst_PromptEnumerations.moc"
