/*
 * Exercises how a run is prepared: whether a prompt has the input it needs, how its inputs are
 * split into batches and checked, and how prompt, profile, inputs and variable values become JSON
 * snapshots that a later re-run restores from. Input lists are written as strings of short codes;
 * each asset carries its code in its metadata, so a list that has been reordered, split or sent
 * through JSON can be turned back into a string and compared in one step. Only the input check and
 * the restoring tests touch the disk, in temporary folders; the other paths are just names. The
 * tests share no state, so they can run in any order.
 */
#include "Models/PromptAttachment.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Execution/RunInputs.h"
#include "Services/Execution/RunSnapshots.h"
#include "Utilities/UuidText.h"
#include "support/LogRecorder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Inputs named by short codes: "t<n>" text, "b<n>" blank text, "c<n>" clipboard, "f<n>" a plain
// file, "a<n>" a stored attachment. The code is kept in the metadata to read the lists back.
InputAsset input(const QString &code, const QString &folder = QStringLiteral("/data"))
{
    InputAsset asset;
    asset.id = QUuid::createUuid();
    asset.metadata.insert(QStringLiteral("code"), code);
    // The first letter alone picks the kind, so a code must not be empty. Any letter without its
    // own case ends up as a plain file.
    switch (code.at(0).unicode()) {
    case u't':
        asset.type = InputAssetType::text;
        asset.content = QStringLiteral("text ") + code;
        break;
    case u'b':
        asset.type = InputAssetType::text;
        asset.content = QStringLiteral(" \n ");
        break;
    case u'c':
        asset.type = InputAssetType::clipboard;
        asset.content = QStringLiteral("pasted");
        break;
    // An attachment differs from a plain file only by this source entry; type and path are set in
    // the shared branch below. The entry is what the batch tests rely on to tell "a1" from "f1".
    case u'a':
        asset.metadata.insert(InputAsset::sourceKey(), PromptAttachment::inputSource());
        Q_FALLTHROUGH();
    default:
        asset.type = InputAssetType::file;
        // With the default folder "f2" becomes /data/f2.txt. Nothing is created there, so a test
        // that needs the file on disk must pass a folder and write it itself.
        asset.path = folder + QLatin1Char('/') + code + QStringLiteral(".txt");
    }
    return asset;
}

QList<InputAsset> inputs(const QString &codes)
{
    QList<InputAsset> list;
    // Skipping empty parts makes "" an empty list; otherwise it would yield one empty code, and
    // input() would read a first character that is not there.
    for (const QString &code : codes.split(u' ', Qt::SkipEmptyParts))
        list.append(input(code));
    return list;
}

// The inverse of inputs(): "t1 f1" comes back as "t1 f1" when order and metadata have survived. It
// is meant for assets made by input(), since others carry no code.
QString codes(const QList<InputAsset> &list)
{
    QStringList names;
    for (const InputAsset &asset : list)
        names.append(asset.metadata.value(QStringLiteral("code")));
    return names.join(u' ');
}

// Leaves the output path, artifact folder and default profile unset, which the member count in
// promptSnapshot() depends on.
Prompt promptWith(const QString &text, bool requiresInput = true, bool runOncePerFile = false)
{
    Prompt prompt;
    prompt.id = UuidText::generate();
    prompt.projectID = UuidText::generate();
    prompt.name = QStringLiteral("Summarise");
    prompt.chainCode = QStringLiteral("summarise");
    prompt.promptText = text;
    prompt.requiresInput = requiresInput;
    prompt.runOncePerFile = runOncePerFile;
    // The 250 milliseconds are there on purpose: promptSnapshot() expects them to be gone from the
    // encoded date.
    prompt.createdAt = QDateTime(QDate(2026, 4, 25), QTime(8, 30, 0, 250), Qt::UTC);
    prompt.updatedAt = prompt.createdAt.addSecs(60);
    return prompt;
}

// Both dates are valid and no system prompt is set; the snapshot tests start from this and change
// only what they are about.
AIProfile profile(AIBackend backend, const QString &model, const QString &name)
{
    AIProfile value;
    value.id = UuidText::generate();
    value.backend = backend;
    value.model = model;
    value.name = name;
    value.createdAt = QDateTime(QDate(2026, 4, 25), QTime(8, 0), Qt::UTC);
    value.updatedAt = value.createdAt;
    return value;
}

// An absent snapshot, broken JSON and JSON that is not an object all give an empty object, so the
// comparisons that follow fail normally instead of reading an empty optional.
QJsonObject object(const std::optional<QByteArray> &json)
{
    return json ? QJsonDocument::fromJson(*json).object() : QJsonObject();
}

} // namespace

class tst_RunPreparation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requiredInput_data()
    {
        QTest::addColumn<bool>("requiresInput");
        QTest::addColumn<QString>("promptText");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fileCount");
        QTest::addColumn<QString>("inputCodes");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("values"); // "<none>": not supplied; else "name=value" pairs split by ";"
        // Whether variables in the prompt text that have no values yet may stand in for input, as
        // when somebody will be asked for them.
        QTest::addColumn<bool>("variablesCount");
        QTest::addColumn<bool>("passes");

        const QString plain = QStringLiteral("Summarise.");
        // Holds two variables, but the row that supplies only Recipient still passes: one filled
        // variable is enough.
        const QString withVariable = QStringLiteral("Write to {{VAR:Recipient}} about {{VAR:date}}.");
        QTest::newRow("not required") << false << plain << "" << 0 << ""
                                      << ""
                                      << "<none>" << false << true;
        // Whitespace in the text and in the context counts as nothing, and letting variables count
        // does not help a prompt that has none.
        QTest::newRow("nothing") << true << plain << " \n"
                                 << 0 << ""
                                 << " "
                                 << "<none>" << true << false;
        QTest::newRow("typed text") << true << plain << " x " << 0 << ""
                                    << ""
                                    << "<none>" << false << true;
        QTest::newRow("a file") << true << plain << "" << 1 << ""
                                << ""
                                << "<none>" << false << true;
        // "b1" is an input asset whose content is only whitespace, so having an entry in the list
        // is not enough. In the next row the same blank entry does no harm beside a clipboard
        // input.
        QTest::newRow("only a blank text input") << true << plain << "" << 0 << "b1"
                                                 << ""
                                                 << "<none>" << false << false;
        QTest::newRow("a clipboard input") << true << plain << "" << 0 << "b1 c1"
                                           << ""
                                           << "<none>" << false << true;
        QTest::newRow("a file input") << true << plain << "" << 0 << "f1"
                                      << ""
                                      << "<none>" << false << true;
        QTest::newRow("context") << true << plain << "" << 0 << ""
                                 << " more "
                                 << "<none>" << false << true;
        QTest::newRow("variables to be asked for") << true << withVariable << "" << 0 << ""
                                                   << ""
                                                   << "<none>" << true << true;
        // Same prompt as the row above; only the flag differs, and it alone turns the pass into a
        // failure.
        QTest::newRow("variables, but the caller asks nobody") << true << withVariable << "" << 0 << ""
                                                               << ""
                                                               << "<none>" << false << false;
        QTest::newRow("a supplied value") << true << withVariable << "" << 0 << ""
                                          << ""
                                          << "Recipient=Ann" << false << true;
        // Once values are supplied they decide, not the flag: variables may count here, yet a
        // value of two spaces fails, while the same prompt with no values supplied passed above.
        QTest::newRow("a blank supplied value") << true << withVariable << "" << 0 << ""
                                                << ""
                                                << "Recipient=  " << true << false;
        // A filled value is no input either when the prompt text has no variable of that name.
        QTest::newRow("values for no variable") << true << plain << "" << 0 << ""
                                                << ""
                                                << "other=x" << true << false;
    }
    void requiredInput()
    {
        QFETCH(bool, requiresInput);
        QFETCH(QString, promptText);
        QFETCH(QString, text);
        QFETCH(int, fileCount);
        QFETCH(QString, inputCodes);
        QFETCH(QString, context);
        QFETCH(QString, values);
        QFETCH(bool, variablesCount);
        QFETCH(bool, passes);

        std::optional<PromptVariableResolver::Values> supplied;
        if (values != u"<none>") {
            supplied.emplace();
            // Cuts at the first "=" only, so a value may contain more of them; "Recipient=  "
            // gives the name Recipient and a value of two spaces.
            for (const QString &pair : values.split(u';'))
                supplied->insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        }
        QList<QUrl> files;
        // The files do not have to exist: this check is about whether input was given, and
        // validateInputs() is the one that looks at the disk.
        for (int n = 0; n < fileCount; ++n)
            files.append(QUrl::fromLocalFile(QStringLiteral("/data/%1.txt").arg(n)));

        const auto checked =
            RunInputs::checkRequiredInput(promptWith(promptText, requiresInput), text, files,
                                          inputs(inputCodes), context, supplied, variablesCount);
        QCOMPARE(checked.hasValue(), passes);
        // Each refusal has the same kind and text, whichever part was blank or absent.
        if (!passes) {
            QCOMPARE(checked.error().kind(), RunError::Kind::other);
            QCOMPARE(checked.error().description(),
                     QStringLiteral("This prompt requires input before it can run."));
        }
    }

    void perFileBatches_data()
    {
        QTest::addColumn<bool>("perFile");
        QTest::addColumn<QString>("inputCodes");
        QTest::addColumn<QString>("expected"); // lists split by "|"
        QTest::newRow("not per file") << false << "t1 f1 f2"
                                      << "t1 f1 f2";
        // With several plain files each gets a list of its own: first the shared inputs, then that
        // file at the end.
        QTest::newRow("three files and a text") << true << "t1 f1 f2 f3"
                                                << "t1 f1|t1 f2|t1 f3";
        // Shared inputs keep their relative order while the files are taken out: "f1 t1 a1 f2 c1"
        // leaves "t1 a1 c1", to which f1 and then f2 is added.
        QTest::newRow("an attachment joins every file's list") << true << "f1 t1 a1 f2 c1"
                                                               << "t1 a1 c1 f1|t1 a1 c1 f2";
        // A single plain file means nothing to split, and the list stays exactly as given: f1
        // remains in front and is not moved to the end.
        QTest::newRow("one file, two attachments") << true << "f1 a1 a2"
                                                   << "f1 a1 a2";
        // Without a plain file, two or more attachments take over the files' part and are split
        // one per list, behind the shared t1 and c1.
        QTest::newRow("two attachments, no file") << true << "a1 t1 a2 c1"
                                                  << "t1 c1 a1|t1 c1 a2";
        QTest::newRow("texts only") << true << "t1 t2 c1"
                                    << "t1 t2 c1";
        // One attachment alone does not split either, so a1 keeps its place between the texts.
        QTest::newRow("one attachment and texts") << true << "t1 a1 t2"
                                                  << "t1 a1 t2";
        QTest::newRow("nothing") << true << ""
                                 << "";
    }
    void perFileBatches()
    {
        QFETCH(bool, perFile);
        QFETCH(QString, inputCodes);
        QFETCH(QString, expected);
        QStringList lists;
        for (const QList<InputAsset> &batch :
             RunInputs::perFileInputBatches(promptWith(QString(), false, perFile), inputs(inputCodes)))
            lists.append(codes(batch));
        QCOMPARE(lists.join(u'|'), expected);
    }

    void inputCheck()
    {
        QTemporaryDir folder;
        // Makes a file of the given length by resizing it, without writing any data, so that files
        // around the size limit are quick to make.
        const auto sized = [&](const QString &name, qint64 size) {
            QFile file(folder.filePath(name));
            // QVERIFY returns without a value when it fails, which does not compile in a lambda
            // that returns an asset; the inner lambda gives it a void function to return from.
            [&] { QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size)); }();
            InputAsset asset;
            asset.id = QUuid::createUuid();
            asset.path = file.fileName();
            return asset;
        };
        // The limit itself is still allowed and one byte more is not; these two files sit on
        // either side of that edge.
        const InputAsset atLimit = sized(QStringLiteral("limit.bin"), RunInputs::inputSizeLimit);
        InputAsset tooBig = sized(QStringLiteral("big.bin"), RunInputs::inputSizeLimit + 1);
        tooBig.metadata.insert(InputAsset::displayNameKey(), QStringLiteral("Big data"));
        // The folder "gone" is never created. The display name differs from the file name f9.txt,
        // so the message shows which of the two it uses.
        InputAsset missing = input(QStringLiteral("f9"), folder.filePath(QStringLiteral("gone")));
        missing.metadata.insert(InputAsset::displayNameKey(), QStringLiteral("report.pdf"));
        InputAsset noPath;
        noPath.id = QUuid::createUuid();
        InputAsset longText;
        longText.type = InputAssetType::text;
        // Text held in the asset is bound by the same limit as a file. Each "x" is one byte in
        // UTF-8, so this is one byte too long.
        longText.content = QString(QLatin1Char('x')).repeated(RunInputs::inputSizeLimit + 1);
        InputAsset pasted = longText;
        pasted.type = InputAssetType::clipboard;

        // Reduces a check to one string, "ok" or the error text, so that each case below fits in
        // one comparison.
        const auto message = [](const QList<InputAsset> &list) {
            const auto checked = RunInputs::validateInputs(list);
            return checked ? QStringLiteral("ok") : checked.error().description();
        };
        // An asset with no path at all passes; only a path that leads to no file is reported as
        // missing.
        QCOMPARE(message({atLimit, noPath, input(QStringLiteral("t1"))}), QStringLiteral("ok"));
        QCOMPARE(message({atLimit, tooBig}),
                 QStringLiteral("Invalid input: File exceeds 50MB limit: Big data"));
        // Both assets are at fault, and the message names only the one that comes first in the
        // list.
        QCOMPARE(message({missing, tooBig}), QStringLiteral("Invalid input: File is missing: report.pdf"));
        // A text has no name to show, so the message quotes its first 60 characters and an
        // ellipsis; the clipboard input below goes by a fixed word instead.
        QCOMPARE(message({longText}), QStringLiteral("Invalid input: File exceeds 50MB limit: ") +
                                          QString(QLatin1Char('x')).repeated(60) + QChar(0x2026));
        QCOMPARE(message({pasted}), QStringLiteral("Invalid input: File exceeds 50MB limit: clipboard"));
        // Bad inputs have a kind of their own, unlike the required-input check, which reports
        // Kind::other.
        QCOMPARE(RunInputs::validateInputs({missing}).error().kind(), RunError::Kind::invalidInput);

        // A file that is there under a name that is not UTF-8, as a folder event names it.
        const QByteArray rawName = QFile::encodeName(folder.path()) + "/bad\xffname.txt";
        // The byte 0xff never occurs in UTF-8, so no QString stands for this name and the file has
        // to be made with the raw system call. O_EXCL makes sure it is a new one.
        const int fd = ::open(rawName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        InputAsset undecodable;
        undecodable.id = QUuid::createUuid();
        // Decoding replaces the bad byte, so the path no longer leads to the file although it
        // exists. The check must name that cause rather than call the file missing.
        undecodable.path = QFile::decodeName(rawName);
        // Compared only up to "bad", since what follows in the name is the replaced byte.
        QVERIFY2(message({undecodable})
                     .startsWith(QStringLiteral(
                         "Invalid input: File name is not valid UTF-8, so the file cannot be opened: bad")),
                 qPrintable(message({undecodable})));
    }

    void automaticVariableFacts()
    {
        Prompt prompt = promptWith(QString());
        // The surrounding whitespace must go before the path is used; otherwise the file name
        // taken from it would end in a space and a line break.
        prompt.outputFilePath = QStringLiteral("  out/Report.md \n");
        // Attachments count as files here: a1 comes before f2, so it provides the path and the
        // name, and the count is 2 with the text left out.
        const QList<InputAsset> list = inputs(QStringLiteral("t1 a1 f2"));
        QCOMPARE(RunInputs::variableOutputFilePath(prompt), QStringLiteral("out/Report.md"));
        QCOMPARE(RunInputs::variableOutputFileName(prompt), QStringLiteral("Report.md"));
        QCOMPARE(RunInputs::variableInputFilePath(list), QStringLiteral("/data/a1.txt"));
        QCOMPARE(RunInputs::variableInputFileName(list), QStringLiteral("a1.txt"));
        QCOMPARE(RunInputs::variableInputFileCount(list), qint64(2));
        // A path of spaces only is treated as no path, so the name is empty.
        prompt.outputFilePath = QStringLiteral("   ");
        QCOMPARE(RunInputs::variableOutputFileName(prompt), QString());
        QCOMPARE(RunInputs::variableInputFilePath(inputs(QStringLiteral("t1"))), QString());
    }

    void promptSnapshot()
    {
        const Prompt prompt = promptWith(QStringLiteral("Hello /world/"));
        const std::optional<QByteArray> json = RunSnapshots::encodeSnapshot(prompt, QStringLiteral("prompt"));
        QVERIFY(json);
        const QJsonObject decoded = object(json);
        // Unset optional fields are left out rather than written as null. A field added to the
        // prompt's JSON changes this number.
        QCOMPARE(decoded.size(), 16); // no output path, artifact folder or default profile
        QVERIFY(!decoded.contains(u"outputFilePath"));
        // Dates are written in whole seconds, so 08:30:00.250 loses its fraction. That is why the
        // creation date is not among the fields compared after reading back.
        QCOMPARE(decoded.value(u"createdAt").toString(), QStringLiteral("2026-04-25T08:30:00Z"));
        const auto back = Prompt::fromJson(decoded, JsonDateForm::iso8601);
        QVERIFY(back.hasValue());
        QCOMPARE(back->outputFilePath, std::nullopt);
        QCOMPARE(back->promptText, prompt.promptText);
        QCOMPARE(back->id, prompt.id);
    }

    void profileSnapshotIsRedacted()
    {
        AIProfile value =
            profile(AIBackend::openAICompatibleAPI, QStringLiteral("gpt"), QStringLiteral("API"));
        // One secret, one blank setting whose name also speaks of a key, and two plain numbers, to
        // show what redaction replaces and what it leaves.
        value.config = {{QStringLiteral("apiKey"), QStringLiteral("sk-secret-value")},
                        {QStringLiteral("apiKeyEnv"), QStringLiteral("  ")},
                        {QStringLiteral("max_tokens"), QStringLiteral("4096")},
                        {QStringLiteral("temperature"), QStringLiteral("0.2")}};
        // Redaction is a separate step before encoding: the encoder gets a profile that has
        // already been redacted.
        const std::optional<QByteArray> json =
            RunSnapshots::encodeSnapshot(value.redactedForSnapshot(), QStringLiteral("AI profile"));
        // Searches the raw bytes, so the secret would be found anywhere in the snapshot and not
        // just under its own key.
        QVERIFY(json && !json->contains("sk-secret"));
        const QJsonObject config = object(json).value(u"config").toObject();
        QCOMPARE(config.value(u"apiKey").toString(), QStringLiteral("[redacted]"));
        // The blank setting reads back as empty, not as "[redacted]", which would suggest that a
        // value had been there.
        QCOMPARE(config.value(u"apiKeyEnv").toString(), QString());
        // A number of tokens is no secret.
        QCOMPARE(config.value(u"max_tokens").toString(), QStringLiteral("4096"));
        QCOMPARE(config.value(u"temperature").toString(), QStringLiteral("0.2"));
        QCOMPARE(object(json).size(), 9); // no system prompt
    }

    void inputAndValueSnapshots()
    {
        const QList<InputAsset> list = inputs(QStringLiteral("t1 f2"));
        const std::optional<QByteArray> json = RunSnapshots::encodeInputSnapshot(list);
        QVERIFY(json);
        const QJsonArray array = QJsonDocument::fromJson(*json).array();
        QCOMPARE(array.size(), 2);
        QCOMPARE(array.at(0).toObject().value(u"type").toString(), QStringLiteral("text"));
        QCOMPARE(array.at(1).toObject().value(u"path").toString(), QStringLiteral("/data/f2.txt"));
        // A file's snapshot holds its path but no content member, so restoring depends on the file
        // still being there.
        QVERIFY(!array.at(1).toObject().contains(u"content"));

        const std::optional<QByteArray> values = RunSnapshots::encodeVariableValuesSnapshot(
            {{QStringLiteral("Recipient"), QStringLiteral(" Ann ")}, {QStringLiteral("tone"), QString()}});
        // Values are stored as entered, spaces included, and a null string becomes "". The exact
        // bytes are compared, so key order and compact form matter too.
        QCOMPARE(*values, QByteArray(R"({"Recipient":" Ann ","tone":""})"));
        // Empty input still gives a snapshot, "{}" or "[]". For the inputs this matters:
        // restoreInputs() takes an absent snapshot for an older run that saved none.
        QCOMPARE(*RunSnapshots::encodeVariableValuesSnapshot({}), QByteArray("{}"));
        QCOMPARE(*RunSnapshots::encodeInputSnapshot({}), QByteArray("[]"));
    }

    void unencodableSnapshotIsLeftOutAndLogged()
    {
        Prompt prompt = promptWith(QString());
        // A default-constructed date is invalid and has no text form; the year 10000 below is a
        // valid date, but has more digits than the format's four. Each has its own message.
        prompt.createdAt = QDateTime();
        AIProfile value = profile(AIBackend::claudeCLI, QString(), QStringLiteral("P"));
        value.updatedAt = QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC);
        const QUuid runID = UuidText::generate();
        // Has to exist before the two calls whose messages it collects.
        LogRecorder log;
        // The run's id is optional and only adds "for run ..." to the log line; the second call
        // goes without it. Both return nothing instead of a partial snapshot.
        QCOMPARE(RunSnapshots::encodeSnapshot(prompt, QStringLiteral("prompt"), runID), std::nullopt);
        QCOMPARE(RunSnapshots::encodeSnapshot(value, QStringLiteral("AI profile")), std::nullopt);
        QCOMPARE(
            log.messages(AppLog::execution(), AppLog::Level::Error),
            (QStringList{
                QStringLiteral("Failed to encode prompt snapshot for run %1: createdAt is not a valid date.")
                    .arg(UuidText::format(runID)),
                QStringLiteral("Failed to encode AI profile snapshot: updatedAt has the year 10000, which "
                               "ISO 8601 dates cannot hold.")}));
    }

    void modelLabels_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The label is the model if it is not blank, else the profile's name, else a fixed text
        // for the backend. Whichever is used is trimmed: " opus \n" becomes "opus".
        QTest::newRow("model") << int(AIBackend::claudeCLI) << " opus \n"
                               << "Name"
                               << "opus";
        QTest::newRow("name") << int(AIBackend::claudeCLI) << "  "
                              << " Fast one "
                              << "Fast one";
        // A name of just a line break counts as blank, so the backend's text is used.
        QTest::newRow("claude") << int(AIBackend::claudeCLI) << ""
                                << "\n"
                                << "Claude CLI";
        QTest::newRow("codex") << int(AIBackend::codexCLI) << ""
                               << ""
                               << "Codex CLI";
        QTest::newRow("gemini") << int(AIBackend::geminiCLI) << ""
                                << ""
                                << "Gemini CLI";
        QTest::newRow("opencode") << int(AIBackend::opencodeCLI) << " "
                                  << " "
                                  << "OpenCode CLI";
        QTest::newRow("api") << int(AIBackend::openAICompatibleAPI) << ""
                             << ""
                             << "OpenAI-compatible API";
    }
    void modelLabels()
    {
        QFETCH(int, backend);
        QFETCH(QString, model);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(RunSnapshots::modelLabel(profile(AIBackend(backend), model, name)), expected);
        // Without a profile the label is empty; no backend text is made up for it.
        QCOMPARE(RunSnapshots::modelLabel(std::nullopt), QString());
    }

    void restoringInputs_data()
    {
        QTest::addColumn<QString>("snapshot"); // "<none>": absent; "<files>": two files and a text
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("secondFileMissing");
        QTest::addColumn<QString>("expected"); // the codes, or the message
        // With no snapshot the summary decides: "notes.txt" shows that the run had inputs that
        // cannot be brought back, so it is refused, while the blank summary in the next row
        // restores an empty list.
        QTest::newRow("older run with inputs")
            << "<none>"
            << "notes.txt" << false
            << "This older run does not include saved input details, so it "
               "cannot be re-run with the same inputs.";
        QTest::newRow("older run without inputs") << "<none>"
                                                  << " " << false << "";
        QTest::newRow("not JSON") << "{oops"
                                  << "" << false << "This run's saved inputs could not be decoded.";
        // Valid JSON of the wrong shape gets the same message as text that does not parse.
        QTest::newRow("not an array") << "{}"
                                      << "" << false << "This run's saved inputs could not be decoded.";
        // One element that cannot be read rejects the whole snapshot; it is not skipped, as the
        // run would then repeat with fewer inputs.
        QTest::newRow("element without id") << R"([{"type":"text","metadata":{}}])"
                                            << "" << false << "This run's saved inputs could not be decoded.";
        // The temporary folder's path is not known while the rows are built, so "<second>" is
        // replaced by the real path when the message is compared.
        QTest::newRow("a file is missing")
            << "<files>"
            << "" << true << "This run cannot be re-run because an input file is missing: <second>";
        QTest::newRow("everything present") << "<files>"
                                            << "" << false << "f1 t1 f2";
    }
    void restoringInputs()
    {
        QFETCH(QString, snapshot);
        QFETCH(QString, summary);
        QFETCH(bool, secondFileMissing);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        Run run;
        run.inputSummary = summary;
        QString second;
        if (snapshot == u"<files>") {
            QList<InputAsset> list{input(QStringLiteral("f1"), folder.path()), input(QStringLiteral("t1")),
                                   input(QStringLiteral("f2"), folder.path())};
            second = *list.at(2).path;
            for (const InputAsset &asset : list) {
                // Creates each file of the list, except f2 when the row wants it missing; t1 has
                // no path and is passed over. Opening for writing is enough, since an empty file
                // counts as present.
                if (asset.path && !(secondFileMissing && *asset.path == second)) {
                    QFile file(*asset.path);
                    QVERIFY(file.open(QIODevice::WriteOnly));
                }
            }
            // Encoding works the same whether or not f2 exists; its absence comes to light only in
            // restoreInputs().
            run.inputSnapshot = RunSnapshots::encodeInputSnapshot(list);
        } else if (snapshot != u"<none>") {
            run.inputSnapshot = snapshot.toUtf8();
        }
        const auto restored = RunSnapshots::restoreInputs(run);
        if (restored) {
            // The codes can be read back because the metadata is part of the snapshot, which also
            // shows that the order of the inputs is kept.
            QCOMPARE(codes(*restored), expected);
        } else {
            QCOMPARE(restored.error().kind(), RunError::Kind::other);
            QCOMPARE(restored.error().description(),
                     QString(expected).replace(QStringLiteral("<second>"), second));
        }
    }
};

// Provides a main() with a core application only, so the tests need no display.
QTEST_GUILESS_MAIN(tst_RunPreparation)
#include "tst_RunPreparation.moc"
