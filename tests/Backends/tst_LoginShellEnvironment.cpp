/*
 * Checks how ProcessRunner finds the value of an environment variable and composes the environment
 * of a child process. A lookup goes from the application's own environment to the desktop
 * session's systemd manager over D-Bus and then to the login shells, and a blank value at one step
 * sends it on to the next. ScratchLogin provides a throwaway home, start files and fake shells, so
 * real bash can run without touching the user's account. The session step is answered by a fake
 * manager on the test bus, which needs the lookups to run on another thread. As the tests alter
 * the process environment and the bus, what one sets has to be undone before the next.
 */
#include "Backends/ExecutableResolver.h"
#include "Backends/LoginShellEnvironment.h"
#include "ScratchLogin.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <future>
#include <memory>

// Lets an optional string serve as a table column. It has to stand at global scope, ahead of the
// first use of the type with addColumn() or QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Spelled out here and not taken from ProcessRunner, so a change of the markers there makes the
// script comparisons fail.
const QString begin = QStringLiteral("__COBBLESTRAND_ENV_BEGIN__");
const QString end = QStringLiteral("__COBBLESTRAND_ENV_END__");

// The systemd user manager's environment, served on the test bus: the only way to see the desktop
// session step answer, since no manager runs there.
class FakeSystemdManager : public QDBusVirtualObject {
public:
    // Entries of the form NAME=value, read afresh for each request; a test fills them in before it
    // starts a lookup.
    QStringList environment;

    QString introspect(const QString &) const override { return {}; }
    // Answers a single request, the read of the manager's Environment property. Returning false
    // for the rest leaves it to Qt to reply with an error, so a caller is not kept waiting.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QVariantList arguments = message.arguments();
        if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties") ||
            message.member() != QLatin1String("Get") || arguments.size() != 2 ||
            arguments[0].toString() != QLatin1String("org.freedesktop.systemd1.Manager") ||
            arguments[1].toString() != QLatin1String("Environment"))
            return false;
        // Get returns its result wrapped in a D-Bus variant, so a bare string list would have the
        // wrong signature.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(environment))));
        return true;
    }
};

// The lookups block; the fake manager is served by this thread's event loop, so they run elsewhere.
template <class F> auto offThread(F work)
{
    // The launch policy matters: a deferred task would start only at get(), and the polling below
    // would never see it become ready.
    auto pending = std::async(std::launch::async, work);
    // qWaitFor() keeps this thread's event loop turning, which is what lets the fake manager
    // reply. After 20 seconds the process is ended, since the future's destructor would otherwise
    // block on the stuck thread.
    if (!QTest::qWaitFor(
            [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000))
        qFatal("a lookup did not finish");
    return pending.get();
}

} // namespace

class tst_LoginShellEnvironment : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init() can build a new login before each test function and each
    // table row.
    std::unique_ptr<ScratchLogin> m_login;
    const ScratchLogin &login() const { return *m_login; }

private Q_SLOTS:
    void init() { m_login = std::make_unique<ScratchLogin>(); }
    // Dropping the login here, and not through the assignment in init(), means that two of them
    // never exist at once. The variable belongs to the whole process and would otherwise answer
    // the lookups of later tests.
    void cleanup()
    {
        m_login.reset();
        qunsetenv("VC_TEST_VALUE");
    }

    void captureScripts_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QString>("expected");
        // arg() replaces %1 and %2 and leaves the %s for printf. The value is an argument of a
        // shell builtin, so no separate process receives it.
        const QString markers =
            QStringLiteral("builtin printf '\\n%1\\n%s\\n%2\\n' \"$value\"").arg(begin, end);
        // The dash in ${VC_KEY-} yields empty text for an unset variable, also in a shell that
        // treats unset variables as errors.
        QTest::newRow("bash") << "/bin/bash" << QStringLiteral("value=${VC_KEY-}; ") + markers;
        QTest::newRow("zsh") << "/usr/local/bin/zsh" << QStringLiteral("value=${VC_KEY-}; ") + markers;
        // fish has its own syntax for tests and variables. Its script prints both markers even
        // when the variable is not set, leaving nothing between them.
        QTest::newRow("fish") << "/usr/bin/fish"
                              << QStringLiteral(
                                     "printf '\\n%1\\n'; if set -q VC_KEY; printf '%s' $VC_KEY; end; "
                                     "printf '\\n%2\\n'")
                                     .arg(begin, end);
        // A shell of unknown syntax gets one plain command without markers, so its output cannot
        // be told apart from a greeting.
        QTest::newRow("other shell") << "/bin/dash"
                                     << "/usr/bin/printenv 'VC_KEY' 2>/dev/null";
        // Case counts, so "Bash" is treated as an unknown shell.
        QTest::newRow("names compare exactly") << "/bin/Bash"
                                               << "/usr/bin/printenv 'VC_KEY' 2>/dev/null";
    }
    void captureScripts()
    {
        QFETCH(QString, shell);
        QFETCH(QString, expected);
        QCOMPARE(ProcessRunner::environmentCaptureScript(QStringLiteral("VC_KEY"), shell), expected);
    }

    void capturedValue_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QString>("output");
        QTest::addColumn<std::optional<QString>>("expected");
        // Wraps the text in the exact type of the column; QTest rejects a cell of another type.
        const auto text = [](const QString &value) { return std::optional<QString>(value); };
        QTest::newRow("between the markers")
            << "/bin/bash" << QStringLiteral("Hello!\n\n%1\nvalue\n%2\n").arg(begin, end)
            << text(QStringLiteral("\nvalue\n"));
        // The end marker in front of the begin marker is ignored, and the search stops at the
        // first one after it: from "x", end, "y", end only the x is taken.
        QTest::newRow("first end after the begin")
            << "/bin/zsh" << QStringLiteral("%2 %1x%2y%2").arg(begin, end) << text(QStringLiteral("x"));
        // With one of the markers missing there is no value at all, rather than a guess from what
        // was printed.
        QTest::newRow("no begin marker")
            << "/bin/bash" << QStringLiteral("value\n%1\n").arg(end) << std::optional<QString>();
        QTest::newRow("no end marker")
            << "/usr/bin/fish" << QStringLiteral("%1\nvalue\n").arg(begin) << std::optional<QString>();
        // No markers are expected from such a shell, so the output is returned whole and
        // untrimmed.
        QTest::newRow("other shell: everything")
            << "/bin/sh" << QStringLiteral("Hello!\nvalue\n") << text(QStringLiteral("Hello!\nvalue\n"));
    }
    void capturedValue()
    {
        QFETCH(QString, shell);
        QFETCH(QString, output);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(ProcessRunner::capturedValue(output, shell), expected);
    }

    // Nothing but a plain identifier may reach a script, and nothing is started for anything else.
    void invalidNamesStartNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        // The name is trimmed before it is checked, so blanks alone amount to an empty name.
        QTest::newRow("blank") << "  \n";
        QTest::newRow("leading digit") << "1KEY";
        QTest::newRow("hyphen") << "MY-KEY";
        QTest::newRow("inner blank") << "MY KEY";
        // Letters are limited to ASCII; a test by Unicode letter class would let this name pass.
        QTest::newRow("non-ASCII letter") << "ÄPI_KEY";
        // Placed inside ${...}, this text would close the braces and go on as a command of its
        // own.
        QTest::newRow("injection") << "X}; touch /tmp/vc-pwned; #";
    }
    void invalidNamesStartNothing()
    {
        QFETCH(QString, name);
        login().setShell(login().writeFakeShell(QStringLiteral("recorder"), QString()));
        QCOMPARE(ProcessRunner::environmentValue(name, {}), std::nullopt);
        // The log would be the trace of the recorder shell having run, so its absence shows that
        // the lookup ended before any shell.
        QVERIFY(!login().folder().exists(QStringLiteral("recorder.log")));
    }

    void valueOfTheAppIsReturnedWithoutAnyShell()
    {
        login().setShell(login().writeFakeShell(QStringLiteral("recorder"), QString()));
        // The blanks around the value must survive while those around the name are removed: a
        // value from the application's own environment is passed on as it is.
        qputenv("VC_TEST_VALUE", "  kept as is ");
        QCOMPARE(ProcessRunner::environmentValue(QStringLiteral(" VC_TEST_VALUE\n"), {}),
                 std::optional<QString>(QStringLiteral("  kept as is ")));
        QVERIFY(!login().folder().exists(QStringLiteral("recorder.log")));
    }

    // Real bash with a scratch home; the application's own value, when set, is blank.
    void valueFromTheLoginShells_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("bashrc");
        QTest::addColumn<bool>("greetingShellFirst");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<std::optional<QString>>("expected");
        const auto text = [](const char *value) { return std::optional<QString>(QString::fromUtf8(value)); };
        QTest::newRow("login start file") << "export VC_TEST_VALUE='from profile'"
                                          << "" << false << false << text("from profile");
        // Unlike the application's own value, one captured from a shell is trimmed.
        QTest::newRow("trimmed") << "export VC_TEST_VALUE='  padded  '"
                                 << "" << false << false << text("padded");
        // The login start file is empty, so the value appears only when bash is also asked as an
        // interactive shell, which reads .bashrc.
        QTest::newRow("interactive start file only")
            << ""
            << "export VC_TEST_VALUE=from-bashrc" << false << false << text("from-bashrc");
        // Both start files print text of their own. It falls outside the markers and must not end
        // up in the value.
        QTest::newRow("greeting around the value")
            << "echo 'Good morning'\nexport VC_TEST_VALUE=quiet\necho 'Bye'"
            << "echo hello from bashrc" << false << false << text("quiet");
        // The fake shell is not called bash, zsh or fish, so it is asked without markers and its
        // greeting stays in front of the value.
        QTest::newRow("other shell keeps its greeting")
            << "export VC_TEST_VALUE=value"
            << "" << true << false << text("Welcome back!\nvalue");
        // Empty in the login shell and blank in the interactive one: both count as not set.
        QTest::newRow("set but empty everywhere")
            << "export VC_TEST_VALUE="
            << "export VC_TEST_VALUE='  '" << false << false << std::optional<QString>();
        QTest::newRow("unset everywhere") << ""
                                          << "" << false << false << std::optional<QString>();
        QTest::newRow("cancelled") << "export VC_TEST_VALUE=value"
                                   << "" << false << true << std::optional<QString>();
    }
    void valueFromTheLoginShells()
    {
        QFETCH(QString, profile);
        QFETCH(QString, bashrc);
        QFETCH(bool, greetingShellFirst);
        QFETCH(bool, cancelled);
        QFETCH(std::optional<QString>, expected);
        login().setProfile(profile + QLatin1Char('\n'));
        login().setBashrc(bashrc + QLatin1Char('\n'));
        if (greetingShellFirst)
            login().setShell(
                login().writeFakeShell(QStringLiteral("greeter"), QStringLiteral("Welcome back!")));
        // Blank, so the application's own environment must be passed over and the shells asked.
        qputenv("VC_TEST_VALUE", " \t");
        const CancellationToken token;
        if (cancelled)
            token.cancel();
        QCOMPARE(ProcessRunner::environmentValue(QStringLiteral("VC_TEST_VALUE"), token), expected);
    }

    // Every local user can read any process's arguments in /proc/<pid>/cmdline: the value must
    // reach the app through the shell's output only, never as an argument of a process the capture
    // starts. strace follows the real bash and everything it starts.
    void capturedValueIsNeverAnArgument()
    {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QSKIP("strace is not installed (package strace); cannot watch the processes of the capture");
        // A trial run on a harmless program: strace may be installed and still be forbidden to
        // trace, as is common in containers.
        if (QProcess::execute(strace, {QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                       QStringLiteral("/bin/true")}) != 0)
            QSKIP("strace cannot trace processes here (ptrace is not permitted)");

        const QByteArray secret = "sk-test-4f1c9a7e52";
        // Set in .bashrc only, so the login pass comes back empty and the interactive pass has to
        // run as well, which puts both under the trace.
        login().setBashrc(QStringLiteral("export VC_TEST_VALUE=%1\n").arg(QString::fromLatin1(secret)));
        // The command written below appends with -A, so the second shell does not wipe the trace
        // of the first. It follows child processes with -f, and -s 4096 keeps long arguments from
        // being cut, which could hide the value.
        const QString trace = login().folder().filePath(QStringLiteral("execve.trace"));
        // Named "bash", so the capture treats it as bash: markers, "-lc" and then "-ic".
        login().setShell(login().folder().writeScript(
            QStringLiteral("traced/bash"),
            QStringLiteral("exec '%1' -f -qq -s 4096 -e trace=execve -A -o '%2' /bin/bash \"$@\"")
                .arg(strace, trace)));

        // Asks the shells directly, leaving out the application's environment and the desktop
        // session.
        QCOMPARE(ProcessRunner::loginShellValue(QStringLiteral("VC_TEST_VALUE"), {}),
                 std::optional<QString>(QString::fromLatin1(secret)));
        const QByteArray execs = login().folder().read(QStringLiteral("execve.trace"));
        // Proves that the trace really covers the interactive pass; an empty trace would pass the
        // next check without showing anything.
        QVERIFY2(execs.contains("\"-ic\""), execs.constData());
        QVERIFY2(!execs.contains(secret), execs.constData());
    }

    void loginShellPathSkipsSilentShellsAndEmptyParts()
    {
        // This shell ends successfully but prints nothing, so the next shell has to be asked,
        // which is where the profile below takes effect.
        login().setShell(login().folder().writeScript(QStringLiteral("silent"), QStringLiteral("exit 0")));
        // Splitting at the colons gives "  $HOME/a", an empty part, "$HOME/b" and another empty
        // part. Trimming and dropping the empty ones leaves two folders.
        login().setProfile(QStringLiteral("PATH=\"  $HOME/a::$HOME/b:\"\n"));
        QCOMPARE(ProcessRunner::loginShellPATH({}),
                 (QStringList{login().home() + QStringLiteral("/a"), login().home() + QStringLiteral("/b")}));
    }

    void childEnvironmentComposesPath()
    {
        const QString executable =
            login().folder().writeScript(QStringLiteral("tools/vc-tool"), QStringLiteral("exit 0"));
        const QString toolFolder = login().folder().filePath(QStringLiteral("tools"));
        // The tool's folder stands second here and has to move to the front without appearing
        // twice, and the blanks around /app/two have to go.
        login().setPath(QStringLiteral("/app/one:") + toolFolder + QStringLiteral(": /app/two :/usr/bin"));
        // Of these three only $HOME/login is new: /app/one is already in the application's PATH,
        // and $HOME/.cargo/bin is expected among the common folders.
        login().setProfile(QStringLiteral("PATH=\"$HOME/login:/app/one:$HOME/.cargo/bin\"\n"));
        qputenv("VC_TEST_VALUE", "inherited");

        QStringList expected = {toolFolder, QStringLiteral("/app/one"), QStringLiteral("/app/two"),
                                QStringLiteral("/usr/bin")};
        // The order is the executable's folder, the application's PATH, the common folders and
        // then the login shell's PATH. A folder named twice keeps its first place, so /usr/bin is
        // not repeated here.
        for (const QString &folder : ProcessRunner::commonExecutableDirectories()) {
            if (!expected.contains(folder))
                expected.append(folder);
        }
        expected.append(login().home() + QStringLiteral("/login"));

        // The HOME given here applies to the child alone. The shell that supplies the login PATH
        // still runs with the scratch home, as the last expected folder shows.
        ProcessRunner::Environment environment =
            ProcessRunner::childEnvironment(executable,
                                            {{QStringLiteral("VC_EXTRA"), QStringLiteral("added")},
                                             {QStringLiteral("HOME"), QStringLiteral("/elsewhere")}},
                                            {});
        QCOMPARE(environment.value(QStringLiteral("PATH")).split(QLatin1Char(':')), expected);
        QCOMPARE(environment.value(QStringLiteral("VC_EXTRA")), QStringLiteral("added"));
        QCOMPARE(environment.value(QStringLiteral("HOME")), QStringLiteral("/elsewhere"));
        QCOMPARE(environment.value(QStringLiteral("VC_TEST_VALUE")), QStringLiteral("inherited"));

        // A PATH among the extra variables replaces the composed one outright; nothing is merged
        // into it.
        environment = ProcessRunner::childEnvironment(
            executable, {{QStringLiteral("PATH"), QStringLiteral("/only/this")}}, {});
        QCOMPARE(environment.value(QStringLiteral("PATH")), QStringLiteral("/only/this"));
    }

    // No shell answering (here: a cancelled token) and an empty PATH leave the executable's folder
    // and the common folders.
    void childEnvironmentWithoutShellsOrPath()
    {
        login().setPath(QString());
        const CancellationToken token;
        token.cancel();
        const ProcessRunner::Environment environment =
            ProcessRunner::childEnvironment(QStringLiteral("/opt/vc/bin/vc-tool"), {}, token);
        // An empty PATH must add no empty entry, which the shell would read as the current
        // directory.
        QCOMPARE(environment.value(QStringLiteral("PATH")).split(QLatin1Char(':')),
                 QStringList{QStringLiteral("/opt/vc/bin")} + ProcessRunner::commonExecutableDirectories());
    }

    void desktopSessionStep_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("set") << "VC_SESSION" << std::optional<QString>(QStringLiteral("from the session"));
        QTest::newRow("trimmed") << "VC_PADDED" << std::optional<QString>(QStringLiteral("padded"));
        // A variable that is set but empty or blank counts as unset, so the search can go on to
        // the shells.
        QTest::newRow("empty") << "VC_EMPTY" << std::optional<QString>();
        QTest::newRow("blank") << "VC_BLANK" << std::optional<QString>();
        // The start of VC_SESSION, so comparing entries by prefix alone would wrongly find a
        // value. The name has to match up to the equals sign.
        QTest::newRow("longer name only") << "VC_SESS" << std::optional<QString>();
        QTest::newRow("unset") << "VC_UNSET" << std::optional<QString>();
    }
    void desktopSessionStep()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, expected);
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        // No manager on the bus: nothing, and the shells are asked.
        QCOMPARE(offThread([&] { return ProcessRunner::launchServiceValue(name, {}); }), std::nullopt);

        // Declared only after the first lookup, which needs a bus without a manager.
        FakeSystemdManager manager;
        manager.environment = {QStringLiteral("VC_SESSION=from the session"),
                               QStringLiteral("VC_PADDED=  padded \n"), QStringLiteral("VC_EMPTY="),
                               QStringLiteral("VC_BLANK=   "), QStringLiteral("LANG=C.UTF-8")};
        // A private connection keeps the fake apart from the shared session bus connection and
        // lets it be closed by name at the end.
        QDBusConnection connection =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-systemd"));
        QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.systemd1")));
        QVERIFY(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/systemd1"), &manager));

        // The session step by itself, before the profile gives the shells a value to offer.
        const auto value = offThread([&] { return ProcessRunner::launchServiceValue(name, {}); });
        // The whole lookup reaches the session before any shell.
        login().setProfile(QStringLiteral("export %1=from-shell\n").arg(name));
        // With a different value waiting in the shell, the result tells which step supplied it.
        const auto lookedUp = offThread([&] { return ProcessRunner::environmentValue(name, {}); });

        // Taken down before the comparisons, because a failing QCOMPARE returns at once. A fake
        // left on the bus would refer to a destroyed local object and break the next row, which
        // starts by expecting no manager.
        connection.unregisterObject(QStringLiteral("/org/freedesktop/systemd1"));
        connection.unregisterService(QStringLiteral("org.freedesktop.systemd1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-systemd"));

        QCOMPARE(value, expected);
        // Where the session has nothing usable, the lookup has to fall through to the value from
        // the shell's start file.
        QCOMPARE(lookedUp, expected ? expected : std::optional<QString>(QStringLiteral("from-shell")));
    }
};

// The application object it creates supplies the event loop that offThread() turns while the fake
// manager answers.
QTEST_GUILESS_MAIN(tst_LoginShellEnvironment)
#include "tst_LoginShellEnvironment.moc"
