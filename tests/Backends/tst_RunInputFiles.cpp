// How a run's input files are opened: a folder trigger's input below the trigger's folder, no link
// followed out of it; what the HTTP body sends is what was opened; the adapters refuse before they
// send or start anything.
#include "Backends/APIRequestBodies.h"
#include "Backends/ClaudeCLIAdapter.h"
#include "Backends/LoopbackServer.h"
#include "Backends/OpenAIAPIAdapter.h"
#include "Backends/RunInputFiles.h"

#include "RunRequests.h"
#include "ScriptFolder.h"
#include "support/InMemoryKeychainStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace RunRequests;

namespace {

// Creates missing parent folders first, so callers can name a nested path directly. A folder that
// could not be made shows up as a failed open, and a short write counts as a failure too; either
// one aborts the whole test program, since no later check would mean anything.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Reads through the opened file, not through its path, so it shows what was opened even if the
// path now leads elsewhere. A read failure becomes a marker text that equals none of the expected
// contents, so the comparison fails and shows it.
QByteArray contentOf(const OpenedFile &file)
{
    const Expected<QByteArray, FileError> bytes = file.readAll();
    return bytes ? *bytes : QByteArray("<unreadable>");
}

// A chat completion that says it read the file.
LoopbackServer::Reply chatAnswer()
{
    LoopbackServer::Reply reply;
    reply.body = "{\"choices\":[{\"message\":{\"content\":\"read it\"}}]}";
    reply.contentType = QByteArray("application/json");
    return reply;
}

// Why it failed, for a check's message (which is evaluated whatever the check finds).
template <class T, class E> QByteArray whyNot(const Expected<T, E> &result)
{
    // Asks for the error only when the result failed, since a successful one holds none. Works for
    // each error type that has a description(), here RunError and BackendFailure.
    return result ? QByteArray() : result.error().description().toUtf8();
}

} // namespace

// Each test starts from the two folders init() lays out, plants links in the watched one and then
// opens inputs by way of RunInputFiles or a whole adapter run. The private file is the bait: its
// bytes and its path tell whether a link was followed.
class tst_RunInputFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Set by init(), together with m_secret; both lie below m_root as siblings, so the private
    // file is outside the watched folder but one ".." away.
    QString m_watched;
    QString m_secret;
    const QByteArray m_secretBytes = "private-key-material-7d1e";

    // Joins without cleaning, so a name such as ../private/secret.txt keeps its dots until the
    // caller cleans the path.
    QString inWatched(const QString &name) const { return m_watched + u'/' + name; }
    // The watched folder travels as metadata on the input. That sets these inputs apart from the
    // plain fileInput of chosenInputsFollowLinks, whose links may lead anywhere.
    InputAsset triggerInput(const QString &path) const
    {
        return fileInput(path, {{InputAsset::triggeredByKey(), QStringLiteral("file created")},
                                {InputAsset::watchedFolderKey(), m_watched}});
    }

private Q_SLOTS:
    // Qt Test calls this before each test and each data row. The root is emptied and made again
    // because the rows reuse names such as a.txt, and QFile::link fails when the name is already
    // taken.
    void init()
    {
        QVERIFY(m_root.isValid());
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(m_root.path());
        m_watched = m_root.filePath(QStringLiteral("watched"));
        m_secret = m_root.filePath(QStringLiteral("private/secret.txt"));
        write(m_secret, m_secretBytes);
        write(inWatched(QStringLiteral("sub/real.txt")), "inside");
    }

    void triggerInputs_data()
    {
        // Links to create, parted by commas, each written name>target: the name is below the
        // watched folder, the target is stored as given once {w} and {r} (the temporary root) are
        // filled in. Empty means no links.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("input");    // below the watched folder
        QTest::addColumn<QString>("openedAt"); // below the watched folder; empty: refused
        QTest::addColumn<QString>("refusal");  // what the refusal says, with {w} for the watched folder
        QTest::newRow("a file") << ""
                                << "sub/real.txt"
                                << "sub/real.txt"
                                << "";
        QTest::newRow("relative link inside") << "a.txt>sub/real.txt"
                                              << "a.txt"
                                              << "sub/real.txt"
                                              << "";
        QTest::newRow("absolute link inside") << "a.txt>{w}/sub/real.txt"
                                              << "a.txt"
                                              << "sub/real.txt"
                                              << "";
        // The target passes through the parent folder but ends inside again; where the path ends
        // decides, not the way there.
        QTest::newRow("link out and back in") << "a.txt>../watched/sub/real.txt"
                                              << "a.txt"
                                              << "sub/real.txt"
                                              << "";
        // The link is a folder in the middle of the path, and the opened path must show the real
        // folder, sub, in place of alias.
        QTest::newRow("folder link inside") << "alias>sub"
                                            << "alias/real.txt"
                                            << "sub/real.txt"
                                            << "";
        QTest::newRow("link to a file outside")
            << "a.txt>{r}/private/secret.txt"
            << "a.txt"
            << ""
            << "{w}/a.txt: is a symbolic link to {r}/private/secret.txt, outside {w}";
        // The refusal quotes the target as the link holds it, here relative, not the resolved
        // path.
        QTest::newRow("relative link to a file outside")
            << "a.txt>../private/secret.txt"
            << "a.txt"
            << ""
            << "{w}/a.txt: is a symbolic link to ../private/secret.txt, outside {w}";
        // The file itself is no link; a folder above it is. The refusal has to name that folder,
        // so checking the last part of the path alone would not be enough.
        QTest::newRow("folder swapped for a link outside")
            << "sub2>{r}/private"
            << "sub2/secret.txt"
            << ""
            << "{w}/sub2/secret.txt: {w}/sub2 is a symbolic link to {r}/private, outside {w}";
        QTest::newRow("link to the folder's parent") << "up>.."
                                                     << "up/private/secret.txt"
                                                     << ""
                                                     << "{w}/up is a symbolic link to .., outside {w}";
        // Two hops: a.txt leads to hop.txt, which is inside and allowed, and hop.txt leads out.
        // The refusal names the hop that leaves the folder, not the first link.
        QTest::newRow("link inside to a link outside")
            << "a.txt>hop.txt,hop.txt>{r}/private/secret.txt"
            << "a.txt"
            << ""
            << "{w}/a.txt: {w}/hop.txt is a symbolic link to {r}/private/secret.txt, outside {w}";
        // No link is involved: the cleaned path itself lies outside, so just the end of the
        // message is compared.
        QTest::newRow("a path outside the folder") << ""
                                                   << "../private/secret.txt"
                                                   << ""
                                                   << "outside {w}";
    }
    // Each input as a folder trigger gives it: read from the place inside the folder the link
    // leads to, or refused naming the link; the secret is never opened.
    void triggerInputs()
    {
        QFETCH(QString, layout);
        QFETCH(QString, input);
        QFETCH(QString, openedAt);
        QFETCH(QString, refusal);
        // Takes the text by value, so the row's own string stays unchanged. Link targets and
        // expected refusals go through the same filling in and therefore agree on the paths.
        const auto expand = [this](QString text) {
            return text.replace(QStringLiteral("{w}"), m_watched)
                .replace(QStringLiteral("{r}"), m_root.path());
        };
        // SkipEmptyParts lets an empty layout run the loop zero times. The order of links does not
        // matter: a.txt may point to hop.txt before that exists, as a symbolic link needs no
        // existing target.
        for (const QString &link : layout.split(u',', Qt::SkipEmptyParts)) {
            const QStringList parts = link.split(u'>');
            // QFile::link takes the target first and the new link's name second, the reverse of
            // the layout's name>target.
            QVERIFY(QFile::link(expand(parts.at(1)), inWatched(parts.at(0))));
        }
        // Works on the text alone, without following links: {w}/../private/secret.txt becomes
        // {r}/private/secret.txt, while {w}/up/private/secret.txt stays as it is and still has to
        // be caught through its link.
        const QString path = QDir::cleanPath(inWatched(input));
        const Expected<OpenedFile, RunError> opened = RunInputFiles::open(triggerInput(path));
        if (!openedAt.isEmpty()) {
            QVERIFY2(opened, whyNot(opened).constData());
            // The path reported is the place reached, so for a.txt>sub/real.txt it must be
            // sub/real.txt and not a.txt.
            QCOMPARE(opened->path(), inWatched(openedAt));
            QCOMPARE(contentOf(*opened), QByteArray("inside"));
            return;
        }
        QVERIFY(!opened);
        // The message is checked in three parts, the fixed start, the row's own reason and the
        // fixed end, because the rows differ in what stands between.
        const QString said = opened.error().description();
        QVERIFY2(said.startsWith(QStringLiteral("Invalid input: ")), qPrintable(said));
        QVERIFY2(said.contains(expand(refusal)), qPrintable(said));
        QVERIFY2(said.endsWith(QStringLiteral("; a folder trigger's run reads no file outside its folder")),
                 qPrintable(said));
    }

    // Not a file: a named pipe is refused at once (no wait for a writer); a dangling link and links
    // in a circle say what the file system says.
    void triggerInputsThatAreNoFile()
    {
        // Nobody opens the other end of this pipe. A plain blocking open for reading would wait
        // for a writer, and the test would hang here instead of failing.
        const QString pipe = inWatched(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const Expected<OpenedFile, RunError> fromPipe = RunInputFiles::open(triggerInput(pipe));
        QVERIFY(!fromPipe);
        QCOMPARE(fromPipe.error().description(),
                 QStringLiteral("Invalid input: %1: is not a regular file").arg(pipe));

        // The target is missing, so this is a read error and not an invalid input. The message
        // names the link that was asked for, not gone.txt.
        const QString dangling = inWatched(QStringLiteral("dangling.txt"));
        QVERIFY(QFile::link(QStringLiteral("gone.txt"), dangling));
        const Expected<OpenedFile, RunError> fromLink = RunInputFiles::open(triggerInput(dangling));
        QVERIFY(!fromLink);
        QCOMPARE(fromLink.error().description(),
                 QStringLiteral("Could not read %1: No such file or directory").arg(dangling));

        // a.txt leads to b.txt and back, so following must stop by itself; the expected text is
        // the system's own for too many links.
        const QString circle = inWatched(QStringLiteral("a.txt"));
        QVERIFY(QFile::link(QStringLiteral("b.txt"), circle));
        QVERIFY(QFile::link(QStringLiteral("a.txt"), inWatched(QStringLiteral("b.txt"))));
        const Expected<OpenedFile, RunError> fromCircle = RunInputFiles::open(triggerInput(circle));
        QVERIFY(!fromCircle);
        QCOMPARE(fromCircle.error().description(),
                 QStringLiteral("Could not read %1: Too many levels of symbolic links").arg(circle));
    }

    // A file the user chose is theirs: a link to anywhere is followed.
    void chosenInputsFollowLinks()
    {
        const QString link = inWatched(QStringLiteral("mine.txt"));
        QVERIFY(QFile::link(m_secret, link));
        const Expected<OpenedFile, RunError> opened = RunInputFiles::open(fileInput(link));
        QVERIFY2(opened, whyNot(opened).constData());
        QCOMPARE(contentOf(*opened), m_secretBytes);
        // Unlike a trigger's input, a chosen one keeps the path as given, even though the bytes
        // come from the link's target.
        QCOMPARE(opened->path(), link);
    }

    // The one way to a body's bytes: the body builder reads the files as opened, so a link put in
    // the file's place after the check sends nothing of what it points to.
    void theBodyCarriesWhatWasOpened()
    {
        const QString notes = inWatched(QStringLiteral("notes.txt"));
        write(notes, "checked notes");
        const RunRequest request = RunRequests::request(AIBackend::openAICompatibleAPI,
                                                        QStringLiteral("Read"), {}, {triggerInput(notes)});
        // Must come before the rename and the new link below: the point is that files opened here
        // keep giving the old content after the path has changed hands.
        const Expected<RunInputFiles::OpenedInputs, RunError> files = RunInputFiles::openAll(request);
        QVERIFY(files);
        // Renaming moves the name, not the file, so what was opened still refers to the same
        // bytes, now called moved.txt.
        QVERIFY(QFile::rename(notes, inWatched(QStringLiteral("moved.txt"))));
        QVERIFY(QFile::link(m_secret, notes));

        // Both kinds of body are built from the same opened files, so reading them once must not
        // use them up for the second pass.
        for (const bool chat : {true, false}) {
            const Expected<QByteArray, PassThroughError> body =
                chat ? APIRequestBodies::makeChatCompletionsBody(request, request.profile.config, *files)
                     : APIRequestBodies::makeResponsesBody(request, request.profile.config, *files);
            QVERIFY(body);
            // The content travels as Base64, so both the wanted and the forbidden bytes are looked
            // for in that form; a search for the plain text would miss a leak.
            QVERIFY2(body->contains(QByteArray("checked notes").toBase64()), body->constData());
            QVERIFY(!body->contains(m_secretBytes.toBase64()));
        }
        // Opened now, the same input is refused.
        QVERIFY(!RunInputFiles::openAll(request));
    }

    void adaptersRefuseALinkOutBeforeSendingOrStarting_data()
    {
        QTest::addColumn<bool>("http");
        QTest::newRow("http") << true;
        QTest::newRow("cli") << false;
    }
    // Straight to the adapters, as when the link appears after the run's input check: the HTTP one
    // sends no request, the CLI one starts no tool.
    void adaptersRefuseALinkOutBeforeSendingOrStarting()
    {
        QFETCH(bool, http);
        LoopbackServer::clearProxyEnvironment();
        LoopbackServer server;
        // The route is ready to answer, so a request that slipped through would be received and
        // recorded rather than fail for lack of a reply.
        server.route("/v1/chat/completions", chatAnswer());
        ScriptFolder tools;
        // If started, the script leaves a file named started and prints the private file. The
        // absence of that file is what proves below that no tool ran.
        const QString tool = tools.writeScript(QStringLiteral("claude"),
                                               QStringLiteral("echo started > \"%1\"\ncat \"%2\"\n")
                                                   .arg(tools.filePath(QStringLiteral("started")), m_secret));
        InMemoryKeychainStore keychain;
        const QString notes = inWatched(QStringLiteral("notes.txt"));
        QVERIFY(QFile::link(m_secret, notes));
        const RunRequest request =
            http
                ? RunRequests::request(AIBackend::openAICompatibleAPI, QStringLiteral("Read"),
                                       {{QStringLiteral("baseURL"), server.baseURL() + QStringLiteral("/v1")},
                                        {QStringLiteral("apiKey"), QStringLiteral("sk-test-0123456789")}},
                                       {triggerInput(notes)})
                : RunRequests::request(AIBackend::claudeCLI, QStringLiteral("Read"),
                                       {{QStringLiteral("executablePath"), tool}}, {triggerInput(notes)});
        const CancellationToken token;
        const Expected<RunResult, BackendFailure> result =
            http ? OpenAIAPIAdapter(AIBackend::openAICompatibleAPI, keychain).run(request, token)
                 : ClaudeCLIAdapter(AIBackend::claudeCLI, keychain).run(request, token);
        QVERIFY(!result);
        QVERIFY2(result.error().description().startsWith(
                     QStringLiteral("Invalid input: %1: is a symbolic link to %2").arg(notes, m_secret)),
                 qPrintable(result.error().description()));
        // Both checks run in both rows, but each row has one that tells something: the HTTP
        // request names no tool, and the CLI request names no server.
        QVERIFY(server.received().isEmpty());
        QVERIFY(!tools.exists(QStringLiteral("started")));
    }

    // A tool is handed the place inside the folder the link leads to, not the link.
    void aToolIsHandedTheCheckedPlace()
    {
        ScriptFolder tools;
        const QString tool = tools.writeScript(
            QStringLiteral("claude"),
            QStringLiteral(
                "sed -n 's/^--- triggered by: .*, file: \\(.*\\) ---$/\\1/p' > \"%1\"\npwd > \"%2\"\n"
                "printf "
                "'{\"type\":\"result\",\"is_error\":false,\"result\":\"ok\",\"session_id\":\"s\"}\\n'\n")
                .arg(tools.filePath(QStringLiteral("given")), tools.filePath(QStringLiteral("folder"))));
        QVERIFY(QFile::link(QStringLiteral("sub/real.txt"), inWatched(QStringLiteral("notes.txt"))));
        InMemoryKeychainStore keychain;
        const RunRequest request = RunRequests::request(
            AIBackend::claudeCLI, QStringLiteral("Read"), {{QStringLiteral("executablePath"), tool}},
            {triggerInput(inWatched(QStringLiteral("notes.txt")))});
        const Expected<RunResult, BackendFailure> result =
            ClaudeCLIAdapter(AIBackend::claudeCLI, keychain).run(request, CancellationToken());
        QVERIFY2(result, whyNot(result).constData());
        // trimmed() drops the line break that sed and pwd write after the path.
        QCOMPARE(tools.read(QStringLiteral("given")).trimmed(),
                 inWatched(QStringLiteral("sub/real.txt")).toUtf8());
        // The tool's working folder follows the checked place as well: it is sub, which holds the
        // real file, not the watched folder, which holds the link.
        QCOMPARE(tools.read(QStringLiteral("folder")).trimmed(), inWatched(QStringLiteral("sub")).toUtf8());
    }
};

QTEST_GUILESS_MAIN(tst_RunInputFiles)
#include "tst_RunInputFiles.moc"
