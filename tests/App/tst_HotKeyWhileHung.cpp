// The hot key of an application that does not answer, on an X server of the test's own, without a
// window manager and under openbox. The application is this program run again in a process of its
// own, with the real registry and X11 grabs; it is stopped (as a debugger or kill -STOP would), its
// whole process group is stopped (as Ctrl+Z in its terminal would), or its GUI thread blocks (as a
// hung application's would). Either way the keys typed after the press reach the window the user
// typed into, whole and in order, and another client can take the keyboard (a screen locker can
// lock), while the application still does not answer; once it answers again, the press it missed is
// dropped, and says so (the user went on typing elsewhere), and the hot key works as before.
#include "Utilities/GlobalHotKey.h"
#include "Utilities/HotKeyModifiers.h"

#include "OtherXClient.h"
#include "OwnDisplay.h"
#include "support/ProcessState.h"

#include <QFile>
#include <QGuiApplication>
#include <QList>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

constexpr char applicationSwitch[] = "--hot-key-application";

QtMessageHandler otherMessages = nullptr;

// The application's log, passed on; a press it dropped is said on stdout as well.
void sayDropped(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("did not answer was dropped"))) {
        std::fputs("dropped\n", stdout);
        std::fflush(stdout);
    }
    if (otherMessages)
        otherMessages(type, context, message);
}

// The application: Ctrl+K says "pressed" on stdout, a press it answered after the helper's limit
// "dropped". A line "hang" on stdin blocks its GUI thread until the next line; the end of stdin
// ends it.
int runApplication(int argc, char *argv[])
{
    otherMessages = qInstallMessageHandler(sayDropped);
    QGuiApplication app(argc, argv);
    GlobalHotKey hotKeys{HotKeyGrabBackend::createForSession(QStringLiteral(VC_KEYBOARD_KEEPER))};
    const auto say = [](const char *line) {
        std::fputs(line, stdout);
        std::fflush(stdout);
    };
    // Ready once the helper answered; the test waits for the line.
    QObject::connect(&hotKeys, &GlobalHotKey::registrationChanged, &app, [&say](quint32, bool registered) {
        if (registered)
            say("ready\n");
    });
    hotKeys.registerHotKey(1, {40, QStringLiteral("k"), HotKeyModifiers::command},
                           [&say] { say("pressed\n"); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[64];
        if (!std::fgets(line, sizeof line, stdin)) {
            app.quit();
            return;
        }
        if (qstrcmp(line, "hang\n") != 0)
            return;
        say("hanging\n");
        // Blocks the GUI thread, which answers nothing, until the next line.
        if (!std::fgets(line, sizeof line, stdin))
            app.quit();
        say("answering\n");
    });
    return app.exec();
}

void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    QVERIFY2(process.waitForFinished(10000), "xdotool did not finish");
    QCOMPARE(process.exitCode(), 0);
}

// This program again, as the application, in a process group of its own as a job of a shell is.
void startApplication(QProcess &application)
{
    application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    application.setChildProcessModifier([] { ::setpgid(0, 0); });
    application.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(applicationSwitch)});
}

enum class Stop {
    process, // the application alone
    group,   // its process group, as job control stops a job
    hang,    // nothing stopped: its GUI thread blocks
};

// Sends `signal` to the application, or to its process group.
void signalApplication(QProcess &application, Stop stop, int signal)
{
    const auto pid = pid_t(application.processId());
    ::kill(stop == Stop::group ? -::getpgid(pid) : pid, signal);
}

// Waits for the application's next line.
QByteArray nextLine(QProcess &application)
{
    while (!application.canReadLine()) {
        if (!application.waitForReadyRead(10000))
            return QByteArrayLiteral("(no answer)");
    }
    return application.readLine().trimmed();
}

// Presses Ctrl+K until the application hears it. A press it answers only after the helper's limit
// (the machine busy, the application not yet scheduled) is dropped, as it should be: the keys typed
// since went on where the user typed. Gives the lines read.
QByteArrayList pressUntilHeard(QProcess &application)
{
    QByteArrayList lines;
    do {
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+k")});
        lines.append(nextLine(application));
    } while (lines.last() == "dropped" && lines.size() < 20);
    return lines;
}

// Whether another client can take Ctrl+K now; it lets go at once.
bool hotKeyIsFree()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
        connection,
        xcb_get_keyboard_mapping(connection, setup->min_keycode,
                                 quint8(setup->max_keycode - setup->min_keycode + 1)),
        nullptr);
    xcb_keycode_t keycode = 0;
    if (mapping) {
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int count = xcb_get_keyboard_mapping_keysyms_length(mapping);
        for (int i = 0; i < count && keycode == 0; i += mapping->keysyms_per_keycode) {
            if (keysyms[i] == 'k')
                keycode = xcb_keycode_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
        }
    }
    std::free(mapping);
    xcb_generic_error_t *error =
        xcb_request_check(connection, xcb_grab_key_checked(connection, 1, root, XCB_MOD_MASK_CONTROL, keycode,
                                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool free = keycode != 0 && !error;
    std::free(error);
    xcb_disconnect(connection);
    return free;
}

// The processes `pid` started.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> words = file.readAll().simplified().split(' ');
        for (const QByteArray &word : words) {
            if (!word.isEmpty())
                children.append(word.toLongLong());
        }
    }
    return children;
}

} // namespace

Q_DECLARE_METATYPE(Stop)

class tst_HotKeyWhileHung : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void keysGoWhereTheUserTypesWhileTheApplicationDoesNotAnswer_data()
    {
        QTest::addColumn<Stop>("stop");
        QTest::newRow("process stopped") << Stop::process;
        QTest::newRow("process group stopped") << Stop::group;
        QTest::newRow("GUI thread blocked") << Stop::hang;
    }

    void keysGoWhereTheUserTypesWhileTheApplicationDoesNotAnswer()
    {
        QFETCH(Stop, stop);
        const bool stopped = stop != Stop::hang;
        OtherXClient other;
        // A window manager takes a request for a window only once it manages it.
        QTRY_VERIFY((other.activate(), other.hasFocus()));

        QProcess application;
        startApplication(application);
        QCOMPARE(nextLine(application), QByteArrayLiteral("ready"));
        // Answering, it hears the hot key, and the keyboard comes back to the other client.
        QCOMPARE(pressUntilHeard(application).last(), QByteArrayLiteral("pressed"));
        QTRY_VERIFY(keyboardIsFree());

        const QList<qint64> helpers = childrenOf(application.processId());
        QCOMPARE(helpers.size(), 1);
        if (stopped) {
            signalApplication(application, stop, SIGSTOP);
            QTRY_COMPARE(processState(application.processId()), 'T');
        } else {
            application.write("hang\n");
            QCOMPARE(nextLine(application), QByteArrayLiteral("hanging"));
        }
        const QString before = other.typed();
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+k"), QStringLiteral("h"), QStringLiteral("e"),
                 QStringLiteral("l"), QStringLiteral("l"), QStringLiteral("o")});
        QTRY_COMPARE(other.typed(), before + QStringLiteral("hello"));
        QVERIFY(keyboardIsFree());
        // All the while the application did not answer.
        if (stopped)
            QCOMPARE(processState(application.processId()), 'T');
        else
            QVERIFY(!application.canReadLine());

        // Job control did not stop the keyboard helper with the application.
        QVERIFY(processState(helpers.first()) != 'T');

        // Answering again, it drops the press it missed: the user went on typing where they were, and
        // the keys typed next stay there. It hears the next press.
        if (stopped)
            signalApplication(application, stop, SIGCONT);
        else
            application.write("answer\n");
        if (!stopped)
            QCOMPARE(nextLine(application), QByteArrayLiteral("answering"));
        QCOMPARE(nextLine(application), QByteArrayLiteral("dropped"));
        xdotool({QStringLiteral("key"), QStringLiteral("x")});
        QTRY_COMPARE(other.typed(), before + QStringLiteral("hellox"));
        QVERIFY(keyboardIsFree());
        QCOMPARE(pressUntilHeard(application).last(), QByteArrayLiteral("pressed"));

        application.closeWriteChannel();
        QVERIFY(application.waitForFinished(10000));
        QCOMPARE(application.exitCode(), 0);
        // That press once: the missed one never ran, before it or after.
        QCOMPARE(application.readAll(), QByteArray());
    }

    // Killed while its job was stopped, the hot key held and a press froze the keyboard, the
    // application takes its keyboard helper along: the keyboard and the combination are free for
    // others.
    void theKeyboardHelperEndsWithTheApplication()
    {
        OtherXClient other;
        QTRY_VERIFY((other.activate(), other.hasFocus()));
        QProcess application;
        startApplication(application);
        QCOMPARE(nextLine(application), QByteArrayLiteral("ready"));
        const QList<qint64> helpers = childrenOf(application.processId());
        QCOMPARE(helpers.size(), 1);
        QVERIFY(!hotKeyIsFree());

        signalApplication(application, Stop::group, SIGSTOP);
        QTRY_COMPARE(processState(application.processId()), 'T');
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+k")});
        // The helper lets the keyboard go within its limit; the stopped job cannot stop it.
        QTRY_VERIFY(keyboardIsFree());
        ::kill(pid_t(application.processId()), SIGKILL);
        QVERIFY(application.waitForFinished(10000));
        // Gone, or waiting to be reaped by whoever took it over.
        QTRY_VERIFY(processState(helpers.first()) == '?' || processState(helpers.first()) == 'Z');
        QTRY_VERIFY(keyboardIsFree());
        // The server lets go of a client's grabs once it has read that the client went.
        QTRY_VERIFY(hotKeyIsFree());
        const QString before = other.typed();
        xdotool({QStringLiteral("key"), QStringLiteral("x")});
        QTRY_COMPARE(other.typed(), before + QStringLiteral("x"));
    }
};

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], applicationSwitch) == 0)
        return runApplication(argc, argv);
    OwnDisplay display;
    if (!display.error().isEmpty()) {
        qCritical("%s", qPrintable(display.error()));
        return 1;
    }
    QGuiApplication app(argc, argv);
    tst_HotKeyWhileHung test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_HotKeyWhileHung.moc"
