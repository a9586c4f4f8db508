/*
 * Checks the wording, severity and buttons of the alerts shown when a launch goes wrong, by
 * building each alert from plain values and comparing its fields as text. An opening issue goes to
 * freshDatabase when the program runs on with another library and to noLibrary when none could be
 * opened, while lock and link failures go through instanceLockFailed and claimFailed. The two
 * data-driven tests take their cases from the function of the same name ending in _data. No state
 * passes between tests, so they can run in any order.
 */
#include "App/LaunchAlert.h"

#include <QTest>

namespace {

using Issue = SharedOpenIssue;

// Both paths serve as text to be found again in the alerts; the tests create nothing at either
// place.
const QString library = QStringLiteral("/home/ada/.local/share/Vellumcraft/qjw.sqlite");
const QString backup = QStringLiteral("/home/ada/.local/share/Vellumcraft/Database Backup 20240102-030405");

} // namespace

class tst_LaunchAlert : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noIssueNoAlert()
    {
        // A launch without an issue must give an empty result, which is how the caller learns that
        // there is nothing to show.
        QVERIFY(!LaunchAlert::freshDatabase(std::nullopt, QStringLiteral("Vellumcraft")));
    }

    void freshDatabaseAlertSaysWhatHappened_data()
    {
        QTest::addColumn<Issue>("issue");
        QTest::addColumn<QString>("informativeText");
        QTest::addColumn<QStringList>("buttons");

        const QStringList okOnly{QStringLiteral("OK")};
        // The issue holds both paths, yet the expected text names just the backup: once a backup
        // exists, its line replaces the database line and a second button is offered.
        QTest::newRow("backed up")
            << Issue{library, backup, QStringLiteral("file is not a database")}
            << QStringLiteral(
                   "The previous database could not be opened, so Vellumcraft backed it up and started "
                   "with a fresh library.\n\nError: file is not a database\n\nBackup: ") +
                   backup
            << QStringList{QStringLiteral("OK"), QStringLiteral("Reveal Backup")};
        // Left in place because its key could not be read: nothing was backed up.
        QTest::newRow("left in place")
            << Issue{library, std::nullopt, QStringLiteral("The keyring is locked.")}
            << QStringLiteral(
                   "The previous database could not be opened, so Vellumcraft started with a temporary "
                   "library.\n\nError: The keyring is locked.\n\nDatabase: ") +
                   library
            << okOnly;
        // With neither path known, the text ends after the error, with no empty "Database:" or
        // "Backup:" line and no trailing blank line.
        QTest::newRow("no location known")
            << Issue{std::nullopt, std::nullopt, QStringLiteral("No data folder.")}
            << QStringLiteral(
                   "The previous database could not be opened, so Vellumcraft started with a temporary "
                   "library.\n\nError: No data folder.")
            << okOnly;
        // The backup alone selects the "backed it up" wording and the second button, even when the
        // database path is missing.
        QTest::newRow("backup wins over the database line")
            << Issue{std::nullopt, backup, QStringLiteral("disk I/O error")}
            << QStringLiteral(
                   "The previous database could not be opened, so Vellumcraft backed it up and started "
                   "with a fresh library.\n\nError: disk I/O error\n\nBackup: ") +
                   backup
            << QStringList{QStringLiteral("OK"), QStringLiteral("Reveal Backup")};
    }
    void freshDatabaseAlertSaysWhatHappened()
    {
        QFETCH(Issue, issue);
        QFETCH(QString, informativeText);
        QFETCH(QStringList, buttons);
        const auto alert = LaunchAlert::freshDatabase(issue, QStringLiteral("Vellumcraft"));
        // QVERIFY leaves the function on failure, so the lines below dereference the result only
        // when it holds an alert.
        QVERIFY(alert);
        QCOMPARE(alert->style, LaunchAlert::Style::warning);
        QCOMPARE(alert->messageText, QStringLiteral("Vellumcraft opened a fresh database"));
        QCOMPARE(alert->informativeText, informativeText);
        QCOMPARE(alert->buttons(), buttons);
        // The folder is empty in the rows without a backup, the same rows that expect OK as the
        // sole button.
        QCOMPARE(alert->backupFolder, issue.backupDirectoryURL);
    }

    void theDisplayNameIsUsedThroughout()
    {
        // A name other than the one in the remaining tests shows up any place where the program's
        // name is fixed in the text instead of taken from the argument.
        const auto alert = LaunchAlert::freshDatabase(Issue{library, backup, QStringLiteral("x")},
                                                      QStringLiteral("Prompt Desk"));
        QCOMPARE(alert->messageText, QStringLiteral("Prompt Desk opened a fresh database"));
        QVERIFY(
            alert->informativeText.startsWith(QStringLiteral("The previous database could not be opened, so "
                                                             "Prompt Desk backed it up")));
    }

    void withoutAnyLibraryTheAlertCarriesTheError()
    {
        // noLibrary returns an alert directly, not an optional one: here there is always something
        // to tell.
        const LaunchAlert alert =
            LaunchAlert::noLibrary(Issue{library, std::nullopt, QStringLiteral("database or disk is full")},
                                   QStringLiteral("Vellumcraft"));
        QCOMPARE(alert.style, LaunchAlert::Style::critical);
        QCOMPARE(alert.messageText, QStringLiteral("Vellumcraft could not open a library"));
        // The text starts at the error, without the "previous database" sentence, since no
        // replacement library was opened.
        QCOMPARE(alert.informativeText,
                 QStringLiteral("Error: database or disk is full\n\nDatabase: ") + library);
        QCOMPARE(alert.buttons(), QStringList{QStringLiteral("OK")});
    }

    void aLockThatCannotBeTakenIsNotQuitSilently()
    {
        const QString failure =
            QStringLiteral("The lock file /home/ada/.local/share/Vellumcraft/Vellumcraft.lock could not be "
                           "taken: Permission denied.");
        // The failure text must come through unchanged, followed by a paragraph about the running
        // copy. The "lock" row of the next test expects the same wording from claimFailed, so a
        // change of wording touches both.
        const LaunchAlert alert = LaunchAlert::instanceLockFailed(failure, QStringLiteral("Vellumcraft"));
        QCOMPARE(alert.style, LaunchAlert::Style::critical);
        QCOMPARE(alert.messageText, QStringLiteral("Vellumcraft could not start"));
        QCOMPARE(alert.informativeText,
                 failure + QStringLiteral("\n\nNo running copy of Vellumcraft answered."));
    }

    void aFailedClaimSaysWhyByItsReason_data()
    {
        using Reason = SingleInstance::Claim::Reason;
        // The enum travels through the table as an int and is cast back in the test.
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("informative");
        const QString lock =
            QStringLiteral("The lock file /l/Vellumcraft.lock could not be taken: Permission denied.");
        QTest::newRow("lock") << int(Reason::lockFailed) << "Vellumcraft could not start"
                              << lock + QStringLiteral("\n\nNo running copy of Vellumcraft answered.");
        const QString silent =
            QStringLiteral("Another copy (process 41) holds the lock file /l/Vellumcraft.lock but "
                           "has not answered for 60 seconds.");
        QTest::newRow("silent holder")
            << int(Reason::holderSilent) << "Vellumcraft could not start"
            << silent + QStringLiteral("\n\nQuit that copy of Vellumcraft, or end its process, and start "
                                       "Vellumcraft again.");
        // The limit is 16 * 1024 = 16384 bytes, so a link of 20498 bytes is 4114 over. This reason
        // expects no advice after the failure.
        const QString tooLong =
            QStringLiteral("The link is 20498 bytes long; at most 16 KiB (16384 bytes) can be passed on.");
        QTest::newRow("link too long")
            << int(Reason::linkTooLong) << "Vellumcraft could not open the link" << tooLong;
    }
    void aFailedClaimSaysWhyByItsReason()
    {
        QFETCH(int, reason);
        QFETCH(QString, message);
        QFETCH(QString, informative);
        SingleInstance::Claim claim;
        claim.reason = SingleInstance::Claim::Reason(reason);
        // The failure is the expected text up to its first blank line: for "lock" that drops the
        // paragraph about the running copy, for "link too long" it keeps everything. A failure
        // sentence in the table must therefore hold no blank line itself.
        claim.failure = informative.section(QStringLiteral("\n\n"), 0, 0);
        const LaunchAlert alert = LaunchAlert::claimFailed(claim, QStringLiteral("Vellumcraft"));
        QCOMPARE(alert.style, LaunchAlert::Style::critical);
        QCOMPARE(alert.messageText, message);
        QCOMPARE(alert.informativeText, informative);
    }
};

// Runs with a QCoreApplication, so what these tests call has to work without a display or widgets.
QTEST_GUILESS_MAIN(tst_LaunchAlert)
#include "tst_LaunchAlert.moc"
