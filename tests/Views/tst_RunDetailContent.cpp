// The run detail page's pure pieces: the displayed output over real tool outputs, the text
// blocks' JSON recognition, colouring, cuts and heights (at their exact limits, with clusters of
// several code points), and the artifact cards' texts, actions, thumbnails and cache.
#include "Models/AIProfile.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"
#include "Views/Presenters/UrlOpener.h"
#include "Views/RunHistory/CopyableTextContent.h"
#include "Views/RunHistory/DisplayedRunOutput.h"
#include "Views/RunHistory/RunArtifactPresentation.h"
#include "Views/RunHistory/RunArtifactThumbnailCache.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace CopyableTextContent;
using Mode = CopyableTextContent::RenderMode;

namespace {

// Reads a tool output from the test data folder, whose path must be a string literal macro so that
// it joins the other pieces at compile time. A missing file aborts the whole run, because an empty
// text would otherwise reach the parsers and fail later with a misleading comparison.
QString fixture(const QString &name)
{
    QFile file(QStringLiteral(VC_TEST_DATA_DIR "/cli/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

// Stands in for the real opener, so no test starts another application. It keeps the addresses in
// call order, duplicates included, and they pile up until a test clears the list.
struct RecordingOpener final : UrlOpener {
    void openUrl(const QUrl &url) override { opened.append(url); }
    QList<QUrl> opened;
};

// The role shown at each UTF-16 position of `text`.
ThemeColor roleAt(const QList<ColorRange> &runs, qsizetype position)
{
    // Ranges are half-open: a run with start 4 and length 3 holds positions 4, 5 and 6. A position
    // in no run, including the -1 of a failed search, gives the label colour, so an expected label
    // alone does not prove that a run is there.
    for (const ColorRange &run : runs) {
        if (position >= run.start && position < run.start + run.length)
            return run.role;
    }
    return ThemeColor::label;
}

// Builds an artifact with fresh identifiers and the fields the cards need. Content type, size,
// stored path and metadata stay unset for the rows to fill in, and the source type "tool_result"
// is the text that the expected subtitles fall back to.
RunArtifact artifact(RunArtifactKind kind)
{
    RunArtifact value;
    value.id = UuidText::generate();
    value.runID = UuidText::generate();
    value.kind = kind;
    value.displayName = QStringLiteral("thing");
    value.sourceProvider = QStringLiteral("anthropic");
    value.sourceType = QStringLiteral("tool_result");
    return value;
}

} // namespace

// Test columns travel through QVariant, which needs these types declared. The macro has to stand
// at global scope and before the first column that uses the type.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(RunArtifact)
Q_DECLARE_METATYPE(std::optional<AIBackend>)

class tst_RunDetailContent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other tests. Default-constructed locales then write
    // numbers the American way, so expected texts such as "2.0 kB" do not depend on the machine's
    // settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void rawCLIJSONIsAnObjectOrArrayNamingAToolKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("raw");
        // Leading line breaks, spaces and tabs are skipped before the first character is judged.
        QTest::newRow("object after blank lines") << "\n  \t{\"result\": \"x\"}" << true;
        QTest::newRow("array with session_id") << "[{\"session_id\": 1}]" << true;
        QTest::newRow("sessionID") << "{\"sessionID\": \"a\"}" << true;
        QTest::newRow("thread_id") << "{\"thread_id\": \"a\"}" << true;
        QTest::newRow("other keys") << "{\"answer\": 42}" << false;
        // A quoted key name is not enough by itself: the text must also begin as an object or an
        // array.
        QTest::newRow("starts with a letter") << "The \"type\" key" << false;
        // Key names are compared with their case: sessionID and session_id count, sessionId does
        // not.
        QTest::newRow("sessionId, lower-case d") << "{\"sessionId\": \"a\"}" << false;
        QTest::newRow("type without quotation marks") << "{type: 1}" << false;
        QTest::newRow("empty") << "" << false;
    }
    void rawCLIJSONIsAnObjectOrArrayNamingAToolKey()
    {
        QFETCH(QString, text);
        QFETCH(bool, raw);
        QCOMPARE(DisplayedRunOutput::looksLikeRawCLIJSON(text), raw);
    }

    // The rows follow the order of preference: the parsed text, then the raw result, then the
    // output field. The word "stored" in the output field marks the rows where nothing earlier was
    // readable, or would do so if an earlier step failed.
    void displayedOutputPrefersReadableTextThenRereadsRawOutput_data()
    {
        QTest::addColumn<std::optional<QString>>("parsed");
        QTest::addColumn<std::optional<QString>>("raw");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("shown");
        using Text = std::optional<QString>;
        // This fixture stays unchanged and its expected text comes from the parser itself. In the
        // other three the answer is replaced by the tool's name, so the shown text tells whose
        // output was read. If a replacement found nothing to replace, "From codex" and its like
        // would not appear and the rows would fail.
        const QString claude = fixture(QStringLiteral("claude-real-success.exit0.json"));
        const QString codex =
            fixture(QStringLiteral("codex-real-success.exit0.jsonl"))
                .replace(QStringLiteral("\"text\":\"Hello\""), QStringLiteral("\"text\":\"From codex\""));
        const QString opencode =
            fixture(QStringLiteral("opencode-real-success.exit0.jsonl"))
                .replace(QStringLiteral("\"text\":\"Hello\""), QStringLiteral("\"text\":\"From opencode\""));
        const QString gemini = fixture(QStringLiteral("gemini-real-success.exit0.json"))
                                   .replace(QStringLiteral("\"response\": \"Hello\""),
                                            QStringLiteral("\"response\": \"From gemini\""));

        // The raw result here could be parsed too, but readable parsed text wins and keeps its
        // leading spaces and final line break.
        QTest::newRow("readable parsed text exactly as stored")
            << Text("  Indented answer\n") << Text(claude) << "stored"
            << "  Indented answer\n";
        // Text made of white space alone counts as absent, just as an empty optional does.
        QTest::newRow("blank parsed text: the raw result") << Text(" \n\t") << Text(codex) << "stored"
                                                           << "From codex";
        QTest::newRow("absent parsed text: claude's result")
            << Text() << Text(claude) << "stored" << normalizedClaude(claude);
        // The same raw text stands in both fields. The row proves that it is not shown as it is,
        // but not which of the two fields was read.
        QTest::newRow("raw parsed text: gemini's response") << Text(gemini) << Text(gemini) << "stored"
                                                            << "From gemini";
        QTest::newRow("claude and gemini fail, codex reads it") << Text() << Text(codex) << "stored"
                                                                << "From codex";
        QTest::newRow("opencode last") << Text() << Text(opencode) << "stored"
                                       << "From opencode";
        // The line that is not JSON makes the parse incomplete, yet the text found before it is
        // still shown.
        QTest::newRow("a partial read with text counts")
            << Text() << Text(codex + QStringLiteral("\nnot json at all\n")) << "stored"
            << "From codex";
        // The output field is parsed as well when the raw result is blank, so it does not go
        // straight to the screen.
        QTest::newRow("blank raw result: the output is read")
            << Text() << Text("  ") << codex << "From codex";
        // The result field holds {"type":"inner"}, which names a tool key inside an object.
        // Showing it would put raw JSON on the page, so it is refused and the output field is
        // used.
        QTest::newRow("a text that is itself raw tool JSON is passed over")
            << Text()
            << Text(QStringLiteral("{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                                   "\"result\":\"{\\\"type\\\":\\\"inner\\\"}\",\"session_id\":\"s\"}"))
            << "stored"
            << "stored";
        // The parsed text names a tool key, the raw result is no JSON, and no parser finds an
        // answer in the output. The last resort is the output untouched, so the page shows
        // something instead of nothing.
        QTest::newRow("nothing readable: the output as stored, raw JSON included")
            << Text("{\"type\":\"x\"}") << Text("no json here") << "{\"answer\": 1}"
            << "{\"answer\": 1}";
        QTest::newRow("all empty") << Text() << Text() << ""
                                   << "";
    }
    void displayedOutputPrefersReadableTextThenRereadsRawOutput()
    {
        QFETCH(std::optional<QString>, parsed);
        QFETCH(std::optional<QString>, raw);
        QFETCH(QString, output);
        QFETCH(QString, shown);
        // No profile snapshot is set, so the run does not say which tool wrote it and the parsers
        // of all tools may be tried.
        Run run;
        run.parsedTextOutput = parsed;
        run.rawJsonResult = raw;
        run.output = output;
        QCOMPARE(DisplayedRunOutput::displayedOutput(run), shown);
    }

    // A run that recorded its profile is read by its own tool's parser only: another tool's output
    // shape is not read for it, and an API run has no tool output to read. Without a profile, any
    // tool may have written it.
    void theRunsBackendChoosesTheParser_data()
    {
        QTest::addColumn<std::optional<AIBackend>>("backend");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        using Backend = std::optional<AIBackend>;
        const QString codex =
            fixture(QStringLiteral("codex-real-success.exit0.jsonl"))
                .replace(QStringLiteral("\"text\":\"Hello\""), QStringLiteral("\"text\":\"From codex\""));
        const QString gemini = fixture(QStringLiteral("gemini-real-success.exit0.json"))
                                   .replace(QStringLiteral("\"response\": \"Hello\""),
                                            QStringLiteral("\"response\": \"From gemini\""));
        QTest::newRow("codex by codex") << Backend(AIBackend::codexCLI) << codex << "From codex";
        // The codex text would be readable without a profile, as the earlier rows show. With a
        // claude profile it is not tried, and the output field is shown.
        QTest::newRow("codex's output on a claude run") << Backend(AIBackend::claudeCLI) << codex << "stored";
        QTest::newRow("gemini by gemini") << Backend(AIBackend::geminiCLI) << gemini << "From gemini";
        QTest::newRow("gemini's output on an opencode run")
            << Backend(AIBackend::opencodeCLI) << gemini << "stored";
        QTest::newRow("the API") << Backend(AIBackend::openAICompatibleAPI) << codex << "stored";
        // An empty optional leaves the snapshot unset in the test below, which is how a run
        // without a recorded profile looks.
        QTest::newRow("no profile: every tool") << Backend() << gemini << "From gemini";
    }
    void theRunsBackendChoosesTheParser()
    {
        QFETCH(std::optional<AIBackend>, backend);
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        Run run;
        run.rawJsonResult = raw;
        run.output = QStringLiteral("stored");
        // The backend reaches the run only through the serialised snapshot, so this also checks
        // that backendOf can read back what toJson wrote. Without a snapshot it must return an
        // empty optional, not a default backend.
        if (backend) {
            AIProfile profile;
            profile.id = QUuid::createUuid();
            profile.name = QStringLiteral("Profile");
            profile.backend = *backend;
            // A fixed moment in UTC keeps the snapshot the same on any machine and at any time.
            profile.createdAt = profile.updatedAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
            run.aiProfileSnapshot = profile.toJson(JsonDateForm::iso8601);
        }
        QCOMPARE(DisplayedRunOutput::backendOf(run), backend);
        QCOMPARE(DisplayedRunOutput::displayedOutput(run), shown);
        // storedOutput ignores the backend and the parsers: it gives "stored" even in the rows
        // where the displayed text is "From codex".
        QCOMPARE(DisplayedRunOutput::storedOutput(run), QStringLiteral("stored"));
        // The parsed text was never set, so nothing readable is stored. This holds for parseable
        // raw results too, which shows that the function does not run a parser to find an answer.
        QVERIFY(!DisplayedRunOutput::readableStoredText(run));
    }

    // An empty optional in the second column means that the text is not recognised as JSON. The
    // test then expects the original text, character for character, in both the shown and the
    // copied form.
    void jsonIsRecognisedPrettyPrintedAndCopiedInItsPrettyForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("json");
        using Text = std::optional<QString>;
        // The pretty form sorts the keys, indents by four spaces and leaves the slash without a
        // backslash, so addresses stay readable when copied.
        QTest::newRow("keys sorted, slash bare")
            << "{\"b\": \"x/y\", \"a\": [1, true]}"
            << Text("{\n    \"a\": [\n        1,\n        true\n    ],\n    \"b\": \"x/y\"\n}");
        QTest::newRow("a lone string, trimmed") << "  \"hi\"\n" << Text("\"hi\"");
        // A lone number keeps its spelling. Printing the parsed value instead would turn -12.5e3
        // into another text, such as -12500.
        QTest::newRow("a lone number") << "-12.5e3" << Text("-12.5e3");
        QTest::newRow("a lone literal") << " null " << Text("null");
        // Put between brackets, this text would be a valid array of two elements, so a check that
        // wraps lone values must also count them.
        QTest::newRow("two scalars are not one value") << "1, 2" << Text();
        QTest::newRow("fence, json info") << "```json\n{\"k\": 1}\n```" << Text("{\n    \"k\": 1\n}");
        // An empty array is printed with its closing bracket on a line of its own.
        QTest::newRow("fence, no info") << "```\n[]\n```" << Text("[\n]");
        // The word after the fence is accepted with a space before it and in capitals.
        QTest::newRow("fence, JSONC after a space")
            << "``` JSONC\n{\"k\": 1}\n```" << Text("{\n    \"k\": 1\n}");
        QTest::newRow("fence, js") << "```js\n{\"k\": 1}\n```" << Text();
        // An opening fence without a closing one is not stripped, and with the fence still in
        // place the text is no JSON.
        QTest::newRow("fence without its end") << "```json\n{\"k\": 1}" << Text();
        // The fence is removed first and its body may then be JSON lines. The values are printed
        // one by one and joined with a line break, not gathered into an array.
        QTest::newRow("fenced JSON lines")
            << "```\n{\"a\": 1}\n{\"b\": 2}\n```" << Text("{\n    \"a\": 1\n}\n{\n    \"b\": 2\n}");
        QTest::newRow("JSON lines with an empty line kept")
            << "{\"a\": 1}\n\n[2]" << Text("{\n    \"a\": 1\n}\n\n[\n    2\n]");
        // Recognition is all or nothing: one plain line keeps the whole text as it was.
        QTest::newRow("one line that is not JSON") << "{\"a\": 1}\nplain" << Text();
        QTest::newRow("CR LF does not split lines") << "{\"a\": 1}\r\n{\"b\": 2}" << Text();
        QTest::newRow("blank") << " \n " << Text();
        QTest::newRow("plain prose") << "Hello there" << Text();
    }
    void jsonIsRecognisedPrettyPrintedAndCopiedInItsPrettyForm()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, json);
        QCOMPARE(extractJSONText(text), json);
        // The last argument asks for a cut to the preview length. These texts are far shorter, so
        // the shown text and the copied text must be equal here.
        const PreparedTextContent asJSON = preparedContent(text, Mode::jsonIfValid, true);
        QCOMPARE(asJSON.copyText, json.value_or(text));
        QCOMPARE(asJSON.shownText, json.value_or(text));
        QCOMPARE(asJSON.colored, json.has_value());
        // Plain mode never changes the text.
        const PreparedTextContent asPlain = preparedContent(text, Mode::plain, true);
        QCOMPARE(asPlain.copyText, text);
        QCOMPARE(asPlain.shownText, text);
        QVERIFY(!asPlain.colored);
    }

    // The key, string, number, literal and brace colours are laid over one another, and a later
    // one replaces an earlier one where they meet. The sample puts a number, a literal and braces
    // inside a string to make those overlaps visible.
    void coloursFollowTheFivePassesLaterWinning()
    {
        const QString text =
            QStringLiteral("{\n    \"key\": \"a 12 true {x}\",\n    \"n\": -3.5,\n    \"t\": null\n}");
        // The highlighter's ranges may overlap, and flattening turns them into one role for each
        // stretch. It also needs the text length, to cover what no pass coloured.
        const QList<ColorRange> runs = flattenedColorRuns(highlightJSON(text), text.size());
        // Finds the first occurrence, so a piece must be chosen with care: "true" is found inside
        // the string value, and the offset 2 in "a 12" points at the digit 1.
        const auto at = [&](const QString &piece, qsizetype offset = 0) {
            return roleAt(runs, text.indexOf(piece) + offset);
        };
        QCOMPARE(at(QStringLiteral("\"key\"")), ThemeColor::purple);
        QCOMPARE(at(QStringLiteral("\"a 12")), ThemeColor::green);
        QCOMPARE(at(QStringLiteral("a 12"), 2),
                 ThemeColor::orange);                           // a number standing apart, inside a string
        QCOMPARE(at(QStringLiteral("true")), ThemeColor::blue); // a literal inside a string
        QCOMPARE(at(QStringLiteral("{x}")), ThemeColor::secondaryLabel); // braces inside a string
        QCOMPARE(at(QStringLiteral("-3.5")), ThemeColor::orange);
        QCOMPARE(at(QStringLiteral("null")), ThemeColor::blue);
        QCOMPARE(at(QStringLiteral(": -")), ThemeColor::secondaryLabel);
        // The line break belongs to no pass and keeps the label colour. The loop below proves that
        // a run really covers it.
        QCOMPARE(at(QStringLiteral("\n")), ThemeColor::label);
        // The runs cover the text once, in order.
        qsizetype covered = 0;
        // A start that differs from the sum so far would mean a gap, an overlap or a wrong order.
        // The final comparison catches runs that stop early or reach past the end.
        for (const ColorRange &run : runs) {
            QCOMPARE(run.start, covered);
            covered += run.length;
        }
        QCOMPARE(covered, text.size());
        // Lone values: a number orange, a literal blue, a string keeps the label colour.
        QCOMPARE(roleAt(flattenedColorRuns(highlightJSON(QStringLiteral("42")), 2), 0), ThemeColor::orange);
        QCOMPARE(roleAt(flattenedColorRuns(highlightJSON(QStringLiteral("false")), 5), 0), ThemeColor::blue);
        QCOMPARE(roleAt(flattenedColorRuns(highlightJSON(QStringLiteral("\"s\"")), 3), 1), ThemeColor::label);
        // A long string, escapes in it, does not stop the passes short of what follows it.
        const QString longValue = QStringLiteral("{\n    \"a\": \"") +
                                  QStringLiteral("word \\\" ").repeated(5000) +
                                  QStringLiteral("\",\n    \"b\": 12\n}");
        // The value repeats 8 code units 5,000 times, so the string is about 40,000 units long and
        // full of escaped quotation marks. A pattern that gave up partway would lose the green of
        // the last word or mistake an escaped mark for the end.
        const QList<ColorRange> longRuns = flattenedColorRuns(highlightJSON(longValue), longValue.size());
        QCOMPARE(roleAt(longRuns, longValue.lastIndexOf(u'w')), ThemeColor::green);
        // The words in the long value contain no b, so the last one is the key after it. The last
        // 1 is likewise the first digit of 12.
        QCOMPARE(roleAt(longRuns, longValue.lastIndexOf(u'b')), ThemeColor::purple);
        QCOMPARE(roleAt(longRuns, longValue.lastIndexOf(u'1')), ThemeColor::orange);
    }

    // Both limits are inclusive and independent. From 100,001 to 120,000 clusters the text is
    // shown whole but without colour, and one cluster more brings the cut.
    void limitsCountClustersAtTheirExactBoundaries_data()
    {
        QTest::addColumn<qsizetype>("clusters");
        QTest::addColumn<bool>("colored");
        QTest::addColumn<bool>("cut");
        QTest::newRow("100,000: coloured") << qsizetype(100'000) << true << false;
        QTest::newRow("100,001: plain") << qsizetype(100'001) << false << false;
        QTest::newRow("120,000: whole") << qsizetype(120'000) << false << false;
        QTest::newRow("120,001: cut") << qsizetype(120'001) << false << true;
    }
    void limitsCountClustersAtTheirExactBoundaries()
    {
        QFETCH(qsizetype, clusters);
        QFETCH(bool, colored);
        QFETCH(bool, cut);
        // A lone JSON string whose pretty form (itself) has `clusters` clusters, most of them two
        // or more code units (an accented letter, a flag), so UTF-16 lengths would decide wrongly.
        const QString unit = QStringLiteral("e\u0301\U0001F1E9\U0001F1EA");
        // The two quotation marks are clusters too and come off the target first.
        const qsizetype inner = clusters - 2;
        // The unit is two clusters in six code units, and an odd remainder is filled with one x.
        // For 100,001: the inner part is 99,999, made of 49,999 units and one x, and with the
        // marks the text has 100,001 clusters but 299,997 code units.
        QString text = QStringLiteral("\"") + unit.repeated(int(inner / 2)) + QString(inner % 2, u'x') + u'"';
        // Checks the test's own input, so that a wrong count is not mistaken for a wrong limit.
        QCOMPARE(UnicodeText::graphemeCount(text), clusters);
        const PreparedTextContent content = preparedContent(text, Mode::jsonIfValid, true);
        QCOMPARE(content.colored, colored);
        // Copying gives the complete text even when the shown text is cut.
        QCOMPARE(content.copyText, text);
        QCOMPARE(content.shownText.endsWith(truncationNotice()), cut);
        if (cut) {
            // The notice adds 72 clusters to the preview, so this number has to change together
            // with the notice's wording.
            QCOMPARE(UnicodeText::graphemeCount(content.shownText), previewLimit + 72);
            QVERIFY(content.shownText.startsWith(UnicodeText::graphemePrefix(text, previewLimit)));
        }
        // Without truncation the whole text is shown.
        QCOMPARE(preparedContent(text, Mode::plain, false).shownText, text);
    }

    // A text over the preview is cut as it is: its JSON is read only when the whole is asked for.
    void aLongTextIsCutBeforeItsJSONIsRead()
    {
        // The array is plain ASCII, so code units and clusters are the same here and left() cuts
        // exactly where the preview does.
        QString json = QStringLiteral("[");
        for (int n = 0; json.size() < previewLimit + 5000; ++n)
            json += QStringLiteral("{\"n\":%1},").arg(n);
        // The loop leaves a trailing comma, which JSON does not allow. The final 0 gives it an
        // element to stand before.
        json += QStringLiteral("0]");
        const PreparedTextContent content = preparedContent(json, Mode::jsonIfValid, true);
        QVERIFY(content.isFirstPart);
        // The shown part is the original compact text. A pretty form would begin with a line break
        // after the bracket and would not match.
        QCOMPARE(content.shownText, json.left(previewLimit) + truncationNotice());
        // Nothing has been parsed yet, so the copy is also the original and not the pretty form.
        QCOMPARE(content.copyText, json);
        // The whole is prepared from the first part alone, so that part has to carry the complete
        // text. Only then is the JSON read, and the copy changes to the pretty form.
        const PreparedTextContent whole = wholeContent(content, Mode::jsonIfValid);
        QVERIFY(!whole.isFirstPart);
        QCOMPARE(whole.copyText, *prettyPrintedJSON(json));
        QCOMPARE(whole.shownText, whole.copyText);
        // A short text is whole already.
        QVERIFY(!preparedContent(QStringLiteral("[1]"), Mode::jsonIfValid, true).isFirstPart);
    }

    void clusterWalkAgreesWithTheCountOverMixedText()
    {
        // Windows of the walker meet inside runs of combining marks, flags and CR LF.
        QString text;
        // One repetition is 18 code units, 54,000 in all, which is long enough for a walker that
        // reads in windows to end some of them within a cluster.
        for (int n = 0; n < 3000; ++n)
            text +=
                QStringLiteral("ab\r\nc\u0301\u0302\U0001F1EB\U0001F1F7\u4E2D\U0001F469\u200D\U0001F4BB ");
        // The last limit is larger than the number of code units, so it can never be reached and
        // the span must cover the whole text.
        for (const qsizetype limit : {qsizetype(1), qsizetype(17), qsizetype(5000), qsizetype(1'000'000)}) {
            const UnicodeText::GraphemeSpan span = UnicodeText::graphemeSpan(text, limit);
            const qsizetype all = UnicodeText::graphemeCount(text);
            QCOMPARE(span.count, std::min(limit, all));
            // The end is a UTF-16 offset. Had it fallen inside a cluster, the piece before it
            // could count differently or differ from the prefix compared next.
            QCOMPARE(UnicodeText::graphemeCount(QStringView(text).first(span.end)), span.count);
            QCOMPARE(text.left(span.end), UnicodeText::graphemePrefix(text, span.count));
        }
    }

    void lineEstimatesAndHeights()
    {
        // A line holds 92 clusters and an empty text still takes one line. So 200 letters need 3
        // lines, and 100 letters with a line break need 2 and an empty last one.
        QCOMPARE(estimatedLineCount(u""), 1);
        QCOMPARE(estimatedLineCount(QString(200, u'x')), 3);
        QCOMPARE(estimatedLineCount(QString(100, u'x') + u'\n'), 3);
        QCOMPARE(estimatedLineCount(QString(92, u'x')), 1);
        // CR LF is one cluster and does not count as a line break here, which agrees with the JSON
        // lines above.
        QCOMPARE(estimatedLineCount(QStringLiteral("a\r\nb")), 1);
        // These are 92 clusters in 184 code units; counted in units they would fill two lines.
        QCOMPARE(estimatedLineCount(QStringLiteral("e\u0301").repeated(92)), 1);
        // Counted up to the lines that matter: at least that many, the rest not walked.
        QCOMPARE(estimatedLineCount(QStringLiteral("a\n").repeated(1000), 25), 25);
        // The limit is checked between lines, not within one. The first line alone gives 5, since
        // 400 clusters need five rows of 92; the walk then stops, and the b that would make 6 is
        // not counted.
        QCOMPARE(estimatedLineCount(QString(400, u'x') + QStringLiteral("\nb"), 2), 5);
        QCOMPARE(estimatedLineCount(QStringLiteral("a\nb"), 25), 2);
        QCOMPARE(
            preparedContent(QStringLiteral("a\n").repeated(1000), Mode::plain, false, 25).estimatedLineCount,
            25);
        // Boxes: 220 without limits; with a row limit, the estimate or the measured height.
        const double line = 14;
        QCOMPARE(visibleTextHeight(10, 0, line, std::nullopt, std::nullopt), 220.0);
        QCOMPARE(visibleTextHeight(10, 0, line, std::nullopt, 90.0), 90.0);
        // A measured height of 0 means that none is known yet, so the estimate is used: 10 lines
        // of 14 give 140. With 100 lines the row limit of 25 holds the box at 350.
        QCOMPARE(visibleTextHeight(10, 0, line, 25, std::nullopt), 140.0);
        QCOMPARE(visibleTextHeight(100, 0, line, 25, std::nullopt), 350.0);
        // A measured height replaces the estimate and is rounded up, so that the last line is not
        // clipped. It stays between one line and the row limit: 3 becomes 14, and 900 with a limit
        // of one row becomes 14.
        QCOMPARE(visibleTextHeight(10, 133.2, line, 25, std::nullopt), 134.0);
        QCOMPARE(visibleTextHeight(10, 3, line, 25, std::nullopt), 14.0);
        QCOMPARE(visibleTextHeight(1, 900, line, 1, std::nullopt), 14.0);
        // The error block: one to eight lines.
        QCOMPARE(errorBlockHeight(u"", 0, line), 14.0);
        QCOMPARE(errorBlockHeight(QString(200, u'x'), 0, line), 42.0);
        // Nineteen line breaks and a last x make 20 lines, which are held at eight: 8 × 14 = 112.
        QCOMPARE(errorBlockHeight(QStringLiteral("x\n").repeated(19) + u'x', 0, line), 112.0);
        QCOMPARE(errorBlockHeight(u"x", 5, line), 14.0);
        QCOMPARE(errorBlockHeight(u"x", 500, line), 112.0);
        QCOMPARE(errorBlockHeight(u"x", 40.2, line), 41.0);
    }

    // Where an over-long line is broken for display, with a limit of 10 units.
    void overLongLinesBreakBetweenClustersNearTheLimit_data()
    {
        // The breaks are UTF-16 offsets into the original text at which a new shown line starts.
        // The text itself is not changed.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("breaks");
        // Lines of exactly 10 units are not broken, and both LF and CR start the count again.
        QTest::newRow("short lines") << QStringLiteral("0123456789\n0123456789\r0123456789")
                                     << QList<qsizetype>{};
        QTest::newRow("one long line") << QString(25, u'x') << QList<qsizetype>{10, 20};
        // The second line starts at offset 9, after eight letters and the line break, so its limit
        // falls at 9 + 10 = 19.
        QTest::newRow("each line alone")
            << QString(8, u'x') + u'\n' + QString(12, u'y') << QList<qsizetype>{19};
        // The space is at offset 8 and the break comes after it, at 9. The eight letters left fit
        // on one line.
        QTest::newRow("after a space near the limit")
            << QStringLiteral("abcdefgh ijklmnop") << QList<qsizetype>{9};
        QTest::newRow("after a comma near the limit")
            << QStringLiteral("[1,2,3,45,6789]") << QList<qsizetype>{10};
        // Breaking after this space would leave a line of three units, so a space that early is
        // ignored and the line is filled to the limit.
        QTest::newRow("a space far before the limit")
            << QStringLiteral("ab cdefghijklmnop") << QList<qsizetype>{10};
        // The letter is at offset 9 and its accent at 10. A break at 10 would part them, so it
        // moves back to 9.
        QTest::newRow("accent over the limit")
            << QString(9, u'x') + QStringLiteral("e\u0301") + QString(5, u'x') << QList<qsizetype>{9};
        QTest::newRow("emoji over the limit")
            << QString(9, u'x') + QStringLiteral("\U0001F600xxxx") << QList<qsizetype>{9};
        // The space and the accent form one cluster over offsets 8 and 9. A break after the space
        // would split it, while 10 is a cluster boundary.
        QTest::newRow("a space followed by an accent")
            << QStringLiteral("abcdefgh \u0301klmnop") << QList<qsizetype>{10};
    }

    void overLongLinesBreakBetweenClustersNearTheLimit()
    {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, breaks);
        QCOMPARE(shownLineBreaks(text, 10), breaks);
    }

    // The artifacts are copied into the rows, so one variable can be changed step by step between
    // them. An empty link column means that no link is offered.
    void artifactSubtitlesLinksAndActions_data()
    {
        QTest::addColumn<RunArtifact>("value");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("fileButtons");
        QTest::addColumn<QString>("link");
        RunArtifact file = artifact(RunArtifactKind::file);
        // With neither type nor size, files and images show their kind and the source type. The
        // empty logs below show the source type alone.
        QTest::newRow("file without type or size") << file << "File \u00B7 tool_result" << false << "";
        file.contentType = QStringLiteral("application/pdf");
        file.sizeBytes = 2048;
        // The stored path is what brings the file buttons; type and size affect the subtitle.
        file.storedPath = QStringLiteral("/data/a.pdf");
        QTest::newRow("file with type and size") << file << "application/pdf \u00B7 2.0 kB" << true << "";
        RunArtifact image = artifact(RunArtifactKind::image);
        QTest::newRow("image without a stored file") << image << "Image \u00B7 tool_result" << false << "";
        RunArtifact logs = artifact(RunArtifactKind::logs);
        QTest::newRow("empty logs") << logs << "tool_result" << false << "";
        logs.sizeBytes = 1;
        QTest::newRow("logs of one byte") << logs << "1 bytes" << false << "";
        RunArtifact citation = artifact(RunArtifactKind::citation);
        citation.metadataJson = QStringLiteral("{\"url\": \"https://example.org/a?b=1\"}");
        QTest::newRow("web citation")
            << citation << "https://example.org/a?b=1" << false << "https://example.org/a?b=1";
        // An address from the metadata is still shown as text, but a file address gets no link
        // that could be clicked.
        citation.metadataJson = QStringLiteral("{\"url\": \"file:///etc/passwd\"}");
        QTest::newRow("file address: shown, not linked") << citation << "file:///etc/passwd" << false << "";
        citation.metadataJson = QStringLiteral("{\"url\": \"vellumcraft://run/1\"}");
        QTest::newRow("another application's scheme: not linked")
            << citation << "vellumcraft://run/1" << false << "";
        citation.metadataJson = QStringLiteral("{\"url\": \"https://example.org\"}");
        // With a stored copy the card offers the file buttons in place of the link, even for a web
        // address.
        citation.storedPath = QStringLiteral("/data/page.html");
        QTest::newRow("stored citation: file buttons, address kept")
            << citation << "https://example.org" << true << "";
        RunArtifact broken = artifact(RunArtifactKind::citation);
        // An array, an address that is a number, text that is not JSON and a lone string all count
        // as having no address. The subtitle then falls back to the source type.
        for (const char *metadata :
             {"[\"https://example.org\"]", "{\"url\": 5}", "not json", "\"https://x.org\""}) {
            broken.metadataJson = QString::fromLatin1(metadata);
            QTest::addRow("citation metadata %s", metadata) << broken << "tool_result" << false << "";
        }
    }
    void artifactSubtitlesLinksAndActions()
    {
        QFETCH(RunArtifact, value);
        QFETCH(QString, subtitle);
        QFETCH(bool, fileButtons);
        QFETCH(QString, link);
        QCOMPARE(RunArtifactPresentation::artifactSubtitle(value), subtitle);
        const auto actions = RunArtifactPresentation::actions(value);
        QCOMPARE(actions.fileButtons, fileButtons);
        QCOMPARE(actions.link ? actions.link->toString() : QString(), link);
    }

    void openingAFileThatCouldRunShowsItsFolder()
    {
        QTemporaryDir folder;
        // A failed check inside this lambda returns from the lambda only. The failure is recorded,
        // but the test goes on with the next file.
        const auto write = [&](const QString &name, QFileDevice::Permissions permissions) {
            const QString path = folder.filePath(name);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\necho hi\n");
            file.close();
            QVERIFY(file.setPermissions(permissions));
        };
        const auto readWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        write(QStringLiteral("notes.txt"), readWrite);
        write(QStringLiteral("tool"), readWrite | QFileDevice::ExeOwner);
        // The execute permission is given to others and not to the owner, so a check of the
        // owner's permission alone would not see it.
        write(QStringLiteral("run.sh"), readWrite | QFileDevice::ExeOther);
        // Nothing may execute this file, yet desktop entries can start programs. The capitals
        // check that the suffix is compared without regard to case.
        write(QStringLiteral("App.DESKTOP"), readWrite);
        RecordingOpener opener;
        for (const char *name : {"notes.txt", "tool", "run.sh", "App.DESKTOP"})
            RunArtifactPresentation::openArtifactFile(folder.filePath(QString::fromLatin1(name)), opener);
        // The expected folder address ends in a slash, and QUrl would treat one without it as
        // different.
        const QUrl folderURL = QUrl::fromLocalFile(folder.path() + u'/');
        QCOMPARE(opener.opened,
                 (QList<QUrl>{QUrl::fromLocalFile(folder.filePath(QStringLiteral("notes.txt"))), folderURL,
                              folderURL, folderURL}));
        // The recorder still holds the four addresses from above.
        opener.opened.clear();
        // The folder action shows the folder for a harmless file as well, where opening the file
        // itself would not.
        RunArtifactPresentation::openArtifactFolder(folder.filePath(QStringLiteral("notes.txt")), opener);
        QCOMPARE(opener.opened, QList<QUrl>{folderURL});
    }

    void thumbnailsAreUprightBoundedAndKeyedByTheFileState()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("photo.jpg"));
        // A 800 × 400 picture stored sideways: EXIF orientation 6 (turn 90° clockwise to show).
        QImage wide(800, 400, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it is filled before it is saved.
        wide.fill(Qt::red);
        QVERIFY(wide.save(path, "JPEG"));
        QFile jpeg(path);
        QVERIFY(jpeg.open(QIODevice::ReadOnly));
        QByteArray bytes = jpeg.readAll();
        jpeg.close();
        // APP1 Exif segment with one IFD entry: Orientation (0x0112) = 6, big-endian.
        const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008000101120003000000010006000000000000");
        // The length has to be given, because the text contains zero bytes at which a plain string
        // constructor would stop.
        QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
        // A JPEG segment's length counts its own two bytes but not the marker: 6 + 26 + 2 = 34
        // here.
        const int length = int(app1.size()) + 2;
        // The bytes are put in front one at a time, so they are written here in reverse. The
        // segment ends up starting with FF E1 00 22.
        app1.prepend(char(length & 0xff)).prepend(char(length >> 8)).prepend('\xE1').prepend('\xFF');
        // Offset 2 is just after the two-byte marker that opens a JPEG file, where the Exif
        // segment is expected.
        bytes.insert(2, app1);
        QVERIFY(jpeg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        jpeg.write(bytes);
        // Closing writes out the buffered bytes before the thumbnail code opens the same path.
        jpeg.close();

        const auto thumbnail = RunArtifactPresentation::makeArtifactThumbnail(path, 360);
        QVERIFY(thumbnail);
        // Turned upright, the picture is 400 × 800, and fitting the longer side to 360 gives 180 ×
        // 360. A size of 360 × 180 would mean that the orientation was ignored.
        QCOMPARE(thumbnail->size(), QSize(180, 360));
        QVERIFY(!RunArtifactPresentation::makeArtifactThumbnail(folder.filePath(QStringLiteral("none.png")),
                                                                360));
        // The suffix promises a picture but the content is text. The result must be empty, as it
        // is for a missing file.
        QFile text(folder.filePath(QStringLiteral("a.png")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not an image");
        text.close();
        QVERIFY(!RunArtifactPresentation::makeArtifactThumbnail(text.fileName(), 360));

        // The key names the path, the modification time and the size.
        QFile file(path);
        // Setting a file time needs an open file, and this mode does not empty it, so the size in
        // the key stays the same.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC),
                                 QFileDevice::FileModificationTime));
        const QString key = RunArtifactPresentation::artifactThumbnailCacheKey(path);
        QCOMPARE(key, path + QStringLiteral("|1700000000.0|") + QString::number(QFileInfo(path).size()));
        // A change of 250 ms within the same second must give another key, or a replaced file of
        // equal size could keep its old thumbnail.
        QVERIFY(file.setFileTime(QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC),
                                 QFileDevice::FileModificationTime));
        QCOMPARE(RunArtifactPresentation::artifactThumbnailCacheKey(path),
                 path + QStringLiteral("|1700000000.25|") + QString::number(QFileInfo(path).size()));
        // A missing file gives zeros instead of an error, so the key can be built without checking
        // for the file first.
        QCOMPARE(RunArtifactPresentation::artifactThumbnailCacheKey(QStringLiteral("/no/such/file")),
                 QStringLiteral("/no/such/file|0.0|0"));
    }

    void theThumbnailCacheKeepsBothLimits()
    {
        RunArtifactThumbnailCache cache;
        // The pixels do not matter here, only the size in memory, from which the cost follows.
        QImage small(10, 10, QImage::Format_ARGB32);
        for (int n = 0; n < 170; ++n)
            cache.insert(QString::number(n), small);
        QCOMPARE(cache.count(), RunArtifactThumbnailCache::countLimit);
        // The first image inserted is the first to go once the count limit is passed, and the
        // newest one stays.
        QVERIFY(!cache.image(QStringLiteral("0")));
        QVERIFY(cache.image(QStringLiteral("169")));
        // Used entries stay; the least recently used go when the cost is passed.
        QVERIFY(cache.image(QStringLiteral("10")));
        QImage large(2048, 2048, QImage::Format_ARGB32); // 16 MiB each
        // Three of these take 48 MiB, so the small images have to give way by cost although their
        // number is within the limit.
        for (int n = 0; n < 3; ++n)
            cache.insert(QStringLiteral("large%1").arg(n), large);
        QVERIFY(cache.totalCost() <= RunArtifactThumbnailCache::costLimit);
        QVERIFY(!cache.image(QStringLiteral("11")));
        QVERIFY(cache.image(QStringLiteral("large2")));
        // This image takes 4096 × 4096 × 4 bytes, which is 64 MiB. It is not kept even though it
        // is the newest entry.
        QImage huge(4096, 4096, QImage::Format_ARGB32);
        cache.insert(QStringLiteral("huge"), huge);
        QVERIFY(!cache.image(QStringLiteral("huge")));
    }

private:
    // Only declared here, because the parser header that its body needs is included after the
    // class.
    static QString normalizedClaude(const QString &output);
};

#include "Backends/CLIOutputParsers.h"

// Gives the expected text for the unchanged claude fixture. The row therefore checks that the page
// shows what the parser finds, not that the parser itself is right.
QString tst_RunDetailContent::normalizedClaude(const QString &output)
{
    return normalizeClaudeOutput(output).parsedTextOutput;
}

// Starts a core application without a display, which is enough because QImage works without one.
// The generated file included next holds the code for the class's Q_OBJECT macro and has to follow
// the class.
QTEST_GUILESS_MAIN(tst_RunDetailContent)
#include "tst_RunDetailContent.moc"
