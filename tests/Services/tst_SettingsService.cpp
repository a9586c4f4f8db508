/*
 * Checks how the settings service loads, corrects, saves and announces one record of settings,
 * kept as JSON under a single key. The service reads its store while it is constructed, so each
 * test fills the store first and builds the service afterwards. Most tests use a store in memory
 * that lists its writes, which shows that loading alone leaves the main key untouched; preset
 * records do not count as writes. The later tests use the real store on disk inside a throw-away
 * folder and also check the permissions of its file and folder.
 */
#include "Services/Settings/QSettingsStore.h"
#include "Services/Settings/SettingsService.h"
#include "support/InMemorySettingsStore.h"
#include "support/LogRecorder.h"
#include "support/TestDataFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

namespace {

// Reads the entry itself without following a symbolic link, and masks off the file type so that
// only permission bits are left. A failed call gives a value no masked mode can equal, so the
// comparison fails.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

// Lets the records below be written without escaped quotes. Every single quote is replaced, so a
// value in such a text cannot contain an apostrophe.
QByteArray json(const char *text)
{
    QByteArray bytes(text);
    bytes.replace('\'', '"');
    return bytes;
}

// The start of the logged message; the reason from the test's row follows directly after it.
const QString unreadablePrefix =
    QStringLiteral("Stored settings could not be read and were kept under QJW.AppSettings.v1.unreadable: ");

} // namespace

class tst_SettingsService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Spelled out as literals on purpose: with a changed key, settings saved under the old one
    // would no longer be found.
    void keys()
    {
        QCOMPARE(SettingsService::key(), QStringLiteral("QJW.AppSettings.v1"));
        QCOMPARE(SettingsService::unreadableKey(), QStringLiteral("QJW.AppSettings.v1.unreadable"));
    }

    void firstStartWritesNothingUntilTheFirstChange()
    {
        InMemorySettingsStore store;
        LogRecorder log;
        SettingsService service(store);
        // A missing record is a normal first start: the defaults apply and nothing is logged,
        // unlike a record that cannot be read.
        QVERIFY(service.settings() == AppSettings());
        QVERIFY(store.writes().isEmpty());
        QVERIFY(log.entries().isEmpty());

        QSignalSpy spy(&service, &SettingsService::settingsChanged);
        service.set(&AppSettings::globalConcurrency, 5);

        AppSettings expected;
        expected.globalConcurrency = 5;
        QCOMPARE(spy.size(), 1);
        QVERIFY(spy.at(0).at(0).value<AppSettings>() == expected);
        QVERIFY(service.settings() == expected);
        QCOMPARE(store.writes().size(), 1);
        QCOMPARE(store.writes().at(0).first, SettingsService::key());
        // The whole record is stored, defaults included, not just the changed field.
        QCOMPARE(store.writes().at(0).second, expected.toJson());
    }

    void storedRecordIsLoadedWithoutWriting()
    {
        InMemorySettingsStore store;
        // 12 is above the limit for the chain depth and is read as 8. The stored bytes keep the
        // 12, because loading corrects only the copy in memory.
        const QByteArray stored = json("{'maximumChainDepth':12,'promptSidebarEdge':'left'}");
        store.preset(SettingsService::key(), stored);
        SettingsService service(store);
        QCOMPARE(service.settings().maximumChainDepth, 8);
        QCOMPARE(service.settings().promptSidebarEdge, PromptSidebarEdge::left);
        QVERIFY(store.writes().isEmpty());
        QCOMPARE(store.data(SettingsService::key()), std::optional<QByteArray>(stored));
    }

    void everyChangeEmitsOnceAndSavesTheWholeRecordOnce()
    {
        InMemorySettingsStore store;
        SettingsService service(store);
        QSignalSpy spy(&service, &SettingsService::settingsChanged);

        AppSettings edited;
        edited.launchAtLogin = true;
        edited.defaultOutputDirectory = QStringLiteral("/tmp/out");
        edited.promptSidebarSelection = PromptSidebarPromptSelection::allProjects();
        service.setSettings(edited);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(store.writeCount(SettingsService::key()), 1);
        QCOMPARE(*store.data(SettingsService::key()), edited.toJson());

        // This sets the value the record already has, and it still counts as a change: one signal
        // and one save. With setSettings before it and the search text after it, that makes the
        // three counted below.
        service.set(&AppSettings::keyboardShortcuts, AppSettings::defaultKeyboardShortcuts());
        service.set(&AppSettings::promptSidebarSearchQuery, QStringLiteral("report"));
        edited.promptSidebarSearchQuery = QStringLiteral("report");
        QCOMPARE(spy.size(), 3);
        QCOMPARE(store.writeCount(SettingsService::key()), 3);
        QVERIFY(spy.last().at(0).value<AppSettings>() == edited);
        QCOMPARE(*store.data(SettingsService::key()), edited.toJson());

        // An observer reading the service during the signal already sees the new record.
        bool seenNew = false;
        // The new record has to be in place before the signal goes out; otherwise an observer that
        // asks the service back would get the old one.
        connect(&service, &SettingsService::settingsChanged, this,
                [&] { seenNew = service.settings().globalConcurrency == 9; });
        service.set(&AppSettings::globalConcurrency, 9);
        QVERIFY(seenNew);
    }

    // Each row is a record that cannot be used, with the start of the reason logged for it.
    void unreadableRecordIsKeptAsideAndDefaultsUsed_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("problem");
        QTest::newRow("not JSON") << QByteArray("{\"globalConcurrency\":") << "The data is not valid JSON";
        QTest::newRow("empty bytes") << QByteArray() << "The data is not valid JSON";
        // One bad value spoils the whole record: the valid concurrency of 6 is not kept either,
        // and the defaults apply throughout.
        QTest::newRow("edge naming no case")
            << json("{'globalConcurrency':6,'promptSidebarEdge':'top'}")
            << "The value for the key \"promptSidebarEdge\" is not valid: unknown case \"top\"";
        // This is valid JSON, but only an object can be a settings record, so the reason differs
        // from that of a parse error.
        QTest::newRow("array") << json("[1,2]") << "The settings record is not a JSON object.";
    }
    void unreadableRecordIsKeptAsideAndDefaultsUsed()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, problem);
        InMemorySettingsStore store;
        store.preset(SettingsService::key(), stored);
        // There is room for one copy only, so the newly found record replaces this older one.
        store.preset(SettingsService::unreadableKey(), "an older copy");
        LogRecorder log;

        SettingsService service(store);
        QVERIFY(service.settings() == AppSettings());
        // Only the copy is written; the main key stays as it was until the first change.
        QCOMPARE(store.writes().size(), 1);
        QCOMPARE(store.writes().at(0).first, SettingsService::unreadableKey());
        QCOMPARE(*store.data(SettingsService::unreadableKey()), stored);
        QCOMPARE(*store.data(SettingsService::key()), stored);

        const QStringList warnings = log.messages(AppLog::storage(), AppLog::Level::Error);
        QCOMPARE(warnings.size(), 1);
        // Only the start is compared, which leaves room for further detail after the reason.
        QVERIFY2(warnings.at(0).startsWith(unreadablePrefix + problem), qPrintable(warnings.at(0)));
        QCOMPARE(log.entries().size(), 1);

        // The first change overwrites the unreadable record with the defaults plus this change.
        // From then on the copy is the only place that still holds the original bytes.
        service.set(&AppSettings::automationEnabled, false);
        AppSettings expected;
        expected.automationEnabled = false;
        QCOMPARE(*store.data(SettingsService::key()), expected.toJson());
        QCOMPARE(*store.data(SettingsService::unreadableKey()), stored);
    }

    // What the settings window shows is what every reader of the service gets: each number in the
    // range of its control (the time-out in whole minutes), the search text no longer than its
    // field takes. Loading still writes nothing; the next save stores the corrected record.
    void aStoredRecordIsBroughtToWhatTheWindowShows()
    {
        InMemorySettingsStore store;
        // Far longer than the search field takes, so the cut to the maximum length is certain to
        // apply.
        const QString hugeQuery(10'000'000, u'q');
        // Every number lies outside its range and moves to the nearest end: concurrency 0 becomes
        // 1, 100000 runs per minute become 600, -600 seconds become 60, a depth of -5 becomes 1
        // and 0 days become 1.
        const QByteArray stored = json("{'globalConcurrency':0,'maxRunsPerMinute':100000,"
                                       "'defaultTimeoutSeconds':-600,'maximumChainDepth':-5,"
                                       "'historyRetentionDays':0,'promptSidebarSearchQuery':'") +
                                  hugeQuery.toLatin1() + json("'}");
        store.preset(SettingsService::key(), stored);
        SettingsService service(store);
        const AppSettings &s = service.settings();
        QCOMPARE(s.globalConcurrency, 1);
        QCOMPARE(s.maxRunsPerMinute, 600);
        QCOMPARE(s.defaultTimeoutSeconds, 60);
        QCOMPARE(s.maximumChainDepth, 1);
        QCOMPARE(s.historyRetentionDays, 1);
        QCOMPARE(s.promptSidebarSearchQuery, hugeQuery.left(AppSettings::maximumSearchQueryLength));
        QVERIFY(store.writes().isEmpty());

        // A value committed as shown stores the record the window shows, once.
        service.saveCorrections();
        QCOMPARE(store.writes().size(), 1);
        QCOMPARE(*store.data(SettingsService::key()), s.toJson());
        // The stored record now matches the one in memory, so a second call has nothing to write.
        service.saveCorrections();
        QCOMPARE(store.writes().size(), 1);
    }

    void aValidRecordIsReadAndSavedAsItWas_data()
    {
        QTest::addColumn<QByteArray>("stored");
        // Each number sits exactly on the lowest or highest allowed value, and the search text has
        // its full length. The limits are inclusive, so none of this may be altered.
        AppSettings edges;
        edges.globalConcurrency = 8;
        edges.maxRunsPerMinute = 1;
        edges.defaultTimeoutSeconds = 43200;
        edges.maximumChainDepth = 1;
        edges.historyRetentionDays = 365;
        edges.launchAtLogin = true;
        edges.promptSidebarSearchQuery = QString(AppSettings::maximumSearchQueryLength, u'q');
        QTest::newRow("defaults") << AppSettings().toJson();
        QTest::newRow("every range at an end") << edges.toJson();
    }
    void aValidRecordIsReadAndSavedAsItWas()
    {
        QFETCH(QByteArray, stored);
        InMemorySettingsStore store;
        store.preset(SettingsService::key(), stored);
        SettingsService service(store);
        // Nothing was corrected while loading, so this writes nothing. The plain save that follows
        // does write, and must produce the same bytes.
        service.saveCorrections();
        QVERIFY(store.writes().isEmpty());
        service.save();
        QCOMPARE(*store.data(SettingsService::key()), stored);
    }

    // Seconds are cut down to whole minutes and then held between 60 and 43200: 90 gives 60, and
    // 43259 is 720 minutes and 59 seconds, which gives 43200. Thirty seconds would be zero minutes
    // and is raised to 60.
    void rangesRoundTheTimeoutToWholeMinutes_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("used");
        QTest::newRow("ninety seconds") << qint64(90) << qint64(60);
        QTest::newRow("just under twelve hours and a minute") << qint64(43259) << qint64(43200);
        QTest::newRow("thirty seconds") << qint64(30) << qint64(60);
        // This and the next row lie far beyond 32 bits, so a narrower type on the way would wrap
        // before the range is applied.
        QTest::newRow("far below") << qint64(-1'000'000'000'000'000) << qint64(60);
        QTest::newRow("far above") << qint64(1'000'000'000'000'000) << qint64(43200);
    }
    void rangesRoundTheTimeoutToWholeMinutes()
    {
        QFETCH(qint64, seconds);
        QFETCH(qint64, used);
        InMemorySettingsStore store;
        store.preset(SettingsService::key(),
                     "{\"defaultTimeoutSeconds\":" + QByteArray::number(seconds) + "}");
        SettingsService service(store);
        QCOMPARE(service.settings().defaultTimeoutSeconds, used);
    }

    void subscribersGetTheCurrentRecordAndEveryChange()
    {
        InMemorySettingsStore store;
        SettingsService service(store);
        service.set(&AppSettings::globalConcurrency, 3);

        QList<qint64> seen;
        // Held by a pointer so that the test can destroy it midway; the subscription lasts as long
        // as this object.
        auto context = std::make_unique<QObject>();
        service.subscribe(context.get(), [&](const AppSettings &s) { seen.append(s.globalConcurrency); });
        // Subscribing delivers the current record at once, so a subscriber needs no separate first
        // read.
        QCOMPARE(seen, QList<qint64>({3}));
        service.set(&AppSettings::globalConcurrency, 4);
        QCOMPARE(seen, QList<qint64>({3, 4}));
        // With the context gone the callback is no longer called, and the change to 5 leaves the
        // list as it was.
        context.reset();
        service.set(&AppSettings::globalConcurrency, 5);
        QCOMPARE(seen, QList<qint64>({3, 4}));
    }

    void persistsThroughQSettings()
    {
        TestDataFolder folder; // keeps QSettings in the throw-away configuration folder
        const QString configRoot = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        {
            // Opened only to learn the file's name. The location is checked before the file is
            // removed, so a store pointing outside the throw-away folder ends the test before
            // anything is deleted.
            QSettingsStore store(QStringLiteral("Vellumcraft"), QStringLiteral("Vellumcraft"));
            QVERIFY2(store.fileName().startsWith(configRoot + u'/'), qPrintable(store.fileName()));
            QFile::remove(store.fileName());
        }

        AppSettings expected;
        expected.historyRetentionDays = 90;
        {
            QSettingsStore store(QStringLiteral("Vellumcraft"), QStringLiteral("Vellumcraft"));
            SettingsService service(store);
            QVERIFY(service.settings() == AppSettings());
            // Opening the store and loading from it must not create the file; only the change
            // below does.
            QVERIFY(!QFile::exists(store.fileName()));
            service.set(&AppSettings::historyRetentionDays, 90);
            // Saved on disk at once, as one byte value under one key.
            QSettings onDisk(store.fileName(), QSettings::IniFormat);
            QCOMPARE(onDisk.allKeys(), QStringList({SettingsService::key()}));
            QCOMPARE(onDisk.value(SettingsService::key()).toByteArray(), expected.toJson());
        }
        {
            // A new store and a new service stand for the next start of the program and must find
            // the saved value.
            QSettingsStore store(QStringLiteral("Vellumcraft"), QStringLiteral("Vellumcraft"));
            SettingsService service(store);
            QVERIFY(service.settings() == expected);

            // An unreadable value is kept aside in the same file.
            store.setData("garbage", SettingsService::key());
            LogRecorder log;
            SettingsService reloaded(store);
            QVERIFY(reloaded.settings() == AppSettings());
            QCOMPARE(store.data(SettingsService::unreadableKey()), std::optional<QByteArray>("garbage"));
            QCOMPARE(store.data(SettingsService::key()), std::optional<QByteArray>("garbage"));
            QFile::remove(store.fileName());
        }
    }

    // The settings' folder and file are the user's alone: when made, and when an earlier version
    // left them wider.
    void theSettingsFolderAndFileAreTheUsersAlone()
    {
        TestDataFolder folder;
        // With this mask new files and folders would normally be readable by others, so the strict
        // modes below must come from the store. The mask belongs to the whole process, and the
        // guard restores it even when a check ends the test early.
        const mode_t usualMask = ::umask(022);
        const auto restoreMask = qScopeGuard([usualMask] { ::umask(usualMask); });
        QString file;
        {
            // This first store only supplies the path. The file is then removed and the folder
            // widened, to start from a folder with loose permissions and no file.
            QSettingsStore store(QStringLiteral("Vellumcraft"), QStringLiteral("Vellumcraft"));
            file = store.fileName();
        }
        const QString settingsFolder = QFileInfo(file).path();
        QFile::remove(file);
        QVERIFY(::chmod(QFile::encodeName(settingsFolder).constData(), 0755) == 0);

        {
            QSettingsStore store(QStringLiteral("Vellumcraft"), QStringLiteral("Vellumcraft"));
            // Opening the store already narrows the folder, before anything is written.
            QCOMPARE(modeOf(settingsFolder), mode_t(0700));
            store.setData("1", QStringLiteral("probe"));
            QCOMPARE(modeOf(file), mode_t(0600));
            // Replaced by the next write, it stays private.
            store.setData("2", QStringLiteral("probe"));
            QCOMPARE(modeOf(file), mode_t(0600));
        }
        // Widens both again, this time with a file present, as an earlier version might have left
        // them.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(settingsFolder).constData(), 0755) == 0);
        {
            QSettingsStore store(QStringLiteral("Vellumcraft"), QStringLiteral("Vellumcraft"));
            QCOMPARE(modeOf(settingsFolder), mode_t(0700));
            // No write has happened since the file was widened, so opening alone corrects its
            // mode. The value read next shows that the content survived.
            QCOMPARE(modeOf(file), mode_t(0600));
            QCOMPARE(store.data(QStringLiteral("probe")), std::optional<QByteArray>("2"));
        }
        QFile::remove(file);
    }

    // Both calls must return the same object. The folder is set up first, so that settings opened
    // by the shared service do not come from the user's own configuration.
    void sharedInstanceIsCreatedOnce()
    {
        TestDataFolder folder;
        QCOMPARE(&SettingsService::shared(), &SettingsService::shared());
    }
};

// No window is needed here; a QCoreApplication is enough for the signals and the settings files.
QTEST_GUILESS_MAIN(tst_SettingsService)
#include "tst_SettingsService.moc"
