/*
 * Pins down how a Run and its enums turn into JSON and back, which input decoding refuses, and how
 * equality, hashing and the cutting of error messages behave. Two builders feed the tests: a Run
 * with only the required values, and one with a value for each of the 42 keys. The decoding tests
 * turn the full Run into a parsed object, spoil or drop one key and look at the outcome, so that
 * Run has to stay valid in itself. Key order is checked on the raw bytes, because QJsonObject
 * sorts its keys. The tests share only constants and builders, so each can run alone.
 */
#include "JsonTestSupport.h"

#include "Models/CLIJsonParseStatus.h"
#include "Models/Run.h"
#include "Models/RunErrorMessage.h"
#include "Utilities/UuidText.h"

#include <QSet>
#include <QTest>

#include <functional>

using namespace JsonTestSupport;

namespace {

// The text has to be a UUID that parses: the result is dereferenced without a check, so this is
// for literals only.
QUuid uuid(const char16_t *text)
{
    return *UuidText::parse(text);
}

// The keys left when no optional field is set, in the order they are written.
// minimalRunWritesTheTenRequiredKeys compares the list position by position, so a new required key
// belongs at its place in the encoding order, not at the end.
const QStringList requiredKeys{"id",           "promptSnapshot", "promptNameSnapshot", "model",
                               "inputSummary", "status",         "startedAt",          "output",
                               "triggerType",  "chainDepth"};

// The empty model, inputSummary and output are still required values: their keys are written with
// empty text, whereas an optional field that is not named here stays unset and its key is left
// out.
Run minimalRun()
{
    return Run{
        .id = uuid(u"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"),
        .promptSnapshot = QStringLiteral("Say hi"),
        .promptNameSnapshot = QStringLiteral("Greeting"),
        .model = QString(),
        .inputSummary = QString(),
        .status = RunStatus::queued,
        .startedAt = at(1777105800250),
        .output = QString(),
        .triggerType = RunOrigin::manual,
        .chainDepth = 0,
    };
}

// Designated initialisers must follow the declaration order of Run. A new optional field needs a
// value here as well, else its key drops out of the JSON and the key list and the count of 41 in
// decoding() no longer cover it.
Run fullRun()
{
    // Some values are picked for their edges. cacheReadTokens is 2^53 + 1, which a double cannot
    // hold: passed through one it would come back as 9007199254740992. reasoningTokens is 0, which
    // must stay distinct from unset. variableValuesSnapshot is 16 bytes of JSON text plus two
    // more, and its length of 18 is given because a plain C string would end at the inner NUL.
    // durationMs is completedAt minus startedAt, 12095.
    return Run{
        .id = uuid(u"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"),
        .promptID = uuid(u"F0E1D2C3-B4A5-4968-8776-655443322110"),
        .promptSnapshot = QStringLiteral("Summarise the notes.\n\"Quoted\" / slashed"),
        .promptDataSnapshot = QByteArray("{\"name\":\"Summarise\"}"),
        .requestSnapshot = QStringLiteral("claude -p --output-format json"),
        .promptNameSnapshot = QStringLiteral("Summarise"),
        .model = QStringLiteral("sonnet"),
        .aiProfileSnapshot = QByteArray("{\"config\":{\"apiKey\":\"[redacted]\"}}"),
        .inputSnapshot = QByteArray("[]"),
        // Bytes that are no text: an inner NUL and a byte that is never UTF-8.
        .variableValuesSnapshot = QByteArray("{\"who\":\"\xc3\xa9mile\"}\x00\xff", 18),
        .inputSummary = QStringLiteral("notes.md, clipboard"),
        .status = RunStatus::succeeded,
        .startedAt = at(1777105800250),
        .completedAt = at(1777105812345),
        .durationMs = 12095,
        .output = QStringLiteral("Done."),
        .outputFilePath = QStringLiteral("/home/me/out.md"),
        .errorMessage = QStringLiteral("partial output"),
        .triggerType = RunOrigin::chained,
        .triggerID = uuid(u"6F1D2C3B-4A59-4E8F-9C0D-1E2F3A4B5C6D"),
        .triggerNameSnapshot = QStringLiteral("Inbox"),
        .rawJsonResult = QStringLiteral("{\"result\":\"Done.\"}"),
        .sessionId = QStringLiteral("sess-1"),
        .sessionIdSource = QStringLiteral("session_id"),
        .inputTokens = 1200,
        .outputTokens = 80,
        .reasoningTokens = 0,
        .cacheReadTokens = 9007199254740993LL,
        .cacheWriteTokens = 5,
        .totalTokens = 1285,
        .tokenMetadataJson = QStringLiteral("{\"input_tokens\":1200}"),
        .cliReportedDurationMs = 11800,
        .cliReportedApiDurationMs = 9000,
        .cliTimingMetadataJson = QStringLiteral("{}"),
        .costUsd = 0.0123,
        .costMetadataJson = QStringLiteral("{\"total_cost_usd\":0.0123}"),
        .parsedTextOutput = QStringLiteral("Done."),
        .cliJsonParseStatus = CLIJsonParseStatus::partial,
        .cliJsonParseError = QStringLiteral("line 3 is not JSON"),
        .parentRunId = uuid(u"11111111-2222-4333-8444-555555555555"),
        .rootRunId = uuid(u"66666666-7777-4888-8999-AAAAAAAAAAAA"),
        .chainDepth = 2,
    };
}

// Each call encodes and parses afresh, so a test may alter the object freely. The dates are in the
// millisecond form, and callers have to decode with that same form.
QJsonObject fullObject()
{
    return parseObject(fullRun().toJson(JsonDateForm::iso8601Millis));
}

} // namespace

// Qt Test calls the private slots one by one, and a slot with a "_data" twin once for each row. A
// failed QCOMPARE or QVERIFY returns from the slot, so the checks below it do not run for that
// row.
class tst_Run : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The label is a fact of its own and not the raw text with a capital: "timeout" shows as
    // "Timed out" and "cancelled" as "Stopped". A new status needs a row here and a place in the
    // list in caseListsAndExactRawStrings.
    void statusFacts_data()
    {
        QTest::addColumn<RunStatus>("status");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("terminal");
        QTest::newRow("queued") << RunStatus::queued << "queued"
                                << "Queued" << false;
        QTest::newRow("running") << RunStatus::running << "running"
                                 << "Running" << false;
        QTest::newRow("succeeded") << RunStatus::succeeded << "succeeded"
                                   << "Succeeded" << true;
        QTest::newRow("failed") << RunStatus::failed << "failed"
                                << "Failed" << true;
        QTest::newRow("timeout") << RunStatus::timeout << "timeout"
                                 << "Timed out" << true;
        QTest::newRow("skipped") << RunStatus::skipped << "skipped"
                                 << "Skipped" << true;
        QTest::newRow("cancelled") << RunStatus::cancelled << "cancelled"
                                   << "Stopped" << true;
    }
    void statusFacts()
    {
        QFETCH(RunStatus, status);
        QFETCH(QString, raw);
        QFETCH(QString, label);
        QFETCH(bool, terminal);
        QCOMPARE(rawValue(status), raw);
        QCOMPARE(fromRawValue<RunStatus>(raw), status);
        // The "::" is needed because QFETCH has declared a local variable named label, which hides
        // the function.
        QCOMPARE(::label(status), label);
        QCOMPARE(isTerminal(status), terminal);
        // A status hashes like its raw text under the same seed, so the hash does not hang on the
        // number behind the enumerator.
        QCOMPARE(qHash(status, 9), qHash(raw, 9));
    }

    void caseListsAndExactRawStrings()
    {
        QList<RunStatus> statuses{RunStatus::queued,   RunStatus::running, RunStatus::succeeded,
                                  RunStatus::failed,   RunStatus::timeout, RunStatus::skipped,
                                  RunStatus::cancelled};
        // The lists are compared position by position, so the order of the cases counts as well as
        // their presence.
        QCOMPARE(allCases<RunStatus>(), statuses);
        // Lookup is exact: no case folding, no trimming, no other spelling, and a label is not
        // accepted in place of a raw value. " queued" fails for its leading space alone.
        for (const char16_t *raw : {u"Cancelled", u"canceled", u"Stopped", u"Timed out", u"", u" queued"})
            QVERIFY2(!fromRawValue<RunStatus>(raw), qPrintable(QString::fromUtf16(raw)));

        QCOMPARE(fromRawValue<RunOrigin>(u"automated"), RunOrigin::automated);
        QCOMPARE(rawValue(RunOrigin::chained), QStringLiteral("chained"));
        QCOMPARE(rawValue(RunOrigin::manual), QStringLiteral("manual"));
        QVERIFY(!fromRawValue<RunOrigin>(u"trigger"));
        QVERIFY(!fromRawValue<RunOrigin>(u"Manual"));

        QList<CLIJsonParseStatus> parse{CLIJsonParseStatus::success, CLIJsonParseStatus::partial,
                                        CLIJsonParseStatus::failed};
        QCOMPARE(allCases<CLIJsonParseStatus>(), parse);
        QCOMPARE(rawValue(CLIJsonParseStatus::partial), QStringLiteral("partial"));
        QVERIFY(!fromRawValue<CLIJsonParseStatus>(u"Success"));
        // With no seed given, both sides use the default one, so the two hashes can be compared.
        QCOMPARE(qHash(CLIJsonParseStatus::failed), qHash(QStringLiteral("failed")));
    }

    // With each optional field set, the list below is the complete key order. requiredKeys is the
    // same sequence with the optional keys taken out.
    void fullRunRoundTripsInFieldOrder()
    {
        const Run run = fullRun();
        const QByteArray json = run.toJson(JsonDateForm::iso8601Millis);
        QCOMPARE(topLevelKeys(json), QStringList({"id",
                                                  "promptID",
                                                  "promptSnapshot",
                                                  "promptDataSnapshot",
                                                  "requestSnapshot",
                                                  "promptNameSnapshot",
                                                  "model",
                                                  "aiProfileSnapshot",
                                                  "inputSnapshot",
                                                  "variableValuesSnapshot",
                                                  "inputSummary",
                                                  "status",
                                                  "startedAt",
                                                  "completedAt",
                                                  "durationMs",
                                                  "output",
                                                  "outputFilePath",
                                                  "errorMessage",
                                                  "triggerType",
                                                  "triggerID",
                                                  "triggerNameSnapshot",
                                                  "rawJsonResult",
                                                  "sessionId",
                                                  "sessionIdSource",
                                                  "inputTokens",
                                                  "outputTokens",
                                                  "reasoningTokens",
                                                  "cacheReadTokens",
                                                  "cacheWriteTokens",
                                                  "totalTokens",
                                                  "tokenMetadataJson",
                                                  "cliReportedDurationMs",
                                                  "cliReportedApiDurationMs",
                                                  "cliTimingMetadataJson",
                                                  "costUsd",
                                                  "costMetadataJson",
                                                  "parsedTextOutput",
                                                  "cliJsonParseStatus",
                                                  "cliJsonParseError",
                                                  "parentRunId",
                                                  "rootRunId",
                                                  "chainDepth"}));

        const QJsonObject object = parseObject(json);
        QCOMPARE(object.value(u"status").toString(), QStringLiteral("succeeded"));
        QCOMPARE(object.value(u"triggerType").toString(), QStringLiteral("chained"));
        QCOMPARE(object.value(u"cliJsonParseStatus").toString(), QStringLiteral("partial"));
        // UUIDs are written in upper case without braces, whereas QUuid::toString() on its own
        // gives lower case with braces.
        QCOMPARE(object.value(u"rootRunId").toString(),
                 QStringLiteral("66666666-7777-4888-8999-AAAAAAAAAAAA"));
        // Byte snapshots travel as Base64, because a JSON string cannot carry arbitrary bytes such
        // as 0xFF. Base64 is plain ASCII, so fromLatin1 loses nothing.
        QCOMPARE(object.value(u"promptDataSnapshot").toString(),
                 QString::fromLatin1(run.promptDataSnapshot->toBase64()));
        QCOMPARE(object.value(u"startedAt").toString(), QStringLiteral("2026-04-25T08:30:00.250Z"));

        const auto decoded = Run::fromJson(object, JsonDateForm::iso8601Millis);
        QVERIFY(decoded.hasValue());
        // Comparing the whole Run works only because this date form keeps the milliseconds:
        // startedAt ends in .250.
        QCOMPARE(*decoded, run);
        // Equal runs must hash alike under the same seed, or lookups in a QSet or QHash would miss
        // them.
        QCOMPARE(qHash(*decoded, 1), qHash(run, 1));
        // Binary snapshots come back byte for byte, including bytes that are not text.
        QCOMPARE(decoded->variableValuesSnapshot->size(), 18);
    }

    void minimalRunWritesTheTenRequiredKeys()
    {
        const Run run = minimalRun();
        const QByteArray json = run.toJson(JsonDateForm::iso8601Millis);
        QCOMPARE(topLevelKeys(json), requiredKeys);
        const auto decoded = Run::fromJson(parseObject(json), JsonDateForm::iso8601Millis);
        QVERIFY(decoded.hasValue());
        // A null QString equals an empty one, so it does not matter which of the two decoding
        // yields for the empty fields.
        QCOMPARE(*decoded, run);
    }

    // The shorter form drops the fraction: 08:30:00.250 is written as 08:30:00Z and 08:30:12.345
    // as 08:30:12Z.
    void snapshotDateFormHasWholeSeconds()
    {
        const QJsonObject object = parseObject(fullRun().toJson(JsonDateForm::iso8601));
        QCOMPARE(object.value(u"startedAt").toString(), QStringLiteral("2026-04-25T08:30:00Z"));
        QCOMPARE(object.value(u"completedAt").toString(), QStringLiteral("2026-04-25T08:30:12Z"));
        const auto decoded = Run::fromJson(object, JsonDateForm::iso8601);
        QVERIFY(decoded.hasValue());
        // 1777105800250 comes back as 1777105800000, so the decoded Run no longer equals the one
        // written and only this field is compared.
        QCOMPARE(decoded->startedAt, at(1777105800000));
        // A form other than the caller's fails.
        QVERIFY(!Run::fromJson(object, JsonDateForm::iso8601Millis).hasValue());
    }

    // For a required key, null and absence are both errors but of different kinds: null gives
    // valueNotFound, a missing key keyNotFound. The optional keys in decoding_data accept both.
    void everyRequiredKeyIsRequired()
    {
        for (const QString &key : requiredKeys) {
            QJsonObject object = fullObject();
            object.insert(key, QJsonValue::Null);
            auto decoded = Run::fromJson(object, JsonDateForm::iso8601Millis);
            // The loop has no data rows to name the failing case, so the message carries the key.
            QVERIFY2(!decoded.hasValue(), qPrintable(key));
            QCOMPARE(decoded.error().kind, DecodingError::Kind::valueNotFound);
            QCOMPARE(decoded.error().key, key);

            object.remove(key);
            decoded = Run::fromJson(object, JsonDateForm::iso8601Millis);
            QVERIFY2(!decoded.hasValue(), qPrintable(key));
            QCOMPARE(decoded.error().kind, DecodingError::Kind::keyNotFound);
        }
    }

    // The error kind tells two faults apart. A JSON value of the wrong type is a typeMismatch; a
    // string where a string belongs, but whose content cannot be read as a status, UUID, date or
    // Base64, is dataCorrupted.
    void decoding_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // Undefined: key removed
        QTest::addColumn<int>("errorKind");    // -1: decodes with the key absent
        const QJsonValue removed(QJsonValue::Undefined);
        const QJsonValue null(QJsonValue::Null);
        // The kinds are stored as int so that the column has room for -1, meaning success.
        const int typeMismatch = int(DecodingError::Kind::typeMismatch);
        const int corrupted = int(DecodingError::Kind::dataCorrupted);
        QTest::newRow("no costUsd") << "costUsd" << removed << -1;
        QTest::newRow("null costUsd") << "costUsd" << null << -1;
        QTest::newRow("null completedAt") << "completedAt" << null << -1;
        QTest::newRow("null parse status") << "cliJsonParseStatus" << null << -1;
        QTest::newRow("no promptDataSnapshot") << "promptDataSnapshot" << removed << -1;
        QTest::newRow("origin named trigger") << "triggerType" << QJsonValue("trigger") << corrupted;
        QTest::newRow("status in other case") << "status" << QJsonValue("Cancelled") << corrupted;
        QTest::newRow("status spelt canceled") << "status" << QJsonValue("canceled") << corrupted;
        QTest::newRow("unknown parse status") << "cliJsonParseStatus" << QJsonValue("ok") << corrupted;
        // 1.5 is a JSON number, yet the field takes whole numbers, so it is refused as a mismatch
        // and not cut down to 1.
        QTest::newRow("fractional chainDepth") << "chainDepth" << QJsonValue(1.5) << typeMismatch;
        QTest::newRow("chainDepth as text") << "chainDepth" << QJsonValue("1") << typeMismatch;
        QTest::newRow("fractional tokens") << "inputTokens" << QJsonValue(2.5) << typeMismatch;
        QTest::newRow("cost as text") << "costUsd" << QJsonValue("0.01") << typeMismatch;
        QTest::newRow("output as number") << "output" << QJsonValue(1) << typeMismatch;
        QTest::newRow("snapshot not Base64") << "inputSnapshot" << QJsonValue("not base64!") << corrupted;
        // An array is refused even though the snapshot's own bytes are the text "[]": the field
        // must arrive as a Base64 string, not as embedded JSON.
        QTest::newRow("snapshot as array") << "inputSnapshot" << QJsonValue(QJsonArray()) << typeMismatch;
        QTest::newRow("bad parent id") << "parentRunId" << QJsonValue("run-1") << corrupted;
        // A date without a time does not fit the millisecond form.
        QTest::newRow("bad completedAt") << "completedAt" << QJsonValue("2026-04-25") << corrupted;
    }
    void decoding()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, errorKind);
        QJsonObject object = fullObject();
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        const auto decoded = Run::fromJson(object, JsonDateForm::iso8601Millis);
        // This check stops the slot on an unexpected outcome, so error() below is read only from a
        // failed result and the value only from a good one.
        QCOMPARE(decoded.hasValue(), errorKind == -1);
        if (errorKind != -1) {
            QCOMPARE(int(decoded.error().kind), errorKind);
            QCOMPARE(decoded.error().key, key);
            return;
        }
        // The key is absent afterwards, everything else as written.
        const QByteArray again = decoded->toJson(JsonDateForm::iso8601Millis);
        // A null in the input is not written back as null: it decodes to an unset field, and unset
        // fields have no key.
        QVERIFY(!topLevelKeys(again).contains(key));
        // The full Run writes 42 keys, less the one that was dropped or null.
        QCOMPARE(topLevelKeys(again).size(), 41);
    }

    void equalityAndHashCoverEveryField()
    {
        const Run run = fullRun();
        // Each entry changes one field of a fresh copy. The changes are small on purpose: "[ ]"
        // and "[]" are the same JSON but different bytes, startedAt moves by one millisecond, and
        // resetting reasoningTokens turns 0 into unset, which must not count as equal.
        QList<std::function<void(Run &)>> changes{
            [](Run &r) { r.costUsd = 0.0124; },
            [](Run &r) { r.costUsd.reset(); },
            [](Run &r) { r.inputSnapshot = QByteArray("[ ]"); },
            [](Run &r) { r.aiProfileSnapshot->append(' '); },
            [](Run &r) { r.variableValuesSnapshot.reset(); },
            [](Run &r) { r.status = RunStatus::failed; },
            [](Run &r) { r.triggerType = RunOrigin::automated; },
            [](Run &r) { r.startedAt = r.startedAt.addMSecs(1); },
            [](Run &r) { r.completedAt.reset(); },
            [](Run &r) { r.reasoningTokens.reset(); },
            [](Run &r) { r.cliJsonParseStatus = CLIJsonParseStatus::success; },
            [](Run &r) { r.cliJsonParseError.reset(); },
            [](Run &r) { r.rootRunId = r.parentRunId; },
            [](Run &r) { r.chainDepth = 3; },
            [](Run &r) { r.output.clear(); },
        };
        // The set starts with the hash of the unchanged Run, so a change that leaves the hash as
        // it was adds nothing and shows up in the final count.
        QSet<size_t> hashes{qHash(run)};
        for (const auto &change : changes) {
            Run changed = run;
            change(changed);
            QVERIFY(changed != run);
            hashes.insert(qHash(changed));
        }
        // Fifteen changes and the original have to give 16 distinct hashes. That is stricter than
        // hashing in general, where unequal values may share a hash, so a new entry could fail
        // here by collision too.
        QCOMPARE(hashes.size(), changes.size() + 1);
    }

    // The stored error message is the text up to the bound, else its beginning, cut between
    // user-perceived characters, and "…", with the whole text kept beside it.
    void errorMessagesAreBounded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // "=" for the text itself, whole
        // The rows are built from the constant, so they follow a change of the bound, but the last
        // row holds only up to a bound of 1200.
        const qsizetype bound = RunErrorMessage::maximumLength;
        // Man, woman and girl tied by two zero-width joiners: five code points and 8 UTF-16 units,
        // but one user-perceived character.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("empty") << QString() << "=";
        QTest::newRow("one line") << QStringLiteral("Exit 2: quota exceeded\n") << "=";
        QTest::newRow("at the bound") << QString(bound, u'x') << "=";
        // The ellipsis comes on top of the bound: the message keeps all the characters the bound
        // allows and is then one longer.
        QTest::newRow("one past") << QString(bound + 1, u'x') << QString(bound, u'x') + QChar(0x2026);
        // Longer in UTF-16 units than the bound, as long as it in characters.
        QTest::newRow("emoji at the bound") << family.repeated(bound) << "=";
        // The first family is the last character that fits and is kept whole. Counting in UTF-16
        // units would cut inside it and leave a broken emoji.
        QTest::newRow("emoji past it") << QString(bound - 1, u'x') + family + family
                                       << QString(bound - 1, u'x') + family + QChar(0x2026);
        // The line is 12 characters long, so the text is six million. The expected beginning is
        // taken from 100 lines, 1200 characters, which is enough only while the bound is no
        // larger.
        QTest::newRow("a long stderr")
            << QStringLiteral("error: line\n").repeated(500'000)
            << QStringLiteral("error: line\n").repeated(100).left(bound) + QChar(0x2026);
    }
    void errorMessagesAreBounded()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        const RunErrorMessage::Parts parts = RunErrorMessage::split(text);
        // "=" is a marker and not an expected message. In these rows the text fits, so fullText
        // stays unset and the text is not kept twice.
        if (message == QLatin1String("=")) {
            QCOMPARE(parts.message, text);
            QVERIFY(!parts.fullText);
        } else {
            QCOMPARE(parts.message, message);
            QCOMPARE(parts.fullText, text);
        }
    }
};

// The guiless main sets up a QCoreApplication, so the tests need no display. The moc include has
// to follow the class, because a Q_OBJECT class declared in a .cpp file needs its generated code
// compiled in the same unit.
QTEST_GUILESS_MAIN(tst_Run)
#include "tst_Run.moc"
