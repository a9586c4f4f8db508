/*
 * Tests how AI profiles are judged ready or unavailable, first through direct checks of one
 * profile, then through a service that runs checks on a thread pool and keeps a status for each
 * profile. Each test gets a new scratch login and library, while the keychain and the pool last
 * for the whole run. The tests about order and overlap install a slow login shell whose log shows
 * which lookups have started. They wait with the QTRY macros, which keep events running while the
 * pool works.
 */
#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"

#include "ScratchLogin.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/RepositoryTestSupport.h"
#include "support/InMemoryKeychainStore.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using State = AIProfileAvailability::State;

namespace {

// Each call makes a new id, so profiles stay distinct even under equal names. To check one profile
// twice, copy it, as theCheckThatFinishesLastWins does.
AIProfile profileFor(AIBackend backend, const QString &name, const QMap<QString, QString> &config = {})
{
    AIProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    profile.backend = backend;
    profile.config = config;
    profile.createdAt = QDateTime::currentDateTimeUtc();
    profile.updatedAt = profile.createdAt;
    return profile;
}

// Joins state and message so that one string in a data row covers both: state ready with "Ready
// with a stored API key." gives "ready Ready with a stored API key."
QString shown(const AIProfileAvailability &availability)
{
    return rawValue(availability.state) + u' ' + availability.message;
}

} // namespace

class tst_AIProfileAvailability : public QObject {
    Q_OBJECT

private:
    // Held by pointer because its lifetime is one test, not that of the test object: building it
    // changes the environment and destroying it restores the old values.
    std::unique_ptr<ScratchLogin> m_login;
    InMemoryKeychainStore m_keychain;
    QThreadPool m_pool;
    std::unique_ptr<RepositoryTestSupport::Library> m_library;

    // Makes a new repository on each call, over the same library pool and keychain. Because it
    // carries the key store, saving a profile moves a typed key into m_keychain, and the database
    // keeps the reference.
    AIProfileRepository repository()
    {
        return AIProfileRepository(m_library->pool, std::make_shared<AIProfileAPIKeyStore>(m_keychain));
    }

    // Saves the profiles in the library; they are read back in name order.
    void store(const QList<AIProfile> &profiles)
    {
        for (const AIProfile &profile : profiles)
            QVERIFY(repository().saveProfile(profile).hasValue());
    }

    void remove(const AIProfile &profile) { QVERIFY(repository().deleteProfile(profile.id).hasValue()); }

    // Rows say <home> because the data methods run before init has made the folder. The parameter
    // is a copy since replace edits it in place.
    QString text(QString value) const { return value.replace(QStringLiteral("<home>"), m_login->home()); }

    std::unique_ptr<AIProfileAvailabilityService> makeService()
    {
        return std::make_unique<AIProfileAvailabilityService>(repository(), m_keychain, m_pool);
    }

    // A login shell that logs the command it was asked for, takes its time, then answers as sh.
    void useSlowLoginShell()
    {
        // Logs the second argument, where askedFor looks for the command text. The line is written
        // before the sleep, so a test can see that a lookup has started and still act during the
        // 0.3 seconds before it answers.
        const QString shell = m_login->folder().writeScript(
            QStringLiteral("slowshell"),
            QStringLiteral("printf '%s\\n' \"$2\" >> '%1'\nsleep 0.3\nexec /bin/sh \"$@\"")
                .arg(m_login->folder().filePath(QStringLiteral("slowshell.log"))));
        m_login->setShell(shell);
    }

    // The tools the slow shell was asked for, in order.
    QStringList askedFor() const
    {
        QStringList tools;
        for (const QString &line :
             QString::fromUtf8(m_login->folder().read(QStringLiteral("slowshell.log"))).split(u'\n')) {
            // Other commands given to the shell are passed over. section takes the text between
            // the first two single quotes, so a line containing which 'codex' yields codex.
            if (line.contains(u"which"))
                tools.append(line.section(u'\'', 1, 1));
        }
        return tools;
    }

    // An empty list counts as settled, so this means something only after a check or refresh has
    // put its entries in place.
    static bool settled(const AIProfileAvailabilityService &service)
    {
        for (const AIProfileAvailability &availability : service.statuses()) {
            if (availability.state == State::checking)
                return false;
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // More than one thread is needed for checks to overlap. With a single thread, the fast
        // check in theCheckThatFinishesLastWins would wait for the slow one and finish last.
        m_pool.setMaxThreadCount(4);
        // The item lies under an account that no profile here refers to. A check that took any key
        // it found, without matching the account, would wrongly report ready.
        QVERIFY(m_keychain.save(QStringLiteral("sk-kept"), AIProfileAPIKeyStore::service(),
                                QStringLiteral("unused"), true));
    }

    // Runs before each data row too, so rows share neither a home folder nor a library.
    void init()
    {
        m_login = std::make_unique<ScratchLogin>();
        m_library = std::make_unique<RepositoryTestSupport::Library>();
    }

    void cleanup()
    {
        // The old login must be destroyed before init makes the next. Assigning over a live one
        // would first build the new login, which saves the scratch values, and then destroy the
        // old, which puts the user's own HOME, PATH and SHELL back under the new test.
        m_login.reset();
        m_library.reset();
    }

    void fixedValues()
    {
        QCOMPARE(shown(AIProfileAvailability::notChecked()), QStringLiteral("unknown Not checked yet."));
        const AIProfileAvailability &checking = AIProfileAvailability::checking();
        QCOMPARE(checking.state, State::checking);
        QCOMPARE(checking.message.toUtf8(), QByteArray("Checking availability\xe2\x80\xa6"));
        // The ellipsis is one character but three bytes in UTF-8: 21 bytes for "Checking
        // availability" plus 3 make 24.
        QCOMPARE(checking.message.toUtf8().size(), 24);
        QVERIFY(!checking.checkedAt && !checking.resolvedExecutablePath);
        QCOMPARE(fromRawValue<State>(u"ready"), std::optional<State>(State::ready));
        // Raw values are matched with regard to case, and an unknown one gives nullopt instead of
        // a default state.
        QCOMPARE(fromRawValue<State>(u"Ready"), std::nullopt);
    }

    void apiChecks_data()
    {
        QTest::addColumn<QString>("variable");
        // Holds a word and not the key itself: "plain" leaves a typed key in the config,
        // "keychain" has it moved to the keychain first, and empty means no key.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("nothing configured")
            << ""
            << ""
            << "unavailable No API key is configured. Set API Key Env Var or API Key.";
        QTest::newRow("typed key") << ""
                                   << "plain"
                                   << "ready Ready with a stored API key.";
        QTest::newRow("key in the keychain") << ""
                                             << "keychain"
                                             << "ready Ready with a stored API key.";
        QTest::newRow("variable with a value, name trimmed")
            << "  VC_AVAILABILITY_KEY \n"
            << ""
            << "ready Ready with API key from VC_AVAILABILITY_KEY.";
        QTest::newRow("variable wins over a key") << "VC_AVAILABILITY_KEY"
                                                  << "plain"
                                                  << "ready Ready with API key from VC_AVAILABILITY_KEY.";
        // The variable is set, but to blanks alone, which counts the same as a variable that does
        // not exist.
        QTest::newRow("blank variable, no key") << "VC_AVAILABILITY_BLANK"
                                                << ""
                                                << "unavailable API key env var VC_AVAILABILITY_BLANK is not "
                                                   "available to the app, the systemd user environment, or "
                                                   "shell startup files.";
        QTest::newRow("missing variable, a stored key") << "VC_AVAILABILITY_MISSING"
                                                        << "keychain"
                                                        << "ready Ready with a stored API key.";
        // A name with a blank in it cannot be found anywhere and gets the same message as a
        // missing variable, not one of its own.
        QTest::newRow("not a variable name") << "1 BAD"
                                             << ""
                                             << "unavailable API key env var 1 BAD is not available to the "
                                                "app, the systemd user environment, or shell startup files.";
    }
    void apiChecks()
    {
        QFETCH(QString, variable);
        QFETCH(QString, key);
        QFETCH(QString, outcome);
        qputenv("VC_AVAILABILITY_KEY", "sk-from-variable");
        qputenv("VC_AVAILABILITY_BLANK", " \t ");
        QMap<QString, QString> config;
        if (!variable.isEmpty())
            config.insert(QStringLiteral("apiKeyEnv"), variable);
        // Both words start from the same typed key. For "keychain" the step below takes it out of
        // the config again and leaves a reference.
        if (!key.isEmpty())
            config.insert(QStringLiteral("apiKey"), QStringLiteral("sk-typed"));
        AIProfile profile = profileFor(AIBackend::openAICompatibleAPI, QStringLiteral("API"), config);
        if (key == u"keychain")
            profile = AIProfileAPIKeyStore(m_keychain).storingAPIKeyInKeychain(profile);

        // Called directly, without service or pool, so the answer is there on return. The default
        // token is one that nobody cancels.
        const AIProfileAvailability availability =
            AIProfileAvailabilityService::checkProfile(profile, m_keychain, CancellationToken());
        QCOMPARE(shown(availability), outcome);
        QVERIFY(availability.checkedAt);
        QCOMPARE(availability.resolvedExecutablePath, std::nullopt);
        // Both keys used here begin with "sk-", so this shows that the message names the source of
        // a key without revealing its value.
        QVERIFY(!availability.message.contains(u"sk-"));
        qunsetenv("VC_AVAILABILITY_KEY");
        qunsetenv("VC_AVAILABILITY_BLANK");
    }

    void cliChecks_data()
    {
        // The first rows cover one place of the lookup each: the path in the profile, the app's
        // PATH, a common directory and the login shell. The last two end without an executable.
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("executablePath");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("path");
        // The blanks around the path are trimmed before use, as the expected message and path
        // show.
        QTest::newRow("profile path") << int(AIBackend::claudeCLI) << " <home>/tools/claude "
                                      << "ready Ready via profile path: <home>/tools/claude"
                                      << "<home>/tools/claude";
        QTest::newRow("app PATH") << int(AIBackend::geminiCLI) << ""
                                  << "ready Ready via app PATH: <home>/path/gemini"
                                  << "<home>/path/gemini";
        QTest::newRow("blank path is no path") << int(AIBackend::geminiCLI) << "   "
                                               << "ready Ready via app PATH: <home>/path/gemini"
                                               << "<home>/path/gemini";
        QTest::newRow("common directory") << int(AIBackend::opencodeCLI) << ""
                                          << "ready Ready via common directory: <home>/.local/bin/opencode"
                                          << "<home>/.local/bin/opencode";
        // Neither copy of claude is in the app's PATH. The one in shelltools is reachable through
        // the PATH that .profile sets, so it takes a login shell to find it.
        QTest::newRow("login shell") << int(AIBackend::claudeCLI) << ""
                                     << "ready Ready via login shell: <home>/shelltools/claude"
                                     << "<home>/shelltools/claude";
        // No codex script is written below. The machine must not have one where the lookup
        // searches either, and /usr/bin and /bin stay in PATH.
        QTest::newRow("missing codex") << int(AIBackend::codexCLI) << ""
                                       << "unavailable `codex` CLI could not be found. Set Executable Path "
                                          "or install it into a login-shell PATH."
                                       << "";
        QTest::newRow("HTTP profile") << int(AIBackend::openAICompatibleAPI) << ""
                                      << "unavailable No executable is associated with this backend."
                                      << "";
    }
    void cliChecks()
    {
        QFETCH(int, backend);
        QFETCH(QString, executablePath);
        QFETCH(QString, outcome);
        QFETCH(QString, path);
        const ScriptFolder &folder = m_login->folder();
        // All four scripts exist in each row, so the outcome depends on the backend and the config
        // alone. claude exists twice, which lets the reported path tell the two ways of finding it
        // apart.
        folder.writeScript(QStringLiteral("home/tools/claude"), QStringLiteral("exit 0"));
        folder.writeScript(QStringLiteral("home/path/gemini"), QStringLiteral("exit 0"));
        folder.writeScript(QStringLiteral("home/.local/bin/opencode"), QStringLiteral("exit 0"));
        folder.writeScript(QStringLiteral("home/shelltools/claude"), QStringLiteral("exit 0"));
        m_login->setPath(text(QStringLiteral("<home>/path:/usr/bin:/bin")));
        // A login shell reads this file and expands HOME and PATH itself, putting shelltools in
        // front. The PATH of the test process does not change.
        m_login->setProfile(QStringLiteral("PATH=\"$HOME/shelltools:$PATH\"\n"));

        QMap<QString, QString> config;
        if (!executablePath.isEmpty())
            config.insert(QStringLiteral("executablePath"), text(executablePath));
        const AIProfile profile = profileFor(AIBackend(backend), QStringLiteral("CLI"), config);
        const AIProfileAvailability availability =
            AIProfileAvailabilityService::checkCLI(profile, CancellationToken());
        QCOMPARE(shown(availability), text(outcome));
        // An empty column stands for no path at all: nullopt is expected, not an optional holding
        // an empty string.
        QCOMPARE(availability.resolvedExecutablePath,
                 path.isEmpty() ? std::nullopt : std::optional<QString>(text(path)));
        QVERIFY(availability.checkedAt);
    }

    void unknownIdsAndRemoval()
    {
        auto service = makeService();
        QCOMPARE(service->status(QUuid::createUuid()), AIProfileAvailability::notChecked());
        const AIProfile profile = profileFor(AIBackend::openAICompatibleAPI, QStringLiteral("A"));
        QFuture<AIProfileAvailability> checked = service->check(profile);
        // check marks the profile before it returns, so a caller sees "checking" without waiting
        // for the pool.
        QCOMPARE(service->status(profile.id), AIProfileAvailability::checking());
        QTRY_VERIFY(checked.isFinished());
        QCOMPARE(shown(checked.result()),
                 QStringLiteral("unavailable No API key is configured. Set API Key Env Var or API Key."));
        QCOMPARE(service->status(profile.id), checked.result());

        // Attached after the check has ended, so the count of one belongs to the removal alone.
        QSignalSpy changed(service.get(), &AIProfileAvailabilityService::statusesChanged);
        service->removeStatus(profile.id);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(service->status(profile.id), AIProfileAvailability::notChecked());
        QVERIFY(service->statuses().isEmpty());
    }

    void fullRefreshDropsDeletedProfilesAndChecksTheRest()
    {
        const AIProfile kept = profileFor(AIBackend::openAICompatibleAPI, QStringLiteral("Kept"),
                                          {{QStringLiteral("apiKey"), QStringLiteral("sk-x")}});
        const AIProfile deleted = profileFor(AIBackend::openAICompatibleAPI, QStringLiteral("Deleted"));
        const AIProfile tool = profileFor(AIBackend::codexCLI, QStringLiteral("Tool"));
        // kept is saved with a typed key and deleted with none, so both an available and an
        // unavailable API profile go through the first refresh.
        store({kept, deleted, tool});
        auto service = makeService();
        service->refreshAll();
        QTRY_VERIFY(settled(*service));
        QCOMPARE(service->statuses().size(), 3);

        remove(deleted);
        service->refreshAll();
        // At once: the deleted profile's entry is gone and the others wait for their checks.
        QCOMPARE(service->statuses().size(), 2);
        QCOMPARE(service->status(deleted.id), AIProfileAvailability::notChecked());
        QCOMPARE(service->status(kept.id), AIProfileAvailability::checking());
        QCOMPARE(service->status(tool.id), AIProfileAvailability::checking());
        QTRY_VERIFY(settled(*service));
        // The typed key was moved to the keychain on the way.
        QCOMPARE(shown(service->status(kept.id)), QStringLiteral("ready Ready with a stored API key."));
        QVERIFY(!repository().fetchProfile(kept.id)->value().config.contains(QStringLiteral("apiKey")));
        QCOMPARE(service->status(tool.id).state, State::unavailable);

        // A library that cannot be read counts as one without profiles.
        QVERIFY(m_library->exec(QStringLiteral("ALTER TABLE ai_profiles RENAME TO hidden_profiles")));
        service->refreshAll();
        // No wait here: the old entries must be gone as soon as refreshAll returns.
        QVERIFY(service->statuses().isEmpty());
    }

    void aSecondFullRefreshStopsTheFirstBeforeItsNextProfile()
    {
        useSlowLoginShell();
        // The names fix the order of the checks, because the library gives profiles back by name:
        // claude, codex, gemini.
        const QList<AIProfile> profiles{profileFor(AIBackend::claudeCLI, QStringLiteral("a")),
                                        profileFor(AIBackend::codexCLI, QStringLiteral("b")),
                                        profileFor(AIBackend::geminiCLI, QStringLiteral("c"))};
        store(profiles);
        auto service = makeService();
        service->refreshAll();
        // Waits until the first refresh is inside its lookup for "a". A second refresh made
        // earlier could stop the first before it had asked for anything, and the expected log
        // would be one entry short.
        QTRY_COMPARE(askedFor().size(), 1);
        service->refreshAll();
        for (const AIProfile &profile : profiles)
            QCOMPARE(service->status(profile.id), AIProfileAvailability::checking());
        QTRY_VERIFY_WITH_TIMEOUT(settled(*service), 30000);
        // The first refresh finished its check of "a" and went no further; the second checked all
        // three, one after the other.
        QTRY_COMPARE(askedFor(), (QStringList{"claude", "claude", "codex", "gemini"}));
        // Every check has ended and handed back its result, and a result that started another
        // check would have started it by the next round.
        for (int round = 0; round < 3; ++round) {
            // waitForDone runs no events on this thread, so results posted to it are delivered by
            // the next line. Both steps are needed in each round.
            QVERIFY(m_pool.waitForDone(30000));
            QCoreApplication::sendPostedEvents();
        }
        QVERIFY(settled(*service));
        // One lookup from the first refresh and three from the second; a fifth would mean that a
        // stopped refresh had gone on.
        QCOMPARE(askedFor().size(), 4);
        for (const AIProfile &profile : profiles)
            QCOMPARE(service->status(profile.id).state, State::unavailable);
    }

    void aSingleRefreshIsNotStoppedByAFullOne()
    {
        useSlowLoginShell();
        const AIProfile single = profileFor(AIBackend::opencodeCLI, QStringLiteral("single"));
        store({profileFor(AIBackend::claudeCLI, QStringLiteral("a"))});
        auto service = makeService();
        // This profile is never saved in the library, so nothing but this call can lead to a
        // lookup for opencode.
        QFuture<AIProfileAvailability> checked = service->check(single);
        // Makes sure the single check is under way when the full refresh begins; otherwise the two
        // would not overlap.
        QTRY_COMPARE(askedFor().size(), 1);
        service->refreshAll();
        // The full refresh only knows the library's profile, and leaves the single check alone.
        QTRY_VERIFY_WITH_TIMEOUT(checked.isFinished(), 30000);
        QCOMPARE(checked.result().state, State::unavailable);
        // Although the library does not list this profile, its result must stand once its own
        // check has ended.
        QCOMPARE(service->status(single.id), checked.result());
        QTRY_VERIFY_WITH_TIMEOUT(settled(*service), 30000);
    }

    void theCheckThatFinishesLastWins()
    {
        useSlowLoginShell();
        const QString tool =
            m_login->folder().writeScript(QStringLiteral("home/tools/claude"), QStringLiteral("exit 0"));
        AIProfile slow = profileFor(AIBackend::claudeCLI, QStringLiteral("p"));
        // The copy keeps the id, so both checks write to the same status entry. They differ in the
        // executable path alone.
        AIProfile fast = slow;
        fast.config.insert(QStringLiteral("executablePath"), tool);
        auto service = makeService();
        // The first check has no path and must wait for the slow shell, while the second finds its
        // tool straight away. The second therefore ends first with ready, and the first then
        // overwrites it with unavailable, although it was started earlier.
        QFuture<AIProfileAvailability> first = service->check(slow);
        QFuture<AIProfileAvailability> second = service->check(fast);
        QTRY_VERIFY_WITH_TIMEOUT(first.isFinished() && second.isFinished(), 30000);
        QCOMPARE(second.result().state, State::ready);
        // The entry holds the later result and not the better one or the one asked for last.
        QCOMPARE(service->status(slow.id), first.result());
        QCOMPARE(service->status(slow.id).state, State::unavailable);
    }

    void destroyingTheServiceEndsItsChecks()
    {
        useSlowLoginShell();
        auto service = makeService();
        QFuture<AIProfileAvailability> checked =
            service->check(profileFor(AIBackend::claudeCLI, QStringLiteral("p")));
        QTRY_COMPARE(askedFor().size(), 1);
        // Happens while the shell is still in its lookup. The destructor must end the check before
        // it returns, because the lines below look at the future without waiting.
        service.reset();
        QVERIFY(checked.isFinished());
        // Cancelled tells a caller that the check was broken off and that there is no result to
        // take.
        QVERIFY(checked.isCanceled());
    }
};

// Provides a core application, which the posted events and the QTRY waits depend on, and needs no
// display.
QTEST_GUILESS_MAIN(tst_AIProfileAvailability)
#include "tst_AIProfileAvailability.moc"
