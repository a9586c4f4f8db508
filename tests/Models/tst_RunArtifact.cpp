/*
 * Exercises the artifact kinds, the choice of stored bytes in a run result, and the JSON form,
 * equality and hash of RunArtifact. The JSON and equality tests start from one fully populated
 * artifact, encode it or copy it, change one thing and look at the outcome. Qt Test pairs a slot
 * with the slot of the same name ending in _data and runs it once per row, fetching columns by
 * name. No state is shared between tests, so their order does not matter.
 */
#include "JsonTestSupport.h"

#include "Models/RunArtifact.h"
#include "Models/RunArtifactResult.h"
#include "Utilities/UuidText.h"

#include <QTest>

using namespace JsonTestSupport;

namespace {

// Sets the optional fields too, so that the encoded object holds the full key list and a test can
// take keys away one by one. The two identifiers are dereferenced straight from the parser, so the
// literals must stay valid UUID text. The creation time ends in 250 ms, which makes a lost
// fraction show up in the round trip.
RunArtifact fullArtifact()
{
    return RunArtifact{
        .id = *UuidText::parse(u"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"),
        .runID = *UuidText::parse(u"F0E1D2C3-B4A5-4968-8776-655443322110"),
        .kind = RunArtifactKind::image,
        .displayName = QStringLiteral("image-1.png"),
        .storedPath = QStringLiteral("/data/RunArtifacts/F0E1/image-1.png"),
        .contentType = QStringLiteral("image/png"),
        .sizeBytes = 20480,
        .sourceProvider = QStringLiteral("openai"),
        .sourceType = QStringLiteral("image_generation_call"),
        .metadataJson = QStringLiteral("{\"revised_prompt\":\"a cat\"}"),
        .createdAt = at(1777105800250),
    };
}

} // namespace

class tst_RunArtifact : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The raw string is the stored form and the label is the displayed one. They differ only in
    // the capital letter here, so a mix-up of the two functions still fails on each row.
    void kinds_data()
    {
        QTest::addColumn<RunArtifactKind>("kind");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("label");
        QTest::newRow("image") << RunArtifactKind::image << "image"
                               << "Image";
        QTest::newRow("file") << RunArtifactKind::file << "file"
                              << "File";
        QTest::newRow("logs") << RunArtifactKind::logs << "logs"
                              << "Logs";
        QTest::newRow("citation") << RunArtifactKind::citation << "citation"
                                  << "Citation";
    }
    void kinds()
    {
        QFETCH(RunArtifactKind, kind);
        QFETCH(QString, raw);
        QFETCH(QString, label);
        QCOMPARE(rawValue(kind), raw);
        QCOMPARE(fromRawValue<RunArtifactKind>(raw), kind);
        // The leading :: is needed because the fetched QString named label hides the free function
        // inside this slot.
        QCOMPARE(::label(kind), label);
    }

    void kindListAndExactRawStrings()
    {
        QList<RunArtifactKind> expected{RunArtifactKind::image, RunArtifactKind::file, RunArtifactKind::logs,
                                        RunArtifactKind::citation};
        QCOMPARE(allCases<RunArtifactKind>(), expected);
        // Near misses must give no value: a missing plural, the label in place of the raw string,
        // and an added plural. Matching is therefore exact and case-sensitive.
        QVERIFY(!fromRawValue<RunArtifactKind>(u"log"));
        QVERIFY(!fromRawValue<RunArtifactKind>(u"Logs"));
        QVERIFY(!fromRawValue<RunArtifactKind>(u"images"));
    }

    // Null and empty mean different things in this table. QByteArray() and QString() are null and
    // stand for a field that is not set, while QByteArray("") and "" are empty but not null and
    // count as content.
    void resultContent_data()
    {
        QTest::addColumn<QByteArray>("data"); // null: absent
        QTest::addColumn<QString>("text");    // null: absent
        QTest::addColumn<bool>("hasContent");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("neither") << QByteArray() << QString() << false << QByteArray();
        // Text comes back as UTF-8: the five characters of the word become six bytes, since the
        // accented letter takes two.
        QTest::newRow("text only") << QByteArray() << QString::fromUtf8("h\xc3\xa9llo") << true
                                   << QByteArray("h\xc3\xa9llo");
        QTest::newRow("data wins over text")
            << QByteArray("\x89PNG") << "ignored" << true << QByteArray("\x89PNG");
        // Guards against choosing by isEmpty(): that would skip the empty data and return the text
        // instead.
        QTest::newRow("empty data is content") << QByteArray("") << "ignored" << true << QByteArray("");
        QTest::newRow("empty text is content") << QByteArray() << "" << true << QByteArray("");
    }
    void resultContent()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, text);
        QFETCH(bool, hasContent);
        QFETCH(QByteArray, content);
        RunArtifactResult result{.kind = RunArtifactKind::logs,
                                 .displayName = QStringLiteral("logs.txt"),
                                 .contentType = QStringLiteral("text/plain"),
                                 .sourceProvider = QStringLiteral("openai"),
                                 .sourceType = QStringLiteral("code_interpreter_call.logs")};
        // A null cell leaves the field untouched rather than assigning a null value to it, which
        // is what makes the "neither" row a result with no content.
        if (!data.isNull())
            result.data = data;
        if (!text.isNull())
            result.text = text;
        const std::optional<QByteArray> stored = result.content();
        // Presence is compared on its own because a null and an empty QByteArray compare equal, so
        // comparing bytes alone could not tell "no content" from "empty content". It also guards
        // the dereference below.
        QCOMPARE(stored.has_value(), hasContent);
        if (hasContent) {
            QCOMPARE(*stored, content);
            QCOMPARE(stored->size(), content.size());
        }
    }

    void jsonRoundTripsInFieldOrder()
    {
        const RunArtifact artifact = fullArtifact();
        const QByteArray json = artifact.toJson(JsonDateForm::iso8601Millis);
        // Order is checked on the encoded bytes, since QJsonObject keeps its keys sorted and would
        // lose the order written.
        QCOMPARE(topLevelKeys(json),
                 QStringList({"id", "runID", "kind", "displayName", "storedPath", "contentType", "sizeBytes",
                              "sourceProvider", "sourceType", "metadataJson", "createdAt"}));
        QCOMPARE(parseObject(json).value(u"kind").toString(), QStringLiteral("image"));
        QCOMPARE(*RunArtifact::fromJson(parseObject(json), JsonDateForm::iso8601Millis), artifact);

        // Unset optional fields are left out instead of being written as null, so eleven keys
        // shrink to eight. A size of 0 is a real value and its key stays.
        RunArtifact nothingStored = artifact;
        nothingStored.storedPath.reset();
        nothingStored.contentType.reset();
        nothingStored.metadataJson.reset();
        nothingStored.sizeBytes = 0;
        const QByteArray bare = nothingStored.toJson(JsonDateForm::iso8601Millis);
        QCOMPARE(topLevelKeys(bare), QStringList({"id", "runID", "kind", "displayName", "sizeBytes",
                                                  "sourceProvider", "sourceType", "createdAt"}));
        QCOMPARE(*RunArtifact::fromJson(parseObject(bare), JsonDateForm::iso8601Millis), nothingStored);
    }

    // Each row alters one key of a valid object. Optional fields may be missing or null. For
    // required ones the error tells the cases apart: a missing key is keyNotFound, a null is
    // valueNotFound, a wrong JSON type or a fractional size is typeMismatch, and an unknown kind
    // string is dataCorrupted.
    void decoding_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // Undefined: key removed
        QTest::addColumn<int>("errorKind");    // -1: decodes
        const QJsonValue removed(QJsonValue::Undefined);
        QTest::newRow("no storedPath") << "storedPath" << removed << -1;
        QTest::newRow("null metadataJson") << "metadataJson" << QJsonValue(QJsonValue::Null) << -1;
        QTest::newRow("no sizeBytes") << "sizeBytes" << removed << int(DecodingError::Kind::keyNotFound);
        QTest::newRow("no runID") << "runID" << removed << int(DecodingError::Kind::keyNotFound);
        QTest::newRow("no sourceType") << "sourceType" << removed << int(DecodingError::Kind::keyNotFound);
        QTest::newRow("no createdAt") << "createdAt" << removed << int(DecodingError::Kind::keyNotFound);
        QTest::newRow("kind log") << "kind" << QJsonValue("log") << int(DecodingError::Kind::dataCorrupted);
        QTest::newRow("kind Logs") << "kind" << QJsonValue("Logs") << int(DecodingError::Kind::dataCorrupted);
        QTest::newRow("fractional size")
            << "sizeBytes" << QJsonValue(1.25) << int(DecodingError::Kind::typeMismatch);
        QTest::newRow("null displayName")
            << "displayName" << QJsonValue(QJsonValue::Null) << int(DecodingError::Kind::valueNotFound);
    }
    void decoding()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, errorKind);
        // Starting from a complete object means a failure can only come from the one key changed
        // below.
        QJsonObject object = parseObject(fullArtifact().toJson(JsonDateForm::iso8601Millis));
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        const auto decoded = RunArtifact::fromJson(object, JsonDateForm::iso8601Millis);
        // The error is read only when a failure is expected, and it must name the altered key as
        // well as the kind of failure.
        QCOMPARE(decoded.hasValue(), errorKind == -1);
        if (errorKind != -1) {
            QCOMPARE(int(decoded.error().kind), errorKind);
            QCOMPARE(decoded.error().key, key);
        }
    }

    void equalityAndHashing()
    {
        const RunArtifact artifact = fullArtifact();
        // Equal values must hash alike under the same seed, so a copy is hashed with the seed used
        // for the original.
        QCOMPARE(qHash(artifact, 2), qHash(RunArtifact(artifact), 2));
        RunArtifact bigger = artifact;
        bigger.sizeBytes = 20481;
        QVERIFY(bigger != artifact);
        // Inequality alone does not require different hashes. This check and the one for the kind
        // show that both fields feed the hash.
        QVERIFY(qHash(bigger) != qHash(artifact));
        RunArtifact citation = artifact;
        citation.kind = RunArtifactKind::citation;
        QVERIFY(citation != artifact);
        QVERIFY(qHash(citation) != qHash(artifact));
        RunArtifact later = artifact;
        // One millisecond, from 250 to 251, is enough to make two artifacts differ, so equality
        // must not round to seconds.
        later.createdAt = later.createdAt.addMSecs(1);
        QVERIFY(later != artifact);
    }
};

// Runs the slots under a QCoreApplication, without a GUI. The moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_RunArtifact)
#include "tst_RunArtifact.moc"
