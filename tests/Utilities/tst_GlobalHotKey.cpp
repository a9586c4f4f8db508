/*
 * Checks how GlobalHotKey turns stored key codes and modifier masks into desktop combinations,
 * asks a backend to hold them, and runs an id's action when its combination is pressed. The window
 * system is replaced by a fake backend: tests set what it refuses or answers late, call press() or
 * loseGrabs(), and compare what it holds with what the registry reports through isRegistered(),
 * isWaiting(), its signals and the error log. Each test builds its own Fixture, so no registration
 * carries over. Spies and log recorders count only from where they are created, so their place
 * among the calls matters.
 */
#include "Utilities/AppLog.h"
#include "Utilities/GlobalHotKey.h"
#include "support/FakeHotKeyGrabBackend.h"
#include "support/LogRecorder.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Stored form first, expected desktop form below: 256 alone becomes Ctrl, 768 (256 + 512) becomes
// Ctrl+Shift, and 6144 becomes Alt+Super. The tests pair the two groups, so a change to one needs
// the matching change in the other.
const GlobalHotKey::Keys commandShiftSpace{49, QStringLiteral("space"), 768};
const GlobalHotKey::Keys optionControlSpace{49, QStringLiteral("space"), 6144};
const GlobalHotKey::Keys commandK{40, QStringLiteral("k"), 256};
const HotKeyCombination ctrlShiftSpace{0x20, Qt::ControlModifier | Qt::ShiftModifier};
const HotKeyCombination altSuperSpace{0x20, Qt::AltModifier | Qt::MetaModifier};
const HotKeyCombination ctrlK{'k', Qt::ControlModifier};

// A registry over a fake backend that the test keeps a handle on.
struct Fixture {
    // Points at the object handed to the registry, so it must not be used once the registry has
    // let go of its backend. It is declared first because members are initialised in declaration
    // order: the pointer has to be read before the unique_ptr is moved from.
    FakeHotKeyGrabBackend *backend;
    GlobalHotKey registry;

    // Delegates so that the new backend becomes a named parameter, which the private constructor
    // can first read and then move from.
    explicit Fixture(bool available = true) : Fixture(std::make_unique<FakeHotKeyGrabBackend>(available)) {}

private:
    explicit Fixture(std::unique_ptr<FakeHotKeyGrabBackend> owned)
        : backend(owned.get()), registry(std::move(owned))
    {
    }
};

// Keeps only error messages of the shell category, so other logging does not disturb the counts.
QStringList shellErrors(const LogRecorder &log)
{
    return log.messages(AppLog::shell(), AppLog::Level::Error);
}

} // namespace

class tst_GlobalHotKey : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storedShortcutsBecomeDesktopCombinations()
    {
        Fixture f;
        f.registry.registerHotKey(1, commandShiftSpace, [] {});
        f.registry.registerHotKey(2, optionControlSpace, [] {});
        // The backend files its grabs under the same ids, so held is looked up with the number
        // given to registerHotKey().
        QCOMPARE(f.backend->held.value(1), ctrlShiftSpace);
        QCOMPARE(f.backend->held.value(2), altSuperSpace);
        QVERIFY(f.registry.isRegistered(1));
        QVERIFY(f.registry.isRegistered(2));
    }

    void actionRunsOneTurnAfterThePress()
    {
        Fixture f;
        int runs = 0;
        f.registry.registerHotKey(1, commandShiftSpace, [&runs] { ++runs; });
        // press() tells whether the combination is held; the action must still be pending when it
        // returns.
        QVERIFY(f.backend->press(ctrlShiftSpace));
        QCOMPARE(runs, 0); // never inside the window system's event handling
        QTRY_COMPARE(runs, 1);
        // A second queued run would be delivered here, so the unchanged count shows that one press
        // runs the action once.
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    void registeringAnIdAgainReplacesItsKeysAndAction()
    {
        Fixture f;
        QStringList ran;
        f.registry.registerHotKey(1, commandShiftSpace, [&ran] { ran << QStringLiteral("first"); });
        f.registry.registerHotKey(1, commandK, [&ran] { ran << QStringLiteral("second"); });
        // One grab left means the first combination was let go, not just joined by the second.
        QCOMPARE(f.backend->held.size(), 1);
        QVERIFY(!f.backend->press(ctrlShiftSpace));
        QVERIFY(f.backend->press(ctrlK));
        QTRY_COMPARE(ran, QStringList{QStringLiteral("second")});
    }

    void registeringWithoutAnIdUsesIdOne()
    {
        Fixture f;
        f.registry.registerHotKey(commandK, [] {});
        QVERIFY(f.registry.isRegistered(GlobalHotKey::defaultID));
        QCOMPARE(f.backend->held.value(1), ctrlK);
    }

    void unregisteringRemovesKeysAndAction()
    {
        Fixture f;
        int runs = 0;
        f.registry.registerHotKey(1, commandShiftSpace, [&runs] { ++runs; });
        f.registry.registerHotKey(2, optionControlSpace, [&runs] { ++runs; });
        // Created after both registrations, so it counts only what the unregister calls report.
        QSignalSpy changes(&f.registry, &GlobalHotKey::registrationChanged);

        f.registry.unregisterHotKey(7); // never registered: nothing changes
        QCOMPARE(f.backend->held.size(), 2);
        QCOMPARE(changes.size(), 0);

        f.registry.unregisterHotKey(1);
        QVERIFY(!f.registry.isRegistered(1));
        QVERIFY(f.registry.isRegistered(2));
        // Calling by id goes past the backend, so this shows that the action is gone and not only
        // the grab.
        f.registry.invokeCallback(1);
        QCOMPARE(runs, 0);
        QCOMPARE(changes.size(), 1);
        // The signal carries the id first and the new state second.
        QCOMPARE(changes.at(0).at(0).toUInt(), 1u);
        QCOMPARE(changes.at(0).at(1).toBool(), false);
    }

    void afterUnregisterAllNothingRunsAndRegisteringWorksAgain()
    {
        Fixture f;
        int runs = 0;
        f.registry.registerHotKey(1, commandShiftSpace, [&runs] { ++runs; });
        f.registry.registerHotKey(2, optionControlSpace, [&runs] { ++runs; });
        f.registry.unregisterAll();
        QVERIFY(f.backend->held.isEmpty());
        QVERIFY(!f.backend->press(ctrlShiftSpace));
        f.registry.invokeCallback(1);
        f.registry.invokeCallback(2);
        QCOMPARE(runs, 0);

        // The same id and keys as before, so anything left over from the cleared entry would show.
        // runs is still 0, and one press must bring it to exactly 1.
        f.registry.registerHotKey(1, commandShiftSpace, [&runs] { ++runs; });
        QVERIFY(f.backend->press(ctrlShiftSpace));
        QTRY_COMPARE(runs, 1);
    }

    void refusedCombinationIsReportedAndLoggedOncePerRegistration()
    {
        Fixture f;
        f.backend->refused.append(ctrlShiftSpace);
        LogRecorder log;
        int runs = 0;
        QSignalSpy changes(&f.registry, &GlobalHotKey::registrationChanged);

        f.registry.registerHotKey(1, commandShiftSpace, [&runs] { ++runs; });
        QVERIFY(!f.registry.isRegistered(1));
        // The id was unregistered before and still is, so there is no change to announce; the
        // failure shows only in the log.
        QCOMPARE(changes.size(), 0);
        QCOMPARE(shellErrors(log).size(), 1);
        QVERIFY(shellErrors(log).at(0).contains(QStringLiteral("Global hot key 1 was not registered")));
        QVERIFY(shellErrors(log).at(0).contains(QStringLiteral("Another program already uses it.")));
        // The action stays for the next attempt; invoking it by id still works.
        f.registry.invokeCallback(1);
        // invokeCallback() runs the action before it returns, unlike a press, so no turn of the
        // event loop is needed.
        QCOMPARE(runs, 1);

        // The next registration of the id tries again, and logs again only when refused again.
        f.registry.registerHotKey(1, commandShiftSpace, [&runs] { ++runs; });
        // One line for each refused attempt: 1 after the first, 2 now, and still 2 once the third
        // attempt succeeds.
        QCOMPARE(shellErrors(log).size(), 2);
        f.backend->refused.clear();
        f.registry.registerHotKey(1, commandShiftSpace, [&runs] { ++runs; });
        QVERIFY(f.registry.isRegistered(1));
        QCOMPARE(shellErrors(log).size(), 2);
        // Three registrations but one signal: only the last one altered the state, from
        // unregistered to registered.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(1).toBool(), true);
    }

    void losingAHeldCombinationToARefusalIsReported()
    {
        Fixture f;
        QSignalSpy changes(&f.registry, &GlobalHotKey::registrationChanged);
        f.registry.registerHotKey(1, commandShiftSpace, [] {});
        // Refused only now, so the first combination is already held when the second is asked for.
        f.backend->refused.append(ctrlK);
        f.registry.registerHotKey(1, commandK, [] {});
        QVERIFY(!f.registry.isRegistered(1));
        QVERIFY(f.backend->held.isEmpty()); // the old combination is not kept either
        // True for Ctrl+Shift+Space, then false when Ctrl+K is refused; index 1 of the spy is that
        // loss.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(1).at(1).toBool(), false);
    }

    void withoutGlobalGrabsTheSessionIsLoggedOnce()
    {
        Fixture f(false);
        LogRecorder log;
        QVERIFY(!f.registry.isAvailable());
        QVERIFY(Fixture().registry.isAvailable());
        f.registry.registerHotKey(1, commandShiftSpace, [] {});
        f.registry.registerHotKey(2, optionControlSpace, [] {});
        f.registry.registerHotKey(1, commandK, [] {});
        QVERIFY(!f.registry.isRegistered(1));
        QVERIFY(!f.registry.isRegistered(2));
        // The backend is not even asked, and three registrations over two ids still leave a single
        // message, since it concerns the session and not one key.
        QVERIFY(f.backend->attempts.isEmpty());
        QCOMPARE(shellErrors(log),
                 QStringList{QStringLiteral(
                     "Global hot keys are unavailable in this session; they need an X11 session.")});
    }

    void keyWithoutKeysymIsNotRegistered()
    {
        Fixture f;
        LogRecorder log;
        // Code 200 with the two-letter name gives no keysym, so registration stops before the
        // backend is asked.
        f.registry.registerHotKey(1, {200, QStringLiteral("ab"), 256}, [] {});
        QVERIFY(!f.registry.isRegistered(1));
        QVERIFY(f.backend->attempts.isEmpty());
        QCOMPARE(shellErrors(log).size(), 1);
        QVERIFY(shellErrors(log).at(0).contains(QStringLiteral("no key is known for key code 200")));
    }

    void anActionMayReplaceItsOwnRegistration()
    {
        Fixture f;
        int runs = 0;
        // Replaces the entry whose action is still running. The new action has to wait for the
        // next call: runs is 1 after the first and 1 + 10 = 11 after the second.
        f.registry.registerHotKey(1, commandShiftSpace, [&] {
            ++runs;
            f.registry.registerHotKey(1, commandK, [&runs] { runs += 10; });
        });
        f.registry.invokeCallback(1);
        QCOMPARE(runs, 1);
        f.registry.invokeCallback(1);
        QCOMPARE(runs, 11);
    }

    void suspendLetsGoOfTheKeysAndResumeTakesThemAgain()
    {
        Fixture f;
        int runs = 0;
        f.registry.registerHotKey(1, commandShiftSpace, [&runs] { ++runs; });
        f.registry.registerHotKey(2, optionControlSpace, [&runs] { ++runs; });
        QSignalSpy changes(&f.registry, &GlobalHotKey::registrationChanged);
        // Announced once per switch; on resume only after the keys were taken again.
        QList<QPair<bool, qsizetype>> suspensions;
        // Notes how many grabs are held at the moment of the signal, so the pairs check the order
        // too: {true, 0} means the keys were already gone, {false, 2} that both were back.
        connect(&f.registry, &GlobalHotKey::suspendedChanged, this, [&](bool suspended) {
            suspensions.append({suspended, f.backend->held.size()});
        });

        f.registry.suspend();
        // The second call finds the registry suspended already and must announce nothing.
        f.registry.suspend();
        // The outer parentheses keep the macro from splitting its argument at the commas of the
        // template and the list.
        QCOMPARE(suspensions, (QList<QPair<bool, qsizetype>>{{true, 0}}));
        QVERIFY(f.registry.isSuspended());
        QVERIFY(f.backend->held.isEmpty());
        // The shortcuts tab keeps showing them as registered while the recorder has the keys.
        QVERIFY(f.registry.isRegistered(1));
        QCOMPARE(changes.size(), 0);

        // A new combination recorded meanwhile is taken on resume.
        f.registry.registerHotKey(1, commandK, [&runs] { runs += 10; });
        QVERIFY(f.backend->held.isEmpty());

        f.registry.resume();
        f.registry.resume();
        QCOMPARE(suspensions, (QList<QPair<bool, qsizetype>>{{true, 0}, {false, 2}}));
        QCOMPARE(f.backend->held.value(1), ctrlK);
        QCOMPARE(f.backend->held.value(2), altSuperSpace);
        QVERIFY(f.registry.isRegistered(1));
        QVERIFY(f.backend->press(ctrlK));
        // 10 and not 1: the action recorded during the suspension ran, and the one it replaced did
        // not.
        QTRY_COMPARE(runs, 10);
    }

    void pressWhileSuspendedRunsNothing()
    {
        Fixture f;
        int runs = 0;
        f.registry.registerHotKey(1, commandShiftSpace, [&runs] { ++runs; });
        f.registry.suspend();
        // A press already on its way when the keys were let go.
        Q_EMIT f.backend->pressed(1);
        // An action queued by the press would run here, so the zero below is not just a matter of
        // timing.
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
    }

    void resumeReportsACombinationTakenMeanwhile()
    {
        Fixture f;
        LogRecorder log;
        f.registry.registerHotKey(1, commandShiftSpace, [] {});
        f.registry.suspend();
        // Added after the first registration succeeded, so only the attempt made by resume() meets
        // the refusal.
        f.backend->refused.append(ctrlShiftSpace);
        QSignalSpy changes(&f.registry, &GlobalHotKey::registrationChanged);
        f.registry.resume();
        QVERIFY(!f.registry.isRegistered(1));
        // The id counted as registered all through the suspension, hence exactly one signal, for
        // the loss.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(shellErrors(log).size(), 1);
    }

    // Answers come later and in order; only the answer to the request asked last for an id counts.
    void onlyTheLatestAnswerForAnIdCounts()
    {
        Fixture f;
        // From here requests stay open until answerAll(), which leaves time to replace one and
        // remove another.
        f.backend->answersLater = true;
        f.backend->refused.append(ctrlShiftSpace);
        LogRecorder log;
        QSignalSpy changes(&f.registry, &GlobalHotKey::registrationChanged);
        f.registry.registerHotKey(1, commandShiftSpace, [] {});
        QVERIFY(f.registry.isWaiting(1));
        f.registry.registerHotKey(1, commandK, [] {});
        f.registry.registerHotKey(2, optionControlSpace, [] {});
        f.registry.unregisterHotKey(2);
        QVERIFY(f.registry.isWaiting(1));
        QVERIFY(!f.registry.isRegistered(1));
        QCOMPARE(changes.size(), 0);

        f.backend->answerAll();
        // The refusal answered the replaced request; id 2 was removed before its answer came.
        QVERIFY(!f.registry.isWaiting(1));
        QVERIFY(f.registry.isRegistered(1));
        QVERIFY(!f.registry.isRegistered(2));
        // Only the second request for id 1 counts, giving one change to registered. The refusal of
        // the first neither signals nor logs, because that combination is no longer wanted.
        QCOMPARE(changes.size(), 1);
        QVERIFY(shellErrors(log).isEmpty());
    }

    // The helper holding the keys ended: a new one takes them again, and they count as registered
    // meanwhile; when none can be started the keys are off, and say why.
    void lostGrabsAreTakenAgainUntilTheyGoOff()
    {
        Fixture f;
        f.registry.registerHotKey(1, commandShiftSpace, [] {});
        f.registry.registerHotKey(2, optionControlSpace, [] {});
        QSignalSpy changes(&f.registry, &GlobalHotKey::registrationChanged);
        QSignalSpy availability(&f.registry, &GlobalHotKey::availabilityChanged);
        f.backend->answersLater = true;
        // Without a reason the loss is temporary: both ids go back to waiting but still count as
        // registered, so no change is signalled when the answers arrive.
        f.backend->loseGrabs();
        QVERIFY(f.registry.isWaiting(1) && f.registry.isWaiting(2));
        QVERIFY(f.registry.isRegistered(1) && f.registry.isRegistered(2));
        f.backend->answerAll();
        QCOMPARE(f.backend->held.value(1), ctrlShiftSpace);
        QCOMPARE(f.backend->held.value(2), altSuperSpace);
        QCOMPARE(changes.size(), 0);

        // Recorded from here on, so only the final loss is checked for messages.
        LogRecorder log;
        f.backend->answersLater = false;
        // With a reason the loss is final: the text becomes offReason(), and both ids lose their
        // registration, one signal each.
        f.backend->loseGrabs(QStringLiteral("the keyboard helper ended 4 times within a minute."));
        QVERIFY(!f.registry.isAvailable());
        QCOMPARE(f.registry.offReason(),
                 QStringLiteral("the keyboard helper ended 4 times within a minute."));
        QVERIFY(!f.registry.isRegistered(1) && !f.registry.isRegistered(2));
        QCOMPARE(changes.size(), 2);
        // Counted over both losses, since the spy was made before the first.
        QCOMPARE(availability.size(), 2);
        // Whoever turned them off said so; the registry does not blame the session.
        QVERIFY(shellErrors(log).isEmpty());
    }

    void destroyingTheRegistryLetsGoOfEveryGrab()
    {
        // Lives outside the inner block because the backend writes to it while the fixture is
        // being destroyed.
        QList<quint32> released;
        {
            Fixture f;
            f.backend->releases = &released;
            f.registry.registerHotKey(1, commandShiftSpace, [] {});
            f.registry.registerHotKey(2, optionControlSpace, [] {});
        }
        // The order of release is left open; only the set of ids counts.
        std::sort(released.begin(), released.end());
        QCOMPARE(released, (QList<quint32>{1, 2}));
    }
};

// No GUI application is needed: the fake backend works without a display, and the core event loop
// is enough to deliver queued actions.
QTEST_GUILESS_MAIN(tst_GlobalHotKey)
#include "tst_GlobalHotKey.moc"
