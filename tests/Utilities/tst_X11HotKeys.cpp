// Real key grabs on the test session's X server, pressed with xdotool (XTEST), held by the real
// keyboard helper, whose answers and restarts are timed on a clock the test moves.
#include "Utilities/AppLog.h"
#include "Utilities/GlobalHotKey.h"
#include "Utilities/HotKeyModifiers.h"
#include "Utilities/linux/KeyboardKeeperProcess.h"
#include "support/LogRecorder.h"
#include "support/ManualClock.h"
#include "support/ProcessState.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <csignal>
#include <cstdlib>

namespace {

const GlobalHotKey::Keys commandShiftSpace{49, QStringLiteral("space"), HotKeyModifiers::commandShift};
const GlobalHotKey::Keys optionControlSpace{49, QStringLiteral("space"), HotKeyModifiers::optionControl};
// Not Ctrl+Alt+F5: the server's keymap turns that into a switch of virtual terminal.
const GlobalHotKey::Keys commandShiftF5{96, QString(), HotKeyModifiers::commandShift};
const GlobalHotKey::Keys commandK{40, QStringLiteral("k"), HotKeyModifiers::command};

void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // The event loop runs meanwhile, as it does in the application: a press is answered while the
    // helper still holds the keys for it, not dropped as one the application answered too late.
    QTRY_VERIFY2_WITH_TIMEOUT(process.state() == QProcess::NotRunning, "xdotool did not finish", 10000);
    QCOMPARE(process.exitCode(), 0);
}

void press(const QString &keys)
{
    xdotool({QStringLiteral("key"), keys});
}

KeyboardKeeperProcess &keeper()
{
    return *KeyboardKeeperProcess::current();
}

// Waits until the helper answered every request: keys pressed next meet the grabs asked for last.
void settle()
{
    QTRY_COMPARE(keeper().unanswered(), 0);
}

// Another X client: a connection of its own, as another program would have.
class OtherClient {
public:
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_connection); }

    quint8 keycode(quint32 keysym)
    {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const quint8 code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return code;
    }

    bool grab(quint8 keycode, quint16 modifiers)
    {
        xcb_generic_error_t *error =
            xcb_request_check(m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode,
                                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

    void ungrab(quint8 keycode, quint16 modifiers)
    {
        // A checked request waits for the server's answer, so the key is free before our own
        // client asks for it; a plain flush could let that request overtake this one.
        std::free(xcb_request_check(m_connection,
                                    xcb_ungrab_key_checked(m_connection, keycode, m_root, modifiers)));
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};

} // namespace

class tst_X11HotKeys : public QObject {
    Q_OBJECT

    ManualClock m_clock;
    std::unique_ptr<GlobalHotKey> m_registry;
    int m_commandBar = 0;
    int m_sidebar = 0;

    // Presses the command-bar keys and waits for them: every earlier press has been handled then.
    void sentinel()
    {
        const int before = m_commandBar;
        press(QStringLiteral("ctrl+shift+space"));
        QTRY_COMPARE(m_commandBar, before + 1);
    }

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void init()
    {
        m_commandBar = m_sidebar = 0;
        m_registry = std::make_unique<GlobalHotKey>(
            HotKeyGrabBackend::createForSession(QStringLiteral(VC_KEYBOARD_KEEPER), m_clock));
        m_registry->registerHotKey(1, commandShiftSpace, [this] { ++m_commandBar; });
        m_registry->registerHotKey(2, optionControlSpace, [this] { ++m_sidebar; });
        // Asked, not waited for: the helper answers later.
        QVERIFY(m_registry->isWaiting(1));
        QTRY_VERIFY(m_registry->isRegistered(1));
        QTRY_VERIFY(m_registry->isRegistered(2));
    }

    void cleanup() { m_registry.reset(); }

    void defaultShortcutsFireFromAnywhere()
    {
        press(QStringLiteral("ctrl+shift+space"));
        QTRY_COMPARE(m_commandBar, 1);
        press(QStringLiteral("super+alt+space"));
        QTRY_COMPARE(m_sidebar, 1);
        QCOMPARE(m_commandBar, 1);
    }

    void otherModifiersDoNotFire()
    {
        press(QStringLiteral("ctrl+space"));
        press(QStringLiteral("ctrl+alt+space"));
        press(QStringLiteral("space"));
        sentinel();
        QCOMPARE(m_commandBar, 1);
        QCOMPARE(m_sidebar, 0);
    }

    void locksDoNotStopTheKeys_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::newRow("NumLock") << QStringLiteral("Num_Lock");
        QTest::newRow("CapsLock") << QStringLiteral("Caps_Lock");
    }
    void locksDoNotStopTheKeys()
    {
        QFETCH(QString, lock);
        press(lock);
        press(QStringLiteral("ctrl+shift+space"));
        press(QStringLiteral("super+alt+space"));
        press(lock); // off again before checking, so a failure leaves no lock on
        QTRY_COMPARE(m_commandBar, 1);
        QTRY_COMPARE(m_sidebar, 1);
    }

    void heldKeysFireOnce()
    {
        xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+shift+space")});
        // Pressed again while down: the server sends these as it repeats a held key.
        for (int repeat = 0; repeat < 3; ++repeat)
            xdotool({QStringLiteral("keydown"), QStringLiteral("space")});
        xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+shift+space")});
        QTRY_COMPARE(m_commandBar, 1);
        // The next press reaches the hot key after every repeat: it counts once more, and only once.
        sentinel();
        QCOMPARE(m_commandBar, 2);
    }

    void aReplacedOrRemovedRegistrationNoLongerFires()
    {
        m_registry->registerHotKey(1, commandK, [this] { m_commandBar += 10; });
        settle();
        press(QStringLiteral("ctrl+shift+space"));
        press(QStringLiteral("ctrl+k"));
        QTRY_COMPARE(m_commandBar, 10);

        m_registry->unregisterHotKey(1);
        settle();
        press(QStringLiteral("ctrl+k"));
        press(QStringLiteral("super+alt+space"));
        QTRY_COMPARE(m_sidebar, 1);
        QCOMPARE(m_commandBar, 10);
    }

    void aCombinationHeldByAnotherProgramIsRefusedWhole()
    {
        OtherClient other;
        const quint8 f5 = other.keycode(0xffc2);
        QVERIFY(f5 != 0);
        const quint16 ctrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
        // The other program holds only the NumLock variant; the plain one would be free.
        QVERIFY(other.grab(f5, ctrlShift | XCB_MOD_MASK_2));

        LogRecorder log;
        int runs = 0;
        m_registry->registerHotKey(3, commandShiftF5, [&runs] { ++runs; });
        QTRY_VERIFY(!m_registry->isWaiting(3));
        QVERIFY(!m_registry->isRegistered(3));
        const QStringList errors = log.messages(AppLog::shell(), AppLog::Level::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.at(0).contains(QStringLiteral("Another program already uses this key combination.")));

        // Nothing of the refused combination was kept: the plain variant does not fire either.
        press(QStringLiteral("ctrl+shift+F5"));
        sentinel();
        QCOMPARE(runs, 0);

        // Once the other program lets go, registering again takes it.
        other.ungrab(f5, ctrlShift | XCB_MOD_MASK_2);
        m_registry->registerHotKey(3, commandShiftF5, [&runs] { ++runs; });
        QTRY_VERIFY(m_registry->isRegistered(3));
        press(QStringLiteral("ctrl+shift+F5"));
        QTRY_COMPARE(runs, 1);
    }

    void suspendedKeysReachOtherPrograms()
    {
        m_registry->suspend();
        settle();
        OtherClient other;
        const quint8 space = other.keycode(0x20);
        // While suspended, another client (the recorder's window, say) can take the combination.
        QVERIFY(other.grab(space, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
        other.ungrab(space, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
        m_registry->resume();
        QVERIFY(m_registry->isRegistered(1));
        settle();
        sentinel();
    }

    // The helper stops (a debugger, a stopped job) with requests on their way. None waits on the GUI
    // thread: a grab not answered within the limit is given up and said to have failed; once the
    // helper goes on, that grab's late "grabbed" is let go again, every later answer reaches the
    // request it answers, and the grab given up is asked for again.
    void lateAnswersReachTheirOwnRequests()
    {
        const auto helper = pid_t(keeper().processId());
        ::kill(helper, SIGSTOP);
        QTRY_COMPARE(processState(helper), 'T');
        LogRecorder log;
        int runs = 0;
        m_registry->registerHotKey(3, commandShiftF5, [&runs] { ++runs; });
        QVERIFY(m_registry->isWaiting(3));
        m_clock.advance(KeyboardKeeperProcess::answerLimitMs - 1);
        QVERIFY(m_registry->isWaiting(3));
        m_clock.advance(1);
        QVERIFY(!m_registry->isWaiting(3));
        QVERIFY(!m_registry->isRegistered(3));
        const QStringList errors = log.messages(AppLog::shell(), AppLog::Level::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.at(0).contains(QStringLiteral("The keyboard helper does not answer.")));
        // Asked while it is still stopped: the sidebar's id moves to Ctrl+K.
        m_registry->registerHotKey(2, commandK, [this] { m_sidebar += 10; });

        QVERIFY(m_registry->isUnanswered(3));

        ::kill(helper, SIGCONT);
        QTRY_VERIFY(m_registry->isRegistered(3));
        settle();
        QVERIFY(m_registry->isRegistered(2));
        QVERIFY(!m_registry->isUnanswered(3));
        // Held once: another program cannot take it, and its press runs once.
        OtherClient other;
        const quint8 f5 = other.keycode(0xffc2);
        QVERIFY(!other.grab(f5, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
        press(QStringLiteral("ctrl+k"));
        QTRY_COMPARE(m_sidebar, 10);
        press(QStringLiteral("ctrl+shift+F5"));
        sentinel();
        QCOMPARE(runs, 1);
        QCOMPARE(log.messages(AppLog::shell(), AppLog::Level::Error).size(), 1);
    }

    // kill -9 of the helper: another is started and holds the keys again. A fourth end within a
    // minute turns the hot keys off, saying why; ends spread over minutes never do.
    void aHelperThatEndsIsStartedAgain_data()
    {
        QTest::addColumn<qint64>("apartMs");
        QTest::addColumn<bool>("off");
        QTest::newRow("four ends within a minute") << qint64(1000) << true;
        QTest::newRow("one end every half minute") << qint64(30'000) << false;
    }
    void aHelperThatEndsIsStartedAgain()
    {
        QFETCH(qint64, apartMs);
        QFETCH(bool, off);
        LogRecorder log;
        for (int end = 1; end <= KeyboardKeeperProcess::maxRestarts + 1; ++end) {
            const qint64 ended = keeper().processId();
            ::kill(pid_t(ended), SIGKILL);
            if (off && end > KeyboardKeeperProcess::maxRestarts)
                break;
            QTRY_VERIFY(keeper().processId() != 0 && keeper().processId() != ended);
            settle();
            QVERIFY(m_registry->isRegistered(1));
            QVERIFY(m_registry->isRegistered(2));
            sentinel();
            press(QStringLiteral("super+alt+space"));
            QTRY_COMPARE(m_sidebar, end);
            m_clock.advance(apartMs);
        }
        if (!off) {
            QVERIFY(m_registry->isAvailable());
            return;
        }
        QTRY_VERIFY(!m_registry->isAvailable());
        QCOMPARE(m_registry->offReason(),
                 QStringLiteral("the keyboard helper ended 4 times within a minute."));
        QVERIFY(!m_registry->isRegistered(1));
        QVERIFY(!m_registry->isRegistered(2));
        QVERIFY(!KeyboardKeeperProcess::current());
        const QStringList errors = log.messages(AppLog::shell(), AppLog::Level::Error);
        QVERIFY(errors.last().startsWith(QStringLiteral("Global hot keys are off")));
    }
};

QTEST_MAIN(tst_X11HotKeys)
#include "tst_X11HotKeys.moc"
