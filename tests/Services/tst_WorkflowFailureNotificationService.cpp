/*
 * Exercises the service that turns failed automated runs into user notifications and opens a run
 * from a link or a notification click. Tests that need a live service build a fixture around an
 * in-memory settings store, a hand-driven clock, a recording notification center and a list that
 * collects opened run ids, then compare what reached the center or the list. The wording rules for
 * labels, reasons and structured text are checked through static functions, which need only a run
 * or a string. Nearly all runs start from one qualifying failure, so a test changes just the
 * fields it is about.
 */
#include "Models/AIProfile.h"
#include "Services/Notifications/UserNotificationCenter.h"
#include "Services/Notifications/WorkflowFailureNotificationService.h"
#include "Services/Settings/SettingsService.h"
#include "support/InMemorySettingsStore.h"
#include "support/ManualClock.h"

#include <QTest>

namespace {

// The same id in two forms: the braced text is parsed into the QUuid, while the bare upper-case
// text is what the service must write out. QUuid's own text form is lower-case, so the exact
// comparisons with runText also pin the letter case.
const QUuid runID(QStringLiteral("{6A1F3C2E-0B4D-4E5F-8A9B-0C1D2E3F4A5B}"));
const QString runText = QStringLiteral("6A1F3C2E-0B4D-4E5F-8A9B-0C1D2E3F4A5B");

// Replaces the desktop's notification center: posted requests are kept in order in a list, and a
// user's click is imitated by emitting the response signal directly.
class RecordingCenter final : public UserNotificationCenter {
public:
    void setup() override { ++setupCount; }
    void add(const UserNotificationRequest &request) override { added.append(request); }
    void respond(const QString &action, const QMap<QString, QString> &userInfo)
    {
        // The identifier is fixed and holds no run id, so a listener can find the run only through
        // userInfo.
        Q_EMIT responseReceived(QStringLiteral("workflow-failure-x"), action, userInfo);
    }

    int setupCount = 0;
    QList<UserNotificationRequest> added;
};

// Builds the stored JSON form of a profile. The id is the same for each name, so two snapshots
// made here differ only in the name, which the suppression test relies on.
QByteArray profileSnapshot(const QString &name)
{
    AIProfile profile;
    profile.id = runID;
    profile.name = name;
    profile.model = QStringLiteral("sonnet");
    // A fixed UTC time keeps the JSON identical from call to call and independent of the machine's
    // time zone; the current time would make equal snapshots differ.
    profile.createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    profile.updatedAt = profile.createdAt;
    return profile.toJson(JsonDateForm::iso8601);
}

// With its default arguments this run qualifies for a notification. The output fields are left
// unset, so the reason shown comes from errorMessage.
Run failedRun(RunStatus status = RunStatus::failed, RunOrigin origin = RunOrigin::automated)
{
    Run run;
    run.id = runID;
    run.status = status;
    run.triggerType = origin;
    run.triggerNameSnapshot = QStringLiteral("Invoices");
    run.aiProfileSnapshot = profileSnapshot(QStringLiteral("Claude Sonnet"));
    run.errorMessage = QStringLiteral("Rate limit reached");
    return run;
}

// Members are initialised in declaration order and destroyed in reverse, so the service must stay
// last: it is built from the settings, center and clock above it. Its callback captures this, so a
// fixture must not be copied or moved.
struct Fixture {
    InMemorySettingsStore store;
    SettingsService settings{store};
    RecordingCenter center;
    ManualClock clock;
    // Filled by the service's open callback, in call order; an empty list means no run was opened.
    QList<QUuid> opened;
    WorkflowFailureNotificationService service{settings, center,
                                               [this](const QUuid &id) { opened.append(id); }, clock};
};

QString repeated(const QString &unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

} // namespace

// QTest runs each private slot as a test and feeds it the rows of the slot with the same name plus
// _data. A fetched name and type must match a column declared there.
class tst_WorkflowFailureNotificationService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A post needs three things at once: a failed or timed-out status, the automated origin and
    // the setting switched on. The rows that expect no post each break one of them.
    void postsOnlyFailedAutomatedRuns_data()
    {
        QTest::addColumn<RunStatus>("status");
        QTest::addColumn<RunOrigin>("origin");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("posted");

        QTest::newRow("failed automated") << RunStatus::failed << RunOrigin::automated << true << true;
        QTest::newRow("timed-out automated") << RunStatus::timeout << RunOrigin::automated << true << true;
        QTest::newRow("setting off") << RunStatus::failed << RunOrigin::automated << false << false;
        QTest::newRow("manual") << RunStatus::failed << RunOrigin::manual << true << false;
        QTest::newRow("chained") << RunStatus::timeout << RunOrigin::chained << true << false;
        QTest::newRow("cancelled") << RunStatus::cancelled << RunOrigin::automated << true << false;
        QTest::newRow("skipped") << RunStatus::skipped << RunOrigin::automated << true << false;
        QTest::newRow("succeeded") << RunStatus::succeeded << RunOrigin::automated << true << false;
    }
    void postsOnlyFailedAutomatedRuns()
    {
        QFETCH(RunStatus, status);
        QFETCH(RunOrigin, origin);
        QFETCH(bool, setting);
        QFETCH(bool, posted);
        Fixture f;
        // Set explicitly in both directions, so a row does not depend on the default. Other tests
        // here leave the setting alone and still expect posts, so they rely on it being on with an
        // empty store.
        f.settings.set(&AppSettings::notifyOnAutonomousWorkflowFailures, setting);
        f.service.notify(failedRun(status, origin));
        QCOMPARE(f.center.added.size(), posted ? 1 : 0);
        // Nothing told is nothing remembered: the same failure goes out once it qualifies.
        if (!posted) {
            // The clock has not moved since the first call. Had that call been recorded as a told
            // failure, this one would fall inside the five-minute window and nothing would be
            // added.
            f.settings.set(&AppSettings::notifyOnAutonomousWorkflowFailures, true);
            f.service.notify(failedRun());
            QCOMPARE(f.center.added.size(), 1);
        }
    }

    void requestCarriesTheTextsAndTheRun()
    {
        Fixture f;
        f.service.notify(failedRun());
        QCOMPARE(f.center.added.size(), 1);
        // A reference into the recorded list, valid only while nothing more is added to it.
        const UserNotificationRequest &request = f.center.added.first();
        QCOMPARE(request.identifier, QStringLiteral("workflow-failure-") + runText);
        QCOMPARE(request.title, QStringLiteral("Invoices Failed"));
        // Trigger label, profile label and reason summary, joined by bullets in that order.
        QCOMPARE(request.body, QStringLiteral("Invoices \u2022 Claude Sonnet \u2022 Rate limit reached"));
        QCOMPARE(request.categoryIdentifier, QStringLiteral("workflowFailure"));
        QCOMPARE(request.actions, QList<UserNotificationAction>(
                                      {{QStringLiteral("viewResult"), QStringLiteral("View Result")}}));
        // The extra parentheses keep the comma between the template arguments from splitting the
        // QCOMPARE macro's arguments.
        QCOMPARE(request.userInfo, (QMap<QString, QString>{{QStringLiteral("runID"), runText}}));
    }

    // Covers the fallbacks for both labels. A missing or blank trigger name gives "Automation".
    // For profiles, a snapshot that decodes but has a blank name gives "Untitled profile", whereas
    // a missing or undecodable snapshot gives "AI Profile".
    void labels_data()
    {
        QTest::addColumn<std::optional<QString>>("triggerName");
        QTest::addColumn<std::optional<QByteArray>>("snapshot");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("profileLabel");

        QTest::newRow("trimmed names")
            << std::optional<QString>(QStringLiteral("  Scans \n"))
            << std::optional<QByteArray>(profileSnapshot(QStringLiteral(" Local ")))
            << QStringLiteral("Scans") << QStringLiteral("Local");
        QTest::newRow("no trigger name, blank profile name")
            << std::optional<QString>() << std::optional<QByteArray>(profileSnapshot(QStringLiteral("  ")))
            << QStringLiteral("Automation") << QStringLiteral("Untitled profile");
        QTest::newRow("blank trigger name, no snapshot")
            << std::optional<QString>(QStringLiteral(" ")) << std::optional<QByteArray>()
            << QStringLiteral("Automation") << QStringLiteral("AI Profile");
        // Valid JSON, but the name is a number rather than text, so decoding the profile fails as
        // a whole.
        QTest::newRow("snapshot that does not decode")
            << std::optional<QString>(QStringLiteral("Scans"))
            << std::optional<QByteArray>(QByteArray("{\"name\":1}")) << QStringLiteral("Scans")
            << QStringLiteral("AI Profile");
        // The length is passed because the second byte is zero; without it the array would end
        // after the first byte.
        QTest::newRow("snapshot that is no JSON") << std::optional<QString>(QStringLiteral("Scans"))
                                                  << std::optional<QByteArray>(QByteArray("\xff\x00", 2))
                                                  << QStringLiteral("Scans") << QStringLiteral("AI Profile");
    }
    void labels()
    {
        QFETCH(std::optional<QString>, triggerName);
        QFETCH(std::optional<QByteArray>, snapshot);
        QFETCH(QString, label);
        QFETCH(QString, profileLabel);
        Run run = failedRun();
        run.triggerNameSnapshot = triggerName;
        run.aiProfileSnapshot = snapshot;
        QCOMPARE(WorkflowFailureNotificationService::label(run), label);
        QCOMPARE(WorkflowFailureNotificationService::profileLabel(run), profileLabel);
    }

    // The summary collapses white space, replaces known phrases with fixed texts, hides traces and
    // cuts at 96 user-perceived characters. In the long stderr row the kept text is 21 characters
    // for the first line, three repeats of 22, and 9 for " frame of", which makes 96 before the
    // dots.
    void summaries_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<RunStatus>("status");
        QTest::addColumn<QString>("summary");

        // Wraps the text so that its type is exactly that of the column; a plain QString would not
        // match the optional. The literals given for the QString summary column need no wrapping,
        // as QTest converts them itself.
        const auto some = [](const QString &text) { return std::optional<QString>(text); };
        QTest::newRow("nothing, failed") << std::optional<QString>() << RunStatus::failed << "Run failed";
        QTest::newRow("nothing, timed out")
            << std::optional<QString>() << RunStatus::timeout << "Request timed out";
        // The no-break space counts as white space too, so this text is as good as missing and the
        // status supplies the summary.
        QTest::newRow("only white space")
            << some(QStringLiteral(" \n\t\u00a0")) << RunStatus::failed << "Run failed";
        QTest::newRow("white space collapsed")
            << some(QStringLiteral("  Quota\n\n exceeded\tfor\u2003today ")) << RunStatus::failed
            << "Quota exceeded for today";
        // A timeout phrase decides the summary even though the run's status is failed, and letter
        // case does not matter.
        QTest::newRow("timed out") << some(QStringLiteral("The tool Timed Out")) << RunStatus::failed
                                   << "Request timed out";
        QTest::newRow("timeout") << some(QStringLiteral("TIMEOUT after 30s")) << RunStatus::failed
                                 << "Request timed out";
        QTest::newRow("no such file") << some(QStringLiteral("open: No such file or directory"))
                                      << RunStatus::failed << "File could not be processed";
        // The reverse case: the status is timeout, yet the phrase about the file wins. The status
        // only matters when the text yields nothing usable.
        QTest::newRow("file is missing") << some(QStringLiteral("Input file is missing"))
                                         << RunStatus::timeout << "File could not be processed";
        QTest::newRow("invalid response") << some(QStringLiteral("Response was INVALID JSON"))
                                          << RunStatus::failed << "Invalid response returned";
        // The word "invalid" is not enough to trigger the fixed text about a response, so a useful
        // message like this one stays as written.
        QTest::newRow("invalid alone")
            << some(QStringLiteral("Invalid API key")) << RunStatus::failed << "Invalid API key";
        QTest::newRow("traceback in any case")
            << some(QStringLiteral("TRACEBACK (most recent call last)")) << RunStatus::failed << "Run failed";
        // A trace is dropped, not shortened, and the fallback then follows the status: "Request
        // timed out" here, "Run failed" in the rows around it.
        QTest::newRow("stack trace, timed out run")
            << some(QStringLiteral("Stack trace: frame 1")) << RunStatus::timeout << "Request timed out";
        QTest::newRow("frame line") << some(QStringLiteral("Error at main.js:3")) << RunStatus::failed
                                    << "Run failed";
        QTest::newRow("address") << some(QStringLiteral("segfault 0X7fff")) << RunStatus::failed
                                 << "Run failed";
        // 12 times 8 is exactly 96 characters, the longest text that passes without being cut.
        QTest::newRow("96 characters unchanged")
            << some(repeated(QStringLiteral("abcdefgh"), 12)) << RunStatus::failed
            << repeated(QStringLiteral("abcdefgh"), 12);
        // 200 characters are cut to 24 times 4, which is 96, and the dots come on top of the
        // limit.
        QTest::newRow("200 characters cut") << some(repeated(QStringLiteral("abcd"), 50)) << RunStatus::failed
                                            << repeated(QStringLiteral("abcd"), 24) + QStringLiteral("...");
        // The trailing space goes first, leaving 103 characters. The first 96 of them end in a
        // space, which is trimmed before the dots are added, so 95 characters remain: 11 groups of
        // 8 plus 7.
        QTest::newRow("cut then trimmed")
            << some(repeated(QStringLiteral("abcdefg "), 13)) << RunStatus::failed
            << repeated(QStringLiteral("abcdefg "), 11) + QStringLiteral("abcdefg...");
        // "é" as e + combining accent is one character of two code units.
        QTest::newRow("user-perceived characters")
            << some(repeated(QStringLiteral("e\u0301"), 96)) << RunStatus::failed
            << repeated(QStringLiteral("e\u0301"), 96);
        // Each emoji is a surrogate pair, so the 96 kept characters take 192 code units. Cutting
        // by code units would keep only 48 of them.
        QTest::newRow("user-perceived characters cut")
            << some(repeated(QStringLiteral("\U0001F600"), 97)) << RunStatus::failed
            << repeated(QStringLiteral("\U0001F600"), 96) + QStringLiteral("...");
        // A tool's stderr of megabytes is read from its beginning: what it says first is the reason,
        // and a phrase far down it is not looked for.
        QTest::newRow("long stderr") << some(
                                            QStringLiteral("error: quota exceeded\n") +
                                            repeated(QStringLiteral("    frame of a long trace\n"), 200'000) +
                                            QStringLiteral("request timed out"))
                                     << RunStatus::failed
                                     << QStringLiteral("error: quota exceeded") +
                                            repeated(QStringLiteral(" frame of a long trace"), 3) +
                                            QStringLiteral(" frame of...");
        // Only the beginning of a long text is examined. Here that part is all spaces, so the
        // words after it are not reached and the timeout status decides.
        QTest::newRow("blank beginning of a long text")
            << some(QString(5000, u' ') + QStringLiteral("Quota exceeded")) << RunStatus::timeout
            << "Request timed out";
    }
    void summaries()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(RunStatus, status);
        QFETCH(QString, summary);
        QCOMPARE(WorkflowFailureNotificationService::failureReasonSummary(text, status), summary);
    }

    // The rows fix the order in which sources are tried: readable parsed text, then the raw result
    // or the output as read by a normalizer, then the error message, and last the fallback for the
    // status.
    void reasons_data()
    {
        QTest::addColumn<std::optional<QString>>("parsed");
        QTest::addColumn<std::optional<QString>>("raw");
        QTest::addColumn<QString>("output");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QString>("reason");

        const std::optional<QString> none;
        const auto some = [](const char *text) { return std::optional<QString>(QString::fromUtf8(text)); };
        // A result object whose "result" member holds the readable sentence; the rows that use it
        // expect that sentence alone, without the JSON around it.
        const QString claudeResult = QStringLiteral(
            R"({"type":"result","subtype":"error","result":"Credit balance is too low","session_id":"s1"})");
        QTest::newRow("readable parsed text wins")
            << some("  Model overloaded ") << std::optional<QString>(claudeResult) << QString()
            << some("exit 1") << "Model overloaded";
        // The parsed text is itself a JSON object with a known key, so it is passed over instead
        // of being shown to the user.
        QTest::newRow("structured parsed text, raw result read by a normalizer")
            << some(R"({"type":"result"})") << std::optional<QString>(claudeResult) << QString()
            << some("exit 1") << "Credit balance is too low";
        QTest::newRow("output read when there is no raw result")
            << none << none << claudeResult << some("exit 1") << "Credit balance is too low";
        // The JSON breaks off in the middle, so no message can be read from it. It still must not
        // appear as the reason, and the error message is used.
        QTest::newRow("structured output no normalizer reads")
            << none << none << QStringLiteral(R"([{"error": )") << some("Process exited with status 2")
            << "Process exited with status 2";
        QTest::newRow("blank everywhere")
            << some("  ") << some(" ") << QStringLiteral("\n") << none << "Run failed";
    }
    void reasons()
    {
        QFETCH(std::optional<QString>, parsed);
        QFETCH(std::optional<QString>, raw);
        QFETCH(QString, output);
        QFETCH(std::optional<QString>, error);
        QFETCH(QString, reason);
        // The status stays failed, which is why the row with blank sources ends in "Run failed".
        Run run = failedRun();
        run.parsedTextOutput = parsed;
        run.rawJsonResult = raw;
        run.output = output;
        run.errorMessage = error;
        QCOMPARE(WorkflowFailureNotificationService::failureReason(run), reason);
    }

    // Text counts as structured when, after leading white space, it opens like a JSON object or
    // array and also contains a known key in quotes. Either sign alone is not enough: an unknown
    // key, an unquoted key and a quoted key in prose are all rejected.
    void structuredText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("structured");
        QTest::newRow("object with a key") << QStringLiteral("  {\"sessionID\": 1}") << true;
        QTest::newRow("array with a key") << QStringLiteral("[{\"thread_id\":\"t\"}]") << true;
        QTest::newRow("object without a known key") << QStringLiteral("{\"message\":\"x\"}") << false;
        QTest::newRow("key without quotes") << QStringLiteral("{error: x}") << false;
        QTest::newRow("key in plain text") << QStringLiteral("the \"error\" was bad") << false;
    }
    void structuredText()
    {
        QFETCH(QString, text);
        QFETCH(bool, structured);
        QCOMPARE(WorkflowFailureNotificationService::looksStructured(text), structured);
    }

    // Suppression depends on the content of the failure, not on the run id, which is the same
    // throughout: a different reason or a different profile name goes out at once.
    void repeatsWithinFiveMinutesAreSuppressed()
    {
        Fixture f;
        f.service.notify(failedRun());
        // 299 seconds, one short of the window, so the repeat is dropped.
        f.clock.advance(299'000);
        f.service.notify(failedRun());
        QCOMPARE(f.center.added.size(), 1);

        Run otherReason = failedRun();
        otherReason.errorMessage = QStringLiteral("Disk full");
        f.service.notify(otherReason);
        Run otherProfile = failedRun();
        otherProfile.aiProfileSnapshot = profileSnapshot(QStringLiteral("Local"));
        f.service.notify(otherProfile);
        QCOMPARE(f.center.added.size(), 3);

        // Exactly 300 seconds after the first post, the failure is told again. The dropped repeat
        // at 299 seconds therefore must not restart the window; if it did, only one second would
        // have passed.
        f.clock.advance(1'000);
        f.service.notify(failedRun());
        QCOMPARE(f.center.added.size(), 4);
    }

    // Two link forms are accepted: the id as first path component after the host run, or as the
    // runID query item of the host run-history. The id may be in either letter case but must have
    // no braces.
    void runLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");

        QTest::newRow("run path") << QStringLiteral("vellumcraft://run/") + runText << true;
        QTest::newRow("run path, lower-case id")
            << QStringLiteral("vellumcraft://run/") + runText.toLower() << true;
        QTest::newRow("run path, more components")
            << QStringLiteral("vellumcraft://run/%1/details").arg(runText) << true;
        QTest::newRow("run history") << QStringLiteral("vellumcraft://run-history?runID=") + runText << true;
        // The first item named runID decides, so the bad second one does no harm. The rows further
        // down with a missing or invalid first value fail although a good one follows.
        QTest::newRow("run history, other items first")
            << QStringLiteral("vellumcraft://run-history?tab=1&runID=%1&runID=x").arg(runText) << true;
        QTest::newRow("run history with a fragment")
            << QStringLiteral("vellumcraft://run-history?runID=%1#top").arg(runText) << true;
        // QUrl lower-cases the scheme and host while parsing, so a check on its parsed parts alone
        // would accept this row and the next. The comparison has to see the text as given.
        QTest::newRow("scheme in capitals") << QStringLiteral("VELLUMCRAFT://run/") + runText << false;
        QTest::newRow("host in capitals") << QStringLiteral("vellumcraft://RUN/") + runText << false;
        QTest::newRow("other scheme") << QStringLiteral("https://run/") + runText << false;
        QTest::newRow("run without id") << QStringLiteral("vellumcraft://run/") << false;
        QTest::newRow("run without path") << QStringLiteral("vellumcraft://run") << false;
        QTest::newRow("invalid id") << QStringLiteral("vellumcraft://run/not-a-run") << false;
        QTest::newRow("id in braces") << QStringLiteral("vellumcraft://run/{%1}").arg(runText) << false;
        QTest::newRow("run history without query") << QStringLiteral("vellumcraft://run-history") << false;
        QTest::newRow("run history, empty query") << QStringLiteral("vellumcraft://run-history?") << false;
        QTest::newRow("run history, item named otherwise")
            << QStringLiteral("vellumcraft://run-history?runid=") + runText << false;
        QTest::newRow("run history, first item without value")
            << QStringLiteral("vellumcraft://run-history?runID&runID=") + runText << false;
        QTest::newRow("run history, first item invalid")
            << QStringLiteral("vellumcraft://run-history?runID=x&runID=") + runText << false;
        QTest::newRow("other host") << QStringLiteral("vellumcraft://runs/") + runText << false;
        QTest::newRow("no host") << QStringLiteral("vellumcraft:run/") + runText << false;
        QTest::newRow("white space") << QStringLiteral("vellumcraft://run/%1 ").arg(runText) << false;
        QTest::newRow("empty") << QString() << false;
    }
    void runLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        Fixture f;
        QCOMPARE(f.service.parseRunURL(url), opens);
        // Checked without running the event loop: an accepted link opens its run before
        // parseRunURL returns, unlike a click on a notification. A rejected link must leave the
        // list empty.
        QCOMPARE(f.opened, opens ? QList<QUuid>{runID} : QList<QUuid>{});
    }

    // Both the button's action and "default", the click on the notification itself, open the run;
    // other actions do not. The id follows the same strict form as in links, so braces are
    // refused.
    void clicksOpenTheRunOneTurnLater_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("runIDText");
        QTest::addColumn<bool>("opens");
        QTest::newRow("View Result") << "viewResult" << runText << true;
        QTest::newRow("click on the body") << "default" << runText.toLower() << true;
        QTest::newRow("other action") << "dismiss" << runText << false;
        QTest::newRow("id not strict") << "default" << QStringLiteral("{%1}").arg(runText) << false;
        QTest::newRow("no id") << "default" << QString() << false;
    }
    void clicksOpenTheRunOneTurnLater()
    {
        QFETCH(QString, action);
        QFETCH(QString, runIDText);
        QFETCH(bool, opens);
        Fixture f;
        // Must come before the response is sent, and has to pass on to the center's own setup
        // exactly once.
        f.service.setup();
        QCOMPARE(f.center.setupCount, 1);
        QMap<QString, QString> userInfo;
        // An empty column means the key is absent from the map, not present with a blank value.
        if (!runIDText.isEmpty())
            userInfo.insert(QStringLiteral("runID"), runIDText);
        f.center.respond(action, userInfo);
        // Nothing may open while the signal is still being delivered; the run is opened from the
        // event loop, so the processEvents call below is needed before the list can fill.
        QVERIFY(f.opened.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(f.opened, opens ? QList<QUuid>{runID} : QList<QUuid>{});
    }
};

// The guiless main creates a QCoreApplication, which the event processing above needs, without
// requiring a display. The moc file is included after it because the Q_OBJECT class is defined in
// this source file rather than in a header.
QTEST_GUILESS_MAIN(tst_WorkflowFailureNotificationService)
#include "tst_WorkflowFailureNotificationService.moc"
