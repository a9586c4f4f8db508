/*
 * Exercises the JSON decoding and encoding of Snippet, its construction from code, its equality
 * and hash, and the rules for valid snippet codes. Most JSON tests encode one full snippet, parse
 * it into a QJsonObject, alter keys and decode it again. Decoding is lenient about missing or null
 * fields other than the identifier but strict about wrong types. The code rules are tested apart
 * from decoding, which accepts codes that break them.
 */
#include "Models/Snippet.h"
#include "Models/SnippetIdentifier.h"
#include "Utilities/UuidText.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

#include <functional>

namespace {

// Malformed text gives a null document, whose object() is empty, so bad input shows up as missing
// keys and not as a parse error. Key order is lost here because QJsonObject sorts its keys.
QJsonObject parse(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

QDateTime at(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

// Fixed, so that repeated calls of fullSnippet() give equal snippets. The literal is lower-case
// while the encoder writes upper-case, so the tests cover both forms.
const QUuid snippetID = *UuidText::parse(u"9b2e4c1a-7d3f-4e5a-8b6c-0d1e2f3a4b5c");

// Values are chosen to differ from the decoding defaults: the title is not the identifier, both
// flags are true and the texts are not empty. A field that fell back to its default would be
// noticed. The times end in 001 and 999 ms to expose lost or rounded fractions.
Snippet fullSnippet()
{
    return Snippet{
        .id = snippetID,
        .title = QStringLiteral("Friendly tone"),
        .identifier = QStringLiteral("tone"),
        .isCodeLocked = true,
        .description = QStringLiteral("Keeps answers warm"),
        .content = QStringLiteral("Answer in a friendly tone.\nNo jargon: {{VAR:audience}}"),
        .createdAt = at(1714000000001),
        .updatedAt = at(1714000500999),
        .isBuiltIn = true,
    };
}

using SnippetChange = std::function<void(Snippet &)>;

} // namespace

// Makes the std::function type known to Qt's meta-type system for use as a test column. The macro
// specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(SnippetChange)

class tst_Snippet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void objectWithOnlyIdentifierTakesDefaults()
    {
        // Taken before decoding, because a missing createdAt is filled from the clock. The result
        // must lie between this moment and a second reading; both bounds are inclusive since the
        // clock may not advance in between.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QJsonObject object = parse("{\"identifier\":\"tone\"}");
        const auto decoded = Snippet::fromJson(object, JsonDateForm::iso8601Millis);
        QVERIFY(decoded);
        QVERIFY(!decoded->id.isNull());
        QCOMPARE(decoded->identifier, QStringLiteral("tone"));
        // The title falls back to the identifier, not to an empty text.
        QCOMPARE(decoded->title, QStringLiteral("tone"));
        QCOMPARE(decoded->isCodeLocked, false);
        QCOMPARE(decoded->description, QString());
        QCOMPARE(decoded->content, QString());
        QCOMPARE(decoded->isBuiltIn, false);
        QVERIFY(decoded->createdAt >= before && decoded->createdAt <= QDateTime::currentDateTimeUtc());
        // A missing updatedAt takes the value of createdAt. A separate clock reading could differ
        // by a millisecond.
        QCOMPARE(decoded->updatedAt, decoded->createdAt);

        const auto again = Snippet::fromJson(object, JsonDateForm::iso8601Millis);
        QVERIFY(again);
        // Decoding the same object twice gives two identifiers, so a missing id is generated and
        // not derived from the content.
        QVERIFY(again->id != decoded->id);
    }

    void nullKeysTakeDefaults()
    {
        QJsonObject object = parse(fullSnippet().toJson(JsonDateForm::iso8601Millis));
        // A null is treated like a missing key for these fields. The identifier is left out of the
        // list because a null there is an error.
        for (const char *key : {"title", "isCodeLocked", "description", "content", "updatedAt", "isBuiltIn"})
            object.insert(QLatin1String(key), QJsonValue::Null);
        const auto decoded = Snippet::fromJson(object, JsonDateForm::iso8601Millis);
        QVERIFY(decoded);
        QCOMPARE(decoded->id, snippetID);
        QCOMPARE(decoded->title, QStringLiteral("tone"));
        QCOMPARE(decoded->isCodeLocked, false);
        QCOMPARE(decoded->content, QString());
        // Falls back to the createdAt of the object, 1714000000001, and not to the original
        // updatedAt of 1714000500999 or to the current time.
        QCOMPARE(decoded->updatedAt, at(1714000000001));
        QCOMPARE(decoded->isBuiltIn, false);
    }

    // Decoding neither trims nor validates. The sample has outer spaces, capitals and an
    // exclamation mark, yet it is kept exactly and also becomes the title.
    void identifierIsKeptAsItIs()
    {
        QJsonObject object = parse(fullSnippet().toJson(JsonDateForm::iso8601Millis));
        object.insert(QStringLiteral("identifier"), QStringLiteral(" Not Valid! "));
        object.remove(QStringLiteral("title"));
        const auto decoded = Snippet::fromJson(object, JsonDateForm::iso8601Millis);
        QVERIFY(decoded);
        QCOMPARE(decoded->identifier, QStringLiteral(" Not Valid! "));
        QCOMPARE(decoded->title, QStringLiteral(" Not Valid! "));
    }

    // Optional in the JSON does not mean loosely typed. A value that is present and not null must
    // have the right JSON type, otherwise decoding fails with typeMismatch. Text of the right type
    // that cannot be read, such as a cut-off id, gives dataCorrupted.
    void decodeFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: remove the key
        QTest::addColumn<int>("kind");
        const int type = int(DecodingError::Kind::typeMismatch);
        const int corrupt = int(DecodingError::Kind::dataCorrupted);
        QTest::newRow("identifier missing")
            << "identifier" << QJsonValue(QJsonValue::Undefined) << int(DecodingError::Kind::keyNotFound);
        QTest::newRow("identifier null")
            << "identifier" << QJsonValue(QJsonValue::Null) << int(DecodingError::Kind::valueNotFound);
        QTest::newRow("identifier a number") << "identifier" << QJsonValue(7) << type;
        QTest::newRow("id malformed") << "id" << QJsonValue(QStringLiteral("9b2e4c1a")) << corrupt;
        QTest::newRow("title an array") << "title" << QJsonValue(QJsonArray()) << type;
        // Numbers are not coerced: 0 is rejected, not read as false. The string "false" in the
        // last row is refused likewise.
        QTest::newRow("isCodeLocked a number") << "isCodeLocked" << QJsonValue(0) << type;
        QTest::newRow("content an object") << "content" << QJsonValue(QJsonObject()) << type;
        QTest::newRow("createdAt unparsable")
            << "createdAt" << QJsonValue(QStringLiteral("today")) << corrupt;
        QTest::newRow("isBuiltIn a string") << "isBuiltIn" << QJsonValue(QStringLiteral("false")) << type;
    }
    void decodeFailures()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, kind);
        QJsonObject object = parse(fullSnippet().toJson(JsonDateForm::iso8601Millis));
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        const auto decoded = Snippet::fromJson(object, JsonDateForm::iso8601Millis);
        QVERIFY(!decoded);
        // The error must name the altered key, which shows that the failure came from that field
        // and not from a neighbour.
        QCOMPARE(decoded.error().key, key);
        QCOMPARE(int(decoded.error().kind), kind);
    }

    void writesAllNineKeysInFieldOrder()
    {
        // Compared byte for byte, as parsing would hide the key order. The plain iso8601 form
        // drops milliseconds without rounding: 1714000500999 is written as 23:15:00, not 23:15:01.
        // The identifier comes out in upper case.
        QCOMPARE(
            fullSnippet().toJson(JsonDateForm::iso8601),
            QByteArray("{\"id\":\"9B2E4C1A-7D3F-4E5A-8B6C-0D1E2F3A4B5C\",\"title\":\"Friendly tone\","
                       "\"identifier\":\"tone\",\"isCodeLocked\":true,\"description\":\"Keeps answers warm\","
                       "\"content\":\"Answer in a friendly tone.\\nNo jargon: {{VAR:audience}}\","
                       "\"createdAt\":\"2024-04-24T23:06:40Z\",\"updatedAt\":\"2024-04-24T23:15:00Z\","
                       "\"isBuiltIn\":true}"));
        // Empty texts and false flags are written too: always nine keys.
        const Snippet bare =
            Snippet::withIdentifier(snippetID, QString(), QString(), QString(), at(0), at(0), false);
        QCOMPARE(parse(bare.toJson(JsonDateForm::iso8601Millis)).size(), 9);
    }

    void roundTrips()
    {
        // Uses times at the edges: one millisecond before the epoch, which is negative, and the
        // last millisecond of the year 9999, the end of the four-digit years.
        const Snippet bare = Snippet::withIdentifier(QUuid::createUuid(), QStringLiteral("x"), QString(),
                                                     QString(), at(-1), at(253402300799999), false);
        for (const Snippet &snippet : {fullSnippet(), bare}) {
            const auto decoded = Snippet::fromJson(parse(snippet.toJson(JsonDateForm::iso8601Millis)),
                                                   JsonDateForm::iso8601Millis);
            QVERIFY(decoded);
            QCOMPARE(*decoded, snippet);
            // A decoded copy must also hash like the original under the same seed, as hashed
            // containers require of equal values.
            QCOMPARE(qHash(*decoded, 9), qHash(snippet, 9));
        }
    }

    // The title is not a parameter: it is taken from the identifier, and the snippet starts
    // unlocked. The two times differ so that swapped arguments would be caught.
    void constructionFromCode()
    {
        const Snippet s = Snippet::withIdentifier(snippetID, QStringLiteral("sign-off"), QStringLiteral("d"),
                                                  QStringLiteral("Best,"), at(10), at(20), true);
        QCOMPARE(s.title, QStringLiteral("sign-off"));
        QCOMPARE(s.identifier, QStringLiteral("sign-off"));
        QCOMPARE(s.isCodeLocked, false);
        QCOMPARE(s.description, QStringLiteral("d"));
        QCOMPARE(s.content, QStringLiteral("Best,"));
        QCOMPARE(s.createdAt, at(10));
        QCOMPARE(s.updatedAt, at(20));
        QCOMPARE(s.isBuiltIn, true);
    }

    // One row per field, each changing only that field of the full snippet. Setting a flag to
    // false or clearing the description is a real change only because the full snippet has them
    // set.
    void equalityCoversEveryField_data()
    {
        QTest::addColumn<SnippetChange>("change");
        QTest::newRow("id") << SnippetChange([](Snippet &s) { s.id = QUuid::createUuid(); });
        QTest::newRow("title") << SnippetChange([](Snippet &s) { s.title += u'x'; });
        QTest::newRow("identifier") << SnippetChange([](Snippet &s) { s.identifier += u'x'; });
        QTest::newRow("isCodeLocked") << SnippetChange([](Snippet &s) { s.isCodeLocked = false; });
        QTest::newRow("description") << SnippetChange([](Snippet &s) { s.description.clear(); });
        QTest::newRow("content") << SnippetChange([](Snippet &s) { s.content += u' '; });
        QTest::newRow("createdAt") << SnippetChange(
            [](Snippet &s) { s.createdAt = s.createdAt.addMSecs(1); });
        QTest::newRow("updatedAt") << SnippetChange(
            [](Snippet &s) { s.updatedAt = s.updatedAt.addMSecs(1); });
        QTest::newRow("isBuiltIn") << SnippetChange([](Snippet &s) { s.isBuiltIn = false; });
    }
    void equalityCoversEveryField()
    {
        QFETCH(SnippetChange, change);
        Snippet changed = fullSnippet();
        change(changed);
        QVERIFY(!(changed == fullSnippet()));
        // The hash must react to the same fields as equality, so a new field needs a row here and
        // a place in both.
        QVERIFY(qHash(changed, 1) != qHash(fullSnippet(), 1));
    }

    void validationMessage_data()
    {
        const QString whitespace = QStringLiteral("Snippet code cannot start or end with whitespace.");
        const QString required = QStringLiteral("Snippet code is required.");
        const QString length = QStringLiteral("Snippet code must be 2-64 characters.");
        const QString lowercase = QStringLiteral("Snippet code must be lowercase.");
        const QString characters = QStringLiteral(
            "Snippet code can only contain lowercase letters, numbers, dashes, and underscores.");

        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message"); // empty: valid
        // The expected messages also fix the order of the checks where a code breaks several
        // rules, since only one message is returned.
        QTest::newRow("empty") << "" << required;
        // Three spaces have a permitted length but characters outside the set; the whitespace
        // message wins over the character one.
        QTest::newRow("three spaces") << "   " << whitespace;
        QTest::newRow("leading space") << " tone" << whitespace;
        QTest::newRow("trailing line break") << "tone\n" << whitespace;
        QTest::newRow("one letter") << "a" << length;
        // Too short and upper-case at once: length is reported before case.
        QTest::newRow("one upper-case letter") << "A" << length;
        // The emoji takes two UTF-16 units in a QString, which would satisfy a minimum of 2 by
        // size(). It must count as one character and fail on length.
        QTest::newRow("one emoji") << QStringLiteral("🙂") << length;
        QTest::newRow("65 characters") << QString(65, u'a') << length;
        // A capital is also outside the permitted set, so the case check has to come before the
        // character check to give this more precise message.
        QTest::newRow("capitalised") << "Tone" << lowercase;
        QTest::newRow("exclamation mark") << "tone!" << characters;
        // The letter is lower-case but not ASCII, so being lower-case is not enough to be
        // accepted.
        QTest::newRow("umlaut") << QStringLiteral("tö-ne") << characters;
        QTest::newRow("valid") << "my_snippet-2" << QString();
        // The set has 26 + 10 + 2 = 38 characters. Two copies make 76, cut to 64, so this row
        // covers the whole set and the upper length limit together.
        QTest::newRow("64 from the allowed set")
            << QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789-_").repeated(2).left(64) << QString();
    }
    void validationMessage()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        const std::optional<QString> result = SnippetIdentifier::validationMessage(code);
        // A valid code returns no message, which value_or turns into the empty text used in the
        // table. isValid must agree with that outcome on each row.
        QCOMPARE(result.value_or(QString()), message);
        QCOMPARE(SnippetIdentifier::isValid(code), message.isEmpty());
    }
};

// Generates a main() without GUI support; the moc output included next defines the meta-object
// through which the slots are found.
QTEST_GUILESS_MAIN(tst_Snippet)
#include "tst_Snippet.moc"
