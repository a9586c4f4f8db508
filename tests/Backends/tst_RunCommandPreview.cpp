#include "Backends/ClaudeCLIAdapter.h"
#include "Backends/OpenCodeCLIAdapter.h"
#include "Backends/RunCommandPreview.h"
#include "Utilities/UserAccount.h"

#include "RunRequests.h"
#include "ScriptFolder.h"

#include <QProcess>
#include <QTest>

using namespace RunCommandPreview;
using namespace RunRequests;

class tst_RunCommandPreview : public QObject {
    Q_OBJECT

private:
    ScriptFolder m_folder;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    void wordsAreQuotedForTheShell_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("quoted");
        for (const char *bare :
             {"--output-format", "json", "-p", "/usr/local/bin/claude", "gpt-4.1", "a:b_c.d"})
            QTest::newRow(bare) << QString::fromUtf8(bare) << QString::fromUtf8(bare);
        QTest::newRow("empty") << ""
                               << "''";
        QTest::newRow("blank") << "Say hi"
                               << "'Say hi'";
        QTest::newRow("equals") << "--flag=1"
                                << "'--flag=1'";
        QTest::newRow("tilde") << "~/x"
                               << "'~/x'";
        QTest::newRow("at sign") << "a@b"
                                 << "'a@b'";
        QTest::newRow("comma") << "a,b"
                               << "'a,b'";
        QTest::newRow("single quote") << "it's"
                                      << "'it'\\''s'";
        QTest::newRow("only a quote") << "'"
                                      << "''\\'''";
        QTest::newRow("dollar and backtick") << "$HOME `id`"
                                             << "'$HOME `id`'";
        QTest::newRow("non-ASCII letter") << "caf\u00e9"
                                          << "'caf\u00e9'";
        QTest::newRow("line break") << "a\nb"
                                    << "'a\nb'";
    }
    void wordsAreQuotedForTheShell()
    {
        QFETCH(QString, word);
        QFETCH(QString, quoted);
        QCOMPARE(quoteWord(word), quoted);
    }

    void cliPreviews_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<Config>("config");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("preview");
        QTest::newRow("claude without settings")
            << int(AIBackend::claudeCLI) << Config{} << "Say hi there"
            << "printf '%s' 'Say hi there' | claude --output-format json -p";
        QTest::newRow("prompt with a quote")
            << int(AIBackend::claudeCLI) << Config{} << "It's fine"
            << "printf '%s' 'It'\\''s fine' | claude --output-format json -p";
        QTest::newRow("empty prompt") << int(AIBackend::claudeCLI) << Config{} << ""
                                      << "printf '%s' '' | claude --output-format json -p";
        QTest::newRow("executable path that is a folder is ignored")
            << int(AIBackend::claudeCLI) << Config{{QStringLiteral("executablePath"), QStringLiteral("/tmp")}}
            << "x"
            << "printf '%s' x | claude --output-format json -p";
        QTest::newRow("missing executable path is ignored")
            << int(AIBackend::geminiCLI)
            << Config{{QStringLiteral("executablePath"), QStringLiteral("/nonexistent/gemini")}} << "x"
            << "printf '%s' x | gemini --output-format json --prompt ''";
        QTest::newRow("codex reads its prompt on standard input")
            << int(AIBackend::codexCLI) << Config{} << "Say hi"
            << "printf '%s' 'Say hi' | codex exec --skip-git-repo-check --json -";
        QTest::newRow("opencode reads its prompt on standard input")
            << int(AIBackend::opencodeCLI) << Config{} << "Say \"hi\""
            << "printf '%s' 'Say \"hi\"' | opencode run --format json";
        // The preview is stored with the run and exported: keys in the flags or the prompt are not.
        QTest::newRow("keys in the flags and the prompt")
            << int(AIBackend::claudeCLI)
            << Config{{QStringLiteral("claude.additionalFlags"),
                       QStringLiteral("--verbose --api-key sk-ant-api03-Fl4gK3yAbCdEf0123")}}
            << "Deploy with MISTRAL_API_KEY=q8Wm2Lr5Tz9Xc4Vb"
            << "printf '%s' 'Deploy with MISTRAL_API_KEY=[redacted]' | claude --verbose --api-key [redacted] "
               "--output-format json -p";
    }
    void cliPreviews()
    {
        QFETCH(int, backend);
        QFETCH(Config, config);
        QFETCH(QString, prompt);
        QFETCH(QString, preview);
        QCOMPARE(renderCommandPreview(request(AIBackend(backend), prompt, config)), preview);
    }

    void executablePathsMustBeExecutableFiles()
    {
        const QString tool = m_folder.writeScript(QStringLiteral("my claude"), QStringLiteral("exit 0\n"));
        const QString plain = m_folder.writeFile(QStringLiteral("plain"), "x", 0644);
        QCOMPARE(previewExecutablePath(QStringLiteral("  ") + tool + QStringLiteral("\n")),
                 std::optional<QString>(tool));
        QCOMPARE(previewExecutablePath(plain), std::nullopt);
        QCOMPARE(previewExecutablePath(m_folder.path()), std::nullopt);
        QCOMPARE(previewExecutablePath(QStringLiteral("   ")), std::nullopt);
        QCOMPARE(previewExecutablePath(std::nullopt), std::nullopt);

        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", m_folder.path().toUtf8());
        QCOMPARE(previewExecutablePath(QStringLiteral("~/my claude")), std::optional<QString>(tool));
        qputenv("HOME", home);

        const RunRequest run =
            request(AIBackend::claudeCLI, QStringLiteral("hi"), {{QStringLiteral("executablePath"), tool}});
        QCOMPARE(renderCommandPreview(run),
                 QStringLiteral("printf '%s' hi | '") + tool + QStringLiteral("' --output-format json -p"));
    }

    // Whatever reads more than the request sends its preview off the GUI thread: the executable's
    // file, and another user's home folder in any setting.
    void readsBeyondRequest_data()
    {
        QTest::addColumn<Config>("config");
        QTest::addColumn<bool>("reads");
        const QString path = QStringLiteral("executablePath");
        const QString folder = QStringLiteral("codex.changeDirectory");
        QTest::newRow("no settings") << Config{} << false;
        QTest::newRow("executable path") << Config{{path, QStringLiteral("/usr/bin/claude")}} << true;
        QTest::newRow("blank executable path") << Config{{path, QStringLiteral("  ")}} << false;
        QTest::newRow("own home folder") << Config{{folder, QStringLiteral("~/work")}} << false;
        QTest::newRow("own home, bare") << Config{{folder, QStringLiteral("~")}} << false;
        QTest::newRow("another user's folder") << Config{{folder, QStringLiteral("~bob/work")}} << true;
        QTest::newRow("another user's home, padded") << Config{{folder, QStringLiteral(" ~bob\n")}} << true;
        QTest::newRow("a tilde inside a value") << Config{{folder, QStringLiteral("notes~bob")}} << false;
    }
    void readsBeyondRequest()
    {
        QFETCH(Config, config);
        QFETCH(bool, reads);
        for (const AIBackend backend : {AIBackend::claudeCLI, AIBackend::openAICompatibleAPI})
            QCOMPARE(RunCommandPreview::readsBeyondRequest(request(backend, QStringLiteral("hi"), config)),
                     reads);
    }

    // The expansion the previews use: the own home from $HOME, an unknown user left as written.
    void tildeExpansion()
    {
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", "/home/tester");
        QCOMPARE(UserAccount::expandTilde(QStringLiteral("~")), QStringLiteral("/home/tester"));
        QCOMPARE(UserAccount::expandTilde(QStringLiteral("~/a b")), QStringLiteral("/home/tester/a b"));
        QCOMPARE(UserAccount::expandTilde(QStringLiteral("a/~")), QStringLiteral("a/~"));
        qputenv("HOME", home);
        const QString unknown = QStringLiteral("~no-such-user-of-vellumcraft/x");
        QCOMPARE(UserAccount::expandTilde(unknown), unknown);
        if (const std::optional<QString> rootHome = UserAccount::homeFolderOf(QStringLiteral("root")))
            QCOMPARE(UserAccount::expandTilde(QStringLiteral("~root/x")), *rootHome + QStringLiteral("/x"));
    }

    void workingFolderStandsOnItsOwnLine()
    {
        const QString folder = m_folder.makeFolder(QStringLiteral("my docs"));
        const QString file = m_folder.writeFile(QStringLiteral("my docs/notes.txt"), "n");
        const RunRequest claude =
            request(AIBackend::claudeCLI, QStringLiteral("Read"), {}, {fileInput(file)});
        const QStringList lines = renderCommandPreview(claude).split(u'\n');
        QCOMPARE(lines[0], QStringLiteral("cd '") + folder + u'\'');
        QVERIFY(lines[1].startsWith(QStringLiteral("printf '%s' 'Read")));
        QVERIFY(lines.last().endsWith(QStringLiteral("| claude --output-format json -p")));

        // codex shows its configured folder twice: as the "cd" line and as "--cd".
        const QString configured = m_folder.makeFolder(QStringLiteral("work"));
        const RunRequest codex =
            request(AIBackend::codexCLI, QStringLiteral("Go"),
                    {{QStringLiteral("codex.changeDirectoryEnabled"), QStringLiteral("true")},
                     {QStringLiteral("codex.changeDirectory"), configured}});
        const QString preview = renderCommandPreview(codex);
        QVERIFY2(preview.startsWith(QStringLiteral("cd ") + configured + u'\n'), qPrintable(preview));
        QVERIFY2(preview.contains(QStringLiteral(" --cd ") + configured + u' '), qPrintable(preview));
    }

    void thePreviewRunsAsTheAdapterWould()
    {
        // The shell reads the preview back into exactly the adapter's argument list.
        const QString recorder =
            m_folder.writeScript(QStringLiteral("record"),
                                 QStringLiteral("pwd > \"$0.pwd\"\nprintf '%s\\0' \"$@\" > \"$0.args\"\n"));
        const QString folder = m_folder.makeFolder(QStringLiteral("it's here"));
        const QString file = m_folder.writeFile(QStringLiteral("it's here/in put.md"), "x");
        const RunRequest run = request(
            AIBackend::claudeCLI, QStringLiteral("- list item\n$HOME `id` \"quoted\" it's \\ caf\u00e9"),
            {{QStringLiteral("executablePath"), recorder},
             {QStringLiteral("claude.allowedTools"), QStringLiteral("Bash(git:*), Read")},
             {QStringLiteral("claude.additionalFlags"), QStringLiteral("--x='a b' --y=")}},
            {fileInput(file)}, QStringLiteral("model with blank"));

        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), renderCommandPreview(run)});
        QVERIFY(shell.waitForFinished(10000));
        QCOMPARE(shell.exitCode(), 0);

        QStringList arguments =
            QString::fromUtf8(m_folder.read(QStringLiteral("record.args"))).split(QChar(0));
        arguments.removeLast();
        const CLIInvocation invocation = ClaudeCLIAdapter::makeInvocation(run);
        QCOMPARE(arguments, invocation.arguments);
        QCOMPARE(QString::fromUtf8(m_folder.read(QStringLiteral("record.pwd"))).trimmed(),
                 *invocation.currentDirectory);

        // A prompt on standard input arrives through the preview's pipe byte for byte.
        const QString reader =
            m_folder.writeScript(QStringLiteral("reader"), QStringLiteral("cat > \"$0.stdin\"\n"));
        RunRequest piped = run;
        piped.profile.backend = AIBackend::opencodeCLI;
        piped.profile.config = {{QStringLiteral("executablePath"), reader}};
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), renderCommandPreview(piped)});
        QVERIFY(shell.waitForFinished(10000));
        QCOMPARE(shell.exitCode(), 0);
        QCOMPARE(m_folder.read(QStringLiteral("reader.stdin")),
                 OpenCodeCLIAdapter::makeInvocation(piped).standardInput->toUtf8());
    }

    void apiSummaries_data()
    {
        QTest::addColumn<Config>("config");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("preview");
        QTest::newRow("default base URL")
            << Config{} << ""
            << "POST https://api.openai.com/v1/responses\nmodel: gpt-4.1-mini\n"
               "tools: image_generation, web_search, code_interpreter\n\nprompt:\nSay hi";
        QTest::newRow("local server")
            << Config{{QStringLiteral("baseURL"), QStringLiteral("http://localhost:11434/v1/")}} << ""
            << "POST http://localhost:11434/v1/chat/completions\nmodel: gpt-4o-mini\n\nprompt:\nSay hi";
        QTest::newRow("Anthropic is summarised as chat completions")
            << Config{{QStringLiteral("baseURL"), QStringLiteral("https://api.anthropic.com/v1")}}
            << "claude-x"
            << "POST https://api.anthropic.com/v1/chat/completions\nmodel: claude-x\n\nprompt:\nSay hi";
        QTest::newRow("unparsable base URL")
            << Config{{QStringLiteral("baseURL"), QStringLiteral("https://api.openai.com:port/v1")}} << ""
            << "POST https://api.openai.com/v1/chat/completions\nmodel: gpt-4o-mini\n\nprompt:\nSay hi";
        // The URL as it is sent, escapes kept, so that the line can be copied.
        QTest::newRow("escapes in the base URL")
            << Config{{QStringLiteral("baseURL"), QStringLiteral("http://gpu-box/my%20models/v1")}} << "m"
            << "POST http://gpu-box/my%20models/v1/chat/completions\nmodel: m\n\nprompt:\nSay hi";
        // The preview is stored with the run: nothing that may be a credential goes there.
        QTest::newRow("password in the base URL")
            << Config{{QStringLiteral("baseURL"), QStringLiteral("http://me:hunter2@gpu-box/v1")}} << "m"
            << "POST http://[redacted]@gpu-box/v1/chat/completions\nmodel: m\n\nprompt:\nSay hi";
        QTest::newRow("key as the user name")
            << Config{{QStringLiteral("baseURL"), QStringLiteral("https://sk-live-42@api.openai.com/v1")}}
            << "m"
            << "POST https://[redacted]@api.openai.com/v1/responses\nmodel: m\n"
               "tools: image_generation, web_search, code_interpreter\n\nprompt:\nSay hi";
        QTest::newRow("secret-like query values")
            << Config{{QStringLiteral("baseURL"),
                       QStringLiteral("http://gpu-box/v1?key=k1&API_Key=k2&mode=fast&session%20token=t&"
                                      "client_secret=s&Password=p&tokens=&flag")}}
            << "m"
            << "POST http://gpu-box/v1/chat/completions?key=[redacted]&API_Key=[redacted]&mode=fast&"
               "session%20token=[redacted]&client_secret=[redacted]&Password=[redacted]&tokens=&flag\n"
               "model: m\n\nprompt:\nSay hi";
        QTest::newRow("blanks around the base URL")
            << Config{{QStringLiteral("baseURL"), QStringLiteral("  https://api.openai.com/v1 \n")}}
            << "gpt-5"
            << "POST https://api.openai.com/v1/responses\nmodel: gpt-5\n"
               "tools: image_generation, web_search, code_interpreter\n\nprompt:\nSay hi";
        QTest::newRow("settings, trimmed, shown as typed")
            << Config{{QStringLiteral("baseURL"), QStringLiteral("http://gpu-box:8000/v1")},
                      {QStringLiteral("temperature"), QStringLiteral(" 0,7 ")},
                      {QStringLiteral("max_tokens"), QStringLiteral("\t512\n")},
                      {QStringLiteral("openai.sessionID"), QStringLiteral(" s-1 ")},
                      {QStringLiteral("apiKey"), QStringLiteral("sk-secret")},
                      {QStringLiteral("apiKeyEnv"), QStringLiteral("MY_KEY")}}
            << " "
            << "POST http://gpu-box:8000/v1/chat/completions\nmodel:  \ntemperature: 0,7\nmax_tokens: 512\n"
               "user: s-1\n\nprompt:\nSay hi";
        QTest::newRow("blank settings leave their lines out")
            << Config{{QStringLiteral("baseURL"), QStringLiteral("http://h/v1")},
                      {QStringLiteral("temperature"), QStringLiteral("  ")},
                      {QStringLiteral("openai.sessionID"), QString()}}
            << "m"
            << "POST http://h/v1/chat/completions\nmodel: m\n\nprompt:\nSay hi";
    }
    void apiSummaries()
    {
        QFETCH(Config, config);
        QFETCH(QString, model);
        QFETCH(QString, preview);
        RunRequest run = request(AIBackend::openAICompatibleAPI, QStringLiteral("Say hi"), config, {}, model);
        run.profile.systemPrompt = QStringLiteral("Secret instructions");
        QCOMPARE(renderCommandPreview(run), preview);
    }

    void apiSummaryListsFileInputs()
    {
        const QList<InputAsset> inputs{
            fileInput(QStringLiteral("/data/report.pdf")),
            fileInput(QStringLiteral("/data/x.png"),
                      {{QStringLiteral("displayName"), QStringLiteral("Chart")}}),
            textInput(QStringLiteral("typed")),
            fileInput(QString()),
            InputAsset{QUuid::createUuid(), InputAssetType::file, std::nullopt, std::nullopt, {}},
        };
        const QString preview =
            renderCommandPreview(request(AIBackend::openAICompatibleAPI, QStringLiteral("Look"), {}, inputs));
        QVERIFY2(preview.startsWith(
                     QStringLiteral("POST https://api.openai.com/v1/responses\nmodel: gpt-4.1-mini\n"
                                    "files:\n- report.pdf (/data/report.pdf)\n- Chart (/data/x.png)\n"
                                    "- file\ntools: ")),
                 qPrintable(preview));
        QVERIFY(preview.endsWith(
            QStringLiteral("\n\nprompt:\n") +
            composeAPIPrompt(request(AIBackend::openAICompatibleAPI, QStringLiteral("Look"), {}, inputs))));
    }

    void fileLabels_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("label");
        QTest::newRow("name and path") << "/a/report.pdf"
                                       << ""
                                       << "report.pdf (/a/report.pdf)";
        QTest::newRow("display name equal to the path") << "notes.txt"
                                                        << ""
                                                        << "notes.txt";
        QTest::newRow("annotated name") << " /a/b.txt "
                                        << " Notes "
                                        << "Notes (/a/b.txt)";
        QTest::newRow("no path") << "<none>"
                                 << ""
                                 << "file";
        QTest::newRow("annotated, no path") << "<none>"
                                            << "Pasted"
                                            << "Pasted";
    }
    void fileLabels()
    {
        QFETCH(QString, path);
        QFETCH(QString, displayName);
        QFETCH(QString, label);
        InputAsset input = fileInput(path, {{QStringLiteral("displayName"), displayName}});
        if (path == u"<none>")
            input.path.reset();
        QCOMPARE(previewFileLabel(input), label);
    }
};

QTEST_GUILESS_MAIN(tst_RunCommandPreview)
#include "tst_RunCommandPreview.moc"
