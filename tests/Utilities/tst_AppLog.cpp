/*
 * Checks the names the application derives from its metadata and the way it writes its log. The
 * metadata is set once before the tests, and the identifier built from it is the prefix of the
 * logging categories. The tests of written messages create a LogRecorder first, then log, then ask
 * it for the finished text, in which arguments are already filled in and escaped. Filter rules
 * belong to the whole process, so the test that changes them must put them back.
 */
#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"
#include "support/LogRecorder.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <set>

class tst_AppLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The process has metadata, as the application sets it in main().
        QCoreApplication::setOrganizationDomain(QStringLiteral("vellumcraft.app"));
        QCoreApplication::setApplicationName(QStringLiteral("Vellumcraft"));
    }

    void categoriesLiveUnderTheBundleIdentifier()
    {
        QCOMPARE(AppInfo::bundleIdentifier(), QStringLiteral("app.vellumcraft.Vellumcraft"));
        QCOMPARE(AppLog::subsystem(), AppInfo::bundleIdentifier());
        // The table holds pointers because a QLoggingCategory cannot be copied.
        const std::pair<const QLoggingCategory *, const char *> table[] = {
            {&AppLog::adapters(), "adapters"}, {&AppLog::execution(), "execution"},
            {&AppLog::storage(), "storage"},   {&AppLog::triggers(), "triggers"},
            {&AppLog::updates(), "updates"},   {&AppLog::shell(), "shell"},
        };
        for (const auto &[category, name] : table)
            QCOMPARE(QString::fromUtf8(category->categoryName()),
                     QStringLiteral("app.vellumcraft.Vellumcraft.") + QLatin1String(name));
    }

    void bundleIdentifierFallsBackWithoutMetadata_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full metadata") << "vellumcraft.app"
                                       << "Vellumcraft"
                                       << "app.vellumcraft.Vellumcraft";
        // The labels of the domain are reversed and the name is added, so example.org and Tool
        // give org.example.Tool.
        QTest::newRow("other product") << "example.org"
                                       << "Tool"
                                       << "org.example.Tool";
        QTest::newRow("no domain") << ""
                                   << "Vellumcraft"
                                   << "app.vellumcraft.Vellumcraft";
        // One missing part discards the other as well: example.org is not joined to a default
        // name, and the built-in identifier is used whole.
        QTest::newRow("no name") << "example.org"
                                 << ""
                                 << "app.vellumcraft.Vellumcraft";
    }
    void bundleIdentifierFallsBackWithoutMetadata()
    {
        QFETCH(QString, domain);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(AppInfo::bundleIdentifierFrom(domain, name), expected);
    }

    void displayNameFallsBackInOrder()
    {
        QCOMPARE(AppInfo::displayNameFrom(QStringLiteral("Shown"), QStringLiteral("Name")),
                 QStringLiteral("Shown"));
        QCOMPARE(AppInfo::displayNameFrom(QString(), QStringLiteral("Name")), QStringLiteral("Name"));
        QCOMPARE(AppInfo::displayNameFrom(QString(), QString()), QStringLiteral("Vellumcraft"));
        // A core application has no display name property: the application name is used.
        QCOMPARE(AppInfo::displayName(), QStringLiteral("Vellumcraft"));
        QCOMPARE(AppInfo::productName(), QStringLiteral("Vellumcraft"));
        QCOMPARE(AppInfo::lockFileName(), QStringLiteral("Vellumcraft.lock"));
    }

    void concurrentFirstUseCreatesOneLogger()
    {
        // updates() is not touched by any earlier test function, so this is its first use.
        constexpr int threadCount = 16;
        // Sized before the threads start, so each thread writes its own element of a vector that
        // no longer moves, and no lock is needed.
        std::vector<const QLoggingCategory *> seen(threadCount, nullptr);
        std::vector<std::unique_ptr<QThread>> threads;
        // The index is captured by value because the loop has moved on by the time a thread runs.
        for (int i = 0; i < threadCount; ++i)
            threads.emplace_back(QThread::create([&seen, i] { seen[size_t(i)] = &AppLog::updates(); }));
        for (auto &thread : threads)
            thread->start();
        for (auto &thread : threads)
            QVERIFY(thread->wait(5000));
        // Equal addresses collapse in the set, so a size of 1 means that all sixteen threads got
        // the same object. An element left null would count as a second value.
        const std::set<const QLoggingCategory *> distinct(seen.begin(), seen.end());
        QCOMPARE(distinct.size(), size_t(1));
        QCOMPARE(*distinct.begin(), &AppLog::updates());
    }

    void sinkRecordsLevelsAndCategories()
    {
        LogRecorder recorder;
        AppLog::fault(AppLog::storage(), "Failed to open primary database: %1",
                      QStringLiteral("disk I/O error"));
        AppLog::error(AppLog::adapters(), "models.json not found. Searched: %1", QStringLiteral("/a, /b"));
        AppLog::info(AppLog::storage(), "Encrypted database at %1", QStringLiteral("/x/db.sqlite"));

        QCOMPARE(recorder.messages(AppLog::storage(), AppLog::Level::Fault),
                 QStringList{QStringLiteral("Failed to open primary database: disk I/O error")});
        QCOMPARE(recorder.messages(AppLog::adapters(), AppLog::Level::Error),
                 QStringList{QStringLiteral("models.json not found. Searched: /a, /b")});
        // Messages written with info() are found under the level named Default.
        QCOMPARE(recorder.messages(AppLog::storage(), AppLog::Level::Default),
                 QStringList{QStringLiteral("Encrypted database at /x/db.sqlite")});
        // A fault is not counted as an error too: the storage category received one fault and one
        // info message, so its error list stays empty.
        QVERIFY(recorder.messages(AppLog::storage(), AppLog::Level::Error).isEmpty());
    }

    void controlCharactersAreEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("a/b c") << QStringLiteral("a/b c");
        QTest::newRow("line breaks and tab") << QStringLiteral("a\nb\r\tc") << QStringLiteral("a\\nb\\r\\tc");
        QTest::newRow("ESC and NUL") << QString(QStringLiteral("\u001b[2J") + QChar(0) + u'x')
                                     << QStringLiteral("\\x1b[2J\\x00x");
        QTest::newRow("DEL") << QStringLiteral("a\u007fb") << QStringLiteral("a\\x7fb");
        QTest::newRow("C1 NEL and CSI") << QStringLiteral("a\u0085b\u009b") << QStringLiteral("a\\x85b\\x9b");
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("a\u2028b\u2029c") << QStringLiteral("a\\u2028b\\u2029c");
        // These characters can change the order in which the text around them is displayed, so a
        // log viewer might show a file name differently from what was logged.
        QTest::newRow("bidirectional controls and marks")
            << QStringLiteral("a\u202Etxt.exe\u2066b\u2069\u200F\u061C\u202A")
            << QStringLiteral("a\\u202etxt.exe\\u2066b\\u2069\\u200f\\u061c\\u202a");
        // U+00A0 lies just above the last control, U+009F, and is kept. The emoji takes two UTF-16
        // units, and neither may be escaped on its own.
        QTest::newRow("printable non-ASCII kept")
            << QStringLiteral("é\u00a0ß 😀") << QStringLiteral("é\u00a0ß 😀");
    }
    void controlCharactersAreEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(AppLog::escapedControls(text), expected);
    }

    void everyLoggedArgumentIsEscaped()
    {
        LogRecorder recorder;
        // Left as it is, the line feed would start a second line that looks like a log entry of
        // its own. Escaped, the whole link stays within one message.
        const QString link = QStringLiteral("vellumcraft://open?x=\u001b[2J\nFAKE error line");
        AppLog::info(AppLog::shell(), "Started with the link %1.", link);
        // Three argument types are mixed on purpose, a QString, a character literal and a
        // QByteArray, since each must pass through the same escaping. The number in the next call
        // comes out unchanged.
        AppLog::error(AppLog::shell(), "%1 then %2 then %3", QStringLiteral("a\u2028b"), "c\rd",
                      QByteArray("e\x1b"));
        AppLog::info(AppLog::shell(), "Forced %1 copies.", 3);
        QCOMPARE(recorder.messages(AppLog::shell(), AppLog::Level::Default),
                 (QStringList{
                     QStringLiteral("Started with the link vellumcraft://open?x=\\x1b[2J\\nFAKE error line."),
                     QStringLiteral("Forced 3 copies.")}));
        QCOMPARE(recorder.messages(AppLog::shell(), AppLog::Level::Error),
                 QStringList{QStringLiteral("a\\u2028b then c\\rd then e\\x1b")});
    }

    void disabledLevelIsNeitherFormattedNorWritten()
    {
        LogRecorder recorder;
        // The rule names the full category and one message type, so errors of the same category
        // are still written.
        QLoggingCategory::setFilterRules(QStringLiteral("app.vellumcraft.Vellumcraft.execution.info=false"));
        AppLog::info(AppLog::execution(), "hidden %1", QStringLiteral("note"));
        AppLog::error(AppLog::execution(), "shown %1", QStringLiteral("failure"));
        // The rules are reset before the checks, because a failing QVERIFY returns at once and
        // would leave the rule in force for later tests.
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(!recorder.contains(QStringLiteral("hidden")));
        QVERIFY(recorder.contains(QStringLiteral("shown failure")));
    }
};

// This main() creates a QCoreApplication, which has no display name property; the check of
// displayName() depends on that.
QTEST_GUILESS_MAIN(tst_AppLog)
#include "tst_AppLog.moc"
