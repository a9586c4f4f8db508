/*
 * Runs the real scripts/setup against a scratch project with stubbed package tools, then checks
 * its exit code, its output, the recorded calls and the stamp left in node_modules. A test sets
 * the fields of a FakeMachine and runs it. The run turns those fields into bash stubs in bin/,
 * puts that folder ahead of links to the real tools on the PATH, and starts the script. Each stub
 * appends its arguments to a file that the test reads back afterwards, so fields must be set
 * before the run and calls read after it. The last test leaves the stubs out and runs the real
 * cmake on a damaged source file.
 */
#include "Backends/ScriptFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// scripts/setup on a machine of its own making: dpkg-query, apt-get, sudo and npm are stand-ins that
// record their arguments, every other tool is the real one, and the project folder is a scratch copy
// holding only the lock file. So the fresh-machine paths (packages missing, no node_modules, no sudo)
// run here without installing anything.

namespace {

// The script and the cmake module under test come from here; what they work on lies in scratch
// folders.
const QString projectDir = QStringLiteral(VC_SOURCE_DIR);
// These are left out of the linked real tools, so a stub that is not written is truly absent from
// the PATH and the machine's own sudo or npm cannot step in.
const QStringList stubbedTools = {QStringLiteral("dpkg-query"), QStringLiteral("apt-get"),
                                  QStringLiteral("sudo"), QStringLiteral("npm")};
// Compared with a whole recorded line, so a changed flag or a different order of flags fails the
// tests.
const QString npmCi = QStringLiteral("ci --ignore-scripts --no-audit --no-fund");
// Lies inside node_modules, so anything that clears that folder removes the stamp with it.
const QString stampName = QStringLiteral("node_modules/.vellumcraft-lock-sha256");

// The arguments as the apt-get stub records them, without the tool's name. Packages are separated
// by single spaces, and their order counts because whole lines are compared.
QString aptInstall(const QString &packages)
{
    return QStringLiteral("install -y -q --no-install-recommends ") + packages;
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

struct SetupRun {
    // Stays -1 when the script does not start, runs too long or crashes. Tests ask for 0 or for
    // more than 0, so -1 passes neither.
    int exitCode = -1;
    // Empty lines are dropped, so a line count covers lines with text.
    QStringList lines; // standard output and error, in order
};

// One machine: stand-in tools in bin/, their calls in calls/<tool> (one line of arguments per call),
// the project in project/.
class FakeMachine {
public:
    // Packages dpkg-query has never heard of: it prints nothing for them and exits 1.
    QStringList unknown;
    // A fresh machine: dpkg-query has heard of none of the packages.
    bool knowsNoPackage = false;
    // Packages dpkg-query knows but are not installed ("un").
    QStringList notInstalled;
    // Provides fields of installed packages.
    QMap<QString, QString> provides;
    // How many apt-get install calls fail before one succeeds. With 1, the first install exits
    // with 100 and the second goes through.
    int failingInstalls = 0;
    bool updateFails = false;
    // When false, no bin/sudo is written, and the lookup finds none elsewhere on the PATH.
    bool hasSudo = true;
    bool hasNpm = true;
    // Without npm at first, an apt-get install that names npm puts it on the PATH.
    bool aptInstallsNpm = false;
    // The stub fails after it has removed node_modules, so a stamp from an earlier fetch is gone
    // as well.
    bool npmFails = false;
    // Reaches the script through VC_SETUP_UID; the process itself still runs as the user who runs
    // the tests.
    int uid = 0;

    // Writes no node_modules, so a machine left as it is needs a fetch.
    FakeMachine() { m_folder.writeFile(QStringLiteral("project/package-lock.json"), lockFile()); }

    // Static, so that tests can work out the expected stamp without a machine.
    static QByteArray lockFile() { return "{ \"lockfileVersion\": 3 }\n"; }
    QString projectPath(const QString &name) const
    {
        return m_folder.filePath(QLatin1String("project/") + name);
    }
    // Lets a test plant files such as node_modules or a stamp before the run, and read them after
    // it.
    ScriptFolder &folder() { return m_folder; }

    // Writes the stubs from the fields as they are now, runs the script to its end and returns its
    // result. The stubs append to their call files, so a second run on one machine could mix its
    // calls with the first; each test here uses a new machine for one run.
    SetupRun run(const QString &realTools)
    {
        writeStubs();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Replaces the whole PATH instead of extending it. The stubs come first, and the system's
        // own folders are reachable only through the links in realTools.
        environment.insert(QStringLiteral("PATH"),
                           m_folder.filePath(QStringLiteral("bin")) + u':' + realTools);
        environment.insert(QStringLiteral("VC_SETUP_ROOT"), m_folder.filePath(QStringLiteral("project")));
        environment.insert(QStringLiteral("VC_SETUP_UID"), QString::number(uid));
        QProcess process;
        process.setProcessEnvironment(environment);
        // One channel keeps the stubs' error lines and the script's own messages in the order they
        // were written, which the tests on the last line rely on.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(projectDir + QStringLiteral("/scripts/setup"), {});
        SetupRun result;
        // Gives the script 30 seconds. On failure the result keeps its -1 and has no lines, and
        // destroying the QProcess kills a script that is still running.
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
            return result;
        result.exitCode = process.exitCode();
        result.lines = QString::fromUtf8(process.readAll()).split(u'\n', Qt::SkipEmptyParts);
        return result;
    }

    // One entry per call, in call order. The arguments were joined with spaces, so the borders
    // between them are lost, and a call without arguments leaves an empty line that is dropped
    // here.
    QStringList calls(const QString &tool) const
    {
        return QString::fromUtf8(m_folder.read(QLatin1String("calls/") + tool))
            .split(u'\n', Qt::SkipEmptyParts);
    }

private:
    static QString words(const QStringList &list) { return list.join(u' '); }

    // Turns the fields into scripts. Values are pasted into the bash text unescaped, so package
    // names and Provides texts must not hold quotes that would end the bash strings.
    void writeStubs()
    {
        // Must exist before a stub runs: the >> in each stub creates the file but not its folder.
        const QString calls = m_folder.makeFolder(QStringLiteral("calls"));
        // The head of each stub. Its %1 and %2 are filled in before the body is appended, so the
        // body can number its own placeholders from %1 again.
        const QString record = QStringLiteral("#!/bin/bash\nprintf '%s\\n' \"$*\" >>'%1/%2'\n");
        // Entries of a bash associative array, for example [nodejs]='nodejs-doc, npm'. The
        // dpkg-query stub looks names up there, and matches the other lists with a space on both
        // sides, so that npm does not match a longer name containing it. An unknown package sets
        // the exit status to 1, but the remaining packages are still answered.
        QString knownProvides;
        for (auto it = provides.cbegin(); it != provides.cend(); ++it)
            knownProvides += QStringLiteral("[%1]='%2' ").arg(it.key(), it.value());

        // Fills in the fields of the format it is given, as dpkg-query -W does.
        m_folder.writeFile(QStringLiteral("bin/dpkg-query"),
                           (record.arg(calls, QStringLiteral("dpkg-query")) +
                            QStringLiteral(R"(
unknown=" %1 "
not_installed=" %2 "
declare -A provides=(%3)
knows_none=%4
format='${Package}\n'
packages=()
while [ $# -gt 0 ]; do
  case $1 in
    -f|--showformat) format=$2; shift ;;
    -f=*|--showformat=*) format=${1#*=} ;;
    -*) ;;
    *) packages+=("$1") ;;
  esac
  shift
done
status=0
for p in "${packages[@]}"; do
  if $knows_none || [[ $unknown == *" $p "* ]]; then
    echo "dpkg-query: no packages found matching $p" >&2
    status=1
    continue
  fi
  abbrev='ii '
  [[ $not_installed == *" $p "* ]] && abbrev='un '
  line=${format//'${db:Status-Abbrev}'/$abbrev}
  line=${line//'${Package}'/$p}
  line=${line//'${Provides}'/${provides[$p]-}}
  printf '%b' "$line"
done
exit $status
)")
                                .arg(words(unknown), words(notInstalled), knownProvides,
                                     knowsNoPackage ? QStringLiteral("true") : QStringLiteral("false")))
                               .toUtf8(),
                           0755);

        // The count lives in a file because each apt-get call is a new process. Starting from 2,
        // the first install writes 1 and fails, the second writes 0 and fails, and a third would
        // succeed. A failing install exits before the step that copies state/npm to bin/npm, so
        // npm appears only with an install that succeeds.
        m_folder.writeFile(QStringLiteral("state/failing-installs"), QByteArray::number(failingInstalls));
        m_folder.writeFile(QStringLiteral("bin/apt-get"),
                           (record.arg(calls, QStringLiteral("apt-get")) +
                            QStringLiteral(R"(
state='%1'
case $1 in
  install)
    left=$(cat "$state")
    if [ "$left" -gt 0 ]; then
      echo $((left - 1)) >"$state"
      echo "E: Unable to locate package" >&2
      exit 100
    fi
    if [[ " $* " == *" npm "* ]] && [ -f '%3' ]; then
      cp '%3' '%4'
    fi ;;
  update)
    if %2; then
      echo "E: Failed to fetch" >&2
      exit 100
    fi ;;
esac
)")
                                .arg(m_folder.filePath(QStringLiteral("state/failing-installs")),
                                     updateFails ? QStringLiteral("true") : QStringLiteral("false"),
                                     m_folder.filePath(QStringLiteral("state/npm")),
                                     m_folder.filePath(QStringLiteral("bin/npm"))))
                               .toUtf8(),
                           0755);

        // Records the call, then runs the command it was given. The command is looked up on the
        // same PATH, so "sudo apt-get install" shows up in the calls of both sudo and apt-get.
        if (hasSudo)
            m_folder.writeFile(
                QStringLiteral("bin/sudo"),
                (record.arg(calls, QStringLiteral("sudo")) + QStringLiteral("exec \"$@\"\n")).toUtf8(), 0755);

        // Like the real one, npm ci starts from an empty node_modules.
        if (hasNpm || aptInstallsNpm)
            m_folder.writeFile(hasNpm ? QStringLiteral("bin/npm") : QStringLiteral("state/npm"),
                               (record.arg(calls, QStringLiteral("npm")) +
                                QStringLiteral(R"(
[ "$1" = ci ] || exit 0
rm -rf node_modules
if %1; then
  echo "npm error network request failed" >&2
  exit 1
fi
mkdir -p node_modules/@commapp/sqlcipher-amalgamation/src
)")
                                    .arg(npmFails ? QStringLiteral("true") : QStringLiteral("false")))
                                   .toUtf8(),
                               0755);
    }

    // Holds bin/, calls/, state/ and project/. The stubs contain absolute paths into it.
    ScriptFolder m_folder;
};

} // namespace

// The tests are table driven where several machines share one check: a slot with the suffix _data
// supplies the rows for the slot of the same name.
class tst_SetupScript : public QObject {
    Q_OBJECT

private:
    // Every tool on this machine's PATH except the stubbed ones, as links in one folder.
    QTemporaryDir m_realTools;

    SetupRun run(FakeMachine &machine) { return machine.run(m_realTools.path()); }

private Q_SLOTS:
    // Qt Test runs this once before the tests, and skips them all if it fails. It builds the link
    // folder that each machine shares.
    void initTestCase()
    {
        QVERIFY(m_realTools.isValid());
        const QStringList path = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
        // Folders are taken in PATH order and a name that is already linked is kept, so the first
        // match wins, as in a shell's own lookup.
        for (const QString &folder : path) {
            QDirIterator entries(folder, QDir::Files | QDir::Executable);
            while (entries.hasNext()) {
                const QFileInfo tool(entries.next());
                const QString link = m_realTools.filePath(tool.fileName());
                if (!stubbedTools.contains(tool.fileName()) && !QFileInfo::exists(link))
                    QFile::link(tool.absoluteFilePath(), link);
            }
        }
        // Checks that the linking worked at all. The stubs depend on these links too, for cat, cp,
        // rm and mkdir.
        QVERIFY(QFileInfo::exists(m_realTools.filePath(QStringLiteral("bash"))));
    }

    void installsExactlyTheMissingPackages_data()
    {
        QTest::addColumn<int>("uid");
        QTest::addColumn<QStringList>("unknown");
        QTest::addColumn<QStringList>("notInstalled");
        QTest::addColumn<int>("failingInstalls");
        QTest::addColumn<QStringList>("sudoCalls");
        QTest::addColumn<QStringList>("aptCalls");

        // Named in the reverse of the order expected below: the order on the apt-get line comes
        // from the script, not from this list.
        const QStringList twoMissing = {QStringLiteral("strace"), QStringLiteral("libzip-dev")};
        const QString install = aptInstall(QStringLiteral("libzip-dev strace"));
        QTest::newRow("root: apt-get itself")
            << 0 << twoMissing << QStringList() << 0 << QStringList() << QStringList{install};
        // sudo records the line with "apt-get " in front; the apt-get stub it then runs records
        // the same call without it.
        QTest::newRow("user: through sudo")
            << 1000 << twoMissing << QStringList() << 0 << QStringList{QStringLiteral("apt-get ") + install}
            << QStringList{install};
        // The npm stub is still on the PATH here, so the fetch works although dpkg-query reports
        // the package as not installed.
        QTest::newRow("known but not installed")
            << 0 << QStringList() << QStringList{QStringLiteral("nodejs"), QStringLiteral("npm")} << 0
            << QStringList() << QStringList{aptInstall(QStringLiteral("nodejs npm"))};
        // The counter of 1 makes the first install fail and the one after the update succeed,
        // hence the same install line twice.
        QTest::newRow("stale package lists: update, then once more")
            << 0 << twoMissing << QStringList() << 1 << QStringList()
            << QStringList{install, QStringLiteral("update -q"), install};
        // An ordinary user on purpose: with nothing to install, sudo must not be called either.
        QTest::newRow("nothing missing")
            << 1000 << QStringList() << QStringList() << 0 << QStringList() << QStringList();
    }
    void installsExactlyTheMissingPackages()
    {
        QFETCH(int, uid);
        QFETCH(QStringList, unknown);
        QFETCH(QStringList, notInstalled);
        QFETCH(int, failingInstalls);
        QFETCH(QStringList, sudoCalls);
        QFETCH(QStringList, aptCalls);

        FakeMachine machine;
        machine.uid = uid;
        machine.unknown = unknown;
        machine.notInstalled = notInstalled;
        machine.failingInstalls = failingInstalls;
        const SetupRun result = run(machine);

        // On failure this prints what the script and the stubs wrote, which is otherwise lost with
        // the machine.
        QVERIFY2(result.exitCode == 0, qPrintable(result.lines.join(u'\n')));
        QCOMPARE(machine.calls(QStringLiteral("sudo")), sudoCalls);
        QCOMPARE(machine.calls(QStringLiteral("apt-get")), aptCalls);
        // A new machine has no node_modules, so every row ends in exactly one fetch.
        QCOMPARE(machine.calls(QStringLiteral("npm")), QStringList{npmCi});
    }

    // NodeSource's nodejs provides npm and conflicts with Debian's: asking apt for npm would fail.
    void npmProvidedByNodejsCountsAsInstalled()
    {
        FakeMachine machine;
        machine.notInstalled = {QStringLiteral("npm")};
        // The wanted name comes last and carries a version, so the script has to find npm within a
        // comma-separated list and cannot compare the whole field.
        machine.provides.insert(QStringLiteral("nodejs"),
                                QStringLiteral("nodejs-dev, nodejs-doc, npm (= 10.9.0)"));
        const SetupRun result = run(machine);

        QVERIFY2(result.exitCode == 0, qPrintable(result.lines.join(u'\n')));
        // An empty list also rules out an apt-get update.
        QCOMPARE(machine.calls(QStringLiteral("apt-get")), QStringList());
    }

    // A fresh Debian container: root, no sudo, none of the packages, no npm and no package lists.
    // Everything the script asked dpkg-query about is installed in one apt-get call, after one
    // update; npm then comes from those packages and fetches the sources.
    void freshMachineAsRootInstallsEverything()
    {
        FakeMachine machine;
        machine.uid = 0;
        machine.hasSudo = false;
        // Every package asked about is missing, so the query line doubles as the full list of
        // packages to expect in the install.
        machine.knowsNoPackage = true;
        machine.hasNpm = false;
        machine.aptInstallsNpm = true;
        // The first install fails without bringing npm; the second one puts it on the PATH. The
        // script must therefore look for npm after installing.
        machine.failingInstalls = 1;
        const SetupRun result = run(machine);

        QVERIFY2(result.exitCode == 0, qPrintable(result.lines.join(u'\n')));
        const QStringList queries = machine.calls(QStringLiteral("dpkg-query"));
        // With more than one query, the first line would not hold the complete package list.
        QCOMPARE(queries.size(), 1);
        // "-W -f=<format> <package>...": the format holds no space.
        const QStringList asked = queries.first().split(u' ').mid(2);
        QVERIFY(asked.contains(QStringLiteral("npm")));
        QVERIFY(asked.contains(QStringLiteral("qt6-base-dev")));
        const QString install = aptInstall(asked.join(u' '));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(machine.calls(QStringLiteral("apt-get")),
                 (QStringList{install, QStringLiteral("update -q"), install}));
        QCOMPARE(machine.calls(QStringLiteral("sudo")), QStringList());
        QCOMPARE(machine.calls(QStringLiteral("npm")), QStringList{npmCi});
        // The stub empties node_modules, so a stamp found here was written after npm ci had
        // finished.
        QCOMPARE(machine.folder().read(QLatin1String("project/") + stampName),
                 sha256Hex(FakeMachine::lockFile()) + '\n');
    }

    // With packages missing and no way to become root, the script must stop with one line that can
    // be followed by hand, before it touches apt-get or npm.
    void withoutRootOrSudoSaysWhatToRunAsRoot()
    {
        FakeMachine machine;
        machine.uid = 1000;
        machine.hasSudo = false;
        machine.unknown = {QStringLiteral("strace"), QStringLiteral("libzip-dev")};
        const SetupRun result = run(machine);

        QVERIFY(result.exitCode > 0);
        // The channels are merged and the dpkg-query stub prints an error for each of the two
        // unknown packages, so a single line also means that the script keeps those errors to
        // itself.
        QCOMPARE(result.lines.size(), 1);
        QVERIFY2(result.lines.first().contains(QLatin1String("missing Debian packages: libzip-dev strace")),
                 qPrintable(result.lines.first()));
        QVERIFY2(result.lines.first().endsWith(QLatin1String("as root, run: apt-get update && apt-get ") +
                                               aptInstall(QStringLiteral("libzip-dev strace"))),
                 qPrintable(result.lines.first()));
        QCOMPARE(machine.calls(QStringLiteral("apt-get")), QStringList());
        QCOMPARE(machine.calls(QStringLiteral("npm")), QStringList());
    }

    // The stamp decides about fetching: it must hold the hash of the current lock file, and a
    // missing stamp counts as a changed file.
    void refetchesWhenTheLockFileChanged_data()
    {
        QTest::addColumn<bool>("nodeModules");
        QTest::addColumn<QByteArray>("stamp"); // empty: none
        QTest::addColumn<bool>("fetches");

        const QByteArray current = sha256Hex(FakeMachine::lockFile()) + '\n';
        QTest::newRow("no node_modules") << false << QByteArray() << true;
        QTest::newRow("from before the stamp") << true << QByteArray() << true;
        // The hash of different content, well formed but not matching, as after the lock file was
        // updated.
        QTest::newRow("another lock file") << true << sha256Hex("{}\n") + '\n' << true;
        // The folder holds nothing but the stamp, yet no fetch is expected: a matching stamp is
        // enough.
        QTest::newRow("this lock file") << true << current << false;
    }
    void refetchesWhenTheLockFileChanged()
    {
        QFETCH(bool, nodeModules);
        QFETCH(QByteArray, stamp);
        QFETCH(bool, fetches);

        FakeMachine machine;
        if (nodeModules)
            machine.folder().makeFolder(QStringLiteral("project/node_modules"));
        if (!stamp.isEmpty())
            machine.folder().writeFile(QLatin1String("project/") + stampName, stamp);
        const SetupRun result = run(machine);

        QVERIFY2(result.exitCode == 0, qPrintable(result.lines.join(u'\n')));
        QCOMPARE(machine.calls(QStringLiteral("npm")), fetches ? QStringList{npmCi} : QStringList());
        // Holds in every row: a fetch writes the stamp anew, and a skipped fetch leaves the
        // matching one in place.
        QCOMPARE(machine.folder().read(QLatin1String("project/") + stampName),
                 sha256Hex(FakeMachine::lockFile()) + '\n');
    }

    void failingStepSaysWhatFailedAndWhatToDo_data()
    {
        QTest::addColumn<int>("failingInstalls");
        QTest::addColumn<bool>("updateFails");
        QTest::addColumn<bool>("hasNpm");
        QTest::addColumn<bool>("npmFails");
        QTest::addColumn<QString>("says");

        // The one failing install leads to the update, which fails too, so there is no second
        // install.
        QTest::newRow("package lists cannot be updated")
            << 1 << true << true << false << "setup: apt-get update failed (see above): check the network";
        // Two failures use up both attempts, the one before the update and the one after it.
        QTest::newRow("packages cannot be installed")
            << 2 << false << true << false << "setup: apt-get could not install libzip-dev (see above)";
        // libzip-dev installs at the first attempt, but aptInstallsNpm is off, so npm is still not
        // found afterwards.
        QTest::newRow("no npm") << 0 << false << false << false
                                << "setup: npm not found: install the Debian packages nodejs and npm";
        QTest::newRow("npm ci fails") << 0 << false << true << true << "setup: npm ci failed (see above)";
    }
    void failingStepSaysWhatFailedAndWhatToDo()
    {
        QFETCH(int, failingInstalls);
        QFETCH(bool, updateFails);
        QFETCH(bool, hasNpm);
        QFETCH(bool, npmFails);
        QFETCH(QString, says);

        FakeMachine machine;
        // One missing package brings every row into the install step; without it the failing
        // counter and the failing update would never be reached.
        machine.unknown = {QStringLiteral("libzip-dev")};
        machine.failingInstalls = failingInstalls;
        machine.updateFails = updateFails;
        machine.hasNpm = hasNpm;
        machine.npmFails = npmFails;
        const SetupRun result = run(machine);

        QVERIFY(result.exitCode > 0);
        QVERIFY(!result.lines.isEmpty());
        // The tools' own error lines come earlier in the output, so the script's advice has to be
        // the last thing the user reads.
        const QString last = result.lines.last();
        QVERIFY2(last.startsWith(says), qPrintable(last));
        QVERIFY2(last.endsWith(QLatin1String("then run scripts/setup again")), qPrintable(last));
        // A failed fetch leaves no stamp, so the next run fetches again.
        QVERIFY(!QFileInfo::exists(machine.projectPath(stampName)));
    }

    // The build checks the pinned amalgamation's checksum; when it fails, the message says how to recover.
    void damagedSourcesMakeTheBuildSayHowToRecover()
    {
        ScriptFolder project;
        project.writeFile(QStringLiteral("node_modules/@commapp/sqlcipher-amalgamation/src/sqlite3.c"),
                          "/* damaged */\n");
        // Includes the real cmake module in a tiny project. LANGUAGES NONE skips the search for a
        // compiler, so none is needed to reach the checksum test.
        project.writeFile(
            QStringLiteral("CMakeLists.txt"),
            QStringLiteral("cmake_minimum_required(VERSION 3.25)\nproject(Damaged LANGUAGES NONE)\n"
                           "include(\"%1/cmake/SQLCipher.cmake\")\n")
                .arg(projectDir)
                .toUtf8());
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        // Uses the cmake on the test's own PATH; no stubs are involved here.
        cmake.start(QStringLiteral("cmake"), {QStringLiteral("-S"), project.path(), QStringLiteral("-B"),
                                              project.filePath(QStringLiteral("build"))});
        // Also fails when cmake cannot be started.
        QVERIFY(cmake.waitForFinished(60000));
        // cmake wraps long messages over several lines. Joining all white space into single spaces
        // lets the sentence below be found wherever it was broken.
        const QString output = QString::fromUtf8(cmake.readAll()).simplified();

        QVERIFY(cmake.exitCode() != 0);
        // The path must be that of the scratch project, not of the folder the module was included
        // from.
        QVERIFY2(output.contains(
                     QStringLiteral("Delete %1/node_modules and run scripts/setup.").arg(project.path())),
                 qPrintable(output));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_SetupScript)
#include "tst_SetupScript.moc"
