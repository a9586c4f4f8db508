/*
 * Pins down how a run request turns into prompt text and a working folder. Table tests come in
 * pairs: a _data slot fills rows, and the slot of the same name runs once per row, builds a
 * RunRequest with request() and compares exact strings. Prompt rows pass one request through both
 * the CLI and the API composer, so differences between the two formats show side by side. Folder
 * rows compare the folder taken from the inputs with the one left after the settings are applied.
 */
#include "Backends/CLIInvocation.h"

#include "RunRequests.h"

#include <QDir>
#include <QTest>

using namespace RunRequests;

// addColumn() and QFETCH carry values through Qt's metatype system, which has to know this list
// type.
Q_DECLARE_METATYPE(QList<InputAsset>)

class tst_CLIInvocation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The system prompt shows up in the CLI column alone; the API text starts with the prompt in
    // these rows even when a system prompt is set.
    void promptTexts_data()
    {
        QTest::addColumn<QString>("systemPrompt");
        QTest::addColumn<QList<InputAsset>>("inputs");
        QTest::addColumn<QString>("cli");
        QTest::addColumn<QString>("api");
        QTest::newRow("system prompt and one file")
            << "Be brief." << QList<InputAsset>{fileInput("/data/in/report.pdf")}
            << "System: Be brief.\nDo it.\n\n--- attached file: report.pdf ---\nPath: /data/in/report.pdf"
            << "Do it.\n\n--- file: report.pdf ---\nPath: /data/in/report.pdf";
        QTest::newRow("display name trimmed")
            << "" << QList<InputAsset>{fileInput("/x/a.txt", {{"displayName", "  Notes \n"}})}
            << "Do it.\n\n--- attached file: Notes ---\nPath: /x/a.txt"
            << "Do it.\n\n--- file: Notes ---\nPath: /x/a.txt";
        // A display name of blanks counts as none, so the header falls back to the last part of
        // the path, a.txt.
        QTest::newRow("blank display name")
            << "" << QList<InputAsset>{fileInput("/x/a.txt", {{"displayName", "  "}})}
            << "Do it.\n\n--- attached file: a.txt ---\nPath: /x/a.txt"
            << "Do it.\n\n--- file: a.txt ---\nPath: /x/a.txt";
        // A trigger changes the CLI text: " created \n" is trimmed, the full path moves into the
        // header and the Path line goes. The API text ignores the trigger and still uses the
        // display name N.
        QTest::newRow("triggered file: one part, display name unused")
            << ""
            << QList<InputAsset>{fileInput("/w/new.csv",
                                           {{"triggeredBy", " created \n"}, {"displayName", "N"}})}
            << "Do it.\n\n--- triggered by: created, file: /w/new.csv ---"
            << "Do it.\n\n--- file: N ---\nPath: /w/new.csv";
        // Four inputs give three parts. The empty text keeps its header with nothing below it,
        // hence three line breaks in a row; the missing text adds nothing; the clipboard text
        // keeps its outer blanks.
        QTest::newRow("texts, an empty one, a missing one, clipboard")
            << ""
            << QList<InputAsset>{textInput("first"), textInput(""), textInput(std::nullopt),
                                 textInput(" pasted ", InputAssetType::clipboard)}
            << "Do it.\n\n--- input ---\nfirst\n\n--- input ---\n\n\n--- input ---\n pasted "
            << "Do it.\n\n--- input ---\nfirst\n\n--- input ---\n\n\n--- input ---\n pasted ";
        QTest::newRow("file without path skipped")
            << ""
            << QList<InputAsset>{InputAsset{QUuid::createUuid(), InputAssetType::file, std::nullopt, "c", {}}}
            << "Do it."
            << "Do it.";
        // Blanks are not treated as empty here: "System: " plus one blank gives two spaces after
        // the colon.
        QTest::newRow("system prompt of blanks kept") << " " << QList<InputAsset>{} << "System:  \nDo it."
                                                      << "Do it.";
    }
    void promptTexts()
    {
        QFETCH(QString, systemPrompt);
        QFETCH(QList<InputAsset>, inputs);
        QFETCH(QString, cli);
        QFETCH(QString, api);
        RunRequest r = request(AIBackend::claudeCLI, QStringLiteral("Do it."), {}, inputs);
        // Rows with an empty column keep the system prompt that request() gave, and their CLI text
        // has no System line.
        if (!systemPrompt.isEmpty())
            r.profile.systemPrompt = systemPrompt;
        QCOMPARE(composeCLIPrompt(r), cli);
        QCOMPARE(composeAPIPrompt(r), api);
    }

    // An empty prompt still takes part in the joining: "S" gives "System: S\n", line break
    // included. An empty system prompt adds no System line, so two empty texts give an empty
    // result.
    void emptyPromptTextStillAPart()
    {
        RunRequest r = request(AIBackend::claudeCLI, QString());
        r.profile.systemPrompt = QString();
        QCOMPARE(composeCLIPrompt(r), QString());
        r.profile.systemPrompt = QStringLiteral("S");
        QCOMPARE(composeCLIPrompt(r), QStringLiteral("System: S\n"));
    }

    // defaultFolder follows from the inputs alone; folder is the result once the settings have had
    // their say.
    void workingDirectories_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<Config>("config");
        QTest::addColumn<QList<InputAsset>>("inputs");
        QTest::addColumn<QString>("defaultFolder");
        QTest::addColumn<QString>("folder");
        // Stands for a missing value, so the expected columns can be plain strings.
        const QString none = QStringLiteral("<none>");
        const int claude = int(AIBackend::claudeCLI);
        const int codex = int(AIBackend::codexCLI);
        QTest::newRow("no inputs") << claude << Config{} << QList<InputAsset>{} << none << none;
        QTest::newRow("text first, file second")
            << claude << Config{} << QList<InputAsset>{textInput("t"), fileInput("/d/e/f.txt")} << "/d/e"
            << "/d/e";
        // The first file input decides even when it has no path; the search does not go on to
        // /d/f.txt.
        QTest::newRow("first file without path, later file ignored")
            << claude << Config{}
            << QList<InputAsset>{InputAsset{QUuid::createUuid(), InputAssetType::file, std::nullopt, {}, {}},
                                 fileInput("/d/f.txt")}
            << none << none;
        QTest::newRow("file at the root")
            << claude << Config{} << QList<InputAsset>{fileInput("/f.txt")} << "/"
            << "/";
        // Trimmed, joined to the input's folder and cleaned: /d/sub/../out becomes /d/out.
        QTest::newRow("relative folder below the input's folder")
            << claude << Config{{"changeDirectory", " sub/../out "}}
            << QList<InputAsset>{fileInput("/d/f.txt")} << "/d"
            << "/d/out";
        // With no input folder to start from, the process's current folder is the base.
        QTest::newRow("relative folder without input")
            << claude << Config{{"changeDirectory", "sub"}} << QList<InputAsset>{} << none << "<cwd>/sub";
        QTest::newRow("absolute folder standardised") << claude << Config{{"changeDirectory", "/a/./b//c/.."}}
                                                      << QList<InputAsset>{fileInput("/d/f.txt")} << "/d"
                                                      << "/a/b";
        QTest::newRow("home folder") << claude << Config{{"changeDirectory", "~/work"}} << QList<InputAsset>{}
                                     << none << "<home>/work";
        QTest::newRow("blank folder") << claude << Config{{"changeDirectory", " \n"}}
                                      << QList<InputAsset>{fileInput("/d/f.txt")} << "/d"
                                      << "/d";
        // The switch is read without regard to case or outer blanks. The default folder stays /d,
        // since it does not depend on settings.
        QTest::newRow("codex folder when enabled")
            << codex << Config{{"codex.changeDirectoryEnabled", " YES "}, {"codex.changeDirectory", "/repo"}}
            << QList<InputAsset>{fileInput("/d/f.txt")} << "/d"
            << "/repo";
        QTest::newRow("codex folder when disabled")
            << codex << Config{{"codex.changeDirectoryEnabled", "off"}, {"codex.changeDirectory", "/repo"}}
            << QList<InputAsset>{fileInput("/d/f.txt")} << "/d"
            << "/d";
        QTest::newRow("changeDirectory wins over the codex folder")
            << codex
            << Config{{"changeDirectory", "/first"},
                      {"codex.changeDirectoryEnabled", "1"},
                      {"codex.changeDirectory", "/repo"}}
            << QList<InputAsset>{} << none << "/first";
        QTest::newRow("codex settings ignored for claude")
            << claude << Config{{"codex.changeDirectoryEnabled", "true"}, {"codex.changeDirectory", "/repo"}}
            << QList<InputAsset>{fileInput("/d/f.txt")} << "/d"
            << "/d";
    }
    void workingDirectories()
    {
        QFETCH(int, backend);
        QFETCH(Config, config);
        QFETCH(QList<InputAsset>, inputs);
        QFETCH(QString, defaultFolder);
        QFETCH(QString, folder);
        // Both folders depend on the machine and account, so they are filled in when the row runs.
        folder.replace(QStringLiteral("<cwd>"), QDir::currentPath())
            .replace(QStringLiteral("<home>"), QDir::homePath());
        const RunRequest r = request(AIBackend(backend), QStringLiteral("p"), config, inputs);
        QCOMPARE(defaultWorkingDirectory(r).value_or(QStringLiteral("<none>")), defaultFolder);
        QCOMPARE(invocationDirectory(r).value_or(QStringLiteral("<none>")), folder);
    }

    void expandDirectoryPathRules()
    {
        QCOMPARE(expandDirectoryPath(QStringLiteral("   "), QStringLiteral("/d")), std::nullopt);
        QCOMPARE(expandDirectoryPath(QStringLiteral("~"), std::nullopt),
                 std::optional<QString>(QDir::homePath()));
        QCOMPARE(expandDirectoryPath(QStringLiteral("x//y/"), QStringLiteral("/d")),
                 std::optional<QString>("/d/x/y"));
        // A tilde with an unknown user name is ordinary text, which makes the path relative to /d.
        QCOMPARE(expandDirectoryPath(QStringLiteral("~nosuchuser-vc/x"), QStringLiteral("/d")),
                 std::optional<QString>("/d/~nosuchuser-vc/x"));
    }
};

// The main function creates a QCoreApplication, so no display is needed. The moc output is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_CLIInvocation)
#include "tst_CLIInvocation.moc"
