// A folder trigger's input file, read by the real HTTP adapter (its request to a loopback server)
// and by the real claude adapter (a fake tool that prints the file the prompt names), over the real
// execution service: what reaches the model is the file inside the trigger's folder.
#include "Backends/ClaudeCLIAdapter.h"
#include "Backends/LoopbackServer.h"
#include "Backends/OpenAIAPIAdapter.h"
#include "ExecutionServiceFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A trigger's folder beside a private folder it must not reach.
struct Places {
    QTemporaryDir root;
    QString watched = root.filePath(QStringLiteral("watched"));
    QString privateFolder = root.filePath(QStringLiteral("private"));
    QString secret = root.filePath(QStringLiteral("private/secret.txt"));
    QByteArray secretBytes = "private-key-material-7d1e";

    Places()
    {
        QDir().mkpath(watched);
        write(secret, secretBytes);
        QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner);
    }
    QString inWatched(const QString &name) const { return watched + u'/' + name; }
};

// The input a folder trigger gives its run for a file created in its folder.
InputAsset triggerInput(const QString &path, const QString &folder)
{
    InputAsset input = ExecutionServiceFixture::fileInput(path);
    input.metadata.insert(InputAsset::triggeredByKey(), QStringLiteral("file created"));
    input.metadata.insert(InputAsset::watchedFolderKey(), folder);
    return input;
}

// A chat completion that says it read the file.
LoopbackServer::Reply chatAnswer()
{
    LoopbackServer::Reply reply;
    reply.body = "{\"choices\":[{\"message\":{\"content\":\"read it\"}}]}";
    reply.contentType = QByteArray("application/json");
    return reply;
}

// The real adapter of the backend; the HTTP one talks to `server`, the CLI one runs a fake claude
// that records the path it was given in "given-path" and answers with that file's content.
struct Setup {
    ExecutionServiceFixture f;
    LoopbackServer server;
    AIProfile profile;

    // The HTTP profile when `http`, else the CLI one.
    explicit Setup(bool http)
    {
        server.route("/v1/chat/completions", chatAnswer());
        f.build([this](ExecutionService::Environment &environment) {
            environment.adapterLookup = [this](AIBackend kind) -> std::shared_ptr<const AIBackendAdapter> {
                if (kind == AIBackend::openAICompatibleAPI)
                    return std::make_shared<OpenAIAPIAdapter>(kind, f.keychain);
                return std::make_shared<ClaudeCLIAdapter>(kind, f.keychain);
            };
        });
        if (http) {
            profile = f.profile(AIBackend::openAICompatibleAPI,
                                {{QStringLiteral("baseURL"), server.baseURL() + QStringLiteral("/v1")},
                                 {QStringLiteral("apiKey"), QStringLiteral("sk-test-0123456789")}});
            return;
        }
        const ScriptFolder &folder = f.login.folder();
        const QString tool = folder.writeScript(
            QStringLiteral("claude"),
            QStringLiteral("path=$(sed -n 's/^--- triggered by: .*, file: \\(.*\\) ---$/\\1/p' | head -n 1)\n"
                           "printf '%s' \"$path\" > \"%1\"\n"
                           "content=$(cat \"$path\")\n"
                           "printf '{\"type\":\"result\",\"is_error\":false,\"result\":\"%s\","
                           "\"session_id\":\"s-1\"}\\n' \"$content\"\n")
                .arg(folder.filePath(QStringLiteral("given-path"))));
        profile = f.profile(AIBackend::claudeCLI, {{QStringLiteral("executablePath"), tool}});
    }

    Run run(const InputAsset &input)
    {
        const QUuid id = f.start(f.prompt(QStringLiteral("Summarise this file.")), profile, {input});
        if (!f.waitUntilEnded(id, 20000))
            qFatal("the run did not end");
        return *f.stored(id);
    }

    // Everything the model got: the request bodies, or what the tool printed.
    QByteArray sent(const Run &run) const
    {
        QByteArray all = run.output.toUtf8();
        for (const LoopbackServer::Request &request : server.received())
            all += request.body;
        return all;
    }
};

bool carries(const QByteArray &sent, const QByteArray &bytes)
{
    return sent.contains(bytes) || sent.contains(bytes.toBase64());
}

} // namespace

class tst_TriggerInputLinks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { LoopbackServer::clearProxyEnvironment(); }

    void insideTheFolderTheFileIsRead_data()
    {
        QTest::addColumn<bool>("http");
        QTest::addColumn<bool>("throughLink");
        for (const bool http : {true, false}) {
            const char *name = http ? "http" : "cli";
            QTest::addRow("%s, a file", name) << http << false;
            QTest::addRow("%s, a link to a file in the folder", name) << http << true;
        }
    }
    // A file of the folder, or a link to one that stays inside it: the run reads it.
    void insideTheFolderTheFileIsRead()
    {
        QFETCH(bool, http);
        QFETCH(bool, throughLink);
        Places places;
        const QByteArray content = "notes-of-the-day-41";
        const QString notes = places.inWatched(QStringLiteral("notes.txt"));
        if (throughLink) {
            write(places.inWatched(QStringLiteral("kept/real-notes.txt")), content);
            QVERIFY(QFile::link(QStringLiteral("kept/real-notes.txt"), notes));
        } else {
            write(notes, content);
        }
        Setup setup(http);
        const Run run = setup.run(triggerInput(notes, places.watched));
        QVERIFY2(run.status == RunStatus::succeeded, qPrintable(run.errorMessage.value_or(QString())));
        const QByteArray sent = setup.sent(run);
        QVERIFY2(carries(sent, content), sent.constData());
        if (http)
            QCOMPARE(setup.server.received().size(), 1);
    }

    void outsideTheFolderNothingIsRead_data()
    {
        QTest::addColumn<bool>("http");
        QTest::addColumn<bool>("folderSwapped");
        for (const bool http : {true, false}) {
            const char *name = http ? "http" : "cli";
            QTest::addRow("%s, a link to a private file", name) << http << false;
            QTest::addRow("%s, a folder swapped for a link after the drop", name) << http << true;
        }
    }
    // A link planted in the folder, or a folder of a recursive trigger swapped for a link between
    // the drop and the run: the run fails naming the link, and nothing of the private file reaches
    // the server or the tool.
    void outsideTheFolderNothingIsRead()
    {
        QFETCH(bool, http);
        QFETCH(bool, folderSwapped);
        Places places;
        QString input;
        QString named;
        if (folderSwapped) {
            input = places.inWatched(QStringLiteral("sub/secret.txt"));
            write(input, "decoy");
            QVERIFY(QDir().rename(places.inWatched(QStringLiteral("sub")),
                                  places.inWatched(QStringLiteral("sub-real"))));
            named = places.inWatched(QStringLiteral("sub"));
            QVERIFY(QFile::link(places.privateFolder, named));
        } else {
            input = places.inWatched(QStringLiteral("notes.txt"));
            QVERIFY(QFile::link(places.secret, input));
        }
        Setup setup(http);
        const Run run = setup.run(triggerInput(input, places.watched));
        QCOMPARE(run.status, RunStatus::failed);
        const QString error = run.errorMessage.value_or(QString());
        const QString link = folderSwapped ? named + u' ' : QString();
        const QString target = folderSwapped ? places.privateFolder : places.secret;
        QVERIFY2(error.startsWith(QStringLiteral("Invalid input: %1: %2is a symbolic link to %3, outside %4")
                                      .arg(input, link, target, places.watched)),
                 qPrintable(error));
        const QByteArray sent = setup.sent(run);
        QVERIFY2(!carries(sent, places.secretBytes), sent.constData());
        QVERIFY(setup.server.received().isEmpty());
        QVERIFY(!setup.f.login.folder().exists(QStringLiteral("given-path")));
    }
};

QTEST_GUILESS_MAIN(tst_TriggerInputLinks)
#include "tst_TriggerInputLinks.moc"
