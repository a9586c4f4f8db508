/*
 * Runs OutputFileWriter against real temporary folders, in the two stages a run goes through:
 * planOutputFile turns a RunRequest into an OutputFilePlan, and writeOutput carries that plan out
 * and returns a written path or a failure. Several tests change the disk between the two stages,
 * which shows what is decided again at write time. The data-driven tests describe requests as
 * short text specs that the private helpers expand into paths and inputs. The tests share one work
 * folder, emptied after each run of a test function, and a HOME redirected from initTestCase to
 * cleanupTestCase.
 */
#include "Services/Execution/ExecutionService.h"
#include "Services/Execution/OutputFileWriter.h"
#include "Utilities/WrittenFiles.h"
#include "support/FileSizeLimitedChild.h"
#include "support/LogRecorder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrentRun>

#include <sys/stat.h>

namespace {

// A path that cannot be opened reads as "<missing>" rather than as empty bytes, so an absent file
// cannot pass for an empty one. A folder gives the same marker, which the snapshot in the planted
// links test relies on.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes missing parent folders and truncates what was there, so one helper serves both for first
// set-up and for files that appear later. It follows symbolic links like a plain open.
bool write(const QString &path, const QByteArray &bytes)
{
    // The result is not checked here because a folder that could not be made makes the open below
    // fail, and the caller sees false.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A nullopt path means the prompt has no output file, which is kept apart from a path of blanks.
// The order of the inputs is passed on unchanged, since planning picks its anchor folder from it.
RunRequest requestWith(const std::optional<QString> &outputPath, OutputFileConflictPolicy policy,
                       const QList<InputAsset> &inputs = {})
{
    RunRequest request;
    request.prompt.name = QStringLiteral("Report");
    request.prompt.outputFilePath = outputPath;
    request.prompt.outputFileConflictPolicy = policy;
    request.inputs = inputs;
    return request;
}

} // namespace

class tst_OutputFiles : public QObject {
    Q_OBJECT

private:
    // The work folder is emptied by cleanup() at the same path. The victim folder lies outside it
    // and is not emptied there, so a test that needs it in a known state has to rebuild it itself.
    QTemporaryDir m_work;
    QTemporaryDir m_home;
    QTemporaryDir m_victim;
    QByteArray m_savedHome;

    // "<w>" the work folder, "<home>" the home folder, "<tmp>" the temporary folder.
    QString expand(QString text) const
    {
        return text.replace(QStringLiteral("<w>"), m_work.path())
            .replace(QStringLiteral("<home>"), m_home.path())
            .replace(QStringLiteral("<tmp>"), QDir::tempPath());
    }

    // "file:<path>", "text:<content>", "root:<chain root path>" (a text input carrying it).
    QList<InputAsset> inputs(const QStringList &specs) const
    {
        // Builds the inputs in spec order without creating the named files. The planning rows
        // therefore get their folders from the path text alone: "<w>/in/a.txt" gives "<w>/in"
        // although nothing is there.
        QList<InputAsset> list;
        for (const QString &spec : specs) {
            InputAsset input;
            input.id = QUuid::createUuid();
            // Section 1 to the end is everything after the first colon, so a value may contain
            // colons of its own.
            const QString value = expand(spec.section(QLatin1Char(':'), 1));
            if (spec.startsWith(u"file:")) {
                input.type = InputAssetType::file;
                input.path = value;
            } else if (spec.startsWith(u"root:")) {
                input.type = InputAssetType::text;
                input.content = QStringLiteral("parent output");
                // The two leading blanks are deliberate input: the row that expects
                // "<w>/root/report.md" passes only if the chain root path is trimmed before its
                // folder is taken.
                input.metadata.insert(ExecutionService::chainedRunInputMetadataKey(),
                                      QStringLiteral("  ") + value);
            } else {
                input.type = InputAssetType::text;
                input.content = value;
            }
            list.append(input);
        }
        return list;
    }

private Q_SLOTS:
    // HOME has to point at the temporary home before the first plan is made, or the "~" rows would
    // resolve to the home folder of whoever runs the tests.
    void initTestCase()
    {
        QVERIFY(m_work.isValid() && m_home.isValid() && m_victim.isValid());
        m_savedHome = qgetenv("HOME");
        qputenv("HOME", m_home.path().toUtf8());
    }
    void cleanupTestCase() { qputenv("HOME", m_savedHome); }
    // Runs after each data row as well as after each plain test, so a row starts with an empty
    // work folder. Removal deletes symbolic links themselves and does not go into the folders they
    // point to.
    void cleanup()
    {
        QDir(m_work.path()).removeRecursively();
        QDir().mkpath(m_work.path());
    }

    void planning_data()
    {
        QTest::addColumn<QString>("outputPath"); // "<none>": no output path
        // The enum travels as an int and is cast back in the test, so the table needs no
        // registered metatype for it.
        QTest::addColumn<int>("policy");
        QTest::addColumn<QStringList>("inputSpecs");
        QTest::addColumn<QString>("defaultFolder"); // "<none>": not set
        QTest::addColumn<QStringList>("existing");  // relative to <w>; a trailing "/" makes a folder
        QTest::addColumn<QString>("expected"); // "write <path>", "append <path>", "skip <reason>", "none"

        const int skip = int(OutputFileConflictPolicy::skip);
        const int createNew = int(OutputFileConflictPolicy::createNew);
        const int overwrite = int(OutputFileConflictPolicy::overwrite);
        const int append = int(OutputFileConflictPolicy::append);
        const QStringList noInputs;
        const QStringList none;
        const QStringList inputFile{QStringLiteral("file:<w>/in/a.txt")};

        QTest::newRow("no path") << "<none>" << skip << inputFile << "<none>" << none << "none";
        // A path of white space only trims to nothing and counts as no output path, even though an
        // input file could anchor it.
        QTest::newRow("blank path") << " \n\t" << skip << inputFile << "<none>" << none << "none";
        // The blanks around the path must go first: with the leading one kept, the path would not
        // start with "/" and would be treated as relative.
        QTest::newRow("absolute, absent")
            << " <w>/out/report.md " << skip << noInputs << "<none>" << none << "write <w>/out/report.md";
        QTest::newRow("home folder") << "~/report.md" << skip << noInputs << "<none>" << none
                                     << "write <home>/report.md";
        // The first file input decides, not the first input: "text:x" is passed over, then
        // "<w>/in" wins over "<w>/other" and over the default folder.
        QTest::newRow("beside the first input file")
            << "report.md" << skip << (QStringList{"text:x", "file:<w>/in/a.txt", "file:<w>/other/b.txt"})
            << "<w>/default" << none << "write <w>/in/report.md";
        QTest::newRow("subfolders of a relative path") << "sub/dir/report.md" << skip << inputFile << "<none>"
                                                       << none << "write <w>/in/sub/dir/report.md";
        // The chain root wins although it is listed second, so it is looked for across the whole
        // list before a file input is considered.
        QTest::newRow("chain root before an input file")
            << "report.md" << skip << (QStringList{"file:<w>/in/a.txt", "root:<w>/root/first.txt"})
            << "<none>" << none << "write <w>/root/report.md";
        // A text input without a chain root offers no folder, so the default folder is the next
        // choice.
        QTest::newRow("default folder") << "report.md" << skip << QStringList{"text:x"} << "<w>/default"
                                        << none << "write <w>/default/report.md";
        QTest::newRow("default folder under ~")
            << "report.md" << skip << noInputs << "~/Outputs" << none << "write <home>/Outputs/report.md";
        // A default folder of blanks counts as not set and falls through to the temporary folder,
        // the same end as the row after it.
        QTest::newRow("blank default folder")
            << "report.md" << skip << noInputs << "  " << none << "write <tmp>/report.md";
        QTest::newRow("nothing to anchor to")
            << "report.md" << skip << noInputs << "<none>" << none << "write <tmp>/report.md";

        const QString target = QStringLiteral("<w>/out/report.md");
        const QStringList present{QStringLiteral("out/report.md")};
        QTest::newRow("exists, skip") << target << skip << noInputs << "<none>" << present
                                      << "skip Output file already exists: <w>/out/report.md";
        // The trailing "/" makes planning() create a folder named report.md. The name is taken
        // whatever holds it, so the reason reads the same as for a file.
        QTest::newRow("a folder counts as existing")
            << target << skip << noInputs << "<none>" << QStringList{"out/report.md/"}
            << "skip Output file already exists: <w>/out/report.md";
        QTest::newRow("exists, overwrite")
            << target << overwrite << noInputs << "<none>" << present << "write <w>/out/report.md";
        QTest::newRow("exists, append")
            << target << append << noInputs << "<none>" << present << "append <w>/out/report.md";
        // With nothing to append to, the plan is a write that still carries the append policy. If
        // a file turns up before the write, that policy decides what happens to it.
        QTest::newRow("absent, append")
            << target << append << noInputs << "<none>" << none << "write <w>/out/report.md";
        // The first number tried is 2, as the existing file counts as number one, and it goes
        // before the extension: "report.md" becomes "report 2.md".
        QTest::newRow("exists, new name")
            << target << createNew << noInputs << "<none>" << present << "write <w>/out/report 2.md";
        QTest::newRow("next free new name")
            << target << createNew << noInputs << "<none>" << QStringList{"out/report.md", "out/report 2.md"}
            << "write <w>/out/report 3.md";
        QTest::newRow("new name without extension") << "<w>/notes" << createNew << noInputs << "<none>"
                                                    << QStringList{"notes"} << "write <w>/notes 2";
        // The name is split at its last dot, so "data.tar.gz" becomes "data.tar" plus " 2" plus
        // ".gz".
        QTest::newRow("only the last extension") << "<w>/data.tar.gz" << createNew << noInputs << "<none>"
                                                 << QStringList{"data.tar.gz"} << "write <w>/data.tar 2.gz";
    }
    void planning()
    {
        QFETCH(QString, outputPath);
        QFETCH(int, policy);
        QFETCH(QStringList, inputSpecs);
        QFETCH(QString, defaultFolder);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);

        // Lays out what the row says exists before the plan is made, since the policy only matters
        // for a target that is already there.
        for (const QString &path : existing) {
            if (path.endsWith(u'/'))
                QVERIFY(QDir().mkpath(m_work.filePath(path)));
            else
                QVERIFY(write(m_work.filePath(path), "there"));
        }
        const RunRequest request =
            requestWith(outputPath == u"<none>" ? std::nullopt : std::optional<QString>(expand(outputPath)),
                        OutputFileConflictPolicy(policy), inputs(inputSpecs));
        const std::optional<QString> folder =
            defaultFolder == u"<none>" ? std::nullopt : std::optional<QString>(expand(defaultFolder));

        // Taken after the set-up, so only what planning itself adds would show. An "out" folder
        // made too early in a row without existing files would be a new name in this list.
        const QStringList before = QDir(m_work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        const OutputFilePlan plan = OutputFileWriter::planOutputFile(request, folder);
        // The kind and its one telling detail are joined into a single text, so a row can state
        // its whole outcome in one column.
        QString shown;
        switch (plan.kind) {
        case OutputFilePlan::Kind::write:
            shown = QStringLiteral("write ") + plan.path;
            // A write plan has to keep the prompt's policy, because writeOutput needs it when the
            // target has appeared since planning.
            QCOMPARE(plan.policy, OutputFileConflictPolicy(policy));
            break;
        case OutputFilePlan::Kind::append:
            shown = QStringLiteral("append ") + plan.path;
            break;
        case OutputFilePlan::Kind::skip:
            shown = QStringLiteral("skip ") + plan.reason;
            break;
        case OutputFilePlan::Kind::none:
            shown = QStringLiteral("none");
            break;
        }
        QCOMPARE(shown, expand(expected));
        // Planning only looks.
        QCOMPARE(QDir(m_work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
    }

    // Someone who may write into the folder a run writes its output to puts a symbolic link where
    // the output file goes, or where a folder below the input's folder is: the run's answer never
    // goes through it. "Overwrite" and "append" refuse, naming the link; "create new" takes the place
    // as taken. The link's target, and a dangling link's missing target, stay as they were.
    void plantedLinksAreNeverWrittenThrough_data()
    {
        // The link is either the output file's own place or a folder on the way to it. The two
        // cases end differently for "create new", which can number its way past a taken file name
        // but not past a linked folder.
        QTest::addColumn<QString>("outputPath"); // relative to the input file's folder <w>/in
        QTest::addColumn<QString>("link");       // relative to <w>/in
        QTest::addColumn<QString>("linkTarget"); // relative to the victim folder <v>
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("plantedAfterPlanning");
        QTest::addColumn<QString>("expected"); // "refused", or the name written in <w>/in

        const int overwrite = int(OutputFileConflictPolicy::overwrite);
        const int append = int(OutputFileConflictPolicy::append);
        const int createNew = int(OutputFileConflictPolicy::createNew);
        struct Kind {
            const char *name;
            const char *outputPath;
            const char *link;
            const char *target;
        };
        // Here the link sits exactly at the output path. The dangling one matters because a check
        // that follows links would call that path free, and a plain open for writing would then
        // create the missing target.
        for (const Kind &kind :
             {Kind{"to a file", "out.md", "out.md", "rc2"}, Kind{"dangling", "new.md", "new.md", "nothere2"},
              Kind{"to a folder", "out.md", "out.md", "folder"}}) {
            const auto row = [&](const char *policyName) -> QTestData & {
                return QTest::addRow("%s, %s", kind.name, policyName);
            };
            row("overwrite") << QString(kind.outputPath) << QString(kind.link) << QString(kind.target)
                             << overwrite << false << "refused";
            row("append") << QString(kind.outputPath) << QString(kind.link) << QString(kind.target) << append
                          << false << "refused";
            // The name expected when the link counts as taken: "new.md" gives "new 2.md" even
            // though the link's target does not exist.
            const QString numbered =
                QString::fromUtf8(kind.outputPath).replace(QStringLiteral(".md"), QStringLiteral(" 2.md"));
            row("create new") << QString(kind.outputPath) << QString(kind.link) << QString(kind.target)
                              << createNew << false << numbered;
            // In this row and the next the plan is made while the place is still free, so the link
            // can only be noticed by writeOutput.
            row("overwrite, planted after planning")
                << QString(kind.outputPath) << QString(kind.link) << QString(kind.target) << overwrite << true
                << "refused";
            row("create new, planted after planning")
                << QString(kind.outputPath) << QString(kind.link) << QString(kind.target) << createNew << true
                << numbered;
        }
        // A folder below the anchor: every policy that writes refuses, nothing is made in the
        // victim's folder.
        for (const auto &[name, policy] : {std::pair{"overwrite", overwrite}, std::pair{"append", append},
                                           std::pair{"create new", createNew}}) {
            // The victim's folder already holds an out.md, so a write that went through "sub"
            // would change or add to a file there, or number a new one beside it.
            QTest::addRow("folder below the input's folder, %s", name)
                << "sub/out.md"
                << "sub"
                << "folder" << policy << false << "refused";
            // Neither "made" nor "made/sub" exists at planning time. Both are put there before the
            // write, the inner one as a link.
            QTest::addRow("folder deeper below, %s", name) << "made/sub/out.md"
                                                           << "made/sub"
                                                           << "folder" << policy << true << "refused";
        }
    }
    void plantedLinksAreNeverWrittenThrough()
    {
        QFETCH(QString, outputPath);
        QFETCH(QString, link);
        QFETCH(QString, linkTarget);
        QFETCH(int, policy);
        QFETCH(bool, plantedAfterPlanning);
        QFETCH(QString, expected);

        const QString victim = m_victim.path();
        // cleanup() leaves the victim folder alone, so each row rebuilds it; otherwise one row's
        // damage would become the next row's starting state.
        QDir(victim).removeRecursively();
        QVERIFY(QDir().mkpath(victim + QStringLiteral("/folder")));
        QVERIFY(write(victim + QStringLiteral("/rc2"), "export PATH=/usr/bin\n"));
        QVERIFY(write(victim + QStringLiteral("/folder/out.md"), "kept"));
        const QString input = m_work.filePath(QStringLiteral("in/a.txt"));
        QVERIFY(write(input, "input"));
        const QString linkPath = m_work.filePath(QStringLiteral("in/") + link);
        // The parent is made first because "made" may not exist yet. The link is created even when
        // its target is missing, which the dangling rows need.
        const auto plant = [&] {
            QDir().mkpath(QFileInfo(linkPath).path());
            return QFile::link(victim + u'/' + linkTarget, linkPath);
        };
        // Records the path and content of each entry, hidden ones included, so an added, removed
        // or changed file alters the list. Base64 keeps the content comparable as text, and
        // sorting removes the unspecified order of the iterator.
        const auto snapshot = [&] {
            QStringList entries;
            QDirIterator it(victim, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                entries.append(path + u'=' + QString::fromUtf8(read(path).toBase64()));
            }
            entries.sort();
            return entries;
        };
        const QStringList before = snapshot();

        // The link goes in either before or after planOutputFile. The two checks of the same flag
        // must stay on either side of that call for the "planted after planning" rows to mean
        // anything.
        if (!plantedAfterPlanning)
            QVERIFY(plant());
        const RunRequest request = requestWith(outputPath, OutputFileConflictPolicy(policy),
                                               inputs({QStringLiteral("file:") + input}));
        const OutputFilePlan plan = OutputFileWriter::planOutputFile(request, std::nullopt);
        if (plantedAfterPlanning)
            QVERIFY(plant());
        LogRecorder log;
        const OutputWriteResult result = OutputFileWriter::writeOutput(QStringLiteral("answer"), plan);

        // Checked for both outcomes: the victim's files are unchanged, and the link is still a
        // link rather than having been replaced by a regular file.
        QCOMPARE(snapshot(), before);
        QVERIFY(QFileInfo(linkPath).isSymLink());
        if (expected == u"refused") {
            QCOMPARE(result.writtenPath, std::nullopt);
            QVERIFY(result.failure);
            // "<output file>: [<link> ]is a symbolic link to <target>; …"
            const QString named = (linkPath == plan.path ? linkPath + u':' : linkPath) +
                                  QStringLiteral(" is a symbolic link to ") + victim + u'/' + linkTarget +
                                  u';';
            // The link is named only when it differs from the output file. For "sub" the text has
            // "in/sub/out.md: " and later "in/sub is a symbolic link to"; for "out.md" it runs
            // straight on as "in/out.md: is a symbolic link to".
            QVERIFY2(result.failure->startsWith(plan.path + QStringLiteral(": ")) &&
                         result.failure->contains(named),
                     qPrintable(*result.failure));
            QCOMPARE(log.messages(AppLog::execution(), AppLog::Level::Error),
                     QStringList{QStringLiteral("Output file could not be written: ") + *result.failure});
        } else {
            const QString written = m_work.filePath(QStringLiteral("in/") + expected);
            QCOMPARE(result, (OutputWriteResult{written, std::nullopt}));
            QCOMPARE(read(written), QByteArray("answer"));
        }
    }

    // A link in the folder the user chose, or above it, is the user's own way there.
    void linksTheUserChoseAreFollowed()
    {
        // The input file lies in "chosen", itself a link, so that folder is the anchor and just
        // the parts below it are subject to the link check.
        QVERIFY(QDir().mkpath(m_victim.filePath(QStringLiteral("real"))));
        const QString chosen = m_work.filePath(QStringLiteral("chosen"));
        QVERIFY(QFile::link(m_victim.filePath(QStringLiteral("real")), chosen));
        const QString input = chosen + QStringLiteral("/a.txt");
        QVERIFY(write(input, "input"));
        // The order matters. Skip finds no file and writes "answer"; append then finds it and adds
        // a second "answer". The other way round, skip would write nothing and the content would
        // be a single "answer".
        for (const OutputFileConflictPolicy policy :
             {OutputFileConflictPolicy::skip, OutputFileConflictPolicy::append}) {
            const OutputFilePlan plan = OutputFileWriter::planOutputFile(
                requestWith(QStringLiteral("sub/out.md"), policy, inputs({QStringLiteral("file:") + input})),
                std::nullopt);
            QCOMPARE(OutputFileWriter::writeOutput(QStringLiteral("answer"), plan).failure, std::nullopt);
        }
        // An absolute path has no input folder to anchor it, yet a link in the middle of it is
        // followed in the same way.
        const OutputFilePlan absolute = OutputFileWriter::planOutputFile(
            requestWith(chosen + QStringLiteral("/sub/full.md"), OutputFileConflictPolicy::overwrite),
            std::nullopt);
        QCOMPARE(OutputFileWriter::writeOutput(QStringLiteral("whole"), absolute).failure, std::nullopt);
        QCOMPARE(read(m_victim.filePath(QStringLiteral("real/sub/out.md"))), QByteArray("answeranswer"));
        QCOMPARE(read(m_victim.filePath(QStringLiteral("real/sub/full.md"))), QByteArray("whole"));
    }

    // A named pipe where an appended file was: the run is not held, and nothing is written.
    void appendRefusesWhatIsNotAFile()
    {
        // Opening a pipe for writing normally blocks until a reader arrives, and none does here,
        // so an append that simply opened the path would hang the test. The plan is built by hand
        // to leave the decision to the write stage.
        const QString path = m_work.filePath(QStringLiteral("pipe.log"));
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        LogRecorder log;
        const OutputWriteResult result =
            OutputFileWriter::writeOutput(QStringLiteral("x"), OutputFilePlan::append(path));
        QCOMPARE(result.writtenPath, std::nullopt);
        QCOMPARE(result.failure, std::optional<QString>(path + QStringLiteral(": is not a regular file")));
    }

    // A replaced output file keeps its permissions.
    void overwriteKeepsThePermissions()
    {
        const QString path = m_work.filePath(QStringLiteral("shared.md"));
        QVERIFY(write(path, "old"));
        const QByteArray encoded = QFile::encodeName(path);
        // The mode is set explicitly so that it does not depend on the umask of the test process,
        // which would otherwise decide the mode of a newly created file.
        QCOMPARE(::chmod(encoded.constData(), 0640), 0);
        QCOMPARE(OutputFileWriter::writeOutput(
                     QStringLiteral("new"), OutputFilePlan::write(path, OutputFileConflictPolicy::overwrite))
                     .writtenPath,
                 std::optional<QString>(path));
        QCOMPARE(read(path), QByteArray("new"));
        struct stat info {};
        QCOMPARE(::stat(encoded.constData(), &info), 0);
        // The mask drops the file type bits from st_mode and keeps the permission bits along with
        // set-user-ID, set-group-ID and sticky.
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
    }

    // On a file system without birth times, the folders a run makes stay the application's own
    // while its output files are written, replaced and appended in them.
    void outputFoldersStayOwnWithoutBirthTimes()
    {
        // This switch is static and so outlives the test. The guard turns it off even when a
        // failed QVERIFY returns early, which keeps it from reaching later tests.
        WrittenFiles::setBirthTimesIgnored(true);
        const auto restore = qScopeGuard([] { WrittenFiles::setBirthTimesIgnored(false); });
        const QString input = m_work.filePath(QStringLiteral("in/a.txt"));
        QVERIFY(write(input, "input"));
        // Skip has to come first, while out.md is absent, or it would report no written path. It
        // makes the folders and the file, "create new" adds "out 2.md", and the last two policies
        // work on the existing out.md.
        for (const OutputFileConflictPolicy policy :
             {OutputFileConflictPolicy::skip, OutputFileConflictPolicy::createNew,
              OutputFileConflictPolicy::overwrite, OutputFileConflictPolicy::append}) {
            const OutputFilePlan plan =
                OutputFileWriter::planOutputFile(requestWith(QStringLiteral("made/deeper/out.md"), policy,
                                                             inputs({QStringLiteral("file:") + input})),
                                                 std::nullopt);
            QVERIFY(OutputFileWriter::writeOutput(QStringLiteral("answer"), plan).writtenPath);
        }
        // Both levels the writer had to make count as its own. The "in" folder does not, since the
        // test's write() helper made it.
        QVERIFY(WrittenFiles::isOwnWrite(m_work.filePath(QStringLiteral("in/made"))));
        QVERIFY(WrittenFiles::isOwnWrite(m_work.filePath(QStringLiteral("in/made/deeper"))));
        QVERIFY(!WrittenFiles::isOwnWrite(m_work.filePath(QStringLiteral("in"))));
    }

    // Fills the numbers 2 to 10000, so the expected name also shows that the search stops there:
    // with 10001 tried, "notes 10001.txt" would be free and would win.
    void newNameFallsBackToTheTimeWhenAllNumbersAreTaken()
    {
        const QString target = m_work.filePath(QStringLiteral("notes.txt"));
        QVERIFY(write(target, "0"));
        for (int n = 2; n <= 10000; ++n)
            QVERIFY(write(m_work.filePath(QStringLiteral("notes %1.txt").arg(n)), QByteArray()));
        // The time is passed in, which makes the fallback name predictable. Its parts are padded
        // to two digits, so 8:30:05 becomes "083005".
        const QDateTime now(QDate(2026, 4, 25), QTime(8, 30, 5), Qt::LocalTime);
        QCOMPARE(OutputFileWriter::uniqueOutputURL(target, now),
                 m_work.filePath(QStringLiteral("notes 20260425-083005.txt")));
    }

    void writing()
    {
        // The folders "a" and "b" do not exist, so the write has to make them. The accented letter
        // is one character but two bytes, C3 A9, in the file, which pins the encoding to UTF-8.
        const QString nested = m_work.filePath(QStringLiteral("a/b/c.txt"));
        QCOMPARE(OutputFileWriter::writeOutput(QStringLiteral("héllo"),
                                               OutputFilePlan::write(nested, OutputFileConflictPolicy::skip)),
                 (OutputWriteResult{nested, std::nullopt}));
        QCOMPARE(read(nested), QByteArray("h\xc3\xa9llo"));

        // The new text is shorter than the old one, so a write that did not drop the old content
        // would leave its tail behind.
        const QString replaced = m_work.filePath(QStringLiteral("replaced.txt"));
        QVERIFY(write(replaced, "a much longer old content"));
        QCOMPARE(
            OutputFileWriter::writeOutput(
                QStringLiteral("new"), OutputFilePlan::write(replaced, OutputFileConflictPolicy::overwrite))
                .writtenPath,
            std::optional<QString>(replaced));
        QCOMPARE(read(replaced), QByteArray("new"));

        // The first append has to create both the folder and the file. The second adds its text
        // directly, with no separator or line break between them.
        const QString appended = m_work.filePath(QStringLiteral("log/appended.txt"));
        QCOMPARE(OutputFileWriter::writeOutput(QStringLiteral("one"), OutputFilePlan::append(appended))
                     .writtenPath,
                 std::optional<QString>(appended));
        QCOMPARE(OutputFileWriter::writeOutput(QStringLiteral("two"), OutputFilePlan::append(appended))
                     .writtenPath,
                 std::optional<QString>(appended));
        QCOMPARE(read(appended), QByteArray("onetwo"));

        // Skip and none return an empty result, with neither a path nor a failure, so a caller
        // does not take a deliberate skip for an error.
        const QStringList before = QDir(m_work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        QCOMPARE(
            OutputFileWriter::writeOutput(QStringLiteral("x"), OutputFilePlan::skip(QStringLiteral("why"))),
            OutputWriteResult());
        QCOMPARE(OutputFileWriter::writeOutput(QStringLiteral("x"), OutputFilePlan::none()),
                 OutputWriteResult());
        QCOMPARE(QDir(m_work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
        // No temporary files are left beside the written ones.
        QCOMPARE(QDir(m_work.filePath(QStringLiteral("a/b"))).entryList(QDir::Hidden | QDir::Files),
                 QStringList{QStringLiteral("c.txt")});
    }

    // A disk that fills up while an output file is overwritten or appended to: the run gets the
    // error, and the earlier file stays as it was (an append's first bytes are cut off again), with
    // no temporary file beside it.
    void fullDiskKeepsTheEarlierFile_data()
    {
        QTest::addColumn<bool>("append");
        QTest::newRow("overwrite") << false;
        QTest::newRow("append") << true;
    }
    void fullDiskKeepsTheEarlierFile()
    {
        QFETCH(bool, append);
        const QString folder = m_work.filePath(QStringLiteral("full"));
        const QString path = folder + QStringLiteral("/report.md");
        QVERIFY(write(path, "earlier report"));
        // The limit is set inside the child's callback, so the test process and its later tests
        // keep writing without one. The 14 bytes of the earlier report fit under it and the 4096
        // new ones do not.
        const QString outcome = inChildProcess([&] {
            limitFileSizes(64);
            const OutputWriteResult result = OutputFileWriter::writeOutput(
                QString(4096, QLatin1Char('n')),
                append ? OutputFilePlan::append(path)
                       : OutputFilePlan::write(path, OutputFileConflictPolicy::overwrite));
            // The child hands back just a text. Anything other than a failure without a written
            // path becomes "<written>", which cannot start with the file's path and so fails the
            // check below.
            return result.failure && !result.writtenPath ? *result.failure : QStringLiteral("<written>");
        });
        QVERIFY2(outcome.startsWith(path + QStringLiteral(": ")), qPrintable(outcome));
        QCOMPARE(read(path), QByteArray("earlier report"));
        // Hidden files are listed too, so a temporary file with a leading dot would be found.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"report.md"});
    }

    void failuresAreReportedNotThrown_data()
    {
        QTest::addColumn<bool>("append");
        QTest::newRow("write") << false;
        QTest::newRow("append") << true;
    }
    void failuresAreReportedNotThrown()
    {
        QFETCH(bool, append);
        // A regular file where a folder should be: the folder cannot be made, the write fails.
        QVERIFY(write(m_work.filePath(QStringLiteral("blocker")), "file"));
        // The blocker is two levels above the file, so the failure comes from making the folder
        // and not from opening the file. The message still starts with the output path the caller
        // asked for.
        const QString path = m_work.filePath(QStringLiteral("blocker/sub/out.txt"));
        LogRecorder log;
        const OutputWriteResult result = OutputFileWriter::writeOutput(
            QStringLiteral("text"), append ? OutputFilePlan::append(path)
                                           : OutputFilePlan::write(path, OutputFileConflictPolicy::skip));
        QCOMPARE(result.writtenPath, std::nullopt);
        QVERIFY(result.failure);
        QVERIFY2(result.failure->startsWith(path + QStringLiteral(": ")), qPrintable(*result.failure));
        // Comparing the whole list also shows that the failure is logged once, with the same text
        // the result carries.
        QCOMPARE(log.messages(AppLog::execution(), AppLog::Level::Error),
                 QStringList{QStringLiteral("Output file could not be written: ") + *result.failure});
    }

    // A plan made while the target was absent claims it at write time without replacing: what
    // appeared there since is never overwritten, and the prompt's policy decides.
    void fileThatAppearedAfterPlanning_data()
    {
        // These three policies end differently for the same late file. Overwrite is left out, as
        // replacing the target is what it is for.
        QTest::addColumn<int>("policy");
        QTest::addColumn<QString>("writtenName"); // "" when nothing is written
        QTest::addColumn<QByteArray>("targetAfter");
        QTest::newRow("skip writes nothing")
            << int(OutputFileConflictPolicy::skip) << "" << QByteArray("theirs");
        QTest::newRow("new name takes the next free one")
            << int(OutputFileConflictPolicy::createNew) << "report 2.md" << QByteArray("theirs");
        QTest::newRow("append adds to it")
            << int(OutputFileConflictPolicy::append) << "report.md" << QByteArray("theirsmine");
    }
    void fileThatAppearedAfterPlanning()
    {
        QFETCH(int, policy);
        QFETCH(QString, writtenName);
        QFETCH(QByteArray, targetAfter);
        const QString target = m_work.filePath(QStringLiteral("report.md"));
        const RunRequest request = requestWith(target, OutputFileConflictPolicy(policy));
        const OutputFilePlan plan = OutputFileWriter::planOutputFile(request, std::nullopt);
        // With the target absent, the three policies give the same kind of plan, a write to the
        // plain name. They differ only in the policy the plan carries, which takes effect once
        // "theirs" is there.
        QCOMPARE(plan, OutputFilePlan::write(target, OutputFileConflictPolicy(policy)));

        QVERIFY(write(target, "theirs"));
        LogRecorder log;
        const OutputWriteResult result = OutputFileWriter::writeOutput(QStringLiteral("mine"), plan);
        // Finding the target taken is not a failure, even under skip. There it shows as a missing
        // written path and an error line in the log.
        QCOMPARE(result.failure, std::nullopt);
        QCOMPARE(read(target), targetAfter);
        if (writtenName.isEmpty()) {
            QCOMPARE(result.writtenPath, std::nullopt);
            QCOMPARE(log.messages(AppLog::execution(), AppLog::Level::Error),
                     QStringList{QStringLiteral("Output file already exists: ") + target});
        } else {
            QCOMPARE(result.writtenPath, std::optional<QString>(m_work.filePath(writtenName)));
            // When the written name is the target itself, its content was already compared with
            // targetAfter, so only a new file is read here.
            if (writtenName != u"report.md")
                QCOMPARE(read(m_work.filePath(writtenName)), QByteArray("mine"));
        }
    }

    // Numbering goes on from the original name and not from the planned one: with "report 2.md"
    // taken at write time, the result is "report 3.md" and not "report 2 2.md".
    void newNamePlanClaimsTheNextNumberWhenItsNameWasTaken()
    {
        const QString target = m_work.filePath(QStringLiteral("report.md"));
        QVERIFY(write(target, "first"));
        const OutputFilePlan plan = OutputFileWriter::planOutputFile(
            requestWith(target, OutputFileConflictPolicy::createNew), std::nullopt);
        QCOMPARE(plan.path, m_work.filePath(QStringLiteral("report 2.md")));
        QVERIFY(write(plan.path, "second"));
        QCOMPARE(OutputFileWriter::writeOutput(QStringLiteral("third"), plan).writtenPath,
                 std::optional<QString>(m_work.filePath(QStringLiteral("report 3.md"))));
        QCOMPARE(read(m_work.filePath(QStringLiteral("report 2.md"))), QByteArray("second"));
        QCOMPARE(read(m_work.filePath(QStringLiteral("report 3.md"))), QByteArray("third"));
    }

    void textThatIsNotUTF8WritesNothing()
    {
        const QString path = m_work.filePath(QStringLiteral("kept.txt"));
        QVERIFY(write(path, "before"));
        // A lone high surrogate has no UTF-8 form, and an ordinary conversion would quietly put a
        // replacement character in its place. The write is expected to fail instead of saving
        // altered text.
        const QString broken = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        LogRecorder log;
        // Both ways of touching an existing file are tried on the same one, so its content at the
        // end shows that neither truncated it nor added the valid "a" before the broken part.
        for (const OutputFilePlan &plan :
             {OutputFilePlan::append(path),
              OutputFilePlan::write(path, OutputFileConflictPolicy::overwrite)}) {
            const OutputWriteResult result = OutputFileWriter::writeOutput(broken, plan);
            QCOMPARE(result.writtenPath, std::nullopt);
            QVERIFY(result.failure && result.failure->startsWith(path + QStringLiteral(": ")));
        }
        QCOMPARE(read(path), QByteArray("before"));
        QCOMPARE(log.messages(AppLog::execution(), AppLog::Level::Error).size(), 2);
    }

    // The file does not exist at the start, so the first appends also compete to create it. With
    // at most 8 threads for 64 pieces, writes overlap while others wait in the queue.
    void concurrentAppendsKeepEveryPieceWhole()
    {
        const QString path = m_work.filePath(QStringLiteral("shared.log"));
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        constexpr int pieces = 64;
        // Large pieces, so that a write split by the kernel would show.
        const auto piece = [](int n) {
            // A piece is one letter repeated 262144 times and a line break. Letters recur after 26
            // pieces (0 and 26 are both "a"), so the check below looks for whole lines and not for
            // a particular order.
            return QString(QLatin1Char('a' + n % 26)).repeated(256 * 1024) + u'\n';
        };
        QList<QFuture<OutputWriteResult>> writes;
        // The text is built in the capture, on the test's own thread, so each task owns its piece
        // and does not depend on the loop variable.
        for (int n = 0; n < pieces; ++n)
            writes.append(QtConcurrent::run(
                &pool, [path, text = piece(n)] { return OutputFileWriter::appendOutput(text, path); }));
        // result() waits for its task, so the file is read only once the appends are done.
        for (QFuture<OutputWriteResult> &future : writes)
            QCOMPARE(future.result().writtenPath, std::optional<QString>(path));
        const QList<QByteArray> lines = read(path).split('\n');
        // Each piece ends in a line break, so splitting leaves one empty part after the last: 64
        // pieces give 65 parts, and the loop below stops before that one.
        QCOMPARE(lines.size(), pieces + 1);
        for (int n = 0; n < pieces; ++n) {
            const QByteArray &line = lines.at(n);
            // The length is compared first, since front() needs a line that is not empty. A line
            // of full length made of a single letter cannot contain bytes from a piece with
            // another letter.
            QCOMPARE(line.size(), 256 * 1024);
            QCOMPARE(line.count(line.front()), line.size());
        }
    }
};

// The guiless form starts a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_OutputFiles)
#include "tst_OutputFiles.moc"
