// The keyboard helper on an X server of the test's own, without a window manager and under openbox,
// spoken to line by line as the application does. Keys are pressed through XTEST on the test's own
// connection, so that each is in the server before the next step. Stopping the helper between
// steps makes it read what came meanwhile, requests and key events, in one turn. Whatever the order,
// the keyboard is free for another client afterwards (a screen locker can lock), and the hot key
// still reports its next press.
#include "OtherXClient.h"
#include "OwnDisplay.h"
#include "support/ProcessState.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/uio.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace {

constexpr quint32 keysymK = 0x6b;
constexpr quint32 keysymControl = 0xffe3;
constexpr quint32 keysymEscape = 0xff1b;

// Presses and releases keys as a keyboard would, through the XTEST extension.
class FakeKeyboard {
public:
    FakeKeyboard() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~FakeKeyboard() { xcb_disconnect(m_connection); }
    FakeKeyboard(const FakeKeyboard &) = delete;
    FakeKeyboard &operator=(const FakeKeyboard &) = delete;

    quint8 keycode(quint32 keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
            m_connection,
            xcb_get_keyboard_mapping(m_connection, setup->min_keycode,
                                     quint8(setup->max_keycode - setup->min_keycode + 1)),
            nullptr);
        quint8 code = 0;
        if (mapping) {
            const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
            const int count = xcb_get_keyboard_mapping_keysyms_length(mapping);
            for (int i = 0; i < count && code == 0; i += mapping->keysyms_per_keycode) {
                if (keysyms[i] == keysym)
                    code = quint8(setup->min_keycode + i / mapping->keysyms_per_keycode);
            }
        }
        std::free(mapping);
        return code;
    }

    // Returns once the server took the event in: a frozen keyboard keeps it queued.
    void key(quint8 keycode, bool press)
    {
        static xcb_extension_t xtest = {"XTEST", 0};
        struct {
            quint8 major = 0, minor = 2; // FakeInput
            quint16 length = 0;
            quint8 type = 0, detail = 0;
            quint16 pad0 = 0;
            quint32 time = 0, root = 0;
            quint8 pad1[8] = {};
            qint16 rootX = 0, rootY = 0;
            quint8 pad2[7] = {};
            quint8 device = 0;
        } request;
        static_assert(sizeof request == 36);
        request.type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        request.detail = keycode;
        iovec parts[4] = {};
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof request;
        xcb_protocol_request_t protocol = {2, &xtest, 2, 1};
        xcb_send_request(m_connection, 0, parts + 2, &protocol);
        // A round trip: the server handles this client's requests in order.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t *m_connection;
};

// The helper, spoken to as the application speaks to it.
class Helper {
public:
    Helper()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VC_KEYBOARD_KEEPER), {});
        m_process.waitForStarted(10000);
    }
    ~Helper()
    {
        if (stopped())
            ::kill(pid_t(m_process.processId()), SIGCONT);
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;

    bool running() const { return m_process.state() == QProcess::Running; }

    // Sends `verb <number> <arguments>`; the number.
    quint64 ask(const QByteArray &verb, const QByteArray &arguments)
    {
        const quint64 number = m_next++;
        m_process.write(verb + ' ' + QByteArray::number(number) + ' ' + arguments + '\n');
        m_process.waitForBytesWritten(0);
        return number;
    }
    void tell(const QByteArray &line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(0);
    }

    // The first word of the answer to request `number`; empty when none came.
    QByteArray answer(quint64 number)
    {
        static const QList<QByteArray> answers{"grabbed", "nokey", "refused", "released", "held", "free"};
        for (;;) {
            for (qsizetype i = 0; i < m_lines.size(); ++i) {
                const QList<QByteArray> words = m_lines.at(i).split(' ');
                if (answers.contains(words.first()) && words.value(1).toULongLong() == number) {
                    m_lines.removeAt(i);
                    return words.first();
                }
            }
            if (!readMore())
                return {};
        }
    }

    // The number of the next press the helper reports; 0 when none came.
    quint64 press()
    {
        for (;;) {
            for (qsizetype i = 0; i < m_lines.size(); ++i) {
                const QList<QByteArray> words = m_lines.at(i).split(' ');
                if (words.first() == "pressed") {
                    m_lines.removeAt(i);
                    return words.value(3).toULongLong();
                }
            }
            if (!readMore())
                return 0;
        }
    }

    // Waits until the helper handled everything sent so far, and forgets what it said.
    void settle()
    {
        // Window 1 never waits for the keyboard: a request with no effect.
        answer(ask("unhold", "1"));
        m_lines.clear();
    }

    void stop()
    {
        ::kill(pid_t(m_process.processId()), SIGSTOP);
        QTRY_COMPARE(processState(m_process.processId()), 'T');
    }
    void go() { ::kill(pid_t(m_process.processId()), SIGCONT); }
    bool stopped() const { return processState(m_process.processId()) == 'T'; }

private:
    bool readMore()
    {
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(10000))
            return false;
        while (m_process.canReadLine())
            m_lines.append(m_process.readLine().trimmed());
        return true;
    }

    QProcess m_process;
    quint64 m_next = 1;
    QList<QByteArray> m_lines;
};

} // namespace

class tst_KeyboardKeeper : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    // Steps, one word each: grab, release, hold, unhold (requests for Ctrl+K and for a window that
    // waits for the keyboard), handled (the actions of the last press ran), down, up (Ctrl+K),
    // focus (the waiting window gets the focus), stop and go (the helper stops, and goes on reading
    // everything that came meanwhile in one turn). Ctrl+K is grabbed before the steps.
    void theKeyboardIsFreeWhateverTheOrder_data()
    {
        QTest::addColumn<QString>("steps");
        const QList<std::pair<const char *, const char *>> rows{
            {"a release read before the press it follows", "stop down release go up"},
            {"a release sent before the press", "stop release down go up"},
            {"a release after the press was reported", "down stop release go up"},
            {"a release while the key is down", "down release up"},
            {"a grab again read before the press", "stop down grab go up"},
            {"a release and a grab read before the press", "stop down release grab go up"},
            {"a hold read before the press it follows", "stop down hold go up"},
            {"a hold sent before the press", "stop hold down go up"},
            {"a hold, then the press", "hold down up"},
            {"a hold, the press and an unhold in one turn", "stop hold down unhold go up"},
            {"the press, then a hold and an unhold", "down stop hold unhold go up"},
            {"the press, a hold and the window's focus", "down hold focus up"},
            {"a hold and the press, then the window's focus", "stop down hold go focus up"},
            {"a hold while the key is down after its actions", "down handled hold up focus"},
            {"a hold and its press's actions in one turn", "down stop hold handled go up"},
            {"actions after the key went up", "down up handled"},
            {"an unhold after the hold ended", "stop down hold go up unhold"},
        };
        for (const auto &[name, steps] : rows)
            QTest::newRow(name) << QString::fromLatin1(steps);
    }

    void theKeyboardIsFreeWhateverTheOrder()
    {
        QFETCH(QString, steps);
        OtherXClient typing;
        QTRY_VERIFY((typing.activate(), typing.hasFocus()));
        OtherXClient waiting;
        FakeKeyboard keyboard;
        const quint8 k = keyboard.keycode(keysymK);
        const quint8 control = keyboard.keycode(keysymControl);
        QVERIFY(k != 0 && control != 0);

        Helper helper;
        QVERIFY(helper.running());
        const QByteArray grabArguments =
            "1 " + QByteArray::number(keysymK) + ' ' + QByteArray::number(XCB_MOD_MASK_CONTROL);
        QCOMPARE(helper.answer(helper.ask("grab", grabArguments)), QByteArray("grabbed"));
        const QByteArray window = QByteArray::number(waiting.window());

        bool grabbed = true;
        quint64 lastPress = 0;
        QList<quint64> unanswered;
        const QStringList words = steps.split(u' ');
        for (const QString &step : words) {
            if (step == u"stop") {
                helper.stop();
            } else if (step == u"go") {
                helper.go();
            } else if (step == u"grab") {
                unanswered.append(helper.ask("grab", grabArguments));
                grabbed = true;
            } else if (step == u"release") {
                unanswered.append(helper.ask("release", "1"));
                grabbed = false;
            } else if (step == u"hold") {
                unanswered.append(helper.ask("hold", window));
            } else if (step == u"unhold") {
                unanswered.append(helper.ask("unhold", window));
            } else if (step == u"handled") {
                helper.tell("handled " + QByteArray::number(lastPress));
            } else if (step == u"down") {
                keyboard.key(control, true);
                keyboard.key(k, true);
                // Read back when the helper is not stopped: the next step comes after it, as the
                // application's answer to it would.
                if (!helper.stopped())
                    QVERIFY((lastPress = helper.press()) != 0);
            } else if (step == u"up") {
                keyboard.key(k, false);
                keyboard.key(control, false);
            } else if (step == u"focus") {
                waiting.activate();
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
            if (!helper.stopped()) {
                for (quint64 number : std::as_const(unanswered))
                    QVERIFY(!helper.answer(number).isEmpty());
                unanswered.clear();
            }
        }
        QVERIFY(!helper.stopped());

        // Within the helper's limit.
        QTRY_VERIFY_WITH_TIMEOUT(keyboardIsFree(), 10000);
        QVERIFY(helper.running());
        helper.settle();
        // Keys go where the focus is.
        const QString before = typing.typed();
        QTRY_VERIFY((typing.activate(), typing.hasFocus()));
        keyboard.key(k, true);
        keyboard.key(k, false);
        QTRY_COMPARE(typing.typed(), before + QStringLiteral("k"));
        if (!grabbed)
            return;
        // The hot key was not left counted as held: its next press is a press.
        keyboard.key(control, true);
        keyboard.key(k, true);
        QVERIFY(helper.press() != 0);
        keyboard.key(k, false);
        keyboard.key(control, false);
        QTRY_VERIFY_WITH_TIMEOUT(keyboardIsFree(), 10000);
    }

    // A key grabbed on a window (Escape that closes it) while that window has the focus, and the
    // window closing: the application answers (a hold for the window that gets the keyboard, then
    // the press handled), answers only after the window went, lets the grab go, or never answers
    // (the key goes on to the window itself). Steps as above, with close: the window is unmapped
    // and the other one gets the focus. Afterwards the keyboard is free, and keys go to the focus.
    void theKeyboardIsFreeAfterAWindowsKeyWhateverTheOrder_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("forwarded"); // Escapes the closing window receives
        const QList<std::tuple<const char *, const char *, int>> rows{
            {"answered: a hold, the window closes, handled", "down hold close handled up", 0},
            {"the window closes, then a hold and handled", "down close hold handled up", 0},
            {"handled without a hold", "down close handled up", 0},
            {"the grab released under a hold", "down close hold release handled up", 0},
            {"all read in one turn", "stop down close hold handled go up", 0},
            {"never answered", "down up", 1},
            {"never answered, the helper stopped meanwhile", "stop down up go", 1},
        };
        for (const auto &[name, steps, forwarded] : rows)
            QTest::newRow(name) << QString::fromLatin1(steps) << forwarded;
    }

    void theKeyboardIsFreeAfterAWindowsKeyWhateverTheOrder()
    {
        QFETCH(QString, steps);
        QFETCH(int, forwarded);
        OtherXClient typing;
        OtherXClient closing;
        QTRY_VERIFY((closing.activate(), closing.hasFocus()));
        FakeKeyboard keyboard;
        const quint8 escape = keyboard.keycode(keysymEscape);
        const quint8 k = keyboard.keycode(keysymK);
        QVERIFY(escape != 0 && k != 0);

        Helper helper;
        QVERIFY(helper.running());
        QCOMPARE(helper.answer(helper.ask("grab", "7 " + QByteArray::number(keysymEscape) + " 0 " +
                                                      QByteArray::number(closing.window()))),
                 QByteArray("grabbed"));
        const QByteArray next = QByteArray::number(typing.window());
        quint64 lastPress = 0;
        QList<quint64> unanswered;
        const QStringList words = steps.split(u' ');
        for (const QString &step : words) {
            if (step == u"stop") {
                helper.stop();
            } else if (step == u"go") {
                helper.go();
            } else if (step == u"hold") {
                unanswered.append(helper.ask("hold", next));
            } else if (step == u"release") {
                unanswered.append(helper.ask("release", "7"));
            } else if (step == u"handled") {
                helper.tell("handled " + QByteArray::number(lastPress));
            } else if (step == u"down") {
                keyboard.key(escape, true);
                if (!helper.stopped())
                    QVERIFY((lastPress = helper.press()) != 0);
            } else if (step == u"up") {
                keyboard.key(escape, false);
            } else if (step == u"close") {
                closing.unmap(typing.window());
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
            if (!helper.stopped()) {
                for (quint64 number : std::as_const(unanswered))
                    QVERIFY(!helper.answer(number).isEmpty());
                unanswered.clear();
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(keyboardIsFree(), 10000);
        QVERIFY(helper.running());
        helper.settle();
        QCOMPARE(closing.keyPresses(), forwarded);
        QTRY_VERIFY((typing.activate(), typing.hasFocus()));
        const QString before = typing.typed();
        keyboard.key(k, true);
        keyboard.key(k, false);
        QTRY_COMPARE(typing.typed(), before + QStringLiteral("k"));
    }
};

int main(int argc, char *argv[])
{
    OwnDisplay display;
    if (!display.error().isEmpty()) {
        qCritical("%s", qPrintable(display.error()));
        return 1;
    }
    QGuiApplication app(argc, argv);
    tst_KeyboardKeeper test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KeyboardKeeper.moc"
