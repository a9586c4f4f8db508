/*
 * Pins the exact text in which UUIDs, dates and JSON are written, and how strictly they are read
 * back. Reader tests parse literals with Qt and ask JsonReader for typed fields, which answer with
 * a value or with a state such as missing, null or wrongType. Writer tests compare bytes, and
 * several also let Qt parse the result again, so that spelling and meaning are both held.
 * Table-driven tests get their rows from the function of the same name ending in _data. One date
 * test changes the TZ variable of the whole process through LocalZone, which has to put it back
 * before the next row runs.
 */
#include "Utilities/JsonDate.h"
#include "Utilities/JsonReader.h"
#include "Utilities/JsonWriter.h"
#include "Utilities/UuidText.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

#include <limits>

#include <time.h>

namespace {
// Malformed text gives a null document and so an empty object, without any error: a typo in a
// literal shows up as fields that are missing.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Runs the test in another local time zone and restores the process's own afterwards.
class LocalZone {
public:
    // The old value is read in the initialisers, before the body overwrites it. Whether it was set
    // is kept apart, so that an unset variable is removed again and not left behind as an empty
    // one.
    explicit LocalZone(const char *zone) : m_saved(qgetenv("TZ")), m_wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps its zone data between calls; tzset() makes it read TZ again. The
        // destructor needs the same call after restoring the variable.
        tzset();
    }
    // Also runs when a failed check returns early from the test, so the zone does not leak into
    // later rows.
    ~LocalZone()
    {
        if (m_wasSet)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_wasSet;
};
} // namespace

class tst_JsonAndIdentifiers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void uuidTextIsStrict_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("upper") << "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" << true;
        QTest::newRow("lower") << "e621e1f8-c36c-495a-93fc-0c247a3e6e5f" << true;
        QTest::newRow("braces") << "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}" << false;
        QTest::newRow("no hyphens") << "E621E1F8C36C495A93FC0C247A3E6E5F" << false;
        // Still 36 characters, so a check of the length alone would accept it; the positions of
        // the hyphens count too.
        QTest::newRow("hyphen moved") << "E621E1F-8C36C-495A-93FC-0C247A3E6E5F" << false;
        QTest::newRow("non-hex") << "G621E1F8-C36C-495A-93FC-0C247A3E6E5F" << false;
        // One digit fewer makes room for the space: again 36 characters in all.
        QTest::newRow("spaces") << " E621E1F8-C36C-495A-93FC-0C247A3E6E5" << false;
        QTest::newRow("empty") << "" << false;
        // 36 UTF-16 units but 37 UTF-8 bytes, as the last letter takes two. The text and the byte
        // parser see different lengths and must both refuse it.
        QTest::newRow("a letter beyond ASCII") << "E621E1F8-C36C-495A-93FC-0C247A3E6E5\u00C9" << false;
    }
    void uuidTextIsStrict()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto parsed = UuidText::parse(text);
        QCOMPARE(parsed.has_value(), valid);
        // The database hands identifiers over as UTF-8 bytes.
        QCOMPARE(UuidText::parseUtf8(text.toUtf8()), parsed);
        // format() gives upper case whatever was read, so the lower-case row comes back with its
        // letters changed.
        if (valid)
            QCOMPARE(UuidText::format(*parsed), text.toUpper());
    }

    void readerKeepsMissingNullAndWrongTypeApart()
    {
        const QJsonObject o =
            parse("{\"s\":\"x\",\"n\":null,\"b\":true,\"i\":42,\"whole\":3.0,\"frac\":2.5,"
                  "\"big\":1e300,\"id\":\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\",\"a\":[1],\"o\":{}}");
        QCOMPARE(JsonReader::string(o, u"s").value, QStringLiteral("x"));
        QCOMPARE(JsonReader::string(o, u"absent").state, JsonFieldState::missing);
        QCOMPARE(JsonReader::string(o, u"n").state, JsonFieldState::null);
        QCOMPARE(JsonReader::string(o, u"i").state, JsonFieldState::wrongType);
        QCOMPARE(JsonReader::boolean(o, u"s").state, JsonFieldState::wrongType);
        QCOMPARE(JsonReader::boolean(o, u"b").value, true);
        QCOMPARE(JsonReader::integer(o, u"i").value, 42);
        // 3.0 has no fraction and counts as an integer. 2.5 does not, and 1e300 is whole but far
        // beyond 64 bits.
        QCOMPARE(JsonReader::integer(o, u"whole").value, 3);
        QCOMPARE(JsonReader::integer(o, u"frac").state, JsonFieldState::wrongType);
        QCOMPARE(JsonReader::integer(o, u"big").state, JsonFieldState::wrongType);
        // true is not taken as 1.
        QCOMPARE(JsonReader::integer(o, u"b").state, JsonFieldState::wrongType);
        QCOMPARE(JsonReader::number(o, u"frac").value, 2.5);
        QCOMPARE(JsonReader::uuid(o, u"id").value,
                 QUuid::fromString(u"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
        // A string that holds no UUID is reported like a field of another type, so callers need
        // not tell the two apart.
        QCOMPARE(JsonReader::uuid(o, u"s").state, JsonFieldState::wrongType);
        QCOMPARE(JsonReader::array(o, u"a").value.size(), 1);
        QCOMPARE(JsonReader::array(o, u"o").state, JsonFieldState::wrongType);
        // An empty object is still present; emptiness is not a reason to report it as missing.
        QVERIFY(JsonReader::object(o, u"o").isPresent());
        QCOMPARE(JsonReader::string(o, u"n").valueOr(QStringLiteral("fallback")), QStringLiteral("fallback"));
    }

    void readerKeepsTheFullInt64Range()
    {
        // The double nearest to 9223372036854775807 is 9223372036854775808, the very number in
        // "over". Getting max back exactly while refusing over rules out reading max through a
        // double.
        const QJsonObject o =
            parse("{\"max\":9223372036854775807,\"min\":-9223372036854775808,\"over\":9223372036854775808}");
        QCOMPARE(JsonReader::integer(o, u"max").value, std::numeric_limits<qint64>::max());
        QCOMPARE(JsonReader::integer(o, u"min").value, std::numeric_limits<qint64>::min());
        QCOMPARE(JsonReader::integer(o, u"over").state, JsonFieldState::wrongType);
    }

    void unsignedIntegersRoundTripAboveTheSignedRange()
    {
        // This is 2^64 - 4096, and doubles just below 2^64 lie 2048 apart. The value is above the
        // qint64 maximum, so Qt's parser hands it back as a double; a number between two doubles
        // would come back changed.
        const quint64 high = 0xFFFFFFFFFFFFF000ULL; // a double holds it exactly
        JsonWriter w;
        w.beginObject().key(u"high").value(high).key(u"zero").value(quint64(0)).endObject();
        QCOMPARE(w.text(), QByteArray("{\"high\":18446744073709547520,\"zero\":0}"));
        const QJsonObject o = QJsonDocument::fromJson(w.text()).object();
        QCOMPARE(JsonReader::unsignedInteger(o, u"high").value, high);
        QCOMPARE(JsonReader::unsignedInteger(o, u"zero").value, quint64(0));

        // 1e20 is above 2^64, which is about 1.8e19, and the string "1" is not converted to a
        // number.
        const QJsonObject bad = parse("{\"negative\":-1,\"over\":1e20,\"frac\":1.5,\"text\":\"1\"}");
        for (const char16_t *key : {u"negative", u"over", u"frac", u"text"})
            QCOMPARE(JsonReader::unsignedInteger(bad, key).state, JsonFieldState::wrongType);
        QCOMPARE(JsonReader::unsignedInteger(bad, u"missing").state, JsonFieldState::missing);
    }

    void datesRoundTripInTheirForm()
    {
        // The instant carries 250 ms. The iso8601 form drops them, so only the iso8601Millis text
        // can give back an equal value.
        const QDateTime instant = QDateTime::fromMSecsSinceEpoch(1777105800250, QTimeZone::utc());
        QCOMPARE(JsonDate::format(instant, JsonDateForm::iso8601), QStringLiteral("2026-04-25T08:30:00Z"));
        QCOMPARE(JsonDate::format(instant, JsonDateForm::iso8601Millis),
                 QStringLiteral("2026-04-25T08:30:00.250Z"));
        QCOMPARE(*JsonDate::parse(QStringLiteral("2026-04-25T08:30:00.250Z"), JsonDateForm::iso8601Millis),
                 instant);
        // A local time is written as its UTC instant.
        const QDateTime local = instant.toOffsetFromUtc(7200);
        // Its wall clock shows 10:30 at +02:00, yet the text must be the same 08:30 as above.
        QCOMPARE(JsonDate::format(local, JsonDateForm::iso8601Millis),
                 QStringLiteral("2026-04-25T08:30:00.250Z"));
        // The forms do not read each other's text: a fraction is refused where the form has none.
        QVERIFY(!JsonDate::parse(QStringLiteral("2026-04-25T08:30:00.250Z"), JsonDateForm::iso8601));
        QVERIFY(!JsonDate::parse(QStringLiteral("yesterday"), JsonDateForm::iso8601));
    }

    // The stored text is UTC; the machine's zone must not matter, not even for a wall-clock time that
    // the local zone skips or repeats when its clocks change.
    void datesDoNotDependOnTheLocalZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("form");
        QTest::addColumn<qint64>("msecs");
        // The form passes through the table as an int and is cast back to JsonDateForm in the
        // test.
        const int seconds = int(JsonDateForm::iso8601);
        const int millis = int(JsonDateForm::iso8601Millis);
        // Berlin's clocks go from 02:00 to 03:00 on that date, so 02:30 exists in UTC but not
        // locally. Taking the text for local time at any step could move the result.
        QTest::newRow("hour Berlin skips in spring")
            << QByteArray("Europe/Berlin") << "2025-03-30T02:30:00Z" << seconds << qint64(1743301800000);
        QTest::newRow("hour Berlin skips, with milliseconds")
            << QByteArray("Europe/Berlin") << "2025-03-30T02:30:00.250Z" << millis << qint64(1743301800250);
        // 01:30 comes twice in New York on that date, an hour apart, so a detour through local
        // time would have to pick one of them.
        QTest::newRow("hour New York repeats in autumn")
            << QByteArray("America/New_York") << "2025-11-02T01:30:00Z" << seconds << qint64(1762047000000);
        // Besides the skipped hour, .999 shows that milliseconds are kept and not rounded up into
        // the next second.
        QTest::newRow("hour New York skips in spring")
            << QByteArray("America/New_York") << "2025-03-09T02:30:00.999Z" << millis
            << qint64(1741487400999);
    }
    void datesDoNotDependOnTheLocalZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        QFETCH(int, form);
        QFETCH(qint64, msecs);
        // Named so that it lives until the function ends; a temporary would restore the zone
        // before the parse below.
        const LocalZone local(zone.constData());
        const std::optional<QDateTime> parsed = JsonDate::parse(text, JsonDateForm(form));
        // Returns from the test on failure, so the dereferences below have a value.
        QVERIFY(parsed);
        QCOMPARE(parsed->toMSecsSinceEpoch(), msecs);
        QCOMPARE(JsonDate::format(*parsed, JsonDateForm(form)), text);
    }

    void datesAreReadInExactlyTheirForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("form");
        const int seconds = int(JsonDateForm::iso8601);
        const int millis = int(JsonDateForm::iso8601Millis);
        QTest::newRow("one-digit month") << "2026-4-25T08:30:00Z" << seconds;
        QTest::newRow("one-digit hour") << "2026-04-25T8:30:00Z" << seconds;
        QTest::newRow("trailing space") << "2026-04-25T08:30:00Z " << seconds;
        QTest::newRow("lower-case separators") << "2026-04-25t08:30:00z" << seconds;
        // Names the same instant as Z would, yet only the letter itself is read.
        QTest::newRow("offset instead of Z") << "2026-04-25T08:30:00+00:00" << seconds;
        // Right shape but impossible date: February 2026 has 28 days, so matching digits and
        // separators is not enough.
        QTest::newRow("no such day") << "2026-02-30T08:30:00Z" << seconds;
        // ISO 8601 knows 24:00:00 as the end of a day; here the hours stop at 23.
        QTest::newRow("hour 24") << "2026-04-25T24:00:00Z" << seconds;
        // QString::toInt() accepts a leading plus, so converting the year is no check of its form.
        QTest::newRow("sign before the year") << "+2026-04-25T08:30:00Z" << seconds;
        // U+0665 is the Arabic-Indic digit five. QChar::isDigit() says yes to it, so the check has
        // to be for 0 to 9.
        QTest::newRow("non-ASCII digit") << QString::fromUtf8("2026-04-2\u0665T08:30:00Z") << seconds;
        // Exactly three digits are required: .5 is not padded to .500, nor is .1234 below cut to
        // .123.
        QTest::newRow("one fraction digit") << "2026-04-25T08:30:00.5Z" << millis;
        QTest::newRow("four fraction digits") << "2026-04-25T08:30:00.1234Z" << millis;
        QTest::newRow("no fraction") << "2026-04-25T08:30:00Z" << millis;
        QTest::newRow("empty") << "" << seconds;
    }
    void datesAreReadInExactlyTheirForm()
    {
        QFETCH(QString, text);
        QFETCH(int, form);
        QVERIFY(!JsonDate::parse(text, JsonDateForm(form)));
    }

    void writerKeepsKeyOrderAndEscapes()
    {
        // The keys are given as z, a, m, nan and must come out in that order; commas and colons
        // are the writer's own work.
        JsonWriter w;
        w.beginObject()
            .key(u"z")
            .value(u"a/b \"q\" \\ \n\t\x01 é")
            .key(u"a")
            .value(qint64(-7))
            .key(u"m")
            .beginArray()
            .value(true)
            .null()
            .value(0.5)
            .value(2.0)
            .endArray()
            .key(u"nan")
            .value(std::numeric_limits<double>::quiet_NaN())
            .endObject();
        // By default the slash stays plain. Newline and tab get their short escapes, the control
        // character 0x01 has none and becomes a four-digit one, and é stays UTF-8. 2.0 is written
        // as 2, and NaN as null because JSON has no number for it.
        QCOMPARE(w.text(), QByteArray("{\"z\":\"a/b \\\"q\\\" \\\\ \\n\\t\\u0001 "
                                      "é\",\"a\":-7,\"m\":[true,null,0.5,2],\"nan\":null}"));
    }

    void writerSortsKeysAndEscapesSlashesOnRequest()
    {
        const QJsonObject o =
            parse("{\"path\":\"/tmp/x\",\"b\":{\"y\":1,\"x\":[{\"k\":\"v/w\"}]},\"a\":1.25}");
        // The fields are sortedKeys and escapeSlashes, in that order. Sorting reaches into nested
        // objects: y and x inside b come out as x, then y.
        const JsonWriteOptions sortedEscaped{true, true};
        QCOMPARE(
            JsonWriter::write(o, sortedEscaped),
            QByteArray("{\"a\":1.25,\"b\":{\"x\":[{\"k\":\"v\\/w\"}],\"y\":1},\"path\":\"\\/tmp\\/x\"}"));
        // What the writer writes, the reader takes back unchanged.
        QCOMPARE(QJsonDocument::fromJson(JsonWriter::write(o, sortedEscaped)).object(), o);
    }

    // The indented form: one member per line, nested values two spaces deeper, empty containers
    // kept on one line, and the same value read back.
    void writerIndentsOnRequest()
    {
        const QJsonObject o = parse("{\"b\":{\"y\":[1,{}],\"x\":[]},\"a\":\"p/q\",\"c\":{}}");
        const JsonWriteOptions options{.sortedKeys = true, .escapeSlashes = true, .indented = true};
        const QByteArray written = JsonWriter::write(o, options);
        // Depth adds up through objects and arrays alike: the 1 lies inside y, b and the root, so
        // it gets 3 x 2 = 6 spaces.
        QCOMPARE(written, QByteArray("{\n"
                                     "  \"a\": \"p\\/q\",\n"
                                     "  \"b\": {\n"
                                     "    \"x\": [],\n"
                                     "    \"y\": [\n"
                                     "      1,\n"
                                     "      {}\n"
                                     "    ]\n"
                                     "  },\n"
                                     "  \"c\": {}\n"
                                     "}"));
        QCOMPARE(QJsonDocument::fromJson(written).object(), o);
    }
    // A prompt text or path may hold a stray surrogate (cut text, a bad file name); it has no UTF-8
    // form, so it goes out as its escape and comes back as the same code unit.
    void writerRoundTripsUnpairedSurrogates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        // Together the two form U+1F600, which is F0 9F 98 80 in UTF-8; alone, each is a code unit
        // without a character.
        const QChar high(0xD83D);
        const QChar low(0xDE00);
        // The expected bytes include the surrounding quotes, and the hex digits are lower case.
        QTest::newRow("lone high surrogate") << QString(high) << QByteArray("\"\\ud83d\"");
        QTest::newRow("lone low surrogate between text")
            << QStringLiteral("a") + low + QStringLiteral("b") << QByteArray("\"a\\ude00b\"");
        // Both halves are there, but low before high makes no pair, so two escapes are expected.
        QTest::newRow("pair in the wrong order") << QString(low) + high << QByteArray("\"\\ude00\\ud83d\"");
        // The unit after the stray one must not be swallowed as its partner: x, the plain slash
        // and the escaped quote all follow.
        QTest::newRow("high surrogate before a plain character")
            << QString(high) + QStringLiteral("x/\"") << QByteArray("\"\\ud83dx/\\\"\"");
        // The first two units have to be taken together and the third judged by itself.
        QTest::newRow("a real pair stays UTF-8, the stray one beside it is escaped")
            << QString(high) + low + high << QByteArray("\"\xF0\x9F\x98\x80\\ud83d\"");
        // Nothing follows the high surrogate, so looking for its partner has to stop at the end of
        // the text.
        QTest::newRow("text ending in a high surrogate")
            << QStringLiteral("caf\u00e9 ") + high << QByteArray("\"caf\xC3\xA9 \\ud83d\"");
    }
    void writerRoundTripsUnpairedSurrogates()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        JsonWriter w;
        // The same text serves as key and as value, so escaping is checked in both places.
        w.beginObject().key(text).value(text).endObject();
        QCOMPARE(w.text(), "{" + written + ":" + written + "}");
        const QJsonObject back = QJsonDocument::fromJson(w.text()).object();
        QCOMPARE(back.keys(), QStringList{text});
        // QString compares code units, so a stray surrogate turned into a replacement character
        // would fail here.
        QCOMPARE(back.value(text).toString(), text);
        // The same through a whole QJson value, with slashes escaped.
        const QJsonObject object{{QStringLiteral("k"), text}};
        QCOMPARE(QJsonDocument::fromJson(JsonWriter::write(object, {true, true})).object(), object);
    }
};

QTEST_GUILESS_MAIN(tst_JsonAndIdentifiers)
#include "tst_JsonAndIdentifiers.moc"
