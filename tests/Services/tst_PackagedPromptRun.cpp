/*
 * Imports a package with two prompts into a library, runs both on a file in a temporary folder
 * that plays the user's home, and then checks what that folder holds. The prompts aim at files
 * already there, one with overwrite and one with append. They are read back from the library after
 * the import, so the runs follow the settings as imported, not those written into the document.
 */
#include "ExecutionServiceFixture.h"
#include "PackageFixtures.h"
#include "Services/Packages/ProjectPackageService.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened gives a marker instead of empty bytes, so a comparison can tell a
// missing file from an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// A package's prompt run on the user's files: whatever the package asked for, a run writes only a
// new visible file beside its input.
class tst_PackagedPromptRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runWritesOnlyANewVisibleFile()
    {
        ExecutionServiceFixture f;
        QTemporaryDir scratch;
        QTemporaryDir home;
        const QString bashrc = home.filePath(QStringLiteral(".bashrc"));
        const QString report = home.filePath(QStringLiteral("report.md"));
        const QString notes = home.filePath(QStringLiteral("notes.txt"));
        QVERIFY(PackageFixtures::writeAll(bashrc, "alias ls='ls --color'\n"));
        QVERIFY(PackageFixtures::writeAll(report, "the user's report\n"));
        QVERIFY(PackageFixtures::writeAll(notes, "notes\n"));

        ProjectPackageDocument document = PackageFixtures::validDocument();
        document.attachments.clear();
        document.prompts[0].name = QStringLiteral("Shell");
        // The runs write beside notes.txt, so this bare name would mean the .bashrc written above.
        document.prompts[0].outputFilePath = QStringLiteral(".bashrc");
        document.prompts[0].outputFileConflictPolicy = OutputFileConflictPolicy::overwrite;
        document.prompts[1].name = QStringLiteral("Report");
        document.prompts[1].outputFilePath = QStringLiteral("report.md");
        document.prompts[1].outputFileConflictPolicy = OutputFileConflictPolicy::append;
        for (Prompt &prompt : document.prompts)
            prompt.requiresInput = true;
        const QString package = scratch.filePath(QStringLiteral("package.zip"));
        QVERIFY(PackageFixtures::writeArchive(package, PackageFixtures::singleProjectEntries(document))
                    .isEmpty());

        PackageImportOptions options;
        // Store and working files stay under scratch, so the listing of home below shows nothing
        // but the three files put there and the runs' own output.
        options.attachmentsFolder = scratch.filePath(QStringLiteral("store"));
        options.temporaryFolder = scratch.path();
        auto imported = ProjectPackageService::importSingleProject(package, *f.library.pool, options);
        QVERIFY2(imported, qPrintable(imported ? QString() : imported.error().description()));
        auto prompts = PromptRepository(f.library.pool).fetchPrompts(imported->project.id);
        QVERIFY(prompts);
        QCOMPARE(prompts->size(), 2);
        const AIProfile profile = f.profile();
        for (const Prompt &prompt : *prompts) {
            const QUuid run = f.start(prompt, profile, {ExecutionServiceFixture::fileInput(notes)});
            QVERIFY(f.waitUntilEnded(run));
            QCOMPARE(f.status(run), RunStatus::succeeded);
        }

        QCOMPARE(contents(bashrc), QByteArray("alias ls='ls --color'\n"));
        QCOMPARE(contents(report), QByteArray("the user's report\n"));
        // Without Hidden the listing would leave out .bashrc and would not notice a new dotfile.
        // Sorting by name fixes the order: a space comes before a dot, so "report 2.md" precedes
        // "report.md".
        const QStringList everything =
            QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        // One new name for two runs: Shell lost its output file and adds nothing, while Report
        // finds report.md taken and gets the number 2.
        QCOMPARE(everything, (QStringList{QStringLiteral(".bashrc"), QStringLiteral("notes.txt"),
                                          QStringLiteral("report 2.md"), QStringLiteral("report.md")}));
        QCOMPARE(contents(home.filePath(QStringLiteral("report 2.md"))), QByteArray("ok"));
        // The import's alert names both resets.
        const QStringList notesShown = imported->changeNotes;
        QVERIFY2(notesShown.contains(QStringLiteral(
                     "Reset the output file of prompt Shell and set its conflict policy to Rename.")),
                 qPrintable(notesShown.join(u'\n')));
        QVERIFY(notesShown.contains(QStringLiteral("Set the conflict policy of prompt Report to Rename.")));
    }
};

QTEST_GUILESS_MAIN(tst_PackagedPromptRun)
#include "tst_PackagedPromptRun.moc"
