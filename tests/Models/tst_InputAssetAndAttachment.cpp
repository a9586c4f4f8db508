/*
 * Pins the naming, sizing, JSON form, equality and hashing of InputAsset and PromptAttachment, and
 * the conversion of an attachment into a file input. Fixed ids and the builders fullAsset() and
 * fullAttachment() supply complete records that the tests then alter one field at a time. In the
 * tables a null QString stands for an absent optional and an empty one for a present value, a
 * difference the asset() builder carries into the record. The decoding tables encode a complete
 * record, remove or replace one key and check the kind of error. File sizes are tested against a
 * real temporary file.
 */
#include "JsonTestSupport.h"

#include "Models/InputAsset.h"
#include "Models/PromptAttachment.h"
#include "Utilities/UuidText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace JsonTestSupport;

namespace {

const QUuid assetID = *UuidText::parse(u"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
const QUuid attachmentID = *UuidText::parse(u"6F1D2C3B-4A59-4E8F-9C0D-1E2F3A4B5C6D");
const QUuid promptID = *UuidText::parse(u"F0E1D2C3-B4A5-4968-8776-655443322110");

// Turns a null string into nullopt and keeps an empty one as a value. The "empty path" and
// "nothing" rows differ only through this.
std::optional<QString> optionalText(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

// Every input built here has the same id, so two of them differ only in the fields passed in. Null
// path or content leaves that field unset.
InputAsset asset(InputAssetType type, const QString &path, const QString &content,
                 const QString &displayName = {})
{
    InputAsset input{.id = assetID,
                     .type = type,
                     .path = optionalText(path),
                     .content = optionalText(content),
                     .metadata = {}};
    // A null name adds no metadata entry at all; a blank one is inserted, which lets the tables
    // test the two cases apart.
    if (!displayName.isNull())
        input.metadata.insert(InputAsset::displayNameKey(), displayName);
    return input;
}

// Sets path and content together so that a round trip covers both optionals.
InputAsset fullAsset()
{
    InputAsset input =
        asset(InputAssetType::file, QStringLiteral("/home/me/in/report.pdf"), QStringLiteral("x"));
    // The note mixes an accented letter, a slash and double quotes, characters that JSON writers
    // may escape, to show that metadata text survives encoding.
    input.metadata = {{QStringLiteral("source"), QStringLiteral("drop")},
                      {QStringLiteral("note"), QStringLiteral("é/\"q\"")}};
    return input;
}

// All three optional fields (originalPath, contentType and checksum) have values here; tests that
// need them absent reset them on a copy.
PromptAttachment fullAttachment()
{
    return PromptAttachment{
        .id = attachmentID,
        .promptID = promptID,
        .displayName = QStringLiteral("Style guide.md"),
        .originalPath = QStringLiteral("/home/me/Style guide.md"),
        .storedPath = QStringLiteral("/data/Attachments/F0E1/Style guide.md"),
        .contentType = QStringLiteral("net.daringfireball.markdown"),
        .sizeBytes = 5120,
        .checksum = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"),
        .createdAt = at(1777105800250),
    };
}

// The unit may be longer than one QChar, as with an emoji or a letter plus accent, so count is the
// number of units and not the length of the result.
QString repeated(const QString &unit, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

} // namespace

class tst_InputAssetAndAttachment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typeRawStrings()
    {
        QList<InputAssetType> expected{InputAssetType::file, InputAssetType::text, InputAssetType::clipboard};
        QCOMPARE(allCases<InputAssetType>(), expected);
        QCOMPARE(rawValue(InputAssetType::clipboard), QStringLiteral("clipboard"));
        QCOMPARE(fromRawValue<InputAssetType>(u"text"), InputAssetType::text);
        // Raw strings match by exact letter case, so a stored "Text" is refused.
        QVERIFY(!fromRawValue<InputAssetType>(u"Text"));
        QVERIFY(!fromRawValue<InputAssetType>(u"pasteboard"));
    }

    // The label comes from the displayName annotation if it isn't blank after trimming, then from
    // the last part of the path, and finally from the fixed word "file".
    void displayName_data()
    {
        QTest::addColumn<QString>("path");        // null: no path
        QTest::addColumn<QString>("displayName"); // null: no metadata entry
        QTest::addColumn<QString>("expected");
        QTest::newRow("file name") << "/Users/x/report.pdf" << QString() << "report.pdf";
        QTest::newRow("blank annotation") << "/Users/x/report.pdf"
                                          << "   "
                                          << "report.pdf";
        QTest::newRow("padded annotation") << "/Users/x/report.pdf"
                                           << " Quarterly "
                                           << "Quarterly";
        QTest::newRow("annotation with line breaks") << "/Users/x/report.pdf"
                                                     << "\nQuarterly\r\n"
                                                     << "Quarterly";
        QTest::newRow("annotation without path") << QString() << "Notes"
                                                 << "Notes";
        QTest::newRow("nothing") << QString() << QString() << "file";
        // An empty path is still a path, so the result is empty and not "file".
        QTest::newRow("empty path") << "" << QString() << "";
        // A trailing slash is ignored, so /a/b/ gives b; the root has no other part to show and
        // stays as it is.
        QTest::newRow("trailing slash") << "/a/b/" << QString() << "b";
        QTest::newRow("root") << "/" << QString() << "/";
        QTest::newRow("relative") << "notes.txt" << QString() << "notes.txt";
    }
    void displayName()
    {
        QFETCH(QString, path);
        QFETCH(QString, displayName);
        QFETCH(QString, expected);
        const InputAsset input = asset(InputAssetType::file, path, QString(), displayName);
        QCOMPARE(input.displayName(), expected);
        // For a file input the summary is the display name itself, with no shortening in these
        // rows.
        QCOMPARE(input.summaryLabel(), expected);
    }

    void summaryLabel_data()
    {
        // Ten letters six times: exactly the longest text that is shown uncut.
        const QString sixty = repeated(QStringLiteral("abcdefghij"), 6);
        const QString ellipsis(QChar(0x2026));
        // Four UTF-8 bytes and two UTF-16 units for one visible character. Counting QChars would
        // cut 61 of these after the thirtieth.
        const QString emoji = QString::fromUtf8("\xf0\x9f\x99\x82");
        // The letter e followed by a combining acute accent: two code points that must count as
        // one character and must not be split by the cut.
        const QString combined = QStringLiteral("e") + QChar(0x0301);
        QTest::addColumn<InputAssetType>("type");
        QTest::addColumn<QString>("content"); // null: no content
        QTest::addColumn<QString>("expected");
        QTest::newRow("60 characters") << InputAssetType::text << sixty << sixty;
        // The ellipsis comes on top of the 60 kept characters, so the label is 61 characters long.
        QTest::newRow("61 characters") << InputAssetType::text << sixty + u'k' << sixty + ellipsis;
        // Trimming happens before counting; otherwise the surrounding white space would push this
        // text over the limit.
        QTest::newRow("60 after trimming") << InputAssetType::text << "  \n" + sixty + " \t" << sixty;
        QTest::newRow("61 emoji") << InputAssetType::text << repeated(emoji, 61)
                                  << repeated(emoji, 60) + ellipsis;
        QTest::newRow("60 accented letters")
            << InputAssetType::text << repeated(combined, 60) << repeated(combined, 60);
        QTest::newRow("61 accented letters")
            << InputAssetType::text << repeated(combined, 61) << repeated(combined, 60) + ellipsis;
        // 59 letters plus " bcd" make 63 characters. The cut after 60 leaves a space at the end,
        // and it stays in front of the ellipsis because the text isn't trimmed a second time.
        QTest::newRow("no trimming after the cut")
            << InputAssetType::text << repeated(QStringLiteral("a"), 59) + " bcd"
            << repeated(QStringLiteral("a"), 59) + " " + ellipsis;
        QTest::newRow("short text") << InputAssetType::text << "  hello \n"
                                    << "hello";
        QTest::newRow("no content") << InputAssetType::text << QString() << "";
        QTest::newRow("clipboard") << InputAssetType::clipboard << "hi"
                                   << "clipboard";
        // Clipboard inputs show the fixed word whatever they hold, so their content doesn't appear
        // in a summary.
        QTest::newRow("long clipboard") << InputAssetType::clipboard << sixty + sixty << "clipboard";
        QTest::newRow("empty clipboard") << InputAssetType::clipboard << QString() << "clipboard";
    }
    void summaryLabel()
    {
        QFETCH(InputAssetType, type);
        QFETCH(QString, content);
        QFETCH(QString, expected);
        // A path is set in every row to show that text and clipboard labels take nothing from it.
        QCOMPARE(asset(type, QStringLiteral("/ignored.txt"), content).summaryLabel(), expected);
    }

    // Size is counted in UTF-8 bytes, not characters: "héllo" has five letters but é takes two
    // bytes, giving 6, and one emoji gives 4.
    void sizeOfText_data()
    {
        QTest::addColumn<InputAssetType>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("accented text")
            << InputAssetType::text << QString::fromUtf8("h\xc3\xa9llo") << qint64(6);
        QTest::newRow("emoji clipboard")
            << InputAssetType::clipboard << QString::fromUtf8("\xf0\x9f\x99\x82") << qint64(4);
        QTest::newRow("no content") << InputAssetType::text << QString() << qint64(0);
        QTest::newRow("empty clipboard") << InputAssetType::clipboard << "" << qint64(0);
        // A file's size is the file's, never its content's.
        QTest::newRow("file ignores content") << InputAssetType::file << "hello" << qint64(0);
    }
    void sizeOfText()
    {
        QFETCH(InputAssetType, type);
        QFETCH(QString, content);
        QFETCH(qint64, expected);
        QCOMPARE(asset(type, QString(), content).sizeBytes(), expected);
    }

    void sizeOfFileComesFromTheFileSystem()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("input.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(12345, 'x')), qint64(12345));
        // Closing flushes the buffered bytes to disk; asking for the size earlier could give less
        // than was written.
        file.close();

        const InputAsset input = asset(InputAssetType::file, path, QString());
        QCOMPARE(input.sizeBytes(), qint64(12345));

        QVERIFY(QFile::remove(path));
        // The same object now answers 0, so the size is looked up on each call and not remembered,
        // and a missing file counts as empty instead of failing.
        QCOMPARE(input.sizeBytes(), qint64(0));
        QCOMPARE(asset(InputAssetType::file, QString(), QString()).sizeBytes(), qint64(0));
        QCOMPARE(asset(InputAssetType::file, QStringLiteral(""), QString()).sizeBytes(), qint64(0));
    }

    // The input points at storedPath, not originalPath, and carries no content.
    void attachmentBecomesAFileInput()
    {
        const PromptAttachment attachment = fullAttachment();
        const InputAsset first = attachment.asInputAsset();
        const InputAsset second = attachment.asInputAsset();

        QCOMPARE(first.type, InputAssetType::file);
        QCOMPARE(first.path, std::optional<QString>(attachment.storedPath));
        QVERIFY(!first.content);
        // The whole dictionary is compared, so any further metadata entry added by the conversion
        // would fail here.
        const StringDictionary metadata{{QStringLiteral("source"), QStringLiteral("prompt-attachment")},
                                        {QStringLiteral("displayName"), QStringLiteral("Style guide.md")}};
        QCOMPARE(first.metadata, metadata);
        QCOMPARE(first.displayName(), QStringLiteral("Style guide.md"));

        QVERIFY(!first.id.isNull());
        // Each conversion makes a new id, so converting one attachment twice gives two distinct
        // inputs.
        QVERIFY(first.id != second.id);
        // With the id made equal, the two conversions must match, which shows that nothing else
        // varies between calls.
        InputAsset sameID = second;
        sameID.id = first.id;
        QCOMPARE(sameID, first);
    }

    void inputJsonRoundTrips()
    {
        const InputAsset input = fullAsset();
        const QByteArray json = input.toJson();
        // Key order is part of the expected form, hence the check on the written bytes and not on
        // a parsed object.
        QCOMPARE(topLevelKeys(json), QStringList({"id", "type", "path", "content", "metadata"}));
        QCOMPARE(*InputAsset::fromJson(parseObject(json)), input);

        // Absent path and content are left out and not written as null, while metadata is written
        // even when empty because decoding requires it.
        const InputAsset bare = asset(InputAssetType::clipboard, QString(), QString());
        const QByteArray bareJson = bare.toJson();
        QCOMPARE(
            bareJson,
            QByteArray(
                "{\"id\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"type\":\"clipboard\",\"metadata\":{}}"));
        QCOMPARE(*InputAsset::fromJson(parseObject(bareJson)), bare);
    }

    // Path and content may be missing or null; id, type and metadata are required. A missing
    // required key and a null one are different errors, keyNotFound and valueNotFound.
    void inputDecoding_data()
    {
        QTest::addColumn<QString>("key");
        // Undefined stands for removing the key and Null for storing a JSON null, two cases a
        // plain null couldn't tell apart.
        QTest::addColumn<QJsonValue>("value"); // Undefined: key removed
        // Error kinds are kept as int so that -1 can mean success in the same column.
        QTest::addColumn<int>("errorKind");    // -1: decodes
        QTest::newRow("no content") << "content" << QJsonValue(QJsonValue::Undefined) << -1;
        QTest::newRow("null path") << "path" << QJsonValue(QJsonValue::Null) << -1;
        QTest::newRow("no metadata") << "metadata" << QJsonValue(QJsonValue::Undefined)
                                     << int(DecodingError::Kind::keyNotFound);
        QTest::newRow("null metadata")
            << "metadata" << QJsonValue(QJsonValue::Null) << int(DecodingError::Kind::valueNotFound);
        QTest::newRow("metadata value not text")
            << "metadata" << QJsonValue(QJsonObject{{"size", 3}}) << int(DecodingError::Kind::typeMismatch);
        QTest::newRow("no type") << "type" << QJsonValue(QJsonValue::Undefined)
                                 << int(DecodingError::Kind::keyNotFound);
        // "File" has the right JSON type but names no case, so it is corrupted data and not a type
        // mismatch.
        QTest::newRow("type in other case")
            << "type" << QJsonValue("File") << int(DecodingError::Kind::dataCorrupted);
        QTest::newRow("no id") << "id" << QJsonValue(QJsonValue::Undefined)
                               << int(DecodingError::Kind::keyNotFound);
        QTest::newRow("path number") << "path" << QJsonValue(1) << int(DecodingError::Kind::typeMismatch);
    }
    void inputDecoding()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, errorKind);
        QJsonObject object = parseObject(fullAsset().toJson());
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        const auto decoded = InputAsset::fromJson(object);
        // Success is compared first, and QCOMPARE leaves the test on a mismatch, so error() below
        // is read only from a failed result.
        QCOMPARE(decoded.hasValue(), errorKind == -1);
        if (errorKind != -1)
            QCOMPARE(int(decoded.error().kind), errorKind);
    }

    // A run's input snapshot: the whole list decodes, or nothing does.
    void inputSnapshot_data()
    {
        const QByteArray full = fullAsset().toJson();
        const QByteArray bare = asset(InputAssetType::text, QString(), QStringLiteral("hi")).toJson();
        QTest::addColumn<QByteArray>("snapshot");
        QTest::addColumn<int>("count"); // -1: none
        QTest::newRow("two inputs") << QByteArray("[" + full + "," + bare + "]") << 2;
        // An empty list is a valid snapshot and gives a list with no elements, which callers can
        // tell from nullopt for an unreadable one.
        QTest::newRow("empty list") << QByteArray("[]") << 0;
        QTest::newRow("not JSON") << QByteArray("[{") << -1;
        QTest::newRow("an object, not a list") << full << -1;
        // The first element is valid, yet the result is nothing: good elements aren't returned
        // beside a bad one.
        QTest::newRow("an element not an object") << QByteArray("[" + full + ",3]") << -1;
        QTest::newRow("an element that does not decode") << QByteArray("[" + full + ",{\"id\":1}]") << -1;
    }
    void inputSnapshot()
    {
        QFETCH(QByteArray, snapshot);
        QFETCH(int, count);
        const std::optional<QList<InputAsset>> inputs = InputAsset::listFromSnapshot(snapshot);
        QCOMPARE(inputs.has_value(), count != -1);
        // Rows that expect no list end here, since the checks below dereference the optional.
        if (!inputs)
            return;
        QCOMPARE(inputs->size(), count);
        // first() needs a non-empty list. The rows with a count above zero all start with the full
        // asset.
        if (count > 0)
            QCOMPARE(inputs->first(), fullAsset());
    }

    void attachmentJsonRoundTrips()
    {
        const PromptAttachment attachment = fullAttachment();
        // Writing and reading have to name the same date form, because createdAt is encoded
        // according to it.
        const QByteArray json = attachment.toJson(JsonDateForm::iso8601Millis);
        QCOMPARE(topLevelKeys(json),
                 QStringList({"id", "promptID", "displayName", "originalPath", "storedPath", "contentType",
                              "sizeBytes", "checksum", "createdAt"}));
        QCOMPARE(*PromptAttachment::fromJson(parseObject(json), JsonDateForm::iso8601Millis), attachment);

        PromptAttachment bare = attachment;
        // Clearing the three optional fields must make their keys vanish, leaving six of the nine,
        // and reading must accept the shorter object.
        bare.originalPath.reset();
        bare.contentType.reset();
        bare.checksum.reset();
        const QByteArray bareJson = bare.toJson(JsonDateForm::iso8601Millis);
        QCOMPARE(topLevelKeys(bareJson),
                 QStringList({"id", "promptID", "displayName", "storedPath", "sizeBytes", "createdAt"}));
        QCOMPARE(*PromptAttachment::fromJson(parseObject(bareJson), JsonDateForm::iso8601Millis), bare);
    }

    void attachmentDecoding_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // Undefined: key removed
        QTest::addColumn<int>("errorKind");    // -1: decodes
        QTest::newRow("no checksum") << "checksum" << QJsonValue(QJsonValue::Undefined) << -1;
        QTest::newRow("null originalPath") << "originalPath" << QJsonValue(QJsonValue::Null) << -1;
        QTest::newRow("no contentType") << "contentType" << QJsonValue(QJsonValue::Undefined) << -1;
        QTest::newRow("no storedPath")
            << "storedPath" << QJsonValue(QJsonValue::Undefined) << int(DecodingError::Kind::keyNotFound);
        QTest::newRow("no displayName")
            << "displayName" << QJsonValue(QJsonValue::Undefined) << int(DecodingError::Kind::keyNotFound);
        QTest::newRow("no sizeBytes")
            << "sizeBytes" << QJsonValue(QJsonValue::Undefined) << int(DecodingError::Kind::keyNotFound);
        // 10.5 is refused rather than rounded, while 10.0 further down is accepted as the integer
        // 10.
        QTest::newRow("fractional size")
            << "sizeBytes" << QJsonValue(10.5) << int(DecodingError::Kind::typeMismatch);
        QTest::newRow("size as text")
            << "sizeBytes" << QJsonValue("10") << int(DecodingError::Kind::typeMismatch);
        QTest::newRow("whole double size") << "sizeBytes" << QJsonValue(10.0) << -1;
        QTest::newRow("no promptID") << "promptID" << QJsonValue(QJsonValue::Undefined)
                                     << int(DecodingError::Kind::keyNotFound);
        QTest::newRow("bad createdAt")
            << "createdAt" << QJsonValue("yesterday") << int(DecodingError::Kind::dataCorrupted);
    }
    void attachmentDecoding()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, errorKind);
        QJsonObject object = parseObject(fullAttachment().toJson(JsonDateForm::iso8601Millis));
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        const auto decoded = PromptAttachment::fromJson(object, JsonDateForm::iso8601Millis);
        QCOMPARE(decoded.hasValue(), errorKind == -1);
        if (errorKind != -1) {
            QCOMPARE(int(decoded.error().kind), errorKind);
            // The error must also name the altered key, which proves that the failure came from
            // this row's change and not from another field.
            QCOMPARE(decoded.error().key, key);
        }
    }

    void equalityAndHashing()
    {
        const InputAsset input = fullAsset();
        // Equal values must hash alike under the same seed, here a non-default one; the copy makes
        // sure two separate objects are compared.
        QCOMPARE(qHash(input, 5), qHash(InputAsset(input), 5));
        InputAsset annotated = input;
        annotated.metadata.insert(QStringLiteral("displayName"), QStringLiteral("Other"));
        QVERIFY(annotated != input);
        // Unequal records may share a hash in general. For these fixed values a difference shows
        // that metadata takes part in the hash, as the check below does for content.
        QVERIFY(qHash(annotated) != qHash(input));
        InputAsset noContent = input;
        noContent.content.reset();
        QVERIFY(noContent != input);
        QVERIFY(qHash(noContent) != qHash(input));

        const PromptAttachment attachment = fullAttachment();
        QCOMPARE(qHash(attachment), qHash(PromptAttachment(attachment)));
        PromptAttachment bigger = attachment;
        bigger.sizeBytes += 1;
        QVERIFY(bigger != attachment);
        QVERIFY(qHash(bigger) != qHash(attachment));
        // An absent checksum differs from a present one under equality; its effect on the hash
        // isn't asserted.
        PromptAttachment noChecksum = attachment;
        noChecksum.checksum.reset();
        QVERIFY(noChecksum != attachment);
    }
};

QTEST_GUILESS_MAIN(tst_InputAssetAndAttachment)
#include "tst_InputAssetAndAttachment.moc"
