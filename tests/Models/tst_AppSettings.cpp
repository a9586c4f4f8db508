/*
 * Pins how an AppSettings record is written to JSON and read back, including how old or damaged
 * stored data is treated. Table texts pass through json() to become real JSON, and decode() turns
 * the bytes into a record or a DecodingError. Tolerant rows are judged against a default record
 * with one change applied, so they state just what differs from the defaults. Failing rows are
 * judged by the exact error description, which makes the wording and the dotted key path part of
 * the contract. The remaining tests cover the sidebar selection and edge types that the record
 * holds.
 */
#include "Models/AppSettings.h"
#include "Utilities/UuidText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

namespace {

// JSON written with single quotes, to keep the tables readable.
QByteArray json(const char *text)
{
    // Each single quote is replaced, so {'a':1} becomes {"a":1}. A table text therefore can't
    // contain an apostrophe as data: it would turn into a double quote and end the string early.
    QByteArray bytes(text);
    bytes.replace('\'', '"');
    return bytes;
}

// Separates mistakes in the test text from failures under test. Text that isn't JSON aborts the
// run through qFatal, because returning an error would let a mistyped row pass as an expected
// decoding failure.
Expected<AppSettings, DecodingError> decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("test JSON does not parse: %s", bytes.constData());
    // A document that isn't an object is passed on as an array value, so "[]" still reaches
    // fromJson() and its check for a record that isn't an object.
    return AppSettings::fromJson(document.isObject() ? QJsonValue(document.object())
                                                     : QJsonValue(document.array()));
}

// Parsed during static initialisation and dereferenced without a check, so the text has to stay
// one that UuidText::parse() accepts.
const QUuid projectID = *UuidText::parse(u"0F8FAD5B-D9CB-469F-A165-70867728950E");

using Change = std::function<void(AppSettings &)>;

} // namespace

// Lets a Change travel through the test tables, whose cells are stored by meta type. The macro
// specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Change)

class tst_AppSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Nineteen keys and not twenty, because defaultOutputDirectory has no value in a default
    // record and its key is then left out.
    void defaultRecordEncodesNineteenKeysInOrder()
    {
        const AppSettings defaults;
        // Compared as bytes, so key order, number format and the order inside the nested shortcut
        // objects all count. Changing a default or moving a key breaks this text.
        const QByteArray expected = json(
            "{'globalConcurrency':2,'maxRunsPerMinute':60,'defaultTimeoutSeconds':3600,"
            "'chainedPromptExecutionEnabled':true,'maximumChainDepth':3,'launchAtLogin':false,"
            "'notifyOnAutonomousWorkflowFailures':true,'triggerStartSoundEnabled':true,"
            "'triggerCompleteSoundEnabled':true,'triggerErrorSoundEnabled':true,'historyRetentionDays':30,"
            "'automationEnabled':true,'globalHotkeyKeyCode':49,'globalHotkeyModifiers':768,"
            "'keyboardShortcuts':{'showCommandBar':{'keyCode':49,'keyEquivalent':'space','modifiers':768},"
            "'togglePromptSidebar':{'keyCode':49,'keyEquivalent':'space','modifiers':6144}},"
            "'isPromptSidebarOpen':false,'promptSidebarEdge':'right','promptSidebarSelection':{'"
            "pinnedPrompts':{}},"
            "'promptSidebarSearchQuery':''}");
        QCOMPARE(defaults.toJson(), expected);
        // Guards the expected text itself. QJsonObject doesn't keep the written order, so this
        // checks the number of keys and leaves order to the byte comparison.
        QCOMPARE(QJsonDocument::fromJson(expected).object().size(), 19);

        const auto decoded = decode(defaults.toJson());
        QVERIFY(decoded);
        QVERIFY(*decoded == defaults);
    }

    void everyFieldRoundTrips()
    {
        // Each field gets a value other than its default. A field that was skipped in writing or
        // reading would come back as the default and fail the comparison at the end.
        AppSettings s;
        s.globalConcurrency = 7;
        s.maxRunsPerMinute = 0;
        s.defaultTimeoutSeconds = 43200;
        s.chainedPromptExecutionEnabled = false;
        // The highest depth that decoding leaves alone. A value such as 12 would come back as 8
        // and the round trip would fail.
        s.maximumChainDepth = 8;
        s.launchAtLogin = true;
        s.notifyOnAutonomousWorkflowFailures = false;
        s.triggerStartSoundEnabled = false;
        s.triggerCompleteSoundEnabled = false;
        s.triggerErrorSoundEnabled = false;
        s.historyRetentionDays = -1;
        s.defaultOutputDirectory = QStringLiteral("~/Outputs/\"quoted\" ünïcode");
        s.automationEnabled = false;
        s.globalHotkeyKeyCode = -3;
        // Equal to 2^64 - 4096. The low 12 bits are zero, so the value needs 52 significant bits
        // and fits a double exactly; a mask with scattered low bits might not survive a JSON
        // number held as a double.
        s.globalHotkeyModifiers = 0xFFFFFFFFFFFFF000ULL; // above the signed range
        // Replaces one of the two default shortcuts; the other stays, so the round trip covers a
        // changed and an unchanged entry together.
        s.keyboardShortcuts[QStringLiteral("showCommandBar")] = {40, QStringLiteral("k"), 0x1100};
        s.isPromptSidebarOpen = true;
        s.promptSidebarEdge = PromptSidebarEdge::left;
        s.promptSidebarSelection = PromptSidebarPromptSelection::project(projectID);
        s.promptSidebarSearchQuery = QStringLiteral("invoice");

        const QByteArray bytes = s.toJson();
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        // The nineteen default keys plus defaultOutputDirectory, which now has a value.
        QCOMPARE(object.size(), 20);
        // The old switch is understood when reading but must not be written, or records would
        // carry two keys for one setting.
        QVERIFY(!object.contains(u"notificationsEnabled"));
        QVERIFY(bytes.contains(
            json("'promptSidebarSelection':{'project':{'_0':'0F8FAD5B-D9CB-469F-A165-70867728950E'}}")));
        // Checked in the raw bytes, since parsing first would hide a number written with an
        // exponent or rounded. The trailing comma makes sure no further digits follow.
        QVERIFY(bytes.contains(json("'globalHotkeyModifiers':18446744073709547520,")));

        const auto decoded = decode(bytes);
        // error() is read only when decoding failed; the conditional keeps the message argument
        // from asking a successful result for its error.
        QVERIFY2(decoded, qPrintable(decoded ? QString() : decoded.error().description()));
        QVERIFY(*decoded == s);
        QCOMPARE(decoded->toJson(), bytes);
    }

    // Each row holds stored JSON and the edit that turns a default record into the expected one. A
    // missing key and a null key both keep the default, which is why the first two rows expect no
    // change.
    void decodesTolerantly_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<Change>("change"); // applied to the default record to give the expected one

        // Rows need exactly the column's type, so a bare lambda won't do: it has its own type and
        // must be wrapped in Change.
        const Change none = [](AppSettings &) {};
        QTest::newRow("empty object") << json("{}") << none;
        QTest::newRow("every key null")
            << json("{'globalConcurrency':null,'maximumChainDepth':null,'notifyOnAutonomousWorkflowFailures':"
                    "null,"
                    "'defaultOutputDirectory':null,'globalHotkeyModifiers':null,'keyboardShortcuts':null,"
                    "'promptSidebarEdge':null,'promptSidebarSelection':null,'promptSidebarSearchQuery':null}")
            << none;
        // Chain depth is pulled into the range 1 to 8 and not refused: 0 and -4 become 1, 12
        // becomes 8, and 5 stays 5.
        QTest::newRow("chain depth 0 becomes 1")
            << json("{'maximumChainDepth':0}") << Change([](AppSettings &s) { s.maximumChainDepth = 1; });
        QTest::newRow("chain depth -4 becomes 1")
            << json("{'maximumChainDepth':-4}") << Change([](AppSettings &s) { s.maximumChainDepth = 1; });
        QTest::newRow("chain depth 12 becomes 8")
            << json("{'maximumChainDepth':12}") << Change([](AppSettings &s) { s.maximumChainDepth = 8; });
        QTest::newRow("chain depth 5 kept")
            << json("{'maximumChainDepth':5}") << Change([](AppSettings &s) { s.maximumChainDepth = 5; });
        // Unlike chain depth, these limits aren't clamped; zero and negative values are stored
        // choices and must come back unchanged.
        QTest::newRow("limits that stop everything are kept")
            << json("{'globalConcurrency':0,'historyRetentionDays':-1,'defaultTimeoutSeconds':0}")
            << Change([](AppSettings &s) {
                   s.globalConcurrency = 0;
                   s.historyRetentionDays = -1;
                   s.defaultTimeoutSeconds = 0;
               });
        // 4.0 counts as the integer 4 because it has no fractional part. The failing table has the
        // counterpart, 2.5, which is a type error.
        QTest::newRow("whole number written as a double")
            << json("{'globalConcurrency':4.0}") << Change([](AppSettings &s) { s.globalConcurrency = 4; });
        QTest::newRow("old notifications switch alone")
            << json("{'notificationsEnabled':false}")
            << Change([](AppSettings &s) { s.notifyOnAutonomousWorkflowFailures = false; });
        // A null new key counts as absent, so reading falls through to the old key instead of
        // stopping at the default.
        QTest::newRow("old switch under a null new one")
            << json("{'notifyOnAutonomousWorkflowFailures':null,'notificationsEnabled':false}")
            << Change([](AppSettings &s) { s.notifyOnAutonomousWorkflowFailures = false; });
        QTest::newRow("new switch wins over the old one")
            << json("{'notifyOnAutonomousWorkflowFailures':true,'notificationsEnabled':false}") << none;
        // The text 'garbage' would be a type error if it were read, so a successful decode proves
        // the old key is not looked at once the new one has a value.
        QTest::newRow("old switch not read when the new one is present")
            << json("{'notifyOnAutonomousWorkflowFailures':false,'notificationsEnabled':'garbage'}")
            << Change([](AppSettings &s) { s.notifyOnAutonomousWorkflowFailures = false; });
        // Stored shortcuts are laid over the defaults one id at a time; showCommandBar isn't
        // mentioned here and keeps its default.
        QTest::newRow("one stored shortcut merged over the defaults")
            << json("{'keyboardShortcuts':{'togglePromptSidebar':{'keyCode':2,'keyEquivalent':'d','modifiers'"
                    ":4352}}}")
            << Change([](AppSettings &s) {
                   s.keyboardShortcuts[QStringLiteral("togglePromptSidebar")] = {2, QStringLiteral("d"),
                                                                                 4352};
               });
        // The id is dropped, but its contents must still be well formed: a malformed entry under
        // an unknown id fails the record in the next table.
        QTest::newRow("unknown shortcut id dropped")
            << json(
                   "{'keyboardShortcuts':{'openSettings':{'keyCode':1,'keyEquivalent':'s','modifiers':256}}}")
            << none;
        QTest::newRow("empty shortcut object gives the defaults") << json("{'keyboardShortcuts':{}}") << none;
        QTest::newRow("left edge") << json("{'promptSidebarEdge':'left'}") << Change([](AppSettings &s) {
            s.promptSidebarEdge = PromptSidebarEdge::left;
        });
        QTest::newRow("all projects, contents ignored")
            << json("{'promptSidebarSelection':{'allProjects':{'x':1}}}") << Change([](AppSettings &s) {
                   s.promptSidebarSelection = PromptSidebarPromptSelection::allProjects();
               });
        // Identifiers are read in either letter case, and an unknown key beside a known selection
        // case doesn't count as a second case.
        QTest::newRow("project in lower case with an extra key")
            << json("{'promptSidebarSelection':{'project':{'_0':'0f8fad5b-d9cb-469f-a165-70867728950e'},'"
                    "other':{}}}")
            << Change([](AppSettings &s) {
                   s.promptSidebarSelection = PromptSidebarPromptSelection::project(projectID);
               });
        QTest::newRow("empty output directory is a value")
            << json("{'defaultOutputDirectory':''}")
            << Change([](AppSettings &s) { s.defaultOutputDirectory = QString(); });
    }
    // The JSON comparison comes first because it prints both texts when a row fails; the equality
    // check then covers the record's own operator.
    void decodesTolerantly()
    {
        QFETCH(QByteArray, stored);
        QFETCH(Change, change);
        AppSettings expected;
        change(expected);
        const auto decoded = decode(stored);
        QVERIFY2(decoded, qPrintable(decoded ? QString() : decoded.error().description()));
        QCOMPARE(decoded->toJson(), expected.toJson());
        QVERIFY(*decoded == expected);
    }

    // One bad value rejects the entire record, with no fallback to that field's default. Each row
    // has a single fault, so the expected description is unambiguous.
    void oneWrongValueFailsTheWholeRecord_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("description");
        QTest::newRow("number as text") << json("{'globalConcurrency':'2'}")
                                        << "The value for the key \"globalConcurrency\" has the wrong type.";
        QTest::newRow("fraction") << json("{'maxRunsPerMinute':2.5}")
                                  << "The value for the key \"maxRunsPerMinute\" has the wrong type.";
        QTest::newRow("chain depth as text")
            << json("{'maximumChainDepth':'5'}")
            << "The value for the key \"maximumChainDepth\" has the wrong type.";
        QTest::newRow("negative unsigned mask")
            << json("{'globalHotkeyModifiers':-1}")
            << "The value for the key \"globalHotkeyModifiers\" has the wrong type.";
        // 1e20 lies above the largest unsigned 64-bit value, about 1.8e19, and must be refused,
        // not wrapped or cut down.
        QTest::newRow("mask above 64 bits")
            << json("{'globalHotkeyModifiers':1e20}")
            << "The value for the key \"globalHotkeyModifiers\" has the wrong type.";
        QTest::newRow("boolean as number")
            << json("{'launchAtLogin':1}") << "The value for the key \"launchAtLogin\" has the wrong type.";
        QTest::newRow("old switch of the wrong type")
            << json("{'notificationsEnabled':'no'}")
            << "The value for the key \"notificationsEnabled\" has the wrong type.";
        QTest::newRow("output directory as number")
            << json("{'defaultOutputDirectory':3}")
            << "The value for the key \"defaultOutputDirectory\" has the wrong type.";
        // Once a shortcut is given, its parts are required. The default isn't used to fill the
        // gap, and the error names the full path to the missing part.
        QTest::newRow("shortcut without modifiers")
            << json("{'keyboardShortcuts':{'showCommandBar':{'keyCode':49,'keyEquivalent':'space'}}}")
            << "The data is missing the required key \"keyboardShortcuts.showCommandBar.modifiers\".";
        QTest::newRow("shortcut with a negative mask")
            << json("{'keyboardShortcuts':{'showCommandBar':{'keyCode':49,'keyEquivalent':'space','modifiers'"
                    ":-256}}}")
            << "The value for the key \"keyboardShortcuts.showCommandBar.modifiers\" has the wrong type.";
        // Two parts are missing here, keyEquivalent and modifiers; the expected text fixes that
        // keyEquivalent is reported first.
        QTest::newRow("malformed shortcut under an unknown id")
            << json("{'keyboardShortcuts':{'other':{'keyCode':49}}}")
            << "The data is missing the required key \"keyboardShortcuts.other.keyEquivalent\".";
        QTest::newRow("shortcuts as array")
            << json("{'keyboardShortcuts':[]}")
            << "The value for the key \"keyboardShortcuts\" has the wrong type.";
        QTest::newRow("edge naming no case")
            << json("{'promptSidebarEdge':'top'}")
            << "The value for the key \"promptSidebarEdge\" is not valid: unknown case \"top\"";
        QTest::newRow("edge in capitals")
            << json("{'promptSidebarEdge':'Left'}")
            << "The value for the key \"promptSidebarEdge\" is not valid: unknown case \"Left\"";
        // Exactly one known case must be present. This row has two, and the next two rows have
        // none, since an unknown key isn't counted.
        QTest::newRow("two selection cases")
            << json("{'promptSidebarSelection':{'pinnedPrompts':{},'allProjects':{}}}")
            << "Invalid number of keys found, expected one.";
        QTest::newRow("no selection case")
            << json("{'promptSidebarSelection':{}}") << "Invalid number of keys found, expected one.";
        QTest::newRow("only unknown selection keys") << json("{'promptSidebarSelection':{'favourites':{}}}")
                                                     << "Invalid number of keys found, expected one.";
        QTest::newRow("selection case holding no object")
            << json("{'promptSidebarSelection':{'pinnedPrompts':true}}")
            << "The value for the key \"promptSidebarSelection.pinnedPrompts\" has the wrong type.";
        QTest::newRow("project without id")
            << json("{'promptSidebarSelection':{'project':{}}}")
            << "The data is missing the required key \"promptSidebarSelection.project._0\".";
        // QUuid's own parser takes an identifier in braces, so this row fails if the stricter
        // UuidText parsing is ever swapped for it.
        QTest::newRow("project with a malformed id")
            << json("{'promptSidebarSelection':{'project':{'_0':'{0F8FAD5B-D9CB-469F-A165-70867728950E}'}}}")
            << "The value for the key \"promptSidebarSelection.project._0\" is not valid: not a valid "
               "identifier";
        QTest::newRow("not an object") << json("[]") << "The settings record is not a JSON object.";
    }
    void oneWrongValueFailsTheWholeRecord()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, description);
        const auto decoded = decode(stored);
        QVERIFY(!decoded);
        QCOMPARE(decoded.error().description(), description);
    }

    void selectionsCompareByCaseAndProject()
    {
        const QUuid other = *UuidText::parse(u"7C9E6679-7425-40DE-944B-E07FC1F90AE7");
        // A default selection is the pinned prompts, matching what the default record writes for
        // promptSidebarSelection.
        QVERIFY(PromptSidebarPromptSelection() == PromptSidebarPromptSelection::pinnedPrompts());
        QVERIFY(PromptSidebarPromptSelection::pinnedPrompts() != PromptSidebarPromptSelection::allProjects());
        QVERIFY(PromptSidebarPromptSelection::project(projectID) ==
                PromptSidebarPromptSelection::project(projectID));
        QVERIFY(PromptSidebarPromptSelection::project(projectID) !=
                PromptSidebarPromptSelection::project(other));
        QCOMPARE(PromptSidebarPromptSelection::project(other).projectID(), std::optional<QUuid>(other));
        QCOMPARE(PromptSidebarPromptSelection::allProjects().projectID(), std::nullopt);
    }

    void edgeCasesAndTitles()
    {
        QCOMPARE(allCases<PromptSidebarEdge>(),
                 QList<PromptSidebarEdge>({PromptSidebarEdge::left, PromptSidebarEdge::right}));
        QCOMPARE(title(PromptSidebarEdge::left), QStringLiteral("Left"));
        QCOMPARE(title(PromptSidebarEdge::right), QStringLiteral("Right"));
        // Raw values are matched by exact case. "Right" is the title shown for this edge and must
        // not be accepted as its stored form.
        QCOMPARE(fromRawValue<PromptSidebarEdge>(u"right"), PromptSidebarEdge::right);
        QCOMPARE(fromRawValue<PromptSidebarEdge>(u"Right"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_AppSettings)
#include "tst_AppSettings.moc"
