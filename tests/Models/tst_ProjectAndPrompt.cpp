/*
 * Tests how Prompt and Project values are written to JSON, read back, compared and hashed. Most
 * tests start from a fully filled fixture, turn it into a QJsonObject through toJson() and
 * parse(), change one key or field, and check the decoded value or the reported error. The two
 * types differ in strictness: Prompt fills in defaults for many keys that are missing or null,
 * while Project accepts that just for its artifact folder. Slots ending in _data supply the rows
 * for the slot of the same name, which runs once per row.
 */
#include "Models/Project.h"
#include "Models/Prompt.h"
#include "Models/PromptChainCode.h"
#include "Utilities/UuidText.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <functional>

namespace {

QJsonObject parse(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Broken JSON stops the whole test program, because an empty object returned in its place
    // would make later checks fail for a misleading reason.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    return document.object();
}

// Top-level keys in written order (the fixtures hold no nested objects).
QStringList keysInOrder(const QByteArray &json)
{
    QStringList keys;
    // The quote must directly follow a brace or comma, and the colon must directly follow the
    // closing quote, so this works on compact JSON but finds nothing where whitespace separates
    // them. In {"id":"x","name":"y"} it captures id and name. A brace in prompt text such as
    // {{VAR:input}} does not match, as no quote follows it.
    static const QRegularExpression key(QStringLiteral("[{,]\"(\\w+)\":"));
    auto it = key.globalMatch(QString::fromUtf8(json));
    while (it.hasNext())
        keys << it.next().captured(1);
    return keys;
}

// Fixture dates are in UTC with millisecond precision, so they do not depend on the time zone of
// the machine running the tests.
QDateTime at(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

// The three ids differ, so a decoder that mixed up two id fields would be caught by the
// comparisons below.
const QUuid projectID = *UuidText::parse(u"6F1D2C3B-4A59-4E8F-9C0D-1E2F3A4B5C6D");
const QUuid promptID = *UuidText::parse(u"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
const QUuid profileID = *UuidText::parse(u"F0E1D2C3-B4A5-4968-8776-655443322110");

// Sets every optional, turns every flag on and picks choices other than the decoding defaults:
// append rather than skip, teal rather than blue, chooseAtRuntime rather than fixed. A key lost on
// the way through JSON would therefore come back visibly different. Designated initialisers must
// follow the order in which the struct declares its members. Tests that expect exact bytes or
// dates depend on these values, so change them together.
Prompt fullPrompt()
{
    return Prompt{
        .id = promptID,
        .projectID = projectID,
        .name = QStringLiteral("Summarise Notes"),
        .chainCode = QStringLiteral("summarise-notes"),
        .isCodeLocked = true,
        .description = QStringLiteral("Turns notes into a summary"),
        .promptText = QStringLiteral("Summarise {{VAR:input}} in \"three\" lines.\n"),
        .outputFilePath = QStringLiteral("/home/me/out.md"),
        .outputFileConflictPolicy = OutputFileConflictPolicy::append,
        .artifactFolderPath = QStringLiteral("/home/me/artifacts"),
        .iconEmoji = QStringLiteral("🙂"),
        .colorToken = PromptColorToken::teal,
        .isPinned = true,
        .aiProfileMode = AIProfileMode::chooseAtRuntime,
        .defaultAIProfileID = profileID,
        .requiresInput = true,
        .runOncePerFile = true,
        .createdAt = at(1777105800250),
        .updatedAt = at(1777105900999),
    };
}

// The same prompt with its three optional fields absent, which is different from holding an empty
// string.
Prompt bareOptionalsPrompt()
{
    Prompt prompt = fullPrompt();
    prompt.outputFilePath.reset();
    prompt.artifactFolderPath.reset();
    prompt.defaultAIProfileID.reset();
    return prompt;
}

// The two dates are 123 ms apart, so swapping them or dropping the milliseconds shows. The folder
// is the one field that tests clear to get a project with an absent optional.
Project fullProject()
{
    return Project{
        .id = projectID,
        .name = QStringLiteral("Research"),
        .description = QStringLiteral("Reading notes"),
        .iconEmoji = QStringLiteral("📚"),
        .colorToken = PromptColorToken::gold,
        .artifactFolderPath = QStringLiteral("/srv/artifacts"),
        .isDefault = true,
        .createdAt = at(1700000000000),
        .updatedAt = at(1700000000123),
    };
}

using PromptChange = std::function<void(Prompt &)>;
using ProjectChange = std::function<void(Project &)>;

} // namespace

// Lets test data columns hold these function types. The macro specialises a Qt template, so it has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(PromptChange)
Q_DECLARE_METATYPE(ProjectChange)

class tst_ProjectAndPrompt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- Prompt: decoding with defaults ---------------------------------------------------------

    void promptWithOnlyRequiredKeysTakesDefaults()
    {
        // Taken before decoding, so the generated creation date can be checked against a range
        // instead of a fixed clock value.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // The id is in lower case here while the projectID constant was parsed from upper case;
        // both must give the same QUuid.
        const QJsonObject object = parse("{\"projectID\":\"6f1d2c3b-4a59-4e8f-9c0d-1e2f3a4b5c6d\","
                                         "\"name\":\"Summarise Café Notes!\"}");
        const auto decoded = Prompt::fromJson(object, JsonDateForm::iso8601Millis);
        QVERIFY(decoded);
        const Prompt &p = *decoded;
        QVERIFY(!p.id.isNull());
        QCOMPARE(p.projectID, projectID);
        QCOMPARE(p.name, QStringLiteral("Summarise Café Notes!"));
        // The missing code is derived from the name: lower case, é reduced to e, the space turned
        // into a hyphen, and the final exclamation mark dropped without leaving a hyphen behind.
        QCOMPARE(p.chainCode, QStringLiteral("summarise-cafe-notes"));
        QCOMPARE(p.isCodeLocked, false);
        QCOMPARE(p.description, QString());
        QCOMPARE(p.promptText, QString());
        QCOMPARE(p.outputFilePath, std::nullopt);
        QCOMPARE(p.outputFileConflictPolicy, OutputFileConflictPolicy::skip);
        QCOMPARE(p.artifactFolderPath, std::nullopt);
        QCOMPARE(p.iconEmoji, QStringLiteral("\u2728"));
        QCOMPARE(p.colorToken, PromptColorToken::blue);
        QCOMPARE(p.isPinned, false);
        QCOMPARE(p.aiProfileMode, AIProfileMode::fixed);
        QCOMPARE(p.defaultAIProfileID, std::nullopt);
        QCOMPARE(p.requiresInput, false);
        QCOMPARE(p.runOncePerFile, false);
        QVERIFY(p.createdAt >= before && p.createdAt <= QDateTime::currentDateTimeUtc());
        // Both dates must be the same instant; two separate clock readings could differ by a
        // millisecond.
        QCOMPARE(p.updatedAt, p.createdAt);

        // A fresh id on every decode, never one shared between calls.
        const auto again = Prompt::fromJson(object, JsonDateForm::iso8601Millis);
        QVERIFY(again);
        QVERIFY(again->id != p.id);
    }

    void nullKeysTakeDefaultsToo()
    {
        // Nulls 16 of the 19 keys. projectID and name stay because they are required, and
        // createdAt stays so that the fallback for updatedAt can be told apart from the current
        // time.
        QJsonObject object = parse(fullPrompt().toJson(JsonDateForm::iso8601Millis));
        for (const char *key :
             {"id", "chainCode", "isCodeLocked", "description", "promptText", "outputFilePath",
              "outputFileConflictPolicy", "artifactFolderPath", "iconEmoji", "colorToken", "isPinned",
              "aiProfileMode", "defaultAIProfileID", "requiresInput", "runOncePerFile", "updatedAt"})
            object.insert(QLatin1String(key), QJsonValue::Null);
        const auto decoded = Prompt::fromJson(object, JsonDateForm::iso8601Millis);
        QVERIFY(decoded);
        // Being non-null is not enough: the new id must also differ from the fixture's, which
        // shows that the null really replaced it.
        QVERIFY(!decoded->id.isNull() && decoded->id != promptID);
        QCOMPARE(decoded->chainCode, PromptChainCode::slug(u"Summarise Notes"));
        QCOMPARE(decoded->iconEmoji, QStringLiteral("\u2728"));
        QCOMPARE(decoded->colorToken, PromptColorToken::blue);
        QCOMPARE(decoded->aiProfileMode, AIProfileMode::fixed);
        QCOMPARE(decoded->outputFileConflictPolicy, OutputFileConflictPolicy::skip);
        QCOMPARE(decoded->outputFilePath, std::nullopt);
        QCOMPARE(decoded->isPinned, false);
        // A null change date takes the decoded creation date.
        QCOMPARE(decoded->createdAt, at(1777105800250));
        // The fixture's own change date was 1777105900999, so equality with the creation date can
        // only come from the fallback.
        QCOMPARE(decoded->updatedAt, at(1777105800250));
    }

    // The slug fills in a missing or null code only. A code that is present is kept even if it is
    // malformed or empty, since decoding must not rewrite stored data.
    void presentCodeIsKeptAsItIs_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("invalid code") << "  Not A Valid Code! ";
        QTest::newRow("empty code") << "";
        QTest::newRow("generated code") << "prompt-7";
    }
    void presentCodeIsKeptAsItIs()
    {
        QFETCH(QString, code);
        QJsonObject object = parse(fullPrompt().toJson(JsonDateForm::iso8601Millis));
        object.insert(QStringLiteral("chainCode"), code);
        const auto decoded = Prompt::fromJson(object, JsonDateForm::iso8601Millis);
        QVERIFY(decoded);
        QCOMPARE(decoded->chainCode, code);
    }

    // Each row damages one key of a valid prompt and names the error kind expected for it. Keys
    // that have a default appear too: a default stands in for an absent or null value, not for one
    // that is wrong.
    void promptDecodeFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: remove the key
        QTest::addColumn<int>("kind");
        const int missing = int(DecodingError::Kind::keyNotFound);
        const int null = int(DecodingError::Kind::valueNotFound);
        const int type = int(DecodingError::Kind::typeMismatch);
        const int corrupt = int(DecodingError::Kind::dataCorrupted);
        // Undefined is distinct from Null, so one column can express both a key that is absent and
        // a key that holds null, which are reported as different kinds.
        const QJsonValue absent(QJsonValue::Undefined);
        QTest::newRow("projectID missing") << "projectID" << absent << missing;
        QTest::newRow("projectID null") << "projectID" << QJsonValue(QJsonValue::Null) << null;
        // A malformed id is still a string, hence dataCorrupted; the numeric ids further down are
        // typeMismatch.
        QTest::newRow("projectID not an id")
            << "projectID" << QJsonValue(QStringLiteral("{6F1D2C3B-4A59}")) << corrupt;
        QTest::newRow("name missing") << "name" << absent << missing;
        QTest::newRow("name a number") << "name" << QJsonValue(3) << type;
        QTest::newRow("id not an id") << "id" << QJsonValue(QStringLiteral("abc")) << corrupt;
        QTest::newRow("id a number") << "id" << QJsonValue(1) << type;
        QTest::newRow("chainCode a number") << "chainCode" << QJsonValue(12) << type;
        QTest::newRow("isCodeLocked a string")
            << "isCodeLocked" << QJsonValue(QStringLiteral("true")) << type;
        // The number 1 is not accepted as true, just as the string "true" is not in the row above.
        QTest::newRow("isPinned a number") << "isPinned" << QJsonValue(1) << type;
        QTest::newRow("outputFilePath a boolean") << "outputFilePath" << QJsonValue(false) << type;
        QTest::newRow("unknown colour") << "colorToken" << QJsonValue(QStringLiteral("purple")) << corrupt;
        QTest::newRow("colour label, not raw")
            << "colorToken" << QJsonValue(QStringLiteral("Blue")) << corrupt;
        QTest::newRow("unknown policy")
            << "outputFileConflictPolicy" << QJsonValue(QStringLiteral("replace")) << corrupt;
        QTest::newRow("mode in other case")
            << "aiProfileMode" << QJsonValue(QStringLiteral("Fixed")) << corrupt;
        QTest::newRow("profile id a number") << "defaultAIProfileID" << QJsonValue(5) << type;
        QTest::newRow("profile id malformed")
            << "defaultAIProfileID" << QJsonValue(QStringLiteral("x")) << corrupt;
        // This is a valid date in the whole-second form, but the test decodes with iso8601Millis,
        // and the two forms are not interchangeable.
        QTest::newRow("date in another form")
            << "createdAt" << QJsonValue(QStringLiteral("2026-04-25T08:30:00Z")) << corrupt;
        QTest::newRow("date a number") << "updatedAt" << QJsonValue(1777105800.0) << type;
    }
    void promptDecodeFailures()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, kind);
        QJsonObject object = parse(fullPrompt().toJson(JsonDateForm::iso8601Millis));
        // The untouched object must decode first, so that a failure afterwards can only come from
        // the one key changed below.
        QVERIFY(Prompt::fromJson(object, JsonDateForm::iso8601Millis));
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        const auto decoded = Prompt::fromJson(object, JsonDateForm::iso8601Millis);
        QVERIFY(!decoded);
        // The error must name the damaged key as well as the kind, or a failure in some other
        // field could pass unnoticed.
        QCOMPARE(decoded.error().key, key);
        QCOMPARE(int(decoded.error().kind), kind);
    }

    void firstFailingKeyInFieldOrderIsReported()
    {
        // Two keys are bad at once. QJsonObject keeps its keys sorted, so colorToken comes before
        // name in the object, and it is also the first one damaged here. Reporting name therefore
        // shows that the decoder follows the order of the fields, not of the object or of the
        // edits.
        QJsonObject object = parse(fullPrompt().toJson(JsonDateForm::iso8601Millis));
        object.insert(QStringLiteral("colorToken"), QStringLiteral("purple"));
        object.remove(QStringLiteral("name"));
        const auto decoded = Prompt::fromJson(object, JsonDateForm::iso8601Millis);
        QVERIFY(!decoded);
        QCOMPARE(decoded.error().key, QStringLiteral("name"));
    }

    // --- Prompt: encoding -----------------------------------------------------------------------

    void promptWritesEveryKeyInFieldOrder()
    {
        // Compares raw bytes because key order is part of the check and parsing into a QJsonObject
        // would lose it. The text also pins upper-case ids, unescaped slashes and emoji written as
        // plain UTF-8. Whole-second dates are cut, not rounded: the change date ends in 40.999
        // seconds and is written as 08:31:40.
        const QByteArray json = fullPrompt().toJson(JsonDateForm::iso8601);
        QCOMPARE(json, QByteArray(
                           "{\"id\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\","
                           "\"projectID\":\"6F1D2C3B-4A59-4E8F-9C0D-1E2F3A4B5C6D\","
                           "\"name\":\"Summarise Notes\",\"chainCode\":\"summarise-notes\","
                           "\"isCodeLocked\":true,\"description\":\"Turns notes into a summary\","
                           "\"promptText\":\"Summarise {{VAR:input}} in \\\"three\\\" lines.\\n\","
                           "\"outputFilePath\":\"/home/me/out.md\",\"outputFileConflictPolicy\":\"append\","
                           "\"artifactFolderPath\":\"/home/me/artifacts\",\"iconEmoji\":\"🙂\","
                           "\"colorToken\":\"teal\",\"isPinned\":true,\"aiProfileMode\":\"chooseAtRuntime\","
                           "\"defaultAIProfileID\":\"F0E1D2C3-B4A5-4968-8776-655443322110\","
                           "\"requiresInput\":true,\"runOncePerFile\":true,"
                           "\"createdAt\":\"2026-04-25T08:30:00Z\",\"updatedAt\":\"2026-04-25T08:31:40Z\"}"));
    }

    void promptBuiltWithoutACodeTakesTheSlugOfItsName()
    {
        Prompt given = fullPrompt();
        given.name = QStringLiteral("Summarise Café Notes!");
        given.chainCode.clear();
        const Prompt built = Prompt::withCodeFromName(given);
        QCOMPARE(built.chainCode, QStringLiteral("summarise-cafe-notes"));
        // Clearing the code again must give back the input, which proves that no other field was
        // altered.
        Prompt rest = built;
        rest.chainCode.clear();
        QCOMPARE(rest, given);
        // An empty name has nothing to build a slug from, so a fixed code takes its place.
        const Prompt unnamed = Prompt::withCodeFromName(Prompt{});
        QCOMPARE(unnamed.chainCode, QStringLiteral("untitled-prompt"));
    }

    void promptLeavesOutEmptyOptionals()
    {
        // Absent optionals are left out altogether rather than written as null, so 16 of the 19
        // keys remain and the others keep their order.
        const QByteArray json = bareOptionalsPrompt().toJson(JsonDateForm::iso8601Millis);
        QCOMPARE(keysInOrder(json),
                 QStringList({"id", "projectID", "name", "chainCode", "isCodeLocked", "description",
                              "promptText", "outputFileConflictPolicy", "iconEmoji", "colorToken", "isPinned",
                              "aiProfileMode", "requiresInput", "runOncePerFile", "createdAt", "updatedAt"}));
        // Counts the keys through the real parser as well, as a check on the pattern used by
        // keysInOrder().
        QCOMPARE(parse(json).size(), 16);
    }

    void promptRoundTrips_data()
    {
        QTest::addColumn<Prompt>("prompt");
        QTest::newRow("every field") << fullPrompt();
        QTest::newRow("optionals empty") << bareOptionalsPrompt();
        Prompt local = fullPrompt();
        // Moves the clock reading to 03:30:00.250 at five hours behind UTC. The instant is
        // unchanged, so the decoded date must still compare equal.
        local.createdAt = local.createdAt.toOffsetFromUtc(-5 * 3600);
        QTest::newRow("date with an offset") << local;
        Prompt odd = fullPrompt();
        // Covers characters that need JSON escapes (backslash, tab, a control character), an emoji
        // outside the 16-bit range, and an e followed by a combining accent, which must not be
        // merged into a single é.
        odd.name = QStringLiteral("a/b \\ \t \u0001 \U0001F600 e\u0301");
        odd.promptText = QString();
        // The optional holds an empty string here, so it must be written and come back as present,
        // not as nullopt.
        odd.outputFilePath = QString();
        QTest::newRow("odd text, empty but present path") << odd;
    }
    void promptRoundTrips()
    {
        QFETCH(Prompt, prompt);
        // The write options may change how the text looks but not what it decodes to, so both sets
        // must give back the same prompt.
        for (const JsonWriteOptions options : {JsonWriteOptions{}, JsonWriteOptions{false, true}}) {
            const auto decoded = Prompt::fromJson(parse(prompt.toJson(JsonDateForm::iso8601Millis, options)),
                                                  JsonDateForm::iso8601Millis);
            QVERIFY(decoded);
            QCOMPARE(*decoded, prompt);
            // Equal values must hash alike under the same seed, or lookups in hashed containers
            // would miss them.
            QCOMPARE(qHash(*decoded, 11), qHash(prompt, 11));
        }
    }

    void wholeSecondDatesLoseMilliseconds()
    {
        // Snapshots use whole seconds; what comes back is the same prompt at the second.
        const auto decoded =
            Prompt::fromJson(parse(fullPrompt().toJson(JsonDateForm::iso8601)), JsonDateForm::iso8601);
        QVERIFY(decoded);
        // 1777105800250 comes back as 1777105800000: the 250 ms are dropped in writing.
        QCOMPARE(decoded->createdAt, at(1777105800000));
        // That lost fraction is enough to make the two prompts unequal, so a whole-second copy
        // cannot be compared directly with its source.
        QVERIFY(!(*decoded == fullPrompt()));
    }

    // --- Prompt: equality and hashing over every field ------------------------------------------

    void promptEqualityCoversEveryField_data()
    {
        // Each row holds a function that alters a single field of the full prompt. A new field in
        // Prompt needs its own row here, otherwise leaving it out of the comparison or the hash
        // would go unnoticed. A change must also move away from the fixture's value, or the row
        // fails.
        QTest::addColumn<PromptChange>("change");
        QTest::newRow("id") << PromptChange([](Prompt &p) { p.id = QUuid::createUuid(); });
        QTest::newRow("projectID") << PromptChange([](Prompt &p) { p.projectID = QUuid::createUuid(); });
        QTest::newRow("name") << PromptChange([](Prompt &p) { p.name += u'x'; });
        QTest::newRow("chainCode") << PromptChange([](Prompt &p) { p.chainCode += u'x'; });
        QTest::newRow("isCodeLocked") << PromptChange([](Prompt &p) { p.isCodeLocked = !p.isCodeLocked; });
        QTest::newRow("description") << PromptChange([](Prompt &p) { p.description += u'x'; });
        QTest::newRow("promptText") << PromptChange([](Prompt &p) { p.promptText += u'x'; });
        // The path is tested twice, once emptied and once removed, since both states must differ
        // from a path with text.
        QTest::newRow("outputFilePath empty")
            << PromptChange([](Prompt &p) { p.outputFilePath = QString(); });
        QTest::newRow("outputFilePath absent") << PromptChange([](Prompt &p) { p.outputFilePath.reset(); });
        QTest::newRow("policy") << PromptChange(
            [](Prompt &p) { p.outputFileConflictPolicy = OutputFileConflictPolicy::overwrite; });
        QTest::newRow("artifactFolderPath") << PromptChange([](Prompt &p) { p.artifactFolderPath.reset(); });
        QTest::newRow("iconEmoji") << PromptChange([](Prompt &p) { p.iconEmoji = QStringLiteral("🔥"); });
        QTest::newRow("colorToken") << PromptChange(
            [](Prompt &p) { p.colorToken = PromptColorToken::slate; });
        QTest::newRow("isPinned") << PromptChange([](Prompt &p) { p.isPinned = !p.isPinned; });
        // The fixture uses chooseAtRuntime, so setting fixed is a real change.
        QTest::newRow("aiProfileMode")
            << PromptChange([](Prompt &p) { p.aiProfileMode = AIProfileMode::fixed; });
        QTest::newRow("defaultAIProfileID") << PromptChange([](Prompt &p) { p.defaultAIProfileID.reset(); });
        QTest::newRow("requiresInput") << PromptChange([](Prompt &p) { p.requiresInput = !p.requiresInput; });
        QTest::newRow("runOncePerFile")
            << PromptChange([](Prompt &p) { p.runOncePerFile = !p.runOncePerFile; });
        // One millisecond is the smallest step these dates can take, and it must already count as
        // a difference.
        QTest::newRow("createdAt") << PromptChange([](Prompt &p) { p.createdAt = p.createdAt.addMSecs(1); });
        QTest::newRow("updatedAt") << PromptChange([](Prompt &p) { p.updatedAt = p.updatedAt.addMSecs(1); });
    }
    void promptEqualityCoversEveryField()
    {
        QFETCH(PromptChange, change);
        const Prompt original = fullPrompt();
        Prompt changed = original;
        // Confirms that the plain copy is equal, so the inequality below is due to the change
        // alone.
        QVERIFY(changed == original);
        change(changed);
        QVERIFY(!(changed == original));
        // Unequal values may share a hash in principle, but if a field were left out of the hash,
        // its row would give the same result on both sides and fail here.
        QVERIFY(qHash(changed, 3) != qHash(original, 3));
    }

    void sameInstantInAnotherZoneIsEqual()
    {
        Prompt shifted = fullPrompt();
        // 08:31:40.999 UTC becomes 09:31:40.999 at one hour ahead. Equality goes by the instant,
        // so the hash must not depend on the offset either.
        shifted.updatedAt = shifted.updatedAt.toOffsetFromUtc(3600);
        QVERIFY(shifted == fullPrompt());
        QCOMPARE(qHash(shifted), qHash(fullPrompt()));
    }

    // --- Project --------------------------------------------------------------------------------

    void projectWritesEveryKeyInFieldOrder()
    {
        // In the millisecond form the fraction always has three digits, so a date on the full
        // second is written with .000.
        QCOMPARE(
            fullProject().toJson(JsonDateForm::iso8601Millis),
            QByteArray(
                "{\"id\":\"6F1D2C3B-4A59-4E8F-9C0D-1E2F3A4B5C6D\",\"name\":\"Research\","
                "\"description\":\"Reading notes\",\"iconEmoji\":\"📚\",\"colorToken\":\"gold\","
                "\"artifactFolderPath\":\"/srv/artifacts\",\"isDefault\":true,"
                "\"createdAt\":\"2023-11-14T22:13:20.000Z\",\"updatedAt\":\"2023-11-14T22:13:20.123Z\"}"));
        Project noFolder = fullProject();
        noFolder.artifactFolderPath.reset();
        QCOMPARE(keysInOrder(noFolder.toJson(JsonDateForm::iso8601Millis)),
                 QStringList({"id", "name", "description", "iconEmoji", "colorToken", "isDefault",
                              "createdAt", "updatedAt"}));
    }

    void projectRoundTrips()
    {
        // Covers the project with its one optional field set and with it absent.
        Project noFolder = fullProject();
        noFolder.artifactFolderPath.reset();
        for (const Project &project : {fullProject(), noFolder}) {
            const auto decoded = Project::fromJson(parse(project.toJson(JsonDateForm::iso8601Millis)),
                                                   JsonDateForm::iso8601Millis);
            QVERIFY(decoded);
            QCOMPARE(*decoded, project);
            QCOMPARE(qHash(*decoded), qHash(project));
        }
    }

    // Here a missing or null key is an error, except for artifactFolderPath, where both mean that
    // there is no folder. Even that key is refused when it holds the wrong type.
    void projectDecoding_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: remove the key
        QTest::addColumn<bool>("decodes");
        const QJsonValue absent(QJsonValue::Undefined);
        QTest::newRow("folder missing") << "artifactFolderPath" << absent << true;
        QTest::newRow("folder null") << "artifactFolderPath" << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("folder a number") << "artifactFolderPath" << QJsonValue(1) << false;
        QTest::newRow("emoji missing") << "iconEmoji" << absent << false;
        QTest::newRow("id missing") << "id" << absent << false;
        // Ids are written in upper case but read in either case.
        QTest::newRow("id lower case")
            << "id" << QJsonValue(QStringLiteral("6f1d2c3b-4a59-4e8f-9c0d-1e2f3a4b5c6d")) << true;
        QTest::newRow("name null") << "name" << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("description missing") << "description" << absent << false;
        QTest::newRow("colour missing") << "colorToken" << absent << false;
        // Colour names must match the written form exactly, so "Gold" is refused although "gold"
        // is valid.
        QTest::newRow("colour unknown") << "colorToken" << QJsonValue(QStringLiteral("Gold")) << false;
        QTest::newRow("isDefault missing") << "isDefault" << absent << false;
        QTest::newRow("isDefault a string") << "isDefault" << QJsonValue(QStringLiteral("true")) << false;
        QTest::newRow("createdAt missing") << "createdAt" << absent << false;
        QTest::newRow("updatedAt null") << "updatedAt" << QJsonValue(QJsonValue::Null) << false;
    }
    void projectDecoding()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, decodes);
        QJsonObject object = parse(fullProject().toJson(JsonDateForm::iso8601Millis));
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        const auto decoded = Project::fromJson(object, JsonDateForm::iso8601Millis);
        // Compared before anything is read from the result, because the value and the error are
        // each valid in one outcome only.
        QCOMPARE(decoded.hasValue(), decodes);
        if (decodes) {
            QCOMPARE(decoded->id, projectID);
            // The rows that decode touch either the folder or the id. The folder must be absent in
            // the first case and still present in the second.
            QCOMPARE(decoded->artifactFolderPath.has_value(), key != QStringLiteral("artifactFolderPath"));
        } else {
            QCOMPARE(decoded.error().key, key);
        }
    }

    // The same scheme as for prompts: one altered field per row, so a field added to Project needs
    // a row here too.
    void projectEqualityCoversEveryField_data()
    {
        QTest::addColumn<ProjectChange>("change");
        QTest::newRow("id") << ProjectChange([](Project &p) { p.id = QUuid::createUuid(); });
        QTest::newRow("name") << ProjectChange([](Project &p) { p.name += u'x'; });
        QTest::newRow("description") << ProjectChange([](Project &p) { p.description += u'x'; });
        QTest::newRow("iconEmoji") << ProjectChange([](Project &p) { p.iconEmoji += u'x'; });
        QTest::newRow("colorToken") << ProjectChange(
            [](Project &p) { p.colorToken = PromptColorToken::red; });
        QTest::newRow("artifactFolderPath")
            << ProjectChange([](Project &p) { p.artifactFolderPath.reset(); });
        // Sets false outright, which is a change because the fixture has isDefault on.
        QTest::newRow("isDefault") << ProjectChange([](Project &p) { p.isDefault = false; });
        QTest::newRow("createdAt") << ProjectChange(
            [](Project &p) { p.createdAt = p.createdAt.addMSecs(-1); });
        QTest::newRow("updatedAt") << ProjectChange(
            [](Project &p) { p.updatedAt = p.updatedAt.addSecs(60); });
    }
    void projectEqualityCoversEveryField()
    {
        QFETCH(ProjectChange, change);
        Project changed = fullProject();
        change(changed);
        QVERIFY(!(changed == fullProject()));
        // Both hashes use the same seed, as different seeds could make them differ even if the
        // field were ignored.
        QVERIFY(qHash(changed, 5) != qHash(fullProject(), 5));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include that follows
// is required because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(tst_ProjectAndPrompt)
#include "tst_ProjectAndPrompt.moc"
