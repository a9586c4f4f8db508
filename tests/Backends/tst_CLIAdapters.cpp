#include "Backends/AIBackendRegistry.h"
#include "Backends/CLISettingCheck.h"
#include "Backends/CLIToolRun.h"
#include "Backends/ClaudeCLIAdapter.h"
#include "Backends/ExecutableResolver.h"
#include "Backends/ToolTemporaryFolder.h"

#include "RunRequests.h"
#include "ScratchLogin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

#include <future>
#include <memory>

#include <unistd.h>

using namespace RunRequests;

namespace {

const QString unset = QStringLiteral("<unset>");

QString dataFile(const QString &name)
{
    QFile file(QStringLiteral(VC_TEST_DATA_DIR "/cli/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data");
    return QString::fromUtf8(file.readAll());
}

// What the fake tool saw.
struct Recorded {
    QStringList arguments;
    QString currentDirectory;
    QMap<QString, QString> environment;
    QByteArray standardInput;
};

} // namespace

// Fake tools: small scripts named claude, codex, gemini and opencode that record their arguments
// (NUL-separated), working folder and environment, then print the reply the test set up. They run
// as real child processes through the adapters, the executable lookup and the process runner.
class tst_CLIAdapters : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScratchLogin> m_login;
    QString m_tools;
    QString m_inputs;

    const ScriptFolder &folder() const { return m_login->folder(); }

    static QString toolBody(const QString &root)
    {
        return QStringLiteral(
                   "root='%1'\n"
                   "mkdir -p \"$root/record\"\n"
                   ": > \"$root/record/args\"\n"
                   "for a in \"$@\"; do printf '%s\\000' \"$a\" >> \"$root/record/args\"; done\n"
                   "pwd -P > \"$root/record/cwd\"\n"
                   "env -0 > \"$root/record/env\"\n"
                   "cat > \"$root/record/stdin\"\n"
                   "if [ -n \"$TMPDIR\" ]; then stat -c %a \"$TMPDIR\" > \"$root/record/tmpmode\"; "
                   "echo request > \"$TMPDIR/client-error.json\"; fi\n"
                   "cat \"$root/reply/stdout\" 2>/dev/null\n"
                   "cat \"$root/reply/stderr\" >&2 2>/dev/null\n"
                   "if [ -f \"$root/reply/sleep\" ]; then echo started > "
                   "\"$root/record/started\"; exec sleep 30; fi\n"
                   "exit \"$(cat \"$root/reply/status\" 2>/dev/null || echo 0)\"")
            .arg(root);
    }

    void reply(const QByteArray &out, const QByteArray &err = {}, int status = 0) const
    {
        folder().writeFile(QStringLiteral("reply/stdout"), out);
        folder().writeFile(QStringLiteral("reply/stderr"), err);
        folder().writeFile(QStringLiteral("reply/status"), QByteArray::number(status));
    }

    Recorded recorded() const
    {
        Recorded r;
        QList<QByteArray> arguments = folder().read(QStringLiteral("record/args")).split('\0');
        arguments.removeLast(); // every argument ends with a NUL
        for (const QByteArray &argument : arguments)
            r.arguments.append(QString::fromUtf8(argument));
        r.currentDirectory = QString::fromUtf8(folder().read(QStringLiteral("record/cwd"))).trimmed();
        r.standardInput = folder().read(QStringLiteral("record/stdin"));
        for (const QByteArray &entry : folder().read(QStringLiteral("record/env")).split('\0')) {
            const qsizetype equals = entry.indexOf('=');
            if (equals > 0)
                r.environment.insert(QString::fromUtf8(entry.first(equals)),
                                     QString::fromUtf8(entry.mid(equals + 1)));
        }
        return r;
    }

    static Expected<RunResult, BackendFailure> run(const RunRequest &request,
                                                   const CancellationToken &token = {})
    {
        return AIBackendRegistry::adapter(request.profile.backend)->run(request, token);
    }

    RunRequest toolRequest(AIBackend backend, const Config &config = {}, const QString &model = {}) const
    {
        return request(backend, QStringLiteral("- first item\n--help"), config,
                       {fileInput(m_inputs + QStringLiteral("/notes.txt"))}, model);
    }

    // The prompt every command-line row sends: a text that begins with "-", and one attached file.
    QString toolPrompt() const
    {
        return QStringLiteral("- first item\n--help\n\n--- attached file: notes.txt ---\nPath: ") + m_inputs +
               QStringLiteral("/notes.txt");
    }

    void addCommandLineColumns()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<Config>("config");
        // "<inputs>", "<sub>": the input's folder and its "sub"; "<home>": the home folder.
        // Placeholders in setting values are replaced too.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("sandbox"); // GEMINI_SANDBOX
    }

    void checkCommandLine(AIBackend backend)
    {
        QFETCH(QString, model);
        QFETCH(Config, config);
        QFETCH(QStringList, arguments);
        QFETCH(QString, folder);
        QFETCH(QString, sandbox);
        const auto expand = [this](QString text) {
            return text.replace(QStringLiteral("<inputs>"), m_inputs)
                .replace(QStringLiteral("<sub>"), m_inputs + QStringLiteral("/sub"))
                .replace(QStringLiteral("<home>"), m_login->home());
        };
        for (QString &argument : arguments)
            argument = expand(argument);
        for (QString &value : config)
            value = expand(value);

        reply(dataFile(QStringLiteral("claude-real-success.exit0.json")).toUtf8());
        const auto result = run(toolRequest(backend, config, model));
        QVERIFY2(result.hasValue() || backend != AIBackend::claudeCLI,
                 qPrintable(result ? QString() : result.error().description()));
        const Recorded seen = recorded();
        QCOMPARE(seen.arguments, arguments);
        QCOMPARE(seen.currentDirectory, expand(folder));
        QCOMPARE(seen.standardInput, toolPrompt().toUtf8());
        QCOMPARE(seen.environment.value(QStringLiteral("GEMINI_SANDBOX"), unset), sandbox);
        // The tool's folder leads the child's PATH.
        QCOMPARE(seen.environment.value(QStringLiteral("PATH")).section(u':', 0, 0), m_tools);
    }

private Q_SLOTS:
    void init()
    {
        m_login = std::make_unique<ScratchLogin>();
        m_tools = folder().makeFolder(QStringLiteral("bin"));
        for (const char *tool : {"claude", "codex", "gemini", "opencode"})
            folder().writeScript(QStringLiteral("bin/") + QLatin1String(tool), toolBody(folder().path()));
        m_inputs = folder().makeFolder(QStringLiteral("inputs"));
        folder().makeFolder(QStringLiteral("inputs/sub"));
        folder().writeFile(QStringLiteral("inputs/notes.txt"), "notes");
        m_login->setPath(m_tools + QStringLiteral(":/usr/bin:/bin"));
        reply({});
    }
    void cleanup() { m_login.reset(); }

    void claudeCommandLines_data()
    {
        addCommandLineColumns();
        const QStringList tail{"--output-format", "json", "-p"};
        QTest::newRow("no settings") << "" << Config{} << tail << "<inputs>" << unset;
        QTest::newRow("every option") << "opus"
                                      << Config{{"claude.verbose", "yes"},
                                                {"claude.dangerouslySkipPermissions", " ON "},
                                                {"claude.effort", " high "},
                                                {"claude.addDir", "/a, '/b c'"},
                                                {"claude.agent", "reviewer"},
                                                {"claude.agents", "{\"r\":{}}"},
                                                {"claude.allowedTools", "Read Edit"},
                                                {"claude.tools", "default"},
                                                {"claude.disallowedTools", "Bash"},
                                                {"claude.maxBudgetUSD", "2.5"},
                                                {"claude.sessionID", " s-1 "},
                                                {"claude.additionalFlags", "--x 'y z'"}}
                                      << QStringList{"--verbose",
                                                     "--dangerously-skip-permissions",
                                                     "--model",
                                                     "opus",
                                                     "--effort",
                                                     "high",
                                                     "--add-dir",
                                                     "/a",
                                                     "/b c",
                                                     "--agent",
                                                     "reviewer",
                                                     "--agents",
                                                     "{\"r\":{}}",
                                                     "--allowedTools",
                                                     "Read",
                                                     "Edit",
                                                     "--tools",
                                                     "default",
                                                     "--disallowedTools",
                                                     "Bash",
                                                     "--max-budget-usd",
                                                     "2.5",
                                                     "--resume",
                                                     "s-1",
                                                     "--x",
                                                     "y z"} +
                                             tail
                                      << "<inputs>" << unset;
        QTest::newRow("blank values and false flags add nothing")
            << "" << Config{{"claude.verbose", "no"},   {"claude.dangerouslySkipPermissions", "maybe"},
                            {"claude.effort", "  "},    {"claude.allowedTools", " , "},
                            {"claude.sessionID", "\n"}, {"claude.additionalFlags", "  "}}
            << tail << "<inputs>" << unset;
        QTest::newRow("model used as typed")
            << " m " << Config{} << QStringList{"--model", " m "} + tail << "<inputs>" << unset;
        QTest::newRow("configured folder, no --cd")
            << "" << Config{{"changeDirectory", "sub"}} << tail << "<sub>" << unset;
    }
    void claudeCommandLines() { checkCommandLine(AIBackend::claudeCLI); }

    void codexCommandLines_data()
    {
        addCommandLineColumns();
        QTest::newRow("no settings") << "" << Config{}
                                     << QStringList{"exec", "--skip-git-repo-check", "--json", "-"}
                                     << "<inputs>" << unset;
        QTest::newRow("repository check kept") << "" << Config{{"codex.skipGitRepoCheck", "false"}}
                                               << QStringList{"exec", "--json", "-"} << "<inputs>" << unset;
        QTest::newRow("blank session")
            << "" << Config{{"codex.sessionID", "   "}}
            << QStringList{"exec", "--skip-git-repo-check", "--json", "-"} << "<inputs>" << unset;
        QTest::newRow("resumed session")
            << "" << Config{{"codex.sessionID", " t-1 "}}
            << QStringList{"exec", "--skip-git-repo-check", "--json", "resume", "--", "t-1", "-"}
            << "<inputs>" << unset;
        QTest::newRow("configured folder")
            << "" << Config{{"changeDirectory", " sub "}}
            << QStringList{"exec", "--skip-git-repo-check", "--cd", "<sub>", "--json", "-"} << "<sub>"
            << unset;
        QTest::newRow("codex folder when enabled")
            << "" << Config{{"codex.changeDirectoryEnabled", "yes"}, {"codex.changeDirectory", "<sub>"}}
            << QStringList{"exec", "--skip-git-repo-check", "--cd", "<sub>", "--json", "-"} << "<sub>"
            << unset;
        QTest::newRow("every option") << "gpt-5"
                                      << Config{{"codex.fullAuto", "true"},
                                                {"codex.dangerouslyBypassApprovalsAndSandbox", "1"},
                                                {"codex.profile", " fast "},
                                                {"codex.additionalFlags", "-c model_reasoning_effort=high"}}
                                      << QStringList{"exec",
                                                     "--model",
                                                     "gpt-5",
                                                     "--skip-git-repo-check",
                                                     "--sandbox",
                                                     "workspace-write",
                                                     "--dangerously-bypass-approvals-and-sandbox",
                                                     "--profile",
                                                     "fast",
                                                     "-c",
                                                     "model_reasoning_effort=high",
                                                     "--json",
                                                     "-"}
                                      << "<inputs>" << unset;
    }
    void codexCommandLines() { checkCommandLine(AIBackend::codexCLI); }

    void geminiCommandLines_data()
    {
        addCommandLineColumns();
        const QStringList tail{"--output-format", "json", "--prompt", ""};
        QTest::newRow("no settings") << "" << Config{} << tail << "<inputs>" << unset;
        QTest::newRow("sandbox off in capitals")
            << "" << Config{{"gemini.sandboxMode", " OFF "}} << tail << "<inputs>"
            << "false";
        QTest::newRow("sandbox no") << "" << Config{{"gemini.sandboxMode", "no"}} << tail << "<inputs>"
                                    << "false";
        QTest::newRow("sandbox yes") << "" << Config{{"gemini.sandboxMode", "Yes"}}
                                     << QStringList{"--sandbox"} + tail << "<inputs>"
                                     << "true";
        QTest::newRow("sandbox 1") << "" << Config{{"gemini.sandboxMode", "1"}}
                                   << QStringList{"--sandbox"} + tail << "<inputs>"
                                   << "true";
        QTest::newRow("sandbox command as typed") << "" << Config{{"gemini.sandboxMode", " Podman "}}
                                                  << QStringList{"--sandbox"} + tail << "<inputs>"
                                                  << "Podman";
        QTest::newRow("sandbox blank")
            << "" << Config{{"gemini.sandboxMode", "  "}} << tail << "<inputs>" << unset;
        QTest::newRow("every option") << "gemini-2.5-pro"
                                      << Config{{"gemini.debug", "true"},
                                                {"gemini.autoApproveTools", "yes"},
                                                {"gemini.skipTrust", "on"},
                                                {"gemini.sandboxMode", "docker"},
                                                {"gemini.allowedTools", "read_file  write_file"},
                                                {"gemini.includeDirectories", "/a,'/b c'"},
                                                {"gemini.sessionID", " latest "},
                                                {"gemini.additionalFlags", "--extensions none"}}
                                      << QStringList{"--model",
                                                     "gemini-2.5-pro",
                                                     "--debug",
                                                     "--approval-mode",
                                                     "yolo",
                                                     "--skip-trust",
                                                     "--sandbox",
                                                     "--allowed-tools",
                                                     "read_file,write_file",
                                                     "--include-directories",
                                                     "/a,/b c",
                                                     "--resume",
                                                     "latest",
                                                     "--extensions",
                                                     "none"} +
                                             tail
                                      << "<inputs>"
                                      << "docker";
    }
    void geminiCommandLines() { checkCommandLine(AIBackend::geminiCLI); }

    void openCodeCommandLines_data()
    {
        addCommandLineColumns();
        const QStringList tail{"--format", "json"};
        QTest::newRow("no settings") << "" << Config{} << QStringList{"run"} + tail << "<inputs>" << unset;
        QTest::newRow("log level before run, upper-cased")
            << "" << Config{{"opencode.logLevel", " debug "}}
            << QStringList{"--log-level", "DEBUG", "run"} + tail << "<inputs>" << unset;
        QTest::newRow("every option")
            << "openai/gpt-5"
            << Config{{"opencode.printLogs", "TRUE"},
                      {"opencode.logLevel", "Warn"},
                      {"opencode.agent", "build"},
                      {"opencode.sessionID", "ses_1"},
                      {"opencode.additionalFlags", "--share"}}
            << QStringList{"--print-logs", "--log-level", "WARN",      "run",   "--model", "openai/gpt-5",
                           "--agent",      "build",       "--session", "ses_1", "--share"} +
                   tail
            << "<inputs>" << unset;
        QTest::newRow("folder in the home folder")
            << "" << Config{{"changeDirectory", "~"}} << QStringList{"run"} + tail << "<home>" << unset;
    }
    void openCodeCommandLines() { checkCommandLine(AIBackend::opencodeCLI); }

    // The prompt and its input paths go to the tools that read them on standard input, never into
    // the command line (readable by every local user in /proc/<pid>/cmdline), and arrive as they
    // are, however long: opencode would also put a message argument with a blank in double quotes.
    void promptsGoOnStandardInput_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QStringList>("arguments");
        QString large;
        while (large.size() < 1024 * 1024)
            large += QStringLiteral("caf\u00e9 \"line\" \U0001F600\n");
        const QList<std::pair<const char *, QString>> prompts{
            {"blanks", QStringLiteral("Say hi there")},
            {"quotes", QStringLiteral("\"quoted\" and 'single' \\ $HOME")},
            {"leading dash", QStringLiteral("-v\n--help")},
            {"a megabyte", large}};
        for (const auto &[name, prompt] : prompts) {
            QTest::addRow("claude, %s", name)
                << int(AIBackend::claudeCLI) << prompt << QStringList{"--output-format", "json", "-p"};
            QTest::addRow("codex, %s", name) << int(AIBackend::codexCLI) << prompt
                                             << QStringList{"exec", "--skip-git-repo-check", "--json", "-"};
            QTest::addRow("gemini, %s", name) << int(AIBackend::geminiCLI) << prompt
                                              << QStringList{"--output-format", "json", "--prompt", ""};
            QTest::addRow("opencode, %s", name)
                << int(AIBackend::opencodeCLI) << prompt << QStringList{"run", "--format", "json"};
        }
    }
    void promptsGoOnStandardInput()
    {
        QFETCH(int, backend);
        QFETCH(QString, prompt);
        QFETCH(QStringList, arguments);
        const QMap<AIBackend, QString> samples{
            {AIBackend::claudeCLI, QStringLiteral("claude-real-success.exit0.json")},
            {AIBackend::codexCLI, QStringLiteral("codex-real-success.exit0.jsonl")},
            {AIBackend::geminiCLI, QStringLiteral("gemini-real-success.exit0.json")},
            {AIBackend::opencodeCLI, QStringLiteral("opencode-real-success.exit0.jsonl")}};
        reply(dataFile(samples.value(AIBackend(backend))).toUtf8());
        const RunRequest sent =
            request(AIBackend(backend), prompt, {}, {fileInput(m_inputs + QStringLiteral("/notes.txt"))});
        const auto result = run(sent);
        QVERIFY2(result.hasValue(), qPrintable(result ? QString() : result.error().description()));
        const Recorded seen = recorded();
        QCOMPARE(seen.arguments, arguments);
        QCOMPARE(seen.standardInput, composeCLIPrompt(sent).toUtf8());
        QVERIFY(seen.standardInput.startsWith(prompt.toUtf8()));
        QVERIFY(seen.standardInput.endsWith((m_inputs + QStringLiteral("/notes.txt")).toUtf8()));
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("out"); // stdout: a file of tests/data/cli, or the text itself
        QTest::addColumn<QString>("err"); // stderr, the same way
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("description"); // empty for success
        QTest::addColumn<QString>("output");      // the result's output
        QTest::addColumn<QString>("parse");       // parse status and error of the normalized result
        QTest::addColumn<QString>("session");
        const int claude = int(AIBackend::claudeCLI);
        const int codex = int(AIBackend::codexCLI);
        const int gemini = int(AIBackend::geminiCLI);
        const int opencode = int(AIBackend::opencodeCLI);
        const QString notLoggedIn = QString::fromUtf8("Not logged in \u00b7 Please run /login");

        QTest::newRow("claude success") << claude << "claude-real-success.exit0.json"
                                        << "" << 0 << ""
                                        << "Hello"
                                        << "success"
                                        << "6e1f9368-5caf-4ad1-9988-f6945aba4851";
        QTest::newRow("claude failure told on stdout")
            << claude << "claude-real-not-logged-in.exit1.stdout.json"
            << "" << 1 << "Exit 1: " + notLoggedIn << notLoggedIn << "success"
            << "a9fc4830-ef87-4aba-be6b-2804cc310bb0";
        QTest::newRow("claude is_error with exit 0")
            << claude << "{\"type\":\"result\",\"is_error\":true,\"result\":\"Credit balance is too low\"}"
            << "" << 0 << "Exit 0: Credit balance is too low"
            << "Credit balance is too low"
            << "success" << unset;
        QTest::newRow("claude failure on stderr only")
            << claude << ""
            << "\x1b[31mError: --dangerously-skip-permissions cannot be used with root\x1b[0m\n"
            << 1 << "Exit 1: Error: --dangerously-skip-permissions cannot be used with root\n"
            << ""
            << ""
            << "";
        QTest::newRow("claude unreadable stdout on failure") << claude << "oops"
                                                             << "boom " << 2 << "Exit 2: boom "
                                                             << ""
                                                             << ""
                                                             << "";

        QTest::newRow("codex success") << codex << "codex-real-success.exit0.jsonl"
                                       << "" << 0 << ""
                                       << "Hello"
                                       << "success"
                                       << "01a2698c-99a0-7e01-9df2-82bb35390dc5";
        QTest::newRow("codex failure keeps its events")
            << codex
            << "{\"type\":\"thread.started\",\"thread_id\":\"t-9\"}\n{\"type\":\"error\",\"message\":"
               "\"Reconnecting... 1/5\"}\n"
               "{\"type\":\"turn.failed\",\"error\":{\"message\":\"stream disconnected\"}}"
            << "stderr text" << 1 << "Exit 1: stream disconnected"
            << "stream disconnected"
            << "success"
            << "t-9";
        QTest::newRow("codex without output") << codex << ""
                                              << "" << 2 << "Exit 2: "
                                              << ""
                                              << "failed Codex exited 2 without JSON output." << unset;
        QTest::newRow("codex option refused")
            << codex << "  \n"
            << "codex-real-full-auto-rejected.exit2.stderr.txt" << 2
            << "Exit 2: WARNING: proceeding, even though we could not create PATH aliases: Refusing to "
               "create helper "
               "binaries under temporary dir \"/home/user\" (codex_home: "
               "AbsolutePathBuf(\"/home/user/.codex\"))\n"
               "error: unexpected argument '--full-auto' found\n\n"
               "  tip: to pass '--full-auto' as a value, use '-- --full-auto'\n\n"
               "Usage: codex exec [OPTIONS] [PROMPT]\n       codex exec [OPTIONS] <COMMAND> [ARGS]\n\n"
               "For more information, try '--help'."
            << "<stderr trimmed>"
            << "failed <stderr trimmed>" << unset;

        QTest::newRow("gemini success") << gemini << "gemini-real-success.exit0.json"
                                        << "" << 0 << ""
                                        << "Hello"
                                        << "success"
                                        << "c361d848-186f-4e61-8706-7f89d45e08db";
        QTest::newRow("gemini error object after a stack trace")
            << gemini << ""
            << "Error when talking to Gemini API\n    at run (/x/gemini.js:1:1)\n{\n  \"session_id\": "
               "\"g-7\",\n"
               "  \"error\": {\n    \"type\": \"ApiError\",\n    \"message\": "
               "\"{\\\"error\\\":{\\\"message\\\":"
               "\\\"API key not valid.\\\"}}\",\n    \"code\": 400\n  }\n}\n"
            << 144 << "Exit 144: API key not valid."
            << "API key not valid."
            << "failed API key not valid."
            << "g-7";
        QTest::newRow("gemini untrusted folder")
            << gemini << ""
            << "gemini-real-untrusted-folder.exit55.stderr.txt" << 55
            << "Exit 55: Gemini CLI is not running in a trusted directory. To proceed, either use "
               "`--skip-trust`, set "
               "the `GEMINI_CLI_TRUST_WORKSPACE=true` environment variable, or trust this directory in "
               "interactive "
               "mode. For more details, see "
               "https://geminicli.com/docs/cli/trusted-folders/#headless-and-automated-environments\n"
            << ""
            << ""
            << "";

        QTest::newRow("opencode success") << opencode << "opencode-real-success.exit0.jsonl"
                                          << "" << 0 << ""
                                          << "Hello"
                                          << "success"
                                          << "ses_d9668ccaaffeRnxknC2ZeaNepc";
        QTest::newRow("opencode error event")
            << opencode << "opencode-real-http-401.exit1.stdout.jsonl"
            << "" << 1
            << "Exit 1: Incorrect API key provided: fake-key***mock. You can find your API key at "
               "https://platform.openai.com/account/api-keys."
            << "Incorrect API key provided: fake-key***mock. You can find your API key at "
               "https://platform.openai.com/account/api-keys."
            << "partial No text events found."
            << "ses_d9668caadffeLFhC8n7HoJzKsH";
        QTest::newRow("opencode failure without event") << opencode << ""
                                                        << "Error: unknown level\n"
                                                        << 1 << "Exit 1: Error: unknown level\n"
                                                        << ""
                                                        << ""
                                                        << "";
    }
    void outcomes()
    {
        QFETCH(int, backend);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(int, status);
        QFETCH(QString, description);
        QFETCH(QString, output);
        QFETCH(QString, parse);
        QFETCH(QString, session);
        const auto text = [](const QString &value) {
            return QFile::exists(QStringLiteral(VC_TEST_DATA_DIR "/cli/") + value) && !value.isEmpty()
                       ? dataFile(value)
                       : value;
        };
        const QString stderrText = text(err);
        const QString stderrTrimmed = stderrText.trimmed();
        output.replace(QStringLiteral("<stderr trimmed>"), stderrTrimmed);
        parse.replace(QStringLiteral("<stderr trimmed>"), stderrTrimmed);
        reply(text(out).toUtf8(), stderrText.toUtf8(), status);

        const auto result = run(toolRequest(AIBackend(backend)));
        std::optional<RunResult> runResult;
        if (description.isEmpty()) {
            QVERIFY2(result.hasValue(), qPrintable(result ? QString() : result.error().description()));
            QCOMPARE(result->exitCode, std::optional<qint32>(0));
            runResult = *result;
        } else {
            QVERIFY(!result.hasValue());
            QCOMPARE(result.error().description(), description);
            const RunError *error = result.error().runError();
            QVERIFY(error);
            if (error->kind() == RunError::Kind::nonZeroExitWithResult) {
                runResult = error->result();
                QCOMPARE(runResult->exitCode, std::optional<qint32>(status));
            } else {
                QCOMPARE(error->kind(), RunError::Kind::nonZeroExit);
                QVERIFY(parse.isEmpty());
            }
        }
        if (!runResult)
            return;
        QCOMPARE(runResult->output, output);
        QVERIFY(runResult->artifacts.isEmpty());
        const NormalizedCLIResult &normalized = *runResult->cliJsonResult;
        QString parseText = rawValue(normalized.parseStatus);
        if (normalized.parseError)
            parseText += u' ' + *normalized.parseError;
        QCOMPARE(parseText, parse);
        QCOMPARE(normalized.sessionId.value_or(unset), session);
        if (normalized.parseStatus == CLIJsonParseStatus::failed) {
            // Built from stderr: the raw text is stderr as printed, nothing else is set.
            QCOMPARE(normalized.rawJsonResult, stderrText);
            QCOMPARE(normalized.metadata.providerRaw, std::optional<QString>(stderrText));
            QCOMPARE(normalized.tokens, NormalizedCLITokens());
            QCOMPARE(normalized.cost, NormalizedCLICost());
        }
    }

    void claudeFailureKeepsCostAndTokens()
    {
        reply(dataFile(QStringLiteral("claude-real-not-logged-in.exit1.stdout.json")).toUtf8(), {}, 1);
        const auto result = run(toolRequest(AIBackend::claudeCLI));
        QVERIFY(!result.hasValue());
        const NormalizedCLIResult normalized = *result.error().runError()->result()->cliJsonResult;
        QCOMPARE(normalized.cost.usd, std::optional<double>(0));
        QCOMPARE(normalized.duration.cliReportedDurationMs, std::optional<qint64>(199));
        QCOMPARE(normalized.tokens.total, std::optional<qint64>(0));
    }

    void keysHandedToTheToolAreRedacted()
    {
        // A key reaches a tool through a variable of its environment; the tool prints it back, as it
        // is and JSON-escaped, in its failure and its answer.
        const CLITool tool{QStringLiteral("claude"),
                           [](const RunRequest &request) {
                               CLIInvocation invocation = ClaudeCLIAdapter::makeInvocation(request);
                               invocation.environment.insert(QStringLiteral("EXAMPLE_API_KEY"),
                                                             QStringLiteral("tok/9Xq2+\"x\""));
                               return invocation;
                           },
                           [](const ProcessRunner::Result &result) -> Expected<RunResult, BackendFailure> {
                               if (result.exitCode != 0)
                                   return unexpected(CLIOutcome::failedWithStderr(result));
                               return CLIOutcome::succeeded(
                                   NormalizedCLIResult::failed(result.stdout, QStringLiteral("raw")));
                           }};
        reply({}, "auth failed for tok/9Xq2+\"x\" ({\"key\":\"tok\\/9Xq2+\\\"x\\\"\"})", 1);
        const auto failed = runCLITool(tool, toolRequest(AIBackend::claudeCLI), KeychainStore::system(), {});
        QCOMPARE(recorded().environment.value(QStringLiteral("EXAMPLE_API_KEY")),
                 QStringLiteral("tok/9Xq2+\"x\""));
        QVERIFY(!failed);
        QCOMPARE(failed.error().description(),
                 QStringLiteral("Exit 1: auth failed for [redacted] ({\"key\":\"[redacted]\"})"));

        reply("{\"env\":\"EXAMPLE_API_KEY=tok/9Xq2+\\\"x\\\"\"}");
        const auto answered =
            runCLITool(tool, toolRequest(AIBackend::claudeCLI), KeychainStore::system(), {});
        QVERIFY(answered);
        QCOMPARE(answered->output, QStringLiteral("{\"env\":\"EXAMPLE_API_KEY=[redacted]\"}"));
        QCOMPARE(answered->cliJsonResult->rawJsonResult, answered->output);
    }

    void missingToolStartsNothing_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("name");
        QTest::newRow("claude") << int(AIBackend::claudeCLI) << "claude";
        QTest::newRow("codex") << int(AIBackend::codexCLI) << "codex";
        QTest::newRow("gemini") << int(AIBackend::geminiCLI) << "gemini";
        QTest::newRow("opencode") << int(AIBackend::opencodeCLI) << "opencode";
    }
    void missingToolStartsNothing()
    {
        QFETCH(int, backend);
        QFETCH(QString, name);
        if (ProcessRunner::findExecutable(name, ProcessRunner::commonExecutableDirectories()))
            QSKIP("the real tool is installed in a common folder of this machine");
        m_login->setPath(QStringLiteral("/usr/bin:/bin"));
        const auto result = run(toolRequest(
            AIBackend(backend), {{"executablePath", folder().filePath(QStringLiteral("missing"))}}));
        QVERIFY(!result.hasValue());
        QCOMPARE(result.error().runError()->kind(), RunError::Kind::backendUnavailable);
        QCOMPARE(result.error().description(),
                 QStringLiteral(
                     "Backend unavailable: `%1` CLI not found. Set Executable Path or install it into a "
                     "login-shell PATH.")
                     .arg(name));
        QVERIFY(!folder().exists(QStringLiteral("record/args")));
    }

    void explicitExecutablePath()
    {
        const QString elsewhere = folder().makeFolder(QStringLiteral("elsewhere"));
        folder().writeScript(QStringLiteral("elsewhere/my-claude"), toolBody(folder().path()));
        m_login->setPath(QStringLiteral("/usr/bin:/bin"));
        reply(dataFile(QStringLiteral("claude-real-success.exit0.json")).toUtf8());
        const auto result =
            run(toolRequest(AIBackend::claudeCLI, {{"executablePath", " " + elsewhere + "/my-claude"}}));
        // The explicit path is not trimmed: with a blank in front it names nothing.
        QVERIFY(!result.hasValue());

        const auto found =
            run(toolRequest(AIBackend::claudeCLI, {{"executablePath", elsewhere + "/my-claude"}}));
        QVERIFY(found.hasValue());
        QCOMPARE(found->output, QStringLiteral("Hello"));
        QCOMPARE(recorded().environment.value(QStringLiteral("PATH")).section(u':', 0, 0), elsewhere);
    }

    void timeoutStopsTheTool()
    {
        folder().writeFile(QStringLiteral("reply/sleep"), "1");
        RunRequest request = toolRequest(AIBackend::codexCLI);
        request.timeout = 0.5;
        const auto result = run(request);
        QVERIFY(!result.hasValue());
        QVERIFY(result.error().isTimeout());
        QCOMPARE(result.error().description(), QStringLiteral("Run timed out."));
    }

    void cancellationStopsTheTool()
    {
        folder().writeFile(QStringLiteral("reply/sleep"), "1");
        const CancellationToken token;
        auto pending =
            std::async(std::launch::async, [&] { return run(toolRequest(AIBackend::geminiCLI), token); });
        QVERIFY(folder().waitForFile(QStringLiteral("record/started"), 20000));
        token.cancel();
        QCOMPARE(pending.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const auto result = pending.get();
        QVERIFY(!result.hasValue());
        QVERIFY(result.error().isCancellation());

        // A token cancelled before the run starts nothing.
        QFile::remove(folder().filePath(QStringLiteral("record/args")));
        const auto early = run(toolRequest(AIBackend::claudeCLI), token);
        QVERIFY(!early.hasValue());
        QVERIFY(early.error().isCancellation());
        QVERIFY(!folder().exists(QStringLiteral("record/args")));
    }

    void overlongArgumentFailsWithTheCause()
    {
        // The prompt goes on standard input, but a setting can still make an argument longer than
        // the system takes.
        const auto result =
            run(toolRequest(AIBackend::claudeCLI, {{"claude.additionalFlags", QString(200000, u'x')}}));
        QVERIFY(!result.hasValue());
        QVERIFY(result.error().passThroughError());
        QVERIFY2(result.error().description().contains(QStringLiteral("too long")),
                 qPrintable(result.error().description()));
    }

    // No setting but the extra flags may hand the tool an option: a value, or a list item, that
    // would read as one is refused (before a run and by the run), or reaches the tool as a value.
    void settingValuesNeverBecomeOptions_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("key"); // "model": the profile's model
        QTest::addColumn<QString>("value");
        const QList<std::pair<AIBackend, QStringList>> settings{
            {AIBackend::claudeCLI,
             {"model", "claude.effort", "claude.addDir", "claude.agent", "claude.agents",
              "claude.allowedTools", "claude.tools", "claude.disallowedTools", "claude.maxBudgetUSD",
              "claude.sessionID"}},
            {AIBackend::codexCLI, {"model", "codex.profile", "codex.sessionID"}},
            {AIBackend::geminiCLI,
             {"model", "gemini.allowedTools", "gemini.includeDirectories", "gemini.sessionID"}},
            {AIBackend::opencodeCLI, {"model", "opencode.logLevel", "opencode.agent", "opencode.sessionID"}},
        };
        for (const auto &[backend, keys] : settings)
            for (const QString &key : keys)
                for (const char *value : {"-x", "--dangerously-skip-permissions", "a --add-dir /"})
                    QTest::addRow("%s = %s", qPrintable(key), value)
                        << int(backend) << key << QString::fromUtf8(value);
    }
    void settingValuesNeverBecomeOptions()
    {
        QFETCH(int, backend);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const auto requestWith = [&](const QString &text) {
            return key == u"model" ? toolRequest(AIBackend(backend), {}, text)
                                   : toolRequest(AIBackend(backend), {{key, text}});
        };
        // Options before "--" only: after it, everything is a value.
        const auto optionsIn = [](const QStringList &arguments) {
            QSet<QString> options;
            for (const QString &argument : arguments) {
                if (argument == u"--")
                    break;
                if (argument.startsWith(u'-'))
                    options.insert(argument);
            }
            return options;
        };
        reply(dataFile(QStringLiteral("claude-real-success.exit0.json")).toUtf8());
        // The options the profile chooses: those of the setting holding a plain value.
        QVERIFY(run(requestWith(QStringLiteral("plain"))).hasValue() || backend != int(AIBackend::claudeCLI));
        const QSet<QString> chosen = optionsIn(recorded().arguments);

        QFile::remove(folder().filePath(QStringLiteral("record/args")));
        const RunRequest sent = requestWith(value);
        const auto result = run(sent);
        const QStringList refusals = CLISettingCheck::refusedSettings(sent.profile);
        if (!folder().exists(QStringLiteral("record/args"))) {
            QVERIFY(!result.hasValue());
            QCOMPARE(result.error().runError()->kind(), RunError::Kind::invalidInput);
            QVERIFY2(result.error().description().contains(key), qPrintable(result.error().description()));
            QCOMPARE(refusals.value(0), result.error().runError()->message());
            return;
        }
        QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join(u'\n')));
        const QSet<QString> received = optionsIn(recorded().arguments);
        QVERIFY2(chosen.contains(received), qPrintable(QStringList(received.values()).join(u' ')));
    }

    // gemini in its sandbox: it reads the prompt, then relaunches itself in a container (here a
    // stand-in docker that runs the container's command on this machine), filling the argument after
    // a bare "--prompt" with it, or adding a second "--prompt" on which the relaunched gemini fails.
    void geminiSandboxRelaunchGetsThePromptOnce()
    {
        const QString gemini =
            QStringLiteral(
                "#!/bin/bash\n"
                "root='%1'\n"
                "input=$(cat; printf x); input=${input%x}\n"
                "args=(\"$@\"); n=${#args[@]}; count=0; prompt=''\n"
                "for ((i = 0; i < n; i++)); do case \"${args[i]}\" in\n"
                "  --prompt|-p) count=$((count + 1)); prompt=\"${args[i+1]}\";;\n"
                "  --prompt=*) count=$((count + 1)); prompt=\"${args[i]#--prompt=}\";;\n"
                "esac; done\n"
                "if [ -z \"$SANDBOX\" ] && [ -n \"$GEMINI_SANDBOX\" ] && [ \"$GEMINI_SANDBOX\" != false ]; "
                "then\n"
                "  found=-1\n"
                "  for ((i = 0; i < n; i++)); do\n"
                "    if [ \"${args[i]}\" = --prompt ] || [ \"${args[i]}\" = -p ]; then found=$i; break; fi\n"
                "  done\n"
                "  if [ -n \"$input\" ]; then\n"
                "    if [ $found -ge 0 ] && [ $((found + 1)) -lt $n ]; then\n"
                "      args[found+1]=\"$input\"$'\\n\\n'\"${args[found+1]}\"\n"
                "    else args+=(--prompt \"$input\"); fi\n"
                "  fi\n"
                "  exec docker run -i --rm --env SANDBOX=sandbox-1 sandbox-image bash -c \"gemini $(printf "
                "'%q ' "
                "\"${args[@]}\")\"\n"
                "fi\n"
                "if [ $count -gt 1 ]; then\n"
                "  printf '{\\n  \"session_id\": \"s-1\",\\n  \"error\": {\\n    \"type\": \"Error\",\\n    "
                "\"message\": \"query.startsWith is not a function\",\\n    \"code\": 1\\n  }\\n}\\n' >&2\n"
                "  exit 1\n"
                "fi\n"
                "if [ -n \"$input\" ]; then if [ -n \"$prompt\" ]; then "
                "prompt=\"$input\"$'\\n\\n'\"$prompt\"; "
                "else prompt=\"$input\"; fi; fi\n"
                "mkdir -p \"$root/record\"; printf '%s' \"$prompt\" > \"$root/record/model-prompt\"\n"
                "cat \"$root/reply/stdout\"\n")
                .arg(folder().path());
        const QByteArray docker = "#!/bin/bash\n"
                                  "[ \"$1\" = run ] || exit 0\n"
                                  "shift; envs=()\n"
                                  "while [ $# -gt 3 ]; do\n"
                                  "  case \"$1\" in --env|-e) envs+=(\"$2\"); shift 2;; *) shift;; esac\n"
                                  "done\n"
                                  "exec env \"${envs[@]}\" \"$@\"\n";
        folder().writeFile(QStringLiteral("bin/gemini"), gemini.toUtf8(), 0755);
        folder().writeFile(QStringLiteral("bin/docker"), docker, 0755);
        reply(dataFile(QStringLiteral("gemini-real-success.exit0.json")).toUtf8());

        for (const char *mode : {"docker", "false"}) {
            QFile::remove(folder().filePath(QStringLiteral("record/model-prompt")));
            const auto result = run(toolRequest(AIBackend::geminiCLI, {{"gemini.sandboxMode", mode}}));
            QVERIFY2(result.hasValue(), qPrintable(result ? QString() : result.error().description()));
            const QString seen = QString::fromUtf8(folder().read(QStringLiteral("record/model-prompt")));
            // In the sandbox gemini adds its own blank line after the prompt.
            QCOMPARE(seen.trimmed(), toolPrompt());
        }
    }

    void promptPastGeminisLimitStartsNothing()
    {
        const auto result = run(request(AIBackend::geminiCLI, QString(8 * 1024 * 1024 + 1, u'x')));
        QVERIFY(!result.hasValue());
        QCOMPARE(result.error().runError()->kind(), RunError::Kind::invalidInput);
        QVERIFY2(result.error().description().contains(QStringLiteral("8 MiB")),
                 qPrintable(result.error().description()));
        QVERIFY(!folder().exists(QStringLiteral("record/args")));
    }

    // A prompt past what a tool takes is a failure that says why, as each tool tells it.
    void promptsPastAToolsLimitFailWithTheReason_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("description");
        QTest::newRow("gemini cut its input and asked nothing")
            << int(AIBackend::geminiCLI) << dataFile(QStringLiteral("gemini-real-stdin-truncated.exit0.json"))
            << dataFile(QStringLiteral("gemini-real-stdin-truncated.exit0.stderr.txt")) << 0
            << "gemini gave no answer and made no model call. It said: Warning: stdin input truncated to "
               "8388608 bytes.";
        QTest::newRow("codex refused its input")
            << int(AIBackend::codexCLI) << "{\"type\":\"thread.started\",\"thread_id\":\"t-1\"}\n"
            << "Reading prompt from stdin...\nError: invalid_request_error: Input exceeds the maximum length "
               "of 1048576 characters.\n"
            << 1
            << "Exit 1: Error: invalid_request_error: Input exceeds the maximum length of 1048576 "
               "characters.";
        QTest::newRow("claude: prompt too long")
            << int(AIBackend::claudeCLI)
            << "{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":true,\"result\":\"Prompt is too "
               "long\",\"session_id\":\"s-1\"}"
            << "" << 1 << "Exit 1: Prompt is too long";
    }
    void promptsPastAToolsLimitFailWithTheReason()
    {
        QFETCH(int, backend);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(int, status);
        QFETCH(QString, description);
        reply(out.toUtf8(), err.toUtf8(), status);
        const auto result = run(toolRequest(AIBackend(backend)));
        QVERIFY(!result.hasValue());
        QCOMPARE(result.error().description(), description);
    }

    void timeoutKeepsWhatTheToolLastSaid()
    {
        reply({}, "Attempt 1 failed with status 500: Mock internal error\n\x1b[31mError: the key "
                  "sk-abcdefghijklmnop0123 was refused\x1b[0m\n{\n  \"code\": 500\n}\n  \n");
        folder().writeFile(QStringLiteral("reply/sleep"), "1");
        RunRequest request = toolRequest(AIBackend::geminiCLI);
        request.timeout = 3;
        const auto result = run(request);
        QVERIFY(!result.hasValue());
        QVERIFY(result.error().isTimeout());
        // The tool's words as it printed them: a key it names is none the run handed over.
        QCOMPARE(result.error().description(),
                 QStringLiteral("Run timed out. The tool last said: Error: the key sk-abcdefghijklmnop0123 "
                                "was refused"));
    }

    void eachRunHasAPrivateTemporaryFolder()
    {
        reply(dataFile(QStringLiteral("claude-real-success.exit0.json")).toUtf8());
        QVERIFY(run(toolRequest(AIBackend::claudeCLI)).hasValue());
        const Recorded seen = recorded();
        const QString folderPath = seen.environment.value(QStringLiteral("TMPDIR"));
        QVERIFY(folderPath.startsWith(ToolTemporaryFolder::rootPath() + u'/'));
        QCOMPARE(seen.environment.value(QStringLiteral("TMP")), folderPath);
        QCOMPARE(seen.environment.value(QStringLiteral("TEMP")), folderPath);
        QCOMPARE(folder().read(QStringLiteral("record/tmpmode")).trimmed(), QByteArray("700"));
        // The tool wrote into it; the folder went with the run.
        QVERIFY(!QFileInfo::exists(folderPath));

        // What a process no longer running left goes at the next start; a live one's stays.
        const QDir root(ToolTemporaryFolder::rootPath());
        const QString dead = QStringLiteral("run-2147483000-abc123");
        const QString live = QStringLiteral("run-%1-def456").arg(getpid());
        QVERIFY(root.mkpath(dead + QStringLiteral("/inner")));
        QVERIFY(root.mkpath(live));
        ToolTemporaryFolder::removeLeftovers();
        QVERIFY(!root.exists(dead));
        QVERIFY(root.exists(live));
        QVERIFY(QDir(root.filePath(live)).removeRecursively());
    }

    // An answer holding code that names keys and a key of a service the run knows nothing of is the
    // tool's answer: kept as it came.
    void anAnswerIsKeptAsTheToolGaveIt()
    {
        reply("{\"type\":\"result\",\"result\":\"use ghp_abcdefghijklmnopqrstuvwxyz0123 here, "
              "connect(password=password) and OpenAI(api_key=os.environ[\\\"OPENAI_API_KEY\\\"])\"}");
        const auto result = run(toolRequest(AIBackend::claudeCLI));
        QVERIFY(result.hasValue());
        QCOMPARE(result->output, QStringLiteral("use ghp_abcdefghijklmnopqrstuvwxyz0123 here, "
                                                "connect(password=password) and "
                                                "OpenAI(api_key=os.environ[\"OPENAI_API_KEY\"])"));
    }

    void invalidUtf8IsReplaced()
    {
        reply("{\"result\":\"caf\xff\"}");
        const auto result = run(toolRequest(AIBackend::claudeCLI));
        QVERIFY(result.hasValue());
        QCOMPARE(result->output, QStringLiteral("caf\uFFFD"));
    }
};

QTEST_GUILESS_MAIN(tst_CLIAdapters)
#include "tst_CLIAdapters.moc"
