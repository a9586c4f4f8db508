// The run history's texts over one table of runs, each read as its list row (summary) and as its
// full record: the fallbacks of a list row, the snapshot texts of a full record, and the quoted
// resume command.
#include "Models/AIProfile.h"
#include "Models/InputAsset.h"
#include "Utilities/UuidText.h"
#include "Views/RunHistory/RunDisplayTexts.h"

#include <QLocale>
#include <QTest>

using namespace RunDisplayTexts;

// Lets QTest carry a Run by value in a data table column, for addColumn<Run> and QFETCH below. The
// macro has to stand at global scope, before the first use of the type as a column.
Q_DECLARE_METATYPE(Run)

namespace {

// The text expected wherever a depth, model, session, token count or cost has nothing to show. A
// missing duration in the search text is different: it leaves an empty piece.
const QString dash = QStringLiteral("\u2014");

// A fixed moment built in local time, so that expected texts such as "9:05 AM" hold in whatever
// time zone the tests run.
QDateTime startedAt()
{
    return QDateTime(QDate(2026, 4, 14), QTime(9, 5), Qt::LocalTime);
}

// The base case that the tables vary: a succeeded run with a model but no input, trigger, chain
// link, session or profile. A test sets just the fields it is about, so a changed default here
// shifts the expectations of many rows.
Run finishedRun(const QString &name = QStringLiteral("Summarize paper"))
{
    Run run;
    run.id = UuidText::generate();
    run.promptNameSnapshot = name;
    run.model = QStringLiteral("claude-sonnet");
    run.status = RunStatus::succeeded;
    run.startedAt = startedAt();
    return run;
}

// Path and content are optional, and a caller's {} means absent, not an empty string. The texts
// depend on that, as a file without a path is named from its metadata.
InputAsset input(InputAssetType type, std::optional<QString> path, std::optional<QString> content,
                 StringDictionary metadata = {})
{
    InputAsset asset;
    asset.id = UuidText::generate();
    asset.type = type;
    asset.path = std::move(path);
    asset.content = std::move(content);
    asset.metadata = std::move(metadata);
    return asset;
}

// Builds the array by joining the assets' own JSON, so the snapshot has the form that toJson
// writes. An empty list gives "[]", which is a snapshot with no inputs and not a missing one.
QByteArray inputsJson(const QList<InputAsset> &inputs)
{
    QByteArrayList items;
    for (const InputAsset &asset : inputs)
        items.append(asset.toJson());
    return '[' + items.join(',') + ']';
}

// Makes an encoded profile for a run's aiProfileSnapshot. The model and name may be blank, which
// is how the rows reach the later fallbacks for the model text.
QByteArray profileJson(AIBackend backend, const QString &model,
                       const QString &name = QStringLiteral("Profile"))
{
    AIProfile profile;
    profile.id = UuidText::generate();
    profile.name = name;
    profile.backend = backend;
    profile.model = model;
    // Both dates are set so that the encoded profile is complete; their value appears in no
    // expected text.
    profile.createdAt = profile.updatedAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    return profile.toJson(JsonDateForm::iso8601);
}

QString orNone(const std::optional<QString> &text)
{
    return text.value_or(QStringLiteral("<none>"));
}

} // namespace

class tst_RunDisplayTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Number and date texts follow the default locale, so it is pinned before the first test.
    // Without it "1,500" and "4/14/26 9:05 AM" would depend on the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::system()); }

    void textsOfAListRowAndItsFullRecord_data()
    {
        // Values are streamed by position, so each row must follow this column order with matching
        // types. The full and row prefixes mark texts where the full record and the list row may
        // differ. Origin, depth and session have one column because both forms must agree, while
        // resume and reason are expectations for the full record.
        QTest::addColumn<Run>("run");
        QTest::addColumn<QString>("fullInput");
        QTest::addColumn<QString>("rowInput");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("depth");
        QTest::addColumn<QString>("fullModel");
        QTest::addColumn<QString>("rowModel");
        QTest::addColumn<QString>("session");
        QTest::addColumn<bool>("fullRerun");
        QTest::addColumn<bool>("rowRerun");
        QTest::addColumn<QString>("resume");
        QTest::addColumn<QString>("reason");

        // Must equal the marker that orNone returns, since the resume and reason columns are
        // compared with its result.
        const QString none = QStringLiteral("<none>");
        {
            // The untouched base case: empty input text, a dash for depth and for session, and a
            // rerun allowed from both forms, as there is no input that the list row could lack.
            Run run = finishedRun();
            QTest::newRow("manual, no inputs, no chain")
                << run << ""
                << ""
                << "Manual" << dash << "claude-sonnet"
                << "claude-sonnet" << dash << true << true << none << none;
        }
        {
            Run run = finishedRun();
            // A non-empty summary tells the list row that there were inputs it doesn't hold. In
            // this table such rows expect rowRerun to be false while the full record can still be
            // rerun.
            run.inputSummary = QStringLiteral("notes.md");
            run.inputSnapshot =
                inputsJson({input(InputAssetType::file, QStringLiteral("/tmp/notes.md"), {})});
            // The JSON names beta first, but the text lists Alpha first: the variables are sorted
            // by name and follow the inputs under their own heading.
            run.variableValuesSnapshot = QByteArray(R"({"beta":"two","Alpha":"one"})");
            QTest::newRow("file input and variables in case-insensitive order")
                << run
                << "File input:\n/tmp/notes.md\n\nVariables\nVariable: Alpha\none\n\nVariable: beta\ntwo"
                << "notes.md"
                << "Manual" << dash << "claude-sonnet"
                << "claude-sonnet" << dash << true << false << none << none;
        }
        {
            Run run = finishedRun();
            // The summary is shown as stored and not counted again: the snapshot below holds four
            // assets, yet the list row still reads "3 inputs".
            run.inputSummary = QStringLiteral("3 inputs");
            // Without a path, a file is named by its displayName after trimming: " a.pdf " gives
            // "a.pdf", while the blank "  " falls through to the word "file". A clipboard asset
            // without content keeps its heading, so the text ends in a line break.
            run.inputSnapshot = inputsJson(
                {input(InputAssetType::file, {}, {}, {{QStringLiteral("displayName"), QStringLiteral("  ")}}),
                 input(InputAssetType::file, {}, {},
                       {{QStringLiteral("displayName"), QStringLiteral(" a.pdf ")}}),
                 input(InputAssetType::text, {}, QStringLiteral("hello")),
                 input(InputAssetType::clipboard, {}, {})});
            QTest::newRow("files without paths, text and empty clipboard")
                << run
                << "File input:\nfile\n\nFile input:\na.pdf\n\nText input:\nhello\n\nClipboard input:\n"
                << "3 inputs"
                << "Manual" << dash << "claude-sonnet"
                << "claude-sonnet" << dash << true << false << none << none;
        }
        {
            Run run = finishedRun();
            run.inputSummary = QStringLiteral(" clipboard ");
            // This snapshot decodes, but to no inputs, so the full record shows the summary as the
            // list row does. The spaces around " clipboard " stay, unlike those of a displayName.
            run.inputSnapshot = QByteArray("[]");
            QTest::newRow("an empty input list falls back to the summary, untrimmed")
                << run << " clipboard "
                << " clipboard "
                << "Manual" << dash << "claude-sonnet"
                << "claude-sonnet" << dash << true << false << none << none;
        }
        {
            Run run = finishedRun();
            // A blank model counts as no model. As the profile below doesn't decode either, both
            // forms show a dash.
            run.model = QStringLiteral("  ");
            run.inputSummary = QStringLiteral("notes.md");
            // The three snapshots are valid JSON of the wrong shape: an asset with nothing but a
            // type, a variable whose value is a number, and a profile without fields. The input
            // text falls back to the summary, with no "Variables" section and no error shown.
            run.inputSnapshot = QByteArray("[{\"type\":\"file\"}]");
            run.variableValuesSnapshot = QByteArray(R"({"a":1})");
            run.aiProfileSnapshot = QByteArray("{}");
            QTest::newRow("snapshots that do not decode count as absent")
                << run << "notes.md"
                << "notes.md"
                << "Manual" << dash << dash << dash << dash << true << false << none << none;
        }
        {
            Run run = finishedRun();
            run.triggerType = RunOrigin::automated;
            run.triggerNameSnapshot = QStringLiteral("  Inbox  ");
            QTest::newRow("file trigger with a spaced name")
                << run << ""
                << ""
                << "File trigger \u00B7 Inbox" << dash << "claude-sonnet"
                << "claude-sonnet" << dash << true << true << none << none;
        }
        {
            Run run = finishedRun();
            run.triggerType = RunOrigin::automated;
            // A name that is blank after trimming drops the separator too, leaving "File trigger"
            // with no dangling dot.
            run.triggerNameSnapshot = QStringLiteral("   ");
            QTest::newRow("file trigger with a blank name")
                << run << ""
                << ""
                << "File trigger" << dash << "claude-sonnet"
                << "claude-sonnet" << dash << true << true << none << none;
        }
        {
            Run run = finishedRun();
            run.triggerType = RunOrigin::chained;
            run.triggerNameSnapshot = QStringLiteral("Summarize");
            // Parent and root share one id here. The label takes its number from chainDepth and
            // doesn't count links, so it reads "Depth 2".
            run.parentRunId = run.rootRunId = UuidText::generate();
            run.chainDepth = 2;
            QTest::newRow("chained run") << run << ""
                                         << ""
                                         << "Chained run \u00B7 Summarize"
                                         << "Depth 2"
                                         << "claude-sonnet"
                                         << "claude-sonnet" << dash << true << true << none << none;
        }
        {
            Run run = finishedRun();
            // The root id alone makes the run part of a chain. The base case has the same depth
            // but no root id and shows a dash, so the link decides, not the number. The origin
            // stays "Manual".
            run.rootRunId = UuidText::generate();
            QTest::newRow("depth 0 inside a chain")
                << run << ""
                << ""
                << "Manual"
                << "Depth 0"
                << "claude-sonnet"
                << "claude-sonnet" << dash << true << true << none << none;
        }
        {
            Run run = finishedRun();
            // With no model of its own, the full record takes the profile's model, trimmed to
            // "gpt-5-codex". The list row carries no profile and shows a dash.
            run.model = QString();
            // The spaces are kept in the session text but trimmed for the command: "  0199a-b2 "
            // is displayed as it is, and the command ends in "0199a-b2".
            run.sessionId = QStringLiteral("  0199a-b2 ");
            run.aiProfileSnapshot = profileJson(AIBackend::codexCLI, QStringLiteral(" gpt-5-codex "));
            QTest::newRow("codex session with spaces around it")
                << run << ""
                << ""
                << "Manual" << dash << "gpt-5-codex" << dash << "  0199a-b2 " << true << true
                << "codex resume 0199a-b2" << none;
        }
        {
            Run run = finishedRun();
            // The semicolon, spaces, tilde and quotes mean something to a shell, so the id goes
            // inside single quotes. An inner quote closes the string, adds an escaped quote and
            // opens it again: 'x' becomes '\''x'\'' within the outer pair.
            run.sessionId = QStringLiteral("s1; rm -rf ~/'x'");
            // The run's own model wins over the profile's, so the expected text is "claude-sonnet"
            // and not "gemini-2.5-pro".
            run.aiProfileSnapshot = profileJson(AIBackend::geminiCLI, QStringLiteral("gemini-2.5-pro"));
            QTest::newRow("a session id that is shell code is quoted")
                << run << ""
                << ""
                << "Manual" << dash << "claude-sonnet"
                << "claude-sonnet"
                << "s1; rm -rf ~/'x'" << true << true << "gemini --resume 's1; rm -rf ~/'\\''x'\\'''" << none;
        }
        {
            Run run = finishedRun();
            // Letters, digits, underscore, colon, slash, dot and hyphen need no quoting, so the
            // command stays easy to read and copy.
            run.sessionId = QStringLiteral("ses_01:ab/c.d-E");
            run.aiProfileSnapshot = profileJson(AIBackend::opencodeCLI, QStringLiteral("m"));
            QTest::newRow("an ordinary opencode id stays bare")
                << run << ""
                << ""
                << "Manual" << dash << "claude-sonnet"
                << "claude-sonnet"
                << "ses_01:ab/c.d-E" << true << true << "opencode --session ses_01:ab/c.d-E" << none;
        }
        {
            Run run = finishedRun();
            // The one row that expects a reason. With this backend and no session id there is no
            // command, and the full record explains why; the other rows without a command expect
            // no explanation.
            run.aiProfileSnapshot = profileJson(AIBackend::claudeCLI, QStringLiteral("sonnet"));
            QTest::newRow("claude without a session id")
                << run << ""
                << ""
                << "Manual" << dash << "claude-sonnet"
                << "claude-sonnet" << dash << true << true << none
                << "Claude Code does not support resuming non-interactive sessions";
        }
        {
            Run run = finishedRun();
            run.model = QString();
            // A session id alone doesn't make a run resumable. This backend has no resume command,
            // and no reason is given either, though the id is still displayed.
            run.sessionId = QStringLiteral("resp_1");
            // The next step of the model fallback: the run's model is empty and the profile's is
            // blank, so the profile's trimmed name "Team API" is shown.
            run.aiProfileSnapshot = profileJson(AIBackend::openAICompatibleAPI, QStringLiteral(" "),
                                                QStringLiteral("  Team API  "));
            QTest::newRow("API run named by its profile")
                << run << ""
                << ""
                << "Manual" << dash << "Team API" << dash << "resp_1" << true << true << none << none;
        }
        {
            Run run = finishedRun();
            run.model = QString();
            // A session of nothing but spaces shows a dash, whereas an id with spaces around it is
            // shown with them.
            run.sessionId = QStringLiteral("   ");
            // The last step of the model fallback: run model, profile model and profile name are
            // all empty, so the backend's own display name is used.
            run.aiProfileSnapshot = profileJson(AIBackend::openAICompatibleAPI, QString(), QString());
            QTest::newRow("API run named by its backend, blank session")
                << run << ""
                << ""
                << "Manual" << dash << "OpenAI-compatible API" << dash << dash << true << true << none
                << none;
        }
        {
            Run run = finishedRun();
            // The status rules out a rerun in both forms. The list row has an empty summary here,
            // which allows a rerun for the finished runs above.
            run.status = RunStatus::queued;
            run.inputSnapshot = QByteArray("[]");
            QTest::newRow("queued run with an input snapshot")
                << run << ""
                << ""
                << "Manual" << dash << "claude-sonnet"
                << "claude-sonnet" << dash << false << false << none << none;
        }
    }

    void textsOfAListRowAndItsFullRecord()
    {
        QFETCH(Run, run);
        // The list row is derived from the same run, so any difference between the two columns
        // comes from what a summary leaves out.
        const RunSummary row = RunSummary::of(run);
        QFETCH(QString, fullInput);
        QFETCH(QString, rowInput);
        // The functions are overloaded for Run and RunSummary. Both are called on the same data,
        // so a change to one overload that the other doesn't follow shows up here.
        QCOMPARE(historyInputText(run), fullInput);
        QCOMPARE(historyInputText(row), rowInput);
        QFETCH(QString, origin);
        QCOMPARE(originLabel(run), origin);
        QCOMPARE(originLabel(row), origin);
        QFETCH(QString, depth);
        QCOMPARE(depthLabel(run), depth);
        QCOMPARE(depthLabel(row), depth);
        QFETCH(QString, fullModel);
        QFETCH(QString, rowModel);
        QCOMPARE(backendDisplayName(run), fullModel);
        QCOMPARE(backendDisplayName(row), rowModel);
        QFETCH(QString, session);
        QCOMPARE(sessionIDDisplayText(run), session);
        QCOMPARE(sessionIDDisplayText(row), session);
        QFETCH(bool, fullRerun);
        QFETCH(bool, rowRerun);
        QCOMPARE(canRerun(run), fullRerun);
        QCOMPARE(canRerun(row), rowRerun);
        QFETCH(QString, resume);
        QFETCH(QString, reason);
        // The optional results go through orNone to match the marker used in the table.
        QCOMPARE(orNone(resumeCommand(run)), resume);
        QCOMPARE(orNone(resumeUnavailableReason(run)), reason);
        // A list row has no profile snapshot to tell the backend by.
        QCOMPARE(resumeCommand(row), std::nullopt);
        // Holds for the Claude row too, where the full record does give a reason: without the
        // backend, the list row can't know that one applies.
        QCOMPARE(resumeUnavailableReason(row), std::nullopt);
        // A Run made from the list row is that row, whatever text is asked of it.
        QCOMPARE(historySearchText(row.toRun()), historySearchText(row));
        // Compared with rowInput and not fullInput: going through a summary and back doesn't
        // restore the snapshots, so the text is still the summary.
        QCOMPARE(historyInputText(row.toRun()), rowInput);
    }

    // The 24 pieces, in order, empty ones kept: a list row lacks the last texts of its full record.
    void searchTextOfARowAndItsFullRecord()
    {
        Run run = finishedRun();
        // The search text holds both the stored status "cancelled" and its label "Stopped", so a
        // search can match either word.
        run.status = RunStatus::cancelled;
        run.inputSummary = QStringLiteral("clipboard");
        // Differs from the summary on purpose: the third piece is "Clipboard input:\nhello" for
        // the full record and plain "clipboard" for the list row.
        run.inputSnapshot = inputsJson({input(InputAssetType::clipboard, {}, QStringLiteral("hello"))});
        run.durationMs = 1500;
        run.inputTokens = 1500;
        run.totalTokens = 1234567;
        run.costUsd = 0.5;
        run.costMetadataJson = QStringLiteral("{}");
        run.requestSnapshot = QStringLiteral("claude -p");
        run.promptSnapshot = QStringLiteral("Say hi");
        run.output = QStringLiteral("Hi!");
        run.errorMessage = QStringLiteral("Run stopped by user.");
        // Taken from the function itself, because this test is about the place of the date among
        // the pieces. Its format is checked in the locale test below.
        const QString date = runHistoryDate(run.startedAt);

        // Absent values differ by kind: missing token counts give a dash, while a missing trigger
        // id or session id gives an empty piece. Empty pieces still add their separator, so the
        // exact comparison also fixes their positions.
        QCOMPARE(historySearchText(run), QStringList({"Summarize paper",
                                                      "claude-sonnet",
                                                      "Clipboard input:\nhello",
                                                      "cancelled",
                                                      "Stopped",
                                                      date,
                                                      "1500 ms",
                                                      "Manual",
                                                      dash,
                                                      "",
                                                      "",
                                                      "1,500",
                                                      dash,
                                                      dash,
                                                      dash,
                                                      dash,
                                                      "1,234,567",
                                                      "$0.50",
                                                      "{}",
                                                      "claude -p",
                                                      "Say hi",
                                                      "Hi!",
                                                      "",
                                                      "Run stopped by user."})
                                             .join(u' '));
        // The cost metadata, request, prompt and output become empty pieces, but the error message
        // stays last, since the list row keeps it. The count and order of pieces don't change.
        QCOMPARE(historySearchText(RunSummary::of(run)), QStringList({"Summarize paper",
                                                                      "claude-sonnet",
                                                                      "clipboard",
                                                                      "cancelled",
                                                                      "Stopped",
                                                                      date,
                                                                      "1500 ms",
                                                                      "Manual",
                                                                      dash,
                                                                      "",
                                                                      "",
                                                                      "1,500",
                                                                      dash,
                                                                      dash,
                                                                      dash,
                                                                      dash,
                                                                      "1,234,567",
                                                                      "$0.50",
                                                                      "",
                                                                      "",
                                                                      "",
                                                                      "",
                                                                      "",
                                                                      "Run stopped by user."})
                                                             .join(u' '));

        // The opposite case, with name, model, input and duration missing. A missing model is an
        // empty piece here, not the dash that backendDisplayName gives.
        Run other = finishedRun(QString());
        other.model = QString();
        other.status = RunStatus::timeout;
        // Given in lower case with braces but expected in upper case without them, so the search
        // text has its own form of the id.
        other.triggerID = QUuid(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"));
        other.sessionId = QStringLiteral("s-9");
        // A cost of zero is a known cost and must read "$0.00"; an unset cost would give a dash.
        other.costUsd = 0;
        const QString text = historySearchText(RunSummary::of(other));
        // The three leading spaces are the separators after the empty name, model and input. The
        // two spaces between the date and "Manual" surround the empty duration. The date can be
        // reused because finishedRun gives both runs the same start.
        QVERIFY(
            text.startsWith(QStringLiteral("   timeout Timed out ") + date + QStringLiteral("  Manual ")));
        QVERIFY(text.contains(QStringLiteral(" E621E1F8-C36C-495A-93FC-0C247A3E6E5F s-9 ")));
        QVERIFY(text.contains(QStringLiteral(" $0.00 ")));
    }

    // Costs in cents, with up to two places more for fractions of a cent; never six decimals.
    void costsShowTwoToFourDecimals_data()
    {
        QTest::addColumn<double>("cost");
        QTest::addColumn<QString>("shown");
        QTest::newRow("cents") << 0.07 << QStringLiteral("$0.07");
        // Zero is shown as an exact amount and must not fall under the "<$0.0001" case below.
        QTest::newRow("nothing") << 0.0 << QStringLiteral("$0.00");
        QTest::newRow("a tenth of a cent") << 0.0012 << QStringLiteral("$0.0012");
        // Zeros at the end are dropped down to two places: 0.123 stays "$0.123" and isn't padded
        // to "$0.1230", while 12.5 is padded to "$12.50".
        QTest::newRow("three places") << 0.123 << QStringLiteral("$0.123");
        QTest::newRow("rounded at four") << 0.123456 << QStringLiteral("$0.1235");
        QTest::newRow("dollars") << 12.5 << QStringLiteral("$12.50");
        // Rounded to four places, 0.00001 would read as zero. The text says "less than" instead,
        // so a small cost can't be mistaken for none.
        QTest::newRow("below the last place") << 0.00001 << QStringLiteral("<$0.0001");
    }
    void costsShowTwoToFourDecimals()
    {
        QFETCH(double, cost);
        QFETCH(QString, shown);
        QCOMPARE(costText(cost), shown);
    }

    // The list's Started column: the time alone for a run of today, else the short date and time,
    // both in local time whatever zone they were read in.
    void theListDateIsTheTimeForToday_data()
    {
        QTest::addColumn<QDateTime>("started");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("shown");
        const QDateTime started = startedAt();
        // The current time is passed in, so the result doesn't depend on the day the test runs.
        // Five hours after 9:05 is 14:05 on the same date, so the time alone is shown.
        QTest::newRow("same day") << started << started.addSecs(5 * 3600) << QStringLiteral("9:05 AM");
        // The same instant expressed in UTC, where the clock time and even the date may differ. It
        // has to be converted to local time before the days are compared and before it is
        // formatted.
        QTest::newRow("same day, read in UTC")
            << started.toUTC() << started.addSecs(60) << QStringLiteral("9:05 AM");
        QTest::newRow("the day before") << started << started.addDays(1) << QStringLiteral("4/14/26 9:05 AM");
        // Day and month match but the year doesn't, so the check for today has to compare whole
        // dates.
        QTest::newRow("a year before") << started << started.addYears(1) << QStringLiteral("4/14/26 9:05 AM");
    }
    void theListDateIsTheTimeForToday()
    {
        QFETCH(QDateTime, started);
        QFETCH(QDateTime, now);
        QFETCH(QString, shown);
        QCOMPARE(runHistoryListDate(started, now), shown);
    }

    void columnPiecesFollowTheLocaleExceptDurationsAndCosts()
    {
        // No thousands separator in a duration, while the same number as a token count on the next
        // line gets one.
        QCOMPARE(millisecondsText(1500), QStringLiteral("1500 ms"));
        QCOMPARE(tokenCountText(1500), QStringLiteral("1,500"));
        QCOMPARE(tokenCountText(std::nullopt), dash);
        QCOMPARE(costText(0.5), QStringLiteral("$0.50"));
        QCOMPARE(costText(std::nullopt), dash);
        QCOMPARE(runHistoryDate(startedAt()), QStringLiteral("4/14/26 9:05 AM"));

        // Changes the default for the whole process, so the texts below are formatted anew under
        // German rules with no locale passed in.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Grouped with dots now, whereas the duration on the next line keeps its plain digits.
        QCOMPARE(tokenCountText(1234567), QStringLiteral("1.234.567"));
        QCOMPARE(millisecondsText(1234567), QStringLiteral("1234567 ms"));
        // The cost keeps the dollar sign in front, a decimal point and no grouping; a German
        // number format would write 1.234,50.
        QCOMPARE(costText(1234.5), QStringLiteral("$1234.50"));
        QCOMPARE(runHistoryDate(startedAt()), QStringLiteral("14.04.26 09:05"));
        // The date is shown in local time, whatever zone it was read in.
        QCOMPARE(runHistoryDate(startedAt().toUTC()), runHistoryDate(startedAt()));
        // Puts back the locale that initTestCase set, which the other expectations rely on. A test
        // added after this one needs it as well.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

// Runs the slots with a core application and no GUI, which is enough because the functions under
// test return plain values. The moc output is included after it because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_RunDisplayTexts)
#include "tst_RunDisplayTexts.moc"
