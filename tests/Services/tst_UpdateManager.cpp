/*
 * Checks how an update manager passes its updater's flag to observers and its updater's errors to
 * a presenter. makeManager gives the manager a factory, which receives the manager's driver and
 * returns a fake updater that the test reaches through `m_fake`. A test makes the fake report a
 * flag or an error, runs the event loop, because the manager hands both on a turn later, and then
 * reads a signal spy, the recording presenter or the log. Two cases report from a worker thread
 * and expect the result on the test's own thread.
 */
#include "Services/Updates/UnconfiguredUpdater.h"
#include "Services/Updates/UpdateErrorPresenter.h"
#include "Services/Updates/UpdateManager.h"
#include "Services/Updates/Updater.h"
#include "support/LogRecorder.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// An updater whose flag, start result and errors the test sets by hand.
class FakeUpdater final : public Updater {
    Q_OBJECT

public:
    // Keeps a reference to the driver, which has to outlive the updater. The initial flag is set
    // without a signal, so the manager must ask for it.
    FakeUpdater(UpdateUserDriver &driver, bool canCheck) : m_driver(driver), m_canCheck(canCheck) {}

    // Read by start(), which the manager calls while it is being constructed, so it has to be set
    // inside the factory.
    std::optional<UpdateError> startFailure;
    int starts = 0;
    int checks = 0;

    Expected<void, UpdateError> start() override
    {
        // Counted before the failure is looked at, so a failed start counts too.
        ++starts;
        if (startFailure)
            return unexpected(*startFailure);
        return {};
    }
    bool canCheckForUpdates() const override { return m_canCheck; }
    void checkForUpdates() override { ++checks; }

    // Reports the flag, also when it did not change (an observer may hear a value twice).
    void report(bool canCheck)
    {
        // Stored before the signal goes out, so a slot that asks canCheckForUpdates() gets the new
        // value.
        m_canCheck = canCheck;
        Q_EMIT canCheckForUpdatesChanged(canCheck);
    }
    // Calls the driver on the caller's thread. The acknowledgement is the callback the updater
    // waits for until the user has closed the error.
    void fail(const UpdateError &error, std::function<void()> acknowledgement)
    {
        m_driver.showUpdaterError(error, std::move(acknowledgement));
    }

private:
    UpdateUserDriver &m_driver;
    bool m_canCheck;
};

// Records what would be shown and lets the test play the user who closes it.
class RecordingPresenter final : public UpdateErrorPresenter {
public:
    // `dismissed` is kept uncalled so the test picks the moment of closing, and `thread` is the
    // one present() ran on.
    struct Shown {
        UpdateError error;
        std::function<void()> dismissed;
        QThread *thread;
    };
    QList<Shown> shown;

    void present(const UpdateError &error, std::function<void()> dismissed) override
    {
        // Returns at once, without a nested event loop as a real message box might run.
        shown.append({error, std::move(dismissed), QThread::currentThread()});
    }
};

// The fixed description and reason let a test tell an error passed through unchanged from one that
// was replaced.
UpdateError updaterError(int code, QString domain = Updater::errorDomain())
{
    UpdateError error;
    error.domain = std::move(domain);
    error.code = code;
    error.description = QStringLiteral("The feed answered 503");
    error.failureReason = QStringLiteral("Server error");
    return error;
}

} // namespace

class tst_UpdateManager : public QObject {
    Q_OBJECT

private:
    // Shared by the managers of all test functions, which hold it by reference; init() empties it
    // between them.
    RecordingPresenter m_presenter;
    // Belongs to the manager made last and is gone with it, so it may be used only while that
    // manager lives.
    FakeUpdater *m_fake = nullptr;

    // The factory captures the arguments by reference, so it has to be called before this function
    // returns. The manager does so in its constructor, and `m_fake` is therefore set when
    // makeManager returns.
    std::unique_ptr<UpdateManager> makeManager(bool initialCanCheck,
                                               std::optional<UpdateError> startFailure = {})
    {
        return std::make_unique<UpdateManager>(m_presenter, [&](UpdateUserDriver &driver) {
            auto updater = std::make_unique<FakeUpdater>(driver, initialCanCheck);
            updater->startFailure = startFailure;
            m_fake = updater.get();
            return updater;
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Reversed and joined with the application name, this domain gives the
        // "app.vellumcraft.Vellumcraft" that replaced errors carry below.
        QCoreApplication::setOrganizationDomain(QStringLiteral("vellumcraft.app"));
        QCoreApplication::setApplicationName(QStringLiteral("Vellumcraft"));
    }

    // Runs before each data row as well, so the rows of one test start with an empty list.
    void init() { m_presenter.shown.clear(); }

    // 1001 and 1003 lie between replaced codes and stay, so the codes are picked one by one and
    // not as a range. The last two rows use replaced codes under other domains, so the domain has
    // to match too.
    void friendlyUpdateError_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("replaced");
        const QString updater = Updater::errorDomain();
        QTest::newRow("1000") << updater << 1000 << true;
        QTest::newRow("1002") << updater << 1002 << true;
        QTest::newRow("1004") << updater << 1004 << true;
        QTest::newRow("1001 stays") << updater << 1001 << false;
        QTest::newRow("1003 stays") << updater << 1003 << false;
        QTest::newRow("not configured stays") << updater << int(Updater::notConfigured) << false;
        QTest::newRow("other domain 1002 stays") << "NSURLErrorDomain" << 1002 << false;
        QTest::newRow("own domain 1000 stays") << "app.vellumcraft.Vellumcraft" << 1000 << false;
    }
    void friendlyUpdateError()
    {
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(bool, replaced);
        const UpdateError original = updaterError(code, domain);
        const UpdateError shown = UpdateManager::friendlyUpdateError(original);
        // The code is kept in both cases; a replacement changes the domain and the texts.
        QCOMPARE(shown.code, code);
        if (!replaced) {
            QCOMPARE(shown.domain, original.domain);
            QCOMPARE(shown.description, original.description);
            QCOMPARE(shown.failureReason, original.failureReason);
            QVERIFY(!shown.underlying);
            return;
        }
        QCOMPARE(shown.domain, QStringLiteral("app.vellumcraft.Vellumcraft"));
        QCOMPARE(shown.description, QStringLiteral("Unable to Check for Updates"));
        QCOMPARE(shown.failureReason,
                 QString::fromUtf8("Vellumcraft\u2019s update service is temporarily unavailable."));
        QCOMPARE(shown.recoverySuggestion,
                 QStringLiteral("Please try again later. You can continue using Vellumcraft normally."));
        // The replaced error travels along as the underlying one, so its domain, code and text can
        // still be read.
        QVERIFY(shown.underlying);
        QCOMPARE(shown.underlying->domain, domain);
        QCOMPARE(shown.underlying->code, code);
        QCOMPARE(shown.underlying->description, original.description);
    }

    void canCheckFollowsTheUpdaterOneTurnLater()
    {
        auto manager = makeManager(true);
        // Attached after construction and still in time for the initial value, which is queued.
        QSignalSpy changes(manager.get(), &UpdateManager::canCheckForUpdatesChanged);
        QCOMPARE(m_fake->starts, 1);
        // The initial value arrives right after the start, not during it.
        QVERIFY(!manager->canCheckForUpdates());
        QCoreApplication::processEvents();
        QVERIFY(manager->canCheckForUpdates());
        QCOMPARE(changes.size(), 1);

        // The fake emits at once, but the manager keeps its old value until the event loop turns.
        m_fake->report(false);
        QVERIFY(manager->canCheckForUpdates());
        QCoreApplication::processEvents();
        QVERIFY(!manager->canCheckForUpdates());
        QCOMPARE(changes.size(), 2);

        // The same value again changes nothing observers can see.
        m_fake->report(false);
        // Two equal reports are delivered, yet the count of changes stays at 2, because the
        // manager compares before it signals.
        m_fake->report(false);
        QCoreApplication::processEvents();
        QCOMPARE(changes.size(), 2);

        // A report from another thread lands on the manager's thread.
        std::unique_ptr<QThread> reporter(QThread::create([this] { m_fake->report(true); }));
        reporter->start();
        // Waiting does not run this thread's event loop, so the report stays queued until
        // QTRY_VERIFY processes events.
        QVERIFY(reporter->wait(5000));
        QTRY_VERIFY(manager->canCheckForUpdates());
        QCOMPARE(changes.size(), 3);
        QCOMPARE(changes.last().first().toBool(), true);

        manager->checkForUpdates();
        QCOMPARE(m_fake->checks, 1);
    }

    void aFlagThatIsFalseFromTheStartNeverSignals()
    {
        // The manager's own flag begins as false, so the queued initial value is no change.
        auto manager = makeManager(false);
        QSignalSpy changes(manager.get(), &UpdateManager::canCheckForUpdatesChanged);
        QCoreApplication::processEvents();
        QVERIFY(!manager->canCheckForUpdates());
        QCOMPARE(changes.size(), 0);
    }

    void valuesLeftQueuedWhenTheManagerIsGoneAreDropped()
    {
        auto manager = makeManager(false);
        // Queued and not yet delivered when the manager is destroyed on the next line.
        m_fake->report(true);
        manager.reset();
        m_fake = nullptr;
        // A successor (often at the same address) hears only its own updater.
        auto successor = makeManager(false);
        // The successor's updater reports false, so a signal here could only come from the value
        // queued by the old one.
        QSignalSpy changes(successor.get(), &UpdateManager::canCheckForUpdatesChanged);
        QCoreApplication::processEvents();
        QVERIFY(!successor->canCheckForUpdates());
        QCOMPARE(changes.size(), 0);
    }

    void withoutAFeedOneInfoLineIsLoggedAndNothingShown()
    {
        LogRecorder log;
        // Without a factory argument the manager makes an UnconfiguredUpdater.
        UpdateManager manager(m_presenter);
        QSignalSpy changes(&manager, &UpdateManager::canCheckForUpdatesChanged);
        QVERIFY(qobject_cast<UnconfiguredUpdater *>(&manager.updater()));
        QCoreApplication::processEvents();

        // The normal state on this system: no error, and one line however many managers start.
        UpdateManager another(m_presenter);
        QCOMPARE(log.messages(AppLog::updates(), AppLog::Level::Default),
                 QStringList{QStringLiteral("Updates are not checked here: No update feed configured.")});
        // Counts entries of every level, so no error may stand beside the info line.
        QCOMPARE(log.entries().size(), 1);
        QVERIFY(m_presenter.shown.isEmpty());
        QVERIFY(!manager.canCheckForUpdates());
        QCOMPARE(changes.size(), 0);
        // Asking for a check without a feed does nothing the user would see, and the flag stays
        // false.
        manager.checkForUpdates();
        QVERIFY(!manager.canCheckForUpdates());
    }

    // A failed start is written to the log and not presented, and the updater's flag is taken over
    // as after a good start.
    void aStartThatFailsIsLoggedButTheFlagStillFollows()
    {
        LogRecorder log;
        auto manager = makeManager(true, updaterError(Updater::serviceUnreachable));
        QCOMPARE(log.messages(AppLog::updates(), AppLog::Level::Error),
                 QStringList{QStringLiteral("Failed to start updater: The feed answered 503")});
        QCoreApplication::processEvents();
        QVERIFY(manager->canCheckForUpdates());
        QVERIFY(m_presenter.shown.isEmpty());

        // Drops the first manager's error, so the check below speaks of the second one alone.
        log.clear();
        auto started = makeManager(false);
        QVERIFY(log.messages(AppLog::updates(), AppLog::Level::Error).isEmpty());
    }

    // Both rows go through the same dismissal; they differ in whether friendlyUpdateError replaces
    // the text.
    void anErrorIsAcknowledgedOnlyAfterTheUserDismissedIt_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shownDescription");
        QTest::newRow("service outage is replaced")
            << Updater::errorDomain() << 1004 << "Unable to Check for Updates";
        QTest::newRow("other errors are shown as they are")
            << "NSURLErrorDomain" << 1002 << "The feed answered 503";
    }
    void anErrorIsAcknowledgedOnlyAfterTheUserDismissedIt()
    {
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(QString, shownDescription);
        auto manager = makeManager(true);
        int acknowledged = 0;
        m_fake->fail(updaterError(code, domain), [&] { ++acknowledged; });
        // Shown one turn later, on the GUI thread.
        QVERIFY(m_presenter.shown.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(m_presenter.shown.size(), 1);
        QCOMPARE(m_presenter.shown.first().error.description, shownDescription);
        QCOMPARE(m_presenter.shown.first().error.code, code);

        // Another turn shows that passing time does not count as an acknowledgement.
        QCoreApplication::processEvents();
        QCOMPARE(acknowledged, 0);
        // The acknowledgement runs inside this call, with no event loop turn between.
        m_presenter.shown.first().dismissed();
        QCOMPARE(acknowledged, 1);
        // A second dismissal (a box closed twice) is not passed on.
        m_presenter.shown.first().dismissed();
        QCOMPARE(acknowledged, 1);
    }

    void anErrorReportedOnAnotherThreadIsShownOnTheGuiThread()
    {
        auto manager = makeManager(false);
        // Stays null until the acknowledgement runs, and then tells on which thread it did.
        QThread *acknowledgedOn = nullptr;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            m_fake->fail(updaterError(Updater::serviceUnreadable),
                         [&] { acknowledgedOn = QThread::currentThread(); });
        }));
        worker->start();
        QVERIFY(worker->wait(5000));
        QTRY_COMPARE(m_presenter.shown.size(), 1);
        QCOMPARE(m_presenter.shown.first().thread, QThread::currentThread());
        QCOMPARE(m_presenter.shown.first().error.description, QStringLiteral("Unable to Check for Updates"));
        QVERIFY(!acknowledgedOn);
        m_presenter.shown.first().dismissed();
        // The acknowledgement runs where the user dismissed the error, not on the worker, which
        // has already ended.
        QCOMPARE(acknowledgedOn, QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(tst_UpdateManager)
#include "tst_UpdateManager.moc"
