// The profile settings format as the editor writes it and the backends read it, the small wording
// functions of the profiles screen, and the help table of the editor's rows.
#include "AIProfileLibraryFixture.h"
#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Backends/APIRequestBodies.h"
#include "Backends/ClaudeCLIAdapter.h"
#include "Backends/CodexCLIAdapter.h"
#include "Backends/GeminiCLIAdapter.h"
#include "Backends/ModelCatalogService.h"
#include "Backends/OpenCodeCLIAdapter.h"
#include "Views/AIProfiles/AIProfileConfigKeys.h"
#include "Views/AIProfiles/AIProfileFormText.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "Views/AIProfiles/AIProfileWording.h"
#include "support/InMemoryKeychainStore.h"
#include "support/SeededLibrary.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace Qt::StringLiterals;
namespace Keys = AIProfileConfigKeys;

namespace {

// Each call draws a new random id while the dates stay fixed, so two profiles built here never
// compare as the same. Tests that compare profiles therefore copy one and change the copy.
AIProfile profileWith(AIBackend backend, const StringDictionary &config = {})
{
    AIProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("Work");
    profile.backend = backend;
    profile.config = config;
    profile.createdAt = QDateTime(QDate(2026, 5, 2), QTime(8, 30), Qt::UTC);
    profile.updatedAt = profile.createdAt;
    return profile;
}

// Sends the profile through the adapter of its own backend with a fixed prompt and timeout, so two
// results can differ only through the profile. The API backend has no command line and gives an
// empty invocation, which would make any before-and-after comparison fail.
CLIInvocation invocation(const AIProfile &profile)
{
    RunRequest request;
    request.prompt.promptText = QStringLiteral("Hello");
    request.profile = profile;
    request.timeout = 30;
    switch (profile.backend) {
    case AIBackend::claudeCLI:
        return ClaudeCLIAdapter::makeInvocation(request);
    case AIBackend::codexCLI:
        return CodexCLIAdapter::makeInvocation(request);
    case AIBackend::geminiCLI:
        return GeminiCLIAdapter::makeInvocation(request);
    case AIBackend::opencodeCLI:
        return OpenCodeCLIAdapter::makeInvocation(request);
    case AIBackend::openAICompatibleAPI:
        break;
    }
    return {};
}

// Everything of an invocation a value can show up in, as one text.
QString invocationText(const CLIInvocation &call)
{
    // Only the values of the environment are collected, not the variable names. The line break
    // between parts keeps a sample value from matching across the seam of two neighbours.
    QStringList parts = call.arguments;
    for (auto it = call.environment.cbegin(); it != call.environment.cend(); ++it)
        parts.append(it.value());
    parts.append(call.currentDirectory.value_or(QString()));
    return parts.join(u'\n');
}

// The second field is the id in upper case, so a selection that returned it instead of the id
// would give ALPHA where alpha is expected.
ModelCatalog::ServicePreset preset(const QString &id, const QString &url, const QString &model)
{
    return {id, id.toUpper(), url, QStringLiteral("/chat/completions"), model};
}

} // namespace

// Qt Test runs each private slot as a test and pairs it by name with the slot ending in _data,
// which fills the rows that QFETCH reads. Renaming one of a pair means renaming the other, and the
// column names must match the QFETCH variables.
class tst_AIProfileSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyToolKeyReachesItsBackend_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<AIBackend>("backend");
        // The rows come from the key table itself, so a tool key added there is tested without
        // touching this file, and fails until its adapter uses it. Keys without a backend, keys of
        // the API backend and those starting with codex.changeDirectory are left out here; other
        // tests set them.
        for (const Keys::Key &entry : Keys::all()) {
            if (!entry.backend || !isCLI(*entry.backend) || entry.key.startsWith(u"codex.changeDirectory"))
                continue;
            QTest::newRow(qPrintable(entry.key)) << entry.key << *entry.backend;
        }
        // The loop above gives a key at most the one backend named in its entry. The working
        // folder is shared by the tools, so it needs a row for each of the four.
        for (AIBackend backend :
             {AIBackend::claudeCLI, AIBackend::codexCLI, AIBackend::geminiCLI, AIBackend::opencodeCLI})
            QTest::newRow(qPrintable(u"changeDirectory "_s + label(backend)))
                << Keys::changeDirectory << backend;
    }

    // Builds the command from a profile before and after a single key is edited and expects the
    // two to differ. The edit goes through the bindings, so this covers the way from the editor's
    // write to the adapter's read.
    void everyToolKeyReachesItsBackend()
    {
        QFETCH(QString, key);
        QFETCH(AIBackend, backend);
        // A key the table does not list is handled as a path without a default, which sends it
        // into the text branch below.
        const Keys::Key entry = Keys::find(key).value_or(Keys::Key{key, Keys::ValueForm::path, {}, {}});
        const AIProfile untouched = profileWith(backend);
        AIProfile edited = untouched;
        QString value;
        // A flag is set to the opposite of its default, since writing the default could leave the
        // command as it was. With a default of "true" the stored word becomes "false"; with any
        // other default it becomes "true".
        if (entry.form == Keys::ValueForm::flag) {
            Keys::flagBinding(key, entry.defaultValue == u"true")
                .write(edited, entry.defaultValue != u"true");
        } else {
            // Keys ending in logLevel get a level name, and the remaining text keys share one
            // unusual path that a command is unlikely to contain by itself.
            value = key.endsWith(u"logLevel") ? u"DEBUG"_s : u"/tmp/zq-sample"_s;
            // The working folder has its own binding because writing it also deals with the older
            // Codex keys, which the plain text binding knows nothing about.
            if (key == Keys::changeDirectory)
                Keys::changeDirectoryBinding().write(edited, value);
            else
                Keys::textBinding(key).write(edited, value);
        }
        // The edited profile is a copy with the same id and dates, so a difference between the two
        // calls can come only from the key.
        const CLIInvocation before = invocation(untouched);
        const CLIInvocation after = invocation(edited);
        QVERIFY2(before != after, "the backend ignores the key");
        // The value is still empty for a flag, whose stored word need not appear in the command;
        // for those the difference checked above is enough. A text value has to arrive unchanged
        // in an argument, an environment value or the working folder.
        if (!value.isEmpty())
            QVERIFY(invocationText(after).contains(value));
    }

    // A profile holding only the older pair of keys must still run in its folder. The adapter and
    // the editor's binding are checked together, so the folder shown is also the one used.
    void theLegacyCodexFolderStillReachesCodex()
    {
        const AIProfile legacy =
            profileWith(AIBackend::codexCLI, {{Keys::codexChangeDirectoryEnabled, u"true"_s},
                                              {Keys::codexChangeDirectory, u"/srv/legacy"_s}});
        QCOMPARE(invocation(legacy).currentDirectory, u"/srv/legacy"_s);
        QCOMPARE(Keys::changeDirectoryBinding().read(legacy), u"/srv/legacy"_s);
    }

    void theAPIKeysReachTheChatBody()
    {
        AIProfile profile = profileWith(AIBackend::openAICompatibleAPI);
        Keys::textBinding(Keys::temperature).write(profile, u"0.25"_s);
        Keys::textBinding(Keys::maxTokens).write(profile, u"512"_s);
        // The API backend has no session to resume; the value under its session key is sent as the
        // user field of the body.
        Keys::textBinding(Keys::sessionIDKey(AIBackend::openAICompatibleAPI)).write(profile, u"user-7"_s);
        RunRequest request;
        request.prompt.promptText = QStringLiteral("Hello");
        request.profile = profile;
        const auto files = RunInputFiles::openAll(request);
        // A failed QVERIFY leaves the test function, so the dereference below is reached only with
        // opened files. The same holds for the body two steps later.
        QVERIFY(files);
        const auto body = APIRequestBodies::makeChatCompletionsBody(request, profile.config, *files);
        QVERIFY(body);
        // Text that is not valid JSON gives an empty object here, and the comparisons below then
        // fail on the missing fields.
        const QJsonObject object = QJsonDocument::fromJson(*body).object();
        QCOMPARE(object.value(u"temperature").toDouble(), 0.25);
        QCOMPARE(object.value(u"max_tokens").toInteger(), 512);
        QCOMPARE(object.value(u"user").toString(), u"user-7"_s);
    }

    // Text is stored as typed, blanks included, and clearing a field keeps its key with an empty
    // value. The adapter has to treat that empty value as not set and leave the whole option out.
    void textBindingKeepsClearedKeys()
    {
        AIProfile profile = profileWith(AIBackend::claudeCLI);
        const Keys::TextBinding agent = Keys::textBinding(u"claude.agent"_s);
        QCOMPARE(agent.read(profile), QString());
        agent.write(profile, u" reviewer "_s);
        QCOMPARE(agent.read(profile), u" reviewer "_s);
        agent.write(profile, QString());
        // The lookup in the next check gives an empty string for a missing key too, so only this
        // check tells a cleared key from a removed one.
        QVERIFY(profile.config.contains(u"claude.agent"_s));
        QCOMPARE(profile.config.value(u"claude.agent"_s), QString());
        QVERIFY(!invocation(profile).arguments.contains(u"--agent"_s));
    }

    void flagsReadWordsAndFallBackToTheirDefault_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("reads");
        // One flag is on by default and the other off. An unknown word therefore has to read true
        // for the first ("maybe") and false for the second ("enabled"), which shows that the
        // fallback is the default and not a fixed value.
        const QString skip = u"codex.skipGitRepoCheck"_s;
        const QString verbose = u"claude.verbose"_s;
        QTest::newRow("skip git check missing") << skip << std::optional<QString>() << true;
        QTest::newRow("skip git check off") << skip << std::optional<QString>(u"false"_s) << false;
        QTest::newRow("skip git check unknown") << skip << std::optional<QString>(u"maybe"_s) << true;
        QTest::newRow("verbose missing") << verbose << std::optional<QString>() << false;
        QTest::newRow("YES with blanks") << verbose << std::optional<QString>(u" YES \n"_s) << true;
        QTest::newRow("On") << verbose << std::optional<QString>(u"On"_s) << true;
        QTest::newRow("1") << verbose << std::optional<QString>(u"1"_s) << true;
        QTest::newRow("unknown") << verbose << std::optional<QString>(u"enabled"_s) << false;
        QTest::newRow("blank") << verbose << std::optional<QString>(u"  "_s) << false;
    }

    // Reads the flag, then writes the opposite. Writing replaces whatever spelling was stored with
    // a plain word: " YES \n" reads as true and becomes "false".
    void flagsReadWordsAndFallBackToTheirDefault()
    {
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, reads);
        // The profile is a Codex one even for the claude.verbose rows, because reading and writing
        // a flag does not depend on the profile's backend.
        AIProfile profile = profileWith(AIBackend::codexCLI);
        if (stored)
            profile.config.insert(key, *stored);
        // Rows may only use keys listed in the table, since the result of the lookup is used
        // directly.
        const Keys::FlagBinding binding = Keys::flagBinding(key, Keys::find(key)->defaultValue == u"true");
        QCOMPARE(binding.read(profile), reads);
        binding.write(profile, !reads);
        QCOMPARE(profile.config.value(key), reads ? u"false"_s : u"true"_s);
    }

    void changeDirectoryFollowsTheLegacyKeysOnCodexOnly_data()
    {
        QTest::addColumn<AIBackend>("backend");
        QTest::addColumn<StringDictionary>("config");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("legacyRemoved"); // no legacy key left after the write
        const StringDictionary legacy{{Keys::codexChangeDirectoryEnabled, u"TRUE"_s},
                                      {Keys::codexChangeDirectory, u"/srv/old"_s}};
        // Each variant starts from the full older pair and changes one thing: the switch turned
        // off, a shared folder of blanks, or a real shared folder. A shared folder of blanks
        // counts as not set, while a real one wins over the older path and is shown untrimmed.
        StringDictionary disabled = legacy;
        disabled.insert(Keys::codexChangeDirectoryEnabled, u"off"_s);
        StringDictionary blanks = legacy;
        blanks.insert(Keys::changeDirectory, u"   "_s);
        StringDictionary both = legacy;
        both.insert(Keys::changeDirectory, u" ~/new "_s);
        QTest::newRow("codex legacy") << AIBackend::codexCLI << legacy << u"/srv/old"_s << true;
        QTest::newRow("codex legacy switched off") << AIBackend::codexCLI << disabled << QString() << true;
        QTest::newRow("codex blanks over legacy") << AIBackend::codexCLI << blanks << u"/srv/old"_s << true;
        QTest::newRow("codex both") << AIBackend::codexCLI << both << u" ~/new "_s << true;
        // Other tools ignore the Codex keys when reading and leave them in place when writing,
        // hence the empty folder and the false in the last column.
        QTest::newRow("claude legacy") << AIBackend::claudeCLI << legacy << QString() << false;
        QTest::newRow("claude blanks")
            << AIBackend::claudeCLI << StringDictionary{{Keys::changeDirectory, u"  "_s}} << QString()
            << true; // it had none
    }

    // In the first row the binding reads /srv/old, writes /srv/oldx and drops both older keys. The
    // removal matters because a blank shared folder falls back to them: if they stayed, clearing
    // the field later would bring the old folder back.
    void changeDirectoryFollowsTheLegacyKeysOnCodexOnly()
    {
        QFETCH(AIBackend, backend);
        QFETCH(StringDictionary, config);
        QFETCH(QString, shown);
        QFETCH(bool, legacyRemoved);
        AIProfile profile = profileWith(backend, config);
        const Keys::ChangeDirectoryBinding binding = Keys::changeDirectoryBinding();
        QCOMPARE(binding.read(profile), shown);

        // The added letter makes the written value differ from the one read, and keeps it from
        // being blank where nothing was shown.
        binding.write(profile, shown + u'x');
        QCOMPARE(profile.config.value(Keys::changeDirectory), shown + u'x');
        QCOMPARE(binding.read(profile), shown + u'x');
        QCOMPARE(!profile.config.contains(Keys::codexChangeDirectory), legacyRemoved);
        QCOMPARE(!profile.config.contains(Keys::codexChangeDirectoryEnabled), legacyRemoved);
    }

    // Only blanks around the stored address are forgiven. Case and a closing slash count, so near
    // matches are shown as custom, as are missing and blank addresses.
    void baseURLSelectionMatchesTrimmedPresetURLs_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("selection");
        QTest::newRow("missing") << std::optional<QString>() << u"custom"_s;
        QTest::newRow("blank") << std::optional<QString>(u"  "_s) << u"custom"_s;
        QTest::newRow("exact") << std::optional<QString>(u"https://a.test/v1"_s) << u"alpha"_s;
        QTest::newRow("trailing space") << std::optional<QString>(u"https://b.test/v1 "_s) << u"beta"_s;
        QTest::newRow("other case") << std::optional<QString>(u"https://A.test/v1"_s) << u"custom"_s;
        QTest::newRow("trailing slash") << std::optional<QString>(u"https://a.test/v1/"_s) << u"custom"_s;
    }

    void baseURLSelectionMatchesTrimmedPresetURLs()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, selection);
        const QList<ModelCatalog::ServicePreset> presets{preset(u"alpha"_s, u"https://a.test/v1"_s, u"a-1"_s),
                                                         preset(u"beta"_s, u"https://b.test/v1"_s, u"b-1"_s)};
        AIProfile profile = profileWith(AIBackend::openAICompatibleAPI);
        if (stored)
            profile.config.insert(Keys::baseURL, *stored);
        QCOMPARE(Keys::baseURLSelection(profile, presets), selection);
    }

    // Choosing a preset stores its address and fills in its model only where none is given. The
    // steps build on each other: the model filled in by beta is the given one when alpha is
    // chosen, so it stays b-1 and does not become a-1.
    void choosingABaseURL()
    {
        const QList<ModelCatalog::ServicePreset> presets{preset(u"alpha"_s, u"https://a.test/v1"_s, u"a-1"_s),
                                                         preset(u"beta"_s, u"https://b.test/v1"_s, u"b-1"_s)};
        AIProfile profile = profileWith(AIBackend::openAICompatibleAPI);
        // A model of blanks counts as not given and may be replaced.
        profile.model = u"  "_s;
        Keys::applyBaseURLSelection(profile, u"beta"_s, presets);
        QCOMPARE(profile.config.value(Keys::baseURL), u"https://b.test/v1"_s);
        QCOMPARE(profile.model, u"b-1"_s);
        // A given model stays.
        Keys::applyBaseURLSelection(profile, u"alpha"_s, presets);
        QCOMPARE(profile.model, u"b-1"_s);
        QCOMPARE(Keys::baseURLSelection(profile, presets), u"alpha"_s);

        // An id that is neither a preset nor custom must leave the whole profile alone, so the
        // complete profile is compared and not just the address.
        const AIProfile before = profile;
        Keys::applyBaseURLSelection(profile, u"gamma"_s, presets);
        QCOMPARE(profile, before);

        Keys::applyBaseURLSelection(profile, u"custom"_s, presets);
        // Choosing custom empties the address but keeps its key. The presence is checked
        // separately because a missing key would also read as empty.
        QVERIFY(profile.config.contains(Keys::baseURL));
        QCOMPARE(profile.config.value(Keys::baseURL), QString());
        QCOMPARE(Keys::baseURLSelection(profile, presets), u"custom"_s);
    }

    void thePresetsLeaveTheCatalogsCustomEntryOut()
    {
        QTemporaryDir folder;
        // The catalog file lives in the temporary folder, which is deleted when the variable goes
        // out of scope, so the folder is declared before the service that reads from it.
        const ModelCatalogService catalog(QStringList{writeTestCatalog(folder)});
        QVERIFY(catalog.catalog());
        QStringList ids;
        for (const ModelCatalog::ServicePreset &preset : Keys::servicePresetChoices(catalog))
            ids.append(preset.id);
        QCOMPARE(ids, (QStringList{u"openai"_s, u"local"_s}));
        // A catalog file that does not exist gives an empty list of presets.
        QVERIFY(Keys::servicePresetChoices(ModelCatalogService(QStringList{folder.filePath(u"none.json"_s)}))
                    .isEmpty());
    }

    void choiceOptionsStartWithTheToolsDefault()
    {
        // The first option pairs the given wording with an empty value, the same state a cleared
        // text field leaves in the profile. The other options use their value as their wording.
        const QList<Keys::Choice> options = Keys::choiceOptions(u"Default"_s, {u"low"_s, u"high"_s});
        QCOMPARE(options, (QList<Keys::Choice>{
                              {u"Default"_s, QString()}, {u"low"_s, u"low"_s}, {u"high"_s, u"high"_s}}));
    }

    // The names are written out because they are the stored format: changing one would cut
    // existing profiles off from their saved session.
    void sessionKeysPerBackend()
    {
        QCOMPARE(Keys::sessionIDKey(AIBackend::claudeCLI), u"claude.sessionID"_s);
        QCOMPARE(Keys::sessionIDKey(AIBackend::codexCLI), u"codex.sessionID"_s);
        QCOMPARE(Keys::sessionIDKey(AIBackend::geminiCLI), u"gemini.sessionID"_s);
        QCOMPARE(Keys::sessionIDKey(AIBackend::opencodeCLI), u"opencode.sessionID"_s);
        QCOMPARE(Keys::sessionIDKey(AIBackend::openAICompatibleAPI), u"openai.sessionID"_s);
        // Whether a key is stored is judged from the reference in the profile alone; no keychain
        // is passed in. A reference of blanks counts as none.
        QVERIFY(
            !Keys::hasStoredAPIKey(profileWith(AIBackend::openAICompatibleAPI, {{Keys::apiKeyRef, u" "_s}})));
        QVERIFY(
            Keys::hasStoredAPIKey(profileWith(AIBackend::openAICompatibleAPI, {{Keys::apiKeyRef, u"k"_s}})));
    }

    void fieldHelpMatchesExactly()
    {
        using AIProfileFormText::fieldHelp;
        QCOMPARE(fieldHelp(u"Allowed tools"_s), fieldHelp(u"Tools"_s));
        QCOMPARE(fieldHelp(u"Add directory"_s), fieldHelp(u"Include dirs"_s));
        QCOMPARE(fieldHelp(u"Log level"_s), u"Verbosity of OpenCode logs."_s);
        QCOMPARE(fieldHelp(u"Executable Path (optional)"_s),
                 u"Path to a specific CLI binary. Leave blank to use the app's PATH lookup."_s);
        // The first two entries differ from known labels only by case or a trailing blank, and the
        // others are labels without a help text. All of them must give no result.
        for (const QString &none : {u"allowed tools"_s, u"Tools "_s, u"API Key"_s, u"Custom URL"_s,
                                    u"Timeout seconds"_s, u"Verbose output"_s})
            QVERIFY2(!fieldHelp(none), qPrintable(none));
        QCOMPARE(AIProfileFormText::sectionTitleOnScreen(u"CLI settings"_s), u"CLI SETTINGS"_s);
    }

    void sameContentIgnoresOnlyTheDefaultFlagAndTheDate_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("same");
        QTest::newRow("default flag") << "isDefault" << true;
        QTest::newRow("updated") << "updatedAt" << true;
        QTest::newRow("config in another order") << "reordered" << true;
        QTest::newRow("trailing space in the name") << "name" << false;
        QTest::newRow("no system prompt against empty") << "systemPrompt" << false;
        QTest::newRow("created") << "createdAt" << false;
        QTest::newRow("a config value") << "config" << false;
    }

    // The change column names the edit to make on a copy. A name that matches no branch ends in
    // the last one, which turns the config value "1" into "1 ", so a new row needs a branch of its
    // own.
    void sameContentIgnoresOnlyTheDefaultFlagAndTheDate()
    {
        QFETCH(QString, change);
        QFETCH(bool, same);
        const AIProfile a = profileWith(AIBackend::claudeCLI, {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}});
        AIProfile b = a;
        if (change == u"isDefault")
            b.isDefault = true;
        else if (change == u"updatedAt")
            b.updatedAt = a.updatedAt.addSecs(60);
        else if (change == u"reordered") {
            // The same pairs go back in reverse, so the order of insertion must not count as a
            // change.
            b.config.clear();
            b.config.insert(u"b"_s, u"2"_s);
            b.config.insert(u"a"_s, u"1"_s);
        } else if (change == u"name")
            b.name += u' ';
        else if (change == u"systemPrompt")
            b.systemPrompt = QString();
        else if (change == u"createdAt")
            b.createdAt = a.createdAt.addSecs(1);
        else
            b.config.insert(u"a"_s, u"1 "_s);
        QCOMPARE(isSameProfileContent(a, b), same);
    }

    void sortIsStableAndIgnoresCase_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");
        // This row and the next hold the same names with Alpha and alpha swapped. They are equal
        // when case is ignored, so each has to keep its incoming order; breaking the tie by case
        // would fail one of the rows.
        QTest::newRow("Alpha first") << QStringList{"beta", "Alpha", "alpha"}
                                     << QStringList{"Alpha", "alpha", "beta"};
        QTest::newRow("alpha first") << QStringList{"beta", "alpha", "Alpha"}
                                     << QStringList{"alpha", "Alpha", "beta"};
        // A blank name is sorted by its actual text, not by the wording the row shows in its
        // place.
        QTest::newRow("blank name") << QStringList{"b", " ", "a"} << QStringList{" ", "a", "b"};
    }

    void sortIsStableAndIgnoresCase()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        QList<AIProfile> profiles;
        for (const QString &name : names) {
            AIProfile profile;
            profile.name = name;
            profiles.append(profile);
        }
        AIProfileViewModel::sortProfilesByName(profiles);
        QStringList result;
        for (const AIProfile &profile : profiles)
            result.append(profile.name);
        QCOMPARE(result, sorted);
    }

    void deletionMessageFollowsTheImpact_data()
    {
        using Impact = AIProfileRepository::DeletionImpact;
        QTest::addColumn<std::optional<Impact>>("impact");
        QTest::addColumn<QString>("message");
        // The expected texts are built from the opening sentence and the warning about the missing
        // default. An unknown impact gets the same warning as having no default, while a default
        // without assigned prompts adds nothing.
        const QString s1 = u"This will permanently delete the AI profile."_s;
        const QString s4 = u" There is no default AI profile to fall back to after this is deleted."_s;
        AIProfile main;
        // The names carry a blank at one end, here and in the test below, to show that the message
        // does not trim them. That is where the double space before Work and the space before the
        // full stop come from.
        main.name = u"Main "_s;
        QTest::newRow("unknown") << std::optional<Impact>() << s1 + s4;
        QTest::newRow("no prompts, a default") << std::optional<Impact>(Impact{0, main}) << s1;
        QTest::newRow("no prompts, no default") << std::optional<Impact>(Impact{0, std::nullopt}) << s1 + s4;
        QTest::newRow("one prompt, a default")
            << std::optional<Impact>(Impact{1, main})
            << s1 + u" 1 prompt assigned to  Work will be moved to the default AI profile, Main ."_s;
        // When prompts are affected and there is no default, the longer explanation takes the
        // place of the short warning.
        QTest::newRow("three prompts, no default")
            << std::optional<Impact>(Impact{3, std::nullopt})
            << s1 + u" 3 prompts assigned to  Work cannot be moved because there is no default AI profile. "
                    "Those prompts will have no default profile until you choose one."_s;
    }

    void deletionMessageFollowsTheImpact()
    {
        QFETCH(std::optional<AIProfileRepository::DeletionImpact>, impact);
        QFETCH(QString, message);
        AIProfile work;
        work.name = u" Work"_s;
        QCOMPARE(deletionImpactMessage(work, impact), message);
    }

    void rowLabelSaysWhatTheRowShows()
    {
        // The library, keychain and thread pool are declared before the service that receives
        // them, so they are destroyed after it.
        SeededLibrary library;
        InMemoryKeychainStore keychain;
        QThreadPool pool;
        AIProfileAvailabilityService availability(
            AIProfileRepository(library.pool(), std::make_shared<AIProfileAPIKeyStore>(keychain)), keychain,
            pool);

        // With providerSelected set to "false" the label asks for a choice instead of naming the
        // backend, although the profile already holds one.
        AIProfile fresh = profileWith(AIBackend::claudeCLI, {{u"providerSelected"_s, u"false"_s}});
        fresh.name = u"New Profile"_s;
        QCOMPARE(profileRowAccessibilityLabel(fresh, availability), u"New Profile, Select your provider"_s);
        fresh.isDefault = true;
        QCOMPARE(profileRowAccessibilityLabel(fresh, availability),
                 u"New Profile, Select your provider, Default"_s);

        AIProfile api = profileWith(AIBackend::openAICompatibleAPI);
        // A blank name is replaced by a placeholder, and the model is trimmed before it goes into
        // the brackets.
        api.name = u"  "_s;
        api.model = u" gpt-4o "_s;
        QCOMPARE(profileRowAccessibilityLabel(api, availability),
                 u"Untitled profile, OpenAI-compatible API [gpt-4o], API"_s);

        // An API profile without any key is unavailable once checked; the message joins the label.
        QSignalSpy changed(&availability, &AIProfileAvailabilityService::statusesChanged);
        availability.refresh(api);
        // The label is still the same right after the refresh, since a check in progress adds no
        // message.
        QCOMPARE(profileRowAccessibilityLabel(api, availability),
                 u"Untitled profile, OpenAI-compatible API [gpt-4o], API"_s);
        // The macro handles events while it waits, so a result that arrives through the event loop
        // can be delivered. A plain check would look too early.
        QTRY_VERIFY(availability.status(api.id).state != AIProfileAvailabilityState::checking);
        const AIProfileAvailability status = availability.status(api.id);
        QCOMPARE(status.state, AIProfileAvailabilityState::unavailable);
        QCOMPARE(profileRowAccessibilityLabel(api, availability),
                 u"Untitled profile, OpenAI-compatible API [gpt-4o], API, "_s + status.message);
    }
};

// Runs the tests with a core application only: there is an event loop for the waiting above, but
// no display is needed. The generated moc file is included below because the class with Q_OBJECT
// is defined in a source file.
QTEST_GUILESS_MAIN(tst_AIProfileSettings)
#include "tst_AIProfileSettings.moc"
