#include "Backends/AIBackendRegistry.h"
#include "Backends/ExecutableResolver.h"

#include "RunRequests.h"
#include "ScratchLogin.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <future>
#include <memory>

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
        return QStringLiteral("root='%1'\n"
                              "mkdir -p \"$root/record\"\n"
                              ": > \"$root/record/args\"\n"
                              "for a in \"$@\"; do printf '%s\\000' \"$a\" >> \"$root/record/args\"; done\n"
                              "pwd -P > \"$root/record/cwd\"\n"
                              "env -0 > \"$root/record/env\"\n"
                              "cat \"$root/reply/stdout\" 2>/dev/null\n"
                              "cat \"$root/reply/stderr\" >&2 2>/dev/null\n"
                              "if [ -f \"$root/reply/sleep\" ]; then : > \"$root/record/started\"; exec sleep 30; fi\n"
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
        for (const QByteArray &entry : folder().read(QStringLiteral("record/env")).split('\0')) {
            const qsizetype equals = entry.indexOf('=');
            if (equals > 0)
                r.environment.insert(QString::fromUtf8(entry.first(equals)), QString::fromUtf8(entry.mid(equals + 1)));
        }
        return r;
    }

    static Expected<RunResult, BackendFailure> run(const RunRequest &request, const CancellationToken &token = {})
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
        return QStringLiteral("- first item\n--help\n\n--- attached file: notes.txt ---\nPath: ") + m_inputs
               + QStringLiteral("/notes.txt");
    }

    void addCommandLineColumns()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<Config>("config");
        // "<prompt>": the composed prompt; "<inputs>", "<sub>": the input's folder and its "sub";
        // "<home>": the home folder. Placeholders in setting values are replaced too.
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
            return text.replace(QStringLiteral("<prompt>"), toolPrompt())
                .replace(QStringLiteral("<inputs>"), m_inputs)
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
        const QStringList tail{"--output-format", "json", "-p", "--", "<prompt>"};
        QTest::newRow("no settings") << "" << Config{} << tail << "<inputs>" << unset;
        QTest::newRow("every option")
            << "opus"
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
            << QStringList{"--verbose", "--dangerously-skip-permissions", "--model", "opus", "--effort", "high",
                           "--add-dir", "/a", "/b c", "--agent", "reviewer", "--agents", "{\"r\":{}}",
                           "--allowedTools", "Read", "Edit", "--tools", "default", "--disallowedTools", "Bash",
                           "--max-budget-usd", "2.5", "--resume", "s-1", "--x", "y z"} + tail
            << "<inputs>" << unset;
        QTest::newRow("blank values and false flags add nothing")
            << ""
            << Config{{"claude.verbose", "no"}, {"claude.dangerouslySkipPermissions", "maybe"},
                      {"claude.effort", "  "}, {"claude.allowedTools", " , "}, {"claude.sessionID", "\n"},
                      {"claude.additionalFlags", "  "}}
            << tail << "<inputs>" << unset;
        QTest::newRow("model used as typed") << " m " << Config{} << QStringList{"--model", " m "} + tail << "<inputs>"
                                             << unset;
        QTest::newRow("configured folder, no --cd") << "" << Config{{"changeDirectory", "sub"}} << tail << "<sub>"
                                                    << unset;
    }
    void claudeCommandLines() { checkCommandLine(AIBackend::claudeCLI); }

    void codexCommandLines_data()
    {
        addCommandLineColumns();
        QTest::newRow("no settings") << "" << Config{}
                                     << QStringList{"exec", "--skip-git-repo-check", "--json", "--", "<prompt>"}
                                     << "<inputs>" << unset;
        QTest::newRow("repository check kept") << "" << Config{{"codex.skipGitRepoCheck", "false"}}
                                               << QStringList{"exec", "--json", "--", "<prompt>"} << "<inputs>" << unset;
        QTest::newRow("blank session") << "" << Config{{"codex.sessionID", "   "}}
                                       << QStringList{"exec", "--skip-git-repo-check", "--json", "--", "<prompt>"}
                                       << "<inputs>" << unset;
        QTest::newRow("resumed session")
            << "" << Config{{"codex.sessionID", " t-1 "}}
            << QStringList{"exec", "--skip-git-repo-check", "--json", "resume", "--", "t-1", "<prompt>"} << "<inputs>"
            << unset;
        QTest::newRow("configured folder")
            << "" << Config{{"changeDirectory", " sub "}}
            << QStringList{"exec", "--skip-git-repo-check", "--cd", "<sub>", "--json", "--", "<prompt>"} << "<sub>"
            << unset;
        QTest::newRow("codex folder when enabled")
            << "" << Config{{"codex.changeDirectoryEnabled", "yes"}, {"codex.changeDirectory", "<sub>"}}
            << QStringList{"exec", "--skip-git-repo-check", "--cd", "<sub>", "--json", "--", "<prompt>"} << "<sub>"
            << unset;
        QTest::newRow("every option")
            << "gpt-5"
            << Config{{"codex.fullAuto", "true"},
                      {"codex.dangerouslyBypassApprovalsAndSandbox", "1"},
                      {"codex.profile", " fast "},
                      {"codex.additionalFlags", "-c model_reasoning_effort=high"}}
            << QStringList{"exec", "--model", "gpt-5", "--skip-git-repo-check", "--sandbox", "workspace-write",
                           "--dangerously-bypass-approvals-and-sandbox", "--profile", "fast", "-c",
                           "model_reasoning_effort=high", "--json", "--", "<prompt>"}
            << "<inputs>" << unset;
    }
    void codexCommandLines() { checkCommandLine(AIBackend::codexCLI); }

    void geminiCommandLines_data()
    {
        addCommandLineColumns();
        const QStringList tail{"--output-format", "json", "--prompt=<prompt>"};
        QTest::newRow("no settings") << "" << Config{} << tail << "<inputs>" << unset;
        QTest::newRow("sandbox off in capitals") << "" << Config{{"gemini.sandboxMode", " OFF "}} << tail << "<inputs>"
                                                 << "false";
        QTest::newRow("sandbox no") << "" << Config{{"gemini.sandboxMode", "no"}} << tail << "<inputs>" << "false";
        QTest::newRow("sandbox yes") << "" << Config{{"gemini.sandboxMode", "Yes"}}
                                     << QStringList{"--sandbox"} + tail << "<inputs>" << "true";
        QTest::newRow("sandbox 1") << "" << Config{{"gemini.sandboxMode", "1"}} << QStringList{"--sandbox"} + tail
                                   << "<inputs>" << "true";
        QTest::newRow("sandbox command as typed") << "" << Config{{"gemini.sandboxMode", " Podman "}}
                                                  << QStringList{"--sandbox"} + tail << "<inputs>" << "Podman";
        QTest::newRow("sandbox blank") << "" << Config{{"gemini.sandboxMode", "  "}} << tail << "<inputs>" << unset;
        QTest::newRow("every option")
            << "gemini-2.5-pro"
            << Config{{"gemini.debug", "true"},
                      {"gemini.autoApproveTools", "yes"},
                      {"gemini.skipTrust", "on"},
                      {"gemini.sandboxMode", "docker"},
                      {"gemini.allowedTools", "read_file  write_file"},
                      {"gemini.includeDirectories", "/a,'/b c'"},
                      {"gemini.sessionID", " latest "},
                      {"gemini.additionalFlags", "--extensions none"}}
            << QStringList{"--model", "gemini-2.5-pro", "--debug", "--approval-mode", "yolo", "--skip-trust",
                           "--sandbox", "--allowed-tools", "read_file,write_file", "--include-directories",
                           "/a,/b c", "--resume", "latest", "--extensions", "none"} + tail
            << "<inputs>" << "docker";
    }
    void geminiCommandLines() { checkCommandLine(AIBackend::geminiCLI); }

    void openCodeCommandLines_data()
    {
        addCommandLineColumns();
        const QStringList tail{"--format", "json", "--", "<prompt>"};
        QTest::newRow("no settings") << "" << Config{} << QStringList{"run"} + tail << "<inputs>" << unset;
        QTest::newRow("log level before run, upper-cased")
            << "" << Config{{"opencode.logLevel", " debug "}} << QStringList{"--log-level", "DEBUG", "run"} + tail
            << "<inputs>" << unset;
        QTest::newRow("every option")
            << "openai/gpt-5"
            << Config{{"opencode.printLogs", "TRUE"},
                      {"opencode.logLevel", "Warn"},
                      {"opencode.agent", "build"},
                      {"opencode.sessionID", "ses_1"},
                      {"opencode.additionalFlags", "--share"}}
            << QStringList{"--print-logs", "--log-level", "WARN", "run", "--model", "openai/gpt-5", "--agent", "build",
                           "--session", "ses_1", "--share"} + tail
            << "<inputs>" << unset;
        QTest::newRow("folder in the home folder") << "" << Config{{"changeDirectory", "~"}}
                                                   << QStringList{"run"} + tail << "<home>" << unset;
    }
    void openCodeCommandLines() { checkCommandLine(AIBackend::opencodeCLI); }
};

QTEST_GUILESS_MAIN(tst_CLIAdapters)
#include "tst_CLIAdapters.moc"
