/*
 * Fixes the JSON form, the defaults, the equality and the hashing of a trigger, of its rules for
 * watching a folder and of the enums inside them. Most tests take a fully filled fixture, change
 * one key or field and compare the entire result, so a side effect on another field shows as well.
 * Decoding comes in two grades: some rule keys fall back to their default when their value is
 * malformed, while the others make decoding fail with an error that names the key. Nested errors
 * carry the path to the key, and null is mostly read like a missing key.
 */
#include "JsonTestSupport.h"

#include "Models/Trigger.h"
#include "Models/TriggerType.h"
#include "Models/WatchedFolderCommonFileType.h"
#include "Models/WatchedFolderConfig.h"
#include "Models/WatchedFolderEvent.h"
#include "Models/WatchedFolderSizeComparison.h"
#include "Models/WatchedFolderSizeFilter.h"
#include "Utilities/UuidText.h"

#include <QSet>
#include <QTest>

#include <functional>

using namespace JsonTestSupport;

namespace {

// parse() gives an optional, and dereferencing it here relies on each text being a well-formed id.
// The ids differ in their first group, which tells them apart in a failure message.
const QUuid a = *UuidText::parse(u"AAAAAAAA-0000-4000-8000-000000000001");
const QUuid b = *UuidText::parse(u"BBBBBBBB-0000-4000-8000-000000000002");
const QUuid c = *UuidText::parse(u"CCCCCCCC-0000-4000-8000-000000000003");
const QUuid d = *UuidText::parse(u"DDDDDDDD-0000-4000-8000-000000000004");
const QUuid triggerID = *UuidText::parse(u"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");

// Turns a short text into a list of ids, one per letter, keeping order and repeats: "bab" gives b,
// a, b. A letter other than a, b or c yields d, so a typing error in a row goes unnoticed here.
QList<QUuid> ids(const QString &letters)
{
    QList<QUuid> list;
    for (QChar letter : letters)
        list << (letter == u'a' ? a : letter == u'b' ? b : letter == u'c' ? c : d);
    return list;
}

// Each field differs from its default, so a field that is lost while writing or reading falls back
// and breaks the comparison. Keep that true when adding a field.
WatchedFolderConfig fullConfig()
{
    WatchedFolderConfig config;
    config.folderPath = QStringLiteral("~/Inbox");
    config.recursive = false;
    config.pathMatches = {QStringLiteral("/Users/*/Downloads/*.pdf")};
    // The comma inside "a,b" has to survive: entries are separate list items and must not be split
    // or joined at commas.
    config.fileNameContains = {QStringLiteral("invoice"), QStringLiteral("a,b")};
    config.fileNameExcludes = {QStringLiteral("draft")};
    // Leading dot and capitals are kept, so the stored extension is not normalized.
    config.fileExtensions = {QStringLiteral(".PDF"), QStringLiteral("raw")};
    config.commonFileTypes = {WatchedFolderCommonFileType::images, WatchedFolderCommonFileType::code};
    config.regexPattern = QStringLiteral("^invoice-\\d+\\.pdf$");
    // The minimum is larger than the maximum. The pair must come back in this order, neither
    // swapped nor rejected.
    config.sizeFilter = {WatchedFolderSizeComparison::between, 10.0, 1.5};
    config.ignoreHidden = false;
    // The events stand in another order than the enum's, which shows that the list's own order is
    // stored.
    config.allowedEvents = {WatchedFolderEvent::fileDeleted, WatchedFolderEvent::fileAdded};
    config.debounceMs = 750;
    // Zero is a real setting and must not be taken for a missing value, which would give 2000.
    config.cooldownMs = 0;
    config.maxRunsPerMinute = 3;
    return config;
}

// The list starts with b although a is passed as the single prompt, and the first entry of the
// list wins, so promptID ends up as b. The time has 250 milliseconds, which the iso8601Millis form
// keeps and the iso8601 form drops.
Trigger fullTrigger()
{
    return Trigger(triggerID, QStringLiteral("Invoices"), QStringLiteral("Files new invoices"), a, ids("bac"),
                   false, fullConfig(), at(1777105800250));
}

// The smallest object that still decodes, since promptID is the one key without a fallback.
QJsonObject onlyPromptID()
{
    return QJsonObject{{QStringLiteral("promptID"), UuidText::format(a)}};
}

// The fallback rules of a decoded trigger that has none: defaults, but no event allowed.
WatchedFolderConfig idleConfig()
{
    WatchedFolderConfig config;
    config.allowedEvents.clear();
    return config;
}

} // namespace

class tst_Trigger : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void triggerTypeAndEvents()
    {
        QCOMPARE(allCases<TriggerType>(), QList<TriggerType>{TriggerType::watchedFolder});
        QCOMPARE(rawValue(TriggerType::watchedFolder), QStringLiteral("watchedFolder"));
        // Raw values are matched with their letter case.
        QVERIFY(!fromRawValue<TriggerType>(u"WatchedFolder"));

        QStringList raws;
        QStringList labels;
        // Going through allCases() checks the number and the order of the events along with their
        // texts.
        for (WatchedFolderEvent event : allCases<WatchedFolderEvent>()) {
            raws << rawValue(event);
            labels << label(event);
        }
        QCOMPARE(raws, QStringList({"fileAdded", "fileUpdated", "fileDeleted"}));
        QCOMPARE(labels, QStringList({"File added", "File updated", "File deleted"}));
        QVERIFY(!fromRawValue<WatchedFolderEvent>(u"fileadded"));
        // The hash of an event is the hash of its raw text under the same seed, so it does not
        // depend on the enum's numeric values.
        QCOMPARE(qHash(WatchedFolderEvent::fileUpdated, 4), qHash(QStringLiteral("fileUpdated"), 4));
    }

    void commonFileTypes_data()
    {
        QTest::addColumn<WatchedFolderCommonFileType>("type");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("label");
        // The extensions of a row are one text separated by single spaces, split again in
        // commonFileTypes().
        QTest::addColumn<QString>("extensions");
        using T = WatchedFolderCommonFileType;
        QTest::newRow("images") << T::images << "images"
                                << "Images"
                                << "jpg jpeg png gif heic heif webp tif tiff bmp svg";
        QTest::newRow("documents") << T::documents << "documents"
                                   << "Documents"
                                   << "txt md markdown rtf doc docx pages odt";
        // The documents above do not include pdf, so a rule for documents alone leaves PDF files
        // out.
        QTest::newRow("pdfs") << T::pdfs << "pdfs"
                              << "PDFs"
                              << "pdf";
        QTest::newRow("spreadsheets") << T::spreadsheets << "spreadsheets"
                                      << "Spreadsheets"
                                      << "csv tsv xls xlsx numbers ods";
        QTest::newRow("presentations") << T::presentations << "presentations"
                                       << "Presentations"
                                       << "ppt pptx key odp";
        QTest::newRow("audio") << T::audio << "audio"
                               << "Audio"
                               << "mp3 m4a wav aiff aif flac aac ogg";
        QTest::newRow("video") << T::video << "video"
                               << "Video"
                               << "mp4 mov m4v avi mkv webm";
        QTest::newRow("archives") << T::archives << "archives"
                                  << "Archives"
                                  << "zip tar gz tgz bz2 7z rar dmg pkg";
        // The extension ts counts as code here and is absent from the video group.
        QTest::newRow("code")
            << T::code << "code"
            << "Code"
            << "swift js jsx ts tsx py rb go rs java kt kts c cc cpp h hpp cs php html css scss "
               "json yml yaml xml sh zsh bash sql";
    }
    void commonFileTypes()
    {
        QFETCH(WatchedFolderCommonFileType, type);
        QFETCH(QString, raw);
        QFETCH(QString, label);
        QFETCH(QString, extensions);
        QCOMPARE(rawValue(type), raw);
        QCOMPARE(fromRawValue<WatchedFolderCommonFileType>(raw), type);
        // The fetched variables label and extensions hide the functions of the same names, so the
        // calls need the leading colons.
        QCOMPARE(::label(type), label);
        const QStringList expected = extensions.split(u' ');
        // Compared as sets, because the order of the extensions carries no meaning.
        QCOMPARE(::extensions(type), QSet<QString>(expected.cbegin(), expected.cend()));
    }

    void caseOrders()
    {
        QStringList raws;
        for (WatchedFolderCommonFileType type : allCases<WatchedFolderCommonFileType>())
            raws << rawValue(type);
        QCOMPARE(raws, QStringList({"images", "documents", "pdfs", "spreadsheets", "presentations", "audio",
                                    "video", "archives", "code"}));
        // The list is used again for the second enum and would otherwise still hold the file
        // types.
        raws.clear();
        for (WatchedFolderSizeComparison comparison : allCases<WatchedFolderSizeComparison>())
            raws << rawValue(comparison);
        QCOMPARE(raws, QStringList({"any", "atLeast", "atMost", "between"}));
        // "PDFs" and, below, "Any size" are labels. A label must not be accepted where a raw value
        // is expected.
        QVERIFY(!fromRawValue<WatchedFolderCommonFileType>(u"PDFs"));
        QVERIFY(!fromRawValue<WatchedFolderSizeComparison>(u"Any size"));
    }

    void sizeComparisons_data()
    {
        QTest::addColumn<WatchedFolderSizeComparison>("comparison");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("label");
        // These two columns say which of the two bounds a comparison takes into account; "between"
        // is the one that uses both.
        QTest::addColumn<bool>("minimum");
        QTest::addColumn<bool>("maximum");
        QTest::newRow("any") << WatchedFolderSizeComparison::any << "any"
                             << "Any size" << false << false;
        QTest::newRow("atLeast") << WatchedFolderSizeComparison::atLeast << "atLeast"
                                 << "At least" << true << false;
        QTest::newRow("atMost") << WatchedFolderSizeComparison::atMost << "atMost"
                                << "At most" << false << true;
        QTest::newRow("between") << WatchedFolderSizeComparison::between << "between"
                                 << "Between" << true << true;
    }
    void sizeComparisons()
    {
        QFETCH(WatchedFolderSizeComparison, comparison);
        QFETCH(QString, raw);
        QFETCH(QString, label);
        QFETCH(bool, minimum);
        QFETCH(bool, maximum);
        QCOMPARE(rawValue(comparison), raw);
        QCOMPARE(::label(comparison), label);
        QCOMPARE(usesMinimum(comparison), minimum);
        QCOMPARE(usesMaximum(comparison), maximum);
        // The bounds are filled in for every comparison, so whether the filter is active depends
        // on the comparison and not on the numbers.
        const WatchedFolderSizeFilter filter{comparison, 1.0, 10.0};
        QCOMPARE(filter.isActive(), comparison != WatchedFolderSizeComparison::any);
    }

    void sizeFilterDefaultsAndJson()
    {
        const WatchedFolderSizeFilter defaults;
        QCOMPARE(defaults.comparison, WatchedFolderSizeComparison::any);
        QCOMPARE(defaults.minimumMB, 1.0);
        QCOMPARE(defaults.maximumMB, 10.0);
        QVERIFY(!defaults.isActive());

        const WatchedFolderSizeFilter filter{WatchedFolderSizeComparison::atMost, 0.5, 2.25};
        // The bytes are compared, which fixes the order of the keys. Both 0.5 and 2.25 are exact
        // in binary, so their decimal text is short and stable.
        QCOMPARE(filter.toJson(),
                 QByteArray("{\"comparison\":\"atMost\",\"minimumMB\":0.5,\"maximumMB\":2.25}"));
        QCOMPARE(*WatchedFolderSizeFilter::fromJson(parseObject(filter.toJson())), filter);
        // Whole numbers are read as doubles.
        const auto whole = WatchedFolderSizeFilter::fromJson(
            parseObject("{\"comparison\":\"between\",\"minimumMB\":3,\"maximumMB\":-1}"));
        QVERIFY(whole.hasValue());
        QCOMPARE(whole->minimumMB, 3.0);
        // Reading checks types and not ranges: a negative maximum below the minimum is accepted.
        QCOMPARE(whole->maximumMB, -1.0);

        // All three keys are required here, and null does not stand in for a number. The cases are
        // a missing bound, a missing comparison, a number given as text, a comparison in the wrong
        // case and a null. Each text doubles as the failure message, since a loop has no row name
        // to show.
        for (const char *bad :
             {"{\"comparison\":\"any\",\"minimumMB\":1}", "{\"minimumMB\":1,\"maximumMB\":2}",
              "{\"comparison\":\"any\",\"minimumMB\":\"1\",\"maximumMB\":2}",
              "{\"comparison\":\"Any\",\"minimumMB\":1,\"maximumMB\":2}",
              "{\"comparison\":\"any\",\"minimumMB\":null,\"maximumMB\":2}"})
            QVERIFY2(!WatchedFolderSizeFilter::fromJson(parseObject(bad)).hasValue(), bad);
    }

    void configDefaultsForEmptyAndNullKeys()
    {
        const WatchedFolderConfig defaults;
        QCOMPARE(defaults.folderPath, QString());
        QVERIFY(defaults.recursive);
        QVERIFY(defaults.ignoreHidden);
        // New rules react to all events, whereas the rules a decoded trigger falls back to, see
        // idleConfig(), allow none.
        QCOMPARE(defaults.allowedEvents, allCases<WatchedFolderEvent>());
        QCOMPARE(defaults.debounceMs, 500);
        QCOMPARE(defaults.cooldownMs, 2000);
        QCOMPARE(defaults.maxRunsPerMinute, 20);
        QCOMPARE(defaults.sizeFilter, WatchedFolderSizeFilter());

        // No key of the rules is required, so an empty object decodes to the defaults.
        QCOMPARE(*WatchedFolderConfig::fromJson(QJsonObject()), defaults);

        // The keys are taken from a written fixture, so the test follows the real set of keys.
        // Null then counts as missing even for the keys that are strict about their type.
        QJsonObject nulls = parseObject(fullConfig().toJson());
        // keys() returns a list of its own, so writing to the object inside the loop does not
        // disturb the iteration.
        for (const QString &key : nulls.keys())
            nulls.insert(key, QJsonValue::Null);
        // Shows that all the keys were there to be set to null and that the loop added none.
        QCOMPARE(nulls.size(), 14);
        QCOMPARE(*WatchedFolderConfig::fromJson(nulls), defaults);
    }

    void configWritesFourteenKeysInOrder()
    {
        // Empty lists and texts are written out and not left away, and whole megabytes appear
        // without a fraction. The order has to be checked on the bytes, because a QJsonObject
        // sorts its keys.
        QCOMPARE(
            WatchedFolderConfig().toJson(),
            QByteArray(
                "{\"folderPath\":\"\",\"recursive\":true,\"pathMatches\":[],\"fileNameContains\":[],"
                "\"fileNameExcludes\":[],\"fileExtensions\":[],\"commonFileTypes\":[],\"regexPattern\":\"\","
                "\"sizeFilter\":{\"comparison\":\"any\",\"minimumMB\":1,\"maximumMB\":10},"
                "\"ignoreHidden\":true,\"allowedEvents\":[\"fileAdded\",\"fileUpdated\",\"fileDeleted\"],"
                "\"debounceMs\":500,\"cooldownMs\":2000,\"maxRunsPerMinute\":20}"));
        const WatchedFolderConfig config = fullConfig();
        const QByteArray json = config.toJson();
        QCOMPARE(topLevelKeys(json).size(), 14);
        // The round trip uses the fixture and not the defaults, as a key that was never read would
        // give the right default by chance.
        QCOMPARE(*WatchedFolderConfig::fromJson(parseObject(json)), config);
    }

    void configLenientKeysFallBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("contains as text") << "fileNameContains" << QJsonValue("invoice");
        // One wrong element costs the whole list: "draft" is valid but is dropped together with
        // the number.
        QTest::newRow("excludes with a number") << "fileNameExcludes" << QJsonValue(QJsonArray{"draft", 2});
        QTest::newRow("path matches object") << "pathMatches" << QJsonValue(QJsonObject());
        // The same holds for groups: "images" does not survive beside an unknown name.
        QTest::newRow("one unknown group") << "commonFileTypes" << QJsonValue(QJsonArray{"images", "photos"});
        QTest::newRow("group in other case") << "commonFileTypes" << QJsonValue(QJsonArray{"Images"});
        QTest::newRow("groups as text") << "commonFileTypes" << QJsonValue("images");
        QTest::newRow("regex as number") << "regexPattern" << QJsonValue(5);
        // The filter falls back as a unit. The given minimum of 4 is not kept when the maximum is
        // missing.
        QTest::newRow("size filter without maximum")
            << "sizeFilter" << QJsonValue(QJsonObject{{"comparison", "atLeast"}, {"minimumMB", 4}});
        QTest::newRow("size filter unknown comparison")
            << "sizeFilter"
            << QJsonValue(QJsonObject{{"comparison", "huge"}, {"minimumMB", 4}, {"maximumMB", 5}});
        QTest::newRow("size filter as text") << "sizeFilter" << QJsonValue("big");
    }
    void configLenientKeysFallBack()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject object = parseObject(fullConfig().toJson());
        // insert() replaces the value the fixture wrote under this key.
        object.insert(key, value);
        const auto decoded = WatchedFolderConfig::fromJson(object);
        QVERIFY(decoded.hasValue());

        // Only the bad key takes its default; every other key is read as written.
        WatchedFolderConfig expected = fullConfig();
        // The chain below puts the default into the one field under test. It has no final else, so
        // a row for a further key needs its own branch; without one the fixture's value would be
        // expected.
        const WatchedFolderConfig defaults;
        if (key == u"fileNameContains")
            expected.fileNameContains = defaults.fileNameContains;
        else if (key == u"fileNameExcludes")
            expected.fileNameExcludes = defaults.fileNameExcludes;
        else if (key == u"pathMatches")
            expected.pathMatches = defaults.pathMatches;
        else if (key == u"commonFileTypes")
            expected.commonFileTypes = defaults.commonFileTypes;
        else if (key == u"regexPattern")
            expected.regexPattern = defaults.regexPattern;
        else if (key == u"sizeFilter")
            expected.sizeFilter = defaults.sizeFilter;
        QCOMPARE(*decoded, expected);
    }

    void configStrictKeysFail_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // The kind of error is carried as an int, a type that table cells can hold without a
        // declaration.
        QTest::addColumn<int>("errorKind");
        const int typeMismatch = int(DecodingError::Kind::typeMismatch);
        QTest::newRow("folder path as number") << "folderPath" << QJsonValue(1) << typeMismatch;
        QTest::newRow("recursive as text") << "recursive" << QJsonValue("yes") << typeMismatch;
        QTest::newRow("extensions as text") << "fileExtensions" << QJsonValue("pdf") << typeMismatch;
        // A bad element is reported under the key of its list, without its position.
        QTest::newRow("extensions with a number")
            << "fileExtensions" << QJsonValue(QJsonArray{"pdf", 1}) << typeMismatch;
        // Zero is not taken for false, just as true is not taken for 1 in the last row.
        QTest::newRow("ignoreHidden as number") << "ignoreHidden" << QJsonValue(0) << typeMismatch;
        // The elements have the right type, text, but "fileMoved" is no known event. That is why
        // this row expects dataCorrupted and the others a type mismatch.
        QTest::newRow("unknown event") << "allowedEvents" << QJsonValue(QJsonArray{"fileAdded", "fileMoved"})
                                       << int(DecodingError::Kind::dataCorrupted);
        QTest::newRow("events as text") << "allowedEvents" << QJsonValue("fileAdded") << typeMismatch;
        // A fraction is refused and not rounded.
        QTest::newRow("fractional debounce") << "debounceMs" << QJsonValue(1.5) << typeMismatch;
        QTest::newRow("cooldown as text") << "cooldownMs" << QJsonValue("2000") << typeMismatch;
        QTest::newRow("rate as boolean") << "maxRunsPerMinute" << QJsonValue(true) << typeMismatch;
    }
    void configStrictKeysFail()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, errorKind);
        // The rest of the object is valid, so the error can come from the replaced key alone.
        QJsonObject object = parseObject(fullConfig().toJson());
        object.insert(key, value);
        const auto decoded = WatchedFolderConfig::fromJson(object);
        QVERIFY(!decoded.hasValue());
        QCOMPARE(decoded.error().key, key);
        QCOMPARE(int(decoded.error().kind), errorKind);
    }

    void configValuesAreKeptAsWritten()
    {
        // Decoding stores what it reads: nothing is trimmed, clamped or filtered, so code that
        // uses the rules has to cope with blanks, negative delays and a rate of zero.
        const QJsonObject object =
            parseObject("{\"folderPath\":\" ~/x \",\"fileExtensions\":[\" .PDF \",\"\"],\"allowedEvents\":[],"
                        "\"debounceMs\":-5,\"cooldownMs\":9007199254740993,\"maxRunsPerMinute\":0,"
                        "\"regexPattern\":\"  \"}");
        const auto decoded = WatchedFolderConfig::fromJson(object);
        QVERIFY(decoded.hasValue());
        QCOMPARE(decoded->folderPath, QStringLiteral(" ~/x "));
        // The empty entry stays in the list as well.
        QCOMPARE(decoded->fileExtensions, QStringList({" .PDF ", ""}));
        // A list written as empty is not a missing one: it stays empty, while leaving the key out
        // allows all events.
        QVERIFY(decoded->allowedEvents.isEmpty());
        QCOMPARE(decoded->debounceMs, -5);
        // This is 2^53 + 1, which a double cannot hold. Reading it by way of a double would give a
        // number ending in 992.
        QCOMPARE(decoded->cooldownMs, 9007199254740993LL);
        QCOMPARE(decoded->maxRunsPerMinute, 0);
        QCOMPARE(decoded->regexPattern, QStringLiteral("  "));
    }

    void uniquePromptIDs_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The first appearance decides the place: from b, a, b, c, a the second b and the second a
        // are dropped, which leaves b, a, c.
        QTest::newRow("repeats") << "babca"
                                 << "bac";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("single") << "d"
                                << "d";
        QTest::newRow("all the same") << "ccc"
                                      << "c";
        QTest::newRow("already unique") << "dcba"
                                        << "dcba";
    }
    void uniquePromptIDs()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(Trigger::uniquePromptIDs(ids(input)), ids(expected));
    }

    void constructionKeepsTheFirstPromptInFront()
    {
        // Without a list, the single prompt becomes the only entry of the list.
        const Trigger single(triggerID, QStringLiteral("T"), QString(), c, true, std::nullopt, at(0));
        QCOMPARE(single.promptID, c);
        QCOMPARE(single.promptIDs, ids("c"));
        QCOMPARE(single.type, TriggerType::watchedFolder);
        QVERIFY(!single.watchedFolder);

        // The list outranks the single prompt: "dbdb" is reduced to d, b and promptID becomes d,
        // while the a passed beside it disappears.
        const Trigger listed(triggerID, QStringLiteral("T"), QString(), a, ids("dbdb"), true, idleConfig(),
                             at(0));
        QCOMPARE(listed.promptIDs, ids("db"));
        QCOMPARE(listed.promptID, d);

        // An empty list is kept as empty and is not filled up with the single prompt, which stays
        // in promptID.
        const Trigger empty(triggerID, QStringLiteral("T"), QString(), a, QList<QUuid>(), true, std::nullopt,
                            at(0));
        QVERIFY(empty.promptIDs.isEmpty());
        QCOMPARE(empty.promptID, a);
    }

    void linkedPromptIDs()
    {
        Trigger trigger = fullTrigger();
        // The setter drops repeats and moves promptID along to the new first entry, so the two
        // fields agree afterwards.
        trigger.setLinkedPromptIDs(ids("ccd"));
        QCOMPARE(trigger.promptIDs, ids("cd"));
        QCOMPARE(trigger.promptID, c);
        QCOMPARE(trigger.linkedPromptIDs(), ids("cd"));

        // Clearing the list leaves promptID at the last first entry, c. Whether prompts are linked
        // therefore has to be read from the list.
        trigger.setLinkedPromptIDs({});
        QVERIFY(trigger.promptIDs.isEmpty());
        QCOMPARE(trigger.promptID, c);

        // A list assigned directly is read back without its repeats.
        trigger.promptIDs = ids("abab");
        // Assigning the field skips the setter's clean-up, so the getter has to remove the repeats
        // itself.
        QCOMPARE(trigger.linkedPromptIDs(), ids("ab"));
    }

    void decodingOnlyAPromptGivesDefaults()
    {
        // A missing creation time is filled with the current one, which cannot be known in
        // advance. The two clock readings around the decoding give the range it has to fall into.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const auto first = Trigger::fromJson(onlyPromptID(), JsonDateForm::iso8601Millis);
        const auto second = Trigger::fromJson(onlyPromptID(), JsonDateForm::iso8601Millis);
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QVERIFY(first.hasValue());
        QVERIFY(second.hasValue());
        QVERIFY(!first->id.isNull());
        // Each decoding without an id makes up a new one, so reading the same object twice gives
        // two different triggers.
        QVERIFY(first->id != second->id);
        QCOMPARE(first->name, QStringLiteral("New Trigger"));
        QCOMPARE(first->description, QString());
        QCOMPARE(first->promptID, a);
        // With the list missing, promptID alone provides it.
        QCOMPARE(first->promptIDs, ids("a"));
        QCOMPARE(first->type, TriggerType::watchedFolder);
        QVERIFY(first->enabled);
        QVERIFY(first->createdAt >= before && first->createdAt <= after);
        // The fallback rules allow no event, unlike an empty rules object.
        QCOMPARE(first->watchedFolder, std::optional<WatchedFolderConfig>(idleConfig()));
        QVERIFY(first->watchedFolder->allowedEvents.isEmpty());

        QJsonObject withEmptyRules = onlyPromptID();
        // An object without keys counts as given rules, so it takes the defaults of
        // WatchedFolderConfig with all three events and not the idle fallback.
        withEmptyRules.insert(QStringLiteral("watchedFolder"), QJsonObject());
        const auto ruled = Trigger::fromJson(withEmptyRules, JsonDateForm::iso8601Millis);
        QCOMPARE(ruled->watchedFolder, std::optional<WatchedFolderConfig>(WatchedFolderConfig()));
        QCOMPARE(ruled->watchedFolder->allowedEvents.size(), 3);
    }

    void decodingPromptLists_data()
    {
        QTest::addColumn<QJsonValue>("promptIDs"); // Undefined: key missing
        QTest::addColumn<QString>("expectedList");
        QTest::addColumn<QUuid>("expectedFirst");
        // The object's promptID is a, but the list starts with b, and the list decides: repeats go
        // and promptID becomes b.
        QTest::newRow("repeats") << QJsonValue(QJsonArray{UuidText::format(b), UuidText::format(a),
                                                          UuidText::format(b)})
                                 << "ba" << b;
        // An empty array means no linked prompts and is respected, in contrast to the next two
        // rows, where a missing or null list is filled from promptID.
        QTest::newRow("empty array") << QJsonValue(QJsonArray()) << "" << a;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "a" << a;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "a" << a;
        // Ids are read in either letter case.
        QTest::newRow("lower-case ids") << QJsonValue(QJsonArray{UuidText::format(c).toLower()}) << "c" << c;
    }
    void decodingPromptLists()
    {
        QFETCH(QJsonValue, promptIDs);
        QFETCH(QString, expectedList);
        QFETCH(QUuid, expectedFirst);
        QJsonObject object = onlyPromptID();
        // Undefined serves as the mark for a missing key, because JSON has no such value; null is
        // a case of its own.
        if (!promptIDs.isUndefined())
            object.insert(QStringLiteral("promptIDs"), promptIDs);
        const auto decoded = Trigger::fromJson(object, JsonDateForm::iso8601Millis);
        QVERIFY(decoded.hasValue());
        QCOMPARE(decoded->promptIDs, ids(expectedList));
        QCOMPARE(decoded->promptID, expectedFirst);
    }

    void decodingFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // Undefined: key removed
        QTest::addColumn<QString>("errorKey");
        // promptID has no default, so here null fails just as a missing key does.
        QTest::newRow("no promptID") << "promptID" << QJsonValue(QJsonValue::Undefined) << "promptID";
        QTest::newRow("null promptID") << "promptID" << QJsonValue(QJsonValue::Null) << "promptID";
        QTest::newRow("promptIDs as text") << "promptIDs" << QJsonValue(UuidText::format(a)) << "promptIDs";
        QTest::newRow("promptIDs with a number") << "promptIDs" << QJsonValue(QJsonArray{1}) << "promptIDs";
        // One text that is no id rejects the whole trigger. The bad entry is not skipped, as
        // prompts would otherwise vanish silently.
        QTest::newRow("promptIDs with a bad id")
            << "promptIDs" << QJsonValue(QJsonArray{"prompt-1"}) << "promptIDs";
        QTest::newRow("other type") << "type" << QJsonValue("folder") << "type";
        QTest::newRow("type in other case") << "type" << QJsonValue("WatchedFolder") << "type";
        QTest::newRow("type as number") << "type" << QJsonValue(0) << "type";
        // The digits are those of the fixture's own id, so the braces alone cause the failure. The
        // plain form without braces is the accepted one.
        QTest::newRow("bad id") << "id" << QJsonValue("{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}") << "id";
        QTest::newRow("name as number") << "name" << QJsonValue(3) << "name";
        QTest::newRow("enabled as text") << "enabled" << QJsonValue("true") << "enabled";
        // Broken rules are an error and do not lead to the idle fallback, which is for a missing
        // key.
        QTest::newRow("rules as text") << "watchedFolder" << QJsonValue("~/Inbox") << "watchedFolder";
        // An error from inside the rules gets the outer key put in front, so the message points to
        // the exact place.
        QTest::newRow("rules with a bad debounce")
            << "watchedFolder" << QJsonValue(QJsonObject{{"debounceMs", 1.5}}) << "watchedFolder.debounceMs";
        // The time is valid ISO 8601 but lacks the milliseconds that the chosen form asks for. The
        // form must match the one used for writing.
        QTest::newRow("createdAt in another form")
            << "createdAt" << QJsonValue("2026-04-25T08:30:00Z") << "createdAt";
    }
    void decodingFailures()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, errorKey);
        // Written in the same date form it is read with below, so the untouched object would
        // decode and the changed key is the sole cause of the failure.
        QJsonObject object = parseObject(fullTrigger().toJson(JsonDateForm::iso8601Millis));
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        const auto decoded = Trigger::fromJson(object, JsonDateForm::iso8601Millis);
        QVERIFY(!decoded.hasValue());
        QCOMPARE(decoded.error().key, errorKey);
    }

    void typeMayBeMissingOrNull()
    {
        QJsonObject object = parseObject(fullTrigger().toJson(JsonDateForm::iso8601Millis));
        // A missing or null type is read as watchedFolder, while an unknown text fails, as
        // decodingFailures() shows.
        object.remove(QStringLiteral("type"));
        QCOMPARE(*Trigger::fromJson(object, JsonDateForm::iso8601Millis), fullTrigger());
        object.insert(QStringLiteral("type"), QJsonValue::Null);
        QCOMPARE(*Trigger::fromJson(object, JsonDateForm::iso8601Millis), fullTrigger());
    }

    void encoding()
    {
        const Trigger trigger = fullTrigger();
        const QByteArray json = trigger.toJson(JsonDateForm::iso8601Millis);
        // The key order is fixed as part of the written form.
        QCOMPARE(topLevelKeys(json), QStringList({"id", "name", "description", "promptID", "promptIDs",
                                                  "type", "enabled", "watchedFolder", "createdAt"}));
        QCOMPARE(*Trigger::fromJson(parseObject(json), JsonDateForm::iso8601Millis), trigger);

        Trigger repeated = trigger;
        // Assigned directly, so the repeats are still in the field. Writing reduces b, a, c, a, b
        // to three entries.
        repeated.promptIDs = ids("bacab");
        repeated.watchedFolder.reset();
        const QJsonObject object = parseObject(repeated.toJson(JsonDateForm::iso8601));
        // Nine keys less the rules: an empty optional is left out and not written as null. Read
        // back, a missing key gives the idle rules instead of an empty optional.
        QCOMPARE(object.size(), 8);
        QVERIFY(!object.contains(u"watchedFolder"));
        const QJsonArray written = object.value(u"promptIDs").toArray();
        QCOMPARE(written.size(), 3);
        // Ids are written in capitals.
        QCOMPARE(written.at(0).toString(), QStringLiteral("BBBBBBBB-0000-4000-8000-000000000002"));
        QCOMPARE(object.value(u"type").toString(), QStringLiteral("watchedFolder"));
        // This form has whole seconds, so the fixture's 250 milliseconds are cut off and the time
        // does not survive a round trip.
        QCOMPARE(object.value(u"createdAt").toString(), QStringLiteral("2026-04-25T08:30:00Z"));
    }

    void equalityAndHashing()
    {
        const Trigger trigger = fullTrigger();
        // Equal triggers built separately must give equal hashes under the same seed.
        QCOMPARE(qHash(trigger, 8), qHash(fullTrigger(), 8));
        // The first change just reorders the linked prompts, which already counts as a difference.
        // The changes to the rules dereference the optional, which the fixture has filled.
        QList<std::function<void(Trigger &)>> changes{
            [](Trigger &t) { t.promptIDs = ids("abc"); },
            [](Trigger &t) { t.enabled = true; },
            [](Trigger &t) { t.watchedFolder.reset(); },
            [](Trigger &t) { t.watchedFolder->debounceMs += 1; },
            [](Trigger &t) { t.watchedFolder->sizeFilter.maximumMB = 1.25; },
            [](Trigger &t) { t.watchedFolder->allowedEvents.removeLast(); },
            [](Trigger &t) { t.watchedFolder->commonFileTypes.clear(); },
            [](Trigger &t) { t.createdAt = t.createdAt.addMSecs(1); },
        };
        // The set starts with the unchanged trigger's hash and gains one per change, so eight
        // changes must end in nine entries. General hashing permits collisions; this test asks for
        // none among these values, so that a field left out of the hash is noticed.
        QSet<size_t> hashes{qHash(trigger)};
        for (const auto &change : changes) {
            Trigger changed = trigger;
            change(changed);
            QVERIFY(changed != trigger);
            hashes.insert(qHash(changed));
        }
        QCOMPARE(hashes.size(), changes.size() + 1);
    }

    // The comparison names each field itself; one left out would make two different rules equal.
    void configEqualityWeighsEveryField()
    {
        const WatchedFolderConfig config = fullConfig();
        QCOMPARE(config, fullConfig());
        // One change for each of the fourteen fields. A new field needs an entry here, or leaving
        // it out of the comparison goes unnoticed. Several entries need lists that are not empty,
        // and the swap needs two different events at the ends, both of which fullConfig()
        // provides.
        const QList<std::function<void(WatchedFolderConfig &)>> changes{
            [](WatchedFolderConfig &c) { c.folderPath += u'/'; },
            [](WatchedFolderConfig &c) { c.recursive = !c.recursive; },
            [](WatchedFolderConfig &c) { c.pathMatches.clear(); },
            [](WatchedFolderConfig &c) { c.fileNameContains.removeLast(); },
            [](WatchedFolderConfig &c) { c.fileNameExcludes.append(QStringLiteral("old")); },
            [](WatchedFolderConfig &c) { c.fileExtensions.first() = QStringLiteral("pdf"); },
            [](WatchedFolderConfig &c) { c.commonFileTypes.removeFirst(); },
            [](WatchedFolderConfig &c) { c.regexPattern.clear(); },
            [](WatchedFolderConfig &c) { c.sizeFilter.comparison = WatchedFolderSizeComparison::any; },
            [](WatchedFolderConfig &c) { c.ignoreHidden = !c.ignoreHidden; },
            [](WatchedFolderConfig &c) { std::swap(c.allowedEvents.first(), c.allowedEvents.last()); },
            [](WatchedFolderConfig &c) { c.debounceMs += 1; },
            [](WatchedFolderConfig &c) { c.cooldownMs += 1; },
            [](WatchedFolderConfig &c) { c.maxRunsPerMinute += 1; },
        };
        for (qsizetype i = 0; i < changes.size(); ++i) {
            // A fresh copy for each change, as changes piling up would hide a field that the
            // comparison ignores.
            WatchedFolderConfig changed = config;
            changes.at(i)(changed);
            // A bare comparison with its own message, since the number of the change is what leads
            // to the field.
            if (changed == config)
                QFAIL(qPrintable(QStringLiteral("change %1 left the rules equal").arg(i)));
        }

        // An emptied list equals one that never held anything.
        WatchedFolderConfig emptied = config;
        // Clearing may leave a list with storage of its own, whereas assigning {} gives a new
        // empty list. Equality has to go by the content and not by the storage.
        emptied.allowedEvents.clear();
        emptied.commonFileTypes.clear();
        WatchedFolderConfig fresh = config;
        fresh.allowedEvents = {};
        fresh.commonFileTypes = {};
        // Checked from both sides, because equality has to be symmetric.
        QVERIFY(emptied == fresh);
        QVERIFY(fresh == emptied);
    }
};

QTEST_GUILESS_MAIN(tst_Trigger)
#include "tst_Trigger.moc"
