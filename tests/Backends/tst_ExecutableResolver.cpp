/*
 * Checks how a tool's name becomes the path of an executable, from the small steps (cleaning
 * folder lists, splitting PATH, listing common folders and login shells, testing one candidate) up
 * to resolveExecutable(), which chains them. Tests work inside a ScratchLogin that init() makes
 * and cleanup() drops, and tool() puts executable files into its folder. The _data slots run
 * before init(), when no scratch login exists, so rows write <home> and <dir> and the test bodies
 * turn these into real paths with expand().
 */
#include "Backends/ExecutableResolver.h"
#include "ScratchLogin.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>

#include <memory>

using ProcessRunner::ExecutableResolution;
using Source = ExecutableResolution::Source;

// Several columns hold a path that may be missing, and QFETCH needs the metatype to read them
// back.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Rows write "<home>" and "<dir>" for the scratch home and the scratch folder.
QString expand(QString text, const ScratchLogin &login)
{
    // Text without a placeholder comes back unchanged, so rows can mix scratch paths with fixed
    // ones such as /nonexistent.
    text.replace(QLatin1String("<home>"), login.home());
    text.replace(QLatin1String("<dir>"), login.folder().path());
    return text;
}

// Order, blanks and repeats survive, which matters because the tests are about what the code under
// test does with them.
QStringList expand(const QStringList &list, const ScratchLogin &login)
{
    QStringList result;
    for (const QString &item : list)
        result.append(expand(item, login));
    return result;
}

// Reads the user database instead of assuming /root. The entry lies in storage that a later getpw
// call may overwrite, so the text is copied out at once. Without an entry the result is empty.
QString rootHome()
{
    const passwd *entry = getpwnam("root");
    return entry ? QString::fromLocal8Bit(entry->pw_dir) : QString();
}

// The shell recorded for the account running the test, whatever SHELL says at the moment; empty
// when the account has no entry.
QString userShell()
{
    const passwd *entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_shell) : QString();
}

} // namespace

class tst_ExecutableResolver : public QObject {
    Q_OBJECT

private:
    // Null except between init() and cleanup(). A _data slot that called login() or tool() would
    // dereference a null pointer.
    std::unique_ptr<ScratchLogin> m_login;

    const ScratchLogin &login() const { return *m_login; }
    // Returns the path from writeFile(), which tests use as the expected answer. A mode of 0644
    // gives a file that lookups have to pass over.
    QString tool(const QString &relativePath, int mode = 0755) const
    {
        return login().folder().writeFile(relativePath, "#!/bin/sh\necho tool\n", mode);
    }

private Q_SLOTS:
    // Runs before each row, so files made for one row are not there for the next. Because
    // cleanup() drops the old login first, two of them do not exist at the same time.
    void init() { m_login = std::make_unique<ScratchLogin>(); }
    void cleanup() { m_login.reset(); }

    void normalizedDirectories_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("trimmed, blanks dropped")
            << QStringList{QStringLiteral(" /a "), QString(), QStringLiteral("  "), QStringLiteral("\n/b\t")}
            << QStringList{QStringLiteral("/a"), QStringLiteral("/b")};
        // A tilde counts at the start of an entry and nowhere else: "a~/b" and "/x/~" stay as they
        // are.
        QTest::newRow("leading tilde expanded")
            << QStringList{QStringLiteral("~"), QStringLiteral("~/bin"), QStringLiteral("a~/b"),
                           QStringLiteral("/x/~")}
            << QStringList{QStringLiteral("<home>"), QStringLiteral("<home>/bin"), QStringLiteral("a~/b"),
                           QStringLiteral("/x/~")};
        QTest::newRow("unknown user kept") << QStringList{QStringLiteral("~no-such-user-vc/bin")}
                                           << QStringList{QStringLiteral("~no-such-user-vc/bin")};
        // Repeats are found after trimming and tilde expansion: " /b" equals the earlier "/b", and
        // "~/x" equals "<home>/x". The first one keeps its place in the order.
        QTest::newRow("repeats dropped, first kept")
            << QStringList{QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral(" /b"),
                           QStringLiteral("~/x"), QStringLiteral("<home>/x")}
            << QStringList{QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral("<home>/x")};
        // These name the same folder, but entries are compared as text, so three remain.
        QTest::newRow("exact text comparison")
            << QStringList{QStringLiteral("/a"), QStringLiteral("/a/"), QStringLiteral("/./a")}
            << QStringList{QStringLiteral("/a"), QStringLiteral("/a/"), QStringLiteral("/./a")};
    }
    void normalizedDirectories()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, expected);
        // Both sides are expanded, because the code under test puts the real scratch home in place
        // of a tilde.
        QCOMPARE(ProcessRunner::normalizedDirectories(expand(input, login())), expand(expected, login()));
    }

    void tildeWithUserNameIsThatUsersHome()
    {
        QCOMPARE(ProcessRunner::normalizedDirectories({QStringLiteral("~root/tools")}),
                 QStringList{rootHome() + QStringLiteral("/tools")});
    }

    // Splitting PATH is kept apart from cleaning it: the one change made here is to drop empty
    // parts.
    void pathDirectories_data()
    {
        QTest::addColumn<std::optional<QString>>("path");
        QTest::addColumn<QStringList>("expected");
        // The colons cut this into "", "/a", "", "/b" and "", of which two parts remain.
        QTest::newRow("empty parts dropped") << std::optional<QString>(QStringLiteral(":/a::/b:"))
                                             << QStringList{QStringLiteral("/a"), QStringLiteral("/b")};
        // Unlike normalizedDirectories(), this keeps blanks, the tilde and the repeated /a.
        QTest::newRow("nothing else changed")
            << std::optional<QString>(QStringLiteral(" /a :~/b:/a"))
            << QStringList{QStringLiteral(" /a "), QStringLiteral("~/b"), QStringLiteral("/a")};
        QTest::newRow("empty") << std::optional<QString>(QString()) << QStringList();
        QTest::newRow("unset") << std::optional<QString>() << QStringList();
    }
    void pathDirectories()
    {
        QFETCH(std::optional<QString>, path);
        QFETCH(QStringList, expected);
        // An unset variable differs from an empty one, so the row without a value removes PATH
        // altogether. Both cases must give an empty list.
        if (path)
            login().setPath(*path);
        else
            qunsetenv("PATH");
        QCOMPARE(ProcessRunner::pathDirectories(), expected);
    }

    // Versions are ordered by number, not as text: text order, newest first, would put v9.11.2
    // ahead of v20.1.0. v21.0.0 would lead the group, but it has no bin folder and is left out.
    // The fixed folders are expected although this test creates none of them.
    void commonDirectoriesInOrderWithNodeVersionsNewestFirst()
    {
        for (const char *version : {"v9.11.2", "v20.1.0", "v18.19.1"})
            login().folder().makeFolder(
                QStringLiteral("home/.nvm/versions/node/%1/bin").arg(QLatin1String(version)));
        login().folder().makeFolder(QStringLiteral("home/.nvm/versions/node/v21.0.0")); // no bin folder

        const QString home = login().home();
        QStringList expected = {
            QStringLiteral("/usr/local/bin"),
            QStringLiteral("/usr/local/sbin"),
            QStringLiteral("/usr/bin"),
            QStringLiteral("/bin"),
        };
        // Each entry begins with a slash because it is appended directly to the home path.
        for (const char *inHome :
             {"/bin", "/.local/bin", "/.opencode/bin", "/.npm-global/bin", "/.yarn/bin", "/.bun/bin",
              "/.volta/bin", "/.cargo/bin", "/.asdf/shims", "/.nix-profile/bin"})
            expected.append(home + QLatin1String(inHome));
        // The comparison below is sensitive to order, and a search takes the first hit, so moving
        // an entry changes which copy of a tool is found. The node folders come last.
        expected << QStringLiteral("/home/linuxbrew/.linuxbrew/bin")
                 << QStringLiteral("/home/linuxbrew/.linuxbrew/sbin")
                 << home + QStringLiteral("/.linuxbrew/bin") << home + QStringLiteral("/.local/share/pnpm")
                 << QStringLiteral("/snap/bin") << QStringLiteral("/nix/var/nix/profiles/default/bin")
                 << home + QStringLiteral("/.nvm/versions/node/v20.1.0/bin")
                 << home + QStringLiteral("/.nvm/versions/node/v18.19.1/bin")
                 << home + QStringLiteral("/.nvm/versions/node/v9.11.2/bin");
        QCOMPARE(ProcessRunner::commonExecutableDirectories(), expected);
    }

    // Rows vary the first candidate; the fixed shells after it are added in the test body.
    void loginShellCandidates_data()
    {
        QTest::addColumn<std::optional<QString>>("shell");
        QTest::addColumn<QString>("first");
        // Nothing here creates vcsh: candidates are named without a check that they exist.
        QTest::newRow("SHELL first") << std::optional<QString>(QStringLiteral("/usr/local/bin/vcsh"))
                                     << "/usr/local/bin/vcsh";
        QTest::newRow("SHELL normalised")
            << std::optional<QString>(QStringLiteral(" ~/bin/vcsh ")) << "<home>/bin/vcsh";
        QTest::newRow("SHELL unset: user database") << std::optional<QString>() << "<user shell>";
        QTest::newRow("SHELL empty: user database") << std::optional<QString>(QString()) << "<user shell>";
    }
    void loginShellCandidates()
    {
        QFETCH(std::optional<QString>, shell);
        QFETCH(QString, first);
        login().setShell(shell);
        // The account's shell is known only at run time, so it has its own placeholder, replaced
        // after the scratch ones.
        first = expand(first, login()).replace(QLatin1String("<user shell>"), userShell());

        QStringList expected = {first, QStringLiteral("/bin/zsh"), QStringLiteral("/bin/bash"),
                                QStringLiteral("/usr/local/bin/fish"), QStringLiteral("/usr/bin/fish")};
        // The account's shell may be one of the fixed ones. With /bin/bash first, the later
        // /bin/bash goes and zsh follows directly. An account without a shell leaves an empty
        // first entry, which the next line removes.
        expected.removeDuplicates();
        expected.removeAll(QString());
        QCOMPARE(ProcessRunner::loginShellCandidates(), expected);
    }

    // A usable path comes back as written, apart from being made absolute; whatever cannot be run
    // as a file gives no value.
    void executableCandidate_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("executable file")
            << "<dir>/bin/tool" << std::optional<QString>(QStringLiteral("<dir>/bin/tool"));
        QTest::newRow("dots kept") << "<dir>/bin/../bin/./tool"
                                   << std::optional<QString>(QStringLiteral("<dir>/bin/../bin/./tool"));
        // The answer names the link itself, not the file it leads to.
        QTest::newRow("link kept") << "<dir>/bin/link"
                                   << std::optional<QString>(QStringLiteral("<dir>/bin/link"));
        // Works because the test body makes the scratch folder the current one during the call.
        QTest::newRow("relative to the current folder")
            << "bin/tool" << std::optional<QString>(QStringLiteral("<dir>/bin/tool"));
        QTest::newRow("without execute permission") << "<dir>/bin/plain" << std::optional<QString>();
        // On a folder the execute bits mean permission to enter, so checking them alone would
        // accept it. The fifo row makes the same point for another kind of entry.
        QTest::newRow("folder") << "<dir>/bin/folder" << std::optional<QString>();
        QTest::newRow("fifo with execute bits") << "<dir>/bin/fifo" << std::optional<QString>();
        QTest::newRow("missing") << "<dir>/bin/missing" << std::optional<QString>();
        QTest::newRow("empty") << "" << std::optional<QString>();
    }
    void executableCandidate()
    {
        QFETCH(QString, path);
        QFETCH(std::optional<QString>, expected);
        const QString target = tool(QStringLiteral("bin/tool"));
        tool(QStringLiteral("bin/plain"), 0644);
        login().folder().makeFolder(QStringLiteral("bin/folder"));
        // mkfifo() takes bytes, so the name has to be in the encoding used for file names.
        const QByteArray fifo = QFile::encodeName(login().folder().filePath(QStringLiteral("bin/fifo")));
        QCOMPARE(mkfifo(fifo.constData(), 0755), 0);
        QVERIFY(QFile::link(target, login().folder().filePath(QStringLiteral("bin/link"))));

        // The current folder belongs to the whole process. It is put back before the comparison,
        // because a failing QCOMPARE returns at once and would leave later rows running in this
        // row's scratch folder.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(login().folder().path());
        const std::optional<QString> result = ProcessRunner::executableCandidate(expand(path, login()));
        QDir::setCurrent(previous);
        QCOMPARE(result, expected ? std::optional<QString>(expand(*expected, login())) : std::nullopt);
    }

    // Folders are tried in the order given, and an entry that has the right name but cannot be run
    // does not end the search.
    void findExecutable_data()
    {
        QTest::addColumn<QStringList>("directories");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("first folder holding it")
            << QStringList{QStringLiteral("<dir>/empty"), QStringLiteral("<dir>/a"),
                           QStringLiteral("<dir>/b")}
            << std::optional<QString>(QStringLiteral("<dir>/a/vctool"));
        QTest::newRow("a folder named like the tool never wins")
            << QStringList{QStringLiteral("<dir>/named-folder"), QStringLiteral("<dir>/b")}
            << std::optional<QString>(QStringLiteral("<dir>/b/vctool"));
        QTest::newRow("a file without execute permission is passed over")
            << QStringList{QStringLiteral("<dir>/not-executable"), QStringLiteral("<dir>/b")}
            << std::optional<QString>(QStringLiteral("<dir>/b/vctool"));
        // The hit is cleaned, unlike the answer of executableCandidate(): <dir>/empty/../a/./
        // leads to <dir>/a/vctool.
        QTest::newRow("standardised") << QStringList{QStringLiteral("<dir>/empty/../a/./")}
                                      << std::optional<QString>(QStringLiteral("<dir>/a/vctool"));
        // Cleaning works on the text of the path. The folder link points to a, yet the answer
        // keeps the name linked.
        QTest::newRow("links not resolved") << QStringList{QStringLiteral("<dir>/linked")}
                                            << std::optional<QString>(QStringLiteral("<dir>/linked/vctool"));
        // The list goes through the same cleaning as in normalizedDirectories(): the empty entry
        // is dropped, the other is trimmed and its tilde expanded.
        QTest::newRow("normalised first") << QStringList{QString(), QStringLiteral("  ~/tools  ")}
                                          << std::optional<QString>(QStringLiteral("<home>/tools/vctool"));
        QTest::newRow("not found") << QStringList{QStringLiteral("<dir>/empty"),
                                                  QStringLiteral("/nonexistent")}
                                   << std::optional<QString>();
    }
    void findExecutable()
    {
        QFETCH(QStringList, directories);
        QFETCH(std::optional<QString>, expected);
        // All rows get the same layout, with vctool under five folders but runnable in just three
        // of them: a, b and home/tools. The row's folder list alone decides the outcome.
        login().folder().makeFolder(QStringLiteral("empty"));
        tool(QStringLiteral("a/vctool"));
        tool(QStringLiteral("b/vctool"));
        tool(QStringLiteral("home/tools/vctool"));
        tool(QStringLiteral("not-executable/vctool"), 0644);
        login().folder().makeFolder(QStringLiteral("named-folder/vctool"));
        QVERIFY(QFile::link(login().folder().filePath(QStringLiteral("a")),
                            login().folder().filePath(QStringLiteral("linked"))));

        QCOMPARE(ProcessRunner::findExecutable(QStringLiteral("vctool"), expand(directories, login())),
                 expected ? std::optional<QString>(expand(*expected, login())) : std::nullopt);
    }

    // Each row puts tools where one step finds them: an explicit path, the app's PATH, a common
    // folder in the scratch home, or a folder only the login shell's .profile adds to PATH.
    void resolveExecutable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("explicitPath");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<std::optional<QString>>("expectedPath");
        // Holds the Source as a number. Rows that expect no path put 0 here, which is not looked
        // at because the test returns first.
        QTest::addColumn<int>("expectedSource");
        const auto none = std::optional<QString>();
        // Wraps a literal so that the value streamed into the row has exactly the column's type.
        const auto text = [](const char *value) { return std::optional<QString>(QString::fromUtf8(value)); };
        // vc-everywhere lies at the explicit path, on PATH and in a common folder, so the path
        // returned shows which step came first.
        QTest::newRow("explicit path from the home folder")
            << "vc-everywhere" << text("~/explicit/vc-everywhere") << false
            << text("<home>/explicit/vc-everywhere") << int(Source::explicitPath);
        QTest::newRow("explicit path returned with its dots")
            << "vc-everywhere" << text("<home>/explicit/../explicit/vc-everywhere") << false
            << text("<home>/explicit/../explicit/vc-everywhere") << int(Source::explicitPath);
        // An explicit path that cannot be used is not an error: the search carries on with PATH.
        QTest::newRow("explicit folder passed over")
            << "vc-everywhere" << text("<home>/explicit") << false << text("<dir>/pathtools/vc-everywhere")
            << int(Source::processPath);
        // The leading blank stays part of the path, which then names nothing that exists, and PATH
        // answers instead.
        QTest::newRow("explicit path is not trimmed")
            << "vc-everywhere" << text(" <home>/explicit/vc-everywhere") << false
            << text("<dir>/pathtools/vc-everywhere") << int(Source::processPath);
        QTest::newRow("missing explicit path passed over")
            << "vc-everywhere" << text("<home>/missing") << false << text("<dir>/pathtools/vc-everywhere")
            << int(Source::processPath);
        // The PATH entry is <dir>/empty/../dotted/. and the answer is the plain
        // <dir>/dotted/vc-dotted, while an explicit path keeps its dots.
        QTest::newRow("PATH hit standardised")
            << "vc-dotted" << none << false << text("<dir>/dotted/vc-dotted") << int(Source::processPath);
        QTest::newRow("common folder") << "vc-common" << none << false << text("<home>/.local/bin/vc-common")
                                       << int(Source::commonDirectory);
        // shelltools is neither on the app's PATH nor a common folder; a shell that reads .profile
        // is what finds it.
        QTest::newRow("login shell") << "vc-shell-only" << none << false
                                     << text("<home>/shelltools/vc-shell-only") << int(Source::loginShell);
        QTest::newRow("name with a single quote")
            << "vc-it's" << none << false << text("<home>/shelltools/vc-it's") << int(Source::loginShell);
        // The tool is the one the login shell row finds, so the missing answer comes from the
        // cancelled token.
        QTest::newRow("cancelled: no login shell answers") << "vc-shell-only" << none << true << none << 0;
        // Cancelling affects the login shell step; the lookups in folders before it still give
        // their answer.
        QTest::newRow("cancelled: earlier steps still work")
            << "vc-common" << none << true << text("<home>/.local/bin/vc-common")
            << int(Source::commonDirectory);
        QTest::newRow("nowhere") << "vc-nowhere" << none << false << none << 0;
    }
    void resolveExecutable()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, explicitPath);
        QFETCH(bool, cancelled);
        QFETCH(std::optional<QString>, expectedPath);
        QFETCH(int, expectedSource);
        tool(QStringLiteral("home/explicit/vc-everywhere"));
        tool(QStringLiteral("pathtools/vc-everywhere"));
        tool(QStringLiteral("dotted/vc-dotted"));
        // Has to exist so that the PATH entry below, which climbs out of it, is a valid path on
        // disk even before cleaning.
        login().folder().makeFolder(QStringLiteral("empty"));
        tool(QStringLiteral("home/.local/bin/vc-everywhere"));
        tool(QStringLiteral("home/.local/bin/vc-common"));
        tool(QStringLiteral("home/shelltools/vc-shell-only"));
        tool(QStringLiteral("home/shelltools/vc-it's"));
        // The second entry climbs out of the folder and back in; a hit there comes back plain.
        login().setPath(
            expand(QStringLiteral("<dir>/pathtools::<dir>/empty/../dotted/.:/usr/bin:/bin"), login()));
        // $HOME is left for the shell to expand when it reads the profile. The old PATH is kept
        // behind the new folder.
        login().setProfile(QStringLiteral("PATH=\"$HOME/shelltools:$PATH\"\n"));

        const CancellationToken token;
        // The token is cancelled before the call, so these rows test a search that starts
        // cancelled, not one interrupted halfway.
        if (cancelled)
            token.cancel();
        const auto resolution = ProcessRunner::resolveExecutable(
            name, explicitPath ? std::optional<QString>(expand(*explicitPath, login())) : std::nullopt,
            token);
        // Returns before the dereferences below, which need a value. On failure the message shows
        // the path that was found unexpectedly.
        if (!expectedPath) {
            QVERIFY2(!resolution, resolution ? qPrintable(resolution->path) : "");
            return;
        }
        QVERIFY(resolution);
        QCOMPARE(resolution->path, expand(*expectedPath, login()));
        // Raw values are compared so that a mismatch prints names such as processPath.
        QCOMPARE(ProcessRunner::rawValue(resolution->source),
                 ProcessRunner::rawValue(Source(expectedSource)));
    }

    // A greeting printed by a start file is the first line of that shell's answer: the shell is
    // passed over and the next one asked.
    void loginShellWhichPassesOverGreetingsAndQuotesTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        QTest::newRow("plain") << "vc-found"
                               << "/usr/bin/which 'vc-found' 2>/dev/null";
        // A single quote cannot stand inside single quotes. The text closes them after vc-it, adds
        // the quote within double quotes, and opens them again for s; the shell joins the pieces
        // back into vc-it's.
        QTest::newRow("single quote") << "vc-it's"
                                      << "/usr/bin/which 'vc-it'\"'\"'s' 2>/dev/null";
    }
    void loginShellWhichPassesOverGreetingsAndQuotesTheName()
    {
        QFETCH(QString, name);
        QFETCH(QString, command);
        const QString target = tool(QStringLiteral("home/shelltools/") + name);
        login().setProfile(QStringLiteral("PATH=\"$HOME/shelltools:$PATH\"\n"));
        // The greeter becomes the first candidate through SHELL, so it is asked before any real
        // shell.
        login().setShell(login().writeFakeShell(QStringLiteral("greeter"), QStringLiteral("Welcome back!")));

        QCOMPARE(ProcessRunner::whichCommand(name), command);
        // The tool's path has to come from a later candidate, a real shell that reads the scratch
        // profile.
        QCOMPARE(ProcessRunner::loginShellWhich(name, {}), std::optional<QString>(target));
        // The log shows that the greeter really was run, once, with two arguments: -lc for a login
        // shell that runs a command, and then the command itself.
        QCOMPARE(login().fakeShellLog(QStringLiteral("greeter")),
                 QByteArray("-lc\n" + command.toUtf8() + "\n"));
    }

    // Covers two ways a shell can fail to start: a file without execute permission and a path with
    // nothing there. Either one must lead on to the next candidate instead of ending the search.
    void loginShellWhichSkipsShellsThatCannotRun()
    {
        const QString target = tool(QStringLiteral("home/shelltools/vc-found"));
        login().setProfile(QStringLiteral("PATH=\"$HOME/shelltools:$PATH\"\n"));
        login().setShell(tool(QStringLiteral("not-a-shell"), 0644));
        QCOMPARE(ProcessRunner::loginShellWhich(QStringLiteral("vc-found"), {}),
                 std::optional<QString>(target));
        login().setShell(login().folder().filePath(QStringLiteral("missing-shell")));
        QCOMPARE(ProcessRunner::loginShellWhich(QStringLiteral("vc-found"), {}),
                 std::optional<QString>(target));
    }

    void sourceRawValues()
    {
        // Fixes the spelling in both directions, so renaming a value on one side alone fails here.
        // A new Source needs its own row to be covered.
        const std::pair<Source, const char *> table[] = {{Source::explicitPath, "explicitPath"},
                                                         {Source::processPath, "processPath"},
                                                         {Source::commonDirectory, "commonDirectory"},
                                                         {Source::loginShell, "loginShell"}};
        for (const auto &[source, raw] : table) {
            QCOMPARE(ProcessRunner::rawValue(source), QLatin1String(raw));
            QCOMPARE(ProcessRunner::sourceFromRawValue(QLatin1String(raw)), std::optional<Source>(source));
        }
        // Case matters when reading a name back, and an unknown name gives no value instead of a
        // default.
        QCOMPARE(ProcessRunner::sourceFromRawValue(QStringLiteral("ExplicitPath")), std::nullopt);
    }
};

// The tests share one process, and with it PATH and the current folder, so a test that changes
// either affects those after it unless the change is undone.
QTEST_GUILESS_MAIN(tst_ExecutableResolver)
#include "tst_ExecutableResolver.moc"
