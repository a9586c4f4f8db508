/*
 * Checks typed reads from a JSON object through JsonRecordReader: reads that succeed, reads that
 * fail, and what a reader does after a failure. The reader carries its error along, so a test
 * makes its reads first and looks at failed() and error() afterwards. Qt Test calls
 * failures_data() first, then runs failures() once per row, where the row's read number picks the
 * call to make.
 */
#include "Models/JsonRecordReader.h"
#include "Models/PromptColorToken.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

namespace {
QJsonObject parse(const char *text)
{
    // Text that does not parse to an object gives an empty QJsonObject here, so a typo in a test
    // string shows up as missing keys.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
} // namespace

class tst_JsonRecordReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsPresentValuesAndFallbacks()
    {
        const QJsonObject o = parse(
            "{\"s\":\"x\",\"b\":true,\"i\":-4,\"d\":2.5,\"id\":\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\","
            "\"at\":\"2026-04-25T08:30:00.250Z\",\"a\":[1,2],\"o\":{\"k\":1},\"c\":\"pink\","
            "\"n\":null}");
        JsonRecordReader in(o, JsonDateForm::iso8601Millis);
        QCOMPARE(in.string(u"s"), QStringLiteral("x"));
        QCOMPARE(in.boolean(u"b"), true);
        QCOMPARE(in.integer(u"i"), -4);
        QCOMPARE(in.number(u"d"), 2.5);
        QCOMPARE(in.uuid(u"id"), QUuid::fromString(u"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
        // 1777105800250 ms is 08:30:00.250 UTC on that day, so the 250 ms must survive the read.
        QCOMPARE(in.date(u"at"), QDateTime::fromMSecsSinceEpoch(1777105800250, QTimeZone::utc()));
        QCOMPARE(in.array(u"a").size(), 2);
        QCOMPARE(in.jsonObject(u"o").value(u"k").toInt(), 1);
        QCOMPARE(in.enumeration<PromptColorToken>(u"c"), PromptColorToken::pink);
        // A fallback covers a null value as well as a missing key.
        QCOMPARE(in.string(u"n", QStringLiteral("null fallback")), QStringLiteral("null fallback"));
        QCOMPARE(in.integer(u"missing", 500), 500);
        QCOMPARE(in.optionalString(u"n"), std::nullopt);
        QCOMPARE(in.optionalInteger(u"i"), -4);
        QCOMPARE(in.optionalUuid(u"missing"), std::nullopt);
        QCOMPARE(in.optionalDate(u"at"), QDateTime::fromMSecsSinceEpoch(1777105800250, QTimeZone::utc()));
        // Falling back and reading an absent optional must not count as failures.
        QVERIFY(!in.failed());
    }

    void failures_data()
    {
        // The rows wrap their text in QByteArray because Qt Test stores a plain literal as a
        // QString, which would not match this column.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("read");
        QTest::addColumn<int>("kind");
        const int missing = int(DecodingError::Kind::keyNotFound);
        const int null = int(DecodingError::Kind::valueNotFound);
        const int type = int(DecodingError::Kind::typeMismatch);
        const int corrupt = int(DecodingError::Kind::dataCorrupted);
        // read: 0 string, 1 integer, 2 uuid, 3 date, 4 optional integer, 5 boolean with fallback,
        //       6 enumeration with fallback
        QTest::newRow("required missing") << QByteArray("{}") << 0 << missing;
        QTest::newRow("required null") << QByteArray("{\"k\":null}") << 0 << null;
        QTest::newRow("string wrong type") << QByteArray("{\"k\":1}") << 0 << type;
        // 1.5 is a JSON number but not a whole one, so it counts as a wrong type rather than being
        // cut to 1.
        QTest::newRow("integer with fraction") << QByteArray("{\"k\":1.5}") << 1 << type;
        QTest::newRow("integer as string") << QByteArray("{\"k\":\"1\"}") << 1 << type;
        // A string is the right type for a uuid, so bad content reports dataCorrupted, not
        // typeMismatch.
        QTest::newRow("uuid with braces")
            << QByteArray("{\"k\":\"{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}\"}") << 2 << corrupt;
        QTest::newRow("date without milliseconds")
            << QByteArray("{\"k\":\"2026-04-25T08:30:00Z\"}") << 3 << corrupt;
        QTest::newRow("optional integer with fraction") << QByteArray("{\"k\":0.1}") << 4 << type;
        QTest::newRow("fallback does not cover wrong type") << QByteArray("{\"k\":\"yes\"}") << 5 << type;
        QTest::newRow("unknown case despite fallback") << QByteArray("{\"k\":\"purple\"}") << 6 << corrupt;
    }
    void failures()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, read);
        QFETCH(int, kind);
        JsonRecordReader in(QJsonDocument::fromJson(json).object(), JsonDateForm::iso8601Millis);
        switch (read) {
        case 0:
            in.string(u"k");
            break;
        case 1:
            in.integer(u"k");
            break;
        case 2:
            in.uuid(u"k");
            break;
        case 3:
            in.date(u"k");
            break;
        case 4:
            in.optionalInteger(u"k");
            break;
        case 5:
            in.boolean(u"k", false);
            break;
        case 6:
            in.enumeration<PromptColorToken>(u"k", PromptColorToken::blue);
            break;
        }
        // The returned value is ignored; the outcome is read from the reader's own state.
        QVERIFY(in.failed());
        QCOMPARE(int(in.error().kind), kind);
        QCOMPARE(in.error().key, QStringLiteral("k"));
    }

    void firstFailureStays()
    {
        JsonRecordReader in(parse("{\"a\":1,\"b\":\"ok\"}"), JsonDateForm::iso8601);
        QCOMPARE(in.string(u"a"), QString());
        QCOMPARE(in.string(u"b"), QString()); // later reads give nothing once failed
        // Neither a missing key nor an explicit fail() may replace the error recorded for "a".
        in.string(u"c");
        in.fail(DecodingError::dataCorrupted(QStringLiteral("d")));
        QCOMPARE(in.error().key, QStringLiteral("a"));
        QCOMPARE(in.error().kind, DecodingError::Kind::typeMismatch);
    }
};

QTEST_GUILESS_MAIN(tst_JsonRecordReader)
#include "tst_JsonRecordReader.moc"
